// Making and releasing image handles: the firmware package header and the SPI header in front
// of an NVM image are stripped (a package's image is its NVM component), and the active bank
// of a two-bank shadow RAM is found.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "devices/vem_device.h"
#include "images_internal.h"
#include "kor_adapter.h"
#include "kor_mac_type_facts.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "vem_images.h"

namespace {

// A bank is valid when bits 7:6 of its signature byte are 01.
constexpr uint8_t kVemBankSignatureMask = 0xC0;
constexpr uint8_t kVemBankSignatureValid = 0x40;

// Images of this size or less are refused: too small to tell whether an SPI header is there.
constexpr uint32_t kVemSmallestImage = 19;

KOR_MAC_TYPE _VemImageMacType(const VEM_DEVICE* device) {
    if (device->CurrentFunction == nullptr || device->CurrentFunction->Node == nullptr) {
        return KOR_MAC_TYPE_NONE;
    }
    return KorGetMacTypeFromLocation(device->CurrentFunction->Node->Location);
}

// A refused package header: the header's own error line, then what is wrong with it.
void _VemRefusePldmHeader(const char* format, ...) __attribute__((format(printf, 1, 2)));
void _VemRefusePldmHeader(const char* format, ...) {
    char cause[256];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(cause, sizeof(cause), format, arguments);
    va_end(arguments);
    _VemImageRefusal("Incorrect PLDM header.\n");
    _VemImageRefusal("%s", cause);
}

// Every component the package names must lie after its header and inside the file; the NVM
// component must be there (it is what the update writes).
VEM_STATUS _VemCheckPldmComponents(const uint8_t* image, uint32_t size, uint32_t headerSize) {
    uint16_t count = 0;
    if (pldm_get_component_count(image, headerSize, &count) != PLDM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("pldm_get_component_count error", VEM_FLASH_BAD_IMAGE);
        return VEM_FLASH_BAD_IMAGE;
    }
    bool nvm = false;
    for (uint16_t n = 1; n <= count && n != 0; ++n) {
        uint32_t offset = 0;
        uint32_t length = 0;
        uint16_t identifier = 0;
        if (pldm_get_component_location(image, headerSize, n, &offset, &length, &identifier) != PLDM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("pldm_get_component_location error", VEM_FLASH_BAD_IMAGE);
            return VEM_FLASH_BAD_IMAGE;
        }
        if (offset < headerSize || (uint64_t)offset + length > size) {
            _VemRefusePldmHeader("The package's component %d (id %d, offset %u, size %u) does not fit the package (%u "
                                 "bytes, header %u).\n",
                                 n, identifier, offset, length, size, headerSize);
            return VEM_FLASH_BAD_IMAGE;
        }
        nvm = nvm || identifier == PLDM_COMPONENT_ID_NVM;
    }
    if (!nvm) {
        _VemRefusePldmHeader("The package has no NVM component (id %d).\n", PLDM_COMPONENT_ID_NVM);
        return VEM_FLASH_BAD_IMAGE;
    }
    return VEM_STATUS_SUCCESS;
}

// What the update needs of a package besides a sound header, checked when the image is
// loaded so that an inventory refuses what the update would: the header format these
// readers know, one device record, and that record's package data (the firmware takes it
// before the image). Logs the cause and gives 23.
VEM_STATUS _VemCheckPldmPackage(const uint8_t* image, uint32_t headerSize) {
    if (image[PLDM_FORMAT_REVISION_FIELD] != PLDM_FORMAT_REVISION) {
        _VemRefusePldmHeader("The package header has format revision %u; revision %u is supported.\n",
                             (unsigned)image[PLDM_FORMAT_REVISION_FIELD], (unsigned)PLDM_FORMAT_REVISION);
        return VEM_FLASH_BAD_IMAGE;
    }
    // The record follows its count byte; its descriptor count is the record's third byte.
    const uint32_t descriptorCountAt = PLDM_FIXED_HEADER_SIZE + image[PLDM_FIXED_HEADER_SIZE - 1] + 1 + 2;
    if (descriptorCountAt < headerSize && image[descriptorCountAt] == 0) {
        _VemRefusePldmHeader("The package's device record has no descriptors.\n");
        return VEM_FLASH_BAD_IMAGE;
    }
    uint16_t length = 0;
    if (pldm_get_fw_dev_package_data(image, headerSize, nullptr, &length) != PLDM_STATUS_SUCCESS || length == 0) {
        _VemRefusePldmHeader("The package carries no package data.\n");
        return VEM_FLASH_BAD_IMAGE;
    }
    return VEM_STATUS_SUCCESS;
}

// A header field whose value the package format does not define is refused, named with its
// place, value and rule.
VEM_STATUS _VemCheckPldmFieldRanges(const uint8_t* image, uint32_t headerSize) {
    pldm_field_fault fault = {};
    const PLDM_STATUS checked = pldm_check_field_ranges(image, headerSize, &fault);
    if (checked == PLDM_STATUS_OUT_OF_RANGE) {
        char place[64] = "The package header's";
        if (fault.index != 0) {
            snprintf(place, sizeof(place), "The package's %s %u:", fault.area, fault.index);
        }
        _VemRefusePldmHeader("%s %s is %u, which the package format does not define (%s).\n", place, fault.field,
                             fault.value, fault.rule);
        return VEM_FLASH_BAD_IMAGE;
    }
    if (checked != PLDM_STATUS_SUCCESS) {
        _VemRefusePldmHeader("The package header (%u bytes) is too short for its fields.\n", headerSize);
        return VEM_FLASH_BAD_IMAGE;
    }
    return VEM_STATUS_SUCCESS;
}

// Why pldm_is_correct_image said no: the checksum, or the count of device records.
void _VemLogIncorrectPldmHeader(const uint8_t* image, uint32_t headerSize) {
    // The fixed part's last byte (the version string's length) is read only inside the header.
    const uint32_t countByte =
        headerSize >= PLDM_FIXED_HEADER_SIZE ? PLDM_FIXED_HEADER_SIZE + image[PLDM_FIXED_HEADER_SIZE - 1] : 0;
    if (headerSize < PLDM_FIXED_HEADER_SIZE || countByte + 1 + PLDM_CHECKSUM_SIZE > headerSize) {
        _VemRefusePldmHeader("The package header (%u bytes) is too short for its fields.\n", headerSize);
    } else if (pldm_validate_header(image, headerSize) == PLDM_STATUS_BAD_CHECKSUM) {
        _VemRefusePldmHeader("The package header's checksum does not match its bytes.\n");
    } else {
        _VemRefusePldmHeader("The package has %u device records; 1 is supported.\n", (unsigned)image[countByte]);
    }
}

VEM_STATUS _VemInitializePldmImageHandle(VEM_IMAGE_HANDLE* handle) {
    handle->PldmHeader = nullptr;
    handle->PldmHeaderSize = 0;
    handle->PldmImageSize = 0;
    if (handle->PayloadSize < PLDM_IDENTIFIER_SIZE) {
        return VEM_STATUS_SUCCESS;
    }
    bool package = false;
    if (pldm_is_correct_format(handle->Payload, &package) != PLDM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("pldm_is_correct_format error", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (!package) {
        // A package of a later header format is refused by its format, not read as an image.
        const pldm_header_format* format = nullptr;
        if (pldm_get_header_format(handle->Payload, &format) == PLDM_STATUS_SUCCESS) {
            _VemRefusePldmHeader("The package header is of format %s; only format %s packages are read.\n",
                                 format->name, PLDM_FORMAT_NAME);
            return VEM_FLASH_BAD_IMAGE;
        }
        return VEM_STATUS_SUCCESS;
    }
    // The size check comes before anything past the identifier is read: first that the size
    // field itself is there, then that the whole header is.
    uint16_t headerSize = 0;
    if (handle->PayloadSize < PLDM_HEADER_SIZE_END ||
        pldm_get_header_size(handle->Payload, &headerSize) != PLDM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("pldm_get_header_size error", VEM_FLASH_BAD_IMAGE);
        _VemImageRefusal("The package (%u bytes) is too short to hold its header size.\n", handle->PayloadSize);
        return VEM_FLASH_BAD_IMAGE;
    }
    if (headerSize > handle->PayloadSize) {
        _VemImageRefusal("PLDM header size (%d) exceeds image size (%d).\n", headerSize, handle->PayloadSize);
        return VEM_FLASH_BAD_IMAGE;
    }
    bool correct = false;
    if (pldm_is_correct_image(handle->Payload, &correct) != PLDM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("pldm_is_correct_image error", VEM_FLASH_BAD_IMAGE);
        return VEM_FLASH_BAD_IMAGE;
    }
    if (!correct) {
        _VemLogIncorrectPldmHeader(handle->Payload, headerSize);
        return VEM_FLASH_BAD_IMAGE;
    }
    // The fields' ranges first: the checks after them read the records by those fields.
    VEM_STATUS status = _VemCheckPldmFieldRanges(handle->Payload, headerSize);
    if (status == VEM_STATUS_SUCCESS) {
        status = _VemCheckPldmPackage(handle->Payload, headerSize);
    }
    if (status == VEM_STATUS_SUCCESS) {
        status = _VemCheckPldmComponents(handle->Payload, handle->PayloadSize, headerSize);
    }
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    handle->PldmImageSize = handle->PayloadSize;
    handle->PldmHeaderSize = headerSize;
    handle->PldmHeader = handle->Payload;
    handle->Payload += headerSize;
    handle->PayloadSize -= headerSize;
    return VEM_STATUS_SUCCESS;
}

// The NVM image of a package is its NVM component, at the component's own offset and size:
// bytes of the package that the component does not declare are not written. The component
// begins where the image does (after the header and an SPI block), later, or at the SPI
// block itself, which it then carries in front. An empty component, one that begins inside
// the header or the SPI block, and one larger than the adapter's flash are refused.
VEM_STATUS _VemSelectPldmNvmComponent(const VEM_DEVICE* device, VEM_IMAGE_HANDLE* handle) {
    if (!_VemIsPldmImage(handle)) {
        return VEM_STATUS_SUCCESS;
    }
    uint16_t count = 0;
    if (pldm_get_component_count(handle->PldmHeader, handle->PldmHeaderSize, &count) != PLDM_STATUS_SUCCESS) {
        return VEM_FLASH_BAD_IMAGE;
    }
    uint32_t offset = 0;
    uint32_t size = 0;
    uint16_t identifier = 0;
    for (uint16_t n = 1; n <= count && n != 0; ++n) {
        if (pldm_get_component_location(handle->PldmHeader, handle->PldmHeaderSize, n, &offset, &size, &identifier) !=
            PLDM_STATUS_SUCCESS) {
            return VEM_FLASH_BAD_IMAGE;
        }
        if (identifier == PLDM_COMPONENT_ID_NVM) {
            break;
        }
    }
    if (identifier != PLDM_COMPONENT_ID_NVM) {
        return VEM_FLASH_BAD_IMAGE;
    }
    const uint64_t imageStart = (uint64_t)(handle->Payload - handle->PldmHeader);
    const uint64_t spiStart = imageStart - handle->SpiHeaderSize;
    uint64_t start = offset;
    uint64_t bytes = size;
    if (handle->SpiHeaderSize != 0 && offset == spiStart) {
        bytes = size > handle->SpiHeaderSize ? size - handle->SpiHeaderSize : 0;
        start = imageStart;
    } else if (offset < imageStart) {
        _VemImageRefusal("The NVM component (offset %u) begins before the image, which follows the package's "
                         "header at %llu.\n",
                         offset, (unsigned long long)imageStart);
        return VEM_FLASH_BAD_IMAGE;
    }
    if (bytes == 0) {
        _VemImageRefusal("The NVM component (offset %u, size %u) holds no image.\n", offset, size);
        return VEM_FLASH_BAD_IMAGE;
    }
    uint32_t flashSize = 0;
    KOR_ADAPTER_HANDLE adapter = device != nullptr ? _VemGetDeviceAdapterHandle(device) : nullptr;
    if (adapter != nullptr && KorGetFlashSize(adapter, &flashSize) == KOR_SUCCESS && flashSize != 0 &&
        bytes > flashSize) {
        _VemImageRefusal("The NVM component (%llu bytes) does not fit the adapter's flash (%u bytes).\n",
                         (unsigned long long)bytes, flashSize);
        return VEM_FLASH_BAD_IMAGE;
    }
    VemDebugTrace("NVM component at %u, %u bytes; %u bytes follow the header.\n", offset, size,
                  handle->PldmImageSize - handle->PldmHeaderSize);
    handle->Payload = handle->PldmHeader + start;
    handle->PayloadSize = (uint32_t)bytes;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemInitializeSpiImageHandle(VEM_IMAGE_HANDLE* handle) {
    handle->SpiHeader = nullptr;
    handle->SpiHeaderSize = 0;
    if (handle->PayloadSize <= kVemSmallestImage) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const uint8_t* p = handle->Payload;
    for (uint32_t i = 0; i < 16; ++i) {
        if (p[i] != 0) {
            return VEM_STATUS_SUCCESS;
        }
    }
    const uint32_t signature =
        (uint32_t)p[16] | ((uint32_t)p[17] << 8) | ((uint32_t)p[18] << 16) | ((uint32_t)p[19] << 24);
    if (signature != PLDM_SPI_SIGNATURE) {
        return VEM_STATUS_SUCCESS;
    }
    if (handle->PayloadSize < PLDM_SPI_HEADER_SIZE) {
        VemDebugTrace("SPI header size (%d) exceeds image size (%d).\n", PLDM_SPI_HEADER_SIZE, handle->PayloadSize);
        return VEM_FLASH_BAD_IMAGE;
    }
    handle->SpiHeader = handle->Payload;
    handle->SpiHeaderSize = PLDM_SPI_HEADER_SIZE;
    handle->Payload += PLDM_SPI_HEADER_SIZE;
    handle->PayloadSize -= PLDM_SPI_HEADER_SIZE;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemInitializeShadowRamImageHandle(const VEM_DEVICE* device, VEM_IMAGE_HANDLE* handle) {
    handle->ActiveBankOffset = 0;
    if (handle->ImageType != VEM_IMAGE_SR_BANKS) {
        return VEM_STATUS_SUCCESS;
    }
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (_VemUsesDevlinkInterface(device)) {
        return VEM_STATUS_SUCCESS;
    }
    uint32_t offset = 0;
    const VEM_STATUS status = _VemGetOffsetToActiveEepromBank(device, handle->Payload, handle->PayloadSize, &offset);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetOffsetToActiveEepromBank error", status);
        return status;
    }
    handle->ActiveBankOffset = offset;
    return VEM_STATUS_SUCCESS;
}

}  // namespace

VEM_STATUS _VemGetOffsetToActiveEepromBank(const VEM_DEVICE* device, const uint8_t* image, uint32_t size,
                                           uint32_t* offset) {
    if (device == nullptr || image == nullptr || offset == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_MAC_TYPE macType = _VemImageMacType(device);
    // The shadow-RAM bank layout is the MAC type's facts: the distance from the first bank to
    // the second and the byte of a bank that carries its signature.
    const KOR_MAC_TYPE_FACTS* layout = KorGetMacTypeFacts(macType);
    if (layout == nullptr || layout->ShadowRamBankSize == 0) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    auto valid = [&](uint64_t at) {
        return at < size && (image[at] & kVemBankSignatureMask) == kVemBankSignatureValid;
    };
    if (valid(layout->BankSignatureByte)) {
        *offset = 0;
        return VEM_STATUS_SUCCESS;
    }
    if (valid((uint64_t)layout->BankSignatureByte + layout->ShadowRamBankSize)) {
        *offset = layout->ShadowRamBankSize;
        return VEM_STATUS_SUCCESS;
    }
    _VemImageRefusal("No valid Shadow RAM bank found in image!\n");
    return VEM_STATUS_IMAGE_NOT_FOUND;
}

VEM_STATUS _VemInitializeImageHandle(const VEM_DEVICE* device, uint32_t type, uint8_t* buffer, uint32_t size,
                                     VEM_IMAGE_HANDLE* handle) {
    if (handle == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    handle->ImageType = type;
    handle->Buffer = buffer;
    handle->Payload = buffer;
    handle->BufferSize = size;
    handle->PayloadSize = size;
    if (buffer == nullptr) {
        return VEM_STATUS_SUCCESS;
    }
    VEM_STATUS status = _VemInitializePldmImageHandle(handle);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemInitializePldmImageHandle error", status);
        return status;
    }
    status = _VemInitializeSpiImageHandle(handle);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemInitializeSpiImageHandle error", status);
        return status;
    }
    status = _VemSelectPldmNvmComponent(device, handle);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemSelectPldmNvmComponent error", status);
        return status;
    }
    status = _VemInitializeShadowRamImageHandle(device, handle);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemInitializeShadowRamImageHandle error", status);
        return status;
    }
    return VEM_STATUS_SUCCESS;
}

void _VemReleaseImageHandle(VEM_IMAGE_HANDLE* handle) {
    if (handle == nullptr) {
        return;
    }
    if (_VemIsSharedImageFile(handle->Buffer)) {
        _VemReleaseImageFile(handle->Buffer);
    } else {
        KOR_FREE(handle->Buffer);
    }
    memset(handle, 0, sizeof(*handle));
}

namespace {

// The source's image in a new block of its own: every field comes along (the active bank, the
// stripped headers and the package's size), the pointers into the old buffer moved to the
// same places in the new one. A source without a buffer gives its payload a block.
VEM_STATUS _VemCopyIntoOwnBuffer(VEM_IMAGE_HANDLE* target, const VEM_IMAGE_HANDLE* source) {
    const uint8_t* from = source->Buffer != nullptr ? source->Buffer : source->Payload;
    const uint32_t size = source->Buffer != nullptr ? source->BufferSize : source->PayloadSize;
    auto* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(size != 0 ? size : 1));
    if (buffer == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    if (size != 0) {
        memcpy(buffer, from, size);
    }
    const VEM_IMAGE_HANDLE original = *source;  // the source may be the target
    *target = original;
    target->Buffer = buffer;
    target->BufferSize = size;
    const auto inside = [&](const uint8_t* at, uint32_t length) {
        return original.Buffer != nullptr && at != nullptr && at >= original.Buffer &&
               (uint64_t)(at - original.Buffer) + length <= original.BufferSize;
    };
    const auto moved = [&](const uint8_t* at) { return buffer + (at - original.Buffer); };
    if (inside(original.Payload, original.PayloadSize)) {
        target->Payload = moved(original.Payload);
    } else {
        target->Payload = buffer;
        target->PayloadSize = size;
    }
    target->PldmHeader = inside(original.PldmHeader, original.PldmHeaderSize) ? moved(original.PldmHeader) : nullptr;
    target->SpiHeader = inside(original.SpiHeader, original.SpiHeaderSize) ? moved(original.SpiHeader) : nullptr;
    if (target->PldmHeader == nullptr) {
        target->PldmHeaderSize = 0;
    }
    if (target->SpiHeader == nullptr) {
        target->SpiHeaderSize = 0;
    }
    return VEM_STATUS_SUCCESS;
}

}  // namespace

VEM_STATUS _VemMakeImageHandleWritable(VEM_IMAGE_HANDLE* handle) {
    if (handle == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (!_VemIsSharedImageFile(handle->Buffer)) {
        return VEM_STATUS_SUCCESS;
    }
    const uint8_t* shared = handle->Buffer;
    const VEM_STATUS status = _VemCopyIntoOwnBuffer(handle, handle);
    if (status == VEM_STATUS_SUCCESS) {
        _VemReleaseImageFile(shared);
    }
    return status;
}

VEM_STATUS _VemCopyImageHandle(VEM_IMAGE_HANDLE* target, const VEM_IMAGE_HANDLE* source) {
    if (target == nullptr || source == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (_VemIsSharedImageFile(source->Buffer)) {
        *target = *source;
        _VemRetainImageFile(source->Buffer);
        return VEM_STATUS_SUCCESS;
    }
    memset(target, 0, sizeof(*target));
    if (source->Buffer == nullptr && source->Payload == nullptr) {
        return VEM_STATUS_SUCCESS;
    }
    const VEM_STATUS status = _VemCopyIntoOwnBuffer(target, source);
    if (status != VEM_STATUS_SUCCESS) {
        memset(target, 0, sizeof(*target));
    }
    return status;
}

void _VemFreeImageHandle(VEM_IMAGE_HANDLE* handle) { _VemReleaseImageHandle(handle); }

bool _VemIsPldmImage(const VEM_IMAGE_HANDLE* handle) {
    return handle != nullptr && handle->PldmHeader != nullptr && handle->PldmHeaderSize != 0;
}

uint32_t _VemGetImageType(const VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_IMAGE_NONE;
    }
    if (_VemUsesDevlinkInterface(device)) {
        return VEM_IMAGE_SR_BANKS;
    }
    KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    if (adapter == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_STATUS_BAD_PARAMETER);
        return VEM_IMAGE_NONE;
    }
    return KorIsFlashModuleSupported(adapter, 0) ? VEM_IMAGE_SR_BANKS : VEM_IMAGE_FLASH;
}
