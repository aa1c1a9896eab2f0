// XML readers of the engine: element by element with quoted values, and tag by tag with
// attributes, where elements the table does not know are skipped.
#include <cstring>

#include "kor_os.h"
#include "log/vem_log.h"
#include "markup_state.h"
#include "pim.h"
#include "readers/vem_readers.h"

// Buffers of the tag reader; static so that the rows' word-buffer pointers stay valid.
static char gVemXmlTag[VEM_MARKUP_WORD_SIZE];
static char gVemXmlTagWord[VEM_MARKUP_WORD_SIZE];
static char gVemXmlSkipped[VEM_MARKUP_WORD_SIZE];

// Stores the quoted value of an element or attribute for the row's value type.
static VEM_STATUS _VemStoreXmlValue(VEM_MARKUP_ENTRY* row, const char* value) {
    const char* keyword = _VemMarkupKeyword(row);
    bool storing = row->ValueType == VEM_VALUE_DEC32 || row->ValueType == VEM_VALUE_HEX32 ||
                   row->ValueType == VEM_VALUE_HEX16 || row->ValueType == VEM_VALUE_STRING;
    if (!storing) {
        return VEM_STATUS_SUCCESS;
    }
    if (row->Value == nullptr) {
        VemLogMessage(VEM_LOG_ERROR, "Value record for keyword '%s' is NULL.\n", keyword);
        return VEM_MARKUP_BAD_VALUE;
    }
    if (value[0] == '\0') {
        return VEM_STATUS_SUCCESS;
    }
    if (row->ValueType == VEM_VALUE_STRING) {
        if (row->ValueSize == 0) {
            VEM_TRACE_FAILURE("KorStringCopySafe error", VEM_MARKUP_COPY_FAILED);
            return VEM_MARKUP_COPY_FAILED;
        }
        KorStringCopySafe((char*)row->Value, row->ValueSize, value, row->ValueSize - 1);
        return VEM_STATUS_SUCCESS;
    }
    if (row->ValueType != VEM_VALUE_DEC32 && !PimIsHexString(value)) {
        VemLogMessage(VEM_LOG_ERROR, "Value record for keyword '%s' is incorrect.\n", keyword);
        return VEM_MARKUP_BAD_VALUE;
    }
    return _VemMarkupStoreNumber(row, value);
}

// The text between the first and the last double quote of `rest`, into `value`.
static void _VemQuotedText(const char* rest, char* value, size_t size) {
    value[0] = '\0';
    const char* first = strchr(rest, '"');
    const char* last = strrchr(rest, '"');
    if (first == nullptr || last == first) {
        return;
    }
    const size_t length = (size_t)(last - first - 1);
    KorStringCopySafe(value, size, first + 1, length);
    // The copy is bounded by the quotes, not by a terminator: end the value here, or the
    // buffer's earlier, longer value would show through behind it.
    value[length < size - 1 ? length : size - 1] = '\0';
}

