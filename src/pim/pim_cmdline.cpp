// The command-line parser: splits the argument vector into tokens, checks the option
// table, matches each option token to a row and takes its values by the row's type.
// Results are recorded in the table rows; the parse-error record tells the caller which
// rows and which token a failure involved. No allocation: tokens live in a fixed store
// and string values point into it until the next parse.
#include <cstdlib>
#include <cstring>

#include "kor_debug.h"
#include "pim.h"

namespace {

// The extra byte holds the terminating zero, so a token of exactly PIM_MAX_TOKEN_LENGTH characters
// still fits its slot.
constexpr size_t PIM_TOKEN_SLOT_SIZE = PIM_MAX_TOKEN_LENGTH + 1;
// Storing into this last slot already counts as overflow, so after a successful split it is empty
// and ends the token list.
constexpr uint32_t PIM_LAST_TOKEN = PIM_MAX_TOKENS - 1;  // at most 255 tokens are kept
constexpr size_t PIM_NUMBER_FIELD_WIDTH = 17;            // characters of a number that count

// String rows receive pointers into this store, so a caller that needs such a text after another
// parse must copy it first.
char _pimTokens[PIM_MAX_TOKENS][PIM_TOKEN_SLOT_SIZE];

// A failure in one row sets FirstIndex, and a duplicate or failed value repeats the row in
// SecondIndex. A conflict puts the later option in FirstIndex and the one given earlier in
// SecondIndex.
struct PIM_PARSE_ERROR {
    uint32_t FirstIndex;
    uint32_t SecondIndex;
    const char* Token;
};
PIM_PARSE_ERROR _pimParseError = {PIM_PARSE_NO_INDEX, PIM_PARSE_NO_INDEX, NULL};

// The token-store limit the last parse broke, and where an over-long token began.
uint32_t _pimTokenLimit = PIM_TOKEN_LIMIT_NONE;
// Points into the caller's argument text, because an over-long token is refused before it is
// copied to the store.
const char* _pimOverLongToken = NULL;

}  // namespace

// The token at index i; indexes past the store read as the empty text.
static const char* _PimToken(uint32_t index) { return index < PIM_MAX_TOKENS ? _pimTokens[index] : ""; }

// The end row is not counted, so the result is also the first index that is no valid row; lookups
// that return this or more are treated as not found.
static uint32_t _PimCountRows(const PIM_COMMAND_PARSE_OPTION* table) {
    uint32_t rows = 0;
    while (table[rows].Type != PIM_OPTION_END) {
        rows++;
    }
    return rows;
}

// ---- Tokenising --------------------------------------------------------------------------

