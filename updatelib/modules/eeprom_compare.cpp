// The word by word comparison of an image with the adapter's EEPROM (or shadow RAM), with the
// words that may differ left out, and the EEPROM verification built on it.
#include <cstring>

#include "core/vem_options.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_eeprom.h"
#include "preserve/vem_preserve.h"
#include "steps/vem_module_steps.h"
#include "vpd/vem_vpd.h"

namespace {

// The module's name in the comparison's lines, by the adapter's EEPROM type.
const char* _VemEepromName(KOR_ADAPTER_HANDLE adapter) {
    const KOR_EEPROM_INFO* information = KorGetEepromInfo(adapter);
    if (information == nullptr) {
        return "";
    }
    if (information->Type == VEM_EEPROM_TYPE_MICROWIRE || information->Type == VEM_EEPROM_TYPE_SPI) {
        return "EEPROM";
    }
    return information->Type == VEM_EEPROM_TYPE_SHADOW_RAM ? "NVM" : "";
}

// Whether the percentage is due before word i of n.
bool _VemEepromProgressDue(uint32_t i, uint32_t n) {
    if (i + 1 == n) {
        return true;
    }
    if (n < 100) {
        return (i * 100u) % n == 0;
    }
    return i % (n / 100u) == 0;
}

// What the comparison works on: its own copy of the image and of the exclude records.
struct VEM_EEPROM_COMPARISON {
    KOR_ADAPTER_HANDLE Adapter;
    const char* Name;
    VEM_IMAGE_HANDLE Work;  // over Copy
    uint8_t* Copy;
    uint16_t* AdapterWords;
    uint32_t AdapterCount;
    VEM_NVM_LOCATION* AdapterSide;  // prepared ranges (debug modes)
    VEM_NVM_LOCATION* ImageSide;
    uint32_t Count;
    bool DebugMode;
    bool FullVerify;
};

void _VemEepromFreeComparison(VEM_EEPROM_COMPARISON* c) {
    KOR_FREE(c->Copy);
    KOR_FREE(c->AdapterWords);
    KOR_FREE(c->AdapterSide);
    KOR_FREE(c->ImageSide);
}

// The work copy of the image; a flash image gives a copy of its shadow-RAM module alone.
VEM_STATUS _VemEepromWorkImage(VEM_EEPROM_COMPARISON* c, const VEM_IMAGE_HANDLE& image) {
    if (image.Payload == nullptr || image.PayloadSize == 0) {
        VEM_TRACE_FAILURE("Invalid image", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    const bool module = image.ImageType == VEM_IMAGE_EEPROM || image.ImageType == VEM_IMAGE_SR_MODULE;
    uint8_t* start = image.Payload;
    uint32_t bytes = image.ImageType == VEM_IMAGE_EEPROM ? image.PayloadSize * 2u : image.PayloadSize;
    if (!module) {
        uint32_t size = 0;
        start = nullptr;
        const KOR_STATUS found =
            KorGetModuleFromComboImage(c->Adapter, KOR_FLASH_MODULE_SHADOW_RAM, image.Payload, bytes, &start, &size);
        if (found != KOR_SUCCESS || start == nullptr || start < image.Payload ||
            (uint64_t)(start - image.Payload) + size > bytes) {
            VEM_TRACE_FAILURE("KorGetModuleFromComboImage error", found);
            return VEM_DEVICE_ERROR;
        }
        bytes = size;
    }
    c->Copy = static_cast<uint8_t*>(KOR_ALLOCATE(bytes != 0 ? bytes : 1));
    if (c->Copy == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    memcpy(c->Copy, start, bytes);
    if (module) {
        c->Work = image;
    } else {
        c->Work = VEM_IMAGE_HANDLE{};
        c->Work.ImageType = VEM_IMAGE_SR_MODULE;
    }
    c->Work.Buffer = c->Copy;
    c->Work.BufferSize = bytes;
    c->Work.Payload = c->Copy;
    if (!module) {
        c->Work.PayloadSize = bytes;
    }
    return VEM_SUCCESS;
}

// Hides the excluded words (normal mode) or prepares the ranges the debug modes look them up in.
VEM_STATUS _VemEepromExcludedWords(VEM_EEPROM_COMPARISON* c, const VEM_NVM_LOCATION* exclude, uint32_t count) {
    const bool skipDevice = VemAreOptionFlagsSet(VEM_OPTION_DEBUG_SKIP_DEVICE_EXCLUDED);
    const bool skipAll = VemAreOptionFlagsSet(VEM_OPTION_DEBUG_SKIP_ALL_EXCLUDED);
    c->FullVerify = VemAreOptionFlagsSet(VEM_OPTION_DEBUG_FULL_VERIFY);
    c->DebugMode = skipDevice || skipAll || c->FullVerify;
    c->Count = count;
    if (count == 0 || exclude == nullptr) {
        c->Count = 0;
        return VEM_SUCCESS;
    }
    VEM_STATUS status = _VemCopyNvmRecords(exclude, count, &c->AdapterSide);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCopyNvmRecords error", status);
        return status;
    }
    if (!c->DebugMode) {
        // The adapter's values of the excluded words go into the work image so that they
        // compare equal. A record beyond the NVM hides nothing; the others still apply.
        const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(c->Adapter);
        status = _VemPreserveNvm(&source, &c->Work, c->AdapterSide, count, nullptr, 0);
        if (status == VEM_STATUS_OUT_OF_RANGE) {
            VEM_TRACE_FAILURE("_VemPreserveNvm error", status);
            status = VEM_SUCCESS;
        } else if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemPreserveNvm error", status);
        }
        KOR_FREE(c->AdapterSide);
        c->AdapterSide = nullptr;
        c->Count = 0;
        return status;
    }
    if (skipAll || c->FullVerify) {
        status = _VemCopyNvmRecords(exclude, count, &c->ImageSide);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemCopyNvmRecords error", status);
            return status;
        }
    }
    // Ranges that could not be worked out cannot be looked up: the comparison ends.
    status = _VemPrepareExcludedWordsArrays(c->Adapter, &c->Work, c->ImageSide, c->AdapterSide, count);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemPrepareExcludedWordsArrays error", status);
    }
    return status;
}

