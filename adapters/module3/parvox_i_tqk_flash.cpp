// The flash of Tqk and Vqh, which belongs to the firmware: the flash access mode, the
// firmware's NVM resource as flash ownership, the byte, word and dword reads through the
// admin command interface, the flash modules the family knows, and the flash set-up that sizes
// the flash by probing reads.
#include <cstring>

#include "parvox_i_internal.h"
#include "shared/parvox_aci.h"
#include "shared/parvox_aci_caps.h"
#include "shared/parvox_aci_nvm.h"
#include "shared/parvox_registers.h"

namespace {

constexpr uint16_t kFlashIdThroughFirmware = 0xFAFA;
constexpr uint32_t kProbeCount = 12;
constexpr uint32_t kProbeFirstStep = 0x800000;
constexpr uint32_t kProbeSector = 0x1000;
constexpr uint32_t kGlobalBlankFlashSize = 0x1000;
// Flash modules: shadow RAM, option ROM, netlist, flat NVM, and on Vqh the recovery copies.
constexpr KOR_FLASH_MODULE_ID kModuleShadowRam = 0;
constexpr KOR_FLASH_MODULE_ID kModuleOptionRom = 7;
constexpr KOR_FLASH_MODULE_ID kModuleNetlist = 13;
constexpr KOR_FLASH_MODULE_ID kModuleFlatNvm = 14;
constexpr KOR_FLASH_MODULE_ID kModuleRecoveryOptionRom = 0xFF07;
constexpr KOR_FLASH_MODULE_ID kModuleRecoveryNetlist = 0xFF0D;
constexpr KOR_FLASH_MODULE_ID kModuleRecoveryFlatNvm = 0xFF0E;

bool _KorTqkIsRecoveryModule(KOR_FLASH_MODULE_ID module) {
    return module == kModuleRecoveryOptionRom || module == kModuleRecoveryNetlist || module == kModuleRecoveryFlatNvm;
}

// One whole-flash read of 1, 2 or 4 bytes as the last command, under the tools mailbox and
// read ownership (unless held).
KOR_STATUS _KorTqkReadFlashValue(KOR_ADAPTER_HANDLE handle, uint32_t offset, void* value, uint16_t size) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", "_KorTqkReadFlash");
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorParvoxAcquireToolsAci(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const bool owned = context->NvmHeld == 0;
    if (owned) {
        status = _KorTqkAcquireFlashOwnership(handle, 0);
    }
    if (status == KOR_SUCCESS) {
        const int result = parvox_aci_read_nvm(&context->Hw, 0, offset, size, value, true, false);
        if (result != PARVOX_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "ERROR: Admin command 0x0701 failed with status: %d\n", result);
            status = KOR_FLASH_READ_FAILED;
        }
        if (owned) {
            KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Releasing FLASH ownership\n");
            (void)_KorTqkReleaseFlashOwnership(handle);
        }
    }
    (void)_KorParvoxReleaseToolsAci(handle);
    return status;
}

}  // namespace

uint32_t _KorTqkGetFlashAccessMode(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_PARVOX_FLASH_MODE_ACI;
    }
    if (context->Nvm.GlobalBlankFlash != 0) {
        return KOR_PARVOX_FLASH_MODE_GLOBAL_BLANK;
    }
    if (context->Nvm.BlankFlash != 0) {
        return KOR_PARVOX_FLASH_MODE_BLANK;
    }
    return context->FlashAccessBit;
}

KOR_STATUS _KorTqkAcquireFlashOwnership(KOR_ADAPTER_HANDLE handle, uint32_t write) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Adapter handle is not correct: %p\n", handle);
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->NvmHeld != 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Flash ownership already taken - skipping\n");
        return KOR_SUCCESS;
    }
    const uint32_t mode = _KorTqkGetFlashAccessMode(handle);
    if (mode == KOR_PARVOX_FLASH_MODE_BLANK || mode == KOR_PARVOX_FLASH_MODE_GLOBAL_BLANK) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Blank flash mode detected - flash ownership is not required\n");
        return KOR_SUCCESS;
    }
    KOR_STATUS status = _KorParvoxAcquireToolsAci(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Acquiring Tools ACI failed.");
        return status;
    }
    const int result = parvox_acquire_nvm(&context->Hw, write != 0 ? PARVOX_RES_WRITE : PARVOX_RES_READ);
    if (result != PARVOX_SUCCESS) {
        const uint32_t last = context->Hw.aci.last_status;
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR,
                      "parvox_acquire_nvm failed - PARVOX STATUS: %d, admin command status: '%s'\n", result,
                      _KorParvoxGetAciErrorString(last));
        status = last == 1 ? KOR_RESOURCE_BUSY : KOR_AQ_COMMAND_FAILED;
    } else {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "FLASH ownership succesfully acquired (%s) \n",
                      write != 0 ? "Write" : "Read");
        context->NvmHeld = 1;
    }
    (void)_KorParvoxReleaseToolsAci(handle);
    return status;
}

