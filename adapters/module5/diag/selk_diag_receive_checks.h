// The 40-gigabit per-packet receive checks the engine's offload tests call back into.
#pragma once

#include "brun.h"
#include "brun_diagnostics.h"

// Slot 12: takes one packet from the current receive queue with its write-back and tells
// whether the adapter found its checksums good (`good` 1: no checksum error bit set). 0;
// 0xC86B7014 without buffer or packet, or when the packet is not the test's; 0x486B701A when
// the write-back does not mark the packet as received; a failed receive's own status. The
// stop flag is not read.
KOR_STATUS _BrunSelkReceiveAndCheckChecksum(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                            volatile uint32_t* stop, uint8_t* good);

// Installs the slot above.
void _BrunSelkInstallReceiveChecks(BRUN_DIAGNOSTIC_FUNCTIONS& slots);
