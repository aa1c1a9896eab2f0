// The NVM image of a family with one NVM bank: built from the configured NVM image file with
// the adapter's settings carried over, checked by the adapter, and written through the shared
// flash write.
#include <cstring>

#include "adapters/vem_gen_update.h"
#include "core/vem_exit_code.h"
#include "core/vem_options.h"
#include "devices/vem_device_init.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_eeprom.h"
#include "modules/vem_orom_flb.h"
#include "preserve/vem_preserve.h"
#include "steps/vem_module_steps.h"
#include "steps/vem_verification.h"
#include "zor.h"

namespace {

// Preserve items whose words come from the new image unless the option ROM is kept: the
// option-ROM related words of the shadow RAM.
constexpr uint32_t kOromRecordIds[] = {26, 22, 28};

// The caller's progress display, reached from the access layer's callback during one write
// (the library is single-threaded).
VEM_PROGRESS_CALLBACK gVemGenProgress = nullptr;
void _VemGenProgress(uint8_t percent) {
    if (gVemGenProgress != nullptr) {
        gVemGenProgress(percent);
    }
}

bool _VemGenRecoveryMode(const VEM_DEVICE* device) { return (device->State & VEM_STATE_RECOVERY_MODE) != 0; }

bool _VemGenKeepsOrom(const VEM_DEVICE* device) {
    return VemAreOptionFlagsSet(VEM_OPTION_KEEP_OROM) || device->OromModule.Skip != 0;
}

// The views of one image build and the arrays it uses; all freed by _VemGenFreeBuild.
struct VEM_GEN_BUILD {
    VEM_IMAGE_HANDLE InPlace;        // the shadow-RAM module inside the image
    VEM_IMAGE_HANDLE ModuleCopy;     // a copy of that module (owned), or empty
    VEM_IMAGE_HANDLE Reference;      // a copy of the whole image (owned), or empty
    VEM_IMAGE_HANDLE ModuleView;     // the module before any change: ModuleCopy or inside the untouched image
    VEM_IMAGE_HANDLE ReferenceView;  // the whole image before any change: Reference or the untouched image
    VEM_NVM_LOCATION* ImageSide;
    VEM_NVM_LOCATION* AdapterSide;
    VEM_NVM_LOCATION* MapSide;
    uint32_t ImageCount;
    uint32_t AdapterCount;
    uint32_t MapCount;
};

void _VemGenFreeBuild(VEM_GEN_BUILD* b) {
    KOR_FREE(b->ModuleCopy.Buffer);
    KOR_FREE(b->Reference.Buffer);
    KOR_FREE(b->ImageSide);
    KOR_FREE(b->AdapterSide);
    KOR_FREE(b->MapSide);
}

// The shadow-RAM module inside the image. 113 when the image has none.
VEM_STATUS _VemGenFindShadowRam(KOR_ADAPTER_HANDLE handle, const VEM_IMAGE_HANDLE* image, VEM_IMAGE_HANDLE* view) {
    uint8_t* start = nullptr;
    uint32_t size = 0;
    const KOR_STATUS found = KorGetModuleFromComboImage(handle, KOR_FLASH_MODULE_SHADOW_RAM, image->Payload,
                                                        image->PayloadSize, &start, &size);
    if (found != KOR_SUCCESS || start == nullptr || start < image->Payload ||
        (uint64_t)(start - image->Payload) + size > image->PayloadSize) {
        VEM_TRACE_FAILURE("KorGetModuleFromComboImage error", found);
        return VEM_DUAL_BANK_IMAGE_UNREADABLE;
    }
    *view = VEM_IMAGE_HANDLE{};
    view->ImageType = VEM_IMAGE_SR_MODULE;
    view->Buffer = image->Buffer;
    view->BufferSize = image->BufferSize;
    view->Payload = start;
    view->PayloadSize = size;
    return VEM_SUCCESS;
}

// The views of the build. With an untouched image of the same layout at hand (`untouched`,
// read only), the overwrite's references are views of it; else they are copies made before
// anything changes.
VEM_STATUS _VemGenMakeViews(KOR_ADAPTER_HANDLE handle, VEM_IMAGE_HANDLE* image, const VEM_IMAGE_HANDLE* untouched,
                            VEM_GEN_BUILD* b) {
    VEM_STATUS status = _VemGenFindShadowRam(handle, image, &b->InPlace);
    if (status != VEM_SUCCESS) {
        return status;
    }
    if (untouched != nullptr) {
        status = _VemGenFindShadowRam(handle, untouched, &b->ModuleView);
        b->ReferenceView = *untouched;
        return status;
    }
    const uint32_t size = b->InPlace.PayloadSize;
    auto* module = static_cast<uint8_t*>(KOR_ALLOCATE(size));
    if (module == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    memcpy(module, b->InPlace.Payload, size);
    b->ModuleCopy = b->InPlace;
    b->ModuleCopy.Buffer = module;
    b->ModuleCopy.BufferSize = size;
    b->ModuleCopy.Payload = module;
    b->ModuleView = b->ModuleCopy;

    auto* whole = static_cast<uint8_t*>(KOR_ALLOCATE(image->PayloadSize));
    if (whole == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory for ReferenceNvmImage error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    memcpy(whole, image->Payload, image->PayloadSize);
    b->Reference = *image;
    b->Reference.Buffer = whole;
    b->Reference.BufferSize = image->PayloadSize;
    b->Reference.Payload = whole;
    b->ReferenceView = b->Reference;
    return VEM_SUCCESS;
}

// Preservation, the map's records, the user settings and the module CRCs, in place.
VEM_STATUS _VemGenPreserveImage(VEM_DEVICE* device, KOR_ADAPTER_HANDLE handle, const VEM_LIST* map,
                                VEM_IMAGE_HANDLE* image, VEM_GEN_BUILD* b) {
    const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(handle);
    // A versioned NVM structure is preserved over the whole image, else over the shadow RAM.
    const bool whole = _VemIsNvmStructureVersioned(&source);
    VEM_IMAGE_HANDLE* target = whole ? image : &b->InPlace;
    // The overwrite's reference has the target's word numbering.
    VEM_IMAGE_HANDLE* reference = whole ? &b->ReferenceView : &b->ModuleView;
    VEM_STATUS status = _VemValidateNvmStructureVersion(&source, target);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemValidateNvmStructureVersion error", status);
        return status;
    }
    status =
        _VemGetPreserveArrayCopies(&source, target, &b->ImageSide, &b->ImageCount, &b->AdapterSide, &b->AdapterCount);
    if (status != VEM_SUCCESS) {
        return status;
    }
    const VEM_NVM_LOCATION* crc = nullptr;
    uint32_t crcCount = 0;
    status = _VemGetDefaultCrcCalculationArray(&source, target, &crc, &crcCount);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetDefaultCrcCalculationArray error", status);
        return status;
    }
    device->CrcArray = const_cast<VEM_NVM_LOCATION*>(crc);
    device->CrcCount = crcCount;
    if (!_VemGenKeepsOrom(device)) {
        for (uint32_t id : kOromRecordIds) {
            _VemMarkRecordNotPreserved(b->ImageSide, b->ImageCount, id);
            _VemMarkRecordNotPreserved(b->AdapterSide, b->AdapterCount, id);
        }
    }
    if (b->ImageCount != 0) {
        status = _VemPreserveNvm(&source, target, b->ImageSide, b->ImageCount, b->AdapterSide, b->AdapterCount);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemPreserveNvm error", status);
            return status;
        }
    }
    if (map != nullptr) {
        status = _VemGetEepromOffsetsFromList(map, VEM_NVMMAP_ID_PRESERVE, &b->MapSide, &b->MapCount);
        if (status == VEM_SUCCESS && b->MapCount != 0) {
            status = _VemPreserveNvm(&source, target, b->MapSide, b->MapCount, nullptr, 0);
        }
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemPreserveNvm error", status);
            return status;
        }
        status = _VemOverwriteNvm(&source, map, reference, target);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemOverwriteNvm error", status);
            return status;
        }
        status = _VemOverwriteVpdFields(device, map, &b->ModuleView, &b->InPlace);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemOverwriteVpdFields error", status);
            return status;
        }
    }
    VEM_IMAGE_HANDLE settingsView = b->InPlace;  // the user settings edit the shadow RAM as words
    status =
        _VemEepromUserSettings(handle, device->EepromModule.SettingsPath, &settingsView, b->ImageSide, b->ImageCount);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemEepromUserSettings error", status);
        return status;
    }
    status = _VemCalculateNvmCrc(&source, target, crc, crcCount);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCalculateNvmCrc error", status);
    }
    return status;
}

}  // namespace

