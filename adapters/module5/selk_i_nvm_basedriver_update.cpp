// A 40-gigabit module update through the base driver: the driver's readiness, the update flow
// around the write, the module's free area erased, the module written in 4 KB pages, and the
// reset level a module-14 write asks for kept in the context. A write at an offset is a whole
// module write of the module as read, with the caller's bytes laid over it.
#include "kor_ops_logic.h"
#include "selk_i.h"
#include "selk_i_internal.h"
#include "selk_i_nvm.h"

// The update flow of the write side (defined beside its lockdown handling).
KOR_STATUS _KorSelkStartUpdateFlow(KorAdapter* adapter);
KOR_STATUS _KorSelkEndUpdateFlow(KorAdapter* adapter);

namespace {

constexpr uint32_t KOR_SELK_BD_READY_MS = 4000;
constexpr uint32_t KOR_SELK_BD_READY_US = 20000;

KOR_STATUS _KorSelkBdUpdateFailed(const char* what, KOR_STATUS status, uint32_t module) {
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s: Error 0x%X - %s. NVM Module (%d) update failed.\n",
                  "_KorSelkBaseDriverUpdateFlashModuleEx", status, what, module);
    return status;
}

}  // namespace

KOR_STATUS _KorSelkBaseDriverUpdateFlashModuleEx(KOR_ADAPTER_HANDLE handle, uint32_t module, uint8_t preservation,
                                                 uint32_t offset, const uint8_t* data, uint32_t length) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Invalid adapter handle.\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (data == nullptr || length == 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Invalid parameters.\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorSelkBaseDriverWaitForDriverReadiness(adapter, KOR_SELK_BD_READY_MS, KOR_SELK_BD_READY_US);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Waiting for driver readiness failed, probably driver is not supporting "
                                            "extended communication.\n");
        return _KorSelkBdUpdateFailed("driver not ready", status, module);
    }
    // A write at an offset: the whole module as it is, with the caller's bytes over it.
    uint8_t* whole = nullptr;
    if (offset != 0) {
        uint32_t size = 0;
        status = _KorSelkGetFlashModuleSize(handle, module, &size);
        if (status != KOR_SUCCESS || (uint64_t)offset + length > size) {
            return _KorSelkBdUpdateFailed("module size", status != KOR_SUCCESS ? status : KOR_INVALID_PARAMETER,
                                          module);
        }
        whole = static_cast<uint8_t*>(KOR_ALLOCATE(size));
        if (whole == nullptr) {
            return _KorSelkBdUpdateFailed("memory", KOR_RESOURCE_ALLOCATION_FAILED, module);
        }
        status = _KorSelkBaseDriverReadFlashModule(handle, module, 0, whole, size);
        if (status != KOR_SUCCESS) {
            KOR_FREE(whole);
            return _KorSelkBdUpdateFailed("module read", KOR_FLASH_READ_FAILED, module);
        }
        for (uint32_t i = 0; i < length; ++i) {
            whole[offset + i] = data[i];
        }
        data = whole;
        length = size;
    }
    if (module == SELK_NVM_MODULE_FLAT_NVM) {
        context->RequiredResetLevel = KOR_SELK_RESET_LEVEL_NONE;
    }
    status = _KorSelkStartUpdateFlow(adapter);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to signal update in process.\n");
        KOR_FREE(whole);
        return _KorSelkBdUpdateFailed("update flow", status, module);
    }
    if (module != SELK_NVM_MODULE_SHADOW_RAM) {
        KorDebugPrint(KOR_SELK_TRACE_FLASH, "Erasing FPA for module %d.\n", module);
        status = _KorSelkBaseDriverEraseFlashModuleFpa(adapter, module);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to erase FPA for module %d.\n", module);
            status = KOR_FLASH_ERASE_FAILED;
        }
    }
    if (status == KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_FLASH, "Writing module %d.\n", module);
        uint32_t level = context->RequiredResetLevel;
        status = _KorSelkBaseDriverWriteFlashModule(adapter, module, preservation, data, length, &level);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Failed to write module %d.\n", module);
            status = KOR_FLASH_WRITE_FAILED;
        } else {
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
    KOR_FREE(whole);
    return status == KOR_SUCCESS ? KOR_SUCCESS : _KorSelkBdUpdateFailed("module update", status, module);
}

KOR_STATUS _KorSelkBaseDriverUpdateFlashModule(KOR_ADAPTER_HANDLE handle, uint32_t module, uint32_t offset,
                                               const uint8_t* data, uint32_t length) {
    return _KorSelkBaseDriverUpdateFlashModuleEx(handle, module, 2, offset, data, length);
}
