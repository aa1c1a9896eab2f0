// Verification of written images: the whole flash, the shadow-RAM module, the ID EEPROM and
// one flash module compared with what was meant to be written, and the signature-header
// comparison that decides whether a flash update needs a double reboot.
#include "steps/vem_verification.h"

#include <cstring>

#include "core/vem_options.h"
#include "images/vem_images.h"
#include "inventory/vem_inventory.h"
#include "kor_mac_type_facts.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_module_state.h"
#include "modules/vem_orom.h"
#include "modules/vem_orom_update.h"
#include "preserve/vem_preserve.h"

namespace {

// A module id that names no module, reported when the module-aware comparison names none.
constexpr uint32_t kNoFlashModule = 0xFFFF;

// The signature header starts this many words past the target of a module pointer and is
// compared over this many words.
constexpr uint32_t kCssHeaderWordOffset = 195;
constexpr uint32_t kCssHeaderWords = 128;
// The NVM words whose modules' headers the double-reboot check compares.
constexpr uint32_t kDoubleRebootPointerWords[] = {3, 4};
// GPIO control registers of the double reboot by the lowest FEATURES bit set (bits 0 to 5),
// and the value written to it.
constexpr uint32_t kDoubleRebootGpioRegisters[] = {0x88100, 0x88104, 0x88108, 0x8810C, 0x88150, 0x88154};
constexpr uint32_t kDoubleRebootFeatureMask = 0x3F;
constexpr uint32_t kDoubleRebootGpioValue = 0x80078;
// Required actions above this already ask for a double reboot, a power cycle or a delayed reboot.
constexpr uint32_t kActionsBelowDoubleReboot = 0xF;

VEM_EEPROM_VERIFIER gVemEepromVerifier = nullptr;

// The caller's progress display as the access layer's transfers call it (single-threaded: one
// verification runs at a time).
VEM_PROGRESS_CALLBACK gVemVerifyProgress = nullptr;
void _VemVerifyKorProgress(uint8_t percent) {
    if (gVemVerifyProgress != nullptr) {
        gVemVerifyProgress(percent);
    }
}
void _VemVerifyToolLogProgress(uint8_t percent) { VemShowProgress(percent); }

// MAC types whose flash is compared module by module.
bool _VemIsModuleAwareVerify(KOR_MAC_TYPE macType) {
    return KorMacTypeHasTrait(macType, KOR_MAC_TRAIT_VERIFY_BY_FLASH_MODULE);
}

// Steps of the flash verification between its step lines.
VEM_STATUS _VemVerifyFlashContents(VEM_DEVICE* device, VEM_NVM_LOCATION* excluded, uint32_t excludedCount,
                                   VEM_IMAGE_HANDLE image, bool imageIsOwn) {
    KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    if (adapter == nullptr) {
        VEM_TRACE_FAILURE("BrunGetAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    if (image.Payload == nullptr || image.PayloadSize == 0) {
        VEM_TRACE_FAILURE("Empty image", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_MAC_TYPE macType = KorGetMacType(adapter);
    const uint32_t size = image.PayloadSize;
    // The image is compared as it is unless the device's words go into it: then into a copy of
    // its own, made when the first of them is put in, or into the image itself when it was built
    // for this write alone (and is not a shared file's bytes).
    uint8_t* buffer = nullptr;
    VEM_IMAGE_HANDLE copy = {};
    bool edited = false;
    const bool inPlace = imageIsOwn && !_VemIsInSharedImageFile(image.Payload);
    const auto makeCopy = [&]() -> VEM_STATUS {
        if (edited) {
            return VEM_STATUS_SUCCESS;
        }
        edited = true;
        if (inPlace) {
            copy = image;
            return VEM_STATUS_SUCCESS;
        }
        buffer = static_cast<uint8_t*>(KOR_ALLOCATE(size));
        if (buffer == nullptr) {
            edited = false;
            VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
            return VEM_STATUS_NO_MEMORY;
        }
        memcpy(buffer, image.Payload, size);
        copy.ImageType = image.ImageType;
        copy.Buffer = buffer;
        copy.BufferSize = size;
        copy.Payload = buffer;
        copy.PayloadSize = size;
        copy.ActiveBankOffset = image.ActiveBankOffset;
        return VEM_STATUS_SUCCESS;
    };

    const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(adapter);
    VEM_STATUS status = VEM_STATUS_SUCCESS;
    if (_VemIsNvmStructureVersioned(&source) && excluded != nullptr && excludedCount != 0) {
        uint32_t count = excludedCount;
        status = makeCopy();
        if (status == VEM_STATUS_SUCCESS &&
            (status = _VemRemoveEepromOffsets(&source, excluded, &count)) != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemRemoveEepromOffsets error", status);
        } else if (status == VEM_STATUS_SUCCESS) {
            status = _VemPreserveNvm(&source, &copy, excluded, count, nullptr, 0);
            if (status != VEM_STATUS_SUCCESS) {
                VEM_TRACE_FAILURE("_VemPreserveNvm error", status);
            }
        }
    }
    // An option ROM that is kept, or written from an image of its own, is not this image's to
    // verify: only its range is left out, the rest of the flash is compared as usual.
    const bool oromKept = VemAreOptionFlagsSet(VEM_OPTION_KEEP_OROM) || device->OromModule.Skip != 0;
    if (status == VEM_STATUS_SUCCESS && (oromKept || device->OromModule.ImagePath[0] != '\0') &&
        _VemIsOromSupported(device)) {
        status = makeCopy();
        if (status == VEM_STATUS_SUCCESS) {
            status = _VemPreserveOrom(device, &copy);
        }
    }
    const uint8_t* expected = edited ? copy.Payload : image.Payload;
    if (status == VEM_STATUS_SUCCESS) {
        uint32_t offset = 0;
        if (_VemIsModuleAwareVerify(macType)) {
            uint32_t module = kNoFlashModule;
            const KOR_STATUS compared = KorVerifyNvm(adapter, expected, size, &module, &offset, _VemVerifyKorProgress);
            if (compared != KOR_SUCCESS) {
                VEM_TRACE_FAILURE("KorVerifyNvm error", compared);
                VemLogMessage(VEM_LOG_INFO, "Difference found in module %s at offset 0x%X - update required.\n",
                              _VemGetFlashModuleName(module), offset);
                status = VEM_VERIFY_CONTENTS_DIFFER;
            }
        } else {
            const KOR_STATUS compared = KorVerifyFlash(adapter, 0, expected, size, &offset, _VemVerifyKorProgress);
            if (compared != KOR_SUCCESS) {
                VEM_TRACE_FAILURE("KorVerifyFlash error", compared);
                if (offset != 0) {
                    VemLogMessage(VEM_LOG_INFO, "Difference found at offset 0x%X - update required.\n", offset);
                }
                status = VEM_VERIFY_CONTENTS_DIFFER;
            }
        }
    }
    KOR_FREE(buffer);
    return status;
}

// Compares `length` bytes, showing progress about every one percent (and 100 at the end when
// they match). False at the first difference, whose offset goes to *offset.
bool _VemCompareBytes(const uint8_t* expected, const uint8_t* actual, uint32_t length, VEM_PROGRESS_CALLBACK progress,
                      uint32_t* offset) {
    const uint32_t step = length / 100 != 0 ? length / 100 : 1;
    for (uint32_t i = 0; i < length; ++i) {
        if (expected[i] != actual[i]) {
            *offset = i;
            return false;
        }
        if (progress != nullptr && i % step == 0) {
            progress((uint32_t)((uint64_t)(i + 1) * 100 / length));
        }
    }
    if (progress != nullptr) {
        progress(100);
    }
    return true;
}

// Reads one device word of the flash as two bytes, low byte first.
KOR_STATUS _VemReadFlashWord(KOR_ADAPTER_HANDLE adapter, uint32_t word, uint16_t* value) {
    uint8_t low = 0;
    uint8_t high = 0;
    KOR_STATUS status = KorReadFlash8(adapter, 2 * word, &low);
    if (status == KOR_SUCCESS) {
        status = KorReadFlash8(adapter, 2 * word + 1, &high);
    }
    *value = (uint16_t)(low | high << 8);
    return status;
}

}  // namespace

void _VemSetEepromVerifier(VEM_EEPROM_VERIFIER verifier) { gVemEepromVerifier = verifier; }

namespace {

VEM_STATUS _VemVerifyFlashImage(VEM_DEVICE* device, VEM_NVM_LOCATION* excluded, uint32_t excludedCount,
                                VEM_PROGRESS_CALLBACK progress, VEM_IMAGE_HANDLE image, bool imageIsOwn) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const bool enabled = _VemIsFlashSupported(device);
    _VemLogModuleStep(VEM_LOG_INFO, "Flash", "verification", "started", enabled);
    if (progress != nullptr) {
        progress(0);
    }
    gVemVerifyProgress = progress;
    const VEM_STATUS status = _VemVerifyFlashContents(device, excluded, excludedCount, image, imageIsOwn);
    gVemVerifyProgress = nullptr;
    VemEndProgress();
    _VemLogModuleStep(VEM_LOG_INFO, "Flash", "verification", "finished", enabled);
    return status;
}

}  // namespace

VEM_STATUS _VemVerifyFlash(VEM_DEVICE* device, VEM_NVM_LOCATION* excluded, uint32_t excludedCount,
                           VEM_PROGRESS_CALLBACK progress, VEM_IMAGE_HANDLE image) {
    return _VemVerifyFlashImage(device, excluded, excludedCount, progress, image, false);
}

VEM_STATUS _VemVerifyFlashWithOwnImage(VEM_DEVICE* device, VEM_NVM_LOCATION* excluded, uint32_t excludedCount,
                                       VEM_PROGRESS_CALLBACK progress, VEM_IMAGE_HANDLE image) {
    return _VemVerifyFlashImage(device, excluded, excludedCount, progress, image, true);
}

VEM_STATUS _VemVerifyShadowRam(VEM_DEVICE* device, VEM_LIST* nvmMapRecords, VEM_IMAGE_HANDLE image) {
    if (device == nullptr || nvmMapRecords == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    if (adapter == nullptr) {
        VEM_TRACE_FAILURE("BrunGetAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    uint8_t* module = nullptr;
    uint32_t moduleSize = 0;
    const KOR_STATUS found = KorGetModuleFromComboImage(adapter, KOR_FLASH_MODULE_SHADOW_RAM, image.Payload,
                                                        image.PayloadSize, &module, &moduleSize);
    if (found != KOR_SUCCESS || module == nullptr) {
        VEM_TRACE_FAILURE("KorGetModuleFromComboImage error", found);
        return VEM_INVENTORY_ERROR;
    }
    // The module lies inside the image's buffer, which stays the image's: this handle is
    // never released.
    VEM_IMAGE_HANDLE shadowRam = {};
    VEM_STATUS status = _VemInitializeImageHandle(device, VEM_IMAGE_SR_MODULE, module, moduleSize, &shadowRam);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemInitializeImageHandle error", status);
        return status;
    }
    if (gVemEepromVerifier == nullptr) {
        VEM_TRACE_FAILURE("_VemVerifyEeprom not available", VEM_STATUS_NOT_SUPPORTED);
        return VEM_STATUS_NOT_SUPPORTED;
    }
    // A shadow RAM that differs from the image is a failed verification like any other.
    status = gVemEepromVerifier(device, nvmMapRecords, shadowRam);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemVerifyEeprom error", status);
    }
    return status;
}

VEM_STATUS _VemVerifyIdeeprom(VEM_DEVICE* device, VEM_IMAGE_HANDLE image) {
    KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    if (device == nullptr || image.Payload == nullptr || adapter == nullptr) {
        VEM_TRACE_FAILURE("Invalid argument", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    // The question finds the ID EEPROM (and its size) when nothing has asked before.
    const KorAdapter* record = KorIsPhyIdNvmSupported(adapter) ? _KorGetAdapterFromHandle(adapter) : nullptr;
    const uint32_t size = record != nullptr ? record->PhyIdNvmSize : 0;
    if (size == 0) {
        VEM_TRACE_FAILURE("ID EEPROM size unknown", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    // An image that does not fit the ID EEPROM cannot be what it holds (and is never compared
    // past the bytes read).
    if (image.PayloadSize > size) {
        VemDebugTrace("ID EEPROM image (%u bytes) exceeds the ID EEPROM (%u bytes).\n", image.PayloadSize, size);
        return VEM_VERIFY_SIZE_DIFFERS;
    }
    uint8_t* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(size));
    if (buffer == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    VEM_STATUS status = VEM_STATUS_SUCCESS;
    VemSetProgressRange(0, 50);
    const KOR_STATUS read = KorReadPhyIdNvmImage(adapter, buffer, size, _VemVerifyToolLogProgress);
    if (read != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadPhyIdNvmImage error", read);
        status = VEM_DEVICE_ERROR;
    } else {
        VemSetProgressRange(50, 100);
        uint32_t offset = 0;
        if (!_VemCompareBytes(image.Payload, buffer, image.PayloadSize, VemShowProgress, &offset)) {
            VemDebugTrace("ID EEPROM verification failed at offset 0x%X.\n", offset);
            status = VEM_VERIFY_CONTENTS_DIFFER;
        }
    }
    VemEndProgress();
    VemResetProgressRange();
    KOR_FREE(buffer);
    return status;
}

VEM_STATUS _VemCompareModuleCss(KOR_ADAPTER_HANDLE adapter, VEM_IMAGE_HANDLE image, const VEM_NVM_LOCATION* location) {
    if (location == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t eepromWords = 0;
    KOR_STATUS read = KorGetEepromSize(adapter, &eepromWords);
    if (read != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetEepromSize error", read);
        return VEM_DEVICE_ERROR;
    }
    const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(adapter);
    VEM_NVM_OFFSET imageLocation = {};
    VEM_STATUS status = _VemGetNvmLocationFromBuffer(&source, &image, &imageLocation, *location);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmLocationFromBuffer error", status);
        return status;
    }
    uint16_t imagePointer = 0;
    status = _VemGetImageValue16(&image, imageLocation.Offset, &imagePointer);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
        return status;
    }
    VEM_NVM_OFFSET deviceLocation = {};
    status = _VemGetNvmLocation(&source, &deviceLocation, *location);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmLocation error", status);
        return status;
    }
    uint16_t word = 0;
    if (deviceLocation.Offset < eepromWords) {
        // A module reached through the EEPROM words is not compared.
        read = KorReadEeprom16(adapter, deviceLocation.Offset, &word);
        if (read != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorReadEeprom16 error", read);
            return VEM_DEVICE_ERROR;
        }
        return VEM_STATUS_SUCCESS;
    }
    uint16_t devicePointer = 0;
    read = _VemReadFlashWord(adapter, deviceLocation.Offset, &devicePointer);
    if (read != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadFlash8 error", read);
        return VEM_DEVICE_ERROR;
    }
    const uint32_t deviceStart = deviceLocation.Offset + devicePointer + kCssHeaderWordOffset;
    const uint32_t imageStart = imageLocation.Offset + imagePointer + kCssHeaderWordOffset;
    for (uint32_t i = 0; i < kCssHeaderWords; ++i) {
        uint16_t imageWord = 0;
        status = _VemGetImageValue16(&image, imageStart + i, &imageWord);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
            return VEM_DEVICE_ERROR;
        }
        const uint32_t deviceWord = deviceStart + i;
        if (deviceWord < eepromWords) {
            read = KorReadEeprom16(adapter, deviceWord, &word);
            if (read != KOR_SUCCESS) {
                VEM_TRACE_FAILURE("KorReadEeprom16 error", read);
                return VEM_DEVICE_ERROR;
            }
            return VEM_STATUS_SUCCESS;
        }
        read = _VemReadFlashWord(adapter, deviceWord, &word);
        if (read != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorReadFlash8 error", read);
            return VEM_DEVICE_ERROR;
        }
        if (word != imageWord) {
            return VEM_VERIFY_HEADER_DIFFERS;
        }
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemPrepareFlashUpdate(VEM_DEVICE* device, VEM_IMAGE_HANDLE image) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const uint32_t features = device->Features & kDoubleRebootFeatureMask;
    if (features == 0) {
        return VEM_STATUS_SUCCESS;
    }
    KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    if (adapter == nullptr) {
        VEM_TRACE_FAILURE("BrunGetAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    bool differs = false;
    for (uint32_t word : kDoubleRebootPointerWords) {
        VEM_NVM_LOCATION location = {};
        location.Type = VEM_NVM_LOCATION_POINTER;
        location.Offset1 = word;
        const VEM_STATUS status = _VemCompareModuleCss(adapter, image, &location);
        if (status == VEM_VERIFY_HEADER_DIFFERS) {
            differs = true;
        } else if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemCompareModuleCss error", status);
            return status;
        }
    }
    if (!differs) {
        return VEM_STATUS_SUCCESS;
    }
    for (uint32_t bit = 0; bit < sizeof(kDoubleRebootGpioRegisters) / sizeof(kDoubleRebootGpioRegisters[0]); ++bit) {
        if ((features & (1u << bit)) != 0) {
            const KOR_STATUS written =
                KorWriteMacRegister32(adapter, kDoubleRebootGpioRegisters[bit], kDoubleRebootGpioValue);
            if (written != KOR_SUCCESS) {
                VEM_TRACE_FAILURE("KorWriteMacRegister32 error", written);
            }
            break;
        }
    }
    if (device->RequiredActions <= kActionsBelowDoubleReboot) {
        VemSetResetFlag(&device->RequiredActions, VEM_ACTION_DOUBLE_REBOOT);
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemVerifyModule(KOR_ADAPTER_HANDLE adapter, const uint8_t* buffer, uint32_t size, uint32_t module,
                            uint32_t* offset, VEM_PROGRESS_CALLBACK progress) {
    if (buffer == nullptr || offset == nullptr || size == 0) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (progress != nullptr) {
        progress(0);
    }
    uint32_t moduleSize = 0;
    KOR_STATUS read = KorGetFlashModuleSize(adapter, module, &moduleSize);
    if (read != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetFlashModuleSize error", read);
        VemEndProgress();
        return VEM_DEVICE_ERROR;
    }
    if (moduleSize != size) {
        VemDebugTrace("Module %u size 0x%X differs from the buffer's 0x%X.\n", module, moduleSize, size);
        VemEndProgress();
        return VEM_VERIFY_SIZE_DIFFERS;
    }
    uint8_t* device = static_cast<uint8_t*>(KOR_ALLOCATE(size));
    if (device == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        VemEndProgress();
        return VEM_STATUS_NO_MEMORY;
    }
    VEM_STATUS status = VEM_STATUS_SUCCESS;
    read = KorReadFlashModule(adapter, module, 0, device, size);
    if (read != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadFlashModule error", read);
        status = VEM_DEVICE_ERROR;
    } else {
        if (!_VemCompareBytes(buffer, device, size, progress, offset)) {
            status = VEM_VERIFY_CONTENTS_DIFFER;
        }
    }
    KOR_FREE(device);
    VemEndProgress();
    return status;
}
