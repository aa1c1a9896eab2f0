// Recognising an image file's type by its first bytes, and reading an image of a requested
// kind with the reader that the kind and the file's type call for.
#include <sys/stat.h>

#include <cstdarg>
#include <cstring>

#include "devices/vem_device.h"
#include "images/pldm_package.h"
#include "images_internal.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "readers/vem_readers.h"
#include "vem_images.h"

namespace {

// Which reader serves one combination of requested kind and file type.
enum VEM_IMAGE_READER : uint8_t {
    VEM_READ_TEXT,     // EEPROM word text
    VEM_READ_BINARY,   // the file as it is
    VEM_READ_FLB,      // the device's image out of an FLB file
    VEM_READ_NOT_FLB,  // refused: the kind needs an FLB file
};

struct VEM_IMAGE_READ_RULE {
    VEM_IMAGE_READER Reader;
    const char* Conflict;  // word of the conflict trace, or NULL when type and kind agree
};

struct VEM_IMAGE_KIND_RULES {
    uint32_t Kind;
    VEM_IMAGE_READ_RULE Text;
    VEM_IMAGE_READ_RULE Binary;
    VEM_IMAGE_READ_RULE Flb;
};

constexpr VEM_IMAGE_KIND_RULES VEM_IMAGE_KIND_RULE_TABLE[] = {
    {VEM_IMAGE_KIND_EEPROM, {VEM_READ_TEXT, nullptr}, {VEM_READ_TEXT, "EEPROM"}, {VEM_READ_FLB, nullptr}},
    {VEM_IMAGE_KIND_BINARY, {VEM_READ_BINARY, "Flash"}, {VEM_READ_BINARY, nullptr}, {VEM_READ_BINARY, "Flash"}},
    {VEM_IMAGE_KIND_NVM, {VEM_READ_BINARY, "NVM"}, {VEM_READ_BINARY, nullptr}, {VEM_READ_FLB, nullptr}},
    {VEM_IMAGE_KIND_OROM, {VEM_READ_NOT_FLB, nullptr}, {VEM_READ_NOT_FLB, nullptr}, {VEM_READ_BINARY, nullptr}},
    {VEM_IMAGE_KIND_PHY_NVM, {VEM_READ_BINARY, "NVM"}, {VEM_READ_BINARY, nullptr}, {VEM_READ_FLB, nullptr}},
    {VEM_IMAGE_KIND_PHY_SECOND, {VEM_READ_BINARY, "NVM"}, {VEM_READ_BINARY, nullptr}, {VEM_READ_BINARY, "NVM"}},
};
// Every other kind.
constexpr VEM_IMAGE_KIND_RULES VEM_IMAGE_OTHER_KIND_RULES = {
    0, {VEM_READ_TEXT, nullptr}, {VEM_READ_BINARY, nullptr}, {VEM_READ_BINARY, nullptr}};

const VEM_IMAGE_READ_RULE& _VemFindImageReadRule(uint32_t kind, uint32_t fileType) {
    const VEM_IMAGE_KIND_RULES* rules = &VEM_IMAGE_OTHER_KIND_RULES;
    for (const VEM_IMAGE_KIND_RULES& candidate : VEM_IMAGE_KIND_RULE_TABLE) {
        if (candidate.Kind == kind) {
            rules = &candidate;
            break;
        }
    }
    switch (fileType) {
    case VEM_FILE_TYPE_TEXT: return rules->Text;
    case VEM_FILE_TYPE_FLB: return rules->Flb;
    default: return rules->Binary;
    }
}

VEM_STATUS _VemReadImageByRule(const VEM_DEVICE* device, const char* path, uint32_t kind, uint32_t fileType,
                               uint8_t* buffer, uint32_t* size) {
    const VEM_IMAGE_READ_RULE& rule = _VemFindImageReadRule(kind, fileType);
    if (rule.Conflict != nullptr) {
        VemDebugTrace("Image file type (%d) and requested image type (%d) are in conflict. Nevertheless trying to "
                      "read %s.\n",
                      (int)fileType, (int)kind, rule.Conflict);
    }
    switch (rule.Reader) {
    case VEM_READ_TEXT: return _VemReadImageFromEep(path, buffer, size);
    case VEM_READ_BINARY: return _VemReadImageFromBin(path, buffer, size);
    case VEM_READ_FLB: return _VemReadImageFromFlb(device, path, kind, 0, buffer, size);
    case VEM_READ_NOT_FLB:
    default: VemDebugTrace("File %s is not a FLB file.\n", path); return VEM_STATUS_FILE_ERROR;
    }
}

bool gVemImageRefusalsQuiet;

// The most a flash image file can hold besides the image: the largest package header and an
// SPI block.
constexpr uint64_t kVemLargestImageFraming = 0xFFFFull + PLDM_SPI_HEADER_SIZE;

// An NVM or flash image file larger than the adapter's flash and that framing cannot hold an
// image the adapter takes: refused by its size, before it is read into memory.
VEM_STATUS _VemCheckImageFileSize(const VEM_DEVICE* device, const char* path, uint32_t kind, uint64_t size) {
    if (device == nullptr || (kind != VEM_IMAGE_KIND_NVM && kind != VEM_IMAGE_KIND_BINARY)) {
        return VEM_STATUS_SUCCESS;
    }
    KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    uint32_t flashSize = 0;
    if (adapter == nullptr || KorGetFlashSize(adapter, &flashSize) != KOR_SUCCESS || flashSize == 0 ||
        size <= flashSize + kVemLargestImageFraming) {
        return VEM_STATUS_SUCCESS;
    }
    _VemImageRefusal("Image file %s holds %llu bytes; the adapter's flash holds %u.\n", path, (unsigned long long)size,
                     flashSize);
    return VEM_STATUS_FILE_ERROR;
}

}  // namespace

