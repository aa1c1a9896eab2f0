// The port tool's command line: its option table, the parse and the checks made on it,
// the value queries the rest of the tool uses, and the usage texts.
#pragma once

#include <cstdint>

#include "pim.h"
#include "status/orva_status.h"

constexpr uint32_t ORVA_VALUE_SIZE = 256;  // value and option buffers of the value queries

// The option table, as the last parse left it.
extern PIM_COMMAND_PARSE_OPTION OrvaCommandOptions[];

// True when the last parse marked the option as given.
bool IsCmdLineOptionSet(const char* name);

// Parse and check: 0 or 11 (or the status of a failed value fetch).
ORVA_STATUS OrvaParseCommandLine(int argc, char** argv);
// The option's value into `value` (256 bytes) and, when `option` (256 bytes) is given, the
// second word of a feature value; 0, 1 (no such option or buffer) or 11 (value refused).
ORVA_STATUS OrvaGetStringCmdLineArgumentAndOption(const char* name, char* value, char* option);
ORVA_STATUS OrvaGetStringCmdLineArgument(const char* name, char* value);
ORVA_STATUS OrvaGetNumericCmdLineArgument(const char* name, uint32_t* number);
// Whether the "set" value equals `word`; 1 on missing arguments.
ORVA_STATUS OrvaIsSetValue(const char* word, bool* equal);
bool OrvaIsLocationValid(const char* text);
bool OrvaIsPowerValueValid(const char* text);

void OrvaPrintBanner();
// 0, or 11 for a help value the tool has no usage for.
ORVA_STATUS OrvaPrintUsage();
