// Header edits of option-ROM images (lengths, last-image flag, checksums, PCI ids) and the
// whole-chain queries built on them.
#include "zor_bytes.h"
#include "zor_orom_chain.h"

namespace {

// The image's own checksum over its header's size, where that fits.
void _ZorFixHeaderChecksum(uint8_t* image, uint32_t available) {
    uint32_t bytes = (uint32_t)image[ZOR_HDR_SIZE_UNITS] * ZOR_OROM_UNIT;
    if (bytes > ZOR_HDR_CHECKSUM && bytes <= available) {
        _ZorFixImageChecksum(image, bytes, ZOR_HDR_CHECKSUM);
    }
}

}  // namespace

void _ZorFixImageChecksum(uint8_t* image, uint32_t length, uint32_t position) {
    if (image == nullptr || position >= length) {
        return;
    }
    image[position] = 0;
    uint8_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) {
        sum = (uint8_t)(sum + image[i]);
    }
    image[position] = (uint8_t)(0x100 - sum);
}

void _ZorFixPnpChecksum(uint8_t* image, uint32_t available) {
    if (!_ZorIsOpRomImage(image, available) || available < ZOR_HDR_PNP_OFFSET + 2) {
        return;
    }
    uint32_t offset = _ZorGet16(image + ZOR_HDR_PNP_OFFSET);
    if (offset == 0 || offset + ZOR_PNP_CHECKSUM + 1 > available) {
        return;
    }
    uint32_t bytes = (uint32_t)image[offset + ZOR_PNP_LENGTH] * ZOR_PNP_UNIT;
    if (bytes <= ZOR_PNP_CHECKSUM || offset + bytes > available) {
        return;
    }
    _ZorFixImageChecksum(image + offset, bytes, ZOR_PNP_CHECKSUM);
}

