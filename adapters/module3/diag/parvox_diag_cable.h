// The 10-gigabit family's cable test: the method of slot 44 (GetCableQuality) chosen by the
// adapter's PHY, for adapters brought up for transmit and receive. The family has no slot-82
// method.
#pragma once

#include "brun.h"

void _BrunParvoxInstallCableTests(BRUN_ADAPTER_NODE* node);
