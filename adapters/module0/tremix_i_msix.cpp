// The gigabit module's MSI-X services: the capability read from the function's configuration
// space with the vectors the MAC type's vector mask names (GetMsixTableLocation), and the
// MSI-X table's dwords through the window the bring-up mapped.
#include "kor_names.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "kor_os_pci.h"
#include "kor_status.h"
#include "private/tremix_i_internal.h"
#include "private/tremix_i_msix.h"
#include "tremix_i.h"

namespace {

KOR_STATUS _KorTremixGetMsixCapability(KOR_ADAPTER_HANDLE handle, uint32_t* vectorMask, uint64_t* tableAddress,
                                       uint32_t* tableOffset, uint32_t* capabilityOffset, bool* present) {
    const bool given = vectorMask != nullptr && tableAddress != nullptr && tableOffset != nullptr &&
                       capabilityOffset != nullptr && present != nullptr;
    if (!given) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t location = 0;
    uint32_t bar = 0;
    uint32_t found = 0;
    const KOR_STATUS status = KorGetMsixTableInfo(handle, &location, &bar, tableOffset, capabilityOffset, &found);
    *present = status == KOR_SUCCESS && found != 0;
    // The vectors are the MAC type's vector mask, not a count of the capability.
    uint32_t mask = 0;
    if (*present && KorGetMsixTableLocation(handle, &mask) != KOR_SUCCESS) {
        mask = 0;
    }
    *vectorMask = *present ? mask : 0;
    *tableAddress = *present ? bar : 0;
    return status;
}

// The mapped address of the table dword at `offset`, or 0 with the status saying why.
uintptr_t _KorTremixMsixDword(KOR_ADAPTER_HANDLE handle, uint32_t offset, KorAdapter** adapter, KOR_STATUS* status) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    *status = KOR_SUCCESS;
    if (!_KorTremixResolve(handle, adapter, &context)) {
        *status = KOR_INVALID_ADAPTER_HANDLE;
        return 0;
    }
    if (context->MsixVirtual == 0 || offset >= KOR_TREMIX_MSIX_WINDOW_SIZE) {
        *status = KOR_FEATURE_NOT_ENABLED;
        return 0;
    }
    return context->MsixVirtual + offset;
}

KOR_STATUS _KorTremixReadMsixTable32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = nullptr;
    KOR_STATUS status = KOR_SUCCESS;
    const uintptr_t at = _KorTremixMsixDword(handle, offset, &adapter, &status);
    if (at != 0) {
        *value = KorReadRegister32Ex(adapter, at);
    }
    return status;
}

KOR_STATUS _KorTremixWriteMsixTable32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    KorAdapter* adapter = nullptr;
    KOR_STATUS status = KOR_SUCCESS;
    const uintptr_t at = _KorTremixMsixDword(handle, offset, &adapter, &status);
    if (at != 0 && !KorWriteRegister32Ex(adapter, at, value)) {
        status = KOR_REGISTER_ACCESS_FAILED;
    }
    return status;
}

}  // namespace

void _KorTremixInstallMsixOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops) {
    ops.ReadMsixTable32 = _KorTremixReadMsixTable32;
    ops.WriteMsixTable32 = _KorTremixWriteMsixTable32;
    if (adapter != nullptr && _KorTremixHasMsix(adapter->MacType)) {
        ops.GetMsixCapability = _KorTremixGetMsixCapability;
    }
}
