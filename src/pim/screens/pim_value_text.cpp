// Texts of values on the screens: hexadecimal and decimal numbers, bit strings, and the
// parts of a file name.
#include <cstring>

#include "kor_os.h"
#include "pim_screen_output.h"

namespace {

constexpr uint32_t PIM_BIT_TEXT_DIGITS = 8;  // hexadecimal digits a bit text shows at most
constexpr uint32_t PIM_BIT_TEXT_SIZE = 41;
constexpr uint32_t PIM_GROUP_DIGITS = 3;

char _pimBitText[PIM_BIT_TEXT_SIZE];

}  // namespace

const char* PimValueToBitText(uint64_t value, uint32_t digits, bool grouped) {
    if (digits > PIM_BIT_TEXT_DIGITS) {
        digits = PIM_BIT_TEXT_DIGITS;
    }
    uint32_t out = 0;
    for (uint32_t bit = digits * 4; bit-- > 0;) {
        _pimBitText[out++] = (value >> bit) & 1 ? '1' : '0';
        if (grouped && bit % 4 == 0 && bit != 0) {
            _pimBitText[out++] = ' ';
        }
    }
    _pimBitText[out] = '\0';
    return _pimBitText;
}

const char* PimHexTextToBitText(const char* text, bool grouped) {
    if (text == NULL) {
        return NULL;
    }
    uint32_t digits = (uint32_t)strlen(text);
    return PimValueToBitText(PimHexToUint64(text, digits), digits, grouped);
}

uint64_t PimBitTextToValue(const char* text) {
    uint64_t value = 0;
    for (; text != NULL && *text != '\0'; text++) {
        value = value * 2 + (*text == '1' ? 1 : 0);
    }
    return value;
}

KOR_STATUS PimLinkControls(PIM_OBJECT* first, PIM_OBJECT* second, bool vertical) {
    if (first == NULL || second == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    if (vertical) {
        first->Down = second;
        second->Up = first;
    } else {
        first->Next = second;
        second->Previous = first;
    }
    return KOR_SUCCESS;
}

void PimFormatHex64(char* buffer, uint64_t value) {
    KorPrintStringFormattedSafe(buffer, PIM_HEX64_TEXT_SIZE, "%08X%08X", (uint32_t)(value >> 32), (uint32_t)value);
}

void PimFormatDecimal64(char* buffer, uint64_t value, bool grouped) {
    char digits[PIM_DECIMAL64_TEXT_SIZE];
    uint32_t count = 0;
    do {
        digits[count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    uint32_t out = 0;
    for (uint32_t i = count; i-- > 0;) {
        buffer[out++] = digits[i];
        if (grouped && i != 0 && i % PIM_GROUP_DIGITS == 0) {
            buffer[out++] = ',';
        }
    }
    buffer[out] = '\0';
}

void PimFormatUint64(char* buffer, uint64_t value, bool decimal, bool grouped) {
    if (decimal) {
        PimFormatDecimal64(buffer, value, grouped);
    } else {
        PimFormatHex64(buffer, value);
    }
}

void PimFormatHex64Text(char* buffer, uint64_t value) { PimFormatUint64(buffer, value, false, false); }

void PimFormatDecimal64Grouped(char* buffer, uint64_t value) { PimFormatUint64(buffer, value, true, true); }

void PimReverseString(char* text, uint32_t size) {
    if (text == NULL || size == 0) {
        return;
    }
    uint32_t length = (uint32_t)strnlen(text, size);
    char* work = (char*)KOR_ALLOCATE(length + 1);
    if (work == NULL) {
        return;
    }
    for (uint32_t i = 0; i < length; i++) {
        work[i] = text[length - 1 - i];
    }
    memcpy(text, work, length);
    KOR_FREE(work);
}

uint64_t PimDecimalTextToValue(const char* text) {
    uint64_t value = 0;
    for (; text != NULL && *text != '\0'; text++) {
        value = value * 10 + (uint64_t)(*text - '0');
    }
    return value;
}

int PimUpperCase(char* text) {
    if (text != NULL) {
        PimStringToUpper(text);
    }
    return 0;
}

// The part of a path after its last '/' (with none, after its last '\').
static const char* _PimBaseOfPath(const char* path) {
    const char* slash = strrchr(path, '/');
    if (slash == NULL) {
        slash = strrchr(path, '\\');
    }
    return slash == NULL ? path : slash + 1;
}

int PimGetFileBaseName(const char* path, char* name) {
    if (path == NULL || name == NULL) {
        return 1;
    }
    const char* base = _PimBaseOfPath(path);
    const char* dot = strrchr(base, '.');
    if (dot == NULL) {
        return 1;
    }
    memcpy(name, base, (size_t)(dot - base));
    name[dot - base] = '\0';
    return 0;
}

int PimGetNameBeforeDot(const char* text, char* name) {
    if (text == NULL || name == NULL) {
        return 1;
    }
    size_t length = strcspn(text, ".");
    memcpy(name, text, length);
    name[length] = '\0';
    return 0;
}

int PimGetFileExtension(const char* path, char* extension) {
    if (path == NULL || extension == NULL) {
        return 1;
    }
    // Only a dot of the file's own name starts an extension, never one of a folder.
    const char* dot = strrchr(_PimBaseOfPath(path), '.');
    if (dot == NULL) {
        extension[0] = '\0';
        return 1;
    }
    strcpy(extension, dot + 1);
    return 0;
}
