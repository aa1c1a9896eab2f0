// The 40-gigabit tunnel-filter slots of the engine's tunnel tests: one cloud filter on the
// adapter's main VSI, added and removed.
#pragma once

#include "brun.h"
#include "brun_diagnostics.h"

// Slot 106: adds the filter (0 or 0xC86B7024).
KOR_STATUS _BrunSelkConfigureFiltersForTunneledPackets(BRUN_ADAPTER_NODE* node);
// Slot 107: removes it (0 or 0xC86B7024).
KOR_STATUS _BrunSelkRemoveFiltersForTunneledPackets(BRUN_ADAPTER_NODE* node);

// Installs the slots above and the engine's NVGRE and VXLAN filtering tests (slots 90, 92) in
// the node's table.
void _BrunSelkInstallTunnelFilterSlots(BRUN_DIAGNOSTIC_FUNCTIONS& slots);
