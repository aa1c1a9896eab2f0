// Writing one module of a Tqk/Vqh flash: its copy the firmware does not run is erased and
// programmed in 4 KB pages through the ACI; a page the firmware answers busy is sent again
// after the NVM resource has been given back and taken anew.
#include <cstring>

#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "parvox_i_tqk_nvm.h"
#include "parvox_i_tqk_update.h"
#include "shared/parvox_aci_caps.h"
#include "shared/parvox_aci_nvm.h"
#include "shared/parvox_type.h"

namespace {

constexpr uint32_t kPageBytes = 4096;
constexpr uint32_t kBusyRetries = 3;
constexpr uint32_t kBusyPauseMs = 50;
constexpr uint16_t kAciBusy = 12;
constexpr uint32_t kRecoveryIdOffset = 0xFF00;
constexpr uint32_t kActivateAny = 0x1000 | 0x2000 | 0x4000;
constexpr uint32_t kPreserveAll = 0x80;
constexpr KOR_STATUS kModuleUpdateFailed = KOR_FLASH_MODULE_UPDATE_FAILED;

bool IsRecoveryId(KOR_FLASH_MODULE_ID module) { return module >= kRecoveryIdOffset; }

// The ACI module type of `module`: its pointer word, plus the recovery bank's offset.
KOR_STATUS ModuleType(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint16_t* type) {
    if (module == KOR_TQK_MODULE_SHADOW_RAM) {
        *type = 0;
        return KOR_SUCCESS;
    }
    const bool recovery = IsRecoveryId(module);
    uint32_t pointer = 0;
    const KOR_STATUS status =
        _KorTqkGetFlashModulePointerOffset(handle, recovery ? module - kRecoveryIdOffset : module, &pointer);
    if (status == KOR_SUCCESS) {
        *type = (uint16_t)(pointer + (recovery ? KOR_TQK_RECOVERY_MODULE_TYPE : 0));
    }
    return status;
}

KOR_STATUS WritePages(KOR_ADAPTER_HANDLE handle, KOR_PARVOX_ADAPTER_INTERFACE* context, uint16_t type,
                      const uint8_t* data, uint32_t size, bool owned) {
    for (uint32_t offset = 0, page = 0; offset < size; offset += kPageBytes, page++) {
        const uint32_t length = size - offset < kPageBytes ? size - offset : kPageBytes;
        const bool last = offset + length >= size;
        for (uint32_t failures = 0;; failures++) {
            KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Updating page %d...\n", page);
            const int result = parvox_aci_update_nvm(&context->Hw, type, offset, (uint16_t)length,
                                                     const_cast<uint8_t*>(data + offset), last, 0);
            if (result == PARVOX_SUCCESS) {
                if (last) {
                    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Flash module update complete.\n");
                }
                break;
            }
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: parvox_aci_update_nvm page %d failed\n", page);
            if (context->Hw.aci.last_status != kAciBusy || failures >= kBusyRetries) {
                _KorParvoxNoteNvmRefusal(handle, "update");
                return KOR_AQ_COMMAND_FAILED;
            }
            KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Reacquire NVM semaphore\n");
            if (owned) {
                (void)_KorTqkReleaseFlashOwnership(handle);
            }
            KorDelayMilliseconds(kBusyPauseMs);
            if (owned) {
                const KOR_STATUS status = _KorTqkAcquireFlashOwnership(handle, 1);
                if (status != KOR_SUCCESS) {
                    return status;
                }
            }
        }
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorTqkWriteFlashModule(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, const uint8_t* data,
                                   uint32_t* size, uint32_t updateFlags) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    ToolsAciHold tools(handle);
    if (tools.Status() != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: NVM module %d write failed 0x%X\n", module, tools.Status());
        return tools.Status();
    }
    if (!_KorTqkIsFlashModuleSupported(handle, module) || data == nullptr || size == nullptr) {
        return KOR_SUCCESS;
    }
    uint32_t moduleSize = 0;
    KOR_STATUS status = _KorTqkGetFlashModuleSize(handle, module, &moduleSize);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (*size > moduleSize) {
        return KOR_SUCCESS;
    }
    uint16_t type = 0;
    status = ModuleType(handle, module, &type);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const bool owned = context->NvmHeld == 0;
    if (owned) {
        status = _KorTqkAcquireFlashOwnership(handle, 1);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to acquire flash ownership\n");
            return status;
        }
    }
    if (parvox_aci_get_fw_ver(&context->Hw) != PARVOX_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Could not get FW version\n");
        status = KOR_AQ_COMMAND_FAILED;
    } else {
        context->EmprEligible = (updateFlags & kPreserveAll) != 0 ? 1 : 0;
        status = WritePages(handle, context, type, data, *size, owned);
    }
    if (status == KOR_SUCCESS && (updateFlags & kActivateAny) != 0) {
        status = _KorTqkWriteActivate(handle, updateFlags);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Write activate function failed with error 0x%x\n", status);
        }
    }
    if (owned && context->NvmHeld != 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Releasing FLASH ownership\n");
        (void)_KorTqkReleaseFlashOwnership(handle);
    }
    return status;
}

