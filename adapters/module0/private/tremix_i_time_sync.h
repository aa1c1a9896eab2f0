// The module's IEEE 1588 clock operations (tremix_i_time_sync.cpp).
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// Installs the clock operations for the MAC types with a clock (31, 52, 64, 66 to 72).
void _KorTremixInstallTimeSyncOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops);
// Corrects the clock increment by adjustment / scale: below MAC type 66 a change of the
// increment value in proportion (kept between 1 and 0xFFFFFF), from 66 on a sign-magnitude
// correction of adjustment × 2^35 / scale. A scale of 0 changes nothing (1 from type 66 on).
KOR_STATUS _KorTremixSetTimeIncrement(KOR_ADAPTER_HANDLE handle, uint64_t scale, int64_t adjustment);
// Sets the increment from the clock period the caller asks for.
KOR_STATUS _KorTremixSetTimeSyncClockPeriod(KOR_ADAPTER_HANDLE handle, KOR_TIME_RECORD period);
// The process's count of tolerated transmit-timestamp misses back to 0.
void _KorTremixResetToleratedTimestampMisses();
