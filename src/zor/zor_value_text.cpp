// Text and number utilities of the boot-configuration values.
#include "zor_value_text.h"

#include <cstring>

namespace {

constexpr char kZorHexDigits[] = "0123456789ABCDEF";

bool _ZorIsDigit(char c) { return c >= '0' && c <= '9'; }
bool _ZorIsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Two hexadecimal digits at p into a byte.
bool _ZorHexPair(const char* p, uint8_t* byte) {
    uint8_t high = 0;
    uint8_t low = 0;
    if (!_ZorHexDigitValue(p[0], &high) || !_ZorHexDigitValue(p[1], &low)) {
        return false;
    }
    *byte = (uint8_t)((high << 4) | low);
    return true;
}

}  // namespace

char* _ZorAppendString(char* destination, const char* source) {
    if (destination != nullptr && source != nullptr) {
        strcat(destination, source);
    }
    return destination;
}

const char* _ZorFindChar(const char* text, char c) { return text == nullptr ? nullptr : strchr(text, c); }

void _ZorFormatUnsigned(uint32_t value, char* buffer, uint32_t base) {
    if (buffer == nullptr) {
        return;
    }
    buffer[0] = '\0';
    if (base < 2 || base > 16) {
        return;
    }
    char digits[33];
    uint32_t n = 0;
    do {
        digits[n++] = kZorHexDigits[value % base];
        value /= base;
    } while (value != 0);
    for (uint32_t i = 0; i < n; ++i) {
        buffer[i] = digits[n - 1 - i];
    }
    buffer[n] = '\0';
}

void _ZorFormatUnsignedPadded(uint32_t value, char* buffer, uint32_t base) {
    _ZorFormatUnsigned(value, buffer, base);
    if (buffer != nullptr && buffer[0] != '\0' && buffer[1] == '\0') {
        buffer[2] = '\0';
        buffer[1] = buffer[0];
        buffer[0] = '0';
    }
}

uint16_t _ZorParseDecimal(const char* text, uint32_t* count) {
    uint32_t n = 0;
    uint16_t value = 0;
    while (text != nullptr && _ZorIsDigit(text[n])) {
        value = (uint16_t)(value * 10 + (text[n] - '0'));
        ++n;
    }
    if (count != nullptr) {
        *count = n;
    }
    return value;
}

uint32_t _ZorStringLength(const char* text) { return text == nullptr ? 0 : (uint32_t)strlen(text); }

char* _ZorCopyString(char* destination, const char* source) {
    if (destination != nullptr && source != nullptr) {
        strcpy(destination, source);
    }
    return destination;
}

void _ZorCopyStringFill(char* destination, const char* source, uint32_t count) {
    if (destination == nullptr || count == 0) {
        return;
    }
    uint32_t i = 0;
    for (; source != nullptr && i < count && source[i] != '\0'; ++i) {
        destination[i] = source[i];
    }
    for (; i < count; ++i) {
        destination[i] = '\0';
    }
}

void _ZorAppendStringBounded(char* destination, const char* source, uint32_t count) {
    if (destination == nullptr || source == nullptr) {
        return;
    }
    strncat(destination, source, count);
}

const char* _ZorFindSubstring(const char* text, const char* pattern) {
    return text == nullptr || pattern == nullptr ? nullptr : strstr(text, pattern);
}

void _ZorToLowerCopy(char* destination, const char* source, uint32_t count) {
    if (destination == nullptr || source == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        char c = source[i];
        destination[i] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
    }
}

void _ZorFormatIpv4(char* buffer, uint32_t address) {
    if (buffer == nullptr) {
        return;
    }
    buffer[0] = '\0';
    for (int shift = 24; shift >= 0; shift -= 8) {
        char part[4];
        _ZorFormatUnsigned((address >> shift) & 0xFF, part, 10);
        strcat(buffer, part);
        if (shift != 0) {
            strcat(buffer, ".");
        }
    }
}

uint32_t _ZorParseIpv4(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    if (*text == '[') {
        ++text;
    }
    uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        uint32_t digits = 0;
        uint16_t value = _ZorParseDecimal(text, &digits);
        address = (address << 8) | (value & 0xFF);
        text += digits;
        if (part < 3) {
            if (*text != '.') {
                return 0;
            }
            ++text;
        }
    }
    return address;
}

bool _ZorIsValidIpv4(const char* text) {
    if (text == nullptr) {
        return false;
    }
    if (*text == '\0') {
        return true;
    }
    for (int part = 0; part < 4; ++part) {
        uint32_t digits = 0;
        uint32_t value = 0;
        while (_ZorIsDigit(*text)) {
            value = value * 10 + (uint32_t)(*text - '0');
            if (value > 255) {
                return false;
            }
            ++text;
            ++digits;
        }
        if (digits == 0) {
            return false;
        }
        if (part < 3) {
            if (*text != '.') {
                return false;
            }
            ++text;
        }
    }
    return *text == '\0';
}

bool _ZorIsValidNetmask(const char* text) {
    if (!_ZorIsValidIpv4(text)) {
        return false;
    }
    uint32_t mask = _ZorParseIpv4(text);
    if (mask == 0) {
        return true;
    }
    for (uint32_t shift = 0; shift < 32; ++shift) {
        if (mask == (0xFFFFFFFFu << shift)) {
            return true;
        }
    }
    return false;
}

