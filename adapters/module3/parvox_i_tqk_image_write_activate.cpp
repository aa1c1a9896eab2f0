// Writing a whole Tqk/Vqh flash image and starting it: the modules the adapter supports are cut
// out of the image and written into their spare copies in ascending order, the written copies
// are activated in one request, and the firmware restarts itself with an EMP reset whose end
// the module waits for.
#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "kor_status.h"
#include "parvox_i_internal.h"
#include "parvox_i_tqk_nvm.h"
#include "parvox_i_tqk_update.h"
#include "private/parvox_i_txrx.h"
#include "shared/parvox_aci_caps.h"
#include "shared/parvox_aci_nvm.h"
#include "shared/parvox_registers.h"
#include "shared/parvox_type.h"

namespace {

constexpr KOR_FLASH_MODULE_ID kFirstModule = 1;
constexpr KOR_FLASH_MODULE_ID kLastModule = 27;
constexpr uint32_t kRecoveryIdOffset = 0xFF00;
constexpr uint32_t kActivateNvm = 0x1000;
constexpr uint32_t kActivateOrom = 0x2000;
constexpr uint32_t kActivateNetlist = 0x4000;
constexpr uint32_t kActivateAll = kActivateNvm | kActivateOrom | kActivateNetlist;
constexpr uint32_t kNoResetAfterActivation = 0x20000;
// The reset kind of ResetAdapterEx that starts the activated firmware.
constexpr uint32_t kResetKindEmp = 9;
// The EMP-reset wait: polls 500 ms apart, then a settling pause.
constexpr uint32_t kResetPolls = 61;
constexpr uint32_t kResetPollMs = 500;
constexpr uint32_t kResetSettleMs = 10000;

bool IsOrom(KOR_FLASH_MODULE_ID m) { return m == KOR_TQK_MODULE_OPTION_ROM || m == KOR_TQK_MODULE_RECOVERY_OPTION_ROM; }
bool IsNetlist(KOR_FLASH_MODULE_ID m) { return m == KOR_TQK_MODULE_NETLIST || m == KOR_TQK_MODULE_RECOVERY_NETLIST; }
bool IsNvm(KOR_FLASH_MODULE_ID m) { return m == KOR_TQK_MODULE_FLAT_NVM || m == KOR_TQK_MODULE_RECOVERY_FLAT_NVM; }

const char* ModuleSuffix(KOR_FLASH_MODULE_ID m) {
    switch (m) {
    case KOR_TQK_MODULE_OPTION_ROM: return " (OROM)";
    case KOR_TQK_MODULE_NETLIST: return " (NETLIST)";
    case KOR_TQK_MODULE_FLAT_NVM: return " (NVM)";
    case KOR_TQK_MODULE_RECOVERY_OPTION_ROM: return " (OROM RECOVERY)";
    case KOR_TQK_MODULE_RECOVERY_NETLIST: return " (NETLIST RECOVERY)";
    case KOR_TQK_MODULE_RECOVERY_FLAT_NVM: return " (NVM RECOVERY)";
    default: return "";
    }
}

// The option ROM is left alone when the caller skips it or when the firmware runs its recovery
// image and does not take an option ROM then.
bool OromSkipped(uint32_t flags, bool recovery, const parvox_hw& hw) {
    return (flags & KOR_TQK_UPDATE_SKIP_OROM) != 0 || (recovery && !hw.dev_caps.common_cap.orom_recovery_update);
}

}  // namespace

KOR_STATUS _KorTqkWriteSharedFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                          KOR_UPDATE_FLAGS flags, KOR_PROGRESS_CALLBACK progress) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_FLASH_MODULE_ID modules[kLastModule];
    uint32_t count = 0;
    for (KOR_FLASH_MODULE_ID m = kFirstModule; m <= kLastModule; m++) {
        if (_KorTqkIsFlashModuleSupported(handle, m)) {
            modules[count++] = m;
        }
    }
    context->RequiredResetLevel = KOR_TQK_RESET_NONE;
    const bool recovery = _KorTqkIsInRecoveryMode(handle);
    if (parvox_discover_caps(&context->Hw) != PARVOX_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Can't get device capabilities\n");
        return KOR_AQ_COMMAND_FAILED;
    }
    if ((flags & KOR_TQK_UPDATE_RECOVERY_IMAGE) != 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Update of recovery image requested\n");
        for (uint32_t i = 0; i < count; i++) {
            modules[i] += kRecoveryIdOffset;
        }
    }
    if (count == 0) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t written = 0;
    for (uint32_t i = 0; i < count; i++) {
        const KOR_FLASH_MODULE_ID m = modules[i];
        const bool skip = (IsOrom(m) && OromSkipped(flags, recovery, context->Hw)) ||
                          (IsNetlist(m) && (flags & KOR_TQK_UPDATE_SKIP_NETLIST) != 0);
        if (!skip) {
            KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Updating module 0x%X%s\n", m, ModuleSuffix(m));
            uint8_t* data = nullptr;
            uint32_t length = 0;
            KOR_STATUS status =
                _KorTqkGetModuleFromComboImage(handle, m, const_cast<uint8_t*>(image), size, &data, &length);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR 0x%X: Cannot get module %d from image\n", status, m);
                return status;
            }
            status = _KorTqkUpdateFlashModuleEx(handle, m, 0, data, length, flags);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR 0x%X: Failed to update module %d\n", status, m);
                return status;
            }
            written++;
        }
        if (progress != nullptr) {
            progress((uint8_t)((i + 1) * 100 / count));
        }
    }
    if (written == 0) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t activate = 0;
    for (uint32_t i = 0; i < count; i++) {
        const KOR_FLASH_MODULE_ID m = modules[i];
        if (IsNvm(m)) {
            activate |= kActivateNvm;
        } else if (IsOrom(m) && !OromSkipped(flags, recovery, context->Hw)) {
            activate |= kActivateOrom;
        } else if (IsNetlist(m) && (flags & KOR_TQK_UPDATE_SKIP_NETLIST) == 0) {
            activate |= kActivateNetlist;
        }
    }
    if (activate == 0) {
        return KOR_SUCCESS;
    }
    // The activation names exactly the modules of this image.
    KOR_STATUS status = _KorTqkWriteActivate(handle, (flags & ~kActivateAll) | activate);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Write activate function failed with error 0x%x\n", status);
        return status;
    }
    if ((flags & kNoResetAfterActivation) != 0) {
        return KOR_SUCCESS;
    }
    status = KorResetAdapterEx(handle, kResetKindEmp);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Activate new firmware cmd failed with error 0x%x\n", status);
    }
    return status;
}