VEM_STATUS _VemGenCheckNvmImage(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image) {
    if (device == nullptr || image == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    VEM_STATUS status = VEM_SUCCESS;
    if (image->Buffer == nullptr) {
        status = _VemCreateImage(device, device->NvmModule.ImagePath, VEM_IMAGE_KIND_NVM, image);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemCreateImage error", status);
            return status;
        }
    }
    status = _VemValidateImageForUpdate(device, image, VEM_GEN_IMAGE_CHECK_FLAGS);
    if (status == VEM_FLASH_BAD_IMAGE) {
        VemLogMessage(VEM_LOG_ERROR, "Incorrect image %s.\n", device->NvmModule.ImagePath);
        return status;
    }
    if (status == VEM_DUAL_BANK_LOM_CARRIES_OROM) {
        VemLogMessage(VEM_LOG_WARNING, "Probably incorrect image - LomBit is set and Pointer to OROM is VALID!\n");
    }
    if (VemAreOptionFlagsSet(VEM_OPTION_ROLLBACK)) {
        return VEM_SUCCESS;
    }
    // What the preservation needs of the image and can tell without changing it: its shadow-RAM
    // module and an NVM structure the adapter takes.
    VEM_IMAGE_HANDLE inPlace = {};
    status = _VemGenFindShadowRam(handle, image, &inPlace);
    if (status != VEM_SUCCESS) {
        return status;
    }
    const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(handle);
    status = _VemValidateNvmStructureVersion(&source, _VemIsNvmStructureVersioned(&source) ? image : &inPlace);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemValidateNvmStructureVersion error", status);
    }
    return status;
}

