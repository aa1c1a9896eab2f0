// The 100-gigabit receive checksum check the engine's receive checksum offload test calls
// back into (slot 12), and the installation of that test with it.
#pragma once

#include "brun.h"
#include "brun_diagnostics.h"

// Takes one packet from the current receive queue with its write-back and tells whether the
// adapter found its checksums good (`good` 1: no checksum error bit set). 0; 1 for a null
// node, record or output; 0xC86A0002 when no buffer can be had; 0xC86B7014 without a packet
// or when the packet is not the test's; 0x486B701A when the write-back does not mark the
// packet received; a failed receive's own status. The stop flag is not read.
KOR_STATUS _BrunVexaReceiveAndCheckIpv4Checksum(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                                volatile uint32_t* stop, uint8_t* good);

// Installs the slot above and the engine's receive checksum offload test (slot 57).
void _BrunVexaInstallReceiveChecks(BRUN_ADAPTER_NODE* node);