VEM_STATUS _VemEepromReadAdapter(VEM_EEPROM_COMPARISON* c) {
    KOR_STATUS status = KorGetEepromSize(c->Adapter, &c->AdapterCount);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("ReadEepromSize error", status);
        return VEM_DEVICE_ERROR;
    }
    c->AdapterWords = static_cast<uint16_t*>(KOR_ALLOCATE((c->AdapterCount + 1u) * sizeof(uint16_t)));
    if (c->AdapterWords == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    status = KorReadEepromBuffer16(c->Adapter, 0, c->AdapterCount, c->AdapterWords);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadEepromBuffer16 error", status);
        return VEM_DEVICE_ERROR;
    }
    return VEM_SUCCESS;
}

void _VemEepromLogArea(uint32_t start, uint32_t end) {
    VemLogMessage(VEM_LOG_INFO, "\n");
    VemLogMessage(VEM_LOG_INFO, "Image difference area starts at offset 0x%X [size=0x%X].\n", start, end - start);
}

// The comparison loop over n words. *required is set when the "update is required" line
// was written.
VEM_STATUS _VemEepromCompareWords(VEM_EEPROM_COMPARISON* c, uint32_t n, VEM_PROGRESS_CALLBACK progress,
                                  bool* required) {
    VEM_STATUS result = VEM_SUCCESS;
    bool areaOpen = false;
    uint32_t areaStart = 0;
    uint32_t i = 0;
    for (; i < n; i++) {
        if (progress != nullptr && _VemEepromProgressDue(i, n)) {
            progress((i + 1u) * 100u / n);
        }
        uint16_t word = 0;
        const VEM_STATUS read = _VemGetImageValue16(&c->Work, i, &word);
        if (read != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetImageValue16 error", read);
            return read;
        }
        const uint16_t adapterWord = c->AdapterWords[i];
        if (word == adapterWord) {
            if (areaOpen) {
                _VemEepromLogArea(areaStart, i);
                areaOpen = false;
            }
            continue;
        }
        if (c->DebugMode) {
            // A difference inside an excluded range moves on to the range's end.
            if (_VemSkipExcludedRecordsFromVerification(c->AdapterWords, c->AdapterSide, c->ImageSide, &i, word,
                                                        c->Count) == VEM_SUCCESS) {
                continue;
            }
            if (c->FullVerify) {
                if (!areaOpen) {
                    areaOpen = true;
                    areaStart = i;
                }
                result = VEM_VERIFY_CONTENTS_DIFFER;
                continue;
            }
        }
        VemLogMessage(VEM_LOG_INFO, "\n");
        VemLogMessage(VEM_LOG_INFO, "Difference found at offset 0x%X [Device=0x%X, Buffer=0x%X] - update required.\n",
                      i, adapterWord, word);
        VemLogMessage(VEM_LOG_INFO, "\t%s update is required.\n", c->Name);
        *required = true;
        return VEM_VERIFY_CONTENTS_DIFFER;
    }
    if (areaOpen) {
        _VemEepromLogArea(areaStart, n);
    }
    if (progress != nullptr) {
        progress(100);
    }
    VemEndProgress();
    return result;
}

