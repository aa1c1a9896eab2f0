// The parse of the command line and the checks made on it: allowed values, the options an
// option needs beside it, the feature words of a "set" value, and the location and power
// syntax. Parsers here do no device I/O.
#include <cstdio>
#include <cstring>

#include "cmdline/cmdline_internal.h"
#include "cmdline/orva_cmdline.h"
#include "log/orva_log.h"

namespace {

const char* const ORVA_DEVICES_VALUES[] = {"", "branding", "tx_balancing", "siov", nullptr};
const char* const ORVA_GET_VALUES[] = {"", "tx_balancing", "siov", "max_pwr", nullptr};

// An option and the options of which at least one must be given with it.
struct ORVA_REQUIREMENT {
    const char* Name;
    const char* Partners[3];
};
const ORVA_REQUIREMENT ORVA_OPTION_REQUIREMENTS[] = {
    {"get", {"nic", "location", nullptr}}, {"set", {"nic", "location", nullptr}},
    {"nic", {"get", "set", nullptr}},      {"location", {"get", "set", nullptr}},
    {"cage", {"nic", "set", nullptr}},     {"debug_zt_driver", {"devices", "get", "set"}},
};
// The first word of a "set" value and what it needs.
const ORVA_REQUIREMENT ORVA_FEATURE_REQUIREMENTS[] = {
    {"tx_balancing", {nullptr}},
    {"siov", {nullptr}},
    {"max_pwr", {"cage", nullptr}},
};
const char* const ORVA_SWITCH_FEATURES[] = {"tx_balancing", "siov"};
constexpr const char* ORVA_POWER_FEATURE = "max_pwr";

bool _OrvaIsAllowed(const char* value, const char* const* allowed) {
    for (; *allowed != nullptr; allowed++) {
        if (strcmp(value, *allowed) == 0) {
            return true;
        }
    }
    return false;
}

// False (after the message) when the option (or word) is given and none of its partners is.
bool _OrvaRequirementMet(const char* name, const char* const partners[3]) {
    if (partners[0] == nullptr) {
        return true;
    }
    size_t count = 0;
    for (; count < 3 && partners[count] != nullptr; count++) {
        if (IsCmdLineOptionSet(partners[count])) {
            return true;
        }
    }
    printf("Error: Parameter '%s' requires", name);
    for (size_t i = 0; i < count; i++) {
        printf("%s '%s'", i == 0 ? "" : " or", partners[i]);
    }
    printf(" parameter.\n");
    return false;
}

void _OrvaPrintParseError(KOR_STATUS status) {
    uint32_t first = PIM_PARSE_NO_INDEX;
    uint32_t second = PIM_PARSE_NO_INDEX;
    const char* token = nullptr;
    PimGetCommandLineParseError(&first, &second, &token);
    const char* option = first < _OrvaGetOptionRowCount() ? OrvaCommandOptions[first].Name : nullptr;
    switch (status) {
    case PIM_STATUS_PARSE_INVALID_OPTION:
        if (token != nullptr && token[0] != '\0') {
            printf("Error: Bad command line parameter \"%s\".\n", token);
        } else {
            printf("Error: A parameter starting with / or - was not recognized.\n");
        }
        break;
    case PIM_STATUS_PARSE_NO_PARAMETERS:
        if (option == nullptr) {
            printf("Error: Additional parameters were expected.\n");
        } else {
            printf("Error: Additional parameters were expected for \"%s\".\n", option);
        }
        break;
    case PIM_STATUS_PARSE_LIST_MALFORMED: printf("Error: PIM_COMMAND_OPTION_TABLE was set up incorrectly.\n"); break;
    case PIM_STATUS_PARSE_CONFLICT:
        printf("Error: Two conflicting parameters were detected.\n");
        if (option != nullptr) {
            printf("Error in parameter \"%s\".\n", option);
        }
        break;
    case PIM_STATUS_PARSE_DUPLICATE:
        if (option == nullptr) {
            printf("Error: Duplicate parameters present.\n");
        } else {
            printf("Error: Parameter \"%s\" was found on the command line more than once.\n", option);
        }
        break;
    default: printf("Error: General error in command line.\n"); break;
    }
}

}  // namespace

