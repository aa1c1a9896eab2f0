// Private to the command-line folder: the option table's rows.
#pragma once

#include <cstdint>

#include "pim.h"

// Restores the table as it stands before a parse.
void _OrvaResetOptionTable();
// Rows of the table before its terminator.
uint32_t _OrvaGetOptionRowCount();
// The named option's row, or NULL when the table has none (or no parse filled it).
PIM_COMMAND_PARSE_OPTION* _OrvaFindOptionRow(const char* name);