bool _ZorIsValidNameText(const char* text) {
    if (text == nullptr) {
        return false;
    }
    for (; *text != '\0'; ++text) {
        char c = *text;
        if (!_ZorIsDigit(c) && !_ZorIsLetter(c) && c != ':' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

bool _ZorHexDigitValue(char c, uint8_t* value) {
    uint8_t v = 0;
    if (c >= '0' && c <= '9') {
        v = (uint8_t)(c - '0');
    } else if (c >= 'A' && c <= 'F') {
        v = (uint8_t)(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
        v = (uint8_t)(c - 'a' + 10);
    } else {
        return false;
    }
    if (value != nullptr) {
        *value = v;
    }
    return true;
}

ZOR_STATUS _ZorParseWwn(const char* text, uint8_t wwn[8]) {
    if (text == nullptr || wwn == nullptr || strlen(text) != 23) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) {
        if (!_ZorHexPair(text + 3 * i, &bytes[i]) || (i < 7 && text[3 * i + 2] != ':')) {
            return _ZorError(ZOR_BAD_PARAMETER);
        }
    }
    memcpy(wwn, bytes, 8);
    return ZOR_SUCCESS;
}

ZOR_STATUS _ZorFormatWwn(const uint8_t wwn[8], char* buffer) {
    if (wwn == nullptr || buffer == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    for (int i = 0; i < 8; ++i) {
        buffer[3 * i] = kZorHexDigits[wwn[i] >> 4];
        buffer[3 * i + 1] = kZorHexDigits[wwn[i] & 0xF];
        buffer[3 * i + 2] = i < 7 ? ':' : '\0';
    }
    return ZOR_SUCCESS;
}

uint32_t _ZorParseHexBytes(const char* text, uint8_t* buffer, uint32_t limit, char* stop) {
    uint32_t n = 0;
    const char* at = text;
    while (at != nullptr && n < limit) {
        // Separators are skipped only where digits follow them.
        const char* next = at;
        while (*next == '"' || *next == ',' || *next == '-' || *next == '.' || *next == ':') {
            ++next;
        }
        uint8_t byte = 0;
        if (!_ZorHexPair(next, &byte)) {
            break;
        }
        at = next;
        if (buffer != nullptr) {
            buffer[n] = byte;
        }
        ++n;
        at += 2;
    }
    if (stop != nullptr) {
        *stop = at != nullptr ? *at : '\0';
    }
    return n;
}

ZOR_STATUS _ZorParseMacAddress(const char** cursor, uint8_t mac[6]) {
    if (cursor == nullptr || *cursor == nullptr || mac == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    const char* at = *cursor;
    bool separated = at[0] != '\0' && at[1] != '\0' && (at[2] == ':' || at[2] == '-');
    uint8_t bytes[6];
    for (int i = 0; i < 6; ++i) {
        if (!_ZorHexPair(at, &bytes[i])) {
            return _ZorError(ZOR_BAD_PARAMETER);
        }
        at += 2;
        if (separated && i < 5) {
            if (*at != ':' && *at != '-') {
                return _ZorError(ZOR_BAD_PARAMETER);
            }
            ++at;
        }
    }
    memcpy(mac, bytes, 6);
    *cursor = at;
    return ZOR_SUCCESS;
}

void _ZorFormatMacAddress(const uint8_t mac[6], char* buffer, bool separators) {
    if (mac == nullptr || buffer == nullptr) {
        return;
    }
    char* at = buffer;
    for (int i = 0; i < 6; ++i) {
        *at++ = kZorHexDigits[mac[i] >> 4];
        *at++ = kZorHexDigits[mac[i] & 0xF];
        if (separators && i < 5) {
            *at++ = ':';
        }
    }
    *at = '\0';
}

void _ZorCopyMacAddress(const uint8_t source[6], uint8_t destination[6]) {
    if (source != nullptr && destination != nullptr) {
        memmove(destination, source, 6);
    }
}

ZOR_STATUS _ZorDistributePercent(uint32_t count, const uint8_t* weights, uint8_t* shares, const uint8_t* minimums,
                                 uint8_t* result) {
    if (count == 0 || count > 100 || weights == nullptr || shares == nullptr || minimums == nullptr ||
        result == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        shares[i] = weights[i] == 0 ? 1 : weights[i];
        sum += shares[i];
    }
    if (sum != 100) {
        uint32_t total = 0;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t share = shares[i] * 100u / sum;
            shares[i] = (uint8_t)(share == 0 ? 1 : share);
            total += shares[i];
        }
        int32_t difference = 100 - (int32_t)total;
        // Shares are at least 1 and at most 100 entries share 100, so a negative difference
        // always finds an entry above 1.
        for (uint32_t i = 0; difference != 0; i = (i + 1) % count) {
            if (difference > 0) {
                ++shares[i];
                --difference;
            } else if (shares[i] > 1) {
                --shares[i];
                ++difference;
            }
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        result[i] = shares[i] > minimums[i] ? shares[i] : minimums[i];
    }
    return ZOR_SUCCESS;
}
