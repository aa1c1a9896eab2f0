// The flash of Tqk and Vqh, which belongs to the firmware: the flash access mode, the
// firmware's NVM resource as flash ownership, the byte, word and dword reads through the
// admin command interface, the flash modules the family knows, and the flash set-up that sizes
// the flash by probing reads.
#include <cstring>

#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "parvox_i_tqk_blank.h"
#include "parvox_i_tqk_nvm.h"
#include "parvox_i_tqk_update.h"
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
constexpr KOR_FLASH_MODULE_ID kModuleShadowRam = KOR_TQK_MODULE_SHADOW_RAM;
constexpr KOR_FLASH_MODULE_ID kModuleOptionRom = KOR_TQK_MODULE_OPTION_ROM;
constexpr KOR_FLASH_MODULE_ID kModuleNetlist = KOR_TQK_MODULE_NETLIST;
constexpr KOR_FLASH_MODULE_ID kModuleFlatNvm = KOR_TQK_MODULE_FLAT_NVM;
constexpr KOR_FLASH_MODULE_ID kModuleRecoveryOptionRom = KOR_TQK_MODULE_RECOVERY_OPTION_ROM;
constexpr KOR_FLASH_MODULE_ID kModuleRecoveryNetlist = KOR_TQK_MODULE_RECOVERY_NETLIST;
constexpr KOR_FLASH_MODULE_ID kModuleRecoveryFlatNvm = KOR_TQK_MODULE_RECOVERY_FLAT_NVM;
// A read the firmware answers busy is retried this often after dropping and retaking the NVM
// resource with this pause, so that the firmware can make progress.
constexpr uint32_t kBusyRetries = 3;
constexpr uint32_t kBusyPauseMs = 50;
constexpr uint32_t kAciBusy = 12;
constexpr uint32_t kAciNotSupported = 17;
constexpr uint32_t kAciBadOpcode = 3;
constexpr uint32_t kPageBytes = 4096;
constexpr uint32_t kProgressEvery = 10000;
// Update flags of the write-activate operation and the command flags they map to.
constexpr uint32_t kUpdateSkipActivation = 0x8000;
constexpr uint32_t kUpdateKeepNone = 0x200;
constexpr uint32_t kUpdateKeepFull = 0x80;
constexpr uint32_t kUpdateKeepFactory = 0x400;
constexpr uint32_t kUpdateNvm = 0x1000;
constexpr uint32_t kUpdateOrom = 0x2000;
constexpr uint32_t kUpdateNetlist = 0x4000;
constexpr uint32_t kUpdateRevert = 0x10000;
constexpr uint32_t kUpdateModuleBits = kUpdateNvm | kUpdateOrom | kUpdateNetlist | kUpdateRevert;
constexpr uint16_t kActivateKeepFull = 2;
constexpr uint16_t kActivateKeepFactory = 4;
constexpr uint16_t kActivateKeepSelective = 6;
constexpr uint16_t kActivateNvm = 0x08;
constexpr uint16_t kActivateOrom = 0x10;
constexpr uint16_t kActivateNetlist = 0x20;
constexpr uint16_t kActivateRevert = 0x40;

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

namespace {

// Reads `length` bytes at `offset` in chunks that end at 4 KB boundaries, each through the
// module type `moduleType` (0: the whole flash), re-taking the NVM resource after a busy
// answer. The caller holds the tools mailbox.
KOR_STATUS _KorTqkReadChunks(KOR_ADAPTER_HANDLE handle, uint16_t moduleType, uint32_t offset, uint8_t* buffer,
                             uint32_t length, const char* failText) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    const bool owned = context->NvmHeld == 0;
    KOR_STATUS status = KOR_SUCCESS;
    if (owned && _KorTqkAcquireFlashOwnership(handle, 0) != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to acquire flash ownership\n");
        return KOR_RESOURCE_UNAVAILABLE;
    }
    memset(buffer, 0xFF, length);
    uint32_t done = 0;
    uint32_t retries = 0;
    bool last = false;
    while (done < length) {
        const uint32_t at = offset + done;
        const uint32_t room = kPageBytes - at % kPageBytes;
        const uint32_t chunk = length - done < room ? length - done : room;
        last = last || done + chunk == length;
        const int result =
            parvox_aci_read_nvm(&context->Hw, moduleType, at, (uint16_t)chunk, buffer + done, last, false);
        if (result == PARVOX_SUCCESS) {
            done += chunk;
            retries = 0;
            continue;
        }
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "%s", failText);
        if (retries >= kBusyRetries || context->Hw.aci.last_status != kAciBusy) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Admin command 0x0701 failed\n");
            status = KOR_AQ_COMMAND_FAILED;
            break;
        }
        retries++;
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Reacquire NVM semaphore\n");
        if (owned) {
            (void)_KorTqkReleaseFlashOwnership(handle);
        }
        KorDelayMilliseconds(kBusyPauseMs);
        if (owned && _KorTqkAcquireFlashOwnership(handle, 0) != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to acquire flash ownership\n");
            return KOR_RESOURCE_UNAVAILABLE;
        }
    }
    if (owned) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Releasing FLASH ownership\n");
        (void)_KorTqkReleaseFlashOwnership(handle);
    }
    return status;
}

}  // namespace

