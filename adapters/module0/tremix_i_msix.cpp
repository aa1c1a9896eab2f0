// The gigabit module's MSI-X services: the access layer's capability reader with the vectors the MAC
// type's vector mask names (GetMsixTableLocation), and the MSI-X table's dwords through the
// window the bring-up mapped.
#include "kor_names.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "kor_os_pci.h"
#include "kor_status.h"
#include "private/tremix_i_internal.h"
#include "private/tremix_i_msix.h"
#include "tremix_i.h"

namespace {

KOR_STATUS _KorTremixReadMsixTable32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return KorReadMsixWindow32(adapter, context->MsixVirtual, KOR_TREMIX_MSIX_WINDOW_SIZE, offset, value);
}

KOR_STATUS _KorTremixWriteMsixTable32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return KorWriteMsixWindow32(adapter, context->MsixVirtual, KOR_TREMIX_MSIX_WINDOW_SIZE, offset, value);
}

}  // namespace

void _KorTremixInstallMsixOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops) {
    ops.ReadMsixTable32 = _KorTremixReadMsixTable32;
    ops.WriteMsixTable32 = _KorTremixWriteMsixTable32;
    if (adapter != nullptr && _KorTremixHasMsix(adapter->MacType)) {
        ops.GetMsixCapability = KorGetMsixCapabilityByVectorMask;
    }
}
