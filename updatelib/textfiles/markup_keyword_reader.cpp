// Keyword-line readers: "KEYWORD: value" lines with sections and headers (messages and
// configuration files) and with record lines (EEPROM map and NVM settings files).
#include <cstring>

#include "kor_os.h"
#include "log/vem_log.h"
#include "markup_state.h"
#include "readers/vem_readers.h"

// Delimiters while a section header is read from its opening line: "ID=1, FAMILY=2".
static const char* const VEM_HEADER_KEYWORD_DELIMITERS = "=\n";
static const char* const VEM_HEADER_VALUE_DELIMITERS = ",\n";

static void _VemRestoreModeDelimiters() {
    gVemMarkup.KeywordDelimiters = ":\n";
    gVemMarkup.ValueDelimiters = "\n";
}

// Reads the next keyword into gVemMarkup.Keyword (trimmed) and RawKeyword (as read).
static VEM_STATUS _VemReadKeyword(FILE* file, char* delimiter) {
    *delimiter = '\0';
    VEM_STATUS status = _VemGetWord(file, gVemMarkup.KeywordDelimiters, gVemMarkup.RawKeyword,
                                    sizeof(gVemMarkup.RawKeyword), &gVemMarkup.LineCounter, delimiter, 0);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    KorStringCopySafe(gVemMarkup.Keyword, sizeof(gVemMarkup.Keyword), gVemMarkup.RawKeyword,
                      sizeof(gVemMarkup.Keyword) - 1);
    _VemTrimLeft(gVemMarkup.Keyword, " \t");
    _VemTrimRight(gVemMarkup.Keyword, " \t");
    return VEM_STATUS_SUCCESS;
}

// Reads the value of a keyword into the word buffer, trimmed. A value runs to the end of
// the keyword's own line: a keyword that already ended its line has an empty value, unless
// the reader was stepped back over it to read the whole line as the value.
static VEM_STATUS _VemReadValue(FILE* file, char* buffer, char keywordDelimiter, bool steppedBack, char* delimiter) {
    buffer[0] = '\0';
    *delimiter = keywordDelimiter;
    if (keywordDelimiter == '\n' && !steppedBack) {
        return VEM_STATUS_SUCCESS;
    }
    VEM_STATUS status = _VemGetWord(file, gVemMarkup.ValueDelimiters, buffer, VEM_MARKUP_WORD_SIZE,
                                    &gVemMarkup.LineCounter, delimiter, 0);
    if (status == VEM_MARKUP_END_OF_FILE) {
        buffer[0] = '\0';
        return VEM_STATUS_SUCCESS;
    }
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    _VemTrimLeft(buffer, " \t");
    _VemTrimRight(buffer, " \t");
    return VEM_STATUS_SUCCESS;
}

static bool _VemReadsValue(uint32_t valueType) {
    return valueType != VEM_VALUE_SECTION_BEGIN && valueType != VEM_VALUE_SECTION_END;
}

// Closes the header on top of the stack when the delimiter noted last ends it (a line end).
static VEM_STATUS _VemCloseHeaderSection() {
    VEM_MARKUP_ENTRY* top = _VemMarkupTop();
    if (top == nullptr) {
        return VEM_STATUS_SUCCESS;
    }
    char word[2] = {gVemMarkup.Delimiter, '\0'};
    VEM_MARKUP_ENTRY* endRow = nullptr;
    for (VEM_MARKUP_ENTRY* row = top; row->Kind != VEM_MARKUP_END; row++) {
        if (row->ValueType == VEM_VALUE_SECTION_END) {
            endRow = row;
            break;
        }
    }
    if (endRow == nullptr || strcmp(_VemMarkupKeyword(endRow), word) != 0) {
        return VEM_STATUS_SUCCESS;
    }
    VEM_MARKUP_ENTRY* row = nullptr;
    bool enteredHeader = false;
    VEM_STATUS status = _VemMatchMarkupInSection(word, &row, &enteredHeader);
    if (status != VEM_STATUS_SUCCESS && status != VEM_MARKUP_UNKNOWN_KEYWORD) {
        VemDebugTrace("%d: _VemCloseHeaderSection error: 0x%X\n", (int)_VemGetLineNumber(), status);
        return status;
    }
    VemDebugTrace("%d: Close Section [%s]\n", (int)_VemGetLineNumber(), "\\n");
    _VemRestoreModeDelimiters();
    return VEM_STATUS_SUCCESS;
}

static VEM_STATUS _VemUnknownKeyword() {
    VemLogMessage(VEM_LOG_ERROR, "Unknown keyword '%s' in line %d.\n", gVemMarkup.Keyword, (int)_VemGetLineNumber());
    // The mark an editor may put in front of a file is invisible in the line above.
    if (memcmp(gVemMarkup.Keyword, "\xEF\xBB\xBF", 3) == 0) {
        VemLogMessage(VEM_LOG_ERROR,
                      "The keyword begins with a UTF-8 byte-order mark (bytes EF BB BF); save the file without it.\n");
    }
    return VEM_MARKUP_UNKNOWN_KEYWORD;
}

