// One module of the 40-gigabit NVM written through the firmware: the module's free area (FPA)
// is erased, the data is sent in 4096-byte update commands, each confirmed by its completion
// event, and after the last one the firmware checks the staged module and swaps it in. A new
// EMP image (module 21) restarts the embedded processor, after which the admin queue and the
// adapter are brought back before anything else is sent.
#include <cstdio>
#include <cstring>

#include "private/selk_i_nvm.h"
#include "private/selk_i_nvm_write.h"
#include "selk_i_internal.h"
#include "shared/selk_adminq.h"
#include "shared/selk_nvm.h"
#include "shared/selk_nvm_write.h"

namespace {

// The send-and-wait budget of a chunk on the slow platforms.
bool _KorSelkSlowPlatform(const selk_hw* hw) {
    return hw->device_id == SELK_DEV_ID_SLOW_PF || hw->device_id == SELK_DEV_ID_SLOW_VF ||
           hw->device_id == SELK_DEV_ID_EMU_PF || hw->device_id == SELK_DEV_ID_EMU_VF;
}

// Takes pending events off the receive ring: a wait for event 0 that does not wait.
void _KorSelkDrainEvents(KorAdapter* adapter) { _KorSelkWaitForAqEvent(adapter, 0, 0, nullptr, 0); }

// The admin command's module pointer for a module: 0 the shadow RAM, 1 the read-only update
// module, else the shadow-RAM word that points to it.
KOR_STATUS _KorSelkModulePointer(KorAdapter* adapter, uint32_t module, uint8_t* pointer) {
    if (module == SELK_NVM_MODULE_SHADOW_RAM) {
        *pointer = 0;
        return KOR_SUCCESS;
    }
    if (module == SELK_NVM_MODULE_RO_UPDATE) {
        *pointer = SELK_NVM_RO_UPDATE_POINTER;
        return KOR_SUCCESS;
    }
    uint32_t word = 0;
    const KOR_STATUS status = KorGetFlashModulePointerOffset(adapter, module, &word);
    if (status != KOR_SUCCESS || word > 0xFF) {
        return status != KOR_SUCCESS ? status : KOR_FLASH_IMAGE_BAD;
    }
    *pointer = (uint8_t)word;
    return KOR_SUCCESS;
}

// The pointer word of the module's staging area: the FPA's, or the module's own when it has
// none (the flat modules are written in place).
KOR_STATUS _KorSelkFpaPointer(KorAdapter* adapter, uint32_t module, uint8_t* pointer) {
    uint32_t fpa = module;
    if (_KorSelkGetModuleFpa(adapter, module, &fpa) != KOR_SUCCESS) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    return _KorSelkModulePointer(adapter, fpa, pointer);
}

uint32_t _KorSelkFlashSizeOf(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE* context) {
    if (context->FlashSize != 0) {
        return context->FlashSize;
    }
    uint32_t size = 0;
    return KorGetFlashSize(adapter, &size) == KOR_SUCCESS ? size : 0;
}

// After a new EMP image: the embedded processor restarts; the queue, the tools queue and the
// adapter come back on the new firmware.
KOR_STATUS _KorSelkRecoverAfterEmpReset(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE* context) {
    selk_hw* hw = &context->Hw;
    KorDebugPrint(KOR_SELK_TRACE_EMPR, "EMP Image Update: EMPR reset start\n");
    // The firmware forgot every resource with the reset.
    adapter->FlashInfo.ReadOwnershipHeld = 0;
    adapter->FlashInfo.WriteOwnershipHeld = 0;
    if (_KorSelkWaitForEmpReset(adapter) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Reset failed.\n");
        return KOR_ADAPTER_RESET_FAILED;
    }
    const bool baseDriver = KorIsDriverlessMode();
    const bool reinitialize = hw->aq_initialized_by_init && !baseDriver;
    const int32_t toolsReferences = context->ToolsQRefCount;
    if (!baseDriver) {
        if (selk_shutdown_adminq(hw) != SELK_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to shutdown AQ.\n");
            return KOR_ADAPTER_RESET_FAILED;
        }
    }
    hw->aq_initialized = false;
    if (reinitialize) {
        if (KorInitializeAdminQ(adapter, hw->aq.num_arq_entries) != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to initialize AQ.\n");
            return KOR_ADAPTER_RESET_FAILED;
        }
    }
    if (toolsReferences > 0) {
        context->ToolsQRefCount = 0;
        if (_KorSelkAcquireToolsAq(adapter, true) != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to aquire ToolsQ.\n");
            return KOR_ADAPTER_RESET_FAILED;
        }
        context->ToolsQRefCount = toolsReferences;
    }
    context->CurrentTxQueue = 0;
    context->CurrentRxQueue = 0;
    KorResetTransmitBuffers(adapter);
    KorStartAdapter(adapter);
    if (_KorSelkDiscoverCapabilities(adapter, true) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Could not re-discover device capabilities after EMPR.\n");
    }
    return KOR_SUCCESS;
}

}  // namespace

