// Private to the command-line files: the fresh state of the option table and a row lookup.
#pragma once

#include "pim.h"

// Puts every row and sub-option row of the option table back into its state before a parse.
void _LumoraResetOptionTable();
// The row of an option (name without prefix, no regard to case), or NULL when the table has
// no such row.
PIM_COMMAND_PARSE_OPTION* _LumoraFindOptionRow(const char* name);
