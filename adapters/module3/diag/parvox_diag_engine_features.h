// The engine's feature tests in the 10-gigabit table that the family's model carries out on
// the frames themselves: the congestion-notification receive filter, receive-side coalescing
// and the wake-up filters (tqb and later), the congestion tag the transmitter inserts (tqb to
// TQF_x), and the NVGRE and VXLAN checksum offload tests (Tqe and later).
#pragma once

#include "brun_diagnostics.h"

void _BrunParvoxInstallEngineFeatureTests(BRUN_ADAPTER_NODE* node);
