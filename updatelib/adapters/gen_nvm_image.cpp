// The two NVM images of a family with one NVM bank: the package's image as checked, which the
// device record keeps and shares read-only for the whole run, and the image with the
// adapter's own settings carried over, built where the device is written or compared and
// released after, so that a host of many adapters holds one package image and at most one
// device image at a time.
#include "adapters/vem_gen_update.h"
#include "images/vem_images.h"
#include "log/vem_log.h"
#include "log/vem_result_codes.h"
#include "messages/vem_messages.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_eeprom.h"
#include "nvmmap/vem_nvmmap.h"

namespace {

// Whether the device's image is built by the one-bank preservation (its slot 1 outside
// recovery mode); only then does the record keep the package's image instead.
bool _VemGenBuildsItsOwnImage(const VEM_DEVICE* device) {
    return device->KfoFunctions.VemFuncCreateNvmImage == _VemGenCreateNvmImage;
}

bool _VemGenTakesEepromFile(const VEM_DEVICE* device) { return device->EepromModule.ImagePath[0] != '\0'; }

// The package's image into the record's handle: the file's EEPROM words, or the NVM image
// file checked for the adapter. Only a whole image is kept, shared.
VEM_STATUS _VemGenKeepPackageImage(VEM_DEVICE* device, VEM_IMAGE_HANDLE* kept) {
    VEM_IMAGE_HANDLE built = {};
    VEM_STATUS status = VEM_SUCCESS;
    if (_VemGenTakesEepromFile(device)) {
        status = _VemReadEepromImageFile(device, &built);
    } else {
        status = _VemGenCheckNvmImage(device, &built);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGenCheckNvmImage error", status);
        }
    }
    if (status != VEM_SUCCESS) {
        _VemReleaseImageHandle(&built);
        return status;
    }
    // Shared, the records' copies (the availability check's) refer to it instead of copying it.
    if (built.Buffer != nullptr) {
        _VemShareImageBytes(built.Buffer, built.BufferSize);
    }
    *kept = built;
    return VEM_SUCCESS;
}

}  // namespace

VEM_STATUS _VemGenGetPackageNvmImage(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image) {
    if (device == nullptr || image == nullptr) {
        VEM_TRACE_FAILURE("Invalid argument", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (!_VemGenBuildsItsOwnImage(device)) {
        return _VemGetNvmImage(device, image);
    }
    const bool eeprom = _VemGenTakesEepromFile(device);
    if (!eeprom && device->NvmModule.ImagePath[0] == '\0') {
        VEM_TRACE_FAILURE("No NVM image configured", VEM_NO_NVM_IMAGE_CONFIGURED);
        return VEM_NO_NVM_IMAGE_CONFIGURED;
    }
    VEM_IMAGE_HANDLE* kept = eeprom ? &device->EepromModule.Image : &device->NvmModule.Image;
    if (kept->Buffer != nullptr) {
        *image = *kept;
        return VEM_SUCCESS;
    }
    VEM_LIST map;
    VEM_STATUS status = _VemReadDeviceNvmMap(device, &map);
    _VemFreeNvmMapList(&map);
    if (status == VEM_SUCCESS) {
        status = _VemGenKeepPackageImage(device, kept);
    }
    if (status == VEM_SUCCESS) {
        *image = *kept;
    }
    return status;
}

VEM_STATUS _VemGenBuildDeviceNvmImage(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image) {
    if (device == nullptr || image == nullptr) {
        VEM_TRACE_FAILURE("Invalid argument", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    *image = VEM_IMAGE_HANDLE{};
    if (!_VemGenBuildsItsOwnImage(device)) {
        VEM_IMAGE_HANDLE kept = {};
        const VEM_STATUS status = _VemGetNvmImage(device, &kept);
        if (status != VEM_SUCCESS && status != VEM_RECOVERY_ERROR) {
            return status;
        }
        const VEM_STATUS copied = _VemCopyImageHandle(image, &kept);
        if (copied != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemCopyImageHandle error", copied);
            return copied;
        }
        return status;
    }
    VEM_IMAGE_HANDLE package = {};
    VEM_STATUS status = VEM_SUCCESS;
    const bool eeprom = _VemGenTakesEepromFile(device);
    if (!eeprom && (status = _VemGenGetPackageNvmImage(device, &package)) != VEM_SUCCESS) {
        return status;
    }
    VEM_LIST map;
    status = _VemReadDeviceNvmMap(device, &map);
    if (status == VEM_SUCCESS && eeprom) {
        status = _VemCreateEepromImage(device, &map, image);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemCreateEepromImage error", status);
        }
    } else if (status == VEM_SUCCESS && (status = _VemCopyImageHandle(image, &package)) == VEM_SUCCESS) {
        // The package's image stays as it is: the map's overwrite records read from it.
        status = _VemGenPreserveNvmImage(device, &map, image, &package);
    }
    _VemFreeNvmMapList(&map);
    if (status != VEM_SUCCESS) {
        _VemReleaseImageHandle(image);
    }
    return status;
}
