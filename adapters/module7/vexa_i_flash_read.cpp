// Flash reads through the firmware's NVM read command: single bytes, words and dwords,
// buffers and modules cut at 4 KB borders, and the whole flash page by page, with the
// ownership bracket and the busy retry they share; and the wait for the completion event of
// an NVM update.
#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "shared/vexa_controlq.h"
#include "shared/vexa_nvm.h"
#include "vexa_i_internal.h"
#include "vexa_i_nvm.h"
#include "vexa_i_verify.h"

namespace {

constexpr uint32_t kBusyRetries = 4;
constexpr uint32_t kBusyReleaseMs = 50;
constexpr uint32_t kProgressStep = 10000;
// The completion wait: its poll, its budget (counted as the event wait counts it) and how many
// completions of earlier pages or of other writers it drops before it gives up.
constexpr uint32_t kEventPollUs = 50;
constexpr uint32_t kEventBudget = 149999999;
constexpr uint32_t kForeignCompletionLimit = 64;

// How a chunked read cuts its pieces and flags them.
struct KorVexaReadPlan {
    uint16_t Module;      // module type id of the command (0: flat flash)
    bool ShadowRam;       // serve module 0 from the shadow-RAM view
    bool EveryPieceLast;  // page reads: the last-command flag on every page
    bool OwnershipPerPiece;
    const char* FailLine;
    KOR_STATUS OwnershipFailure;  // 0: the acquire's own status
};

// Read ownership for a chunked read, unless it is held already.
KOR_STATUS _KorVexaTakeReadOwnership(KOR_ADAPTER_HANDLE handle, KOR_VEXA_ADAPTER_INTERFACE* context, bool* took) {
    if (context->FlashOwnershipHeld != 0 || _KorVexaIsBlankFlashMode(handle)) {
        return KOR_SUCCESS;
    }
    const KOR_STATUS status = KorAcquireFlashOwnership(handle, 0);
    if (status == KOR_SUCCESS) {
        *took = true;
    }
    return status;
}

// Reads `length` bytes at `offset` piece by piece. A busy firmware gets the NVM resource
// back for a while and the piece is read again, at most four times in a row; the retry
// takes back the same kind of ownership that was held, so a caller that holds write
// ownership still holds it afterwards.
KOR_STATUS _KorVexaChunkedRead(KOR_ADAPTER_HANDLE handle, KOR_VEXA_ADAPTER_INTERFACE* context,
                               const KorVexaReadPlan& plan, uint32_t offset, uint8_t* buffer, uint32_t length,
                               KOR_PROGRESS_CALLBACK progress, uint32_t progressTotal) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    vexa_hw* hw = &context->Hw;
    const bool callerHeld = context->FlashOwnershipHeld != 0;
    const bool callerWrite = callerHeld && adapter->FlashInfo.WriteOwnershipHeld != 0;
    bool took = false;
    KOR_STATUS status = KOR_SUCCESS;
    uint32_t done = 0;
    uint32_t retries = 0;
    while (done < length) {
        if (plan.OwnershipPerPiece || done == 0) {
            status = _KorVexaTakeReadOwnership(handle, context, &took);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to acquire flash ownership\n");
                if (plan.OwnershipFailure != KOR_SUCCESS) {
                    status = plan.OwnershipFailure;
                }
                break;
            }
        }
        const uint32_t at = offset + done;
        const uint32_t toBorder = KOR_VEXA_FLASH_PAGE - (at % KOR_VEXA_FLASH_PAGE);
        const uint32_t piece = toBorder < length - done ? toBorder : length - done;
        const bool last = plan.EveryPieceLast || done + piece == length;
        const int result = vexa_aq_read_nvm(hw, plan.Module, at, (uint16_t)piece, buffer + done, last, plan.ShadowRam);
        if (result == VEXA_SUCCESS) {
            retries = 0;
            done += piece;
            if (progress != nullptr && progressTotal != 0 && at % kProgressStep == 0) {
                progress((uint8_t)((uint64_t)at * 100 / progressTotal));
            }
            continue;
        }
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "%s", plan.FailLine);
        if (hw->adminq.last_fw_status != VEXA_AQ_RC_EBUSY || retries >= kBusyRetries) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: AQ 0x0701 failed\n");
            status = KOR_AQ_COMMAND_FAILED;
            break;
        }
        ++retries;
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Reacquire NVM semaphore\n");
        KorReleaseFlashOwnership(handle);
        KorDelayMilliseconds(kBusyReleaseMs);
        status = KorAcquireFlashOwnership(handle, callerWrite ? KOR_FLASH_ACCESS_WRITE : 0);
        if (status != KOR_SUCCESS) {
            took = false;
            break;
        }
        took = !callerHeld;
    }
    if (took) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Releasing FLASH ownership\n");
        KorReleaseFlashOwnership(handle);
    }
    return status;
}