static KOR_STATUS _PimSplitCommandLine(int count, char** arguments, uint32_t* failingIndex) {
    // An empty slot marks the end of the tokens. Without this clearing, tokens left from a longer
    // earlier command line would be read as part of this one.
    for (uint32_t slot = 0; slot < PIM_MAX_TOKENS; slot++) {
        _pimTokens[slot][0] = '\0';
    }
    uint32_t n = 0;
    bool afterSeparator = false;  // kept across arguments: "-a" "=" "5" reads like "-a=5"
    // A NULL vector gives no tokens and counts as success, as does a count of zero.
    for (int a = 0; a < count && arguments != NULL; a++) {
        const char* argument = arguments[a];
        if (argument == NULL || argument[0] == '\0') {
            continue;
        }
        size_t position = 0;
        while (argument[position] != '\0') {
            size_t end = position;
            bool quoted = false;
            // Separators inside double quotes do not split, and the quotes stay in the token:
            // -n="a,b" gives -n and "a,b" with its quotes. The quote state starts afresh with each
            // token, and an unclosed quote runs to the end of the argument.
            while (argument[end] != '\0' && (quoted || (argument[end] != ',' && argument[end] != '='))) {
                if (argument[end] == '"') {
                    quoted = !quoted;
                }
                end++;
            }
            size_t length = end - position;
            // The length must be checked before the copy below, since a slot has room for
            // PIM_MAX_TOKEN_LENGTH characters and the zero. Slot n is still empty here, so the
            // caller reports the token before it.
            if (length > PIM_MAX_TOKEN_LENGTH) {
                _pimTokenLimit = PIM_TOKEN_LIMIT_LENGTH;
                _pimOverLongToken = argument + position;
                *failingIndex = n;
                return PIM_STATUS_PARSE_INVALID_OPTION;
            }
            // Commas are skipped freely and make no empty tokens. For "=", -a=5 passes, while
            // -a==5 and -a,=5 fail because a separator already follows the option, and -a=5=6
            // fails because the last token is a value.
            if (length == 0) {
                // The current character is a separator. "=" may only follow an option token.
                if (argument[position] == '=' &&
                    ((n > 0 && !PimIsCommandLineOption(_pimTokens[n - 1], NULL)) || afterSeparator)) {
                    *failingIndex = n;
                    return PIM_STATUS_PARSE_INVALID_OPTION;
                }
                position++;
                afterSeparator = true;
                continue;
            }
            memcpy(_pimTokens[n], argument + position, length);
            _pimTokens[n][length] = '\0';
            // Only an option clears the flag; a value leaves it set, so an "=" after a value is
            // refused.
            if (PimIsCommandLineOption(_pimTokens[n], NULL)) {
                afterSeparator = false;
            }
            n++;
            // The token that fills the last slot is stored first and then refused. The index
            // reported lies one past the store, reads as empty there, and is stepped back by
            // PimParseCommandLine to this last token.
            if (n > PIM_LAST_TOKEN) {
                _pimTokenLimit = PIM_TOKEN_LIMIT_COUNT;
                *failingIndex = PIM_MAX_TOKENS;
                return PIM_STATUS_PARSE_INVALID_OPTION;
            }
            // The separator that ended the token is not consumed here; the next pass meets it as a
            // token of length zero and checks it.
            position = end;
        }
    }
    return KOR_SUCCESS;
}

// ---- Table check ---------------------------------------------------------------------------

static bool _PimIsBadRowName(const char* name) {
    // A name may not hold the characters that split tokens or that can begin an option.
    return name == NULL || name[0] == '\0' || strpbrk(name, "=-,/") != NULL;
}

// Before a parse, Status must be 0 and Value holds the row's maximum. A table that still carries
// results is therefore refused until its rows are reset. A maximum of 0 passes only with a Minimum
// of 0.
static bool _PimIsBadLimits(const PIM_COMMAND_PARSE_OPTION* row) {
    return row->Status != 0 || (uint64_t)row->Minimum > row->Value;
}

// A keyword list needs switch rows whose names can stand as option values, since the user types
// those names. A value list needs the LIST types, and its sub-row names are not checked because
// values are matched by position.
static bool _PimIsGoodSubTable(const PIM_COMMAND_PARSE_OPTION* row) {
    for (const PIM_COMMAND_PARSE_OPTION* sub = row->SubTable; sub->Type != PIM_OPTION_END; sub++) {
        if (_PimIsBadLimits(sub)) {
            return false;
        }
        if (row->Type == PIM_OPTION_KEYWORD_LIST) {
            if (sub->Type != PIM_OPTION_SWITCH || !PimIsOptionValueString(sub->Name, NULL)) {
                return false;
            }
        } else if (sub->Type != PIM_OPTION_LIST_DECIMAL && sub->Type != PIM_OPTION_LIST_HEX &&
                   sub->Type != PIM_OPTION_LIST_STRING) {
            return false;
        }
    }
    return true;
}

