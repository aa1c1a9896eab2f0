// The 40-gigabit wake-up filter test.
#pragma once

#include "brun.h"
#include "brun_diagnostics.h"

// Slot 69: a magic packet sent in the test's loopback (the node's preferred mode when no link
// settings are given) must come back and latch the magic-packet wake-up cause. 0, 0xC86B8020
// when the cause is not latched, 0xC86B7014 / 0x486B701A when the frame does not come back
// whole, 0xC86A2008 without link, 0xC86A2013 without buffers, or the failed step's status.
// The adapter is left stopped with loopback off.
KOR_STATUS _BrunSelkTestWakeUpFilters(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                      KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);

// Installs the slot above.
void _BrunSelkInstallWakeUpTest(BRUN_DIAGNOSTIC_FUNCTIONS& slots);
