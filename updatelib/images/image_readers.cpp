// The binary and FLB image readers, and image handles made from an image file.
#include <cstring>

#include "images_internal.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "readers/vem_readers.h"
#include "vem_images.h"

namespace {

// The image format library's FLB services, when one is installed.
VEM_FLB_IMAGE_LIBRARY gVemFlbLibrary;
bool gVemFlbLibraryInstalled;

// Size query or copy of one image out of the FLB buffer through the image library.
VEM_STATUS _VemExtractFlbImage(const VEM_DEVICE* device, const uint8_t* flb, uint32_t length, uint32_t kind,
                               uint32_t phyIndex, uint8_t* buffer, uint32_t* size) {
    bool phy = kind == VEM_IMAGE_KIND_PHY_NVM;
    if (!gVemFlbLibraryInstalled ||
        (phy ? gVemFlbLibrary.GetPhyNvmImageSize == nullptr || gVemFlbLibrary.ReadPhyNvmFromFlb == nullptr
             : gVemFlbLibrary.GetNvmImageSize == nullptr || gVemFlbLibrary.ReadNvmFromFlb == nullptr)) {
        VEM_TRACE_FAILURE("FLB image library not available", VEM_STATUS_NOT_SUPPORTED);
        return VEM_STATUS_NOT_SUPPORTED;
    }
    uint32_t imageSize = 0;
    VEM_STATUS status = phy ? gVemFlbLibrary.GetPhyNvmImageSize(device, flb, length, phyIndex, &imageSize)
                            : gVemFlbLibrary.GetNvmImageSize(device, flb, length, &imageSize);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    if (imageSize == 0) {
        return VEM_STATUS_IMAGE_NOT_FOUND;
    }
    if (buffer == nullptr) {
        *size = imageSize;
        return VEM_STATUS_SUCCESS;
    }
    if (imageSize > *size) {
        VemDebugTrace("Image exceeds buffer size\n");
        return VEM_STATUS_FILE_ERROR;
    }
    status = phy ? gVemFlbLibrary.ReadPhyNvmFromFlb(device, flb, length, phyIndex, buffer, imageSize)
                 : gVemFlbLibrary.ReadNvmFromFlb(device, flb, length, buffer, imageSize);
    if (status != VEM_STATUS_SUCCESS) {
        return VEM_STATUS_IMAGE_NOT_FOUND;
    }
    *size = imageSize;
    return VEM_STATUS_SUCCESS;
}

}  // namespace

VEM_STATUS _VemGetOpenFileLength(FILE* file, uint32_t* length) {
    if (fseek(file, 0, SEEK_END) != 0) {
        VEM_TRACE_FAILURE("fseek error", VEM_STATUS_FILE_ERROR);
        return VEM_STATUS_FILE_ERROR;
    }
    long end = ftell(file);
    if (end < 0 || (unsigned long)end > UINT32_MAX || fseek(file, 0, SEEK_SET) != 0) {
        VEM_TRACE_FAILURE("ftell error", VEM_STATUS_FILE_ERROR);
        return VEM_STATUS_FILE_ERROR;
    }
    *length = (uint32_t)end;
    return VEM_STATUS_SUCCESS;
}

void _VemSetFlbImageLibrary(const VEM_FLB_IMAGE_LIBRARY* library) {
    gVemFlbLibraryInstalled = library != nullptr;
    gVemFlbLibrary = library != nullptr ? *library : VEM_FLB_IMAGE_LIBRARY{};
}

