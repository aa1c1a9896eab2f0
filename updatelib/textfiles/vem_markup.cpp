// The keyword-table engine: parse entry, mode set-up, stored versions, value storing and
// the record step shared by every mode.
#include "vem_markup.h"

#include <cinttypes>
#include <cstring>

#include "kor_os.h"
#include "log/vem_log.h"
#include "markup_state.h"
#include "pim.h"
#include "readers/vem_readers.h"

VEM_MARKUP_STATE gVemMarkup;

// Nesting depth up to which _VemResetKeywordTable follows section tables; tables that
// refer to themselves stop there instead of recursing without end.
constexpr uint32_t VEM_MARKUP_MAX_TABLE_DEPTH = 32;

const char* _VemMarkupKeyword(const VEM_MARKUP_ENTRY* row) {
    if (row == nullptr || row->Kind == VEM_MARKUP_REFERENCE || row->Keyword == nullptr) {
        return "";
    }
    return (const char*)row->Keyword;
}

VEM_MARKUP_ENTRY* _VemMarkupTop() { return (VEM_MARKUP_ENTRY*)VemListGetItemData(VemListGetTail(&gVemMarkup.Stack)); }

VEM_STATUS _VemMarkupPush(VEM_MARKUP_ENTRY* table) { return VemListAddItem(&gVemMarkup.Stack, table); }

VEM_STATUS _VemMarkupPop() { return VemListRemoveItem(&gVemMarkup.Stack, VemListGetTail(&gVemMarkup.Stack)); }

VEM_STATUS _VemMarkupAddressRemoveItems(VEM_LIST* stack, VEM_LIST_ITEM* item) {
    while (VemListGetTail(stack) != nullptr && VemListGetTail(stack) != item) {
        VEM_STATUS status = VemListRemoveItem(stack, VemListGetTail(stack));
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("VemListRemoveItem error", status);
            return status;
        }
    }
    return VEM_STATUS_SUCCESS;
}

void _VemMarkupSetFound(VEM_MARKUP_ENTRY* row, uint8_t value) { row->Found = value; }

void _VemMarkupSetValueGiven(VEM_MARKUP_ENTRY* row, uint8_t value) { row->ValueGiven = value; }

void _VemClearKeywordTableFlags(VEM_MARKUP_ENTRY* table) {
    if (table == nullptr) {
        return;
    }
    for (VEM_MARKUP_ENTRY* row = table; row->Kind != VEM_MARKUP_END; row++) {
        _VemMarkupSetFound(row, 0);
        _VemMarkupSetValueGiven(row, 0);
    }
}

static void _VemResetKeywordTableAt(VEM_MARKUP_ENTRY* table, uint32_t depth) {
    if (table == nullptr || depth >= VEM_MARKUP_MAX_TABLE_DEPTH) {
        return;
    }
    _VemClearKeywordTableFlags(table);
    for (VEM_MARKUP_ENTRY* row = table; row->Kind != VEM_MARKUP_END; row++) {
        if (row->Kind == VEM_MARKUP_HEADER || row->ValueType == VEM_VALUE_SECTION_BEGIN) {
            _VemResetKeywordTableAt((VEM_MARKUP_ENTRY*)row->Value, depth + 1);
        } else if (row->Kind == VEM_MARKUP_REFERENCE) {
            _VemResetKeywordTableAt((VEM_MARKUP_ENTRY*)row->Keyword, depth + 1);
            _VemResetKeywordTableAt((VEM_MARKUP_ENTRY*)row->Value, depth + 1);
        }
    }
}

void _VemResetKeywordTable(VEM_MARKUP_ENTRY* table) { _VemResetKeywordTableAt(table, 0); }

void _VemSetMarkupFileVersion(uint32_t major, uint32_t minor, uint32_t build) {
    gVemMarkup.FileVersion = {major, minor, build};
}

void _VemGetMarkupFileVersion(uint32_t* major, uint32_t* minor, uint32_t* build) {
    if (major != nullptr)
        *major = gVemMarkup.FileVersion.Major;
    if (minor != nullptr)
        *minor = gVemMarkup.FileVersion.Minor;
    if (build != nullptr)
        *build = gVemMarkup.FileVersion.Build;
}