KOR_STATUS _KorTqkUpdateFlashModuleEx(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t offset,
                                      const uint8_t* data, uint32_t size, uint32_t updateFlags) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (adapter == nullptr || context == nullptr || size == 0 || data == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameters.\n");
        return KOR_INVALID_PARAMETER;
    }
    if (module == KOR_TQK_MODULE_SHADOW_RAM || !_KorTqkIsFlashModuleSupported(handle, module)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Flash module unsupported or module == SHADOW RAM\n");
        return KOR_INVALID_PARAMETER;
    }
    ToolsAciHold tools(handle);
    KOR_STATUS status = tools.Status();
    if ((updateFlags & KOR_TQK_UPDATE_RECOVERY_IMAGE) != 0 && !IsRecoveryId(module)) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Update of recovery module requested\n");
        module += kRecoveryIdOffset;
    }
    uint32_t moduleSize = 0;
    uint8_t* merged = nullptr;
    if (status == KOR_SUCCESS) {
        if (_KorTqkGetFlashModuleSize(handle, module, &moduleSize) != KOR_SUCCESS || moduleSize == 0) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error reading module size.\n");
            status = KOR_FLASH_DOES_NOT_EXIST;
        } else if (moduleSize > adapter->FlashInfo.PartSize) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Module size 0x%X exceeds flash size 0x%X\n", moduleSize,
                          adapter->FlashInfo.PartSize);
            status = KOR_FLASH_IMAGE_BAD;
        } else if (offset >= moduleSize || size > moduleSize - offset) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Requested Offset + BufferSize overlaps module size 0x%X\n",
                          moduleSize);
            status = KOR_FLASH_IMAGE_BAD;
        }
    }
    if (status == KOR_SUCCESS && (module == KOR_TQK_MODULE_FLAT_NVM || module == KOR_TQK_MODULE_RECOVERY_FLAT_NVM)) {
        context->RequiredResetLevel = KOR_TQK_RESET_NONE;
    }
    const uint8_t* source = data;
    uint32_t length = size;
    if (status == KOR_SUCCESS && offset != 0) {
        // A part of the module: the rest comes from the running copy.
        merged = static_cast<uint8_t*>(KOR_ALLOCATE(moduleSize));
        if (merged == nullptr) {
            status = KOR_RESOURCE_ALLOCATION_FAILED;
        } else {
            memset(merged, 0xFF, moduleSize);
            status = KorReadFlashModule(handle, module, 0, merged, moduleSize);
            memcpy(merged + offset, data, size);
            source = merged;
            length = moduleSize;
        }
    }
    if (status == KOR_SUCCESS) {
        status = _KorTqkCheckAndPerformRollback(handle, updateFlags);
    }
    if (status == KOR_SUCCESS) {
        status = _KorTqkEraseFlashModuleFpa(handle, module);
    }
    if (status == KOR_SUCCESS) {
        status = _KorTqkWriteFlashModule(handle, module, source, &length, updateFlags);
    }
    if (merged != nullptr) {
        KOR_FREE(merged);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: NVM Module (0x%X) update failed (0x%X).\n", module, status);
        return kModuleUpdateFailed | (module & 0xFF);
    }
    return KOR_SUCCESS;
}
