// Word and byte accessors of an image handle: a word index or a byte address becomes a place
// in the handle's payload by the image kind, checked against the payload size, with the bank
// choice of a two-bank shadow RAM hidden from the caller.
#include <cstring>

#include "images/vem_images.h"
#include "log/vem_log.h"

namespace {

bool _VemImageCountsWords(uint32_t type) {
    return type == VEM_IMAGE_EEPROM || type == VEM_IMAGE_ID_EEPROM || type == VEM_IMAGE_WORDS || type == VEM_IMAGE_PFA;
}

// Byte position of word `index` in a byte image, or false when it is not wholly inside.
// With two shadow-RAM banks of b words and the second active, words [0, b) are the active
// bank and [b, 2b) the first one: every index below 2b names one bank word, so no index
// reaches the active bank twice (and a write meant for the other bank never lands in the
// active one). Words from 2b on are the rest of the flash image, the same for either bank.
bool _VemImageBytePlace(const VEM_IMAGE_HANDLE* image, uint32_t index, uint64_t* place) {
    uint64_t word = index;
    if (image->ImageType == VEM_IMAGE_SR_BANKS) {
        const uint64_t bank = image->ActiveBankOffset / 2;
        if (bank != 0 && word < bank) {
            word += bank;
        } else if (bank != 0 && word < 2 * bank) {
            word -= bank;
        }
    }
    if (word >= image->PayloadSize / 2) {
        return false;
    }
    *place = word * 2;
    return true;
}

}  // namespace