VEM_STATUS _VemAnalyzeXmlFile(FILE* file, VEM_MARKUP_ENTRY** row) {
    *row = nullptr;
    char delimiter = '\0';
    VEM_STATUS status;
    do {
        status = _VemGetWord(file, " =\n", gVemMarkup.RawKeyword, sizeof(gVemMarkup.RawKeyword),
                             &gVemMarkup.LineCounter, &delimiter, 1);
        if (status != VEM_STATUS_SUCCESS) {
            return status;
        }
        KorStringCopySafe(gVemMarkup.Keyword, sizeof(gVemMarkup.Keyword), gVemMarkup.RawKeyword,
                          sizeof(gVemMarkup.Keyword) - 1);
        _VemTrimLeft(gVemMarkup.Keyword, " \t");
        _VemTrimRight(gVemMarkup.Keyword, " \t");
    } while (gVemMarkup.Keyword[0] == '\0');

    bool enteredHeader = false;
    status = _VemMatchMarkupInSection(gVemMarkup.Keyword, row, &enteredHeader);
    if (status == VEM_MARKUP_UNKNOWN_KEYWORD && *row == nullptr) {
        VemDebugTrace("%d: Unknown element [%s]\n", (int)_VemGetLineNumber(), gVemMarkup.Keyword);
        return VEM_MARKUP_UNKNOWN_KEYWORD;
    }
    if (status != VEM_STATUS_SUCCESS && status != VEM_MARKUP_FALLBACK) {
        return status;
    }
    VEM_MARKUP_ENTRY* matched = *row;
    matched->WordBuffer = gVemMarkup.XmlWord;
    gVemMarkup.XmlWord[0] = '\0';
    if (matched->ValueType == VEM_VALUE_SECTION_BEGIN || enteredHeader) {
        VemDebugTrace("%d: Open Section [%s]\n", (int)_VemGetLineNumber(), gVemMarkup.Keyword);
        return VEM_STATUS_SUCCESS;
    }
    if (matched->ValueType == VEM_VALUE_SECTION_END) {
        VemDebugTrace("%d: Close Section [%s]\n", (int)_VemGetLineNumber(), gVemMarkup.Keyword);
        return VEM_STATUS_SUCCESS;
    }

    // The rest of the element up to its '>'.
    char* rest = gVemXmlTag;
    rest[0] = '\0';
    if (delimiter != '>') {
        status = _VemGetWord(file, ">\n", rest, VEM_MARKUP_WORD_SIZE, &gVemMarkup.LineCounter, nullptr, 1);
        if (status != VEM_STATUS_SUCCESS && status != VEM_MARKUP_END_OF_FILE) {
            return status;
        }
        if (status == VEM_MARKUP_END_OF_FILE) {
            rest[0] = '\0';
        }
    }
    _VemTrimLeft(rest, " \t");
    _VemTrimRight(rest, "/?");
    if (rest[0] != '\0') {
        _VemMarkupSetValueGiven(matched, 1);
    }
    _VemQuotedText(rest, gVemMarkup.XmlWord, sizeof(gVemMarkup.XmlWord));
    return _VemStoreXmlValue(matched, gVemMarkup.XmlWord);
}

static bool _VemStartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

static bool _VemEndsWith(const char* text, const char* suffix) {
    size_t length = strlen(text);
    size_t suffixLength = strlen(suffix);
    return length >= suffixLength && strcmp(text + length - suffixLength, suffix) == 0;
}

bool _VemIsXmlSectionEnd(const char* name, const char* tag) {
    if (name == nullptr || tag == nullptr || name[0] != '<') {
        return false;
    }
    if (name[1] == '?') {
        return _VemEndsWith(tag, "?>");
    }
    if (name[1] == '!') {
        return _VemEndsWith(tag, ">");
    }
    if (_VemStartsWith(tag, name) && _VemEndsWith(tag, "/>")) {
        // The same element, closed in its own tag: the name must end where the tag's name ends.
        char after = tag[strlen(name)];
        if (after == ' ' || after == '\t' || after == '/' || after == '\r' || after == '\n') {
            return true;
        }
    }
    // Exactly "</" name ">".
    size_t nameLength = strlen(name + 1);
    return tag[0] == '<' && tag[1] == '/' && strncmp(tag + 2, name + 1, nameLength) == 0 &&
           strcmp(tag + 2 + nameLength, ">") == 0;
}

// Searches the opener table of a reference row, and the opener tables it refers to.
static VEM_MARKUP_ENTRY* _VemFindInOpener(VEM_MARKUP_ENTRY* opener, const char* word, uint32_t depth) {
    if (opener == nullptr || depth > 8) {
        return nullptr;
    }
    for (VEM_MARKUP_ENTRY* row = opener; row->Kind != VEM_MARKUP_END; row++) {
        if (row->Kind == VEM_MARKUP_KEYWORD && strcmp(_VemMarkupKeyword(row), word) == 0) {
            return row;
        }
        if (row->Kind == VEM_MARKUP_REFERENCE) {
            VEM_MARKUP_ENTRY* found = _VemFindInOpener((VEM_MARKUP_ENTRY*)row->Keyword, word, depth + 1);
            if (found != nullptr) {
                return found;
            }
        }
    }
    return nullptr;
}