VEM_STATUS _VemGenPreserveNvmImage(VEM_DEVICE* device, VEM_LIST* map, VEM_IMAGE_HANDLE* image,
                                   const VEM_IMAGE_HANDLE* untouched) {
    if (device == nullptr || image == nullptr || image->Payload == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    if (VemAreOptionFlagsSet(VEM_OPTION_ROLLBACK)) {
        VemDebugTrace("\tRollback mode - skip preservation\n");
        return VEM_SUCCESS;
    }
    // Preservation edits the image in place: a handle on the file's shared bytes gets a copy
    // of its own first.
    VEM_STATUS status = _VemMakeImageHandleWritable(image);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemMakeImageHandleWritable error", status);
        return status;
    }
    VEM_GEN_BUILD build = {};
    status = _VemGenMakeViews(handle, image, untouched, &build);
    if (status == VEM_SUCCESS) {
        status = _VemGenPreserveImage(device, handle, map, image, &build);
    }
    _VemGenFreeBuild(&build);
    return status;
}

VEM_STATUS _VemGenCreateNvmImage(VEM_DEVICE* device, VEM_LIST* map, VEM_IMAGE_HANDLE* image) {
    const VEM_STATUS status = _VemGenCheckNvmImage(device, image);
    if (status != VEM_SUCCESS) {
        return status;
    }
    return _VemGenPreserveNvmImage(device, map, image, nullptr);
}