// Runs before any token is matched, so a malformed table fails even when the command line does not
// use the faulty row. The first bad name, limit or sub-table stops the check and leaves its row in
// FirstIndex.
static KOR_STATUS _PimValidateOptionTable(const PIM_COMMAND_PARSE_OPTION* table) {
    if (table == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    bool badType = false;
    uint32_t r = 0;
    for (; table[r].Type != PIM_OPTION_END; r++) {
        const PIM_COMMAND_PARSE_OPTION* row = &table[r];
        if (_PimIsBadRowName(row->Name) || _PimIsBadLimits(row)) {
            _pimParseError.FirstIndex = r;
            return PIM_STATUS_PARSE_LIST_MALFORMED;
        }
        switch (row->Type) {
        case PIM_OPTION_SWITCH:
        case PIM_OPTION_NUMBER:
        case PIM_OPTION_HEX:
        case PIM_OPTION_STRING:
        case PIM_OPTION_OPTIONAL_STRING:
        case PIM_OPTION_NUMBER_PREFIXED_HEX:
        case PIM_OPTION_PREFIXED_HEX: break;
        case PIM_OPTION_VALUE_LIST:
        case PIM_OPTION_KEYWORD_LIST:
            if (badType) {
                break;  // once the table is known bad only the rows themselves are checked
            }
            if (row->SubTable == NULL) {
                _pimParseError.FirstIndex = r;
                return KOR_INVALID_PARAMETER;
            }
            if (!_PimIsGoodSubTable(row)) {
                _pimParseError.FirstIndex = r;
                return PIM_STATUS_PARSE_LIST_MALFORMED;
            }
            break;
        // An unknown type does not stop the loop, so a later row with a bad name or bad limits is
        // still reported by its own index.
        default: badType = true; break;
        }
    }
    // Here r is the index of the end row, so a failure caused only by an unknown type reports the
    // row count: 5 for a table of five rows.
    if (badType) {
        _pimParseError.FirstIndex = r;
        return PIM_STATUS_PARSE_LIST_MALFORMED;
    }
    return KOR_SUCCESS;
}

// ---- Values --------------------------------------------------------------------------------

// A token ends an option's values when it is empty or looks like an option.
static bool _PimEndsValues(const char* token) { return token[0] == '\0' || PimIsCommandLineOption(token, NULL); }

// For string values only an option of the parsed table ends them, so a value may begin
// with "-" or "/".
static bool _PimEndsStringValues(const char* token, const PIM_COMMAND_PARSE_OPTION* table) {
    return token[0] == '\0' || PimIsCommandLineOption(token, table);
}

// Decides only whether the text has a form the type accepts; the range is checked afterwards in
// _PimReadNumber. Types that take no number end in the default and are refused.
static bool _PimHasNumberSyntax(uint32_t type, const char* token) {
    switch (type) {
    case PIM_OPTION_NUMBER: return PimIsDecimalString(token) || PimIsHexString(token);
    case PIM_OPTION_HEX:
    case PIM_OPTION_LIST_HEX: return PimIsHexString(token);
    case PIM_OPTION_NUMBER_PREFIXED_HEX: return PimIsDecimalString(token) || PimIsPrefixedHexString(token);
    case PIM_OPTION_PREFIXED_HEX: return PimIsPrefixedHexString(token);
    case PIM_OPTION_LIST_DECIMAL: return PimIsDecimalString(token);
    default: return false;
    }
}

// Reads the number of an already syntax-checked token and checks it against the range of
// `row` (Minimum and the maximum held in Value). Only the first 17 characters count.
static KOR_STATUS _PimReadNumber(uint32_t type, const char* token, const PIM_COMMAND_PARSE_OPTION* row,
                                 uint64_t* value) {
    // Zero-filled and longer than the 17 characters copied, so the text is terminated however long
    // the token is.
    char field[24] = {0};
    size_t length = 0;
    while (token[length] != '\0' && length < PIM_NUMBER_FIELD_WIDTH) {
        field[length] = token[length];
        length++;
    }
    if (length == 0) {
        return PIM_STATUS_PARSE_INVALID_OPTION;
    }
    // For the two types that accept both notations, text that passes as decimal is read as
    // decimal, even if it would pass as hexadecimal too. The plain hexadecimal types go straight
    // to the hexadecimal reading.
    bool decimal = false;
    switch (type) {
    case PIM_OPTION_NUMBER:
    case PIM_OPTION_NUMBER_PREFIXED_HEX: decimal = PimIsDecimalString(token); break;
    case PIM_OPTION_LIST_DECIMAL: decimal = true; break;
    default: break;
    }
    uint64_t number;
    if (decimal) {
        // Decimal values are taken as 32-bit signed numbers and widened with their sign.
        long long converted = strtoll(field, NULL, 10);
        // The casts keep the low 32 bits and extend their sign: 4294967295 becomes 0xFFFFFFFF,
        // then -1, and ends as 0xFFFFFFFFFFFFFFFF. The range check below sees that large unsigned
        // number.
        number = (uint64_t)(int64_t)(int32_t)(uint32_t)(unsigned long long)converted;
    } else {
        number = PimHexStringToUint64(field);
    }
    // The comparison is unsigned, and a Value of 0 means no maximum.
    if (number < (uint64_t)row->Minimum || (row->Value != 0 && number > row->Value)) {
        return PIM_STATUS_OUT_OF_RANGE;
    }
    *value = number;
    return KOR_SUCCESS;
}

// Takes exactly one number. The index moves on only once the number is accepted, so after a
// failure it still points at the token to report.
static KOR_STATUS _PimTakeNumber(PIM_COMMAND_PARSE_OPTION* row, uint32_t* i) {
    const char* token = _PimToken(*i);
    if (token[0] == '\0' || PimIsCommandLineOption(token, NULL)) {
        return PIM_STATUS_PARSE_NO_PARAMETERS;
    }
    if (!_PimHasNumberSyntax(row->Type, token)) {
        return PIM_STATUS_PARSE_INVALID_OPTION;
    }
    uint64_t value = 0;
    KOR_STATUS status = _PimReadNumber(row->Type, token, row, &value);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // The maximum held in Value is replaced by the result, so this must come after the range check
    // in _PimReadNumber.
    row->Value = value;
    (*i)++;
    // A second value is an error: for -n=5,6 the index already stands on 6, which becomes the
    // reported token.
    return _PimEndsValues(_PimToken(*i)) ? KOR_SUCCESS : PIM_STATUS_PARSE_INVALID_OPTION;
}

// Like _PimTakeNumber, but the end of the value is judged against the parsed table, so that text
// which merely looks like an option can be a value.
static KOR_STATUS _PimTakeString(PIM_COMMAND_PARSE_OPTION* row, const PIM_COMMAND_PARSE_OPTION* table, uint32_t* i) {
    const char* token = _PimToken(*i);
    // Clears the table's limit first, so an optional string given without text reads as 0, which
    // is also the null pointer.
    row->Value = 0;
    if (_PimEndsStringValues(token, table)) {
        return row->Type == PIM_OPTION_STRING ? PIM_STATUS_PARSE_NO_PARAMETERS : KOR_SUCCESS;
    }
    if (!PimIsOptionValueString(token, table)) {
        return PIM_STATUS_PARSE_INVALID_OPTION;
    }
    // The pointer is stored as an integer; the reader of the row must cast it back.
    row->Value = (uint64_t)(uintptr_t)token;
    (*i)++;
    return _PimEndsStringValues(_PimToken(*i), table) ? KOR_SUCCESS : PIM_STATUS_PARSE_INVALID_OPTION;
}

// The maximum comes as an argument because Value is overwritten with the count, even when the
// check then fails. Unlike the number range, a maximum of 0 is a real limit here: a single value
// already exceeds it.
static KOR_STATUS _PimCheckListCount(PIM_COMMAND_PARSE_OPTION* row, uint64_t maximum, uint32_t count) {
    row->Value = count;
    if (count < row->Minimum) {
        return PIM_STATUS_PARSE_NO_PARAMETERS;
    }
    if (count > maximum) {
        return PIM_STATUS_OUT_OF_RANGE;
    }
    return KOR_SUCCESS;
}

// The value at position k goes to sub-row k, and the sub-row's type decides how it is read. Any
// option-like token ends the list, also where a string is expected.
static KOR_STATUS _PimTakeValueList(PIM_COMMAND_PARSE_OPTION* row, uint32_t* i) {
    uint64_t maximum = row->Value;
    if (_PimToken(*i)[0] == '\0') {
        row->Value = 0;
        return row->Minimum == 0 ? KOR_SUCCESS : PIM_STATUS_PARSE_NO_PARAMETERS;
    }
    uint32_t k = 0;
    while (!_PimEndsValues(_PimToken(*i))) {
        const char* token = _PimToken(*i);
        // k can reach the end row but not pass it, because that row's type falls into the last
        // branch below and returns.
        PIM_COMMAND_PARSE_OPTION* sub = &row->SubTable[k];
        uint64_t value = 0;
        if (sub->Type == PIM_OPTION_LIST_DECIMAL || sub->Type == PIM_OPTION_LIST_HEX) {
            if (!_PimHasNumberSyntax(sub->Type, token)) {
                return PIM_STATUS_PARSE_INVALID_OPTION;
            }
            KOR_STATUS status = _PimReadNumber(sub->Type, token, sub, &value);
            if (status != KOR_SUCCESS) {
                return status;
            }
        } else if (sub->Type == PIM_OPTION_LIST_STRING) {
            value = (uint64_t)(uintptr_t)token;
        } else {
            return PIM_STATUS_PARSE_INVALID_OPTION;  // more values than sub-rows
        }
        // The sub-row's own maximum is replaced only after _PimReadNumber has used it. Status 1
        // tells the caller which sub-rows received a value, and both are set before the total
        // count is checked.
        sub->Value = value;
        sub->Status = 1;
        (*i)++;
        k++;
        if (_PimToken(*i)[0] == '\0') {
            break;
        }
    }
    return _PimCheckListCount(row, maximum, k);
}

// Keywords may come in any order: each is looked up by name in the sub-table and marked there
// through Status, while the row's Value ends as the number of keywords given.
static KOR_STATUS _PimTakeKeywordList(PIM_COMMAND_PARSE_OPTION* row, uint32_t* i) {
    uint64_t maximum = row->Value;
    uint32_t subRows = _PimCountRows(row->SubTable);
    uint32_t k = 0;
    while (!_PimEndsValues(_PimToken(*i))) {
        uint32_t s = PimGetCommandLineOptionIndex(_PimToken(*i), row->SubTable);
        if (s >= subRows) {
            return PIM_STATUS_PARSE_INVALID_OPTION;
        }
        // Status was 0 when the table was checked, so a 1 here means the keyword came earlier in
        // this list.
        if (row->SubTable[s].Status == 1) {
            return PIM_STATUS_PARSE_DUPLICATE;
        }
        row->SubTable[s].Status = 1;
        (*i)++;
        k++;
    }
    return _PimCheckListCount(row, maximum, k);
}

// On entry the index stands just after the option token; on success it stands on the next option
// or the empty end. A switch takes no value, so whatever follows it must be one of those two.
static KOR_STATUS _PimTakeValues(PIM_COMMAND_PARSE_OPTION* row, const PIM_COMMAND_PARSE_OPTION* table, uint32_t* i) {
    switch (row->Type) {
    case PIM_OPTION_SWITCH: return _PimEndsValues(_PimToken(*i)) ? KOR_SUCCESS : PIM_STATUS_PARSE_INVALID_OPTION;
    case PIM_OPTION_NUMBER:
    case PIM_OPTION_HEX:
    case PIM_OPTION_NUMBER_PREFIXED_HEX:
    case PIM_OPTION_PREFIXED_HEX: return _PimTakeNumber(row, i);
    case PIM_OPTION_STRING:
    case PIM_OPTION_OPTIONAL_STRING: return _PimTakeString(row, table, i);
    case PIM_OPTION_VALUE_LIST: return _PimTakeValueList(row, i);
    case PIM_OPTION_KEYWORD_LIST: return _PimTakeKeywordList(row, i);
    default: return PIM_STATUS_PARSE_INVALID_OPTION;
    }
}

// ---- Parse ---------------------------------------------------------------------------------

static KOR_STATUS _PimParseTokens(PIM_COMMAND_PARSE_OPTION* table, uint32_t* failingIndex) {
    uint32_t rows = _PimCountRows(table);
    // Token 0 comes from the first non-empty argument, normally the program name, and is not
    // matched against the table.
    uint32_t i = 1;
    while (_PimToken(i)[0] != '\0') {
        const char* token = _PimToken(i);
        if (!PimIsCommandLineOption(token, NULL)) {
            *failingIndex = i;
            return PIM_STATUS_PARSE_INVALID_OPTION;
        }
        uint32_t r = PimGetCommandLineOptionIndex(token, table);
        if (r >= rows) {
            *failingIndex = i;
            return PIM_STATUS_PARSE_INVALID_OPTION;
        }
        PIM_COMMAND_PARSE_OPTION* row = &table[r];
        // A repeated option replaces its own earlier success with the duplicate status, so the row
        // no longer reads as accepted.
        if (row->Status == 1) {
            row->Status = (int32_t)PIM_STATUS_PARSE_DUPLICATE;
            _pimParseError.FirstIndex = r;
            _pimParseError.SecondIndex = r;
            *failingIndex = i;
            return PIM_STATUS_PARSE_DUPLICATE;
        }
        // Two options conflict when their masks share a bit: 0x3 and 0x6 share 0x2 and exclude
        // each other, 0x1 and 0x6 do not. Only rows already accepted are compared, so the later
        // option gets the error.
        if (row->ConflictMask != 0) {
            for (uint32_t other = 0; other < rows; other++) {
                if (other != r && table[other].Status == 1 && (table[other].ConflictMask & row->ConflictMask) != 0) {
                    row->Status = (int32_t)PIM_STATUS_PARSE_CONFLICT;
                    _pimParseError.FirstIndex = r;
                    _pimParseError.SecondIndex = other;
                    *failingIndex = i;
                    return PIM_STATUS_PARSE_CONFLICT;
                }
            }
        }
        i++;
        KOR_STATUS status = _PimTakeValues(row, table, &i);
        if (status != KOR_SUCCESS) {
            row->Status = (int32_t)status;
            _pimParseError.FirstIndex = r;
            _pimParseError.SecondIndex = r;
            *failingIndex = i;
            return status;
        }
        // Set only after the values are accepted. After a parse, 0 means the option was not
        // reached, 1 that it was accepted, and another value is the status of its failure.
        row->Status = 1;
    }
    return KOR_SUCCESS;
}

// The error records are reset first, so the getters below describe the latest parse only.
// Splitting comes before the table check, so a command line that cannot be split is reported even
// if the table is malformed too. Rows accepted before a failure keep their results.
KOR_STATUS PimParseCommandLine(int count, char** arguments, PIM_COMMAND_PARSE_OPTION* table) {
    PimRegisterStatusTexts();
    _pimParseError = {PIM_PARSE_NO_INDEX, PIM_PARSE_NO_INDEX, NULL};
    _pimTokenLimit = PIM_TOKEN_LIMIT_NONE;
    _pimOverLongToken = NULL;
    uint32_t failingIndex = PIM_PARSE_NO_INDEX;

    KOR_STATUS status = _PimSplitCommandLine(count, arguments, &failingIndex);
    if (status == KOR_SUCCESS) {
        status = _PimValidateOptionTable(table);
        if (status == KOR_SUCCESS) {
            status = _PimParseTokens(table, &failingIndex);
        }
    }
    if (status != KOR_SUCCESS) {
        // A failure at an empty slot (values ran out, or a failing "=") names the token
        // before it.
        if (failingIndex != 0 && failingIndex != PIM_PARSE_NO_INDEX && _PimToken(failingIndex)[0] == '\0') {
            failingIndex--;
        }
        // When the very first token fails there is no earlier one to name, so Token then points to
        // an empty text. A failure in the table check involves no token and keeps the index it
        // started with.
        if (failingIndex <= PIM_LAST_TOKEN) {
            _pimParseError.Token = _pimTokens[failingIndex];
        }
        KorDebugPrint(1, "%s: command line parse failed [0x%X]\n", __func__, status);
    }
    return status;
}

// All three pointers are required; if one is NULL, none of the outputs is written. The token text
// lies in the store and changes with the next parse.
void PimGetCommandLineParseError(uint32_t* first, uint32_t* second, const char** token) {
    if (first == NULL || second == NULL || token == NULL) {
        return;
    }
    *first = _pimParseError.FirstIndex;
    *second = _pimParseError.SecondIndex;
    *token = _pimParseError.Token;
}

// The argument pointer is optional. The text it returns starts at the over-long token but runs to
// the end of the caller's argument, not to the end of the token.
uint32_t PimGetCommandLineTokenLimit(const char** argument) {
    if (argument != NULL) {
        *argument = _pimTokenLimit == PIM_TOKEN_LIMIT_LENGTH ? _pimOverLongToken : NULL;
    }
    return _pimTokenLimit;
}
