// The EEPROM image an update writes: the configured EEPROM image file with the adapter's own
// words carried over (preserve rules, the EEPROM map's PRESERVE, VPD and OVERWRITE records,
// and the user's settings file).
#include <cstring>

#include "core/vem_options.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_eeprom.h"
#include "preserve/vem_preserve.h"

VEM_STATUS _VemReadEepromImageFile(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image) {
    const char* path = device->EepromModule.ImagePath;
    uint32_t size = 0;
    VEM_STATUS status = _VemReadImageFromFile(device, path, VEM_IMAGE_KIND_EEPROM, nullptr, &size);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadImageFromFile error", status);
        return status;
    }
    if (size < 2) {
        VEM_TRACE_FAILURE("EEPROM image file holds no word", VEM_STATUS_FILE_ERROR);
        return VEM_STATUS_FILE_ERROR;
    }
    auto* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(size));
    if (buffer == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    status = _VemReadImageFromFile(device, path, VEM_IMAGE_KIND_EEPROM, buffer, &size);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadImageFromFile error", status);
        KOR_FREE(buffer);
        return status;
    }
    *image = VEM_IMAGE_HANDLE{};
    image->ImageType = VEM_IMAGE_EEPROM;
    image->Buffer = buffer;
    image->BufferSize = size;
    image->Payload = buffer;
    image->PayloadSize = size / 2;
    return VEM_SUCCESS;
}

namespace {

// Carries the adapter's words over into the image; `fileCopy` is the file image untouched.
VEM_STATUS _VemEepromPreserve(VEM_DEVICE* device, KOR_ADAPTER_HANDLE handle, const VEM_LIST* map,
                              VEM_IMAGE_HANDLE* fileCopy, VEM_IMAGE_HANDLE* image) {
    const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(handle);
    VEM_NVM_LOCATION* imageSide = nullptr;
    VEM_NVM_LOCATION* adapterSide = nullptr;
    VEM_NVM_LOCATION* mapSide = nullptr;
    uint32_t imageCount = 0;
    uint32_t adapterCount = 0;
    uint32_t mapCount = 0;
    VEM_STATUS status =
        _VemGetPreserveArrayCopies(&source, image, &imageSide, &imageCount, &adapterSide, &adapterCount);
    if (status == VEM_SUCCESS && map != nullptr) {
        status = _VemGetEepromOffsetsFromList(map, VEM_NVMMAP_ID_PRESERVE, &mapSide, &mapCount);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetEepromOffsetsFromList error", status);
        }
    }
    if (status == VEM_SUCCESS && imageCount != 0) {
        status = _VemPreserveNvm(&source, image, imageSide, imageCount, adapterSide, adapterCount);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemPreserveNvm error", status);
        }
    }
    if (status == VEM_SUCCESS && mapCount != 0) {
        status = _VemPreserveNvm(&source, image, mapSide, mapCount, nullptr, 0);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemPreserveNvm error", status);
        }
    }
    if (status == VEM_SUCCESS && map != nullptr) {
        status = _VemOverwriteVpdFields(device, map, fileCopy, image);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemOverwriteVpdFields error", status);
        }
    }
    if (status == VEM_SUCCESS && map != nullptr) {
        status = _VemOverwriteNvm(&source, map, fileCopy, image);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemOverwriteNvm error", status);
        }
    }
    if (status == VEM_SUCCESS) {
        status = _VemEepromUserSettings(handle, device->EepromModule.SettingsPath, image, imageSide, imageCount);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemEepromUserSettings error", status);
        }
    }
    KOR_FREE(imageSide);
    KOR_FREE(adapterSide);
    KOR_FREE(mapSide);
    return status;
}

}  // namespace