VEM_STATUS _VemReadImageFromBin(const char* path, uint8_t* buffer, uint32_t* size) {
    if (path == nullptr || size == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    const VEM_STATUS status = _VemAcquireImageFile(path, &bytes, &length);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemAcquireImageFile error", status);
        return status == VEM_STATUS_NO_MEMORY ? status : VEM_STATUS_FILE_ERROR;
    }
    if (buffer == nullptr) {
        *size = length;
    } else {
        *size = *size < length ? *size : length;
        if (*size != 0) {
            memcpy(buffer, bytes, *size);
        }
    }
    _VemReleaseImageFile(bytes);
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemReadImageFromFlb(const VEM_DEVICE* device, const char* path, uint32_t kind, uint32_t phyIndex,
                                uint8_t* buffer, uint32_t* size) {
    if (path == nullptr || size == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const uint8_t* flb = nullptr;
    uint32_t length = 0;
    VEM_STATUS status = _VemAcquireImageFile(path, &flb, &length);
    if (status != VEM_STATUS_SUCCESS) {
        if (status != VEM_STATUS_NO_MEMORY) {
            VemLogMessage(VEM_LOG_ERROR, "Can't open file %s.\n", path);
        }
        return status;
    }
    if (length == 0) {
        status = VEM_STATUS_IMAGE_NOT_FOUND;
    } else if (kind == VEM_IMAGE_KIND_EEPROM || kind == VEM_IMAGE_KIND_NVM || kind == VEM_IMAGE_KIND_PHY_NVM) {
        status = _VemExtractFlbImage(device, flb, length, kind, phyIndex, buffer, size);
    } else {
        *size = 0;
    }
    _VemReleaseImageFile(flb);
    return status;
}

VEM_STATUS _VemCreateImage(const VEM_DEVICE* device, const char* path, uint32_t kind, VEM_IMAGE_HANDLE* handle) {
    if (handle == nullptr || handle->Buffer != nullptr || path == nullptr || path[0] == '\0') {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (_VemRefuseOversizedImageFile(device, path, kind) != VEM_STATUS_SUCCESS) {
        _VemImageRefusal("Failed to load %s. Please verify if the file is valid.\n", path);
        return VEM_STATUS_FILE_ERROR;
    }
    // The file is held from here on, so that it is read once whichever reader serves the kind.
    const uint8_t* file = nullptr;
    uint32_t length = 0;
    VEM_STATUS status = _VemAcquireImageFile(path, &file, &length);
    if (status == VEM_STATUS_NO_MEMORY) {
        return status;
    }
    if (status != VEM_STATUS_SUCCESS) {
        VemLogMessage(VEM_LOG_ERROR, "Failed to load %s. Please verify if the file is valid.\n", path);
        return VEM_STATUS_FILE_ERROR;
    }
    if (_VemImageKindReadsFileAsIs(kind, _VemFileTypeOfBytes(file, length))) {
        if (length == 0) {
            VEM_TRACE_FAILURE("Image file holds no data", VEM_STATUS_FILE_ERROR);
            _VemReleaseImageFile(file);
            return VEM_STATUS_FILE_ERROR;
        }
        // The handle becomes the holder of the file's bytes.
        status = _VemInitializeImageHandle(device, kind, const_cast<uint8_t*>(file), length, handle);
    } else {
        uint32_t size = 0;
        status = _VemReadImageFromFile(device, path, kind, nullptr, &size);
        if (status == VEM_STATUS_SUCCESS && size == 0) {
            VEM_TRACE_FAILURE("Image file holds no data", VEM_STATUS_FILE_ERROR);
            status = VEM_STATUS_FILE_ERROR;
        }
        uint8_t* buffer = nullptr;
        if (status == VEM_STATUS_SUCCESS) {
            buffer = static_cast<uint8_t*>(KOR_ALLOCATE(size));
            if (buffer == nullptr) {
                VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
                status = VEM_STATUS_NO_MEMORY;
            }
        }
        if (status == VEM_STATUS_SUCCESS &&
            _VemReadImageFromFile(device, path, kind, buffer, &size) != VEM_STATUS_SUCCESS) {
            status = VEM_STATUS_FILE_ERROR;
        }
        _VemReleaseImageFile(file);
        if (status != VEM_STATUS_SUCCESS) {
            KOR_FREE(buffer);
            return status == VEM_STATUS_NO_MEMORY ? status : VEM_STATUS_FILE_ERROR;
        }
        status = _VemInitializeImageHandle(device, kind, buffer, size, handle);
    }
    // An image whose headers are unusable leaves the handle empty again, so that no caller
    // keeps half a handle.
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemInitializeImageHandle error", status);
        _VemReleaseImageHandle(handle);
    }
    return status;
}
