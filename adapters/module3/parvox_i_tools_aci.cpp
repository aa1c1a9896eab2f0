// The tools command interface of Tqk and Vqh: the second command mailbox the update tool uses
// for EEPROM and NVM work when the base driver's admin path is not used, its transport, and the
// ownership of that mailbox shared with the base driver and other tools (owner word, time
// stamp with a staleness rule, reference count inside the module).
#include <cstring>

#include "kor_admin_return_texts.h"
#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "shared/parvox_aci.h"
#include "shared/parvox_aci_caps.h"

namespace {

// A foreign stamp at most this old (now - stamp + 5, in seconds) belongs to a live owner.
constexpr uint32_t kStaleAfterSeconds = 210;
constexpr uint32_t kStampSlackSeconds = 5;
// A hold of the module not refreshed for longer than this has run out.
constexpr uint32_t kHoldSeconds = 200;
constexpr uint32_t kOwnerFreeLow = 0;
constexpr uint32_t kOwnerFreeHigh = 0xFFFF;
constexpr uint32_t kStampDword = 3;  // the descriptor dword never written to the mailbox

uint32_t _KorParvoxNow() { return (uint32_t)KorGetCalendarSeconds(); }

uint32_t _KorParvoxToolsRead(parvox_hw* hw, uint32_t reg) {
    return _KorParvoxReadOr(_KorGetAdapterFromHandle(hw->adapter), reg, 0);
}

void _KorParvoxToolsWrite(parvox_hw* hw, uint32_t reg, uint32_t value) {
    (void)_KorParvoxWrite(_KorGetAdapterFromHandle(hw->adapter), reg, value);
}

bool _KorParvoxOwnerWordFree(uint32_t owner) {
    const uint32_t high = owner >> 16;
    return high == kOwnerFreeLow || high == kOwnerFreeHigh;
}

bool _KorParvoxBlankFlashMode(KOR_ADAPTER_HANDLE handle) {
    const uint32_t mode = _KorTqkGetFlashAccessMode(handle);
    return mode == KOR_PARVOX_FLASH_MODE_BLANK || mode == KOR_PARVOX_FLASH_MODE_GLOBAL_BLANK;
}

// The mailbox's busy bit: noted as the firmware's busy answer, so that the send entry retries.
KOR_STATUS _KorParvoxToolsBusy(KOR_PARVOX_ADAPTER_INTERFACE* context) {
    context->Hw.aci.last_status = PARVOX_ACI_RC_EBUSY;
    return KOR_RESOURCE_UNAVAILABLE;
}

KOR_STATUS _KorParvoxAcquireFresh(KorAdapter* adapter, KOR_PARVOX_ADAPTER_INTERFACE* context) {
    if ((_KorParvoxReadOr(adapter, KOR_PARVOX_TOOLS_ENABLE, 0) & 0x1) == 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_ACI, "Tools ACI is not enabled\n");
        return KOR_RESOURCE_UNAVAILABLE;
    }
    if ((_KorParvoxReadOr(adapter, KOR_PARVOX_TOOLS_CONTROL, 0) & KOR_PARVOX_TOOLS_PENDING) != 0) {
        return _KorParvoxToolsBusy(context);
    }
    const uint32_t now = _KorParvoxNow();
    const uint32_t owner = _KorParvoxReadOr(adapter, KOR_PARVOX_TOOLS_DESCRIPTOR, KOR_PARVOX_TOOLS_FREE);
    if (!_KorParvoxOwnerWordFree(owner)) {
        const uint32_t stamp = _KorParvoxReadOr(adapter, KOR_PARVOX_TOOLS_STAMP, 0);
        if (stamp == 0 || (uint32_t)(now - stamp + kStampSlackSeconds) <= kStaleAfterSeconds) {
            KorDebugPrint(KOR_PARVOX_TRACE_ACI, "Tools ACI is busy\n");
            return KOR_RESOURCE_UNAVAILABLE;
        }
        // Stale (older than 205 s, or more than 5 s in the future): taken over.
    }
    (void)_KorParvoxWrite(adapter, KOR_PARVOX_TOOLS_DESCRIPTOR, KOR_PARVOX_TOOLS_OWNER_MARKER);
    (void)_KorParvoxWrite(adapter, KOR_PARVOX_TOOLS_STAMP, now);
    // There is no atomic test-and-set: another agent may have written at the same time.
    // What stands there now tells who holds the mailbox.
    if (_KorParvoxReadOr(adapter, KOR_PARVOX_TOOLS_DESCRIPTOR, 0) != KOR_PARVOX_TOOLS_OWNER_MARKER ||
        _KorParvoxReadOr(adapter, KOR_PARVOX_TOOLS_STAMP, 0) != now) {
        KorDebugPrint(KOR_PARVOX_TRACE_ACI, "Tools ACI is busy\n");
        return KOR_RESOURCE_UNAVAILABLE;
    }
    context->ToolsAciLastStamp = now;
    context->ToolsAciRefCount++;
    if (parvox_aci_set_pf_context(&context->Hw, context->Hw.pf_id) != PARVOX_SUCCESS) {
        (void)_KorParvoxReleaseToolsAci(adapter);
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to set PF context for Tools ACI\n");
        return KOR_AQ_COMMAND_FAILED;
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorParvoxUpdateCsrTimestamp(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    const uint32_t now = _KorParvoxNow();
    const uint32_t stamp = _KorParvoxReadOr(adapter, KOR_PARVOX_TOOLS_STAMP, 0);
    if (stamp != 0) {
        if (stamp != context->ToolsAciLastStamp) {
            KorDebugPrint(KOR_PARVOX_TRACE_ACI, "Cannot update CSR mechanism (timestamp overwrite).\n");
            return KOR_RESOURCE_UNAVAILABLE;
        }
        if ((uint32_t)(now - stamp) > kHoldSeconds) {
            KorDebugPrint(KOR_PARVOX_TRACE_ACI, "Cannot update CSR mechanism (Tools ACI time-out).\n");
            return KOR_RESOURCE_UNAVAILABLE;
        }
    }
    (void)_KorParvoxWrite(adapter, KOR_PARVOX_TOOLS_STAMP, now);
    context->ToolsAciLastStamp = now;
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxAcquireToolsAci(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_STATUS status = KOR_SUCCESS;
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid adapter handle\n");
        status = KOR_INVALID_ADAPTER_HANDLE;
    } else if (_KorParvoxBlankFlashMode(handle)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ACI, "Blank flash mode detected - Tools ACI ownership is not required\n");
    } else if (context->Hw.aci.use_tools == 0) {
        // Nothing to own.
    } else if (KorGetMacType(handle) == KOR_MAC_TYPE_PARVOX_TQK && _KorTqkIsInRecoveryMode(handle) &&
               context->Hw.pf_id != 0) {
        status = KOR_RECOVERY_PF_NOT_ZERO;
    } else if (context->ToolsAciRefCount > 0) {
        status = _KorParvoxUpdateCsrTimestamp(handle);
        if (status == KOR_SUCCESS) {
            context->ToolsAciRefCount++;
        }
    } else {
        status = _KorParvoxAcquireFresh(_KorGetAdapterFromHandle(handle), context);
    }
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Exiting %s with status 0x%X\n", __func__, status);
    return status;
}

KOR_STATUS _KorParvoxReleaseToolsAci(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (_KorParvoxBlankFlashMode(handle)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ACI, "Blank flash mode detected - Tools ACI ownership is not required\n");
        return KOR_SUCCESS;
    }
    if (context->Hw.aci.use_tools == 0) {
        return KOR_SUCCESS;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (context->ToolsAciRefCount == 1) {
        if ((_KorParvoxReadOr(adapter, KOR_PARVOX_TOOLS_ENABLE, 0) & 0x1) == 0) {
            KorDebugPrint(KOR_PARVOX_TRACE_ACI, "Tools ACI is not enabled \n");
            return KOR_RESOURCE_UNAVAILABLE;
        }
        if ((_KorParvoxReadOr(adapter, KOR_PARVOX_TOOLS_CONTROL, 0) & KOR_PARVOX_TOOLS_PENDING) != 0) {
            return _KorParvoxToolsBusy(context);
        }
        (void)_KorParvoxWrite(adapter, KOR_PARVOX_TOOLS_DESCRIPTOR, KOR_PARVOX_TOOLS_FREE);
        context->ToolsAciRefCount--;
    } else if (context->ToolsAciRefCount > 1) {
        context->ToolsAciRefCount--;
    }
    return KOR_SUCCESS;
}

// ---- Transport -----------------------------------------------------------------------------------------

int parvox_tools_aci_send_cmd(parvox_hw* hw, parvox_aci_desc* desc, void* buffer, uint16_t buffer_size) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", "parvox_tools_aci_send_cmd");
    hw->aci.last_status = 0;
    KOR_ADAPTER_HANDLE handle = hw->adapter;
    KOR_STATUS owned = _KorParvoxAcquireToolsAci(handle);
    if (owned != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Unable to acquire Tools ACI\n");
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: CSR mechanism failed with KorStatus %x\n", owned);
        return PARVOX_ERR_ACI_ERROR;
    }
    int result = PARVOX_SUCCESS;
    uint8_t* bounce = nullptr;
    uint32_t rounded = 0;
    const uint16_t opcode = desc->opcode;
    if ((_KorParvoxToolsRead(hw, KOR_PARVOX_TOOLS_ENABLE) & 0x1) == 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "CSR mechanism is not enabled\n");
        result = PARVOX_ERR_ACI_DISABLED;
    } else if ((_KorParvoxToolsRead(hw, KOR_PARVOX_TOOLS_CONTROL) & KOR_PARVOX_TOOLS_PENDING) != 0) {
        // The mailbox is found busy: noted as the firmware's busy answer so that the send
        // entry tries again.
        hw->aci.last_status = PARVOX_ACI_RC_EBUSY;
        result = PARVOX_ERR_ACI_BUSY;
    } else if (buffer_size > KOR_PARVOX_TOOLS_BUFFER_MAX) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "BufferSize is too big\n");
        result = PARVOX_ERR_PARAM;
    } else if (buffer != nullptr) {
        desc->flags |= PARVOX_ACI_FLAG_BUF;
        if (buffer_size == 0) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Invalid argument Buffer or BufferSize\n");
            result = PARVOX_ERR_PARAM;
        } else {
            rounded = (buffer_size + 3u) & ~3u;
            bounce = static_cast<uint8_t*>(KOR_ALLOCATE(rounded));
            if (bounce == nullptr) {
                result = PARVOX_ERR_OUT_OF_MEM;
            } else {
                memset(bounce, 0xFF, rounded);
                memcpy(bounce, buffer, buffer_size);
                desc->datalen = buffer_size;
                if (rounded > PARVOX_ACI_LARGE_BUFFER) {
                    desc->flags |= PARVOX_ACI_FLAG_LB;
                }
                if ((desc->flags & PARVOX_ACI_FLAG_RD) != 0) {
                    for (uint32_t i = 0; i < rounded / 4; i++) {
                        uint32_t word = 0;
                        memcpy(&word, bounce + 4 * i, 4);
                        _KorParvoxToolsWrite(hw, KOR_PARVOX_TOOLS_BUFFER + 4 * i, word);
                    }
                }
            }
        }
    } else if ((desc->flags & PARVOX_ACI_FLAG_BUF) != 0 && buffer_size != 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Invalid argument Buffer or BufferSize\n");
        result = PARVOX_ERR_PARAM;
    }

    if (result == PARVOX_SUCCESS) {
        parvox_aci_debug(hw, desc, buffer, buffer_size);
        for (uint32_t i = 0; i < PARVOX_ACI_DESC_WORDS; i++) {
            if (i != kStampDword) {
                _KorParvoxToolsWrite(hw, KOR_PARVOX_TOOLS_DESCRIPTOR + 4 * i, parvox_desc_word(desc, i));
            }
        }
        uint32_t control = _KorParvoxToolsRead(hw, KOR_PARVOX_TOOLS_CONTROL);
        control = (control & ~(KOR_PARVOX_TOOLS_IN_FIRST | KOR_PARVOX_TOOLS_IN_SECOND)) | KOR_PARVOX_TOOLS_PENDING;
        _KorParvoxToolsWrite(hw, KOR_PARVOX_TOOLS_CONTROL, control);
        // Pending and nothing written back yet (bits 2:1 = 01).
        constexpr uint32_t kAnswerBits = KOR_PARVOX_TOOLS_PENDING | KOR_PARVOX_TOOLS_IN_FIRST;
        for (uint32_t poll = 0; poll < PARVOX_ACI_SYNC_POLLS; poll++) {
            control = _KorParvoxToolsRead(hw, KOR_PARVOX_TOOLS_CONTROL);
            if ((control & kAnswerBits) != KOR_PARVOX_TOOLS_PENDING) {
                break;
            }
            KorDelayMilliseconds(1);
        }
        if ((control & kAnswerBits) == kAnswerBits) {
            // Acknowledged: the command goes on and answers in the second area.
            for (uint32_t poll = 0; poll < PARVOX_ACI_ASYNC_POLLS; poll++) {
                control = _KorParvoxToolsRead(hw, KOR_PARVOX_TOOLS_CONTROL);
                if ((control & KOR_PARVOX_TOOLS_PENDING) == 0 || (control & KOR_PARVOX_TOOLS_IN_SECOND) != 0) {
                    break;
                }
                KorDelayMilliseconds(1);
            }
        }
        if ((control & KOR_PARVOX_TOOLS_IN_FIRST) != 0) {
            for (uint32_t i = 0; i < PARVOX_ACI_DESC_WORDS; i++) {
                parvox_desc_set_word(desc, i, _KorParvoxToolsRead(hw, KOR_PARVOX_TOOLS_DESCRIPTOR + 4 * i));
            }
            parvox_aci_debug(hw, desc, nullptr, 0);
        }
        if ((control & KOR_PARVOX_TOOLS_IN_SECOND) != 0 && (control & KOR_PARVOX_TOOLS_PENDING) == 0) {
            for (uint32_t i = 0; i < PARVOX_ACI_DESC_WORDS; i++) {
                parvox_desc_set_word(desc, i, _KorParvoxToolsRead(hw, KOR_PARVOX_TOOLS_REPLY + 4 * i));
            }
            parvox_aci_debug(hw, desc, nullptr, 0);
        }
        if ((control & KOR_PARVOX_TOOLS_PENDING) != 0) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Admin Command 0x%X Command Timeout\n", opcode);
            result = PARVOX_ERR_ACI_TIMEOUT;
        } else if ((control & (KOR_PARVOX_TOOLS_IN_FIRST | KOR_PARVOX_TOOLS_IN_SECOND)) == 0) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Admin Command 0x%X Invalid state of HICR register\n", opcode);
            result = PARVOX_ERR_ACI_ERROR;
        } else if (desc->opcode != opcode) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Admin Command failed because of bad opcode was returned\n");
            result = PARVOX_ERR_ACI_ERROR;
        } else if (desc->retval != 0) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Admin Command failed with error %x\n", desc->retval);
            hw->aci.last_status = desc->retval;
            result = PARVOX_ERR_ACI_ERROR;
        } else if (bounce != nullptr && (desc->flags & PARVOX_ACI_FLAG_BUF) != 0) {
            for (uint32_t i = 0; i < rounded / 4; i++) {
                const uint32_t word = _KorParvoxToolsRead(hw, KOR_PARVOX_TOOLS_BUFFER + 4 * i);
                memcpy(bounce + 4 * i, &word, 4);
            }
            memcpy(buffer, bounce, buffer_size);
            parvox_aci_debug_array(hw, 16, static_cast<const uint8_t*>(buffer), buffer_size);
        }
    }

    const KOR_STATUS released = _KorParvoxReleaseToolsAci(handle);
    if (bounce != nullptr) {
        KOR_FREE(bounce);
    }
    if (released != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Unable to release Tools ACI\n");
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: CSR mechanism failed with KorStatus %x\n", released);
        return PARVOX_ERR_ACI_ERROR;
    }
    return result;
}

// ---- Return-code texts -------------------------------------------------------------------------------

const char* _KorParvoxGetAciErrorString(uint32_t code) {
    return KorAdminReturnCodeText(code, "Unknown PARVOX ACI error");
}

const char* _KorParvoxGetLastAciErrorString(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    return _KorParvoxGetAciErrorString(context != nullptr ? context->Hw.aci.last_status : 0);
}

void _KorParvoxNoteNvmRefusal(KOR_ADAPTER_HANDLE handle, const char* command) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr || context->Hw.aci.last_status == 0) {
        return;  // no answer of the firmware: the send's own failure is traced
    }
    const uint32_t code = context->Hw.aci.last_status;
    KorSetNvmWriteRefusal(handle, command, _KorParvoxGetAciErrorString(code), code);
}
