// What a family with one NVM bank holds in its NVM and whether it must be written: the NVM
// inventory with its verification against the configured image, the EEPROM inventory, the
// VPD read after an update, the NVM version of an image, the image's signature check and the
// VPD integrity check of an image against the adapter.
#include "adapters/vem_gen_update.h"
#include "core/vem_options.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "match/vem_match.h"
#include "messages/vem_messages.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_eeprom.h"
#include "preserve/vem_preserve.h"
#include "steps/vem_module_steps.h"
#include "steps/vem_verification.h"
#include "vpd/vem_vpd.h"
#include "zor.h"

namespace {

constexpr const char* kPreUpdateImageName = "preupdate_lumora_nvm.bin";
// NvmChecksumStatus of an EEPROM whose checksum does not hold.
constexpr uint32_t kEepromChecksumInvalid = 2;

// The running identity the update report prints as the old version.
void _VemGenKeepPreviousIdentity(VEM_DEVICE* device) {
    device->EepromModule.PreviousETrackId = device->EepromModule.ETrackId;
    device->EepromModule.PreviousNvmVersion = device->EepromModule.NvmVersion;
}

// The package's NVM image as the device record keeps it; state 3 with reason 19 when it
// cannot be built.
VEM_STATUS _VemGenLoadNvmImage(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image) {
    const VEM_STATUS status = _VemGenGetPackageNvmImage(device, image);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGenGetPackageNvmImage error", status);
        VemSetStateAndReason(&device->NvmModule.ModuleState,
                             VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_PREPARE_FAILED));
    }
    return status;
}

// The NVM inventory's steps after the identity read; the inventory's status.
VEM_STATUS _VemGenInventoryNvmSteps(VEM_DEVICE* device, VEM_LIST* map) {
    VEM_MODULE_STATE& nvm = device->NvmModule.ModuleState;
    const bool shadowRam = _VemIsShadowRamSupported(device);
    _VemLogModuleStep(VEM_LOG_INFO, "Shadow RAM", "inventory", "started", shadowRam);
    VEM_STATUS result = _VemGetInfoFromEeprom(device);
    if (result != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetInfoFromEeprom error", result);
        _VemLogModuleStep(VEM_LOG_INFO, "Shadow RAM", "inventory", "failed", shadowRam);
        return result;
    }
    if (nvm.State != VEM_MODULE_UPDATE_REQUIRED) {
        VemSetStateAndReason(&nvm, _VemDetermineNvmModuleAction(device, VEM_NVM_ACTION_KIND_NVM, true, false));
        if (nvm.State == VEM_MODULE_SAME_VERSION) {
            const VEM_STATUS status = _VemVerifyNvm(device, map);
            if (status != VEM_SUCCESS) {
                VEM_TRACE_FAILURE("_VemVerifyNvm error", status);
                result = status;
            }
            device->EepromModule.Inconsistent = nvm.State == VEM_MODULE_UPDATE_REQUIRED;
        } else {
            _VemLogModuleStep(VEM_LOG_INFO, "Shadow RAM", "inventory", "finished", shadowRam);
        }
    }
    const bool configured = device->NvmModule.ImagePath[0] != '\0';
    const bool due = nvm.State == VEM_MODULE_UPDATE_REQUIRED;
    if (configured && (due || VemAreOptionFlagsSet(VEM_OPTION_DEBUG_SAVE_IMAGE))) {
        VEM_IMAGE_HANDLE image = {};
        const VEM_STATUS status = _VemGenLoadNvmImage(device, &image);
        if (status != VEM_SUCCESS) {
            return status;
        }
        if (VemAreOptionFlagsSet(VEM_OPTION_DEBUG_SAVE_IMAGE)) {
            VEM_IMAGE_HANDLE built = {};
            const VEM_STATUS saved = _VemGenLoadDeviceNvmImage(device, kPreUpdateImageName, &built);
            _VemReleaseImageHandle(&built);
            if (saved != VEM_SUCCESS) {
                return saved;
            }
        }
        const VEM_STATUS signature = _VemValidateImageSignature(device);
        if (signature == VEM_LOWER_SECURITY_REVISION) {
            VemDebugTrace("Image for update has lower security revision.\n");
            VemSetStateAndReason(&nvm, VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_ROLLBACK_BLOCKED));
            return signature;
        }
        if (signature != VEM_SUCCESS && signature != VEM_STATUS_NOT_SUPPORTED) {
            VEM_TRACE_FAILURE("_VemValidateImageSignature error", signature);
            VemSetStateAndReason(&nvm, VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_VALIDATION_FAILED));
            result = signature;
        }
    }
    return result;
}

}  // namespace

