// The update tool's option table: one row per option with its value kind, its conflict mask
// (two options whose masks share a bit refuse each other), its sub-option table and its
// requirement expression, which the front end judges after the parse.
#include <cstring>

#include "cmdline/cmdline_state.h"
#include "cmdline/lumora_cmdline.h"

namespace {

constexpr PIM_COMMAND_PARSE_OPTION _LumoraSwitchRow(const char* name) {
    return {name, PIM_OPTION_SWITCH, 0, 0, 0, 0, nullptr, nullptr};
}
constexpr PIM_COMMAND_PARSE_OPTION _LumoraEndRow() { return {"END", PIM_OPTION_END, 0, 0, 0, 0, nullptr, nullptr}; }

PIM_COMMAND_PARSE_OPTION _lumoraOemSubOptions[] = {_LumoraSwitchRow("h"), _LumoraSwitchRow("d"), _LumoraEndRow()};
PIM_COMMAND_PARSE_OPTION _lumoraInterfaceSubOptions[] = {_LumoraSwitchRow("vendor"), _LumoraSwitchRow("ioctl"),
                                                         _LumoraSwitchRow("devlink"), _LumoraEndRow()};

// Largest number of sub-options of each list.
constexpr uint64_t LUMORA_OEM_MAX_SUB_OPTIONS = 1;
constexpr uint64_t LUMORA_INTERFACE_MAX_SUB_OPTIONS = 1;

constexpr uint32_t SW = PIM_OPTION_SWITCH;
constexpr uint32_t STR = PIM_OPTION_STRING;
constexpr uint32_t OPT = PIM_OPTION_OPTIONAL_STRING;
constexpr uint32_t LIST = PIM_OPTION_KEYWORD_LIST;

// The table as it stands before a parse. Columns: name, value kind, set flag, minimum count,
// value (largest sub-option count of a list), conflict mask, sub-options, requirement.
const PIM_COMMAND_PARSE_OPTION LUMORA_OPTION_TEMPLATE[] = {
    {"h", SW, 0, 0, 0, 0x6, nullptr, nullptr},
    {"?", SW, 0, 0, 0, 0x6, nullptr, nullptr},
    {"v", SW, 0, 0, 0, 0x6, nullptr, nullptr},
    {"s", SW, 0, 0, 0, 0x2, nullptr, nullptr},
    {"i", SW, 0, 0, 0, 0x1821, nullptr, nullptr},
    {"u", OPT, 0, 0, 0, 0x1, nullptr, nullptr},
    {"c", STR, 0, 0, 0, 0x10, nullptr, nullptr},
    {"messages", STR, 0, 0, 0, 0, nullptr, nullptr},
    {"l", OPT, 0, 0, 0, 0, nullptr, nullptr},
    {"o", OPT, 0, 0, 0, 0, nullptr, nullptr},
    {"m", STR, 0, 0, 0, 0, nullptr, nullptr},
    {"f", SW, 0, 0, 0, 0x108, nullptr, nullptr},
    {"P", SW, 0, 0, 0, 0, nullptr, nullptr},
    {"d", STR, 0, 0, 0, 0x1401, nullptr, "c && oem"},
    {"oem", LIST, 0, 0, LUMORA_OEM_MAX_SUB_OPTIONS, 0, _lumoraOemSubOptions, "u || i || d"},
    {"a", STR, 0, 0, 0, 0x40, nullptr, nullptr},
    {"b", SW, 0, 0, 0, 0xA0, nullptr, nullptr},
    {"r", SW, 0, 0, 0, 0x4F5, nullptr, "m"},
    {"rd", SW, 0, 0, 0, 0x4, nullptr, nullptr},
    {"sv", SW, 0, 0, 0, 0x108, nullptr, nullptr},
    {"kzt", SW, 0, 0, 0, 0, nullptr, nullptr},
    {"RecoveryDevices", SW, 0, 0, 0, 0x2C4, nullptr, "u || i || d"},
    {"UpdateDevices", SW, 0, 0, 0, 0x280, nullptr, "u || i || d"},
    {"optinminsrev", SW, 0, 0, 0, 0x400, nullptr, "c"},
    {"location", STR, 0, 0, 0, 0, nullptr, "u || i || d || optinminsrev || FusesRevokeSigROT"},
    {"if", LIST, 0, 0, LUMORA_INTERFACE_MAX_SUB_OPTIONS, 0, _lumoraInterfaceSubOptions, nullptr},
    {"nvmsettings", STR, 0, 0, 0, 0x800, nullptr, "u && location || m"},
    {"FusesRevokeSigROT", SW, 0, 0, 0, 0, nullptr, nullptr},
    {"AllowMissingCert", SW, 0, 0, 0, 0x1000, nullptr, nullptr},
    {"debug_zt_driver", SW, 0, 0, 0, 0, nullptr, nullptr},
    {"debug_save_image", SW, 0, 0, 0, 0, nullptr, nullptr},
    {"debug_allow_update", SW, 0, 0, 0, 0, nullptr, nullptr},
    {"debug_skip_device_excluded", SW, 0, 0, 0, 0x108, nullptr, nullptr},
    {"debug_skip_all_excluded", SW, 0, 0, 0, 0x108, nullptr, nullptr},
    {"debug_full_verify", SW, 0, 0, 0, 0x108, nullptr, nullptr},
    _LumoraEndRow(),
};
constexpr size_t LUMORA_OPTION_ROWS = sizeof(LUMORA_OPTION_TEMPLATE) / sizeof(LUMORA_OPTION_TEMPLATE[0]);

void _LumoraResetSubOptions(PIM_COMMAND_PARSE_OPTION* rows) {
    for (; rows->Type != PIM_OPTION_END; rows++) {
        rows->Status = 0;
        rows->Value = 0;
    }
}

}  // namespace

PIM_COMMAND_PARSE_OPTION LumoraCommandOptions[LUMORA_OPTION_ROWS] = {};

void _LumoraResetOptionTable() {
    memcpy(LumoraCommandOptions, LUMORA_OPTION_TEMPLATE, sizeof(LUMORA_OPTION_TEMPLATE));
    _LumoraResetSubOptions(_lumoraOemSubOptions);
    _LumoraResetSubOptions(_lumoraInterfaceSubOptions);
}

PIM_COMMAND_PARSE_OPTION* _LumoraFindOptionRow(const char* name) {
    if (name == nullptr || LumoraCommandOptions[0].Name == nullptr) {
        return nullptr;  // no parse has filled the table yet
    }
    uint32_t index = PimGetCommandLineOptionIndex(name, LumoraCommandOptions);
    return LumoraCommandOptions[index].Type != PIM_OPTION_END ? &LumoraCommandOptions[index] : nullptr;
}