static VEM_STATUS _VemPushCleared(VEM_MARKUP_ENTRY* table) {
    if (table == nullptr) {
        return VEM_MARKUP_BAD_VALUE;
    }
    _VemClearKeywordTableFlags(table);
    VEM_STATUS status = _VemMarkupPush(table);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("VemMarkupAdressAddItem error", status);
    }
    return status;
}

// The end of an opening tag: leave its attribute table and its opener and enter the
// content table of the reference row that led into the opener. In a table with one reference
// row that is its first row; in a table that leads into several elements, the first row would
// read this element's children against another element's table.
static VEM_STATUS _VemEnterContent() {
    VEM_STATUS status = _VemMarkupPop();
    if (status == VEM_STATUS_SUCCESS) {
        VEM_MARKUP_ENTRY* opener = _VemMarkupTop();
        status = _VemMarkupPop();
        VEM_MARKUP_ENTRY* top = _VemMarkupTop();
        if (status == VEM_STATUS_SUCCESS && top != nullptr) {
            VEM_MARKUP_ENTRY* reference = nullptr;
            for (VEM_MARKUP_ENTRY* row = top; row->Kind != VEM_MARKUP_END; row++) {
                if (row->Kind == VEM_MARKUP_REFERENCE && (row->Keyword == opener || reference == nullptr)) {
                    reference = row;
                    if (row->Keyword == opener) {
                        break;
                    }
                }
            }
            return reference != nullptr ? _VemPushCleared((VEM_MARKUP_ENTRY*)reference->Value) : VEM_STATUS_SUCCESS;
        }
    }
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("VemMarkupAddressRemoveItem error", status);
    }
    return status;
}

// Matching of one tag word in the top table. 0 with the row, 130 when nothing matches.
static VEM_STATUS _VemMatchXmlMarkupInSection(const char* word, VEM_MARKUP_ENTRY** row) {
    *row = nullptr;
    VEM_MARKUP_ENTRY* top = _VemMarkupTop();
    if (top == nullptr) {
        return VEM_MARKUP_BAD_VALUE;
    }
    for (VEM_MARKUP_ENTRY* walk = top; walk->Kind != VEM_MARKUP_END; walk++) {
        if (walk->Kind == VEM_MARKUP_KEYWORD && strcmp(_VemMarkupKeyword(walk), word) == 0) {
            *row = walk;
            switch (walk->ValueType) {
            case VEM_VALUE_SECTION_BEGIN:
                VemDebugTrace("%d: Open Section [%s]\n", (int)_VemGetLineNumber(), word);
                return _VemPushCleared((VEM_MARKUP_ENTRY*)walk->Value);
            case VEM_VALUE_SECTION_END:
                VemDebugTrace("%d: Close Section [%s]\n", (int)_VemGetLineNumber(), word);
                return _VemMarkupPop();
            case VEM_VALUE_TAG_END: return _VemEnterContent();
            default: return VEM_STATUS_SUCCESS;
            }
        }
        if (walk->Kind == VEM_MARKUP_REFERENCE) {
            VEM_MARKUP_ENTRY* opener = (VEM_MARKUP_ENTRY*)walk->Keyword;
            VEM_MARKUP_ENTRY* found = _VemFindInOpener(opener, word, 0);
            if (found == nullptr) {
                continue;
            }
            *row = found;
            VEM_STATUS status = _VemMarkupPush(opener);
            if (status == VEM_STATUS_SUCCESS && found->ValueType == VEM_VALUE_SECTION_BEGIN) {
                VemDebugTrace("%d: Open Section [%s]\n", (int)_VemGetLineNumber(), word);
                status = _VemPushCleared((VEM_MARKUP_ENTRY*)found->Value);
            }
            return status;
        }
    }
    return VEM_MARKUP_UNKNOWN_KEYWORD;
}

// The element name a skipped section is known by: the word without a trailing '>' and '/'.
static void _VemStartSkipping(const char* word) {
    KorStringCopySafe(gVemXmlSkipped, sizeof(gVemXmlSkipped), word, sizeof(gVemXmlSkipped) - 1);
    _VemTrimRight(gVemXmlSkipped, ">");
    _VemTrimRight(gVemXmlSkipped, "/");
}

