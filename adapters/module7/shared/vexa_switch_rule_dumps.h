// Dumps of the 100-gigabit switch's rule lists, one lookup type at a time (informational trace).
#pragma once

#include <cstdint>

#include "vexa_type.h"

// Port 0's rules of the lookup type; on QRKM devices each port's, after a line naming it.
void vexa_print_switch_rules(vexa_hw* hw, uint32_t lkup_type);
