// The engine's feature tests in the 10-gigabit table that the family's model carries out on
// the frames themselves: the NVGRE and VXLAN checksum offload tests (Tqe and later).
#pragma once

#include "brun_diagnostics.h"

void _BrunParvoxInstallEngineFeatureTests(BRUN_ADAPTER_NODE* node);
