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
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to confirm CQ NVM cmd 0x%X - %s\n", status,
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
        _KorVexaNoteNvmRefusal(handle, "erase");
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

// ---- Minimum security revisions kept in the shadow RAM --------------------------------------

namespace {

constexpr uint32_t kMinSrevBits = 0x4000 | 0x80 | 0x2000;
constexpr uint32_t kTlvMinSrevWords = 5;
constexpr uint32_t kTlvNetlistMinSrevWords = 3;

// A TLV of the minimum revisions: its word offset, length and words (heap, caller frees).
struct VexaMinSrevTlv {
    uint32_t type;
    uint32_t offset;
    uint32_t length;
    uint16_t* words;
    bool changed;
};

// Where a TLV of the minimum revisions lies: its word offset and length.
KOR_STATUS _KorVexaLocateMinSrevTlv(KOR_ADAPTER_HANDLE handle, VexaMinSrevTlv* tlv) {
    KOR_STATUS status = KorGetTlvOffset(handle, tlv->type, 0, 0, &tlv->offset);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR 0x%X: Could not read TLV offset for ID 0x%X \n", status, tlv->type);
        return status;
    }
    status = KorGetTlvSize(handle, tlv->type, 0, 0, &tlv->length);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR 0x%X: Could not read TLV size for ID 0x%X \n", status, tlv->type);
    }
    return status;
}

// The words of a located TLV, into a new buffer.
KOR_STATUS _KorVexaReadMinSrevTlvWords(KOR_ADAPTER_HANDLE handle, VexaMinSrevTlv* tlv) {
    tlv->words = static_cast<uint16_t*>(KOR_ALLOCATE(tlv->length * sizeof(uint16_t)));
    if (tlv->words == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not allocate memory for TLV ID 0x%X \n", tlv->type);
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    const KOR_STATUS status = KorReadEepromBuffer16(handle, tlv->offset, tlv->length, tlv->words);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR 0x%X: Could not read TLV value for ID 0x%X \n", status, tlv->type);
    }
    return status;
}

// A TLV of at least `minimum` words, located and read.
KOR_STATUS _KorVexaReadMinSrevTlv(KOR_ADAPTER_HANDLE handle, VexaMinSrevTlv* tlv, uint32_t minimum) {
    KOR_STATUS status = _KorVexaLocateMinSrevTlv(handle, tlv);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (tlv->length < minimum) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Incorrect TlvSize for ID 0x%X\n", tlv->type);
        return KOR_MIN_SEC_REV_NOT_UPDATED;
    }
    return _KorVexaReadMinSrevTlvWords(handle, tlv);
}

// The security revision in a module's CSS header: at its start for the NVM module, at its end
// for the others; a module too small to hold the header is refused.
KOR_STATUS _KorVexaReadModuleSrev(KOR_ADAPTER_HANDLE handle, uint32_t module, uint32_t* revision) {
    uint32_t offset = KOR_VEXA_CSS_SREV_OFFSET;
    if (module != KOR_VEXA_MODULE_NVM) {
        uint32_t size = 0;
        const KOR_STATUS status = _KorVexaGetFlashModuleSize(handle, module, &size);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR 0x%X: Could not read module %d size\n", status, (int)module);
            return status;
        }
        const uint32_t header = _KorVexaCssHeaderSize(handle);
        if (size < header) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Module %d of 0x%X bytes cannot hold its CSS header\n",
                          (int)module, size);
            return KOR_FLASH_IMAGE_BAD;
        }
        offset = size - header + KOR_VEXA_CSS_SREV_OFFSET;
    }
    uint8_t bytes[4] = {};
    const KOR_STATUS status = KorReadFlashModule(handle, (KOR_FLASH_MODULE_ID)module, offset, bytes, sizeof(bytes));
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR 0x%X: Could not read module %d Security Revision\n", status,
                      (int)module);
        return status;
    }
    *revision = vexa_le32(bytes);
    return KOR_SUCCESS;
}

