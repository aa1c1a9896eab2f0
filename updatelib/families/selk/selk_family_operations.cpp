// The 40-gigabit family's operations on the road of an NVM update: the NVM write of MAC type
// 0x50001 with its read-only words and the safe module configuration of the 0x158A device,
// the verification, the 0x50003 forms of the inventory and of the flash step, and the update
// sequence the firmware brackets the write with.
#include "adapters/vem_gen_update.h"
#include "families/selk/vem_selk_family.h"
#include "core/vem_options.h"
#include "devices/vem_device_init.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_eeprom.h"
#include "steps/vem_module_steps.h"
#include "steps/vem_verification.h"

namespace {

constexpr const char* kSelkPreUpdateImageName = "preupdate_lumora_nvm.bin";

// The firmware takes the new image over in the background: the write returns after it.
constexpr uint32_t VEM_SELK_POST_WRITE_WAIT_MS = 10000;

// The device whose PHY firmware and configuration metadata modules may stand at a place the
// adapter's module map does not know, and the pointer value that marks the module to rewrite.
constexpr uint16_t VEM_SELK_SAFE_MODULES_DEVICE_ID = 0x158A;
constexpr uint16_t VEM_SELK_SAFE_MODULE_POINTER = 0x83B4;
constexpr uint32_t VEM_SELK_MODULE_PHY_FIRMWARE = 9;
constexpr uint32_t VEM_SELK_MODULE_CONFIG_METADATA = 12;
constexpr uint32_t VEM_SELK_MODULE_FREE_AREA_3 = 32;

// The firmware's answers to the update-sequence bracket.
constexpr KOR_STATUS VEM_SELK_KOR_LOCKDOWN = 0xC86A2E00;
constexpr KOR_STATUS VEM_SELK_KOR_NOT_PREPARED = 0xC86A2E01;

uint16_t _VemSelkDeviceId(const VEM_DEVICE* device) {
    const VEM_FUNCTION* function = device->CurrentFunction;
    return function != nullptr && function->Node != nullptr ? function->Node->Device.DeviceId : 0;
}

// Reads the module whole and writes it back in place.
VEM_STATUS _VemSelkRewriteModule(KOR_ADAPTER_HANDLE handle, uint32_t module) {
    uint32_t size = 0;
    KOR_STATUS status = KorGetFlashModuleSize(handle, module, &size);
    if (status != KOR_SUCCESS || size == 0) {
        VEM_TRACE_FAILURE("KorGetFlashModuleSize error", status);
        return VEM_DEVICE_ERROR;
    }
    auto* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(size));
    if (buffer == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    VEM_STATUS result = VEM_SUCCESS;
    status = KorReadFlashModule(handle, module, 0, buffer, size);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadFlashModule error", status);
        result = VEM_DEVICE_ERROR;
    } else if ((status = KorUpdateFlashModule(handle, module, buffer, size)) != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorUpdateFlashModule error", status);
        result = VEM_UPDATE_ERROR;
    }
    KOR_FREE(buffer);
    return result;
}

