// The 40-gigabit interrupt tests: the MSI message of interrupt 0 and the MSI-X message of
// every vector, each triggered through the PF's interrupt controls and looked for in a DMA page.
#pragma once

#include "brun.h"
#include "brun_diagnostics.h"

// Slot 25: interrupt 0 through MSI; 0 or 0xC86B8002.
KOR_STATUS _BrunSelkTestAdapterInterrupt(BRUN_ADAPTER_NODE* node);
// Slot 88: every enabled MSI-X vector in turn; 0 when each vector stayed quiet while disabled
// and sent its own message when triggered, 0xC86B8002 when one did not (or the table copy
// could not be allocated), 0xC86A2026 without MSI-X vectors.
KOR_STATUS _BrunSelkTestAdapterMsiXInterrupts(BRUN_ADAPTER_NODE* node);

// Installs the slots above in the node's table.
void _BrunSelkInstallInterruptTests(BRUN_DIAGNOSTIC_FUNCTIONS& slots);