KOR_STATUS _KorTqkGetFlashModulePointerOffset(KOR_ADAPTER_HANDLE /*handle*/, KOR_FLASH_MODULE_ID module,
                                              uint32_t* pointer) {
    if (pointer == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_DUAL_BANK_MODULE* row = _KorTqkDualBankModule(module);
    if (row == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
        return KOR_INVALID_PARAMETER;
    }
    *pointer = row->PointerWord;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkReadFlashBuffer(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* buffer, uint32_t length) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    KOR_STATUS status = KOR_INVALID_PARAMETER;
    if (buffer == nullptr || length == 0 || context == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Improper parameters detected\n");
    } else {
        ToolsAciHold hold(handle);
        status = hold.Status();
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Request for Tools AQ failed\n");
        } else {
            uint32_t flashSize = 0;
            status = KorGetFlashSize(handle, &flashSize);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Attempt to read Flash size failed\n");
            } else if ((uint64_t)offset + length > flashSize) {
                KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Flash too small\n");
                status = KOR_INVALID_PARAMETER;
            } else {
                status = _KorTqkReadChunks(handle, 0, offset, buffer, length, "ERROR: Read Buffer failed\n");
            }
        }
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: NVM Buffer read failed (0x%X)\n", status);
    }
    return status;
}

KOR_STATUS _KorTqkReadFlashModule(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t offset,
                                  uint8_t* buffer, uint32_t length) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    if (_KorParvoxGetContext(handle) == nullptr || buffer == nullptr || length == 0 ||
        !_KorTqkIsFlashModuleSupported(handle, module)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: NVM Module read failed (0x%X)\n", KOR_INVALID_PARAMETER);
        return KOR_INVALID_PARAMETER;
    }
    ToolsAciHold hold(handle);
    KOR_STATUS status = hold.Status();
    uint32_t size = 0;
    if (status == KOR_SUCCESS) {
        status = _KorTqkGetFlashModuleSize(handle, module, &size);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: NVM Module read failed (0x%X)\n", status);
        return status;
    }
    if (offset >= size) {
        return KOR_INVALID_PARAMETER;
    }
    if ((uint64_t)offset + length > size) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Requested Offset+BufferSize overlaps module size.\n");
        return KOR_INVALID_PARAMETER;
    }
    uint16_t moduleType = 0;
    uint32_t at = offset;
    if (module == kModuleShadowRam) {
        // The shadow RAM is the valid bank of the flash itself.
        uint32_t bank = 0;
        status = _KorTqkGetFlashModuleOffset(handle, module, &bank);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: NVM Module read failed (0x%X)\n", status);
            return status;
        }
        at += bank;
    } else {
        uint32_t pointer = 0;
        (void)_KorTqkGetFlashModulePointerOffset(handle, module, &pointer);
        moduleType = (uint16_t)(pointer + (_KorTqkIsRecoveryModule(module) ? KOR_TQK_RECOVERY_MODULE_TYPE : 0));
    }
    status = _KorTqkReadChunks(handle, moduleType, at, buffer, length, "ERROR: Read module failed\n");
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: NVM Module read failed (0x%X)\n", status);
    }
    return status;
}

KOR_STATUS _KorTqkReadFlashImageByPages(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* length,
                                        KorTqkProgress progress) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (buffer == nullptr || length == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t flashSize = 0;
    KOR_STATUS status = KorGetFlashSize(handle, &flashSize);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to getting Flash Size\n");
        return status;
    }
    if (*length < flashSize) {
        *length = flashSize;
        return KOR_NOT_ENOUGH_SPACE;
    }
    ToolsAciHold hold(handle);
    if (hold.Status() != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to acquire Tools ACI\n");
        return hold.Status();
    }
    const bool owned = context->NvmHeld == 0;
    if (owned && (status = _KorTqkAcquireFlashOwnership(handle, 0)) != KOR_SUCCESS) {
        return status;
    }
    uint32_t retries = 0;
    for (uint32_t at = 0; at < flashSize;) {
        if (progress != nullptr && at % kProgressEvery == 0) {
            progress((uint32_t)((uint64_t)at * 100 / flashSize));
        }
        const uint32_t chunk = flashSize - at < kPageBytes ? flashSize - at : kPageBytes;
        if (parvox_aci_read_nvm(&context->Hw, 0, at, (uint16_t)chunk, buffer + at, true, false) == PARVOX_SUCCESS) {
            at += chunk;
            retries = 0;
            continue;
        }
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Flash read failed\n");
        if (retries >= kBusyRetries || context->Hw.aci.last_status != kAciBusy) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: AQ 0x0701 failed\n");
            status = KOR_AQ_COMMAND_FAILED;
            break;
        }
        retries++;
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Reacquire NVM semaphore\n");
        if (owned) {
            (void)_KorTqkReleaseFlashOwnership(handle);
        }
        KorDelayMilliseconds(kBusyPauseMs);
        if (owned && (status = _KorTqkAcquireFlashOwnership(handle, 0)) != KOR_SUCCESS) {
            return status;
        }
    }
    if (owned) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Releasing FLASH ownership\n");
        (void)_KorTqkReleaseFlashOwnership(handle);
    }
    if (status == KOR_SUCCESS) {
        *length = flashSize;
    }
    return status;
}