VEM_STATUS _VemGenLoadDeviceNvmImage(VEM_DEVICE* device, const char* savedName, VEM_IMAGE_HANDLE* image) {
    const VEM_STATUS status = _VemGenBuildDeviceNvmImage(device, image);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGenBuildDeviceNvmImage error", status);
        if (device != nullptr) {
            VemSetStateAndReason(&device->NvmModule.ModuleState,
                                 VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_PREPARE_FAILED));
        }
        return status;
    }
    if (VemAreOptionFlagsSet(VEM_OPTION_DEBUG_SAVE_IMAGE)) {
        _VemSaveImage(savedName, image->Payload, image->PayloadSize);
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemGenInventoryNvm(VEM_DEVICE* device, VEM_LIST* map) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    const KOR_STATUS size = KorGetFlashSize(handle, &device->EepromModule.FlashSize);
    if (size != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetFlashSize error", size);
        VemLogMessage(VEM_LOG_ERROR, "\tCan't read flash size.\n");
        return VEM_INVENTORY_ERROR;
    }
    const VEM_STATUS status = _VemGenInventoryNvmSteps(device, map);
    // Whatever ended the inventory, a module due keeps the version it is updated from.
    if (device->NvmModule.ModuleState.State == VEM_MODULE_UPDATE_REQUIRED) {
        _VemGenKeepPreviousIdentity(device);
    }
    return status;
}

VEM_STATUS _VemGenLimitedVerifyNvm(VEM_DEVICE* device, VEM_LIST* map) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_IMAGE_HANDLE image = {};
    VEM_STATUS status = _VemGenLoadDeviceNvmImage(device, kPreUpdateImageName, &image);
    if (status != VEM_SUCCESS) {
        return status;
    }
    status = _VemVerifyShadowRam(device, map, image);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemVerifyShadowRam error", status);
    }
    _VemReleaseImageHandle(&image);
    return status;
}

namespace {

// Slot 17's comparisons of the adapter with the image its write would write.
VEM_STATUS _VemGenCompareWithImage(VEM_DEVICE* device, KOR_ADAPTER_HANDLE handle, VEM_LIST* map,
                                   VEM_IMAGE_HANDLE image) {
    VEM_MODULE_STATE& nvm = device->NvmModule.ModuleState;
    // A shadow RAM that differs is a module due, not a failed inventory.
    VEM_STATUS status = _VemVerifyShadowRam(device, map, image);
    if (status == VEM_VERIFY_CONTENTS_DIFFER) {
        nvm.State = VEM_MODULE_UPDATE_REQUIRED;
        status = VEM_SUCCESS;
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemVerifyShadowRam error", status);
        return status;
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
        nvm.State = VEM_MODULE_UPDATE_REQUIRED;
        if (status == VEM_VERIFY_CONTENTS_DIFFER) {
            status = VEM_SUCCESS;
        } else {
            VEM_TRACE_FAILURE("_VemVerifyFlash error", status);
        }
    } else if (nvm.State != VEM_MODULE_UPDATE_REQUIRED) {
        VemLogMessage(VEM_LOG_INFO, "\tFlash is up to date.\n");
        VemSetStateAndReason(&nvm, VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_SAME_VERSION));
    }
    KOR_FREE(exclude);
    return status;
}

}  // namespace