// The rewrite itself, run while the adapter's module-support override is on.
VEM_STATUS _VemSelkSafeModules(KOR_ADAPTER_HANDLE handle) {
    const uint32_t modules[3] = {VEM_SELK_MODULE_PHY_FIRMWARE, VEM_SELK_MODULE_CONFIG_METADATA,
                                 VEM_SELK_MODULE_FREE_AREA_3};
    uint16_t pointers[3] = {};
    for (uint32_t i = 0; i < 3; ++i) {
        uint32_t word = 0;
        KOR_STATUS status = KorGetFlashModulePointerOffset(handle, modules[i], &word);
        if (status != KOR_SUCCESS || word > 0xFF) {
            VEM_TRACE_FAILURE("KorGetFlashModulePointerOffset error", status);
            return VEM_DEVICE_ERROR;
        }
        status = KorReadEeprom16(handle, word, &pointers[i]);
        if (status != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorReadEeprom error", status);
            return VEM_DEVICE_ERROR;
        }
    }
    if (pointers[1] == VEM_SELK_SAFE_MODULE_POINTER) {
        return VEM_SUCCESS;
    }
    if (pointers[2] == VEM_SELK_SAFE_MODULE_POINTER) {
        return _VemSelkRewriteModule(handle, VEM_SELK_MODULE_CONFIG_METADATA);
    }
    if (pointers[0] == VEM_SELK_SAFE_MODULE_POINTER) {
        const VEM_STATUS status = _VemSelkRewriteModule(handle, VEM_SELK_MODULE_PHY_FIRMWARE);
        return status != VEM_SUCCESS ? status : _VemSelkRewriteModule(handle, VEM_SELK_MODULE_CONFIG_METADATA);
    }
    VEM_TRACE_FAILURE("Unexpected module pointer values in Shadow RAM", 0);
    return VEM_DEVICE_ERROR;
}

}  // namespace

VEM_STATUS _VemSelkPrepareSafeModuleConfiguration(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (_VemSelkDeviceId(device) != VEM_SELK_SAFE_MODULES_DEVICE_ID) {
        return VEM_SUCCESS;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    // The access layer accepts every module id of this adapter while the override is on; the
    // override is explicit and confined to this adapter, and it is off again on every path.
    const KOR_STATUS on = KorSetFlashModuleSupportOverride(handle, true);
    if (on != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorSetFlashModuleSupportOverride error", on);
        return VEM_DEVICE_ERROR;
    }
    const VEM_STATUS status = _VemSelkSafeModules(handle);
    KorSetFlashModuleSupportOverride(handle, false);
    return status;
}

VEM_STATUS _VemSelkWriteBuiltNvmImage(VEM_DEVICE* device, VEM_PROGRESS_CALLBACK progress, VEM_IMAGE_HANDLE* image) {
    if (device == nullptr || image == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    // The read-only words go into the image itself: a shared image gets a buffer of its own.
    VEM_STATUS status = _VemMakeImageHandleWritable(image);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", status);
        return VEM_STATUS_NO_MEMORY;
    }
    status = _VemSelkPreserveReadOnlyWords(handle, image);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemSelkPreserveReadOnlyWords error", status);
    } else if ((status = _VemSelkPrepareSafeModuleConfiguration(device)) != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemSelkPrepareSafeModuleConfiguration error", status);
    } else if ((status = _VemGenUpdateNvmImage(device, progress, *image)) != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGenUpdateNvmImage error", status);
    } else {
        KorDelayMilliseconds(VEM_SELK_POST_WRITE_WAIT_MS);
    }
    return status;
}

VEM_STATUS _VemSelkUpdateNvmImage(VEM_DEVICE* device, VEM_PROGRESS_CALLBACK progress, VEM_IMAGE_HANDLE image) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (_VemGetDeviceAdapterHandle(device) == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    // The write works on a copy with a buffer of its own: the caller's image is never changed.
    VEM_IMAGE_HANDLE copy = {};
    VEM_STATUS status = _VemCopyImageHandle(&copy, &image);
    if (status == VEM_SUCCESS) {
        status = _VemMakeImageHandleWritable(&copy);
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", status);
        _VemReleaseImageHandle(&copy);
        return VEM_STATUS_NO_MEMORY;
    }
    status = _VemSelkWriteBuiltNvmImage(device, progress, &copy);
    _VemReleaseImageHandle(&copy);
    return status;
}

VEM_STATUS _VemSelkUpdateFlash(VEM_DEVICE* device) {
    VEM_GEN_FLASH_STEP_RULES rules = {};
    rules.WriteBuiltImage = _VemSelkWriteBuiltNvmImage;
    return _VemGenUpdateFlashWithRules(device, &rules);
}

