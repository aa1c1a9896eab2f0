// Number, hexadecimal and version parsers of the library's text files.

#include <cstring>

#include "log/vem_log.h"
#include "pim.h"
#include "readers/vem_readers.h"

// Most decimal digits of one number of a dot-separated list.
constexpr uint32_t VEM_NUMBER_LIST_DIGITS = 10;
// Most hexadecimal digits of a 32-bit, a 16-bit and an 8-bit value.
constexpr size_t VEM_HEX32_DIGITS = 8;
constexpr size_t VEM_HEX8_DIGITS = 2;

static bool _VemIsDecimal(char character) { return character >= '0' && character <= '9'; }

// Value of one hexadecimal digit, or -1.
static int _VemHexValue(char character) {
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

// Reads the decimal digits at *cursor (at most `maxDigits`) into a 32-bit value. False when
// there are more digits or the value does not fit 32 bits; an empty run reads as 0.
static bool _VemReadDecimal32(const char** cursor, uint32_t maxDigits, uint32_t* value, uint32_t* digits) {
    uint64_t number = 0;
    uint32_t count = 0;
    while (_VemIsDecimal(**cursor)) {
        // Digits are counted before they are added, leading zeros included, so eleven digits are
        // refused even for the value 1. With a limit of 10 the sum stays at or below 9999999999,
        // far inside 64 bits.
        if (++count > maxDigits) {
            return false;
        }
        number = number * 10 + (uint64_t)(**cursor - '0');
        (*cursor)++;
    }
    // Ten digits can still exceed 32 bits: 4294967295 passes and 4294967296 is refused. The two
    // outputs are written only after this test.
    if (number > UINT32_MAX) {
        return false;
    }
    *value = (uint32_t)number;
    *digits = count;
    return true;
}

VEM_STATUS _VemParseVersionString(const char* const* string, uint32_t* major, uint32_t* minor, uint32_t* patch) {
    if (string == NULL || *string == NULL || major == NULL || minor == NULL || patch == NULL) {
        return VEM_READER_BAD_NUMBER;
    }
    // The cursor is a copy, so the caller's own pointer does not move.
    const char* cursor = *string;
    if (strpbrk(cursor, " \t") != NULL) {
        return VEM_READER_BAD_NUMBER;
    }
    uint32_t* parts[3] = {major, minor, patch};
    // The numbers are collected here first, so that a string refused at its last part leaves all
    // three outputs as they were.
    uint32_t values[3] = {};
    for (int i = 0; i < 3; i++) {
        uint32_t digits = 0;
        // The digit reader accepts an empty run as 0, so the digit count is what refuses "1..3" or
        // ".2.3".
        if (!_VemReadDecimal32(&cursor, VEM_NUMBER_LIST_DIGITS, &values[i], &digits) || digits == 0) {
            return VEM_READER_BAD_NUMBER;
        }
        char expected = i < 2 ? '.' : '\0';
        if (*cursor != expected) {
            return VEM_READER_BAD_NUMBER;
        }
        if (expected == '.') {
            cursor++;
        }
    }
    for (int i = 0; i < 3; i++) {
        *parts[i] = values[i];
    }
    return VEM_READER_SUCCESS;
}

VEM_STATUS _VemParseNumberList(const char* string, uint32_t* values, uint32_t count) {
    // Asking for no numbers succeeds before the pointers are looked at, so both may be NULL then.
    if (count == 0) {
        return VEM_READER_SUCCESS;
    }
    if (string == NULL || string[0] == '\0' || values == NULL) {
        return VEM_READER_BAD_NUMBER;
    }
    const char* cursor = string;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t digits = 0;
        // Numbers go straight into the caller's array, so after a refusal its first entries may
        // already have changed.
        if (!_VemReadDecimal32(&cursor, VEM_NUMBER_LIST_DIGITS, &values[i], &digits)) {
            return VEM_READER_BAD_NUMBER;
        }
        // Only the last field must have digits: with a count of 3, "1..3" gives 1, 0, 3, while
        // "1.2." is refused.
        bool last = i + 1 == count;
        if (last) {
            // The last number must be there and end the string.
            if (digits == 0 || *cursor != '\0') {
                return VEM_READER_BAD_NUMBER;
            }
        } else {
            // An empty field before a '.' reads as 0.
            if (*cursor != '.') {
                return VEM_READER_BAD_NUMBER;
            }
            cursor++;
        }
    }
    return VEM_READER_SUCCESS;
}