VEM_STATUS _VemGenVerifyNvm(VEM_DEVICE* device, VEM_LIST* map) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    VEM_IMAGE_HANDLE image = {};
    VEM_STATUS status = _VemGenLoadDeviceNvmImage(device, kPreUpdateImageName, &image);
    if (status != VEM_SUCCESS) {
        return status;
    }
    status = _VemGenCompareWithImage(device, handle, map, image);
    _VemReleaseImageHandle(&image);
    return status;
}

VEM_STATUS _VemGenInventoryEeprom(VEM_DEVICE* device, VEM_LIST* map) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STATUS result = _VemGetInfoFromEeprom(device);
    if (result != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetInfoFromEeprom error", result);
        device->EepromModule.ETrackId = 0;
    }
    VEM_MODULE_STATE& eeprom = device->EepromModule.ModuleState;
    VemSetStateAndReason(&eeprom, _VemDetermineNvmModuleAction(device, VEM_NVM_ACTION_KIND_EEPROM, true, false));
    if (eeprom.State == VEM_MODULE_SAME_VERSION && device->EepromModule.NvmChecksumStatus == kEepromChecksumInvalid) {
        // Equal versions over a broken checksum (a write cut short after its last word): the
        // image is written again, so that the damage does not pass for an adapter up to date.
        VemSetStateAndReason(&eeprom, VemMakeStateAndReason(VEM_MODULE_UPDATE_REQUIRED, 0));
        device->EepromModule.Inconsistent = 1;
    }
    if (eeprom.State == VEM_MODULE_SAME_VERSION) {
        // Equal versions: the words decide.
        VEM_IMAGE_HANDLE image = {};
        result = _VemCreateEepromImage(device, map, &image);
        if (result == VEM_SUCCESS) {
            const VEM_STATUS verified = _VemVerifyEeprom(device, map, image);
            if (verified != VEM_SUCCESS && verified != VEM_VERIFY_CONTENTS_DIFFER) {
                VEM_TRACE_FAILURE("_VemVerifyEeprom error", verified);
                result = verified;
            }
            device->EepromModule.Inconsistent = eeprom.State == VEM_MODULE_UPDATE_REQUIRED;
        } else {
            VEM_TRACE_FAILURE("_VemCreateEepromImage error", result);
        }
        _VemReleaseImageHandle(&image);
    }
    if (eeprom.State == VEM_MODULE_UPDATE_REQUIRED) {
        _VemGenKeepPreviousIdentity(device);
    }
    return result;
}

VEM_STATUS _VemGenInventoryVpdPostUpdate(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    VPD_BUFFER* vpd = _VemGetDeviceVpd(device);
    if (handle == nullptr || vpd == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    const VPD_STATUS loaded = LoadVPD(handle, vpd);
    if (loaded == VPD_SUCCESS) {
        return _VemReadFamilyVersion(&device->EepromModule);
    }
    if (loaded == VPD_NOT_FOUND || loaded == VPD_BLANK) {
        VEM_TRACE_FAILURE("LoadVPD warning", loaded);
        return VEM_SUCCESS;
    }
    VemLogMessage(VEM_LOG_WARNING, "\tVPD area not valid.\n");
    return VEM_INVENTORY_ERROR;
}

VEM_STATUS _VemGenGetNvmVersionFromImage(VEM_DEVICE* device, uint32_t wordIndex, uint32_t* major, uint32_t* minor) {
    if (device == nullptr || major == nullptr || minor == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_IMAGE_HANDLE image = {};
    VEM_STATUS status = _VemGenGetPackageNvmImage(device, &image);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGenGetPackageNvmImage error", status);
        return status;
    }
    uint16_t word = 0;
    status = _VemGetImageValue16(&image, wordIndex, &word);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
        return status;
    }
    *major = (word >> 12) & 0xF;
    *minor = word & 0xFF;
    return VEM_SUCCESS;
}