void _KorSelkNoteNvmRefusal(KorAdapter* adapter, const char* command) {
    const auto* context = static_cast<const KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    const uint32_t code = context != nullptr ? context->Hw.aq.asq_last_status : 0;
    if (code == 0) {
        return;  // no answer of the firmware: the send's own failure is traced
    }
    KorSetNvmWriteRefusal(adapter, command, nullptr, code);
}

void _KorSelkNoteBaseDriverRefusal(KorAdapter* adapter, const char* command, KOR_STATUS status) {
    char text[KOR_NVM_WRITE_FAILURE_SIZE];
    snprintf(text, sizeof(text), "the base driver answered the NVM %s with 0x%X (%s)", command, (unsigned)status,
             KorGetStatusCodeText(status));
    KorSetNvmWriteFailure(adapter, text);
}

namespace {
// One chunk sent, busy answers retried every 50 ms for up to 8 s.
KOR_STATUS _KorSelkSendChunk(KOR_SELK_ADAPTER_INTERFACE* context, uint8_t pointer, uint32_t offset, uint16_t length,
                             const uint8_t* data, bool last, uint8_t preservation) {
    selk_hw* hw = &context->Hw;
    // The send path copies the queue's buffer back into the one it was given: the chunk goes
    // from a copy of our own so that the caller's image is never written.
    uint8_t chunk[SELK_NVM_UPDATE_MAX_BYTES];
    memcpy(chunk, data, length);
    uint32_t waited = 0;
    for (;;) {
        const selk_status status = selk_aq_update_nvm(hw, pointer, offset, length, chunk, last, preservation, nullptr);
        if (status == SELK_ERR_NOT_READY && waited < KOR_SELK_NVM_BUSY_LIMIT_MS) {
            KorDelayMilliseconds(KOR_SELK_NVM_BUSY_RETRY_MS);
            waited += KOR_SELK_NVM_BUSY_RETRY_MS;
            continue;
        }
        if (waited != 0) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Device was busy for %d ms while updating module.\n", (int)waited);
        }
        if (status == SELK_SUCCESS) {
            return KOR_SUCCESS;
        }
        if (status == SELK_ERR_AQ_CRITICAL) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Critical AQ error.");
            return KOR_SELK_AQ_CRITICAL;
        }
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: AQ comamnd failed.\n");
        return KOR_FLASH_WRITE_FAILED;
    }
}
}  // namespace

KOR_STATUS _KorSelkWaitForNvmWriteCompletion(KorAdapter* adapter, uint32_t module, uint8_t pointer, uint32_t offset,
                                             uint32_t length) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t timeout =
        _KorSelkSlowPlatform(&context->Hw) ? KOR_SELK_NVM_COMPLETION_SLOW_MS : KOR_SELK_NVM_COMPLETION_MS;
    selk_aq_desc desc = {};
    KOR_STATUS status = _KorSelkWaitForAqEvent(adapter, SELK_AQC_NVM_UPDATE, timeout, &desc, sizeof(desc));
    if (status == KOR_SUCCESS) {
        selk_nvm_update_event event = {};
        selk_parse_nvm_update_event(&desc, &event);
        if (event.module_pointer != pointer || event.offset != offset || event.length != length) {
            status = KOR_AQ_COMMAND_FAILED;
        } else if (module == SELK_NVM_MODULE_FLAT_NVM) {
            context->RequiredResetLevel = event.reset_indicator == 0   ? KOR_SELK_RESET_LEVEL_POWER_ON
                                          : event.reset_indicator == 1 ? KOR_SELK_RESET_LEVEL_PCIE
                                                                       : KOR_SELK_RESET_LEVEL_NONE;
        }
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Function %s returned error 0x%X - %s\n", __func__, status,
                      KorGetStatusCodeDescription(status));
    }
    return status;
}