uint32_t _KorVexaTlvValue(const uint16_t* words, uint32_t first) {
    return (uint32_t)words[first] | ((uint32_t)words[first + 1] << 16);
}

// Raises the value at words first..first+1 to `revision` when it is not below it.
void _KorVexaRaiseTlvValue(VexaMinSrevTlv* tlv, uint32_t module, uint32_t revision, uint32_t first, uint16_t bit) {
    if (revision < _KorVexaTlvValue(tlv->words, first)) {
        return;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "MinSecRev will be updated for module %d\n", (int)module);
    tlv->words[0] |= bit;
    tlv->words[first] = (uint16_t)revision;
    tlv->words[first + 1] = (uint16_t)(revision >> 16);
    tlv->changed = true;
}

// Writes the TLV's data words (past its length word) through the firmware, then the checksum.
KOR_STATUS _KorVexaWriteMinSrevTlv(KOR_ADAPTER_HANDLE handle, KOR_VEXA_ADAPTER_INTERFACE* context,
                                   const VexaMinSrevTlv& tlv) {
    uint8_t* bytes = static_cast<uint8_t*>(KOR_ALLOCATE(2 * tlv.length));
    if (bytes == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    for (uint32_t i = 0; i < tlv.length; ++i)
        vexa_put_le16(bytes + 2 * i, tlv.words[i]);
    const int shared = vexa_aq_update_nvm(&context->Hw, (uint16_t)tlv.type, 2, (uint16_t)(2 * tlv.length), bytes, false,
                                          VEXA_NVM_MINSREV_WRITE);
    KOR_FREE(bytes);
    if (shared != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Admin Queue command failed: %s (%s)\n", _KorVexaGetStatusString(shared),
                      _KorVexaGetLastAqErrorString(handle));
        return KOR_AQ_COMMAND_FAILED;
    }
    const KOR_STATUS status = KorUpdateEepromChecksum(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to update checksum \n");
    }
    return status;
}