KOR_STATUS _KorTqkWriteActivate(KOR_ADAPTER_HANDLE handle, uint32_t updateFlags) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if ((updateFlags & kUpdateSkipActivation) != 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Activation intentionally skipped\n");
        return KOR_SUCCESS;
    }
    uint16_t command = kActivateKeepSelective;
    if ((updateFlags & kUpdateKeepNone) != 0) {
        command = 0;
    } else if ((updateFlags & kUpdateKeepFull) != 0) {
        command = kActivateKeepFull;
    } else if ((updateFlags & kUpdateKeepFactory) != 0) {
        command = kActivateKeepFactory;
    }
    context->EmprEligible = command == kActivateKeepFull ? 1 : 0;
    if ((updateFlags & kUpdateNvm) != 0) {
        command |= kActivateNvm;
        context->EmprAvailable = 0;
    }
    if ((updateFlags & kUpdateOrom) != 0) {
        command |= kActivateOrom;
    }
    if ((updateFlags & kUpdateNetlist) != 0) {
        command |= kActivateNetlist;
    }
    if ((updateFlags & kUpdateRevert) != 0) {
        command |= kActivateRevert;
    }
    if (updateFlags == 0) {
        command = PARVOX_NVM_ACTIVATE_SR;
    }
    bool notSupported = false;
    KOR_STATUS status = KOR_SUCCESS;
    ToolsAciHold hold(handle);
    const bool owned = context->NvmHeld == 0;
    bool taken = false;
    status = hold.Status();
    if (status == KOR_SUCCESS && owned) {
        status = _KorTqkAcquireFlashOwnership(handle, 1);
        taken = status == KOR_SUCCESS;
    }
    if (status == KOR_NOT_IMPLEMENTED) {
        notSupported = true;
    } else if (status == KOR_SUCCESS) {
        const int result = parvox_nvm_write_activate(&context->Hw, command, nullptr);
        if (result != PARVOX_SUCCESS) {
            const uint32_t last = context->Hw.aci.last_status;
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Admin Queue command failed: %d (%s)\n", result,
                          _KorParvoxGetLastAciErrorString(handle));
            if (last == kAciNotSupported || last == kAciBadOpcode) {
                notSupported = true;
            } else {
                status = KOR_AQ_COMMAND_FAILED;
            }
        }
    }
    if (notSupported) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Write and activate function not supported\n");
        // Only a plain shadow-RAM commit may go without: a module activation that did not
        // happen must not be reported as done.
        status = updateFlags != 0 && (updateFlags & kUpdateModuleBits) == 0 ? KOR_SUCCESS : KOR_NOT_IMPLEMENTED;
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Activation failed\n");
    }
    if (taken) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Releasing FLASH ownership\n");
        (void)_KorTqkReleaseFlashOwnership(handle);
    }
    return status;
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
        last = _KorTqkGetFlashAccessMode(adapter) == KOR_PARVOX_FLASH_MODE_BLANK
                   ? _KorTqkSpiReadFlash32(adapter, address, &value)
                   : _KorTqkReadFlash32(adapter, address, &value);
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

namespace {

KOR_STATUS _KorTqkSlotReadFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* length) {
    return _KorTqkReadFlashImageByPages(handle, buffer, length, nullptr);
}

}  // namespace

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
    ops.WriteActivate = _KorTqkWriteActivate;
    ops.GetFlashModuleSizeFromBuffer = _KorTqkGetFlashModuleSizeFromBuffer;
    if (mode != KOR_PARVOX_FLASH_MODE_GLOBAL_BLANK) {
        ops.ReadFlashImage = _KorTqkSlotReadFlashImage;
    }
    if (mode == KOR_PARVOX_FLASH_MODE_ACI || mode == KOR_PARVOX_FLASH_MODE_SPI_DEBUG) {
        ops.GetFlashModuleSize = _KorTqkGetFlashModuleSize;
        ops.GetFlashModuleOffset = _KorTqkGetFlashModuleOffset;
        ops.GetFlashModulePointerOffset = _KorTqkGetFlashModulePointerOffset;
        ops.ReadFlashModule = _KorTqkReadFlashModule;
        ops.ReadFlashBuffer = _KorTqkReadFlashBuffer;
        ops.WriteSharedFlashImageEx = _KorTqkWriteSharedFlashImageEx;
    }
    // The SPI controller's and the bit-banged pins' operations of the other modes.
    _KorTqkInstallBlankFlashOperations(adapter, mode);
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
