// The 40-gigabit transmit checksum insertion tests: the engine's own transmit checksum test,
// whose frames the module's transmit path gives the checksum fields of their descriptors, and
// its NVGRE and VXLAN offload tests, whose tunnelled frames also go behind a tunnel context
// descriptor.
#pragma once

#include "brun.h"
#include "brun_diagnostics.h"

// Installs the engine's transmit checksum offload test in slot 51 and its NVGRE and VXLAN
// offload tests in slots 91 and 93.
void _BrunSelkInstallTxChecksumTest(BRUN_DIAGNOSTIC_FUNCTIONS& slots);
