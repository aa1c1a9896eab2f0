// The operations around an update that are not the page writes themselves: waits for the
// completion events of NVM and SREV commands, verification of the flash against an image,
// the opt-in test, pending-update queries and the wait for a reset to complete.
#include "vexa_i_verify.h"

#include <cstring>

#include "kor_flash_verify.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "shared/vexa_common.h"
#include "shared/vexa_controlq.h"
#include "shared/vexa_nvm.h"
#include "vexa_i_flash_banks.h"
#include "vexa_i_internal.h"

namespace {

constexpr uint32_t kNvmWaitLimit = 149999999;
constexpr uint32_t kResetPolls = 61;
constexpr uint32_t kResetPollMs = 500;
constexpr uint32_t kResetSettleMs = 10000;
constexpr uint32_t kFirstVerifiedModule = 1;
constexpr uint32_t kLastVerifiedModule = 27;
constexpr uint32_t kPendingNvm = 0x200000;
constexpr uint32_t kPendingOptionRom = 0x80000;
constexpr uint32_t kPendingNetlist = 0x100000;

// Keeps an event that belongs to another command for the next reader of the admin queue;
// when the backlog is full the oldest event gives way.
void _KorVexaKeepEvent(KOR_VEXA_ADAPTER_INTERFACE* context, const vexa_aq_desc& desc) {
    if (context->EventBacklogCount == KOR_VEXA_EVENT_BACKLOG) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Event backlog full: event of opcode 0x%04X dropped\n",
                      context->EventBacklog[0].opcode);
        memmove(&context->EventBacklog[0], &context->EventBacklog[1],
                (KOR_VEXA_EVENT_BACKLOG - 1) * sizeof(vexa_aq_desc));
        context->EventBacklogCount--;
    }
    context->EventBacklog[context->EventBacklogCount++] = desc;
}

// Takes the first kept event of `opcode` out of the backlog.
bool _KorVexaTakeKeptEvent(KOR_VEXA_ADAPTER_INTERFACE* context, uint16_t opcode, vexa_aq_desc* desc) {
    for (uint32_t i = 0; i < context->EventBacklogCount; ++i) {
        if (context->EventBacklog[i].opcode == opcode) {
            *desc = context->EventBacklog[i];
            memmove(&context->EventBacklog[i], &context->EventBacklog[i + 1],
                    (context->EventBacklogCount - i - 1) * sizeof(vexa_aq_desc));
            context->EventBacklogCount--;
            return true;
        }
    }
    return false;
}

}  // namespace

bool _KorVexaTakeBackloggedEvent(KOR_VEXA_ADAPTER_INTERFACE* context, vexa_aq_desc* desc) {
    if (context == nullptr || desc == nullptr || context->EventBacklogCount == 0) {
        return false;
    }
    return _KorVexaTakeKeptEvent(context, context->EventBacklog[0].opcode, desc);
}

KOR_STATUS _KorVexaWaitForOpcodeEvent(KOR_VEXA_ADAPTER_INTERFACE* context, uint16_t opcode, uint32_t pollUs,
                                      uint32_t limit, vexa_aq_desc* desc) {
    vexa_hw* hw = &context->Hw;
    if (_KorVexaTakeKeptEvent(context, opcode, desc)) {
        return KOR_SUCCESS;
    }
    uint32_t budget = 0;
    for (;;) {
        KorDelayMicroseconds(pollUs);
        vexa_cq_event event = {};
        uint16_t pending = 0;
        const int received = vexa_receive_cq_event(hw, &hw->adminq, &event, &pending);
        if (received == VEXA_SUCCESS) {
            budget += 100;
            if (event.desc.opcode == opcode) {
                *desc = event.desc;
                return KOR_SUCCESS;
            }
            _KorVexaKeepEvent(context, event.desc);
        } else if (received == VEXA_ERR_AQ_NO_WORK) {
            KorDelayMicroseconds(100);
            budget += 200;
        } else {
            budget += 100;
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: SC error %d on CQ (CQ retval: 0x%X) \n", received,
                          hw->adminq.last_fw_status);
        }
        if (pending == 0 && budget > limit) {
            return KOR_AQ_COMMAND_FAILED;
        }
    }
}

