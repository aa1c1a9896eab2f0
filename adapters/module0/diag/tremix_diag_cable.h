// The gigabit family's cable tests: the methods of slots 44 (GetCableQuality) and 82
// (TestTdr) chosen by the adapter's MAC type and its PHY's type in the shared code, for
// adapters brought up for transmit and receive on copper.
#pragma once

#include "brun.h"

void _BrunTremixInstallCableTests(BRUN_ADAPTER_NODE* node, bool copperTested);
