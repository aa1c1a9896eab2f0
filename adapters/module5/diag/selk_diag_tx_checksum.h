// The 40-gigabit transmit checksum insertion test: the engine's own test, whose frames the
// module's transmit path gives the checksum fields of their descriptors.
#pragma once

#include "brun.h"
#include "brun_diagnostics.h"

// Installs the engine's transmit checksum offload test in slot 51.
void _BrunSelkInstallTxChecksumTest(BRUN_DIAGNOSTIC_FUNCTIONS& slots);
