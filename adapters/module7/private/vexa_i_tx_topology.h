// The transmit-topology scheduler capability of the 100-gigabit module.
#pragma once

#include "kor_adapter.h"

// Sets `enabled` when the firmware reports the scheduler's compatibility mode (it is never
// cleared); in recovery mode 0 with `enabled` untouched; 1 without an output.
KOR_STATUS _KorVexaIsTxTopoSchedEnabled(KOR_ADAPTER_HANDLE handle, bool* enabled);
