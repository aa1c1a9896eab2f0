// The 10-gigabit family's queue tests: the DCE arbiter test (slot 55) over the family's
// traffic-class queue layout on tqb and later (the engine's own layout on tqa), and the
// engine's VMDq test (slots 17 and 54) over the receive pools.
#pragma once

#include <cstdint>

#include "brun_diagnostics.h"

// Slot 55: 500 rounds over the traffic classes; class i is sent on transmit queue 32 i (i below
// 2), 16 i + 32 (below 4) or 8 i + 64 and expected on receive queue 16 i.
KOR_STATUS _BrunParvoxTestDceArbiters(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                      KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
// The transmit queue of traffic class `tclass` in that layout.
uint32_t _BrunParvoxDceTransmitQueue(uint32_t tclass);
void _BrunParvoxInstallQueueTests(BRUN_ADAPTER_NODE* node);
