// Option-table queries and the value-syntax tests that the command-line parser uses and
// that the update library and the register and memory screens call directly.
#include <cstring>

#include "pim.h"

bool PimIsDecimalDigit(int character) { return character >= '0' && character <= '9'; }

bool PimIsHexDigit(int character) {
    return PimIsDecimalDigit(character) || (character >= 'a' && character <= 'f') ||
           (character >= 'A' && character <= 'F');
}

bool PimIsPrintable(int character) { return character >= 32 && character <= 126; }

bool PimIsPrintableString(const char* text) {
    if (text == NULL) {
        return false;
    }
    for (; *text != '\0'; text++) {
        if (!PimIsPrintable((unsigned char)*text)) {
            return false;
        }
    }
    return true;
}

bool PimIsOptionValueString(const char* text, const PIM_COMMAND_PARSE_OPTION* table) {
    return text != NULL && text[0] != '\0' && PimIsPrintableString(text) && !PimIsCommandLineOption(text, table);
}

bool PimIsDecimalString(const char* text) {
    if (text == NULL || text[0] == '\0') {
        return false;
    }
    for (; *text != '\0'; text++) {
        if (!PimIsDecimalDigit((unsigned char)*text)) {
            return false;
        }
    }
    return true;
}

bool PimIsSignedDecimalString(const char* text) {
    if (text == NULL || text[0] == '\0') {
        return false;
    }
    if (text[0] == '-') {
        text++;
    }
    return PimIsDecimalString(text);
}

static bool _PimHasHexPrefix(const char* text) { return text[0] == '0' && (text[1] == 'x' || text[1] == 'X'); }

static bool _PimAllHexDigits(const char* text) {
    for (; *text != '\0'; text++) {
        if (!PimIsHexDigit((unsigned char)*text)) {
            return false;
        }
    }
    return true;
}

bool PimIsHexString(const char* text) {
    if (text == NULL || text[0] == '\0') {
        return false;
    }
    if (_PimHasHexPrefix(text)) {
        text += 2;  // the prefix alone counts as valid
    }
    return _PimAllHexDigits(text);
}

bool PimIsPrefixedHexString(const char* text) {
    if (text == NULL || !_PimHasHexPrefix(text)) {
        return false;
    }
    return _PimAllHexDigits(text + 2);
}

static uint32_t _PimHexDigitValue(int character) {
    if (PimIsDecimalDigit(character)) {
        return (uint32_t)(character - '0');
    }
    return (uint32_t)(PimCharToLower(character) - 'a' + 10);
}

uint64_t PimHexToUint64(const char* text, uint32_t length) {
    if (text == NULL || length == 0) {
        return 0;
    }
    if (length > 16) {
        length = 16;
    }
    // A character that is not a hexadecimal digit repeats the digit before it (0 at the
    // start), so the "x" of a "0x" prefix adds a zero after the leading "0". The limit of
    // 16 characters counts the prefix. The text's end stops the conversion early.
    uint64_t value = 0;
    uint32_t digit = 0;
    for (uint32_t i = 0; i < length && text[i] != '\0'; i++) {
        int character = (unsigned char)text[i];
        if (PimIsHexDigit(character)) {
            digit = _PimHexDigitValue(character);
        }
        value = value * 16 + digit;
    }
    return value;
}

uint64_t PimHexStringToUint64(const char* text) {
    if (text == NULL) {
        return 0;
    }
    size_t length = strlen(text);
    return PimHexToUint64(text, length > 16 ? 16 : (uint32_t)length);
}

bool PimIsCommandLineOption(const char* token, const PIM_COMMAND_PARSE_OPTION* table) {
    if (token == NULL || token[0] == '\0' || token[1] == '\0') {
        return false;
    }
    if ((token[0] != '-' && token[0] != '/') || token[1] == '-' || token[1] == '/') {
        return false;
    }
    if (table == NULL) {
        return true;
    }
    for (const PIM_COMMAND_PARSE_OPTION* row = table; row->Type != PIM_OPTION_END; row++) {
        if (row->Name != NULL && PimCompareStringsNoCase(token + 1, row->Name) == 0) {
            return true;
        }
    }
    return false;
}

uint32_t PimGetCommandLineOptionIndex(const char* name, const PIM_COMMAND_PARSE_OPTION* table) {
    if (name == NULL || table == NULL || table[0].Type == PIM_OPTION_END) {
        return 0;
    }
    if ((name[0] == '-' || name[0] == '/') && name[1] != '\0') {
        name++;
    }
    uint32_t index = 0;
    for (; table[index].Type != PIM_OPTION_END; index++) {
        if (table[index].Name != NULL && PimCompareStringsNoCase(name, table[index].Name) == 0) {
            return index;
        }
    }
    return index;
}

bool PimIsCommandLineOptionSet(const char* name, const PIM_COMMAND_PARSE_OPTION* table, uint32_t* index) {
    if (table == NULL || index == NULL) {
        return false;
    }
    uint32_t found = PimGetCommandLineOptionIndex(name, table);
    *index = found;
    // A missing name would otherwise stand for row 0; it names no option at all.
    if (name == NULL) {
        return false;
    }
    uint32_t rows = 0;
    while (table[rows].Type != PIM_OPTION_END) {
        rows++;
    }
    return found < rows && table[found].Status == 1;
}