KOR_STATUS _KorSelkEraseFlashModuleFpa(KorAdapter* adapter, uint32_t module) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const char* failed = nullptr;
    KOR_STATUS status = KOR_SUCCESS;
    uint8_t pointer = 0;
    if (module == SELK_NVM_MODULE_SHADOW_RAM || !KorIsFlashModuleSupported(adapter, module)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Not supported module.\n");
        return KOR_FLASH_ERASE_FAILED;
    }
    uint32_t fpa = module;
    if (_KorSelkGetModuleFpa(adapter, module, &fpa) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to get flash module FPA.\n");
        return KOR_FLASH_ERASE_FAILED;
    }
    status = _KorSelkModulePointer(adapter, fpa, &pointer);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to get flash module pointer offset.\n");
        return KOR_FLASH_ERASE_FAILED;
    }
    status = KorAcquireFlashOwnership(adapter, KOR_FLASH_ACCESS_WRITE);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to acquire flash ownership.\n");
        return KOR_FLASH_ERASE_FAILED;
    }
    _KorSelkDrainEvents(adapter);
    const selk_status sent = selk_aq_erase_nvm(&context->Hw, pointer, 0, SELK_NVM_ERASE_WHOLE_MODULE, true, nullptr);
    if (sent != SELK_SUCCESS) {
        failed = "selk_aq_erase_nvm";
        status = (KOR_STATUS)sent;
        _KorSelkNoteNvmRefusal(adapter, "erase");
    } else {
        status = _KorSelkWaitForAqEvent(adapter, SELK_AQC_NVM_ERASE, KOR_SELK_NVM_ERASE_MS, nullptr, 0);
        if (status != KOR_SUCCESS) {
            failed = "_KorSelkWaitForAqEvent";
        }
    }
    KorReleaseFlashOwnership(adapter);
    if (failed != nullptr) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: %s returned %x\n", failed, (unsigned)status);
        return KOR_FLASH_ERASE_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkWriteFlashModule(KorAdapter* adapter, uint32_t module, uint8_t preservation, const uint8_t* data,
                                    uint32_t* length) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (data == nullptr || length == nullptr) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Invalid parameter.\n");
        return KOR_INVALID_PARAMETER;
    }
    if (!KorIsFlashModuleSupported(adapter, module)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Module is not supported by adapter.\n");
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    uint32_t size = 0;
    if (KorGetFlashModuleSize(adapter, module, &size) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to get flash module size.\n");
        return KOR_FLASH_DOES_NOT_EXIST;
    }
    if (*length > size) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Invalid buffer size.\n");
        return KOR_FLASH_IMAGE_BAD;
    }
    uint8_t pointer = 0;
    if (_KorSelkModulePointer(adapter, module, &pointer) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to get flash module pointer offset.\n");
        return KOR_RESOURCE_UNAVAILABLE;
    }
    uint8_t fpaPointer = pointer;
    if (module != SELK_NVM_MODULE_SHADOW_RAM && module != SELK_NVM_MODULE_RO_UPDATE &&
        _KorSelkFpaPointer(adapter, module, &fpaPointer) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to get flash module FPA.\n");
        return KOR_RESOURCE_UNAVAILABLE;
    }
    if (KorAcquireFlashOwnership(adapter, KOR_FLASH_ACCESS_WRITE) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to acquire flash ownership.\n");
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    selk_hw* hw = &context->Hw;
    KOR_STATUS status = KOR_SUCCESS;
    const uint32_t total = *length;
    for (uint32_t offset = 0; offset < total && status == KOR_SUCCESS; offset += KOR_SELK_NVM_CHUNK_BYTES) {
        const uint32_t chunk = total - offset < KOR_SELK_NVM_CHUNK_BYTES ? total - offset : KOR_SELK_NVM_CHUNK_BYTES;
        const bool last = offset + chunk >= total;
        // Renew the NVM semaphore before it can run out in the middle of the module.
        if (selk_nvm_semaphore_needs_renewal(hw, _KorSelkReadOr(adapter, SELK_REG_DEVICE_TIMER, 0))) {
            KorReleaseFlashOwnership(adapter);
            status = KorAcquireFlashOwnership(adapter, KOR_FLASH_ACCESS_WRITE);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't reacquire NVM semaphore for NVM update.\n");
                break;
            }
        }
        _KorSelkDrainEvents(adapter);
        status = _KorSelkSendChunk(context, pointer, offset, (uint16_t)chunk, data + offset, last, preservation);
        if (status == KOR_FLASH_WRITE_FAILED) {
            _KorSelkNoteNvmRefusal(adapter, "update");
        }
        if (status == KOR_SUCCESS &&
            _KorSelkWaitForNvmWriteCompletion(adapter, module, fpaPointer, offset, chunk) != KOR_SUCCESS) {
            status = KOR_TIMEOUT_ERROR;
        }
    }
    KorReleaseFlashOwnership(adapter);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: _KorSelkWriteFlashModule returned %x\n", (unsigned)status);
        if (module == SELK_NVM_MODULE_EMP_IMAGE) {
            KorDebugPrint(KOR_SELK_TRACE_EMPR, "EMP Image Update: EMPR reset start\n");
        }
        return status;
    }
    if (module == SELK_NVM_MODULE_EMP_IMAGE) {
        KorDebugPrint(KOR_SELK_TRACE_EMPR, "EMP Image Update: EMPR reset start\n");
        status = _KorSelkRecoverAfterEmpReset(adapter, context);
    }
    return status;
}

