// The ID EEPROM image an update writes, read from the file the configuration names.
#include "modules/vem_ideeprom_image.h"

#include "kor_os.h"
#include "log/vem_log.h"

VEM_STATUS _VemCreateIdeepromImage(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image) {
    if (device == nullptr || image == nullptr || image->Buffer != nullptr) {
        VEM_TRACE_FAILURE("Invalid argument", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    const char* path = device->IdeepromModule.ImagePath;
    uint32_t size = 0;
    VEM_STATUS status = _VemReadImageFromFile(device, path, VEM_IMAGE_KIND_BINARY, nullptr, &size);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadImageFromFile error", status);
        return status;
    }
    if (size == 0) {
        VEM_TRACE_FAILURE("_VemReadImageFromFile error", VEM_STATUS_FILE_ERROR);
        return VEM_STATUS_FILE_ERROR;
    }
    uint8_t* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(size));
    if (buffer == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    status = _VemReadImageFromFile(device, path, VEM_IMAGE_KIND_BINARY, buffer, &size);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadImageFromFile error", status);
        KOR_FREE(buffer);
        return status;
    }
    status = _VemInitializeImageHandle(device, VEM_IMAGE_ID_EEPROM, buffer, size, image);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemInitializeImageHandle error", status);
        _VemReleaseImageHandle(image);
    }
    return status;
}
