// The gigabit family's time-sync test slots: the primary and secondary loops (slots 37 and 38)
// and the support test (slot 68), on the generations whose module has the IEEE 1588 clock.
#pragma once

#include "brun.h"

void _BrunTremixInstallTimeSyncTests(BRUN_ADAPTER_NODE* node);
