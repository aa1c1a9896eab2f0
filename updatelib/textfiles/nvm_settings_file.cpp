// Reading the NVM settings file: a version pass that takes only the file version (2.0.0), then
// the full pass in which every record line of the TLV section becomes one change record of the
// settings list. Record lines are parsed strictly; every format error is reported to the user
// and ends the parse with 43.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "readers/vem_readers.h"
#include "textfiles/vem_nvm_settings.h"

namespace {

// Statuses of the word parsers.
constexpr VEM_STATUS kWordConversionFailed = 250;
constexpr VEM_STATUS kWordNoDigit = 251;
constexpr VEM_STATUS kWordBadCharacter = 252;
constexpr VEM_STATUS kWordTooLong = 253;

constexpr uint32_t kHexDigitsPerWord = 4;
constexpr uint32_t kDecimalDigitsPerWord = 5;
constexpr long kWordMaximum = 65535;

constexpr VEM_MARKUP_VERSION kVersion_1_0_0 = {1, 0, 0};
constexpr VEM_MARKUP_VERSION kVersion_1_1_0 = {1, 1, 0};
constexpr VEM_MARKUP_VERSION kSupportedVersion = {2, 0, 0};

const char* const kInvalidParameters = "Failed to update NVM settings. Invalid parameters for selected command.\n";
const char* const kValueTooWide = "Failed to update NVM settings. Size of value or mask exceeds size of word.\n";
const char* const kNotWordAligned = "Failed to update NVM settings. Buffer is not word aligned.\n";

// The records read; handed to the caller by pointer.
VEM_LIST gNvmSettingsList;

VEM_STATUS _VemHandleNvmSettingsFileVersion(char** text, uint32_t count, void* value);
VEM_STATUS _GetNvmSettingsTlvOverwrite(char** text, uint32_t count, void* value);

constexpr VEM_MARKUP_ENTRY _VemSettingsRow(const char* keyword, uint32_t valueType, void* value,
                                           VEM_MARKUP_HANDLER handler, VEM_MARKUP_VERSION supportedFrom,
                                           VEM_MARKUP_VERSION requiredTo = VEM_MARKUP_VERSION_NONE,
                                           uint32_t kind = VEM_MARKUP_KEYWORD) {
    VEM_MARKUP_ENTRY row{};
    row.Kind = kind;
    row.Keyword = keyword;
    row.RequiredFrom = VEM_MARKUP_VERSION_NONE;
    row.RequiredTo = requiredTo;
    row.SupportedFrom = supportedFrom;
    row.SupportedTo = VEM_MARKUP_VERSION_OPEN;
    row.ValueType = valueType;
    row.Value = value;
    row.Handler = handler;
    return row;
}

constexpr VEM_MARKUP_ENTRY _VemSettingsTableEnd() {
    VEM_MARKUP_ENTRY row{};
    row.Kind = VEM_MARKUP_END;
    row.ValueType = VEM_VALUE_END;
    return row;
}

VEM_MARKUP_ENTRY gNvmSettingsTlvTable[] = {
    _VemSettingsRow(nullptr, VEM_VALUE_HANDLER, nullptr, _GetNvmSettingsTlvOverwrite, kVersion_1_1_0,
                    VEM_MARKUP_VERSION_NONE, VEM_MARKUP_ANY),
    _VemSettingsRow("END TLV", VEM_VALUE_SECTION_END, nullptr, nullptr, kVersion_1_1_0),
    _VemSettingsTableEnd(),
};

VEM_MARKUP_ENTRY gNvmSettingsOverwriteTable[] = {
    _VemSettingsRow("BEGIN TLV", VEM_VALUE_SECTION_BEGIN, gNvmSettingsTlvTable, nullptr, kVersion_1_1_0),
    _VemSettingsRow("END OVERWRITE", VEM_VALUE_SECTION_END, nullptr, nullptr, kVersion_1_0_0),
    _VemSettingsTableEnd(),
};

// The root table; the reader works on a copy of it.
const VEM_MARKUP_ENTRY kNvmSettingsRootTable[] = {
    _VemSettingsRow("EEPROM MAP FILE VERSION", VEM_VALUE_HANDLER, nullptr, _VemHandleNvmSettingsFileVersion,
                    kVersion_1_0_0, VEM_MARKUP_VERSION_OPEN),
    _VemSettingsRow("BEGIN OVERWRITE", VEM_VALUE_SECTION_BEGIN, gNvmSettingsOverwriteTable, nullptr, kVersion_1_0_0),
    _VemSettingsTableEnd(),
};

bool _VemIsSettingsBlank(char character) { return character == ' ' || character == '\t'; }

void _VemSkipSettingsBlanks(const char** cursor) {
    while (_VemIsSettingsBlank(**cursor)) {
        (*cursor)++;
    }
}

bool _VemEndsRecordWord(char character) {
    return character == '\0' || _VemIsSettingsBlank(character) || character == ':';
}

bool _VemHasHexPrefix(const char* text) { return text[0] == '0' && (text[1] == 'x' || text[1] == 'X'); }

// One word of a record line in hexadecimal: an optional 0x prefix, then 1 to 4 digits up to a
// blank, a tab, ':' or the end. `used` counts the prefix too.
VEM_STATUS _VemParseRecordWordInHex(const char* text, uint32_t* used, uint16_t* value) {
    const uint32_t prefix = _VemHasHexPrefix(text) ? 2 : 0;
    uint32_t digits = 0;
    char buffer[kHexDigitsPerWord + 1] = {};
    for (const char* at = text + prefix; !_VemEndsRecordWord(*at); at++) {
        if (!isxdigit((unsigned char)*at)) {
            return kWordBadCharacter;
        }
        if (digits == kHexDigitsPerWord) {
            return kWordTooLong;
        }
        buffer[digits++] = *at;
    }
    if (digits == 0) {
        return kWordNoDigit;
    }
    unsigned short converted = 0;
    if (sscanf(buffer, "%hX", &converted) != 1) {
        return kWordConversionFailed;
    }
    *used = prefix + digits;
    *value = converted;
    return VEM_STATUS_SUCCESS;
}

// The same in decimal: 1 to 5 digits, at most 65535.
VEM_STATUS _VemParseRecordWordInDec(const char* text, uint32_t* used, uint16_t* value) {
    uint32_t digits = 0;
    char buffer[kDecimalDigitsPerWord + 1] = {};
    for (const char* at = text; !_VemEndsRecordWord(*at); at++) {
        if (*at < '0' || *at > '9') {
            return kWordBadCharacter;
        }
        if (digits == kDecimalDigitsPerWord) {
            return kWordTooLong;
        }
        buffer[digits++] = *at;
    }
    if (digits == 0) {
        return kWordNoDigit;
    }
    long converted = 0;
    if (sscanf(buffer, "%ld", &converted) != 1) {
        return kWordConversionFailed;
    }
    if (converted > kWordMaximum) {
        return kWordTooLong;
    }
    *used = digits;
    *value = (uint16_t)converted;
    return VEM_STATUS_SUCCESS;
}

// The number of values left on the line: words that end at a space or at the end of the text
// (a tab does not separate values here; runs of spaces and trailing spaces add nothing).
uint32_t _VemCountValues(const char* text) {
    uint32_t count = 0;
    for (size_t i = 0;; i++) {
        const char here = text[i];
        if ((here == ' ' || here == '\0') && i > 0 && text[i - 1] != ' ') {
            count++;
        }
        if (here == '\0') {
            return count;
        }
    }
}

VEM_STATUS _VemSettingsFormatError(const char* message) {
    if (message != nullptr) {
        VemLogMessage(VEM_LOG_ERROR, "%s", message);
    }
    return VEM_NVM_SETTINGS_APPLY_ERROR;
}

// Type, offset and (for a modify) mask, up to and past the ':' that ends them.
VEM_STATUS _VemParseCommandString(const char** cursor, uint16_t* type, uint16_t* offset, uint16_t* mask,
                                  VEM_NVM_SETTINGS_TLV* record) {
    uint32_t used = 0;
    VEM_STATUS status = _VemParseRecordWordInHex(*cursor, &used, type);
    if (status != VEM_STATUS_SUCCESS) {
        VemDebugTrace("Tlv type parse error\n");
        return _VemSettingsFormatError(
            status == kWordTooLong ? "Failed to update NVM settings. TLV type out of scope.\n" : kInvalidParameters);
    }
    *cursor += used;
    if (!_VemIsSettingsBlank(**cursor)) {
        VemDebugTrace("Expected space after TLV type.\n");
        return VEM_NVM_SETTINGS_APPLY_ERROR;
    }
    _VemSkipSettingsBlanks(cursor);
    status = _VemParseRecordWordInHex(*cursor, &used, offset);
    if (status != VEM_STATUS_SUCCESS) {
        VemDebugTrace("Offset parse error\n");
        return _VemSettingsFormatError(
            status == kWordTooLong ? "Failed to update NVM settings. Offset out of TLV range.\n" : kInvalidParameters);
    }
    *cursor += used;
    if (!_VemIsSettingsBlank(**cursor) && **cursor != ':') {
        VemDebugTrace("Expected colon after Offset or Mask value.\n");
        return VEM_NVM_SETTINGS_APPLY_ERROR;
    }
    record->Cmd = VEM_NVM_SETTINGS_WRITE;
    *mask = 0;
    if (_VemIsSettingsBlank(**cursor)) {
        _VemSkipSettingsBlanks(cursor);
        if (**cursor != ':') {
            record->Cmd = VEM_NVM_SETTINGS_MODIFY;
            status = _VemParseRecordWordInHex(*cursor, &used, mask);
            if (status != VEM_STATUS_SUCCESS) {
                VemDebugTrace("Mask parse error\n");
                return _VemSettingsFormatError(status == kWordTooLong ? kValueTooWide : kInvalidParameters);
            }
            *cursor += used;
            _VemSkipSettingsBlanks(cursor);
        }
    }
    if (**cursor != ':') {
        VemDebugTrace("Expected command string separator.\n");
        return VEM_NVM_SETTINGS_APPLY_ERROR;
    }
    (*cursor)++;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemValueAlignmentError(uint32_t index) {
    VemDebugTrace("Value%u alignment error.\n", (unsigned)(index + 1));
    return _VemSettingsFormatError(kNotWordAligned);
}

VEM_STATUS _VemValueParseError(uint32_t index) {
    VemDebugTrace("Value%u parse error.\n", (unsigned)(index + 1));
    return _VemSettingsFormatError(kInvalidParameters);
}

// The `count` values of a write.
VEM_STATUS _VemParseWriteBufferString(const char** cursor, uint16_t* values, uint32_t count) {
    const bool hex = _VemHasHexPrefix(*cursor);
    bool secondPrefixed = false;
    for (uint32_t n = 0; n < count; n++) {
        uint32_t used = 0;
        VEM_STATUS status = VEM_STATUS_SUCCESS;
        if (hex) {
            const bool prefixed = _VemHasHexPrefix(*cursor);
            if (n == 1) {
                secondPrefixed = prefixed;
            } else if (n >= 2 && prefixed != secondPrefixed) {
                VemDebugTrace(prefixed ? "To keep consistency value can not contain hex prefix.\n"
                                       : "To keep consistency value must contain hex prefixd.\n");
                return _VemSettingsFormatError(kInvalidParameters);
            }
            const uint32_t prefix = prefixed ? 2 : 0;
            // One prefix only: the digits follow it at once.
            status = _VemHasHexPrefix(*cursor + prefix) ? kWordBadCharacter
                                                        : _VemParseRecordWordInHex(*cursor + prefix, &used, &values[n]);
            if (count > 1 && (status == kWordTooLong || (status == VEM_STATUS_SUCCESS && used < kHexDigitsPerWord))) {
                return _VemValueAlignmentError(n);
            }
            used += prefix;
        } else {
            status = _VemParseRecordWordInDec(*cursor, &used, &values[n]);
            if (count > 1 && status == kWordTooLong) {
                return _VemValueAlignmentError(n);
            }
        }
        if (status != VEM_STATUS_SUCCESS) {
            return _VemValueParseError(n);
        }
        *cursor += used;
        _VemSkipSettingsBlanks(cursor);
    }
    return VEM_STATUS_SUCCESS;
}

// The one value of a modify: hexadecimal with the prefix, else decimal.
VEM_STATUS _VemParseModfiyValueString(const char** cursor, uint16_t* value) {
    uint32_t used = 0;
    const VEM_STATUS status = _VemHasHexPrefix(*cursor) ? _VemParseRecordWordInHex(*cursor, &used, value)
                                                        : _VemParseRecordWordInDec(*cursor, &used, value);
    if (status != VEM_STATUS_SUCCESS) {
        return _VemSettingsFormatError(status == kWordTooLong ? kValueTooWide : kInvalidParameters);
    }
    *cursor += used;
    _VemSkipSettingsBlanks(cursor);
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemHandleNvmSettingsFileVersion(char** text, uint32_t, void*) {
    if (!_VemMarkupVersionPass(false, false)) {
        return VEM_STATUS_SUCCESS;
    }
    const char* value = text != nullptr && *text != nullptr ? *text : "";
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    const VEM_STATUS status = _VemParseVersionString(&value, &major, &minor, &build);
    if (status != VEM_STATUS_SUCCESS) {
        VemLogMessage(VEM_LOG_ERROR, "NVM Settings file line %d: Incorrect format of 'EEPROM MAP FILE VERSION'.\n",
                      (int)_VemGetLineNumber());
        return status;
    }
    if (major != kSupportedVersion.Major || minor != kSupportedVersion.Minor || build != kSupportedVersion.Build) {
        VemLogMessage(VEM_LOG_ERROR, "Unsupported EEPROM MAP version.\n");
        return VEM_NVMMAP_FILE_ERROR;
    }
    _VemSetMarkupFileVersion(major, minor, build);
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _GetNvmSettingsTlvOverwrite(char** text, uint32_t, void*) {
    const char* cursor = text != nullptr && *text != nullptr ? *text : "";
    VemDebugTrace("File line: %s.\n", cursor);
    _VemSkipSettingsBlanks(&cursor);
    VEM_NVM_SETTINGS_TLV record = {};
    VEM_STATUS status = _VemParseCommandString(&cursor, &record.Type, &record.Offset, &record.Mask, &record);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    _VemSkipSettingsBlanks(&cursor);
    const uint32_t count = _VemCountValues(cursor);
    if (count == 0 || count > UINT16_MAX || (record.Cmd == VEM_NVM_SETTINGS_MODIFY && count > 1)) {
        return _VemSettingsFormatError(kInvalidParameters);
    }
    record.WordsCount = (uint16_t)count;
    record.Words = (uint16_t*)KOR_ALLOCATE(2u * count);
    if (record.Words == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    status = record.Cmd == VEM_NVM_SETTINGS_WRITE ? _VemParseWriteBufferString(&cursor, record.Words, count)
                                                  : _VemParseModfiyValueString(&cursor, record.Words);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE(record.Cmd == VEM_NVM_SETTINGS_WRITE ? "_VemParseWriteBufferString error"
                                                               : "_VemParseModfiyValueString error",
                          status);
        KOR_FREE(record.Words);
        return status;
    }
    if (VemListAddItemData(&gNvmSettingsList, &record, sizeof(record)) != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("VemListAddItemData error", VEM_MARKUP_BAD_VALUE);
        KOR_FREE(record.Words);
        return VEM_MARKUP_BAD_VALUE;
    }
    return VEM_STATUS_SUCCESS;
}

void _VemTraceNvmSettingsList(const VEM_LIST* list) {
    int index = 0;
    for (VEM_LIST_ITEM* item = VemListGetHead(list); item != nullptr; item = VemListGetNextItem(item), index++) {
        const auto* record = static_cast<const VEM_NVM_SETTINGS_TLV*>(VemListGetItemData(item));
        if (record == nullptr) {
            continue;
        }
        VemDebugTrace("NvmSettingsList item #%d:\n", index);
        VemDebugTrace("\tCmd:        %s\n", record->Cmd == VEM_NVM_SETTINGS_WRITE ? "Write" : "Modify");
        VemDebugTrace("\tType:       0x%X\n", record->Type);
        VemDebugTrace("\tOffset:     0x%X\n", record->Offset);
        VemDebugTrace("\tMask:       0x%X\n", record->Mask);
        VemDebugTrace("\tWordsCount: %d\n\t", (int)record->WordsCount);
        for (uint32_t i = 0; i < record->WordsCount; i++) {
            VemDebugTrace("0x%X ", record->Words[i]);
        }
        VemDebugTrace("\n");
    }
}

}  // namespace

void _VemFreeNvmSettingsList(VEM_LIST* list) {
    if (list == nullptr) {
        return;
    }
    for (VEM_LIST_ITEM* item = VemListGetHead(list); item != nullptr; item = VemListGetNextItem(item)) {
        auto* record = static_cast<VEM_NVM_SETTINGS_TLV*>(VemListGetItemData(item));
        if (record != nullptr) {
            KOR_FREE(record->Words);
            record->Words = nullptr;
        }
    }
    VemListRemoveAllItems(list);
}

VEM_STATUS _VemGetNvmSettingsVersion(FILE* file, VEM_MARKUP_ENTRY* table) {
    if (file == nullptr || table == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    _VemMarkupVersionPass(true, true);
    _VemSetMarkupFileVersion(0, 0, 0);
    VEM_STATUS status = _VemParseMarkupFile(file, table, VEM_PARSE_NVM_MAP);
    if (status == VEM_STATUS_SUCCESS) {
        uint32_t major = 0;
        uint32_t minor = 0;
        uint32_t build = 0;
        _VemGetMarkupFileVersion(&major, &minor, &build);
        if (major == 0 && minor == 0 && build == 0) {
            VemLogMessage(VEM_LOG_ERROR, "Cannot find markup 'EEPROM MAP FILE VERSION' with correct format.\n");
            status = VEM_STATUS_FILE_ERROR;
        }
    }
    _VemMarkupVersionPass(true, false);
    memcpy(table, kNvmSettingsRootTable, sizeof(kNvmSettingsRootTable));
    _VemResetKeywordTable(table);
    _VemFreeNvmSettingsList(&gNvmSettingsList);
    if (fseek(file, 0, SEEK_SET) != 0) {
        VEM_TRACE_FAILURE("fseek error - failed to read nvm settings file", VEM_STATUS_FILE_ERROR);
        return VEM_STATUS_FILE_ERROR;
    }
    return status;
}

VEM_STATUS _VemReadNvmSettingsFile(const char* path, VEM_LIST** list) {
    if (list == nullptr || *list != nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    _VemFreeNvmSettingsList(&gNvmSettingsList);
    FILE* file = path != nullptr ? KorOpenFile(path, "r") : nullptr;
    if (file == nullptr) {
        VEM_TRACE_FAILURE("KorOpenFile error", VEM_STATUS_FILE_ERROR);
        VemLogMessage(VEM_LOG_ERROR, "Can't open NVM settings file '%s'.\n", path != nullptr ? path : "");
        return VEM_STATUS_FILE_ERROR;
    }
    auto* table = (VEM_MARKUP_ENTRY*)KOR_ALLOCATE(sizeof(kNvmSettingsRootTable));
    if (table == nullptr) {
        KorCloseFile(file);
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    memcpy(table, kNvmSettingsRootTable, sizeof(kNvmSettingsRootTable));
    _VemResetKeywordTable(table);
    VEM_STATUS status = _VemGetNvmSettingsVersion(file, table);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmSettingsVersion error", status);
        VemLogMessage(VEM_LOG_ERROR,
                      "Cannot parse EEPROM VERSION parameter due to the mistakes in NVM settings file.\n");
    } else {
        status = _VemParseMarkupFile(file, table, VEM_PARSE_NVM_MAP);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemParseMarkupFile error", status);
            status = VEM_MARKUP_BAD_VALUE;
        }
        *list = &gNvmSettingsList;
        _VemTraceNvmSettingsList(&gNvmSettingsList);
    }
    KOR_FREE(table);
    if (KorCloseFile(file) != 0) {
        VemLogMessage(VEM_LOG_ERROR, "Can't close NVM settings file.\n");
        return VEM_STATUS_FILE_ERROR;
    }
    return status;
}