ORVA_STATUS OrvaGetStringCmdLineArgumentAndOption(const char* name, char* value, char* option) {
    const PIM_COMMAND_PARSE_OPTION* row = _OrvaFindOptionRow(name);
    if (row == nullptr || value == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    // Only the string options hold a text; a number or a switch has none to give.
    if (row->Type != PIM_OPTION_STRING && row->Type != PIM_OPTION_OPTIONAL_STRING) {
        return ORVA_INVALID_PARAMETER;
    }
    if (row->Status != 1 || row->Value == 0) {
        return ORVA_SUCCESS;  // given without a value: `value` stays as it is
    }
    char copy[ORVA_VALUE_SIZE];
    snprintf(copy, sizeof copy, "%s", (const char*)(uintptr_t)row->Value);
    char* blank = strchr(copy, ' ');
    const char* second = nullptr;
    if (blank != nullptr) {
        *blank = '\0';
        second = blank + 1;
    }
    // Feature words are whole words: "siov" names S-IOV, "siovx" is an option name.
    bool isSwitchFeature = false;
    for (const char* word : ORVA_SWITCH_FEATURES) {
        isSwitchFeature = isSwitchFeature || strcmp(copy, word) == 0;
    }
    const bool isPower = strcmp(copy, ORVA_POWER_FEATURE) == 0;
    if (!isSwitchFeature && !isPower) {
        snprintf(value, ORVA_VALUE_SIZE, "%s", (const char*)(uintptr_t)row->Value);
        return ORVA_SUCCESS;
    }
    if (second != nullptr) {
        if (isSwitchFeature && strcmp(second, "disable") != 0 && strcmp(second, "enable") != 0) {
            return ORVA_BAD_COMMAND_LINE;
        }
        if (isPower && !OrvaIsPowerValueValid(second)) {
            return ORVA_BAD_COMMAND_LINE;
        }
    }
    snprintf(value, ORVA_VALUE_SIZE, "%s", copy);
    if (option != nullptr) {
        snprintf(option, ORVA_VALUE_SIZE, "%s", second != nullptr ? second : "");
    }
    return ORVA_SUCCESS;
}

ORVA_STATUS OrvaGetStringCmdLineArgument(const char* name, char* value) {
    return OrvaGetStringCmdLineArgumentAndOption(name, value, nullptr);
}

ORVA_STATUS OrvaGetNumericCmdLineArgument(const char* name, uint32_t* number) {
    const PIM_COMMAND_PARSE_OPTION* row = _OrvaFindOptionRow(name);
    if (row == nullptr || number == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    *number = (uint32_t)row->Value;
    return ORVA_SUCCESS;
}

ORVA_STATUS OrvaIsSetValue(const char* word, bool* equal) {
    if (word == nullptr || equal == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    char value[ORVA_VALUE_SIZE] = {};
    ORVA_STATUS status = OrvaGetStringCmdLineArgument("set", value);
    *equal = status == ORVA_SUCCESS && strcmp(value, word) == 0;
    return status;
}

bool OrvaIsLocationValid(const char* text) {
    if (text == nullptr) {
        return false;
    }
    const size_t length = strlen(text);
    if (length < 3 || length > 7) {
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
    // One to three digits before the colon, at most three after it.
    return colons == 1 && colonAt >= 1 && colonAt <= 3 && length - colonAt - 1 <= 3;
}

bool OrvaIsPowerValueValid(const char* text) {
    if (text == nullptr) {
        return false;
    }
    const size_t length = strlen(text);
    bool point = false;
    for (size_t i = 0; i < length; i++) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            continue;
        }
        if (c == '-' && i == 0 && length > 1) {
            continue;
        }
        if (c == '.' && i != 0 && !point) {
            point = true;
            continue;
        }
        return false;
    }
    return true;
}

ORVA_STATUS OrvaParseCommandLine(int argc, char** argv) {
    ORVA_TRACE_ENTRY();
    _OrvaResetOptionTable();
    KOR_STATUS parsed = PimParseCommandLine(argc, argv, OrvaCommandOptions);
    if (parsed != KOR_SUCCESS) {
        _OrvaPrintParseError(parsed);
        return ORVA_BAD_COMMAND_LINE;
    }
    const char* const* allowed[] = {ORVA_DEVICES_VALUES, ORVA_GET_VALUES};
    const char* listed[] = {"devices", "get"};
    for (size_t i = 0; i < 2; i++) {
        if (!IsCmdLineOptionSet(listed[i])) {
            continue;
        }
        char value[ORVA_VALUE_SIZE] = {};
        ORVA_STATUS status = OrvaGetStringCmdLineArgument(listed[i], value);
        if (status != ORVA_SUCCESS) {
            return status;
        }
        if (!_OrvaIsAllowed(value, allowed[i])) {
            printf("Error: Invalid argument for parameter '%s'.\n", listed[i]);
            return ORVA_BAD_COMMAND_LINE;
        }
    }
    for (const ORVA_REQUIREMENT& r : ORVA_OPTION_REQUIREMENTS) {
        if (IsCmdLineOptionSet(r.Name) && !_OrvaRequirementMet(r.Name, r.Partners)) {
            return ORVA_BAD_COMMAND_LINE;
        }
    }
    const PIM_COMMAND_PARSE_OPTION* set = _OrvaFindOptionRow("set");
    if (set != nullptr && set->Status == 1 && set->Value != 0) {
        // The value's words are checked when the command runs; here only its first word.
        char first[ORVA_VALUE_SIZE];
        snprintf(first, sizeof first, "%s", (const char*)(uintptr_t)set->Value);
        first[strcspn(first, " ")] = '\0';
        for (const ORVA_REQUIREMENT& r : ORVA_FEATURE_REQUIREMENTS) {
            if (strcmp(first, r.Name) == 0 && !_OrvaRequirementMet(r.Name, r.Partners)) {
                return ORVA_BAD_COMMAND_LINE;
            }
        }
    }
    if (IsCmdLineOptionSet("location")) {
        char value[ORVA_VALUE_SIZE] = {};
        OrvaGetStringCmdLineArgument("location", value);
        if (!OrvaIsLocationValid(value)) {
            return ORVA_BAD_COMMAND_LINE;
        }
    }
    return ORVA_SUCCESS;
}