VEM_STATUS _VemEepromCompare(VEM_EEPROM_COMPARISON* c, const VEM_NVM_LOCATION* exclude, uint32_t count,
                             VEM_PROGRESS_CALLBACK progress, const VEM_IMAGE_HANDLE& image, bool* required) {
    VEM_STATUS status = _VemEepromWorkImage(c, image);
    if (status == VEM_SUCCESS) {
        status = _VemEepromExcludedWords(c, exclude, count);
    }
    if (status == VEM_SUCCESS) {
        status = _VemEepromReadAdapter(c);
    }
    if (status != VEM_SUCCESS) {
        return status;
    }
    uint32_t imageWords = c->Work.PayloadSize;
    if (c->Work.ImageType == VEM_IMAGE_SR_MODULE) {
        imageWords /= 2;
    }
    const uint32_t adapterWords = c->AdapterCount;
    uint32_t n = imageWords;
    if (imageWords > adapterWords) {
        VemLogMessage(VEM_LOG_INFO,
                      "EEPROM image size is bigger than physical EEPROM size (Device=%d, Buffer=%d), FF's padding used "
                      "for comparison.\n",
                      adapterWords, imageWords);
        // Above the adapter's words the image must be padding; its last word is not looked at.
        for (uint32_t i = adapterWords; i + 1 < imageWords; i++) {
            uint16_t word = 0;
            status = _VemGetImageValue16(&c->Work, i, &word);
            if (status != VEM_SUCCESS) {
                VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
                return status;
            }
            if (word != 0xFFFF) {
                VemLogMessage(VEM_LOG_ERROR,
                              "Verification failed: Buffer isn't padded with 0xFF's above Device EEPROM size.\n");
                return VEM_VERIFY_CONTENTS_DIFFER;
            }
        }
        n = adapterWords;
    } else if (imageWords < adapterWords) {
        VemLogMessage(VEM_LOG_INFO, "EEPROM image size is smaller than physical EEPROM size (Device=%d, Buffer=%d).\n",
                      adapterWords, imageWords);
    }
    if (n == 0) {
        if (progress != nullptr) {
            progress(100);
        }
        VemEndProgress();
        return VEM_SUCCESS;
    }
    return _VemEepromCompareWords(c, n, progress, required);
}

}  // namespace

uint32_t _VemGetVerificationExcludeKind() {
    return VemAreOptionFlagsSet(VEM_OPTION_RESET_USER_SETTINGS) ? (VEM_EXCLUDE_EXCLUDED | VEM_EXCLUDE_MINIMAL)
                                                                : VEM_EXCLUDE_EXCLUDED;
}

