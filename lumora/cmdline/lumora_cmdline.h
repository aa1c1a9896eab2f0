// The update tool's command line: its option table, the checks the front end makes after
// the console library's parser (one table of extra rules plus the requirement expressions of
// the option table), the queries on the parsed options, the copy of the options into the
// update library's option word, and the usage texts.
//
// The parse results live in the option table for the whole run; a new ParseCommandLine
// starts from a fresh table. Single-threaded use.
#pragma once

#include <cstdint>
#include <cstdio>

#include "pim.h"

// The option table, in the order of the usage rows, ended by the row "END".
extern PIM_COMMAND_PARSE_OPTION LumoraCommandOptions[];

// Modes for the device filter, as SetOptionFlagsFromCommandLine gives them.
constexpr uint32_t LUMORA_FILTER_MODE_ALL = 0;
constexpr uint32_t LUMORA_FILTER_MODE_UPDATE_DEVICES = 8;
constexpr uint32_t LUMORA_FILTER_MODE_RECOVERY_DEVICES = 16;

// Size of the front end's message buffer for ParseCommandLine.
constexpr uint32_t LUMORA_CMDLINE_MESSAGE_SIZE = 512;

// Parses and checks the command line; 0 when it is acceptable, else the exit code (5, or 27
// for a missing messages file name) with one message text in the buffer.
uint32_t ParseCommandLine(int count, char** arguments, char* message, uint32_t messageSize);

// True when the option was given (name without prefix, compared without regard to case).
bool IsOptionSet(const char* name);
// True when the option and that sub-option were given.
bool IsSubOptionSet(const char* name, const char* subOption);
// The value text of a string option; NULL when it was not given or has no value.
const char* GetCommandStringParam(const char* name);
// Evaluates a requirement expression ("u && location || m", left to right, no precedence)
// for the row `name`: true when the row has no expression or was not given.
bool IsCommandLineRequirementMet(const char* name, const char* expression);
// True for a PCI location text "SS:BBB" of the accepted form.
bool IsLocationParameterValid(const char* text);
// True when none of the options that choose a mode was given.
bool IsInteractiveMode();
// Copies the given options into the update library's option word; returns the device
// filter mode (16 with -RecoveryDevices, 8 with -UpdateDevices, else 0).
uint32_t SetOptionFlagsFromCommandLine();

// Usage texts of the generic tool and of the first OEM flow, on standard output.
void PrintUsageGeneric();
void PrintUsageCustom1();
// The same texts on any stream.
void LumoraWriteUsageGeneric(FILE* stream);
void LumoraWriteUsageCustom1(FILE* stream);
