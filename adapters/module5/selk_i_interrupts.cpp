// The 40-gigabit module's MSI and MSI-X services: the capabilities read from the function's
// configuration space, the PF's vectors from its capabilities, and the MSI-X table reached
// through the mapped table window (BAR 1).
#include "selk_i_interrupts.h"

#include "kor_names.h"
#include "kor_ops_logic.h"
#include "kor_os_pci.h"
#include "kor_status.h"
#include "selk_i.h"

namespace {

// The vectors one mask can name.
constexpr uint32_t kMaskVectors = 32;

}  // namespace

KOR_STATUS _KorSelkGetMsiCapability(KOR_ADAPTER_HANDLE handle, uint32_t* offset, bool* present) {
    if (offset == nullptr || present == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t found = 0;
    const KOR_STATUS status = KorGetMsiCapabilityOffset(handle, offset, &found);
    *present = status == KOR_SUCCESS && found != 0;
    return status;
}

KOR_STATUS _KorSelkGetMsixCapability(KOR_ADAPTER_HANDLE handle, uint32_t* vectorMask, uint64_t* tableAddress,
                                     uint32_t* tableOffset, uint32_t* capabilityOffset, bool* present) {
    if (vectorMask == nullptr || tableAddress == nullptr || tableOffset == nullptr || capabilityOffset == nullptr ||
        present == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *vectorMask = 0;
    *tableAddress = 0;
    *present = false;
    uint32_t locationStatus = 0;
    uint32_t bar = 0;
    uint32_t found = 0;
    const KOR_STATUS status = KorGetMsixTableInfo(handle, &locationStatus, &bar, tableOffset, capabilityOffset, &found);
    if (status != KOR_SUCCESS || found == 0) {
        return status;
    }
    *present = true;
    *tableAddress = bar;
    // The PF's vectors as the firmware's capabilities give them (those of the first 32).
    KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkGetContext(handle);
    const uint32_t vectors = context != nullptr ? context->Hw.func_caps.msix_vectors : 0;
    *vectorMask = vectors >= kMaskVectors ? 0xFFFFFFFFu : (1u << vectors) - 1;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkReadMsixTable32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->MsixVirtual == 0) {
        return KOR_FEATURE_NOT_ENABLED;
    }
    *value = KorReadRegister32Ex(adapter, context->MsixVirtual + offset);
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkWriteMsixTable32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->MsixVirtual == 0) {
        return KOR_FEATURE_NOT_ENABLED;
    }
    return KorWriteRegister32Ex(adapter, context->MsixVirtual + offset, value) ? KOR_SUCCESS
                                                                               : KOR_REGISTER_ACCESS_FAILED;
}

void _KorSelkInstallInterruptOperations(KOR_ADAPTER_OPERATIONS& ops) {
    ops.GetMsiCapability = _KorSelkGetMsiCapability;
    ops.GetMsixCapability = _KorSelkGetMsixCapability;
    ops.ReadMsixTable32 = _KorSelkReadMsixTable32;
    ops.WriteMsixTable32 = _KorSelkWriteMsixTable32;
}
