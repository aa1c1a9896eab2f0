// The 10-gigabit family's time-sync test (slot 68): the engine's time-sync support test, from
// Tqe on in the loopback mode the adapter offers best.
#pragma once

#include <cstdint>

#include "brun_diagnostics.h"

KOR_STATUS _BrunParvoxTestTimeSyncOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                          KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
void _BrunParvoxInstallTimeSyncTest(BRUN_ADAPTER_NODE* node);