VEM_STATUS _VemGenValidateImageForUpdate(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, uint32_t flags) {
    if (device == nullptr || image == nullptr || image->Payload == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    const KOR_STATUS checked = KorValidateImageForUpdate(handle, flags, image->Payload, image->PayloadSize);
    if (checked != KOR_SUCCESS && checked != KOR_NOT_IMPLEMENTED) {
        VEM_TRACE_FAILURE("KorValidateImageForUpdate error", checked);
        if (checked == KOR_FLASH_IMAGE_BAD) {
            VemLogMessage(VEM_LOG_ERROR, "Image has incorrect content.\n");
        } else if (checked == KOR_LOWER_SECURITY_REVISION) {
            VemLogMessage(VEM_LOG_ERROR,
                          "Security Revision in the image is lower than security revision in the device.\n");
        } else if (checked == KOR_UNSIGNED_MODULE_REFUSED || checked == KOR_NVM_UPDATE_FAILED) {
            VemLogMessage(VEM_LOG_ERROR, "One of modules is unsigned.\n");
        }
        return VEM_FLASH_BAD_IMAGE;
    }
    uint32_t oromOffset = 0;
    VEM_STATUS status = _VemGetOromOffset(device, image, &oromOffset);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetOromOffset error", status);
        return status;
    }
    uint8_t* start = nullptr;
    uint32_t size = 0;
    const KOR_STATUS found = KorGetModuleFromComboImage(handle, KOR_FLASH_MODULE_SHADOW_RAM, image->Payload,
                                                        image->PayloadSize, &start, &size);
    if (found != KOR_SUCCESS || start == nullptr || size < 2 || start < image->Payload ||
        (uint64_t)(start - image->Payload) + size > image->PayloadSize) {
        VEM_TRACE_FAILURE("KorGetModuleFromComboImage error", found);
        return VEM_DUAL_BANK_IMAGE_UNREADABLE;
    }
    auto* words = static_cast<uint8_t*>(KOR_ALLOCATE(size));
    if (words == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    memcpy(words, start, size);
    _VemConvertImageToWords(words, size);
    uint8_t isLom = 0;
    const ZOR_STATUS lom = ZorIsLomBitSetInImage(handle, reinterpret_cast<const uint16_t*>(words), &isLom);
    KOR_FREE(words);
    if (lom != ZOR_SUCCESS) {
        VEM_TRACE_FAILURE("ZorIsLomBitSetInImage error", lom);
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (isLom != 0) {
        bool oromPresent = false;
        status = VemCheckOromIdentifier(device, image, &oromPresent);
        if (status == VEM_SUCCESS && oromPresent) {
            return VEM_DUAL_BANK_LOM_CARRIES_OROM;
        }
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemGenUpdateNvmImage(VEM_DEVICE* device, VEM_PROGRESS_CALLBACK progress, VEM_IMAGE_HANDLE image) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (progress != nullptr) {
        progress(0);
    }
    // The option ROM is left as it is on the flash when it is kept or written by its own step.
    const bool leaveOrom = _VemGenKeepsOrom(device) || device->OromModule.ImagePath[0] != '\0';
    const uint32_t flags = leaveOrom ? VEM_GEN_WRITE_FLAGS_KEEP_OROM : VEM_GEN_WRITE_FLAGS;
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    VEM_STATUS status = VEM_SUCCESS;
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        status = VEM_DEVICE_ERROR;
    } else {
        gVemGenProgress = progress;
        const KOR_STATUS written =
            KorWriteSharedFlashImageEx(handle, image.Payload, image.PayloadSize, flags, _VemGenProgress);
        gVemGenProgress = nullptr;
        VemEndProgress();
        if (written != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorWriteSharedFlashImageEx error", written);
            _VemLogNvmWriteFailure(handle);
        }
        if (written == KOR_SUCCESS) {
            status = VEM_SUCCESS;
        } else if (written == KOR_FLASH_IMAGE_BAD) {
            status = VEM_FLASH_BAD_IMAGE;
        } else if (written == ZOR_KOR_IMAGE_AUTHENTICATION_FAILED) {
            status = VEM_DUAL_BANK_AUTH_REFUSED;
        } else if (written == KOR_LOWER_SECURITY_REVISION) {
            VemLogMessage(VEM_LOG_ERROR, _VemGenRecoveryMode(device)
                                             ? "Security Revision mismatch. Aborting recovery.\n"
                                             : "Update aborted due to Rollback Revision mismatch.\n");
            status = VEM_LOWER_SECURITY_REVISION;
        } else {
            status = VEM_UPDATE_ERROR;
        }
    }
    if (status != VEM_SUCCESS && status != VEM_LOWER_SECURITY_REVISION && _VemGenRecoveryMode(device)) {
        return VEM_RECOVERY_ERROR;
    }
    return status;
}

namespace {

// The skip reason a recovery write leaves on the NVM module: the manufacturing data waits for
// a power cycle.
constexpr uint32_t kRecoveryWrittenReason = 16;

// Verification of the written flash: the shadow RAM word by word where the adapter has it as a
// module, then the whole flash. 0, 115 at a difference, or an error.
VEM_STATUS _VemGenVerifyWrittenFlash(VEM_DEVICE* device, KOR_ADAPTER_HANDLE handle, VEM_LIST* map,
                                     VEM_IMAGE_HANDLE image, bool shadowRamAlways) {
    const bool flashNvm = _VemIsFlashNvmDevice(device);
    if (VemAreOptionFlagsSet(VEM_OPTION_SKIP_VERIFICATION)) {
        _VemLogModuleStep(VEM_LOG_INFO, "NVM", "verification", "skipped", flashNvm);
        return VEM_SUCCESS;
    }
    _VemLogModuleStep(VEM_LOG_INFO, "NVM", "verification", "started", flashNvm);
    const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(handle);
    VEM_NVM_LOCATION* exclude = nullptr;
    uint32_t count = 0;
    VEM_STATUS status = _VemGetNvmExcludeArray(&source, &image, map, &exclude, &count, VEM_EXCLUDE_EXCLUDED);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmExcludeArray error", status);
        KOR_FREE(exclude);
        return status;
    }
    if (shadowRamAlways || KorIsFlashModuleSupported(handle, KOR_FLASH_MODULE_SHADOW_RAM)) {
        const bool shadowRam = _VemIsShadowRamSupported(device);
        _VemLogModuleStep(VEM_LOG_INFO, "Shadow RAM", "verification", "started", shadowRam);
        status = _VemCompareEeprom(handle, exclude, count, VemShowProgress, image);
        _VemLogModuleStep(VEM_LOG_INFO, "Shadow RAM", "verification", "finished", shadowRam);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemCompareEeprom error", status);
        }
    }
    if (status == VEM_SUCCESS) {
        // The image was built for this write and is released after it.
        status = _VemVerifyFlashWithOwnImage(device, exclude, count, VemShowProgress, image);
        if (status == VEM_VERIFY_CONTENTS_DIFFER) {
            VemLogMessage(VEM_LOG_INFO, "\tNVM update is required.\n");
        } else if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemVerifyFlash error", status);
        }
        _VemLogModuleStep(VEM_LOG_INFO, "NVM", "verification", "finished", flashNvm);
    }
    KOR_FREE(exclude);
    return status;
}