KOR_STATUS _KorVexaReadFlashOne(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* bytes, uint16_t length) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (bytes == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    bool took = false;
    KOR_STATUS status = _KorVexaBeginNvmAccess(handle, false, &took);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (vexa_aq_read_nvm(&context->Hw, VEXA_NVM_MODULE_FLAT, offset, length, bytes, true, false) != VEXA_SUCCESS) {
        status = KOR_FLASH_READ_FAILED;
    }
    _KorVexaEndNvmAccess(handle, took);
    return status;
}

}  // namespace

KOR_STATUS _KorVexaReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    return _KorVexaReadFlashOne(handle, offset, value, 1);
}

KOR_STATUS _KorVexaReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint8_t bytes[2] = {};
    const KOR_STATUS status = _KorVexaReadFlashOne(handle, offset, bytes, 2);
    if (status == KOR_SUCCESS) {
        *value = vexa_le16(bytes);
    }
    return status;
}

KOR_STATUS _KorVexaReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint8_t bytes[4] = {};
    const KOR_STATUS status = _KorVexaReadFlashOne(handle, offset, bytes, 4);
    if (status == KOR_SUCCESS) {
        *value = vexa_le32(bytes);
    }
    return status;
}

KOR_STATUS _KorVexaReadFlashBuffer(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* buffer, uint32_t length) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (handle == nullptr || buffer == nullptr || length == 0 || context == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, context == nullptr && handle != nullptr ? "HW pointer is equal NULL\n"
                                                                                    : "Improper parameters detected\n");
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: NVM Buffer read failed (0x%X)\n", KOR_INVALID_PARAMETER);
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Request for Tools AQ failed\n");
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: NVM Buffer read failed (0x%X)\n", status);
        return status;
    }
    uint32_t flashSize = 0;
    status = KorGetFlashSize(handle, &flashSize);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Attempt to read Flash size failed\n");
    } else if ((uint64_t)offset + length > flashSize) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Flash too small\n");
        status = KOR_INVALID_PARAMETER;
    } else {
        memset(buffer, 0xFF, length);
        // Offsets here are flash offsets (bounded by the flash size): the read goes to the
        // flash itself.
        const KorVexaReadPlan plan = {VEXA_NVM_MODULE_FLAT,    false, false, true, "ERROR: Read Buffer failed\n",
                                      KOR_RESOURCE_UNAVAILABLE};
        status = _KorVexaChunkedRead(handle, context, plan, offset, buffer, length, nullptr, 0);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: NVM Buffer read failed (0x%X)\n", status);
    }
    _KorVexaReleaseToolsAq(handle);
    return status;
}

KOR_STATUS _KorVexaReadFlashModule(KOR_ADAPTER_HANDLE handle, uint32_t module, uint32_t offset, uint8_t* buffer,
                                   uint32_t length) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || buffer == nullptr || !KorIsFlashModuleSupported(handle, module)) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: NVM Module read failed (0x%X)\n", status);
        return status;
    }
    uint32_t size = 0;
    uint32_t start = 0;
    uint32_t pointer = 0;
    status = KorGetFlashModuleSize(handle, module, &size);
    if (status == KOR_SUCCESS && offset >= size) {
        _KorVexaReleaseToolsAq(handle);
        return KOR_SUCCESS;
    }
    if (status == KOR_SUCCESS && (uint64_t)offset + length > size) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Requested Offset+BufferSize overlaps module size.\n");
        status = KOR_INVALID_PARAMETER;
    }
    if (status == KOR_SUCCESS) {
        status = module == KOR_FLASH_MODULE_SHADOW_RAM ? KorGetFlashModuleOffset(handle, module, &start)
                                                       : KorGetFlashModulePointerOffset(handle, module, &pointer);
    }
    if (status == KOR_SUCCESS) {
        const bool flat = module == KOR_FLASH_MODULE_SHADOW_RAM;
        const KorVexaReadPlan plan = {(uint16_t)(flat ? VEXA_NVM_MODULE_FLAT : pointer),
                                      !flat,
                                      false,
                                      true,
                                      "ERROR: Read module failed\n",
                                      KOR_RESOURCE_UNAVAILABLE};
        status = _KorVexaChunkedRead(handle, context, plan, flat ? start + offset : offset, buffer, length, nullptr, 0);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: NVM Module read failed (0x%X)\n", status);
    }
    _KorVexaReleaseToolsAq(handle);
    return status;
}

