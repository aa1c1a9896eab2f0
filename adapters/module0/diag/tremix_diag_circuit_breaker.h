// The gigabit circuit breaker's register test (gqm): two patterns written into every rule
// register and compared with what the hardware keeps of them. Installed in no slot.
#pragma once

#include <cstdint>

#include "brun.h"

// One row of the pattern table: the first register, the value written, the value expected
// back and the number of consecutive registers.
struct BRUN_TREMIX_REGISTER_PATTERN_TEST {
    uint32_t Offset;
    uint32_t Write;
    uint32_t Expected;
    uint32_t Count;
};
static_assert(sizeof(BRUN_TREMIX_REGISTER_PATTERN_TEST) == 16, "a pattern-test row is 16 bytes");

// True when the adapter's circuit breaker can be used.
bool _BrunTremixIsCircuitBreakerEnabled(KOR_ADAPTER_HANDLE handle);
// 0, or 0xC86B8001 when the circuit breaker is not there or a register did not keep its value.
KOR_STATUS _BrunTremixTestCircuitBreakerRegisters(KOR_ADAPTER_HANDLE handle);