KOR_STATUS _KorVexaWaitForEventCompletion(KOR_ADAPTER_HANDLE handle, uint16_t opcode) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->Hw.tools_q_in_csr != 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Tools Q is in CSR, there's no need to wait for completion.\n");
        return KOR_SUCCESS;
    }
    vexa_aq_desc desc = {};
    const KOR_STATUS status = _KorVexaWaitForOpcodeEvent(context, opcode, 50, kNvmWaitLimit, &desc);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to confirm CQ NVM cmd 0x%X - %s\n", opcode,
                      KorGetStatusCodeText(status));
        return status;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Operation completed.\n");
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaVerifyNvm(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint32_t* failedModule,
                             uint32_t* mismatch, KOR_PROGRESS_CALLBACK progress) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (_KorVexaGetContext(handle) == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (image == nullptr || size == 0) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t count = 0;
    for (uint32_t module = kFirstVerifiedModule; module <= kLastVerifiedModule; ++module) {
        count += KorIsFlashModuleSupported(handle, (KOR_FLASH_MODULE_ID)module) ? 1 : 0;
    }
    uint32_t done = 0;
    for (uint32_t module = kFirstVerifiedModule; module <= kLastVerifiedModule && status == KOR_SUCCESS; ++module) {
        if (!KorIsFlashModuleSupported(handle, (KOR_FLASH_MODULE_ID)module)) {
            continue;
        }
        status = _KorGenericVerifyNvmModule(handle, image, size, module, mismatch, nullptr);
        ++done;
        if (progress != nullptr) {
            progress(done * 100 / count);
        }
        if (status != KOR_SUCCESS) {
            if (failedModule != nullptr) {
                *failedModule = module;
            }
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: module %d verification failed 0x%X\n", (int)module, status);
        }
    }
    _KorVexaReleaseToolsAq(handle);
    return status;
}

bool _KorVexaIsOptInSupported(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return false;
    }
    bool supported = false;
    if (context->Hw.mac_type == VEXA_MAC_3 || context->Hw.mac_type == VEXA_MAC_6) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "OPT-IN available\n");
        supported = true;
    } else {
        char* text = static_cast<char*>(KOR_ALLOCATE(KOR_VEXA_FW_VERSION_TEXT_SIZE));
        if (text == nullptr) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Could not allocate memory for the buffer.");
        } else if (_KorVexaGetFirmwareVersion(handle, text) != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Could not get FW version.");
        } else {
            const uint8_t major = context->Hw.fw_version[1];
            const uint8_t minor = context->Hw.fw_version[2];
            supported = major > 2 || (major == 2 && minor != 0);
        }
        if (text != nullptr) {
            KOR_FREE(text);
        }
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "%s return %s \n", __func__, supported ? "TRUE" : "FALSE");
    return supported;
}

KOR_STATUS _KorVexaIsPendingUpdate(KOR_ADAPTER_HANDLE handle, uint32_t* bits) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (bits == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not acquire Tools Q \n");
        return status;
    }
    vexa_common_caps_record& caps = context->Hw.dev_caps.common_cap;
    caps.update_pending_nvm = 0;
    caps.update_pending_orom = 0;
    caps.update_pending_netlist = 0;
    if (vexa_discover_dev_caps(&context->Hw) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Can't get device capabilities \n");
        status = KOR_AQ_COMMAND_FAILED;
    } else {
        *bits |= (caps.update_pending_nvm != 0 ? kPendingNvm : 0) |
                 (caps.update_pending_orom != 0 ? kPendingOptionRom : 0) |
                 (caps.update_pending_netlist != 0 ? kPendingNetlist : 0);
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Releasing Tools Q\n");
    _KorVexaReleaseToolsAq(handle);
    return status;
}

KOR_STATUS _KorVexaWaitForResetCompletion(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    for (uint32_t poll = 0; poll < kResetPolls; ++poll) {
        KorDelayMilliseconds(kResetPollMs);
        // A failed read counts as a reset still in progress.
        const uint32_t state = _KorVexaReadOr(adapter, VEXA_REG_RESET_STATE, 0x3);
        bool done = (state & 0x3) == 0;
        if (context->Hw.tools_q_in_csr != 0) {
            done = done && (_KorVexaReadOr(adapter, VEXA_CSR_ENABLE, 0) & 0x1) != 0;
        }
        if (done) {
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Reset completed \n");
            KorDelayMilliseconds(kResetSettleMs);
            return KOR_SUCCESS;
        }
    }
    KorDelayMilliseconds(kResetSettleMs);
    return KOR_ADAPTER_RESET_FAILED;
}

