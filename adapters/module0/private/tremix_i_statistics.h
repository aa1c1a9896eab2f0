// The module's statistics operations (tremix_i_statistics.cpp) and the virtual function's
// counter extension they use.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

void _KorTremixInstallStatisticsOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops);
// Extends a free-running 32-bit counter into its 64-bit total: a reading below the total's low
// half counts one more wrap; the total becomes wraps << 32 | reading.
void _KorTremixExtendVfCounter(uint64_t* total, uint32_t reading, uint32_t* wraps);
