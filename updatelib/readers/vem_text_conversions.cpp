// Character conversions: the three sign characters of branding strings to UTF-8, and the
// colon-separated hexadecimal identifiers of the boot configuration.

#include <cstddef>
#include <cstring>

#include "readers/vem_readers.h"

namespace {

// One sign character of the adapters' single-byte texts and its UTF-8 form.
struct VEM_SIGN_CHARACTER {
    uint8_t Source;
    uint8_t Count;
    uint8_t Utf8[3];
};

constexpr VEM_SIGN_CHARACTER gVemSignCharacters[] = {
    {0x99, 3, {0xE2, 0x84, 0xA2}},  // trade mark sign
    {0xA9, 2, {0xC2, 0xA9}},        // copyright sign
    {0xAE, 2, {0xC2, 0xAE}},        // registered sign
};

// "XX:XX:XX:XX:XX:XX:XX:XX"
constexpr size_t VEM_COLON_HEX_LENGTH = 23;
constexpr size_t VEM_COLON_HEX_BYTES = 8;

}  // namespace

static_assert(offsetof(ZOR_COLON_HEX_TAIL, Last) == 4, "the tail is six bytes in a row");

static const VEM_SIGN_CHARACTER* _VemFindSignCharacter(uint8_t byte) {
    for (const VEM_SIGN_CHARACTER& sign : gVemSignCharacters) {
        if (sign.Source == byte) {
            return &sign;
        }
    }
    return NULL;
}

uint32_t _VemConvertToUtf8(const char* string, char* destination, uint32_t destinationSize) {
    if (string == NULL) {
        if (destination != NULL && destinationSize > 0) {
            destination[0] = '\0';
        }
        return destination == NULL ? 1 : 0;
    }
    if (destination == NULL) {
        uint32_t needed = 1;
        for (const uint8_t* byte = (const uint8_t*)string; *byte != '\0'; byte++) {
            const VEM_SIGN_CHARACTER* sign = _VemFindSignCharacter(*byte);
            needed += sign != NULL ? sign->Count : 1;
        }
        return needed;
    }
    if (destinationSize == 0) {
        return 0;
    }
    uint32_t converted = 0;
    uint32_t used = 0;
    for (const uint8_t* byte = (const uint8_t*)string; *byte != '\0'; byte++) {
        const VEM_SIGN_CHARACTER* sign = _VemFindSignCharacter(*byte);
        uint32_t count = sign != NULL ? sign->Count : 1;
        // The converted text and its terminator stay inside the destination.
        if (used + count + 1 > destinationSize) {
            break;
        }
        if (sign != NULL) {
            memcpy(destination + used, sign->Utf8, count);
        } else {
            destination[used] = (char)*byte;
        }
        used += count;
        converted++;
    }
    destination[used] = '\0';
    return converted;
}

static int _VemColonHexDigit(char character) {
    if (character >= '0' && character <= '9') {
        return character - '0';
    }
    if (character >= 'a' && character <= 'f') {
        return character - 'a' + 10;
    }
    if (character >= 'A' && character <= 'F') {
        return character - 'A' + 10;
    }
    return -1;
}

// The eight bytes of a colon-separated text; false when it is not one.
static bool _VemReadColonHex(const char* text, uint8_t bytes[VEM_COLON_HEX_BYTES]) {
    if (text == NULL || strnlen(text, VEM_COLON_HEX_LENGTH + 1) != VEM_COLON_HEX_LENGTH) {
        return false;
    }
    for (size_t i = 0; i < VEM_COLON_HEX_BYTES; i++) {
        const char* pair = text + i * 3;
        int high = _VemColonHexDigit(pair[0]);
        int low = _VemColonHexDigit(pair[1]);
        if (high < 0 || low < 0) {
            return false;
        }
        if (i + 1 < VEM_COLON_HEX_BYTES && pair[2] != ':') {
            return false;
        }
        bytes[i] = (uint8_t)(high << 4 | low);
    }
    return true;
}

uint32_t ZorConvertColonHexString(const char* text, uint16_t* first, ZOR_COLON_HEX_TAIL* tail) {
    uint8_t bytes[VEM_COLON_HEX_BYTES] = {};
    if (first == NULL || tail == NULL || !_VemReadColonHex(text, bytes)) {
        return 1;
    }
    memcpy(first, bytes, sizeof(*first));
    memcpy(&tail->Middle, bytes + 2, sizeof(tail->Middle));
    memcpy(&tail->Last, bytes + 6, sizeof(tail->Last));
    return 0;
}

bool ZorIsColonHexString(const char* text) {
    uint8_t bytes[VEM_COLON_HEX_BYTES] = {};
    return _VemReadColonHex(text, bytes);
}