bool _VemMarkupVersionPass(bool set, bool value) {
    if (set) {
        gVemMarkup.VersionPass = value;
    }
    return gVemMarkup.VersionPass;
}

void _VemSetMessagesFileVersion(uint32_t major, uint32_t minor, uint32_t build) {
    gVemMarkup.MessagesVersion = {major, minor, build};
}

void _VemGetMessagesFileVersion(uint32_t* major, uint32_t* minor, uint32_t* build) {
    if (major != nullptr)
        *major = gVemMarkup.MessagesVersion.Major;
    if (minor != nullptr)
        *minor = gVemMarkup.MessagesVersion.Minor;
    if (build != nullptr)
        *build = gVemMarkup.MessagesVersion.Build;
}

bool _VemMessagesVersionPass(bool set, bool value) {
    if (set) {
        gVemMarkup.MessagesVersionPass = value;
    }
    return gVemMarkup.MessagesVersionPass;
}

bool _VemIsMessagesParse() { return gVemMarkup.MessagesFlag; }

VEM_MARKUP_VERSION _VemMarkupCheckedVersion() {
    return gVemMarkup.MessagesFlag ? gVemMarkup.MessagesVersion : gVemMarkup.FileVersion;
}

bool _VemMarkupInVersionPass() {
    return gVemMarkup.MessagesFlag ? gVemMarkup.MessagesVersionPass : gVemMarkup.VersionPass;
}

void _VemSetMarkupMode(uint32_t mode) {
    gVemMarkup.Mode = mode;
    gVemMarkup.MessagesFlag = mode == VEM_PARSE_MESSAGES;
    if (mode == VEM_PARSE_MESSAGES || mode == VEM_PARSE_CONFIG || mode == VEM_PARSE_NVM_MAP) {
        gVemMarkup.CommentMarker = ";";
        gVemMarkup.KeywordDelimiters = ":\n";
        gVemMarkup.ValueDelimiters = "\n";
    } else {
        gVemMarkup.CommentMarker = nullptr;
        gVemMarkup.KeywordDelimiters = nullptr;
        gVemMarkup.ValueDelimiters = nullptr;
    }
    _VemSetCommentMarker(gVemMarkup.CommentMarker);
}

VEM_STATUS _VemMarkupStoreNumber(VEM_MARKUP_ENTRY* row, const char* value) {
    uint32_t base = 16;
    int64_t minimum = 0;
    int64_t maximum = 0;
    switch (row->ValueType) {
    case VEM_VALUE_DEC32:
        base = 10;
        minimum = INT32_MIN;
        maximum = INT32_MAX;
        break;
    case VEM_VALUE_HEX32: maximum = UINT32_MAX; break;
    case VEM_VALUE_HEX16: maximum = UINT16_MAX; break;
    case VEM_VALUE_HEX8: maximum = UINT8_MAX; break;
    default: return VEM_MARKUP_BAD_VALUE;
    }
    int64_t number = 0;
    VEM_STATUS status = _VemConvertStringToInt64(value, base, minimum, maximum, &number);
    if (status != VEM_STATUS_SUCCESS) {
        VemLogMessage(VEM_LOG_ERROR, "Value record for keyword '%s' is incorrect.\n", _VemMarkupKeyword(row));
        return status;
    }
    switch (row->ValueType) {
    case VEM_VALUE_DEC32: *(int32_t*)row->Value = (int32_t)number; break;
    case VEM_VALUE_HEX32: *(uint32_t*)row->Value = (uint32_t)number; break;
    case VEM_VALUE_HEX16: *(uint16_t*)row->Value = (uint16_t)number; break;
    default: *(uint8_t*)row->Value = (uint8_t)number; break;
    }
    return VEM_STATUS_SUCCESS;
}

static bool _VemMarkupStoresValue(uint32_t valueType) {
    switch (valueType) {
    case VEM_VALUE_BOOLEAN:
    case VEM_VALUE_DEC32:
    case VEM_VALUE_HEX32:
    case VEM_VALUE_HEX16:
    case VEM_VALUE_HEX8:
    case VEM_VALUE_STRING: return true;
    default: return false;
    }
}

