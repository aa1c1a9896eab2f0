// The device's NVM image as an update uses it: built once, on first use, from the image file
// the configuration names, and kept in the device record for the rest of the run, so that the
// inventory, the checks and the write all see the same bytes without reading the file again.
#include "adapters/vem_kfo.h"
#include "images/vem_images.h"
#include "log/vem_log.h"
#include "log/vem_result_codes.h"
#include "messages/vem_messages.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_eeprom.h"
#include "nvmmap/vem_nvmmap.h"

VEM_STATUS _VemReadDeviceNvmMap(const VEM_DEVICE* device, VEM_LIST* map) {
    VemListInitialize(map);
    if (device->NvmMapPath[0] == '\0') {
        return VEM_SUCCESS;
    }
    const VEM_STATUS status = _VemReadNvmMapFile(device->NvmMapPath, map);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadNvmMapFile error", status);
    }
    return status;
}

VEM_STATUS _VemGetNvmImage(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image) {
    if (device == nullptr || image == nullptr) {
        VEM_TRACE_FAILURE("Invalid argument", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (device->EepromModule.ImagePath[0] != '\0') {
        if (device->EepromModule.Image.Buffer != nullptr) {
            *image = device->EepromModule.Image;
            return VEM_SUCCESS;
        }
        // The map's records are applied to the EEPROM image as to a flash image: a map that
        // names words to keep or to overwrite must shape every image written from this file.
        VEM_LIST map;
        VEM_STATUS status = _VemReadDeviceNvmMap(device, &map);
        if (status == VEM_SUCCESS) {
            VEM_IMAGE_HANDLE built = {};
            status = _VemCreateEepromImage(device, &map, &built);
            if (status == VEM_SUCCESS) {
                device->EepromModule.Image = built;
                *image = built;
            } else {
                VEM_TRACE_FAILURE("_VemCreateEepromImage error", status);
                _VemReleaseImageHandle(&built);
            }
        }
        _VemFreeNvmMapList(&map);
        return status;
    }
    if (device->NvmModule.ImagePath[0] == '\0') {
        VEM_TRACE_FAILURE("No NVM image configured", VEM_NO_NVM_IMAGE_CONFIGURED);
        return VEM_NO_NVM_IMAGE_CONFIGURED;
    }
    if (device->NvmModule.Image.Buffer != nullptr) {
        *image = device->NvmModule.Image;
        return VEM_SUCCESS;
    }
    VEM_LIST map;
    VEM_STATUS status = _VemReadDeviceNvmMap(device, &map);
    if (status == VEM_SUCCESS) {
        // The family builds into a handle of its own; only an image it accepted is kept.
        VEM_IMAGE_HANDLE built = {};
        status = _VemCreateNvmImage(device, &map, &built);
        if (status == VEM_SUCCESS || status == VEM_RECOVERY_ERROR) {
            // A built image of its own (preserved for this device) is shared from here on, so
            // that the copies the checks make of the device record refer to it instead of
            // copying it; a step that edits it makes it writable first.
            if (built.Buffer != nullptr) {
                _VemShareImageBytes(built.Buffer, built.BufferSize);
            }
            device->NvmModule.Image = built;
            *image = built;
        } else {
            VEM_TRACE_FAILURE("_VemCreateNvmImage error", status);
            _VemReleaseImageHandle(&built);
        }
    }
    _VemFreeNvmMapList(&map);
    return status;
}
