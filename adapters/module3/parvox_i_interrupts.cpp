// The MSI and MSI-X capabilities of a 10-gigabit function, read from its configuration space,
// and the MSI-X table reached through the window the bring-up mapped (its memory BAR 1, BAR 2
// on tqa).
#include "private/parvox_i_interrupts.h"

#include "kor_names.h"
#include "kor_ops_logic.h"
#include "kor_os_pci.h"
#include "kor_status.h"
#include "parvox_i.h"
#include "private/parvox_i_txrx.h"

namespace {

KOR_STATUS _KorParvoxGetMsiCapability(KOR_ADAPTER_HANDLE handle, uint32_t* offset, bool* present) {
    uint32_t exists = 0;
    *present = false;
    const KOR_STATUS status = KorGetMsiCapabilityOffset(handle, offset, &exists);
    if (status == KOR_SUCCESS) {
        *present = exists != 0;
    }
    return status;
}

KOR_STATUS _KorParvoxReadMsixTable32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return KorReadMsixWindow32(adapter, context->MsixVirtual, KOR_PARVOX_MSIX_WINDOW_SIZE, offset, value);
}

KOR_STATUS _KorParvoxWriteMsixTable32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return KorWriteMsixWindow32(adapter, context->MsixVirtual, KOR_PARVOX_MSIX_WINDOW_SIZE, offset, value);
}

}  // namespace

void _KorParvoxInstallInterruptOperations(KOR_ADAPTER_OPERATIONS& ops) {
    ops.GetMsiCapability = _KorParvoxGetMsiCapability;
    ops.GetMsixCapability = KorGetMsixCapabilityByVectorMask;
    ops.ReadMsixTable32 = _KorParvoxReadMsixTable32;
    ops.WriteMsixTable32 = _KorParvoxWriteMsixTable32;
}