VEM_STATUS _VemProcessMarkupWord(VEM_MARKUP_ENTRY* row, const char* value) {
    const char* keyword = _VemMarkupKeyword(row);
    if (_VemMarkupStoresValue(row->ValueType) && row->Value == nullptr) {
        VemLogMessage(VEM_LOG_ERROR, "Value record for keyword '%s' is NULL.\n", keyword);
        return VEM_MARKUP_BAD_VALUE;
    }
    if (value[0] == '\0') {
        if (row->ValueType == VEM_VALUE_HEX32 && gVemMarkup.Mode != VEM_PARSE_NVM_MAP) {
            VemLogMessage(VEM_LOG_ERROR, "Value record for keyword '%s' is NULL.\n", keyword);
        }
        return VEM_STATUS_SUCCESS;
    }
    _VemMarkupSetValueGiven(row, 1);

    switch (row->ValueType) {
    case VEM_VALUE_BOOLEAN: {
        bool anyCase = gVemMarkup.Mode == VEM_PARSE_NVM_MAP;
        bool isTrue = anyCase ? PimCompareStringsNoCase(value, "true") == 0 : strcmp(value, "TRUE") == 0;
        bool isFalse = anyCase ? PimCompareStringsNoCase(value, "false") == 0 : strcmp(value, "FALSE") == 0;
        if (!isTrue && !isFalse) {
            VemLogMessage(VEM_LOG_ERROR, "Incorrect value record for keyword '%s'.\n", keyword);
            return VEM_MARKUP_BAD_VALUE;
        }
        *(uint8_t*)row->Value = isTrue ? 1 : 0;
        return VEM_STATUS_SUCCESS;
    }
    case VEM_VALUE_DEC32:
    case VEM_VALUE_HEX32:
    case VEM_VALUE_HEX16:
    case VEM_VALUE_HEX8: return _VemMarkupStoreNumber(row, value);
    case VEM_VALUE_STRING:
        if (row->ValueSize == 0) {
            VEM_TRACE_FAILURE("KorStringCopySafe error", VEM_MARKUP_COPY_FAILED);
            return VEM_MARKUP_COPY_FAILED;
        }
        KorStringCopySafe((char*)row->Value, row->ValueSize, value, row->ValueSize - 1);
        return VEM_STATUS_SUCCESS;
    default:
        // Ignored values, handler values (read from the word buffer) and the unused
        // 16- and 8-bit decimal types store nothing.
        return VEM_STATUS_SUCCESS;
    }
}

