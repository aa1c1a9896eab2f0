// The engine's own traffic tests in the 10-gigabit table: the same-packet runs, the custom
// blast (slot 5) and the transmit test that loads it (slot 29), the link, transmit, receive,
// transmit-and-receive and sender tests, the lock-step and payload tests, and the throughput
// update (slot 77).
#pragma once

#include "brun_diagnostics.h"

void _BrunParvoxInstallTrafficTests(BRUN_ADAPTER_NODE* node);