VEM_STATUS _VemCreateEepromImage(VEM_DEVICE* device, VEM_LIST* map, VEM_IMAGE_HANDLE* image) {
    if (device == nullptr || image == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    VEM_STATUS status = _VemReadEepromImageFile(device, image);
    if (status != VEM_SUCCESS) {
        return status;
    }
    // The untouched file image, from which the overwrite steps read.
    const uint32_t copyBytes = image->BufferSize & ~1u;
    auto* copyBuffer = static_cast<uint8_t*>(KOR_ALLOCATE(copyBytes));
    if (copyBuffer == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        _VemReleaseImageHandle(image);
        return VEM_STATUS_NO_MEMORY;
    }
    memcpy(copyBuffer, image->Payload, copyBytes);
    VEM_IMAGE_HANDLE fileCopy = *image;
    fileCopy.Buffer = copyBuffer;
    fileCopy.BufferSize = copyBytes;
    fileCopy.Payload = copyBuffer;

    if (VemAreOptionFlagsSet(VEM_OPTION_ROLLBACK)) {
        VemDebugTrace("\tRollback mode - skip preserve\n");
    } else {
        status = _VemEepromPreserve(device, handle, map, &fileCopy, image);
    }
    KOR_FREE(copyBuffer);
    if (status != VEM_SUCCESS) {
        // A half-preserved image is never handed out.
        _VemReleaseImageHandle(image);
    }
    return status;
}

VEM_STATUS _VemEepromUserSettings(KOR_ADAPTER_HANDLE adapter, const char* path, VEM_IMAGE_HANDLE* image,
                                  const VEM_NVM_LOCATION* preserve, uint32_t count) {
    if (path == nullptr || path[0] == '\0') {
        return VEM_SUCCESS;
    }
    if (image == nullptr || image->Payload == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    // A shadow-RAM module is edited as words and stored back as little-endian bytes.
    const bool bytes = image->ImageType == VEM_IMAGE_SR_MODULE;
    if (bytes) {
        _VemConvertImageToWords(image->Payload, image->PayloadSize);
        image->ImageType = VEM_IMAGE_EEPROM;
        image->PayloadSize /= 2;
    }
    uint32_t size = 0;
    auto* settings = static_cast<VEM_USER_SETTING*>(
        _VemAllocArrayBuffer(path, VEM_FILE_KIND_USER_SETTINGS, sizeof(VEM_USER_SETTING), &size));
    VEM_STATUS status = VEM_SUCCESS;
    if (settings == nullptr) {
        VEM_TRACE_FAILURE("_VemAllocArrayBuffer error", VEM_UPDATE_ERROR);
        status = VEM_UPDATE_ERROR;
    } else {
        const uint32_t records = size / (uint32_t)sizeof(VEM_USER_SETTING);
        if (_VemReadUserSettingsFromFile(path, settings, records) != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemReadUserSettingsFromFile error", VEM_UPDATE_ERROR);
            status = VEM_UPDATE_ERROR;
        }
        const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(adapter);
        for (uint32_t i = 0; status == VEM_SUCCESS && i < records; i++) {
            const VEM_USER_SETTING& setting = settings[i];
            if (!_VemIsEepromAddressPreserved(&source, setting.Offset,
                                              reinterpret_cast<const uint16_t*>(image->Payload), image->PayloadSize,
                                              preserve, count)) {
                VemLogMessage(VEM_LOG_INFO, "User settings EEPROM address (0x%X) not valid.\n", setting.Offset);
                continue;
            }
            status = _VemSetImageValue16(image, setting.Offset, setting.Value);
            if (status != VEM_SUCCESS) {
                VEM_TRACE_FAILURE("_VemSetImageValue16 error", status);
            }
        }
        KOR_FREE(settings);
    }
    if (bytes) {
        _VemConvertWordsToLittleEndian(image->Payload, image->PayloadSize);
    }
    return status;
}

VEM_STATUS _VemGetPreserveArrayCopies(const VEM_NVM_SOURCE* source, const VEM_IMAGE_HANDLE* image,
                                      VEM_NVM_LOCATION** imageSide, uint32_t* imageCount,
                                      VEM_NVM_LOCATION** adapterSide, uint32_t* adapterCount) {
    if (VemAreOptionFlagsSet(VEM_OPTION_RESET_USER_SETTINGS)) {
        const VEM_STATUS status =
            _VemGetMinNvmPreserveArray(source, image, imageSide, imageCount, adapterSide, adapterCount);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetMinNvmPreserveArray error", status);
        }
        return status;
    }
    VEM_PRESERVE_ARRAY imageRules = {};
    VEM_PRESERVE_ARRAY adapterRules = {};
    VEM_STATUS status = _VemGetNvmPreserveArray(source, image, &imageRules, imageCount, &adapterRules, adapterCount);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmPreserveArray error", status);
        _VemFreeNvmArrays(&imageRules, &adapterRules);
        return status;
    }
    // Own copies whatever the arrays were, so that the caller frees them one way.
    status = _VemCopyNvmRecords(imageRules.Records, *imageCount, imageSide);
    if (status == VEM_SUCCESS) {
        status = _VemCopyNvmRecords(adapterRules.Records, *adapterCount, adapterSide);
    }
    _VemFreeNvmArrays(&imageRules, &adapterRules);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCopyNvmRecords error", status);
        KOR_FREE(*imageSide);
        *imageSide = nullptr;
    }
    return status;
}
