// The 40-gigabit per-packet receive checks the engine's offload and SCTP tests call back into.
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

// Slot 15: the SCTP CRC verdict of one received packet of the engine's SCTP tests. The status
// word (the write-back's second word) must mark a completed packet whose packet type decodes to
// SCTP. With CRC insertion in the adapter's offload mode, the CRC at byte 42 must equal the
// expected one with no checksum error bit; otherwise pass 1 (a broken CRC) must have an error
// bit and any other pass none. 0 or 0x486B701A. The first word is not read.
KOR_STATUS _BrunSelkCheckSctpCrcOffload(BRUN_ADAPTER_NODE* node, uint64_t unread, uint64_t statusWord,
                                        uint32_t expectedCrc, const uint8_t* packet, uint32_t pass);

// Installs the slots above and the engine's SCTP CRC tests that call slot 15.
void _BrunSelkInstallReceiveChecks(BRUN_DIAGNOSTIC_FUNCTIONS& slots);