// One keyword line of the messages and configuration files.
static VEM_STATUS _VemConfigStep(FILE* file) {
    char keywordDelimiter = '\0';
    VEM_STATUS status = _VemReadKeyword(file, &keywordDelimiter);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    gVemMarkup.Delimiter = keywordDelimiter;
    if (gVemMarkup.Keyword[0] == '\0') {
        // A blank or comment line; a header line may still end here ("BEGIN PHY: ").
        return _VemCloseHeaderSection();
    }

    VEM_MARKUP_ENTRY* row = nullptr;
    bool enteredHeader = false;
    bool steppedBack = false;
    status = _VemMatchMarkupInSection(gVemMarkup.Keyword, &row, &enteredHeader);
    if (status == VEM_MARKUP_UNKNOWN_KEYWORD && row == nullptr) {
        return _VemUnknownKeyword();
    }
    if (status == VEM_MARKUP_FALLBACK) {
        status = _VemUngetWord(gVemMarkup.RawKeyword);
        if (status != VEM_STATUS_SUCCESS) {
            VemDebugTrace("_VemUngetWord failed (keyword: '%s')\n", gVemMarkup.Keyword);
            return status;
        }
        steppedBack = true;
    } else if (status != VEM_STATUS_SUCCESS) {
        return status;
    }

    row->WordBuffer = gVemMarkup.ConfigWord;
    gVemMarkup.ConfigWord[0] = '\0';
    if (row->ValueType == VEM_VALUE_SECTION_BEGIN || enteredHeader) {
        VemDebugTrace("%d: Open Section [%s]\n", (int)_VemGetLineNumber(), gVemMarkup.Keyword);
        if (enteredHeader) {
            VemDebugTrace("%d: Header Section [%s]\n", (int)_VemGetLineNumber(), gVemMarkup.Keyword);
            gVemMarkup.KeywordDelimiters = VEM_HEADER_KEYWORD_DELIMITERS;
            gVemMarkup.ValueDelimiters = VEM_HEADER_VALUE_DELIMITERS;
        }
    } else if (row->ValueType == VEM_VALUE_SECTION_END) {
        VemDebugTrace("%d: Close Section [%s]\n", (int)_VemGetLineNumber(), gVemMarkup.Keyword);
        _VemRestoreModeDelimiters();
    } else if (_VemReadsValue(row->ValueType)) {
        char valueDelimiter = '\0';
        status = _VemReadValue(file, gVemMarkup.ConfigWord, keywordDelimiter, steppedBack, &valueDelimiter);
        if (status != VEM_STATUS_SUCCESS) {
            return status;
        }
        gVemMarkup.Delimiter = valueDelimiter;
        status = _VemProcessMarkupWord(row, gVemMarkup.ConfigWord);
        if (status != VEM_STATUS_SUCCESS) {
            return status;
        }
    }

    status = _VemProcessMarkupRecord(row);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    status = _VemCloseHeaderSection();
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    gVemMarkup.LastValueType = row->ValueType;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemParseConfigFile(FILE* file) {
    for (;;) {
        VEM_STATUS status = _VemConfigStep(file);
        if (status == VEM_MARKUP_END_OF_FILE) {
            break;
        }
        if (status != VEM_STATUS_SUCCESS) {
            return status;
        }
    }
    if (gVemMarkup.LastValueType != VEM_VALUE_SECTION_END) {
        VemDebugTrace("Last keyword incorrect - last section was not closed\n");
        VemLogMessage(VEM_LOG_ERROR, "Missing end of section declaration.\n");
        return VEM_MARKUP_BAD_VALUE;
    }
    VEM_MARKUP_ENTRY* top = _VemMarkupTop();
    if (top == nullptr) {
        return VEM_STATUS_NOT_FOUND;
    }
    VEM_STATUS status = _VemHandleCloseSection(top);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemHandleCloseSection error", status);
    }
    return status;
}

VEM_STATUS _VemAnalyzeNvmMapFile(FILE* file, VEM_MARKUP_ENTRY** row) {
    *row = nullptr;
    char keywordDelimiter = '\0';
    VEM_STATUS status;
    do {
        status = _VemReadKeyword(file, &keywordDelimiter);
        if (status != VEM_STATUS_SUCCESS) {
            return status;
        }
    } while (gVemMarkup.Keyword[0] == '\0');

    bool enteredHeader = false;
    bool steppedBack = false;
    status = _VemMatchMarkupInSection(gVemMarkup.Keyword, row, &enteredHeader);
    if (status == VEM_MARKUP_UNKNOWN_KEYWORD && *row == nullptr) {
        return _VemUnknownKeyword();
    }
    if (status == VEM_MARKUP_FALLBACK) {
        // A record line: step back so that the fallback row reads the whole line.
        if (_VemUngetWord(gVemMarkup.RawKeyword) == VEM_STATUS_SUCCESS) {
            steppedBack = true;
        } else {
            VemDebugTrace("_VemUngetWord failed (keyword: '%s')\n", gVemMarkup.Keyword);
        }
    } else if (status != VEM_STATUS_SUCCESS) {
        return status;
    }

    VEM_MARKUP_ENTRY* matched = *row;
    matched->WordBuffer = gVemMarkup.NvmMapWord;
    gVemMarkup.NvmMapWord[0] = '\0';
    if (matched->ValueType == VEM_VALUE_SECTION_BEGIN || enteredHeader) {
        VemDebugTrace("%d: Open Section [%s]\n", (int)_VemGetLineNumber(), gVemMarkup.Keyword);
        return VEM_STATUS_SUCCESS;
    }
    if (matched->ValueType == VEM_VALUE_SECTION_END) {
        VemDebugTrace("%d: Close Section [%s]\n", (int)_VemGetLineNumber(), gVemMarkup.Keyword);
        return VEM_STATUS_SUCCESS;
    }
    char valueDelimiter = '\0';
    status = _VemReadValue(file, gVemMarkup.NvmMapWord, keywordDelimiter, steppedBack, &valueDelimiter);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    return _VemProcessMarkupWord(matched, gVemMarkup.NvmMapWord);
}