KOR_STATUS _KorTqkWaitForResetCompletion(KOR_ADAPTER_HANDLE handle, uint32_t countBefore) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    const uint32_t control = context->Hw.aci.use_tools != 0 ? KOR_PARVOX_TOOLS_ENABLE : PARVOX_ACI_HICR;
    for (uint32_t poll = 0; poll < kResetPolls; poll++) {
        KorDelayMilliseconds(kResetPollMs);
        // A failed read counts as a reset still in progress.
        const uint32_t count = _KorParvoxReadOr(adapter, KOR_PARVOX_REG_EMP_RESET_COUNT, countBefore);
        const uint32_t ready = _KorParvoxReadOr(adapter, control, 0);
        if (count > countBefore && (ready & 0x1) != 0) {
            KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Reset completed\n");
            KorDelayMilliseconds(kResetSettleMs);
            return KOR_SUCCESS;
        }
    }
    KorDelayMilliseconds(kResetSettleMs);
    return KOR_ADAPTER_RESET_FAILED;
}

KOR_STATUS _KorTqkActivateNewFirmware(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Invalid adapter handle!");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->Hw.dev_caps.common_cap.reset_restrict_support && context->EmprAvailable == 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Cannot perform EMPR as it's not available\n");
        return KOR_EMPR_NOT_AVAILABLE;
    }
    ToolsAciHold tools(handle);
    if (tools.Status() != KOR_SUCCESS) {
        return tools.Status();
    }
    const bool taken = context->NvmHeld == 0;
    if (taken) {
        const KOR_STATUS status = _KorTqkAcquireFlashOwnership(handle, 1);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to acquire flash ownership\n");
            return status;
        }
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    KOR_STATUS status = KOR_SUCCESS;
    if (adapter->MacType == KOR_MAC_TYPE_PARVOX_TQK && _KorTqkIsInRecoveryMode(handle)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "%s\n", KorGetStatusCodeText(KOR_FW_NOT_ACTIVATED_IN_RECOVERY));
        status = KOR_FW_NOT_ACTIVATED_IN_RECOVERY;
    } else {
        const uint32_t before = _KorParvoxReadOr(adapter, KOR_PARVOX_REG_EMP_RESET_COUNT, 0);
        if (parvox_aci_nvm_update_empr(&context->Hw) != PARVOX_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: EMP reset failed\n");
            status = KOR_AQ_COMMAND_FAILED;
        } else {
            status = _KorTqkWaitForResetCompletion(handle, before);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: EMP reset was not finished\n");
            } else {
                context->EmprAvailable = 0;
            }
        }
    }
    if (taken && context->NvmHeld != 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Releasing FLASH ownership\n");
        (void)_KorTqkReleaseFlashOwnership(handle);
    }
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Releasing Tools ACI\n");
    return status;
}

KOR_STATUS _KorTqkResetAdapterEx(KOR_ADAPTER_HANDLE handle, uint32_t level) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (level != kResetKindEmp) {
        // The other kinds are the plain adapter reset.
        return _KorParvoxResetAdapter(handle);
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    const bool moving = (adapter->InitFlags & KOR_INIT_FLAG_TX_RX) != 0;
    if (moving) {
        (void)KorStopAdapter(handle);
    }
    const KOR_STATUS status = _KorTqkActivateNewFirmware(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "EMP Reset was not successfull - new FW was not activated.\n");
        return status;
    }
    if (!moving) {
        return KOR_SUCCESS;
    }
    // The reset dropped the queues: the restart of every adapter reset.
    return _KorParvoxRestartAfterReset(handle);
}
