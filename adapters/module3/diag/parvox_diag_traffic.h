// The engine's own traffic tests in the 10-gigabit table: the same-packet runs, the link,
// transmit, receive, transmit-and-receive and sender tests, the lock-step and payload tests.
#pragma once

#include "brun_diagnostics.h"

void _BrunParvoxInstallTrafficTests(BRUN_ADAPTER_NODE* node);