VEM_STATUS _VemConvertStringToInt64(const char* string, uint32_t base, int64_t minimum, int64_t maximum,
                                    int64_t* value) {
    if (string == NULL || value == NULL) {
        return VEM_READER_PARSE_ERROR;
    }
    int64_t result = 0;
    if (base == 10) {
        // The loop below takes each character after the sign for a digit without testing it, so it
        // depends on this check.
        if (!PimIsSignedDecimalString(string)) {
            return VEM_READER_PARSE_ERROR;
        }
        bool negative = string[0] == '-';
        // Accumulate towards the sign so that the most negative value converts too.
        for (const char* digit = string + (negative ? 1 : 0); *digit != '\0'; digit++) {
            int64_t d = *digit - '0';
            if (negative) {
                // The limit is tested before multiplying, because signed overflow is undefined.
                // From -922337203685477580 a further 8 still passes and gives INT64_MIN, while a 9
                // moves the limit to -922337203685477579 and is refused.
                if (result < (INT64_MIN + d) / 10) {
                    return VEM_READER_PARSE_ERROR;
                }
                result = result * 10 - d;
            } else {
                // The same test for the positive side, where the last digit that fits after
                // 922337203685477580 is 7.
                if (result > (INT64_MAX - d) / 10) {
                    return VEM_READER_PARSE_ERROR;
                }
                result = result * 10 + d;
            }
        }
    } else if (base == 16) {
        if (!PimIsHexString(string)) {
            return VEM_READER_PARSE_ERROR;
        }
        const char* digit = string;
        if (digit[0] == '0' && (digit[1] == 'x' || digit[1] == 'X')) {
            digit += 2;
        }
        uint64_t number = 0;
        for (; *digit != '\0'; digit++) {
            // The top four bits must be free before the shift, or a digit would be lost. Leading
            // zeros use up no room, so the length of the text is not limited as such.
            if (number > (UINT64_MAX >> 4)) {
                return VEM_READER_PARSE_ERROR;
            }
            number = (number << 4) | (uint64_t)_VemHexValue(*digit);
        }
        // Sixteen digits can set the sign bit: "FFFFFFFFFFFFFFFF" becomes -1 and then fails a
        // minimum of 0.
        result = (int64_t)number;
    } else {
        return VEM_READER_PARSE_ERROR;
    }
    *value = result;
    // The range is tested after the store, so "300" with a range of 0 to 255 returns an error but
    // leaves 300 in the value. The earlier failures leave it untouched.
    if (result < minimum || result > maximum) {
        return VEM_READER_PARSE_ERROR;
    }
    return VEM_READER_SUCCESS;
}

VEM_STATUS _VemConvertHexStringToUint32(char* string, uint32_t* value) {
    if (string == NULL || value == NULL) {
        return VEM_READER_BAD_ARGUMENT;
    }
    if (string[0] == '0' && (string[1] == 'x' || string[1] == 'X')) {
        // Source and target overlap, so this must be memmove; the + 1 takes the terminator along.
        // The caller's text stays shortened even if a digit is refused later.
        memmove(string, string + 2, strlen(string + 2) + 1);
    }
    // Measured after the prefix is gone, so "0xFFFFFFFF" passes. Eight digits of four bits fill
    // the 32 bits exactly, and the shift below cannot lose any.
    if (strlen(string) > VEM_HEX32_DIGITS) {
        return VEM_READER_BAD_ARGUMENT;
    }
    uint32_t number = 0;
    for (const char* digit = string; *digit != '\0'; digit++) {
        int d = _VemHexValue(*digit);
        if (d < 0) {
            return VEM_READER_BAD_ARGUMENT;
        }
        number = (number << 4) | (uint32_t)d;
    }
    *value = number;
    return VEM_READER_SUCCESS;
}

VEM_STATUS _VemConvertHexStringToUint16(char* string, uint16_t* value) {
    if (string == NULL || value == NULL) {
        return VEM_READER_BAD_ARGUMENT;
    }
    // Upper-casing first lets the digit test below do with A to F. It writes to the caller's
    // string, which must be writable and stays changed on failure too.
    PimStringToUpper(string);
    if (string[0] == '\0') {
        return VEM_READER_BAD_ARGUMENT;
    }
    uint32_t number = 0;
    for (int index = 0; string[index] != '\0'; index++) {
        char character = string[index];
        // No prefix is skipped here, so "0x1F" is refused at its second character, by then an 'X'.
        bool digit = (character >= '0' && character <= '9') || (character >= 'A' && character <= 'F');
        if (!digit) {
            VemDebugTrace("%d: char = %d\n", index, (int)character);
            return VEM_READER_BAD_ARGUMENT;
        }
        // The number is at most 0xFFFF before the shift, so the result fits 32 bits and the test
        // below sees it whole. Leading zeros are free: "0001F" gives 0x1F.
        number = (number << 4) | (uint32_t)_VemHexValue(character);
        // A value that does not fit 16 bits is refused rather than cut to its low word.
        if (number > UINT16_MAX) {
            return VEM_READER_BAD_ARGUMENT;
        }
    }
    *value = (uint16_t)number;
    return VEM_READER_SUCCESS;
}

VEM_STATUS _VemConvertAsciiToUint8Hex(const char* string, uint8_t* value) {
    // The length is taken only once the string is known to be present. Two digits at most keep the
    // result within 8 bits, so the cast cuts nothing: "A5" gives 165 and "7" gives 7.
    if (string == NULL || value == NULL || strlen(string) > VEM_HEX8_DIGITS) {
        return VEM_READER_BAD_ARGUMENT;
    }
    uint32_t number = 0;
    for (const char* digit = string; *digit != '\0'; digit++) {
        int d = _VemHexValue(*digit);
        if (d < 0) {
            return VEM_READER_BAD_ARGUMENT;
        }
        number = (number << 4) | (uint32_t)d;
    }
    *value = (uint8_t)number;
    return VEM_READER_SUCCESS;
}
