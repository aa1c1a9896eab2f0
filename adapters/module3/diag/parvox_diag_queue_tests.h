// The 10-gigabit family's queue tests: the DCE arbiter test (slot 55) over the family's
// traffic-class queue layout on tqb and later (the engine's own layout on tqa), the engine's
// VMDq test (slots 17 and 54) over the receive pools, tqa's multiple-receive-queue test and,
// from tqb on, VMDq with RSS (slot 56).
#pragma once

#include <cstdint>

#include "brun_diagnostics.h"

// Slot 55: 500 rounds over the traffic classes; class i is sent on transmit queue 32 i (i below
// 2), 16 i + 32 (below 4) or 8 i + 64 and expected on receive queue 16 i.
KOR_STATUS _BrunParvoxTestDceArbiters(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                      KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
// Slot 56 (tqb and later): RSS inside the receive pools (two queues a pool); 256 rounds, each
// sending the first two RSS tuples to one pool's address and expecting each on the pool's
// queue plus the redirection table's entry for its hash. No pools or queues: 0xC86B7010.
KOR_STATUS _BrunParvoxTestVmdqAndRss(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                     KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
// Slot 56 on tqa: the eight-class layout over eight receive addresses (the node's own and seven
// derived from it); for each address block b and class k, 100 frames of priority k to address b
// must arrive on queue 8 k + b (0x486B701A otherwise). The block's queues are released after it
// and the next block's readied.
KOR_STATUS _BrunParvoxTestMultipleRxQueues(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                           KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
// The transmit queue of traffic class `tclass` in that layout.
uint32_t _BrunParvoxDceTransmitQueue(uint32_t tclass);
void _BrunParvoxInstallQueueTests(BRUN_ADAPTER_NODE* node);
