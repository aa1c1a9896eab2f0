// Queries on the parsed command line, and the requirement expressions of the option table.
#include <cstring>

#include "cmdline/cmdline_state.h"
#include "cmdline/lumora_cmdline.h"
#include "kor_os.h"

namespace {

// The options that choose a mode; without any of them the tool runs interactively.
constexpr const char* LUMORA_MODE_OPTIONS[] = {"h", "?", "v", "i", "d", "u", "r", "optinminsrev", "FusesRevokeSigROT"};

constexpr const char* LUMORA_EXPRESSION_BLANKS = " ";

}  // namespace

bool IsOptionSet(const char* name) {
    const PIM_COMMAND_PARSE_OPTION* row = _LumoraFindOptionRow(name);
    return row != nullptr && row->Status == 1;
}

bool IsSubOptionSet(const char* name, const char* subOption) {
    const PIM_COMMAND_PARSE_OPTION* row = _LumoraFindOptionRow(name);
    if (row == nullptr || row->Status != 1 || row->SubTable == nullptr || subOption == nullptr) {
        return false;
    }
    uint32_t index = 0;
    return PimIsCommandLineOptionSet(subOption, row->SubTable, &index);
}

const char* GetCommandStringParam(const char* name) {
    const PIM_COMMAND_PARSE_OPTION* row = _LumoraFindOptionRow(name);
    if (row == nullptr || row->Status != 1 ||
        (row->Type != PIM_OPTION_STRING && row->Type != PIM_OPTION_OPTIONAL_STRING) || row->Value == 0) {
        return nullptr;
    }
    return (const char*)(uintptr_t)row->Value;
}

bool IsCommandLineRequirementMet(const char* name, const char* expression) {
    if (expression == nullptr || expression[0] == '\0' || !IsOptionSet(name)) {
        return true;
    }
    size_t length = strlen(expression) + 1;
    char* copy = (char*)KOR_ALLOCATE(length);
    if (copy == nullptr) {
        return true;  // a requirement that cannot be judged does not refuse the command line
    }
    memcpy(copy, expression, length);

    char* position = nullptr;
    const char* token = strtok_r(copy, LUMORA_EXPRESSION_BLANKS, &position);
    bool met = token == nullptr || IsOptionSet(token);
    // Operator and option name in pairs, left to right, without precedence.
    while (token != nullptr) {
        const char* op = strtok_r(nullptr, LUMORA_EXPRESSION_BLANKS, &position);
        const char* option = op != nullptr ? strtok_r(nullptr, LUMORA_EXPRESSION_BLANKS, &position) : nullptr;
        if (option == nullptr) {
            break;
        }
        if (strcmp(op, "||") == 0) {
            met = met || IsOptionSet(option);
        } else if (strcmp(op, "&&") == 0) {
            met = met && IsOptionSet(option);
        }
        token = option;
    }
    KOR_FREE(copy);
    return met;
}

bool IsLocationParameterValid(const char* text) {
    if (text == nullptr) {
        return false;
    }
    size_t length = strlen(text);
    if (length < 3 || length > 6) {
        return false;
    }
    size_t colons = 0;
    size_t colonAt = 0;
    for (size_t i = 0; i < length; i++) {
        if (text[i] == ':') {
            colons++;
            colonAt = i;
        } else if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    // One or two segment digits, then at most three bus digits.
    return colons == 1 && (colonAt == 1 || colonAt == 2) && length - colonAt - 1 <= 3;
}

bool IsInteractiveMode() {
    for (const char* name : LUMORA_MODE_OPTIONS) {
        if (IsOptionSet(name)) {
            return false;
        }
    }
    return true;
}