ZOR_STATUS _ZorSetImageLength(uint8_t* image, uint32_t available, uint32_t bytes, ZOR_IMAGE_TYPE type) {
    uint8_t* pcir = _ZorGetPcirHeader(image, available);
    if (pcir == nullptr) {
        return _ZorError(ZOR_INVALID_FLASH_IMAGE);
    }
    uint32_t units = bytes / ZOR_OROM_UNIT;
    if (type == ZOR_IMAGE_FCODE) {
        // The second image of the pair keeps its length; the first takes the rest.
        uint32_t first = _ZorGetPcirImageLength(image, available);
        uint32_t secondUnits =
            first < available ? _ZorGetPcirImageLength(image + first, available - first) / ZOR_OROM_UNIT : 0;
        units = units > secondUnits ? units - secondUnits : 0;
    }
    if (units > 0xFFFF) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    _ZorPut16(pcir + ZOR_PCIR_LENGTH, (uint16_t)units);
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorSetLastImageFlag(uint8_t* image, uint32_t available, bool last) {
    uint8_t* pcir = _ZorGetPcirHeader(image, available);
    if (pcir == nullptr) {
        return _ZorError(ZOR_INVALID_FLASH_IMAGE);
    }
    if (last) {
        pcir[ZOR_PCIR_INDICATOR] |= ZOR_PCIR_LAST_IMAGE;
    } else {
        pcir[ZOR_PCIR_INDICATOR] &= (uint8_t)~ZOR_PCIR_LAST_IMAGE;
    }
    if (!_ZorIsEfiImage(image, available) && !_ZorIsFcodeImage(image, available)) {
        _ZorFixPnpChecksum(image, available);
        _ZorFixHeaderChecksum(image, available);
    }
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorMarkChainEnd(uint8_t* chain, uint32_t length) {
    if (chain == nullptr || length == 0) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    if (!_ZorIsOpRomImage(chain, length)) {
        return _ZorError(ZOR_INVALID_FLASH_IMAGE);
    }
    uint8_t* previous = nullptr;
    uint32_t previousAvailable = 0;
    uint32_t position = 0;
    while (position < length && _ZorIsOpRomImage(chain + position, length - position)) {
        uint8_t* image = chain + position;
        uint32_t available = length - position;
        const uint8_t* pcir = _ZorGetPcirHeader(image, available);
        uint32_t imageLength = _ZorGetPcirImageLength(image, available);
        if (pcir == nullptr || _ZorGet16(pcir + ZOR_PCIR_VENDOR) != KOR_MAKER_VENDOR_ID || imageLength == 0 ||
            imageLength > available) {
            if (previous != nullptr) {
                _ZorSetLastImageFlag(previous, previousAvailable, true);
            }
            return _ZorError(ZOR_INVALID_FLASH_IMAGE);
        }
        _ZorSetLastImageFlag(image, available, false);
        previous = image;
        previousAvailable = available;
        position += imageLength;
    }
    _ZorSetLastImageFlag(previous, previousAvailable, true);
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorPatchChainIds(const ZOR_4PART_DEVICE_ID* id, uint8_t* chain, uint32_t length) {
    if (id == nullptr || chain == nullptr || length == 0) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    uint32_t position = 0;
    while (position < length && _ZorIsOpRomImage(chain + position, length - position)) {
        uint8_t* image = chain + position;
        uint32_t available = length - position;
        uint8_t* pcir = _ZorGetPcirHeader(image, available);
        if (pcir == nullptr) {
            break;
        }
        uint32_t imageLength = _ZorGetPcirImageLength(image, available);
        if (!_ZorIsLastFcodeImage(image, available)) {
            if (_ZorGet16(pcir + ZOR_PCIR_DEVICE) != 0xFFFF) {
                _ZorPut16(pcir + ZOR_PCIR_DEVICE, id->DeviceId);
            }
            _ZorPut16(pcir + ZOR_PCIR_VENDOR, KOR_MAKER_VENDOR_ID);
            if (!_ZorIsEfiImage(image, available) && !_ZorIsFcodeImage(image, available)) {
                _ZorFixPnpChecksum(image, available);
                _ZorFixHeaderChecksum(image, available);
            }
        }
        if (imageLength == 0 || imageLength > available) {
            break;
        }
        position += imageLength;
    }
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorGetChainLength(const uint8_t* chain, uint32_t length, uint32_t* total) {
    if (chain == nullptr || length == 0 || total == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    *total = 0;
    uint32_t position = 0;
    while (position < length) {
        const uint8_t* image = chain + position;
        uint32_t available = length - position;
        const uint8_t* pcir = _ZorGetPcirHeader(image, available);
        uint32_t imageLength = _ZorGetPcirImageLength(image, available);
        if (pcir == nullptr || _ZorGet16(pcir + ZOR_PCIR_VENDOR) != KOR_MAKER_VENDOR_ID || imageLength == 0 ||
            imageLength > available) {
            return _ZorError(ZOR_INVALID_FLASH_IMAGE);
        }
        *total += imageLength;
        if (imageLength == available) {
            break;
        }
        position += imageLength;
    }
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorGetFirstPcirDeviceId(const uint8_t* chain, uint32_t length, uint16_t* deviceId) {
    if (deviceId == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    ZOR_OROM_COMPONENT table[ZOR_OROM_COMPONENT_CAPACITY];
    uint32_t count = ZOR_OROM_COMPONENT_CAPACITY;
    ZOR_STATUS status = _ZorParseOpRomChain(chain, length, table, &count);
    if (status != ZOR_SUCCESS) {
        return status;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t id = _ZorGetPcirDeviceId(table[i].Image, (uint32_t)(chain + length - table[i].Image));
        if (id != 0) {
            *deviceId = id;
            return ZOR_SUCCESS;
        }
    }
    return _ZorError(ZOR_INVALID_FLASH_IMAGE);
}

bool _ZorIsUefiTypeEntry(const uint32_t pair[2]) {
    return pair != nullptr && pair[1] == 0 && pair[0] >= ZOR_IMAGE_UEFI32 && pair[0] <= ZOR_IMAGE_UEFI_AARCH64;
}
