// The 10-gigabit module's IEEE 1588 time synchronisation (tqb and later): the set-up the
// offload mode runs, the system-time adjustment and increment, and the timestamp slots.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"

// The default time-sync record: increment period 1 and units 2 from Tqe on, both 0 before: 0.
KOR_STATUS _KorParvoxSetTimeSyncDefaults(KorAdapter* adapter);
// Time sync on (timestamp latches, increment, PTP EtherType filter) or off: 0; 0xC86A2026
// before tqb.
KOR_STATUS _KorParvoxSetupTimeSync(KorAdapter* adapter, bool setDefaults, bool enable);
// Fills the time-sync slots on tqb and later.
void _KorParvoxInstallTimeSyncOperations(KOR_MAC_TYPE macType, KOR_ADAPTER_OPERATIONS& ops);