namespace {

// Write ownership for one operation when this process does not hold it already; `taken`
// says whether the operation must give it back.
KOR_STATUS _KorVexaTakeOwnershipFor(KOR_ADAPTER_HANDLE handle, KOR_VEXA_ADAPTER_INTERFACE* context, bool* taken) {
    *taken = false;
    if (context->FlashOwnershipHeld != 0) {
        return KOR_SUCCESS;
    }
    const KOR_STATUS status = KorAcquireFlashOwnership(handle, 1);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to acquire flash ownership\n");
        return status;
    }
    *taken = true;
    return KOR_SUCCESS;
}

void _KorVexaGiveBack(KOR_ADAPTER_HANDLE handle, bool taken) {
    if (taken) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Releasing FLASH ownership\n");
        KorReleaseFlashOwnership(handle);
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Releasing Tools Q\n");
    _KorVexaReleaseToolsAq(handle);
}

}  // namespace

KOR_STATUS _KorVexaEraseFlashModuleFpa(KOR_ADAPTER_HANDLE handle, uint32_t module) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (module == KOR_VEXA_MODULE_SHADOW_RAM || !KorIsFlashModuleSupported(handle, (KOR_FLASH_MODULE_ID)module)) {
        return KOR_SUCCESS;
    }
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: NVM module %d erase failed 0x%X\n", (int)module, status);
        return status;
    }
    uint32_t type = 0;
    bool taken = false;
    status = KorGetFlashModulePointerOffset(handle, (KOR_FLASH_MODULE_ID)module, &type);
    if (status == KOR_SUCCESS) {
        status = _KorVexaTakeOwnershipFor(handle, context, &taken);
    }
    if (status == KOR_SUCCESS && vexa_aq_erase_nvm(&context->Hw, (uint16_t)type) != VEXA_SUCCESS) {
        status = KOR_FLASH_ERASE_FAILED;
    }
    if (status == KOR_SUCCESS && context->Hw.tools_q_in_csr == 0) {
        status = _KorVexaWaitForEventCompletion(handle, VEXA_AQC_NVM_ERASE);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: %s %x \n", __func__, status);
        }
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: NVM module %d erase failed 0x%X\n", (int)module, status);
    }
    _KorVexaGiveBack(handle, taken);
    return status;
}

KOR_STATUS _KorVexaSanitizeOperate(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Invalid adapter handle!");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to acquire Tools AQ %s %d\n", __func__, __LINE__);
        return status;
    }
    const int shared = vexa_nvm_sanitize(&context->Hw);
    if (shared == VEXA_ERR_AQ_ERROR) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Clean operation has failed");
        status = KOR_AQ_COMMAND_FAILED;
    } else if (shared != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: NVM sanitization admin command failed: %d (%s)\n", shared,
                      _KorVexaGetLastAqErrorString(handle));
        status = KOR_AQ_COMMAND_FAILED;
    }
    _KorVexaReleaseToolsAq(handle);
    return status;
}

KOR_STATUS _KorVexaActivateNewFirmware(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Invalid adapter handle!");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->Hw.dev_caps.common_cap.reset_restrict_support != 0 && context->EmprEnabled == 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Cannot perform EMPR as it's not available\n");
        return KOR_EMPR_NOT_AVAILABLE;
    }
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not acquire Tools Q \n");
        return status;
    }
    bool taken = false;
    status = _KorVexaTakeOwnershipFor(handle, context, &taken);
    if (status != KOR_SUCCESS) {
        _KorVexaGiveBack(handle, false);
        return status;
    }
    if (_KorVexaIsInRecoveryMode(handle)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "%s\n", KorGetStatusCodeText(KOR_FW_NOT_ACTIVATED_IN_RECOVERY));
        _KorVexaGiveBack(handle, taken);
        return KOR_FW_NOT_ACTIVATED_IN_RECOVERY;
    }
    if (vexa_aq_nvm_update_empr(&context->Hw) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: EMP reset failed\n");
        _KorVexaGiveBack(handle, taken);
        return KOR_AQ_COMMAND_FAILED;
    }
    status = _KorVexaWaitForResetCompletion(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: EMP reset was not finished\n");
        _KorVexaGiveBack(handle, taken);
        return status;
    }
    // The reset restarted the firmware: nobody holds the NVM any more, and this process's
    // bookkeeping says so instead of giving back what is gone.
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Releasing FLASH ownership after EMPR\n");
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    adapter->FlashInfo.ReadOwnershipHeld = 0;
    adapter->FlashInfo.WriteOwnershipHeld = 0;
    context->FlashOwnershipHeld = 0;
    context->EmprEnabled = 0;
    _KorVexaGiveBack(handle, false);
    return KOR_SUCCESS;
}
