// The option ROM as an NVM image carries it: the device's option ROM copied into an image so
// that an NVM update keeps it, the option-ROM module taken out of the NVM image file, and the
// image's word that says whether its option ROM is enabled.
#include <cstring>

#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_orom_update.h"

namespace {

constexpr VEM_STATUS kVemBufferTooSmall = 161;

}  // namespace

VEM_STATUS _VemPreserveOrom(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image) {
    if (device == nullptr || image == nullptr || image->Payload == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    if (adapter == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_OROM_DEVICE_ERROR;
    }
    uint8_t* area = nullptr;
    uint32_t areaSize = 0;
    VEM_STATUS status = _VemReadOromImage(adapter, &area, &areaSize);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadOromImage error", status);
        return status;
    }
    uint32_t offset = 0;
    status = _VemGetOromOffset(device, image, &offset);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetOromOffset error", status);
    } else if (offset >= image->PayloadSize) {
        VEM_TRACE_FAILURE("Option-ROM offset beyond the image", VEM_STATUS_OUT_OF_RANGE);
        status = VEM_STATUS_OUT_OF_RANGE;
    } else if ((status = _VemMakeImageHandleWritable(image)) != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemMakeImageHandleWritable error", status);
    } else {
        const uint32_t room = image->PayloadSize - offset;
        memcpy(image->Payload + offset, area, areaSize < room ? areaSize : room);
    }
    KOR_FREE(area);
    return status;
}

VEM_STATUS _VemGetOromFromNvmImage(VEM_DEVICE* device, uint8_t* destination, uint32_t* size) {
    if (device == nullptr || destination == nullptr || size == nullptr || device->NvmModule.ImagePath[0] == '\0') {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    if (adapter == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_OROM_DEVICE_ERROR;
    }
    VEM_IMAGE_HANDLE image = {};
    VEM_STATUS status = _VemCreateImage(device, device->NvmModule.ImagePath, VEM_IMAGE_KIND_NVM, &image);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCreateImage error", status);
        return status;
    }
    uint32_t moduleSize = 0;
    uint32_t offset = 0;
    const KOR_STATUS sized = KorGetFlashModuleSizeFromBuffer(adapter, KOR_FLASH_MODULE_OPTION_ROM, image.Payload,
                                                             image.PayloadSize, &moduleSize);
    if (sized != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetFlashModuleSizeFromBuffer error", sized);
        status = VEM_OROM_DEVICE_ERROR;
    } else if ((status = _VemGetOromOffset(device, &image, &offset)) != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetOromOffset error", status);
    } else if (offset > image.PayloadSize || moduleSize > image.PayloadSize - offset) {
        VEM_TRACE_FAILURE("Option-ROM module beyond the image", VEM_STATUS_OUT_OF_RANGE);
        status = VEM_STATUS_OUT_OF_RANGE;
    } else if (moduleSize > *size) {
        VEM_TRACE_FAILURE("Option-ROM module larger than the buffer", kVemBufferTooSmall);
        status = kVemBufferTooSmall;
    } else {
        memcpy(destination, image.Payload + offset, moduleSize);
        *size = moduleSize;
    }
    _VemReleaseImageHandle(&image);
    return status;
}

VEM_STATUS _VemValidateImageOromSupport(VEM_DEVICE* device, const VEM_IMAGE_HANDLE* image, uint32_t wordIndex,
                                        bool* enabled) {
    if (device == nullptr || image == nullptr || enabled == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *enabled = false;
    uint16_t word = 0;
    const VEM_STATUS status = _VemGetImageValue16(image, wordIndex, &word);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
        return status;
    }
    *enabled = word != 0xFFFF && (word & ZOR_LOM_BIT) == 0;
    return VEM_SUCCESS;
}