// The netlist TLV must lie inside the device's PFA.
KOR_STATUS _KorVexaCheckNetlistTlvInPfa(KOR_ADAPTER_HANDLE handle, const VexaMinSrevTlv& tlv) {
    uint32_t words = 0;
    if (KorGetEepromSize(handle, &words) != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not get EEPROM size\n");
        return KOR_EEPROM_IMAGE_BAD;
    }
    uint16_t pointer = 0;
    if (KorReadEeprom16(handle, VEXA_SR_PFA_PTR_WORD, &pointer) != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Can't read PFA offset from device.\n");
        return KOR_EEPROM_IMAGE_BAD;
    }
    if (pointer == 0 || (pointer & 0x7FFF) == 0x7FFF) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: PFA pointer is not set\n");
        return KOR_EEPROM_IMAGE_BAD;
    }
    uint16_t length = 0;
    if (KorReadEeprom16(handle, pointer, &length) != KOR_SUCCESS || length == 0 || length == 0xFFFF || length > words) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: PFA size is improper.\n");
        return KOR_EEPROM_IMAGE_BAD;
    }
    if (tlv.length > length) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Netlist minSrev TLV size is greater than PFA size.\n");
        return KOR_EEPROM_IMAGE_BAD;
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorVexaUpdateMinimalSecurityRevision(KOR_ADAPTER_HANDLE handle, uint32_t bits) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if ((bits & ~kMinSrevBits) != 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Modules passed to function as an argument are not supported \n");
        return KOR_INVALID_PARAMETER;
    }
    if (bits == 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Any of supported modules weren't passed to function as an argument\n");
        return KOR_INVALID_PARAMETER;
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
    VexaMinSrevTlv main = {KOR_VEXA_TLV_MIN_SREV, 0, 0, nullptr, false};
    VexaMinSrevTlv netlist = {KOR_VEXA_TLV_NETLIST_MIN_SREV, 0, 0, nullptr, false};
    if ((bits & (0x4000 | 0x80)) != 0) {
        status = _KorVexaReadMinSrevTlv(handle, &main, kTlvMinSrevWords);
        uint32_t revision = 0;
        if (status == KOR_SUCCESS && (bits & 0x4000) != 0) {
            status = _KorVexaReadModuleSrev(handle, KOR_VEXA_MODULE_NVM, &revision);
            if (status == KOR_SUCCESS)
                _KorVexaRaiseTlvValue(&main, KOR_VEXA_MODULE_NVM, revision, 1, 0x1);
        }
        if (status == KOR_SUCCESS && (bits & 0x80) != 0) {
            status = _KorVexaReadModuleSrev(handle, KOR_VEXA_MODULE_OPTION_ROM, &revision);
            if (status == KOR_SUCCESS)
                _KorVexaRaiseTlvValue(&main, KOR_VEXA_MODULE_OPTION_ROM, revision, 3, 0x2);
        }
    }
    if (status == KOR_SUCCESS && (bits & 0x2000) != 0) {
        // The TLV's length is checked against the PFA before any of its words is read: a
        // length that runs past the PFA must not steer the read.
        status = _KorVexaLocateMinSrevTlv(handle, &netlist);
        if (status == KOR_SUCCESS)
            status = _KorVexaCheckNetlistTlvInPfa(handle, netlist);
        if (status == KOR_SUCCESS && netlist.length < kTlvNetlistMinSrevWords) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Incorrect TlvSize for ID 0x%X\n", netlist.type);
            status = KOR_MIN_SEC_REV_NOT_UPDATED;
        }
        if (status == KOR_SUCCESS)
            status = _KorVexaReadMinSrevTlvWords(handle, &netlist);
        uint32_t revision = 0;
        if (status == KOR_SUCCESS)
            status = _KorVexaReadModuleSrev(handle, KOR_VEXA_MODULE_NETLIST, &revision);
        if (status == KOR_SUCCESS) {
            _KorVexaRaiseTlvValue(&netlist, KOR_VEXA_MODULE_NETLIST, revision, 1, 0x1);
            if (netlist.changed && context->Hw.dev_caps.common_cap.netlist_auth != 0) {
                status = _KorVexaWriteMinSrevTlv(handle, context, netlist);
            } else if (netlist.changed) {
                KorDebugPrint(KOR_VEXA_TRACE_ERROR,
                              "Error updating MinSrev: Netlist authentication is not supported\n");
                status = KOR_MIN_SEC_REV_NOT_UPDATED;
            }
        }
    }
    if (status == KOR_SUCCESS && main.changed) {
        status = _KorVexaWriteMinSrevTlv(handle, context, main);
    }
    if (status == KOR_SUCCESS && !main.changed && !netlist.changed) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Sec Rev won't be updated for any module\n");
        status = KOR_MIN_SEC_REV_NOT_UPDATED;
    }
    if (main.words != nullptr)
        KOR_FREE(main.words);
    if (netlist.words != nullptr)
        KOR_FREE(netlist.words);
    _KorVexaGiveBack(handle, taken);
    return status;
}

KOR_STATUS _KorVexaCheckAndPerformRollback(KOR_ADAPTER_HANDLE handle, uint32_t updateFlags) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (_KorVexaGetContext(handle) == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (_KorVexaIsInRecoveryMode(handle)) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Recovery mode detected, skiping checks for rollback.\n");
        return KOR_SUCCESS;
    }
    uint32_t pending = 0;
    KOR_STATUS status = _KorVexaIsPendingUpdate(handle, &pending);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Pending Update function is failed with error 0x%x\n", status);
        return status;
    }
    if ((updateFlags & KOR_VEXA_UPDATE_FLAG_REVERT_PENDING) != 0 && pending != 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Revert is required to update a new image\n");
        // The activation of the image write, asked to throw the pending update away.
        status = KorWriteActivate(handle, KOR_VEXA_ACTIVATE_FLAG_REVERT);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Write activate function failed with error 0x%x\n", status);
            return status;
        }
    }
    return KOR_SUCCESS;
}