VEM_STATUS _VemRefuseOversizedImageFile(const VEM_DEVICE* device, const char* path, uint32_t kind) {
    struct stat info;
    if (path == nullptr || stat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
        return VEM_STATUS_SUCCESS;  // the read that follows reports what is wrong with the file
    }
    return _VemCheckImageFileSize(device, path, kind, (uint64_t)info.st_size);
}

void _VemSetImageRefusalsQuiet(bool quiet) { gVemImageRefusalsQuiet = quiet; }

void _VemImageRefusal(const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    if (gVemImageRefusalsQuiet) {
        VemDebugTrace("%s", text);
    } else {
        VemLogMessage(VEM_LOG_ERROR, "%s", text);
    }
}

uint32_t _VemFileTypeOfBytes(const uint8_t* bytes, uint32_t length) {
    if (bytes == nullptr || length < VEM_FILE_TYPE_PROBE_SIZE) {
        VemDebugTrace("Read [0x%llX] bytes, but buffer is [0x%X] bytes size.\n", (unsigned long long)length,
                      (unsigned)VEM_FILE_TYPE_PROBE_SIZE);
        return VEM_FILE_TYPE_UNREADABLE;
    }
    const uint8_t* probe = bytes;
    if (probe[0] == '\n' || probe[0] == '\r' || probe[0] == ';' || probe[4] == ' ' || probe[40] == '\r' ||
        probe[40] == '\n') {
        return VEM_FILE_TYPE_TEXT;
    }
    if (memcmp(probe, "FLB", 3) == 0) {
        return VEM_FILE_TYPE_FLB;
    }
    return VEM_FILE_TYPE_BINARY;
}

bool _VemImageKindReadsFileAsIs(uint32_t kind, uint32_t fileType) {
    return fileType != VEM_FILE_TYPE_UNREADABLE && _VemFindImageReadRule(kind, fileType).Reader == VEM_READ_BINARY;
}

uint32_t VemDetermineFileType(const char* path) {
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    if (path == nullptr || _VemAcquireImageFile(path, &bytes, &length) != VEM_STATUS_SUCCESS) {
        return VEM_FILE_TYPE_UNREADABLE;
    }
    const uint32_t type = _VemFileTypeOfBytes(bytes, length);
    _VemReleaseImageFile(bytes);
    return type;
}

VEM_STATUS _VemReadImageFromFile(const VEM_DEVICE* device, const char* path, uint32_t kind, uint8_t* buffer,
                                 uint32_t* size) {
    VEM_STATUS status = VEM_STATUS_FILE_ERROR;
    if (path == nullptr || path[0] == '\0' || size == nullptr || kind == 0) {
        VemDebugTrace("Incorrect function arguments (%s).\n", path != nullptr ? path : "NULL");
    } else {
        if (_VemRefuseOversizedImageFile(device, path, kind) != VEM_STATUS_SUCCESS) {
            _VemImageRefusal("Failed to load %s. Please verify if the file is valid.\n", path);
            return VEM_STATUS_FILE_ERROR;
        }
        // Held while the reader runs: the type probe and the read take the same bytes.
        const uint8_t* bytes = nullptr;
        uint32_t length = 0;
        const VEM_STATUS held = _VemAcquireImageFile(path, &bytes, &length);
        if (held == VEM_STATUS_NO_MEMORY) {
            return held;
        }
        const uint32_t fileType =
            held == VEM_STATUS_SUCCESS ? _VemFileTypeOfBytes(bytes, length) : VEM_FILE_TYPE_UNREADABLE;
        if (fileType == VEM_FILE_TYPE_UNREADABLE) {
            VemDebugTrace("Unknown type of image file\n");
        } else {
            status = _VemReadImageByRule(device, path, kind, fileType, buffer, size);
            if (status == VEM_STATUS_IMAGE_NOT_FOUND) {
                _VemImageRefusal("FLB file doesn't contain NVM image for specified device.\n");
            }
        }
        _VemReleaseImageFile(bytes);
        if (status == VEM_STATUS_NO_MEMORY) {
            return status;
        }
    }
    if (status != VEM_STATUS_SUCCESS) {
        _VemImageRefusal("Failed to load %s. Please verify if the file is valid.\n", path != nullptr ? path : "");
        return VEM_STATUS_FILE_ERROR;
    }
    return VEM_STATUS_SUCCESS;
}
