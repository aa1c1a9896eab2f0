// The gigabit family's feature test slots (tremix_diag_features.cpp).
#pragma once

#include "brun.h"

// Installs the engine's feature tests the adapter's generation does: the filler calls it once
// its own slots are in place. A feature the generation lacks keeps its slot empty, so its test
// answers 0xC86A0003.
void _BrunTremixInstallFeatureSlots(BRUN_ADAPTER_NODE* node);