VEM_STATUS _VemProcessMarkupRecord(VEM_MARKUP_ENTRY* row) {
    if (row == nullptr) {
        VEM_TRACE_FAILURE("Invalid markup record", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    char value[VEM_MARKUP_WORD_SIZE];
    value[0] = '\0';
    if (row->Value != nullptr) {
        switch (row->ValueType) {
        case VEM_VALUE_DEC32:
            KorPrintStringFormattedSafe(value, sizeof(value), ",\tValue: [%d]", *(const int32_t*)row->Value);
            break;
        case VEM_VALUE_DEC16:
            KorPrintStringFormattedSafe(value, sizeof(value), ",\tValue: [%d]", *(const int16_t*)row->Value);
            break;
        case VEM_VALUE_DEC8:
            KorPrintStringFormattedSafe(value, sizeof(value), ",\tValue: [%d]", *(const int8_t*)row->Value);
            break;
        case VEM_VALUE_HEX32:
            KorPrintStringFormattedSafe(value, sizeof(value), ",\tValue: [%X]", *(const uint32_t*)row->Value);
            break;
        case VEM_VALUE_HEX16:
            KorPrintStringFormattedSafe(value, sizeof(value), ",\tValue: [%X]", *(const uint16_t*)row->Value);
            break;
        case VEM_VALUE_HEX8:
            KorPrintStringFormattedSafe(value, sizeof(value), ",\tValue: [%X]", *(const uint8_t*)row->Value);
            break;
        case VEM_VALUE_STRING:
            if (row->ValueSize != 0) {
                // The target is bounded by its size even when a handler left it unterminated.
                KorPrintStringFormattedSafe(value, sizeof(value), ",\tValue: [%.*s]",
                                            (int)strnlen((const char*)row->Value, row->ValueSize),
                                            (const char*)row->Value);
            }
            break;
        default: break;
        }
    }
    VemDebugTrace("Markup: [%s]%s\n", _VemMarkupKeyword(row), value);

    if (row->Handler != nullptr) {
        VEM_STATUS status = row->Handler(&row->WordBuffer, 1, row->Value);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemProcessMarkupRecord error", status);
            return status;
        }
    }
    return VEM_STATUS_SUCCESS;
}

// Modes 3 and 4: one step, then its record.
static VEM_STATUS _VemRunRecordSteps(FILE* file) {
    for (;;) {
        VEM_MARKUP_ENTRY* row = nullptr;
        VEM_STATUS status =
            gVemMarkup.Mode == VEM_PARSE_NVM_MAP ? _VemAnalyzeNvmMapFile(file, &row) : _VemAnalyzeXmlFile(file, &row);
        if (status == VEM_MARKUP_END_OF_FILE) {
            return VEM_STATUS_SUCCESS;
        }
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE(gVemMarkup.Mode == VEM_PARSE_NVM_MAP ? "_VemAnalyzeNvmMapFile error"
                                                                   : "_VemAnalyzeXmlFile error",
                              status);
            return status;
        }
        status = _VemProcessMarkupRecord(row);
        if (status != VEM_STATUS_SUCCESS) {
            return status;
        }
    }
}

static VEM_STATUS _VemCheckSectionStack(VEM_MARKUP_ENTRY* root) {
    if (VemListGetCount(&gVemMarkup.Stack) != 1 || _VemMarkupTop() != root) {
        VemLogMessage(VEM_LOG_ERROR, "Section closed incorrectly.\n");
        return VEM_STATUS_FILE_ERROR;
    }
    return VEM_STATUS_SUCCESS;
}

static VEM_STATUS _VemParseInMode(FILE* file, VEM_MARKUP_ENTRY* table, uint32_t mode) {
    VEM_STATUS status = _VemMarkupPush(table);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("VemMarkupAdressAddItem error", status);
        return status;
    }
    switch (mode) {
    case VEM_PARSE_MESSAGES:
    case VEM_PARSE_CONFIG:
        status = _VemParseConfigFile(file);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemAnalyzeConfigFile error", status);
            return status;
        }
        return _VemCheckSectionStack(table);
    case VEM_PARSE_NVM_MAP: {
        status = _VemRunRecordSteps(file);
        if (status != VEM_STATUS_SUCCESS) {
            return status;
        }
        VEM_MARKUP_ENTRY* top = _VemMarkupTop();
        if (top == nullptr) {
            return VEM_STATUS_NOT_FOUND;
        }
        status = _VemHandleCloseSection(top);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemHandleCloseSection error", status);
            return status;
        }
        return _VemCheckSectionStack(table);
    }
    case VEM_PARSE_XML: return _VemRunRecordSteps(file);
    default: return _VemAnalyzeXmlFileNew(file);
    }
}

VEM_STATUS _VemParseMarkupFile(FILE* file, VEM_MARKUP_ENTRY* table, uint32_t mode) {
    if (mode < VEM_PARSE_MESSAGES || mode > VEM_PARSE_XML_TAGS) {
        VemDebugTrace("Unknown parse mode\n");
        return VEM_STATUS_SUCCESS;
    }
    if (file == nullptr || table == nullptr) {
        VEM_TRACE_FAILURE("Invalid input parameter", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    _VemSetMarkupMode(mode);
    _VemResetGetWord();
    VemListInitialize(&gVemMarkup.Stack);
    gVemMarkup.LineCounter = 0;
    gVemMarkup.Delimiter = '\0';
    gVemMarkup.LastValueType = 0;

    VEM_STATUS status = _VemParseInMode(file, table, mode);

    VemListRemoveAllItems(&gVemMarkup.Stack);
    gVemMarkup.MessagesFlag = false;
    return status;
}
