// The 10-gigabit family's segmentation test: slot 49, the preconfigured loopback with the
// engine's TCP segmentation test (the adapter cuts each large TCP frame into segments).
#pragma once

#include <cstdint>

#include "brun.h"

// Slot 49: the preconfigured loopback test with segmentation (parvox_diag_loopback.h).
KOR_STATUS _BrunParvoxPreconfiguredTsoLoopback(BRUN_ADAPTER_NODE* node, uint32_t usePhy, volatile uint32_t* stop);
void _BrunParvoxInstallSegmentationTest(BRUN_ADAPTER_NODE* node);
