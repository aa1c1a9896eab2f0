// The selection tables of the interactive dialogue and the prompt that reads one selection
// from standard input: a keyword of the table (compared without regard to case) or a
// comma-separated list of row numbers.
#include <cstdio>
#include <cstring>

#include "interactive/interactive_internal.h"
#include "interactive/lumora_interactive.h"
#include "pim.h"

SELECTION_INDEX_LIST LumoraSelectionIndices = {};

SELECTION_OPTION LumoraFullSelectionTable[] = {
    {"all", SELECTION_KIND_KEYWORD, 0, nullptr},
    {"a", SELECTION_KIND_KEYWORD, 0, nullptr},
    {"exit", SELECTION_KIND_KEYWORD, 0, nullptr},
    {"x", SELECTION_KIND_KEYWORD, 0, nullptr},
    {"recover", SELECTION_KIND_KEYWORD, 0, nullptr},
    {"r", SELECTION_KIND_KEYWORD, 0, nullptr},
    {"update", SELECTION_KIND_KEYWORD, 0, nullptr},
    {"u", SELECTION_KIND_KEYWORD, 0, nullptr},
    {"", SELECTION_KIND_INDEX_LIST, 0, &LumoraSelectionIndices},
    {nullptr, SELECTION_KIND_END, 0, nullptr},
};

SELECTION_OPTION LumoraReducedSelectionTable[] = {
    {"all", SELECTION_KIND_KEYWORD, 0, nullptr},
    {"a", SELECTION_KIND_KEYWORD, 0, nullptr},
    {"exit", SELECTION_KIND_KEYWORD, 0, nullptr},
    {"x", SELECTION_KIND_KEYWORD, 0, nullptr},
    {"", SELECTION_KIND_INDEX_LIST, 0, &LumoraSelectionIndices},
    {nullptr, SELECTION_KIND_END, 0, nullptr},
};

SELECTION_OPTION LumoraCertificateAnswerTable[] = {
    {"yes", SELECTION_KIND_KEYWORD, 0, nullptr}, {"y", SELECTION_KIND_KEYWORD, 0, nullptr},
    {"no", SELECTION_KIND_KEYWORD, 0, nullptr},  {"n", SELECTION_KIND_KEYWORD, 0, nullptr},
    {nullptr, SELECTION_KIND_END, 0, nullptr},
};

SELECTION_OPTION LumoraBackupAnswerTable[] = {
    {"yes", SELECTION_KIND_KEYWORD, 0, nullptr}, {"y", SELECTION_KIND_KEYWORD, 0, nullptr},
    {"no", SELECTION_KIND_KEYWORD, 0, nullptr},  {"n", SELECTION_KIND_KEYWORD, 0, nullptr},
    {nullptr, SELECTION_KIND_END, 0, nullptr},
};

// Reads the input as a list of row numbers into the row's list. True when every piece
// between commas is a non-empty run of decimal digits and there are at most 19 of them;
// an empty input is an empty list. A number too big for 32 bits stays at the largest value,
// which is never a displayed row.
static bool _LumoraSelectionParseIndices(const char* input, SELECTION_INDEX_LIST* list) {
    uint32_t count = 0;
    if (input[0] != '\0') {
        const char* piece = input;
        for (;;) {
            const char* end = strchr(piece, ',');
            size_t length = end != nullptr ? (size_t)(end - piece) : strlen(piece);
            if (length == 0) {
                return false;
            }
            uint64_t value = 0;
            for (size_t i = 0; i < length; i++) {
                if (piece[i] < '0' || piece[i] > '9') {
                    return false;
                }
                value = value * 10 + (uint64_t)(piece[i] - '0');
                if (value > UINT32_MAX) {
                    value = UINT32_MAX;
                }
            }
            if (count >= SELECTION_MAX_INDICES) {
                printf("Too many input parameters\n");
                return false;
            }
            list->Indices[count++] = (uint32_t)value;
            if (end == nullptr) {
                break;
            }
            piece = end + 1;
        }
    }
    list->Count = count;
    return true;
}

// Reads one line into the buffer, cut at its line end; the rest of an overlong line is
// dropped. False at end of input or on a read error.
static bool _LumoraSelectionReadLine(char* line, size_t size) {
    if (fgets(line, (int)size, stdin) == nullptr) {
        VemDebugTrace("Error while reading terminal input - %X\n", (unsigned)ferror(stdin));
        return false;
    }
    size_t length = strlen(line);
    if (length > 0 && line[length - 1] == '\n') {
        line[--length] = '\0';
    } else {
        int character;
        do {
            character = fgetc(stdin);
        } while (character != EOF && character != '\n');
    }
    if (length > 0 && line[length - 1] == '\r') {
        line[--length] = '\0';
    }
    return true;
}

void ReadSelection(const char* prompt, SELECTION_OPTION* table) {
    if (table == nullptr) {
        return;
    }
    char line[LUMORA_SELECTION_LINE_LENGTH + 1];
    for (;;) {
        for (SELECTION_OPTION* row = table; row->Kind != SELECTION_KIND_END; row++) {
            row->Selected = 0;
        }
        printf("%s", prompt != nullptr ? prompt : "");
        fflush(stdout);
        if (!_LumoraSelectionReadLine(line, sizeof(line))) {
            return;
        }
        for (SELECTION_OPTION* row = table; row->Kind != SELECTION_KIND_END; row++) {
            if (row->Kind == SELECTION_KIND_KEYWORD) {
                if (row->Keyword != nullptr && PimCompareStringsNoCase(line, row->Keyword) == 0) {
                    row->Selected = 1;
                    return;
                }
            } else if (row->Kind == SELECTION_KIND_INDEX_LIST && row->Indices != nullptr) {
                if (_LumoraSelectionParseIndices(line, row->Indices)) {
                    row->Selected = 1;
                    return;
                }
            }
        }
        printf("Not valid input\n");
    }
}

bool IsSelected(const SELECTION_OPTION* table, const char* keyword) {
    if (table == nullptr || keyword == nullptr) {
        return false;
    }
    for (const SELECTION_OPTION* row = table; row->Kind != SELECTION_KIND_END; row++) {
        if (row->Kind == SELECTION_KIND_KEYWORD && row->Keyword != nullptr &&
            PimCompareStringsNoCase(row->Keyword, keyword) == 0) {
            return row->Selected != 0;
        }
    }
    return false;
}

bool IsIndexListSelected(const SELECTION_OPTION* table) {
    if (table == nullptr) {
        return false;
    }
    for (const SELECTION_OPTION* row = table; row->Kind != SELECTION_KIND_END; row++) {
        if (row->Kind == SELECTION_KIND_INDEX_LIST) {
            return row->Selected != 0;
        }
    }
    return false;
}
