// The 10-gigabit family's time-sync tests: the engine's time-sync support test (slot 68), from
// Tqe on in the loopback mode the adapter offers best, and the engine's primary and secondary
// loops (slots 37 and 38) on adapters that offer the clock and its time stamps.
#pragma once

#include <cstdint>

#include "brun_diagnostics.h"

KOR_STATUS _BrunParvoxTestTimeSyncOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                          KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
// Slots 37 and 38: the engine's primary and secondary loops on advanced descriptors (the MAC
// stamps only frames whose advanced descriptor asks for it), legacy ones again afterwards.
KOR_STATUS _BrunParvoxTestTimesyncPrimaryMode(BRUN_ADAPTER_NODE* node, BRUN_TIMESYNC_PARAMETERS* record,
                                              volatile uint32_t* stop);
KOR_STATUS _BrunParvoxTestTimesyncSecondaryMode(BRUN_ADAPTER_NODE* node, BRUN_TIMESYNC_PARAMETERS* record,
                                                volatile uint32_t* stop);
void _BrunParvoxInstallTimeSyncTest(BRUN_ADAPTER_NODE* node);
