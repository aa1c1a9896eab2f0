// The 10-gigabit tunnel-filter slot of the engine's tunnel tests (Tqe and later): a table of
// flow-director filters in cloud mode that sends tunnelled frames (VXLAN to the port the test
// sets, NVGRE) to one receive queue, whatever their inner flow, while plain frames go on to
// queue 0.
#pragma once

#include <cstdint>

#include "brun.h"
#include "brun_diagnostics.h"

// Slot 106: fills the adapter's flow-director table (KorSetupPools) with the tunnel filter to
// receive queue `queue` and asks the caller's run for the flow-director offload
// (EnableOffloads 0x2000000), which programs the table when the adapter starts: 0; 1 when the
// adapter has no flow-director filters or the table is refused; 0xC86A0002 without memory.
KOR_STATUS _BrunParvoxConfigureTunnelFilters(BRUN_ADAPTER_NODE* node, uint8_t queue, BRUN_TXRX_PARAMETERS* parameters);

// Installs slot 106 on Tqe and later MAC types.
void _BrunParvoxInstallTunnelFilterSlot(BRUN_ADAPTER_NODE* node);
