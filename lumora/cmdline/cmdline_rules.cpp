// ParseCommandLine: the console library's parse of the option table, the translation of its
// failures into the tool's messages and exit codes, and the front end's extra rules, which
// stand in one table and are judged in its order.
#include <cstring>

#include "cmdline/cmdline_state.h"
#include "cmdline/lumora_cmdline.h"
#include "core/vem_exit_code.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "platform/vem_platform.h"

namespace {

// What one condition of a rule tests.
enum LUMORA_CONDITION_KIND : uint32_t {
    LUMORA_END_OF_CONDITIONS = 0,
    LUMORA_GIVEN,                // the option was given
    LUMORA_NOT_GIVEN,            // the option was not given
    LUMORA_GIVEN_WITH_VALUE,     // given with a value text
    LUMORA_GIVEN_WITHOUT_VALUE,  // given without a value text
    LUMORA_SUB_GIVEN,            // the option with that sub-option was given
    LUMORA_SUB_NOT_GIVEN,        // not (the option with that sub-option)
    LUMORA_GIVEN_WITHOUT_SUB,    // a sub-option list given with no sub-option
    LUMORA_INTERACTIVE,          // no mode option was given
    LUMORA_TOOL_DRIVER_REFUSED,  // the host's OS does not allow the tool driver option
};

struct LUMORA_CONDITION {
    uint32_t Kind;
    const char* Option;
    const char* SubOption;
};

// What the message of a rule is completed with.
enum LUMORA_MESSAGE_ARGUMENT : uint32_t {
    LUMORA_NO_ARGUMENT = 0,
    LUMORA_OS_NAME,
};

// A rule refuses the command line when all its conditions hold. The requirement walk is one
// row of its own: its failure is recorded but the later rules still run.
struct LUMORA_CMDLINE_RULE {
    LUMORA_CONDITION When[3];
    const char* Message;
    uint32_t Argument;
    bool RequirementWalk;
};

constexpr LUMORA_CMDLINE_RULE LUMORA_CMDLINE_RULES[] = {
    {{{LUMORA_GIVEN, "s", nullptr}, {LUMORA_GIVEN_WITHOUT_VALUE, "l", nullptr}},
     "Conflicting command line parameters detected 's', 'l'.\n",
     LUMORA_NO_ARGUMENT,
     false},
    {{{LUMORA_GIVEN, "s", nullptr}, {LUMORA_INTERACTIVE, nullptr, nullptr}},
     "Command line parameter 's' cannot be used with interactive mode.\n",
     LUMORA_NO_ARGUMENT,
     false},
    {{{LUMORA_GIVEN_WITH_VALUE, "u", nullptr}, {LUMORA_SUB_NOT_GIVEN, "oem", "h"}},
     "Additional option is only allowed for '-u' in OEM mode.\n",
     LUMORA_NO_ARGUMENT,
     false},
    {{{LUMORA_GIVEN_WITHOUT_SUB, "oem", nullptr}},
     "Additional command line parameter is required for 'oem'.\n",
     LUMORA_NO_ARGUMENT,
     false},
    {{{LUMORA_SUB_GIVEN, "oem", "h"}, {LUMORA_GIVEN_WITHOUT_VALUE, "u", nullptr}},
     "Additional option is required for '-u' in OEM mode.\n",
     LUMORA_NO_ARGUMENT,
     false},
    {{{LUMORA_SUB_GIVEN, "oem", "h"}, {LUMORA_GIVEN, "o", nullptr}},
     "Result XML option is not available in OEM mode.\n",
     LUMORA_NO_ARGUMENT,
     false},
    {{{LUMORA_SUB_GIVEN, "oem", "h"}, {LUMORA_GIVEN, "b", nullptr}},
     "Backup is not allowed in OEM mode.\n",
     LUMORA_NO_ARGUMENT,
     false},
    {{{LUMORA_GIVEN, "nvmsettings", nullptr}, {LUMORA_NOT_GIVEN, "u", nullptr}},
     "To use NVM settings, please use Update Mode.\n",
     LUMORA_NO_ARGUMENT,
     false},
    {{}, "Additional command line parameter is required for '%s'.\n", LUMORA_NO_ARGUMENT, true},
    {{{LUMORA_GIVEN, "kzt", nullptr}, {LUMORA_TOOL_DRIVER_REFUSED, nullptr, nullptr}},
     "Command line parameter '-kzt' is not allowed for %s",
     LUMORA_OS_NAME,
     false},
    {{{LUMORA_GIVEN, "d", nullptr}, {LUMORA_SUB_NOT_GIVEN, "oem", "h"}},
     "Discovery option is not available in specified OEM mode.\n",
     LUMORA_NO_ARGUMENT,
     false},
    {{{LUMORA_GIVEN, "m", nullptr}, {LUMORA_INTERACTIVE, nullptr, nullptr}},
     "Command line parameter 'm' cannot be used with interactive mode.\n",
     LUMORA_NO_ARGUMENT,
     false},
    {{{LUMORA_GIVEN, "FusesRevokeSigROT", nullptr}, {LUMORA_SUB_GIVEN, "if", "devlink"}},
     "FusesRevokeSigROT option is not available in devlink mode.\n",
     LUMORA_NO_ARGUMENT,
     false},
};

// The OS ids on which the tool-driver option is allowed.
constexpr uint32_t LUMORA_TOOL_DRIVER_OS_IDS[] = {4, 14};

bool _LumoraIsToolDriverRefused() {
    uint32_t osId = 0;
    KorIsTargetOperatingSystem(&osId);
    for (uint32_t allowed : LUMORA_TOOL_DRIVER_OS_IDS) {
        if (osId == allowed) {
            return false;
        }
    }
    return true;
}

bool _LumoraConditionHolds(const LUMORA_CONDITION& condition) {
    switch (condition.Kind) {
    case LUMORA_GIVEN: return IsOptionSet(condition.Option);
    case LUMORA_NOT_GIVEN: return !IsOptionSet(condition.Option);
    case LUMORA_GIVEN_WITH_VALUE:
        return IsOptionSet(condition.Option) && GetCommandStringParam(condition.Option) != nullptr;
    case LUMORA_GIVEN_WITHOUT_VALUE:
        return IsOptionSet(condition.Option) && GetCommandStringParam(condition.Option) == nullptr;
    case LUMORA_SUB_GIVEN: return IsSubOptionSet(condition.Option, condition.SubOption);
    case LUMORA_SUB_NOT_GIVEN: return !IsSubOptionSet(condition.Option, condition.SubOption);
    case LUMORA_GIVEN_WITHOUT_SUB: {
        const PIM_COMMAND_PARSE_OPTION* row = _LumoraFindOptionRow(condition.Option);
        return row != nullptr && row->Status == 1 && row->Value == 0;
    }
    case LUMORA_INTERACTIVE: return IsInteractiveMode();
    case LUMORA_TOOL_DRIVER_REFUSED: return _LumoraIsToolDriverRefused();
    default: return false;
    }
}

bool _LumoraRuleRefuses(const LUMORA_CMDLINE_RULE& rule) {
    for (const LUMORA_CONDITION& condition : rule.When) {
        if (condition.Kind == LUMORA_END_OF_CONDITIONS) {
            break;
        }
        if (!_LumoraConditionHolds(condition)) {
            return false;
        }
    }
    return true;
}

// The first row, in table order, whose requirement expression fails; NULL when all hold.
const char* _LumoraFirstUnmetRequirement() {
    for (const PIM_COMMAND_PARSE_OPTION* row = LumoraCommandOptions; row->Type != PIM_OPTION_END; row++) {
        if (row->Requirement != nullptr && !IsCommandLineRequirementMet(row->Name, row->Requirement)) {
            return row->Name;
        }
    }
    return nullptr;
}

void _LumoraSetMessage(char* message, uint32_t size, const char* format, const char* argument) {
    if (message != nullptr && size != 0) {
        KorPrintStringFormattedSafe(message, size, format, argument != nullptr ? argument : "");
    }
}

const char* _LumoraRowName(uint32_t index) {
    for (uint32_t i = 0; LumoraCommandOptions[i].Type != PIM_OPTION_END; i++) {
        if (i == index) {
            return LumoraCommandOptions[i].Name;
        }
    }
    return "";
}

// The message and exit code of a failed parse.
uint32_t _LumoraTranslateParseFailure(KOR_STATUS status, char* message, uint32_t size) {
    uint32_t first = PIM_PARSE_NO_INDEX;
    uint32_t second = PIM_PARSE_NO_INDEX;
    const char* token = nullptr;
    PimGetCommandLineParseError(&first, &second, &token);
    const char* overLong = nullptr;
    const uint32_t limit = PimGetCommandLineTokenLimit(&overLong);
    switch (status) {
    case PIM_STATUS_PARSE_INVALID_OPTION:
        // A broken token-store limit is named as such: the token the parser reports then is
        // only the last one it stored (the program name for an over-long first argument).
        if (limit == PIM_TOKEN_LIMIT_LENGTH) {
            _LumoraSetMessage(message, size, "Bad command line parameter '%.32s...' (too long).\n", overLong);
        } else if (limit == PIM_TOKEN_LIMIT_COUNT) {
            _LumoraSetMessage(message, size, "%s", "Too many command line parameters.\n");
        } else {
            _LumoraSetMessage(message, size, "Bad command line parameter '%s'.\n", token);
        }
        break;
    case PIM_STATUS_PARSE_CONFLICT:
        if (message != nullptr && size != 0) {
            KorPrintStringFormattedSafe(message, size, "Conflicting command line parameters detected '%s', '%s'.\n",
                                        _LumoraRowName(first), _LumoraRowName(second));
        }
        break;
    case PIM_STATUS_PARSE_NO_PARAMETERS: {
        const char* name = _LumoraRowName(first);
        if (strcmp(name, "messages") == 0) {
            _LumoraSetMessage(message, size, "The name of custom messages configuration file is required for '%s'.\n",
                              name);
            return VEM_CUSTOM_MESSAGES_ERROR;
        }
        _LumoraSetMessage(message, size, "Additional parameter is required for '%s'.\n", name);
        break;
    }
    case PIM_STATUS_PARSE_DUPLICATE:
        _LumoraSetMessage(message, size, "Duplicated line parameter detected '%s'.\n", token);
        break;
    default: _LumoraSetMessage(message, size, "%s", "Parsing command line error.\n"); break;
    }
    return VEM_BAD_COMMAND_PARAMETER;
}

}  // namespace

uint32_t ParseCommandLine(int count, char** arguments, char* message, uint32_t messageSize) {
    if (message != nullptr && messageSize != 0) {
        memset(message, 0, messageSize);
    }
    _LumoraResetOptionTable();
    KOR_STATUS status = PimParseCommandLine(count, arguments, LumoraCommandOptions);
    if (status != KOR_SUCCESS) {
        return _LumoraTranslateParseFailure(status, message, messageSize);
    }

    uint32_t result = VEM_STATUS_SUCCESS;
    for (const LUMORA_CMDLINE_RULE& rule : LUMORA_CMDLINE_RULES) {
        if (rule.RequirementWalk) {
            const char* unmet = _LumoraFirstUnmetRequirement();
            if (unmet != nullptr) {
                _LumoraSetMessage(message, messageSize, rule.Message, unmet);
                result = VEM_BAD_COMMAND_PARAMETER;
            }
            continue;
        }
        if (_LumoraRuleRefuses(rule)) {
            const char* argument = rule.Argument == LUMORA_OS_NAME ? _VemGetOsName() : nullptr;
            _LumoraSetMessage(message, messageSize, rule.Message, argument);
            return VEM_BAD_COMMAND_PARAMETER;
        }
    }
    return result;
}