// Slot 35, the written image's checks, the write and its verification. The update's status.
VEM_STATUS _VemGenWriteImage(VEM_DEVICE* device, VEM_LIST* map, const VEM_GEN_FLASH_STEP_RULES* rules,
                             VEM_IMAGE_HANDLE image) {
    const VEM_STATUS vpd = _VemCheckVpdIntegrity(device, &image);
    if (vpd != VEM_SUCCESS && vpd != VEM_STATUS_NOT_SUPPORTED) {
        VEM_TRACE_FAILURE("_VemCheckVpdIntegrity error", vpd);
        VemLogMessage(VEM_LOG_WARNING, "\tVPD corrupted.\n");
    }
    VEM_STATUS status = _VemPrepareFlashUpdate(device, image);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemPrepareFlashUpdate error", status);
        return status;
    }
    if (rules->WriteBuiltImage != nullptr) {
        _VemSaveImageToBeWritten(image);
        status = rules->WriteBuiltImage(device, VemShowProgress, &image);
    } else {
        status = _VemUpdateNvmImage(device, VemShowProgress, image);
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemUpdateNvmImage error", status);
        return status;
    }
    status = _VemGetBaseDriverStatus(device);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetBaseDriverStatus error", status);
        VemLogMessage(VEM_LOG_ERROR, "\tCommunication with base driver failed. Please verify base driver presence.\n");
        return status;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    status = _VemGenVerifyWrittenFlash(device, handle, map, image, rules->ShadowRamAlwaysCompared);
    if (_VemGenRecoveryMode(device)) {
        // A recovered adapter runs its new image after a power cycle.
        VemSetResetFlag(&device->RequiredActions, VEM_ACTION_POWER_CYCLE);
        device->NvmModule.ModuleState.Reason = kRecoveryWrittenReason;
    }
    return status;
}