VEM_STATUS _VemGetImageValue16(const VEM_IMAGE_HANDLE* image, uint32_t index, uint16_t* value) {
    if (image == nullptr || value == nullptr || image->Payload == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const uint32_t type = image->ImageType;
    if (_VemImageCountsWords(type)) {
        if (index >= image->PayloadSize) {
            return VEM_STATUS_OUT_OF_RANGE;
        }
        memcpy(value, image->Payload + 2ull * index, sizeof(*value));
        return VEM_STATUS_SUCCESS;
    }
    if (type == VEM_IMAGE_SR_MODULE || type == VEM_IMAGE_FLASH || type == VEM_IMAGE_SR_BANKS) {
        uint64_t place = 0;
        if (!_VemImageBytePlace(image, index, &place)) {
            return VEM_STATUS_OUT_OF_RANGE;
        }
        *value = (uint16_t)(image->Payload[place] | (image->Payload[place + 1] << 8));
        return VEM_STATUS_SUCCESS;
    }
    return VEM_STATUS_BAD_PARAMETER;
}

VEM_STATUS _VemSetImageValue16(VEM_IMAGE_HANDLE* image, uint32_t index, uint16_t value) {
    if (image == nullptr || image->Payload == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (_VemIsInSharedImageFile(image->Payload)) {
        VEM_TRACE_FAILURE("Write into the shared bytes of an image file", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    const uint32_t type = image->ImageType;
    if (type == VEM_IMAGE_EEPROM || type == VEM_IMAGE_ID_EEPROM || type == VEM_IMAGE_PFA) {
        if (index >= image->PayloadSize) {
            return VEM_STATUS_OUT_OF_RANGE;
        }
        memcpy(image->Payload + 2ull * index, &value, sizeof(value));
        return VEM_STATUS_SUCCESS;
    }
    if (type == VEM_IMAGE_SR_MODULE || type == VEM_IMAGE_FLASH || type == VEM_IMAGE_SR_BANKS ||
        type == VEM_IMAGE_OROM_COMBO) {
        uint64_t place = 0;
        if (!_VemImageBytePlace(image, index, &place)) {
            return VEM_STATUS_OUT_OF_RANGE;
        }
        image->Payload[place] = (uint8_t)(value & 0xFF);
        image->Payload[place + 1] = (uint8_t)(value >> 8);
        return VEM_STATUS_SUCCESS;
    }
    return VEM_STATUS_BAD_PARAMETER;
}

VEM_STATUS _VemGetImageBuffer16(const VEM_IMAGE_HANDLE* image, uint32_t first, uint32_t count, uint16_t* words) {
    if (image == nullptr || words == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if ((uint64_t)first + count > UINT32_MAX + 1ull) {
        return VEM_STATUS_OUT_OF_RANGE;  // a run that would wrap around to the start
    }
    for (uint32_t i = 0; i < count; ++i) {
        const VEM_STATUS status = _VemGetImageValue16(image, first + i, &words[i]);
        if (status != VEM_STATUS_SUCCESS) {
            VemDebugTrace("_VemGetImageValue16 error: 0x%X, iteration: %d\n", status, i);
            return status;
        }
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemGetImageValue8(const VEM_IMAGE_HANDLE* image, VEM_NVM_OFFSET address, uint8_t* value) {
    if (image == nullptr || value == nullptr || image->Payload == nullptr ||
        (image->ImageType != VEM_IMAGE_FLASH && image->ImageType != VEM_IMAGE_ID_EEPROM)) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (address.Type != VEM_OFFSET_BYTE || address.Offset >= image->PayloadSize) {
        return VEM_STATUS_OUT_OF_RANGE;
    }
    *value = image->Payload[address.Offset];
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemGetImageBuffer8(const VEM_IMAGE_HANDLE* image, uint32_t first, uint32_t count, uint8_t* bytes) {
    if (image == nullptr || bytes == nullptr || count == 0) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if ((uint64_t)first + count > UINT32_MAX + 1ull) {
        return VEM_STATUS_OUT_OF_RANGE;  // a run that would wrap around to the start
    }
    for (uint32_t i = 0; i < count; ++i) {
        const VEM_STATUS status = _VemGetImageValue8(image, VEM_NVM_OFFSET{VEM_OFFSET_BYTE, first + i}, &bytes[i]);
        if (status != VEM_STATUS_SUCCESS) {
            VemDebugTrace("_VemGetImageValue8 error: 0x%X, iteration: %d\n", status, i);
            return status;
        }
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemSetImageValue8(VEM_IMAGE_HANDLE* image, VEM_NVM_OFFSET address, uint8_t value) {
    if (image == nullptr || image->Payload == nullptr || image->ImageType != VEM_IMAGE_FLASH) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (_VemIsInSharedImageFile(image->Payload)) {
        VEM_TRACE_FAILURE("Write into the shared bytes of an image file", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (address.Type != VEM_OFFSET_BYTE || address.Offset >= image->PayloadSize) {
        return VEM_STATUS_OUT_OF_RANGE;
    }
    image->Payload[address.Offset] = value;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemGetImageValue24(const VEM_IMAGE_HANDLE* image, VEM_NVM_OFFSET address, uint32_t* value) {
    if (image == nullptr || value == nullptr || image->Payload == nullptr || image->ImageType != VEM_IMAGE_FLASH) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (address.Type != VEM_OFFSET_BYTE || (uint64_t)address.Offset + 3 > image->PayloadSize) {
        return VEM_STATUS_OUT_OF_RANGE;
    }
    const uint8_t* p = image->Payload + address.Offset;
    *value = ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
    return VEM_STATUS_SUCCESS;
}

uint32_t _VemGetImageByteSize(const VEM_IMAGE_HANDLE* image) {
    if (image == nullptr) {
        return 0;
    }
    switch (image->ImageType) {
    case VEM_IMAGE_EEPROM: return image->PayloadSize > 0x7FFFFFFFu ? 0xFFFFFFFEu : image->PayloadSize * 2;
    case VEM_IMAGE_SR_MODULE:
    case VEM_IMAGE_FLASH:
    case VEM_IMAGE_SR_BANKS: return image->PayloadSize;
    default: return 0;
    }
}

void _VemConvertImageToWords(uint8_t* buffer, uint32_t byteCount) {
    _VemConvertLittleEndianToWords(buffer, byteCount / 2);
}

void _VemConvertLittleEndianToWords(uint8_t* buffer, uint32_t wordCount) {
    if (buffer == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < wordCount; ++i) {
        const uint16_t word = (uint16_t)(buffer[2 * i] | (buffer[2 * i + 1] << 8));
        memcpy(buffer + 2ull * i, &word, sizeof(word));
    }
}

void _VemConvertWordsToLittleEndian(uint8_t* buffer, uint32_t wordCount) {
    if (buffer == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < wordCount; ++i) {
        uint16_t word = 0;
        memcpy(&word, buffer + 2ull * i, sizeof(word));
        buffer[2 * i] = (uint8_t)(word & 0xFF);
        buffer[2 * i + 1] = (uint8_t)(word >> 8);
    }
}
