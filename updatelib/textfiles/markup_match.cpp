// Keyword matching in the current section and the checks run when a section closes.
#include <cstring>

#include "kor_os.h"
#include "log/vem_log.h"
#include "markup_state.h"

static uint32_t _VemMarkupVersionNumber(const VEM_MARKUP_VERSION& version) {
    return version.Major * 1000000u + version.Minor * 1000u + version.Build;
}

static bool _VemMarkupVersionIn(uint32_t version, const VEM_MARKUP_VERSION& from, const VEM_MARKUP_VERSION& to) {
    return version >= _VemMarkupVersionNumber(from) && version <= _VemMarkupVersionNumber(to);
}

static bool _VemIsSectionRow(const VEM_MARKUP_ENTRY* row) {
    return row->ValueType == VEM_VALUE_SECTION_BEGIN || row->ValueType == VEM_VALUE_SECTION_END;
}

static VEM_MARKUP_ENTRY* _VemFindHeaderRow(VEM_MARKUP_ENTRY* table) {
    for (VEM_MARKUP_ENTRY* row = table; row->Kind != VEM_MARKUP_END; row++) {
        if (row->Kind == VEM_MARKUP_HEADER) {
            return row;
        }
    }
    return nullptr;
}

static VEM_STATUS _VemOpenSection(VEM_MARKUP_ENTRY* sectionRow, VEM_MARKUP_ENTRY** row, bool* enteredHeader) {
    VEM_MARKUP_ENTRY* table = (VEM_MARKUP_ENTRY*)sectionRow->Value;
    if (table == nullptr) {
        VemLogMessage(VEM_LOG_ERROR, "Value record for keyword '%s' is NULL.\n", _VemMarkupKeyword(sectionRow));
        return VEM_MARKUP_BAD_VALUE;
    }
    _VemClearKeywordTableFlags(table);
    VEM_STATUS status = _VemMarkupPush(table);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("VemMarkupAdressAddItem error", status);
        return status;
    }
    VEM_MARKUP_ENTRY* header = _VemFindHeaderRow(table);
    if (header == nullptr || header->Value == nullptr) {
        return VEM_STATUS_SUCCESS;
    }
    *row = header;
    *enteredHeader = true;
    _VemClearKeywordTableFlags((VEM_MARKUP_ENTRY*)header->Value);
    status = _VemMarkupPush((VEM_MARKUP_ENTRY*)header->Value);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("VemMarkupAdressAddItem error", status);
        return status;
    }
    if (sectionRow->Handler != nullptr) {
        return sectionRow->Handler(nullptr, 0, nullptr);
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemMatchMarkupInSection(const char* word, VEM_MARKUP_ENTRY** row, bool* enteredHeader) {
    *row = nullptr;
    *enteredHeader = false;
    VEM_MARKUP_ENTRY* top = _VemMarkupTop();
    if (top == nullptr) {
        return VEM_MARKUP_BAD_VALUE;
    }
    if (top->Kind == VEM_MARKUP_END) {
        return VEM_MARKUP_UNKNOWN_KEYWORD;
    }
    VEM_MARKUP_ENTRY* fallback = nullptr;
    VEM_MARKUP_ENTRY* match = nullptr;
    for (VEM_MARKUP_ENTRY* walk = top; walk->Kind != VEM_MARKUP_END; walk++) {
        if (walk->Kind == VEM_MARKUP_ANY) {
            fallback = walk;
        } else if (walk->Kind == VEM_MARKUP_KEYWORD && walk->Keyword != nullptr &&
                   strcmp(_VemMarkupKeyword(walk), word) == 0) {
            match = walk;
            break;
        }
    }
    if (match == nullptr) {
        *row = fallback;
        return fallback != nullptr ? VEM_MARKUP_FALLBACK : VEM_MARKUP_UNKNOWN_KEYWORD;
    }

    if (match->Found != 0 && !_VemIsSectionRow(match)) {
        VemLogMessage(VEM_LOG_WARNING,
                      "Found duplicated keyword in configuration file: '%s' - using last found value.\n", word);
    }
    if (!_VemMarkupInVersionPass()) {
        _VemMarkupSetFound(match, 1);
    }
    *row = match;

    if (match->ValueType == VEM_VALUE_SECTION_BEGIN) {
        return _VemOpenSection(match, row, enteredHeader);
    }
    if (match->ValueType == VEM_VALUE_SECTION_END) {
        VEM_STATUS status = _VemHandleCloseSection(top);
        VEM_STATUS popStatus = _VemMarkupPop();
        if (popStatus != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("VemMarkupAddressRemoveItem error", popStatus);
            return popStatus;
        }
        return status;
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemCheckKeywordVersion(const VEM_MARKUP_ENTRY* row) {
    VEM_MARKUP_VERSION version = _VemMarkupCheckedVersion();
    uint32_t number = _VemMarkupVersionNumber(version);
    bool supported = _VemMarkupVersionIn(number, row->SupportedFrom, row->SupportedTo);
    if (row->Found != 0 && !supported) {
        VemLogMessage(VEM_LOG_ERROR,
                      "Keyword '%s' is invalid for this file version (%d.%d.%d). The keyword is supported from "
                      "%d.%d.%d.\n",
                      _VemMarkupKeyword(row), (int)version.Major, (int)version.Minor, (int)version.Build,
                      (int)row->SupportedFrom.Major, (int)row->SupportedFrom.Minor, (int)row->SupportedFrom.Build);
        return VEM_MARKUP_VERSION_MISMATCH;
    }
    if (row->Found == 0 && supported && _VemMarkupVersionIn(number, row->RequiredFrom, row->RequiredTo)) {
        VemLogMessage(VEM_LOG_ERROR, "Keyword '%s' is required.\n", _VemMarkupKeyword(row));
        return VEM_MARKUP_REQUIRED_MISSING;
    }
    return VEM_STATUS_SUCCESS;
}

static bool _VemIsKeywordFound(const VEM_MARKUP_ENTRY* table, const char* keyword) {
    for (const VEM_MARKUP_ENTRY* row = table; row->Kind != VEM_MARKUP_END; row++) {
        if (row->Kind == VEM_MARKUP_KEYWORD && row->Found != 0 && strcmp(_VemMarkupKeyword(row), keyword) == 0) {
            return true;
        }
    }
    return false;
}

void _VemCheckRequiredKeywords(const VEM_MARKUP_ENTRY* table, const VEM_MARKUP_ENTRY* row) {
    constexpr uint32_t MAX_NAMES = 3;
    char list[VEM_MARKUP_REQUIRES_LENGTH + 1];
    KorStringCopySafe(list, sizeof(list), row->Requires, VEM_MARKUP_REQUIRES_LENGTH);

    const char* names[MAX_NAMES] = {};
    uint32_t count = 0;
    char* cursor = list;
    while (count < MAX_NAMES && cursor != nullptr && cursor[0] != '\0') {
        names[count++] = cursor;
        char* separator = strchr(cursor, ';');
        if (separator != nullptr) {
            *separator = '\0';
            cursor = separator + 1;
        } else {
            cursor = nullptr;
        }
    }
    if (count == 0) {
        return;
    }
    for (uint32_t i = 0; i < count; i++) {
        if (_VemIsKeywordFound(table, names[i])) {
            return;
        }
    }
    char joined[VEM_MARKUP_REQUIRES_LENGTH * 2 + 16];
    joined[0] = '\0';
    for (uint32_t i = 0; i < count; i++) {
        if (i != 0) {
            KorStringConcatenateSafe(joined, sizeof(joined), " or ", 4);
        }
        KorStringConcatenateSafe(joined, sizeof(joined), names[i], strlen(names[i]));
    }
    VemLogMessage(VEM_LOG_WARNING, "Keyword %s requires keyword %s\n", _VemMarkupKeyword(row), joined);
}

VEM_STATUS _VemHandleCloseSection(VEM_MARKUP_ENTRY* table) {
    if (table == nullptr) {
        return VEM_STATUS_NOT_FOUND;
    }
    if (_VemMarkupInVersionPass()) {
        return VEM_STATUS_SUCCESS;
    }
    VEM_STATUS result = VEM_STATUS_SUCCESS;
    bool subvendor = false;
    bool subdevice = false;
    bool replaces = false;
    bool deviceSection = false;
    for (VEM_MARKUP_ENTRY* row = table; row->Kind != VEM_MARKUP_END; row++) {
        if (row->ValueType == VEM_VALUE_SECTION_END ||
            (row->Kind != VEM_MARKUP_KEYWORD && row->Kind != VEM_MARKUP_ANY)) {
            continue;
        }
        VEM_STATUS status = _VemCheckKeywordVersion(row);
        if (status != VEM_STATUS_SUCCESS) {
            return status;
        }
        if (row->ValueType == VEM_VALUE_SECTION_BEGIN) {
            continue;
        }
        if (row->Found != 0 && row->ValueRequired != 0 && row->ValueGiven == 0) {
            VemLogMessage(VEM_LOG_ERROR, "Value for keyword '%s' is required.\n", _VemMarkupKeyword(row));
            result = VEM_MARKUP_REQUIRED_MISSING;
        }
        if (row->Found != 0 && row->Requires != nullptr) {
            _VemCheckRequiredKeywords(table, row);
        }
        if (!gVemMarkup.MessagesFlag) {
            const char* keyword = _VemMarkupKeyword(row);
            if (strcmp(keyword, "SUBVENDOR") == 0) {
                subvendor = row->Found != 0;
            } else if (strcmp(keyword, "SUBDEVICE") == 0) {
                subdevice = row->Found != 0;
            } else if (strcmp(keyword, "REPLACES") == 0) {
                replaces = row->Found != 0;
            } else if (strcmp(keyword, "DEVICENAME") == 0) {
                deviceSection = true;
            }
        }
    }
    if (deviceSection && result == VEM_STATUS_SUCCESS) {
        if (subvendor != subdevice) {
            VemLogMessage(VEM_LOG_ERROR, "SUBVENDOR and SUBDEVICE are required both to be present or both to be "
                                         "removed from config file.\n");
            return VEM_MARKUP_BAD_VALUE;
        }
        if (!subvendor && !replaces) {
            VemLogMessage(VEM_LOG_ERROR, "Config file should contain REPLACES keyword or combination of SUBVENDOR "
                                         "and SUBDEVICE keywords.\n");
            return VEM_MARKUP_BAD_VALUE;
        }
    }
    return result;
}
