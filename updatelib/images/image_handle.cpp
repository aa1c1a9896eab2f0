// Making and releasing image handles: the firmware package header and the SPI header in front
// of an NVM image are stripped, and the active bank of a two-bank shadow RAM is found.
#include <cstring>

#include "devices/vem_device.h"
#include "kor_adapter.h"
#include "kor_operations.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "vem_images.h"
#include "selk_mac_types.h"
#include "vexa_mac_types.h"

namespace {

// The shadow-RAM bank layout of a MAC type: the distance from the first bank to the second and
// the byte of a bank that carries its signature.
struct VEM_BANK_LAYOUT {
    KOR_MAC_TYPE MacType;
    uint32_t BankSize;
    uint32_t SignatureByte;
};
constexpr VEM_BANK_LAYOUT kVemBankLayouts[] = {
    {0x30007, 0x10000, 0},  // 10-gigabit admin-command generation
    {KOR_MAC_TYPE_SELK, 0x10000, 0},
    {KOR_MAC_TYPE_SELK_SQD, 0x10000, 0},
    {KOR_MAC_TYPE_VEXA, 0x10000, 0},
    {KOR_MAC_TYPE_VEXA_VQA, 0x10000, 0},
    {KOR_MAC_TYPE_VEXA_VQF, 0x10000, 0},
    {0x30003, 0x1000, 0},
    {0x30004, 0x4000, 0},
    {0x30005, 0x4000, 0},
    {0x30006, 0x4000, 0},
    {70, 0x1000, 0x25},  // gigabit classes
    {72, 0x1000, 0x25},
};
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

// Every component the package names must lie after its header and inside the file.
VEM_STATUS _VemCheckPldmComponents(const uint8_t* image, uint32_t size, uint32_t headerSize) {
    uint16_t count = 0;
    if (pldm_get_component_count(image, headerSize, &count) != PLDM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("pldm_get_component_count error", VEM_FLASH_BAD_IMAGE);
        return VEM_FLASH_BAD_IMAGE;
    }
    for (uint16_t n = 1; n <= count && n != 0; ++n) {
        uint32_t offset = 0;
        uint32_t length = 0;
        uint16_t identifier = 0;
        if (pldm_get_component_location(image, headerSize, n, &offset, &length, &identifier) != PLDM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("pldm_get_component_location error", VEM_FLASH_BAD_IMAGE);
            return VEM_FLASH_BAD_IMAGE;
        }
        if (offset < headerSize || (uint64_t)offset + length > size) {
            VemDebugTrace("PLDM component %d (id %d, offset %u, size %u) lies outside the image (%u).\n", n, identifier,
                          offset, length, size);
            return VEM_FLASH_BAD_IMAGE;
        }
    }
    return VEM_STATUS_SUCCESS;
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
        return VEM_STATUS_SUCCESS;
    }
    // The size check comes before anything past the identifier is read: first that the size
    // field itself is there, then that the whole header is.
    uint16_t headerSize = 0;
    if (handle->PayloadSize < PLDM_HEADER_SIZE_END ||
        pldm_get_header_size(handle->Payload, &headerSize) != PLDM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("pldm_get_header_size error", VEM_FLASH_BAD_IMAGE);
        return VEM_FLASH_BAD_IMAGE;
    }
    if (headerSize > handle->PayloadSize) {
        VemDebugTrace("PLDM header size (%d) exceeds image size (%d).\n", headerSize, handle->PayloadSize);
        return VEM_FLASH_BAD_IMAGE;
    }
    bool correct = false;
    if (pldm_is_correct_image(handle->Payload, &correct) != PLDM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("pldm_is_correct_image error", VEM_FLASH_BAD_IMAGE);
        return VEM_FLASH_BAD_IMAGE;
    }
    if (!correct) {
        VemLogMessage(VEM_LOG_ERROR, "Incorrect PLDM header.\n");
        return VEM_FLASH_BAD_IMAGE;
    }
    const VEM_STATUS components = _VemCheckPldmComponents(handle->Payload, handle->PayloadSize, headerSize);
    if (components != VEM_STATUS_SUCCESS) {
        VemLogMessage(VEM_LOG_ERROR, "Incorrect PLDM header.\n");
        return components;
    }
    handle->PldmImageSize = handle->PayloadSize;
    handle->PldmHeaderSize = headerSize;
    handle->PldmHeader = handle->Payload;
    handle->Payload += headerSize;
    handle->PayloadSize -= headerSize;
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
    const VEM_BANK_LAYOUT* layout = nullptr;
    for (const VEM_BANK_LAYOUT& l : kVemBankLayouts) {
        if (l.MacType == macType) {
            layout = &l;
        }
    }
    if (layout == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    auto valid = [&](uint64_t at) {
        return at < size && (image[at] & kVemBankSignatureMask) == kVemBankSignatureValid;
    };
    if (valid(layout->SignatureByte)) {
        *offset = 0;
        return VEM_STATUS_SUCCESS;
    }
    if (valid((uint64_t)layout->SignatureByte + layout->BankSize)) {
        *offset = layout->BankSize;
        return VEM_STATUS_SUCCESS;
    }
    VemDebugTrace("No valid Shadow RAM bank found in image!\n");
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
    KOR_FREE(handle->Buffer);
    memset(handle, 0, sizeof(*handle));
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
