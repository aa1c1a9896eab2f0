// One module of the 40-gigabit NVM written through the base driver: inside an update flow,
// the module's free area erased and the module written in the driver's 4 KB pieces, with the
// driver's readiness awaited first.
#include <cstring>

#include "private/selk_i_nvm.h"
#include "private/selk_i_nvm_write.h"
#include "selk_i_internal.h"

namespace {
constexpr uint32_t KOR_SELK_BD_READY_MS = 4000;
constexpr uint32_t KOR_SELK_BD_READY_INTERVAL_US = 20000;

KOR_STATUS _KorSelkBdFailed(uint32_t module, KOR_STATUS status) {
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s: Error 0x%X - %s. NVM Module (%d) update failed.\n",
                  "_KorSelkBaseDriverUpdateFlashModuleEx", status, KorGetStatusCodeDescription(status), (int)module);
    return status;
}
}  // namespace

KOR_STATUS _KorSelkBaseDriverUpdateFlashModuleEx(KOR_ADAPTER_HANDLE handle, uint32_t module, uint8_t preservation,
                                                 uint32_t offset, const uint8_t* data, uint32_t length) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Invalid adapter handle.\n");
        return _KorSelkBdFailed(module, KOR_INVALID_ADAPTER_HANDLE);
    }
    if (data == nullptr || length == 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Invalid parameters.\n");
        return _KorSelkBdFailed(module, KOR_INVALID_PARAMETER);
    }
    KOR_STATUS status =
        _KorSelkBaseDriverWaitForDriverReadiness(adapter, KOR_SELK_BD_READY_MS, KOR_SELK_BD_READY_INTERVAL_US);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Waiting for driver readiness failed, probably driver is not supporting "
                                            "extended communication.\n");
        return _KorSelkBdFailed(module, status);
    }
    // The driver takes whole modules: a partial update is merged into the device's module.
    uint8_t* whole = nullptr;
    const uint8_t* source = data;
    uint32_t size = length;
    if (offset != 0) {
        if (KorGetFlashModuleSize(adapter, module, &size) != KOR_SUCCESS || offset >= size || length > size - offset) {
            return _KorSelkBdFailed(module, KOR_FLASH_IMAGE_BAD);
        }
        whole = static_cast<uint8_t*>(KOR_ALLOCATE(size));
        if (whole == nullptr) {
            return _KorSelkBdFailed(module, KOR_RESOURCE_ALLOCATION_FAILED);
        }
        if (KorReadFlashModule(adapter, module, 0, whole, size) != KOR_SUCCESS) {
            KOR_FREE(whole);
            return _KorSelkBdFailed(module, KOR_FLASH_READ_FAILED);
        }
        memcpy(whole + offset, data, length);
        source = whole;
    }
    if (module == SELK_NVM_MODULE_FLAT_NVM) {
        context->RequiredResetLevel = KOR_SELK_RESET_LEVEL_NONE;
    }
    status = _KorSelkStartUpdateFlow(adapter);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to signal update in process.\n");
    } else {
        if (module != SELK_NVM_MODULE_SHADOW_RAM) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Erasing FPA for module %d.\n", (int)module);
            if (_KorSelkBaseDriverEraseFlashModuleFpa(adapter, module) != KOR_SUCCESS) {
                KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to erase FPA for module %d.\n", (int)module);
                status = KOR_FLASH_ERASE_FAILED;
            }
        }
        if (status == KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Writing module %d.\n", (int)module);
            uint32_t level = KOR_SELK_RESET_LEVEL_NONE;
            if (_KorSelkBaseDriverWriteFlashModule(adapter, module, preservation, source, size, &level) !=
                KOR_SUCCESS) {
                KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to write module %d.\n", (int)module);
                status = KOR_FLASH_WRITE_FAILED;
            } else if (module == SELK_NVM_MODULE_FLAT_NVM) {
                context->RequiredResetLevel = level;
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
    if (whole != nullptr) {
        KOR_FREE(whole);
    }
    return status == KOR_SUCCESS ? status : _KorSelkBdFailed(module, status);
}