VEM_STATUS _VemPrepareExcludedWordsArrays(KOR_ADAPTER_HANDLE adapter, VEM_IMAGE_HANDLE* image,
                                          VEM_NVM_LOCATION* imageSide, VEM_NVM_LOCATION* adapterSide, uint32_t count) {
    if (count == 0 || adapterSide == nullptr) {
        VemDebugTrace("ExcludedArray is empty.\n");
        return VEM_SUCCESS;
    }
    for (uint32_t i = 0; i < count; i++) {
        adapterSide[i].Attribute |= VEM_PRESERVE_ATTR_GET_PARAMETERS;
        if (imageSide != nullptr) {
            imageSide[i].Attribute |= VEM_PRESERVE_ATTR_GET_PARAMETERS;
        }
    }
    const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(adapter);
    const VEM_STATUS status = _VemGetModulesVerificationParameters(&source, image, adapterSide, imageSide, count);
    if (status == VEM_STATUS_OUT_OF_RANGE) {
        VEM_TRACE_FAILURE("_VemGetModulesVerificationParameters error", status);
        return status;
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetModulesVerificationParameters error", status);
        return VEM_VERIFY_CONTENTS_DIFFER;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemSkipExcludedRecordsFromVerification(const uint16_t* adapterWords, const VEM_NVM_LOCATION* adapterSide,
                                                   const VEM_NVM_LOCATION* imageSide, uint32_t* index,
                                                   uint16_t imageWord, uint32_t count) {
    if (count == 0 || adapterSide == nullptr || index == nullptr) {
        VemDebugTrace("ExcludedArray is empty.\n");
        return VEM_VERIFY_CONTENTS_DIFFER;
    }
    const uint32_t at = *index;
    for (uint32_t i = 0; i < count; i++) {
        const VEM_NVM_LOCATION* sides[2] = {adapterSide + i, imageSide != nullptr ? imageSide + i : nullptr};
        for (const VEM_NVM_LOCATION* record : sides) {
            if (record == nullptr || record->Size == 0) {
                continue;
            }
            const uint64_t last = (uint64_t)record->Offset1 + record->Size - 1u;
            if (at < record->Offset1 || at > last) {
                continue;
            }
            VemLogMessage(VEM_LOG_INFO,
                          "\nDifference was found at offset 0x%X [Device=0x%X, Buffer=0x%X]. Skipping module "
                          "verification [Start offset=0x%X, Size=0x%X].\n",
                          at, adapterWords != nullptr ? adapterWords[at] : 0u, imageWord, record->Offset1,
                          record->Size);
            *index = (uint32_t)last;
            return VEM_SUCCESS;
        }
    }
    return VEM_VERIFY_CONTENTS_DIFFER;
}

VEM_STATUS _VemCompareEeprom(KOR_ADAPTER_HANDLE adapter, const VEM_NVM_LOCATION* exclude, uint32_t count,
                             VEM_PROGRESS_CALLBACK progress, VEM_IMAGE_HANDLE image) {
    if (adapter == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    VEM_EEPROM_COMPARISON c = {};
    c.Adapter = adapter;
    c.Name = _VemEepromName(adapter);
    bool required = false;
    const VEM_STATUS status = _VemEepromCompare(&c, exclude, count, progress, image, &required);
    if (status != VEM_SUCCESS && c.FullVerify && !required) {
        VemLogMessage(VEM_LOG_INFO, "\t%s update is required.\n", c.Name);
    }
    _VemEepromFreeComparison(&c);
    return status;
}

VEM_STATUS _VemVerifyEeprom(VEM_DEVICE* device, VEM_LIST* map, VEM_IMAGE_HANDLE image) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    const bool shadowRam = _VemIsShadowRamSupported(device);
    const char* stepName = shadowRam ? "Shadow RAM" : "EEPROM";
    const char* requirementName = shadowRam ? "NVM" : "EEPROM";
    const bool enabled = _VemIsEepromOrShadowRamSupported(device);
    const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(handle);
    VEM_NVM_LOCATION* exclude = nullptr;
    uint32_t count = 0;
    const uint32_t kind = _VemGetVerificationExcludeKind();
    VEM_STATUS status = _VemGetNvmExcludeArray(&source, &image, map, &exclude, &count, kind);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmExcludeArray error", status);
        KOR_FREE(exclude);
        return status;
    }
    VEM_MODULE_STATE& module = device->EepromModule.ModuleState;
    const VEM_STATUS vpd = _VemVerifyVpd(device, map, &image);
    if (vpd == VEM_VPD_FIELD_ABSENT) {
        VEM_TRACE_FAILURE("_VemVerifyVpd error", vpd);
        module.State = VEM_MODULE_UPDATE_REQUIRED;
    } else if (vpd != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemVerifyVpd error", vpd);
        VemLogMessage(VEM_LOG_INFO, "\t%s update is required.\n", requirementName);
        module.State = VEM_MODULE_UPDATE_REQUIRED;
    } else {
        _VemLogModuleStep(VEM_LOG_INFO, stepName, "verification", "started", enabled);
        status = _VemCompareEeprom(handle, exclude, count, VemShowProgress, image);
        _VemLogModuleStep(VEM_LOG_INFO, stepName, "verification", "finished", enabled);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemCompareEeprom error", status);
            module.State = VEM_MODULE_UPDATE_REQUIRED;
        } else {
            VemLogMessage(VEM_LOG_INFO, "\t%s is up to date.\n", stepName);
            VemSetStateAndReason(&module, VemMakeStateAndReason(VEM_MODULE_SKIPPED, VEM_SKIP_SAME_VERSION));
        }
    }
    if (shadowRam) {
        // On a shadow-RAM adapter the words belong to the NVM module.
        device->NvmModule.ModuleState.State = module.State;
        device->NvmModule.ModuleState.Reason = module.Reason;
        module = VEM_MODULE_STATE{};
    }
    KOR_FREE(exclude);
    return status;
}