// Splits one tag into words and handles them. Sets *skipping when an unknown element begins.
static VEM_STATUS _VemHandleXmlTag(bool* skipping) {
    const char* endSet = " \t";
    uint32_t status = _VemGetWordFromString(gVemXmlTag, nullptr, endSet, 0, gVemXmlTagWord, sizeof(gVemXmlTagWord));
    while (status == VEM_STATUS_SUCCESS || status == VEM_READER_NO_END_DELIMITER) {
        bool last = status == VEM_READER_NO_END_DELIMITER;
        _VemTrimLeft(gVemXmlTagWord, " \t\r\n");
        _VemTrimRight(gVemXmlTagWord, " \t\r\n");
        if (gVemXmlTagWord[0] != '\0') {
            bool opening = gVemXmlTagWord[0] == '<';
            VEM_MARKUP_ENTRY* row = nullptr;
            VEM_STATUS matchStatus = _VemMatchXmlMarkupInSection(gVemXmlTagWord, &row);
            if (matchStatus == VEM_MARKUP_UNKNOWN_KEYWORD) {
                if (opening) {
                    _VemStartSkipping(gVemXmlTagWord);
                    *skipping = !_VemIsXmlSectionEnd(gVemXmlSkipped, gVemXmlTag);
                    return VEM_STATUS_SUCCESS;
                }
            } else if (matchStatus != VEM_STATUS_SUCCESS) {
                return matchStatus;
            } else {
                row->WordBuffer = gVemXmlTagWord;
                if (row->ValueType == VEM_VALUE_STRING) {
                    char value[VEM_MARKUP_WORD_SIZE];
                    value[0] = '\0';
                    uint32_t read = _VemGetWordFromString(nullptr, "\"", "\"", 0, value, sizeof(value));
                    if (read == VEM_STATUS_SUCCESS && value[0] != '\0') {
                        _VemMarkupSetValueGiven(row, 1);
                    }
                    if (read != VEM_STATUS_SUCCESS) {
                        value[0] = '\0';
                    }
                    KorStringCopySafe(gVemXmlTagWord, sizeof(gVemXmlTagWord), value, sizeof(gVemXmlTagWord) - 1);
                    VEM_STATUS storeStatus = _VemStoreXmlValue(row, value);
                    if (storeStatus != VEM_STATUS_SUCCESS) {
                        return storeStatus;
                    }
                }
                VEM_STATUS recordStatus = _VemProcessMarkupRecord(row);
                if (recordStatus != VEM_STATUS_SUCCESS) {
                    return recordStatus;
                }
            }
            if (opening) {
                endSet = "=\"";
            }
        }
        if (last) {
            break;
        }
        status = _VemGetWordFromString(nullptr, nullptr, endSet, 0, gVemXmlTagWord, sizeof(gVemXmlTagWord));
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemAnalyzeXmlFileNew(FILE* file) {
    bool skipping = false;
    for (;;) {
        gVemXmlTag[0] = '\0';
        VEM_STATUS status = _VemGetXmlTag(file, gVemXmlTag, sizeof(gVemXmlTag));
        if (status == VEM_MARKUP_END_OF_FILE) {
            return VEM_STATUS_SUCCESS;
        }
        if (status == VEM_MARKUP_COPY_FAILED && gVemXmlTag[0] == '\0') {
            continue;
        }
        if (status != VEM_STATUS_SUCCESS && status != VEM_MARKUP_COPY_FAILED) {
            VEM_TRACE_FAILURE("_VemGetXmlTag error", status);
            return status;
        }
        if (skipping) {
            if (_VemIsXmlSectionEnd(gVemXmlSkipped, gVemXmlTag)) {
                VemDebugTrace("Skipped section '%s'\n", gVemXmlSkipped);
                skipping = false;
            }
            continue;
        }
        status = _VemHandleXmlTag(&skipping);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemAnalyzeXmlFileNew error", status);
            return status;
        }
    }
}