VEM_STATUS _VemGenValidateImageSignature(VEM_DEVICE* device) {
    if (device == nullptr || device->NvmModule.Image.Payload == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    const VEM_IMAGE_HANDLE& image = device->NvmModule.Image;
    const KOR_STATUS checked = KorValidateImageForUpdate(handle, 1, image.Payload, image.PayloadSize);
    if (checked == KOR_SUCCESS || checked == KOR_NOT_IMPLEMENTED) {
        return VEM_SUCCESS;
    }
    VEM_TRACE_FAILURE("KorValidateImageForUpdate error", checked);
    return checked == KOR_LOWER_SECURITY_REVISION ? VEM_LOWER_SECURITY_REVISION : VEM_DUAL_BANK_IMAGE_UNREADABLE;
}

VEM_STATUS _VemGenCheckVpdIntegrity(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image) {
    if (device == nullptr || image == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    VemInstallVpdLibrary();
    const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(handle);
    uint32_t maxBytes = 0;
    VEM_STATUS status = _VemGetMaxVpdSize(&source, &maxBytes);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetMaxVpdSize error", status);
        return status;
    }
    const uint32_t words = (maxBytes + 1) / 2;
    auto* deviceVpd = static_cast<VPD_BUFFER*>(KOR_ALLOCATE(sizeof(VPD_BUFFER)));
    auto* imageVpd = static_cast<VPD_BUFFER*>(KOR_ALLOCATE(sizeof(VPD_BUFFER)));
    auto* imageWords = static_cast<uint16_t*>(KOR_ALLOCATE((words + 1u) * sizeof(uint16_t)));
    if (deviceVpd == nullptr || imageVpd == nullptr || imageWords == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        status = VEM_STATUS_NO_MEMORY;
    } else {
        const VPD_STATUS loaded = LoadVPD(handle, deviceVpd);
        if (loaded == VPD_BLANK) {
            VemLogMessage(VEM_LOG_WARNING, "VPD module in the device is blank.\n");
        } else if (loaded == VPD_NOT_FOUND) {
            VemDebugTrace("The device has no VPD.\n");  // nothing to compare, nothing damaged
        } else if (loaded != VPD_SUCCESS) {
            VEM_TRACE_FAILURE("LoadVPD error", loaded);
            status = VEM_VPD_INTEGRITY_CHANGED;
        } else {
            status = _VemCopyVpdFromNvmImage(device, image, imageWords, words);
            if (status == VEM_PRESERVE_NOT_USED) {
                VemDebugTrace("VPD pointer is not set.\n");
                status = VEM_SUCCESS;
            } else if (status != VEM_SUCCESS) {
                VEM_TRACE_FAILURE("_VemCopyVpdFromNvmImage error", status);
            } else {
                const VPD_STATUS parsed = LoadVPDFromBuffer(imageWords, words, imageVpd);
                if (parsed == VPD_BLANK) {
                    VemLogMessage(VEM_LOG_WARNING, "VPD module in the image is blank.\n");
                } else if (parsed != VPD_SUCCESS) {
                    VEM_TRACE_FAILURE("LoadVPDFromBuffer error", parsed);
                    status = VEM_VPD_INTEGRITY_CHANGED;
                } else if (GetVPDChecksum(deviceVpd) != GetVPDChecksum(imageVpd)) {
                    VemLogMessage(VEM_LOG_ERROR,
                                  "VPD checksum was changed [device checksum: 0x%2X, image checksum: 0x%2X].\n",
                                  GetVPDChecksum(deviceVpd), GetVPDChecksum(imageVpd));
                    status = VEM_VPD_INTEGRITY_CHANGED;
                }
            }
        }
    }
    KOR_FREE(deviceVpd);
    KOR_FREE(imageVpd);
    KOR_FREE(imageWords);
    return status;
}
