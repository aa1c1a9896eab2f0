// The port tool's option table and the queries on the parsed command line.
#include <cstring>

#include "cmdline/cmdline_internal.h"
#include "cmdline/orva_cmdline.h"

namespace {

constexpr uint32_t OPT = PIM_OPTION_OPTIONAL_STRING;
constexpr uint32_t STR = PIM_OPTION_STRING;
constexpr uint32_t NUM = PIM_OPTION_NUMBER;
constexpr uint32_t HEX = PIM_OPTION_NUMBER_PREFIXED_HEX;
constexpr uint32_t SW = PIM_OPTION_SWITCH;
// Conflict groups: options sharing a bit may not be given together.
constexpr uint64_t ORVA_GROUP_LISTING = 0x1;
constexpr uint64_t ORVA_GROUP_FEATURE = 0x2;

// Columns: name, value kind, set flag, minimum, value (maximum), conflict group, sub-options,
// requirement (the requirements between options are checked by the tool itself).
const PIM_COMMAND_PARSE_OPTION ORVA_OPTION_TEMPLATE[] = {
    {"h", OPT, 0, 0, 0, 0, nullptr, nullptr},
    {"?", OPT, 0, 0, 0, 0, nullptr, nullptr},
    {"help", OPT, 0, 0, 0, 0, nullptr, nullptr},
    {"devices", OPT, 0, 0, 0, ORVA_GROUP_LISTING, nullptr, nullptr},
    {"get", OPT, 0, 0, 0, ORVA_GROUP_FEATURE, nullptr, nullptr},
    {"set", STR, 0, 0, 0, ORVA_GROUP_FEATURE, nullptr, nullptr},
    {"nic", NUM, 0, 0, 0, ORVA_GROUP_LISTING, nullptr, nullptr},
    {"cage", HEX, 0, 0, 0, 0, nullptr, nullptr},
    {"debug_zt_driver", SW, 0, 0, 0, 0, nullptr, nullptr},
    {"location", STR, 0, 0, 0, ORVA_GROUP_LISTING, nullptr, nullptr},
    {"END", PIM_OPTION_END, 0, 0, 0, 0, nullptr, nullptr},
};
constexpr size_t ORVA_OPTION_ROWS = sizeof ORVA_OPTION_TEMPLATE / sizeof ORVA_OPTION_TEMPLATE[0];

}  // namespace

PIM_COMMAND_PARSE_OPTION OrvaCommandOptions[ORVA_OPTION_ROWS] = {};

void _OrvaResetOptionTable() { memcpy(OrvaCommandOptions, ORVA_OPTION_TEMPLATE, sizeof ORVA_OPTION_TEMPLATE); }

uint32_t _OrvaGetOptionRowCount() {
    // No row carries this name, so the lookup gives the terminator's index.
    return PimGetCommandLineOptionIndex("PIM_END_OF_LIST", OrvaCommandOptions);
}

PIM_COMMAND_PARSE_OPTION* _OrvaFindOptionRow(const char* name) {
    if (name == nullptr || OrvaCommandOptions[0].Name == nullptr) {
        return nullptr;  // no parse has filled the table yet
    }
    const uint32_t index = PimGetCommandLineOptionIndex(name, OrvaCommandOptions);
    return index < _OrvaGetOptionRowCount() ? &OrvaCommandOptions[index] : nullptr;
}

bool IsCmdLineOptionSet(const char* name) {
    if (name == nullptr || OrvaCommandOptions[0].Name == nullptr) {
        return false;
    }
    uint32_t index = 0;
    return PimIsCommandLineOptionSet(name, OrvaCommandOptions, &index);
}