namespace {

// Slot 17's comparisons of the adapter with the image its write would write.
VEM_STATUS _VemSelkCompareWithImage(VEM_DEVICE* device, VEM_LIST* map, VEM_IMAGE_HANDLE image) {
    VEM_MODULE_STATE& nvm = device->NvmModule.ModuleState;
    // A shadow RAM that differs already makes the module due: the flash is not compared then.
    VEM_STATUS status = _VemVerifyEeprom(device, map, image);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemVerifyEeprom error", status);
        return status == VEM_VERIFY_CONTENTS_DIFFER ? VEM_SUCCESS : status;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(handle);
    VEM_NVM_LOCATION* exclude = nullptr;
    uint32_t count = 0;
    status = _VemGetNvmExcludeArray(&source, &image, map, &exclude, &count, VEM_EXCLUDE_EXCLUDED);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmExcludeArray error", status);
        KOR_FREE(exclude);
        return status;
    }
    status = _VemVerifyFlash(device, exclude, count, VemShowProgress, image);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemVerifyFlash error", status);
        nvm.State = VEM_MODULE_UPDATE_REQUIRED;
        if (status == VEM_VERIFY_CONTENTS_DIFFER) {
            status = VEM_SUCCESS;
        }
    } else if (nvm.State != VEM_MODULE_UPDATE_REQUIRED) {
        VemLogMessage(VEM_LOG_INFO, "\tFlash is up to date.\n");
        VemSetStateAndReason(&nvm, VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_SAME_VERSION));
    }
    KOR_FREE(exclude);
    return status;
}

}  // namespace

VEM_STATUS _VemSelkVerifyNvm(VEM_DEVICE* device, VEM_LIST* map) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    // The image with the adapter's settings is built for the comparison and released after it.
    VEM_IMAGE_HANDLE image = {};
    VEM_STATUS status = _VemGenLoadDeviceNvmImage(device, kSelkPreUpdateImageName, &image);
    if (status != VEM_SUCCESS) {
        return status;
    }
    status = _VemSelkCompareWithImage(device, map, image);
    _VemReleaseImageHandle(&image);
    return status;
}

VEM_STATUS _VemQrnInventoryNvm(VEM_DEVICE* device, VEM_LIST* map) {
    // The generic inventory passes a missing map list on as it is, which is what this form
    // needs.
    return _VemGenInventoryNvm(device, map);
}

VEM_STATUS _VemQrnUpdateFlash(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_GEN_FLASH_STEP_RULES rules = {};
    rules.ReadinessRequired = true;
    rules.ShadowRamAlwaysCompared = true;
    const VEM_STATUS status = _VemGenUpdateFlashWithRules(device, &rules);
    // A failed step is also the update result of the function it ran on.
    if (device->NvmModule.ModuleState.Result != 0 && device->CurrentFunction != nullptr) {
        device->CurrentFunction->UpdateResult = device->NvmModule.ModuleState.Result;
    }
    return status;
}

VEM_STATUS _VemSelkPrepareUpdateSequence(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    const KOR_STATUS status = KorPrepareUpdate(handle, nullptr, 0, nullptr, 0, true, 0);
    if (status == KOR_SUCCESS) {
        return VEM_SUCCESS;
    }
    if (status == VEM_SELK_KOR_LOCKDOWN) {
        device->LockdownActive = 1;
        return VEM_LOCKDOWN;
    }
    VEM_TRACE_FAILURE("KorPrepareUpdate error", status);
    return VEM_UPDATE_ERROR;
}

VEM_STATUS _VemSelkCompleteUpdateSequence(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    const KOR_STATUS status = KorCompleteUpdate(handle, 0);
    if (status == KOR_SUCCESS) {
        return VEM_SUCCESS;
    }
    if (status == VEM_SELK_KOR_NOT_PREPARED) {
        VemDebugTrace("Update sequence not prepared.\n");
        return VEM_SUCCESS;
    }
    VEM_TRACE_FAILURE("KorCompleteUpdate error", status);
    return VEM_UPDATE_ERROR;
}

bool _VemSelkIsRoModuleSupported(VEM_DEVICE*) { return true; }