// The map, the device's image (built for this write and released after it), the write and
// its verification. The update's status.
VEM_STATUS _VemGenWriteFlash(VEM_DEVICE* device, VEM_LIST* map, const VEM_GEN_FLASH_STEP_RULES* rules) {
    VEM_STATUS status = _VemValidateDeviceUpdateReadiness(device);
    if (status != VEM_SUCCESS && (status != VEM_STATUS_NOT_SUPPORTED || rules->ReadinessRequired)) {
        VEM_TRACE_FAILURE("_VemValidateDeviceUpdateReadiness error", status);
        return status;
    }
    if (device->NvmMapPath[0] != '\0') {
        status = _VemReadNvmMapFile(device->NvmMapPath, map);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemReadNvmMapFile error", status);
            VemLogMessage(VEM_LOG_ERROR, "\tEEPROM map read incorrectly. Skipping update.\n");
            return status;
        }
    }
    device->NvmModule.ModuleState.State = VEM_MODULE_IN_PROGRESS;
    VEM_IMAGE_HANDLE image = {};
    status = _VemGenBuildDeviceNvmImage(device, &image);
    if (status != VEM_SUCCESS && status != VEM_RECOVERY_ERROR) {
        VEM_TRACE_FAILURE("_VemGenBuildDeviceNvmImage error", status);
        return status;
    }
    // Manufacturing data not restored in recovery: the write goes on and 24 stays the result.
    const VEM_STATUS result = status;
    status = _VemGenWriteImage(device, map, rules, image);
    _VemReleaseImageHandle(&image);
    return status != VEM_SUCCESS ? status : result;
}

}  // namespace

VEM_STATUS _VemGenUpdateFlash(VEM_DEVICE* device) {
    const VEM_GEN_FLASH_STEP_RULES rules = {};
    return _VemGenUpdateFlashWithRules(device, &rules);
}

VEM_STATUS _VemGenUpdateFlashWithRules(VEM_DEVICE* device, const VEM_GEN_FLASH_STEP_RULES* rules) {
    if (device == nullptr || rules == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_LIST map;
    VemListInitialize(&map);
    const VEM_STATUS status = _VemGenWriteFlash(device, &map, rules);
    _VemFreeNvmMapList(&map);
    device->NvmModule.ModuleState.State = VEM_MODULE_DONE;
    device->NvmModule.ModuleState.Result = VemFilterReturnCode(status, VEM_UPDATE_ERROR);
    return status;
}