KOR_STATUS _KorTqkReleaseFlashOwnership(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Adapter handle is not correct: %p\n", handle);
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->NvmHeld == 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Flash ownership not taken - skipping\n");
        return KOR_SUCCESS;
    }
    const uint32_t mode = _KorTqkGetFlashAccessMode(handle);
    if (mode == KOR_PARVOX_FLASH_MODE_BLANK || mode == KOR_PARVOX_FLASH_MODE_GLOBAL_BLANK) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Blank flash mode detected - flash ownership is not required\n");
        return KOR_SUCCESS;
    }
    const KOR_STATUS status = _KorParvoxAcquireToolsAci(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Acquiring Tools ACI failed.");
        return status;
    }
    parvox_release_nvm(&context->Hw);
    context->NvmHeld = 0;
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "FLASH ownership released\n");
    (void)_KorParvoxReleaseToolsAci(handle);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value) {
    return _KorTqkReadFlashValue(handle, offset, value, sizeof(*value));
}

KOR_STATUS _KorTqkReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value) {
    return _KorTqkReadFlashValue(handle, offset, value, sizeof(*value));
}

KOR_STATUS _KorTqkReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    return _KorTqkReadFlashValue(handle, offset, value, sizeof(*value));
}

bool _KorTqkIsFlashModuleSupported(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid adapter handle\n");
        return false;
    }
    if (module == kModuleShadowRam || module == kModuleOptionRom || module == kModuleNetlist ||
        module == kModuleFlatNvm) {
        return true;
    }
    return _KorTqkIsRecoveryModule(module) && KorGetMacType(handle) == KOR_MAC_TYPE_PARVOX_VQH;
}

bool _KorTqkIsFlashModuleSigned(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    return module != kModuleShadowRam && _KorTqkIsFlashModuleSupported(handle, module);
}

KOR_STATUS _KorTqkDiscoverFlashSize(KorAdapter* adapter, uint32_t* size) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = static_cast<KOR_PARVOX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (_KorTqkGetFlashAccessMode(adapter) == KOR_PARVOX_FLASH_MODE_GLOBAL_BLANK) {
        *size = kGlobalBlankFlashSize;
        return KOR_SUCCESS;
    }
    // One hold of the mailbox and the NVM resource for all the probes.
    ToolsAciHold hold(adapter);
    const bool owned = context->NvmHeld == 0;
    if (owned) {
        (void)_KorTqkAcquireFlashOwnership(adapter, 0);
    }
    uint32_t address = 0;
    uint32_t step = kProbeFirstStep;
    KOR_STATUS last = KOR_SUCCESS;
    KOR_STATUS lastFailure = KOR_FLASH_READ_FAILED;
    bool anyRead = false;
    for (uint32_t probe = 0; probe < kProbeCount; probe++) {
        address = last == KOR_SUCCESS ? address + step : address - step;
        uint32_t value = 0;
        last = _KorTqkReadFlash32(adapter, address, &value);
        if (last == KOR_SUCCESS) {
            anyRead = true;
        } else {
            lastFailure = last;
        }
        step /= 2;
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "%s (0x%X) 0x%X/0x%X\n", __func__, address, step, last);
    }
    if (owned) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Releasing FLASH ownership\n");
        (void)_KorTqkReleaseFlashOwnership(adapter);
    }
    if (!anyRead) {
        // Not one read answered: no size can be told (rather than a flash of size 0).
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Estimated flash size: unknown, every read failed\n");
        *size = 0;
        return lastFailure;
    }
    *size = last == KOR_SUCCESS ? address + kProbeSector : (address == kProbeSector ? 0 : address);
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Estimated flash size: 0x%X\n", *size);
    return KOR_SUCCESS;
}

void _KorTqkInstallFlashOperations(KorAdapter* adapter) {
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    ops.IsFlashModuleSupported = _KorTqkIsFlashModuleSupported;
    ops.IsFlashModuleSigned = _KorTqkIsFlashModuleSigned;
    ops.EraseFlashRegion = nullptr;
    ops.WriteFlashRegion = nullptr;
    const uint32_t mode = _KorTqkGetFlashAccessMode(adapter);
    if (adapter->FlashInfo.MappedAddress == nullptr &&
        (mode == KOR_PARVOX_FLASH_MODE_ACI || mode == KOR_PARVOX_FLASH_MODE_GLOBAL_BLANK)) {
        ops.ReadFlash8 = _KorTqkReadFlash8;
        ops.ReadFlash16 = _KorTqkReadFlash16;
        ops.ReadFlash32 = _KorTqkReadFlash32;
    }
    // The memory-mapped, SPI and bit-banged readers and the image writers of the other
    // modes, and the module reads, belong to the flash code that follows.
}

KOR_STATUS _KorTqkSetupFlash(KorAdapter* adapter) {
    KOR_FLASH_INFO& info = adapter->FlashInfo;
    info.FlashId = kFlashIdThroughFirmware;
    _KorTqkInstallFlashOperations(adapter);
    uint32_t size = 0;
    const KOR_STATUS status = _KorTqkDiscoverFlashSize(adapter, &size);
    if (status != KOR_SUCCESS) {
        // Mapping the flash exposed in the BAR is the flash code's: without it, no flash.
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Flash could not be accessed: %s\n", "Flash read failed");
        return status;
    }
    info.PartSize = size;
    info.WindowSize = size;
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Flash was not mapped as there is no such necessity.\n");
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Flash ID: 0x%04X Size: 0x%08X.\n", info.FlashId, size);
    return KOR_SUCCESS;
}
