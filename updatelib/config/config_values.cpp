// Value helpers of the configuration-file reader: line-numbered errors, version and number
// texts, paths joined with the working directory, and the release of the reader's records.
#include <cstdarg>
#include <cstring>

#include "config_state.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "readers/vem_readers.h"

void _VemConfigLineError(const char* format, ...) {
    char message[VEM_LOG_MESSAGE_SIZE];
    va_list args;
    va_start(args, format);
    KorPrintStringFormattedSafeV(message, sizeof(message), format, args);
    va_end(args);
    VemLogMessage(VEM_LOG_ERROR, "Config file line %d: %s", (int)_VemGetLineNumber(), message);
}

uint32_t _VemConfigFileVersionNumber() {
    uint32_t major = 0, minor = 0, build = 0;
    _VemGetMarkupFileVersion(&major, &minor, &build);
    return VemConfigVersionNumber(major, minor, build);
}

bool _VemConfigParseByteVersion(const char* text, uint8_t version[4]) {
    if (text == nullptr) {
        return false;
    }
    uint32_t parts[3] = {};
    if (_VemParseVersionString(&text, &parts[0], &parts[1], &parts[2]) != VEM_STATUS_SUCCESS) {
        return false;
    }
    for (uint32_t part : parts) {
        if (part > 0xFF) {
            return false;
        }
    }
    version[0] = (uint8_t)parts[0];
    version[1] = (uint8_t)parts[1];
    version[2] = (uint8_t)parts[2];
    version[3] = 0;
    return true;
}

static int _VemConfigDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

bool _VemConfigParseInteger(const char* text, int64_t minimum, int64_t maximum, int64_t* value) {
    if (text == nullptr || value == nullptr) {
        return false;
    }
    const char* cursor = text;
    bool negative = false;
    if (*cursor == '+' || *cursor == '-') {
        negative = *cursor == '-';
        cursor++;
    }
    int base = 10;
    if (cursor[0] == '0' && (cursor[1] == 'x' || cursor[1] == 'X')) {
        base = 16;
        cursor += 2;
    } else if (cursor[0] == '0' && cursor[1] != '\0') {
        base = 8;
        cursor++;
    }
    if (*cursor == '\0') {
        return false;
    }
    // Bounded well above every range used, so that the accumulation cannot overflow.
    constexpr int64_t LIMIT = (int64_t)1 << 40;
    int64_t number = 0;
    for (; *cursor != '\0'; cursor++) {
        int digit = _VemConfigDigitValue(*cursor);
        if (digit >= base) {
            return false;
        }
        number = number * base + digit;
        if (number > LIMIT) {
            return false;
        }
    }
    if (negative) {
        number = -number;
    }
    if (number < minimum || number > maximum) {
        return false;
    }
    *value = number;
    return true;
}

bool _VemConfigParseIntegerList(const char* text, uint32_t count, const int64_t* maximum, int64_t* values) {
    if (text == nullptr || count == 0) {
        return false;
    }
    char part[32];
    const char* cursor = text;
    for (uint32_t i = 0; i < count; i++) {
        const char* dot = strchr(cursor, '.');
        bool last = i + 1 == count;
        if ((dot == nullptr) != last) {
            return false;  // too few or too many parts
        }
        size_t length = last ? strlen(cursor) : (size_t)(dot - cursor);
        if (length == 0 || length >= sizeof(part)) {
            return false;
        }
        memcpy(part, cursor, length);
        part[length] = '\0';
        if (!_VemConfigParseInteger(part, 0, maximum[i], &values[i])) {
            return false;
        }
        cursor = last ? cursor + length : dot + 1;
    }
    return true;
}

bool _VemConfigPathFits(const char* name, uint32_t size) {
    if (name == nullptr || name[0] == '\0') {
        return true;
    }
    return strlen(_VemGetArchivePath()) + strlen(name) < size;
}

VEM_STATUS _VemConfigPrefixPath(char* buffer, uint32_t size) {
    if (buffer[0] == '\0') {
        return VEM_STATUS_SUCCESS;
    }
    if (!_VemConfigPathFits(buffer, size) || _VemAddArchivePathToFileName(buffer, size) != VEM_STATUS_SUCCESS) {
        _VemConfigLineError("File path is too long: '%s%s'\n", _VemGetArchivePath(), buffer);
        return VEM_CONFIG_FILE_ERROR;
    }
    return VEM_STATUS_SUCCESS;
}

void _VemConfigFreePhyList(VEM_LIST* list) {
    VemListRemoveAllItems(list);
    VemListInitialize(list);
}

void _VemConfigResetReaderRecords() {
    _VemConfigFreePhyList(&gVemConfigReader.Device.PhyList);
    _VemConfigFreePhyList(&gVemConfigReader.Device.IdEepromList);
    memset(&gVemConfigReader.Device, 0, sizeof(gVemConfigReader.Device));
    memset(&gVemConfigReader.Phy, 0, sizeof(gVemConfigReader.Phy));
    memset(&gVemConfigReader.IdEeprom, 0, sizeof(gVemConfigReader.IdEeprom));
    memset(gVemConfigReader.CurrentFamily, 0, sizeof(gVemConfigReader.CurrentFamily));
}
