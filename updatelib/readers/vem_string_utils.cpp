// Trimming, prefix, case and character-class helpers shared by the library's file readers.

#include <cstring>

#include "readers/vem_readers.h"

// True when `character` is one of the characters of `set` (the terminator never is).
static bool _VemStringInSet(char character, const char* set) {
    return character != '\0' && strchr(set, character) != NULL;
}

static char _VemStringLower(char character) {
    return (character >= 'A' && character <= 'Z') ? (char)(character - 'A' + 'a') : character;
}

void _VemTrimLeft(char* string, const char* characterSet) {
    if (string == NULL || characterSet == NULL) {
        return;
    }
    size_t skip = 0;
    while (_VemStringInSet(string[skip], characterSet)) {
        skip++;
    }
    if (skip > 0) {
        memmove(string, string + skip, strlen(string + skip) + 1);
    }
}

void _VemTrimRight(char* string, const char* characterSet) {
    if (string == NULL || characterSet == NULL) {
        return;
    }
    size_t length = strlen(string);
    while (length > 0 && _VemStringInSet(string[length - 1], characterSet)) {
        length--;
    }
    string[length] = '\0';
}

void _VemRemoveLineEnd(char* string) {
    if (string == NULL) {
        return;
    }
    char* end = strchr(string, '\r');
    if (end != NULL) {
        *end = '\0';
    }
    end = strchr(string, '\n');
    if (end != NULL) {
        *end = '\0';
    }
}

void _VemRemovePrefix(char* string, const char* prefix, uint8_t caseSensitive) {
    if (string == NULL || prefix == NULL || prefix[0] == '\0') {
        return;
    }
    size_t prefixLength = strlen(prefix);
    size_t length = strlen(string);
    if (length < prefixLength) {
        return;
    }
    for (size_t i = 0; i < prefixLength; i++) {
        char have = string[i];
        char want = prefix[i];
        if (caseSensitive == 0) {
            have = _VemStringLower(have);
            want = _VemStringLower(want);
        }
        if (have != want) {
            return;
        }
    }
    memmove(string, string + prefixLength, length - prefixLength + 1);
}

VEM_STATUS _VemCutAtChar(char* string, char character) {
    if (string == NULL) {
        return VEM_READER_BAD_ARGUMENT;
    }
    if (character == '\0') {
        return VEM_READER_SUCCESS;
    }
    char* cut = strchr(string, character);
    if (cut == NULL) {
        return VEM_READER_SUCCESS;
    }
    *cut = '\0';
    return cut == string ? VEM_READER_STARTS_WITH_CUT : VEM_READER_SUCCESS;
}

void _VemSkipSpaces(const char** cursor) {
    if (cursor == NULL || *cursor == NULL) {
        return;
    }
    while (**cursor == ' ' || **cursor == '\t') {
        (*cursor)++;
    }
}

void _VemSkipSpaces(char** cursor) {
    if (cursor == NULL || *cursor == NULL) {
        return;
    }
    while (**cursor == ' ' || **cursor == '\t') {
        (*cursor)++;
    }
}

VEM_STATUS _VemStringToUpper(char* string) {
    if (string == NULL) {
        return VEM_READER_BAD_ARGUMENT;
    }
    for (; *string != '\0'; string++) {
        if (*string >= 'a' && *string <= 'z') {
            *string = (char)(*string - 'a' + 'A');
        }
    }
    return VEM_READER_SUCCESS;
}

bool _VemValidateFileNameCharacters(const char* string) {
    if (string == NULL || string[0] == '\0') {
        return false;
    }
    for (const unsigned char* byte = (const unsigned char*)string; *byte != '\0'; byte++) {
        if (strchr("\"'<>&", *byte) != NULL) {
            return false;
        }
        if (*byte < 0x20 && *byte != '\t' && *byte != '\n' && *byte != '\r') {
            return false;
        }
        if (*byte >= 0x80) {
            return false;
        }
    }
    return true;
}

static bool _VemIsHexDigit(uint8_t byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F');
}

bool _VemIsHexBuffer(const uint8_t* bytes, uint16_t length) {
    if (bytes == NULL || length == 0) {
        return false;
    }
    for (uint16_t i = 0; i < length; i++) {
        if (!_VemIsHexDigit(bytes[i])) {
            return false;
        }
    }
    return true;
}

bool _VemIsDecimalBuffer(const uint8_t* bytes, uint16_t length) {
    if (bytes == NULL || length == 0) {
        return false;
    }
    for (uint16_t i = 0; i < length; i++) {
        if (bytes[i] < '0' || bytes[i] > '9') {
            return false;
        }
    }
    return true;
}

uint32_t _VemCompareWord16(const uint16_t* first, const uint16_t* second) {
    if (first == NULL || second == NULL) {
        return 1;
    }
    return *first == *second ? 0 : 1;
}