KOR_STATUS _KorVexaReadFlashImageByPages(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* length,
                                         KOR_PROGRESS_CALLBACK progress) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || buffer == nullptr || length == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t flashSize = 0;
    KOR_STATUS status = KorGetFlashSize(handle, &flashSize);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to getting Flash Size\n");
        return status;
    }
    if (*length < flashSize) {
        *length = flashSize;
        return KOR_NOT_ENOUGH_SPACE;
    }
    status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to acquire Tools Queue\n");
        return status;
    }
    if (flashSize != 0) {
        const KorVexaReadPlan plan = {VEXA_NVM_MODULE_FLAT,          false,      true, false,
                                      "ERROR: Read module failed\n", KOR_SUCCESS};
        status = _KorVexaChunkedRead(handle, context, plan, 0, buffer, flashSize, progress, flashSize);
    }
    _KorVexaReleaseToolsAq(handle);
    return status;
}

KOR_STATUS _KorVexaReadFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* length,
                                  KOR_PROGRESS_CALLBACK progress) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (length == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t flashSize = 0;
    KOR_STATUS status = KorGetFlashSize(handle, &flashSize);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (buffer == nullptr || *length < flashSize) {
        *length = flashSize;
        return KOR_NOT_ENOUGH_SPACE;
    }
    for (uint32_t at = 0; at + 4 <= flashSize; at += 4) {
        uint32_t value = 0;
        status = KorReadFlash32(handle, at, &value);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Read flash failed (0x%X)\n", status);
            return status;
        }
        vexa_put_le32(buffer + at, value);
        if (progress != nullptr && at % kProgressStep == 0) {
            progress((uint8_t)((uint64_t)at * 100 / flashSize));
        }
    }
    return KOR_SUCCESS;
}

// ---- Completion of an NVM update ---------------------------------------------------------------

KOR_STATUS _KorVexaWaitForNvmUpdateCompletion(KOR_ADAPTER_HANDLE handle, uint8_t module, uint32_t offset,
                                              uint16_t length, bool lastPage) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    vexa_hw* hw = &context->Hw;
    if (hw->tools_q_in_csr != 0) {
        return KOR_SUCCESS;  // the synchronous answer carried the outcome
    }
    // Without a receive ring no completion can come: the write is not known to be done.
    if (hw->adminq.rq.entries == 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to confirm CQ NVM cmd 0x%X - %s\n", KOR_AQ_COMMAND_FAILED,
                      KorGetStatusCodeText(KOR_AQ_COMMAND_FAILED));
        return KOR_AQ_COMMAND_FAILED;
    }
    for (uint32_t foreign = 0;; ++foreign) {
        vexa_aq_desc desc = {};
        KOR_STATUS status = _KorVexaWaitForOpcodeEvent(context, VEXA_AQC_NVM_UPDATE, kEventPollUs, kEventBudget, &desc);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to confirm CQ NVM cmd 0x%X - %s\n", status,
                          KorGetStatusCodeText(status));
            return status;
        }
        const uint32_t eventOffset = (uint32_t)vexa_desc_get8(&desc, 18) << 16 | vexa_desc_get16(&desc, 16);
        if (vexa_desc_get16(&desc, 20) != module || vexa_desc_get16(&desc, 22) != length || eventOffset != offset) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Completion of another NVM update (module 0x%X offset 0x%X) dropped\n",
                          vexa_desc_get16(&desc, 20), eventOffset);
            if (foreign + 1 >= kForeignCompletionLimit) {
                return KOR_AQ_COMMAND_FAILED;
            }
            continue;
        }
        if (desc.retval != 0) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to confirm CQ NVM cmd 0x%X - %s\n",
                          KOR_AQ_COMMAND_FAILED, KorGetStatusCodeText(KOR_AQ_COMMAND_FAILED));
            return KOR_AQ_COMMAND_FAILED;
        }
        if (!lastPage || hw->services.check_reset_level == nullptr) {
            return KOR_SUCCESS;
        }
        status = hw->services.check_reset_level(handle, &desc);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Cannot check required reset level\n");
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to confirm CQ NVM cmd 0x%X - %s\n", status,
                          KorGetStatusCodeText(status));
        }
        return status;
    }
}
