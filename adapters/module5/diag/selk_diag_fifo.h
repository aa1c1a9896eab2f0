// The 40-gigabit FIFO test of the Rask PHY boards.
#pragma once

#include "brun.h"
#include "brun_diagnostics.h"

// Slot 26: in PHY loopback, 256 broadcast frames of 1008 bytes handed to the MAC at once must
// fill its transmit FIFO (the backpressure indication latches) and the backpressure state must
// be back where it was afterwards. 0 or 0xC86B8009. The link settings are put back, the
// transmit resources allocated anew and the adapter stopped on every path.
KOR_STATUS _BrunSelkTestFifo(BRUN_ADAPTER_NODE* node);

// Installs the slot above on the devices with the Rask PHY (0x158A, 0x158B).
void _BrunSelkInstallFifoTest(BRUN_ADAPTER_NODE* node);
