// The 10-gigabit family's receive-filter and transmit feature tests: the engine's VLAN test
// (every generation) over the VLAN filter table and its receive-address filter test (slot 72,
// every generation) over the receive-address entries; on tqa, tqb and Tqd the NFS packet-type test
// (slot 58); from tqb on the FCoE transmit CRC test
// (slot 74) and the engine's FCoE test (slot 87) over the FCoE redirection table; from Tqe on
// the DMA-coalescing test (slot 102).
#pragma once

#include <cstdint>

#include "brun_diagnostics.h"

// Slot 58: 20000 NFS replies, each of which the write-back must mark as NFS (dword 0 bit 11),
// then 20000 plain frames, none of which it may mark: 0, 0x486B701A or 0xC86A0002.
KOR_STATUS _BrunParvoxTestNfsFilter(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                    KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
// Slot 74: FCoE frames (two passes of 1000, with and without the alternative SOF) sent without
// their FC CRC under the caller's offloads (the FCoE offload) must come back on queue 0 with
// the CRC the adapter inserted: 0, 0x486B701A (no frame, a wrong CRC) or 0xC86A0002.
KOR_STATUS _BrunParvoxTestFcoeTxCrcOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                           KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
// Slot 102: DMA coalescing switched on (0x2400 bit 31, left on), then 100 frames paced by 64 us
// per unit of the coalescing watchdog sent in MAC loopback at 10 Gb/s without an adapter reset:
// the transmit test's status, or 0xC86B8024 when fewer than 100 frames left the adapter.
KOR_STATUS _BrunParvoxTestDmac(BRUN_ADAPTER_NODE* node);
void _BrunParvoxInstallFilterTests(BRUN_ADAPTER_NODE* node);