KOR_STATUS _KorSelkUpdateFlashModuleEx(KOR_ADAPTER_HANDLE handle, uint32_t module, uint8_t preservation,
                                       uint32_t offset, const uint8_t* data, uint32_t length) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    KOR_STATUS status = KOR_SUCCESS;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Invalid handle.\n");
        status = KOR_INVALID_ADAPTER_HANDLE;
    } else if (data == nullptr || length == 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Invalid parameters.\n");
        status = KOR_INVALID_PARAMETER;
    } else if (module == SELK_NVM_MODULE_SHADOW_RAM) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Invalid module.\n");
        status = KOR_INVALID_PARAMETER;
    } else if (!KorIsFlashModuleSupported(handle, module)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Module is not supported by adapter.\n");
        status = KOR_WRONG_MODULE_FOR_DEVICE;
    } else if (module == SELK_NVM_MODULE_RO_UPDATE && offset != 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s: Error - Partial update of RO Update Module not supported\n", __func__);
        status = KOR_FEATURE_NOT_SUPPORTED_IN_MODE;
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s: Error 0x%X - %s. NVM Module (%d) update failed.\n", __func__, status,
                      KorGetStatusCodeDescription(status), (int)module);
        return status;
    }
    if (_KorSelkAcquireToolsAq(adapter, true) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to aqcuire ToolsQ.\n");
        status = KOR_RESOURCE_UNAVAILABLE;
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s: Error 0x%X - %s. NVM Module (%d) update failed.\n", __func__, status,
                      KorGetStatusCodeDescription(status), (int)module);
        return status;
    }
    uint8_t* whole = nullptr;
    const uint8_t* source = data;
    uint32_t size = 0;
    uint32_t writeLength = length;
    if (KorGetFlashModuleSize(handle, module, &size) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to get flash module size.\n");
        status = KOR_FLASH_DOES_NOT_EXIST;
    } else if (size > _KorSelkFlashSizeOf(adapter, context)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Module size 0x%X exceeds flash size 0x%X\n", size,
                      _KorSelkFlashSizeOf(adapter, context));
        status = KOR_FLASH_IMAGE_BAD;
    } else if (offset >= size || length > size - offset) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR,
                      "%s: Error - Requested Offset 0x%u + BufferSize 0x%u overlaps module size 0x%u\n", __func__,
                      offset, length, size);
        status = KOR_FLASH_IMAGE_BAD;
    }
    if (status == KOR_SUCCESS && module == SELK_NVM_MODULE_FLAT_NVM) {
        context->RequiredResetLevel = KOR_SELK_RESET_LEVEL_NONE;
    }
    if (status == KOR_SUCCESS && offset != 0) {
        // A partial update writes the whole module: the bytes outside the caller's range keep
        // the device's values.
        whole = static_cast<uint8_t*>(KOR_ALLOCATE(size));
        if (whole == nullptr) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to allocate memory.\n");
            status = KOR_RESOURCE_ALLOCATION_FAILED;
        } else {
            memset(whole, 0xFF, size);
            if (KorReadFlashModule(handle, module, 0, whole, size) != KOR_SUCCESS) {
                KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to read flash module.\n");
                status = KOR_FLASH_READ_FAILED;
            } else {
                memcpy(whole + offset, data, length);
                source = whole;
                writeLength = size;
            }
        }
    }
    if (status == KOR_SUCCESS) {
        status = _KorSelkStartUpdateFlow(adapter);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to signal update in process.\n");
        } else {
            if (_KorSelkEraseFlashModuleFpa(adapter, module) != KOR_SUCCESS) {
                KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to erase flash module FPA.\n");
                status = KOR_FLASH_ERASE_FAILED;
            } else {
                const KOR_STATUS written =
                    _KorSelkWriteFlashModule(adapter, module, preservation, source, &writeLength);
                if (written != KOR_SUCCESS) {
                    KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to write flash module.\n");
                    status = KOR_FLASH_WRITE_FAILED;
                }
            }
            const KOR_STATUS ended = _KorSelkEndUpdateFlow(adapter);
            if (ended != KOR_SUCCESS) {
                KorDebugPrint(KOR_SELK_TRACE_ERROR, "Failed to end update step.\n");
                if (status == KOR_SUCCESS) {
                    status = ended;
                }
            }
        }
    }
    _KorSelkReleaseToolsAq(adapter);
    if (whole != nullptr) {
        KOR_FREE(whole);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s: Error 0x%X - %s. NVM Module (%d) update failed.\n", __func__, status,
                      KorGetStatusCodeDescription(status), (int)module);
    }
    return status;
}

KOR_STATUS _KorSelkUpdateFlashModule(KOR_ADAPTER_HANDLE handle, uint32_t module, uint32_t offset, const uint8_t* data,
                                     uint32_t length) {
    return _KorSelkUpdateFlashModuleEx(handle, module, KOR_SELK_PRESERVE_ALL, offset, data, length);
}
