// The time-record arithmetic of the diagnostics: records of a value and a power of 1000,
// their alignment and the conversion between units.
#include "kor_ops_logic.h"

KOR_STATUS KorAlignTimeRecords(KOR_TIME_RECORD* a, KOR_TIME_RECORD* b) {
    if (a == nullptr || b == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_TIME_RECORD* larger = a->Exponent > b->Exponent ? a : b;
    const uint32_t smaller = a->Exponent > b->Exponent ? b->Exponent : a->Exponent;
    while (larger->Exponent > smaller) {
        larger->Value *= 1000;
        --larger->Exponent;
    }
    return KOR_SUCCESS;
}

KOR_STATUS KorMakeTimeRecord(uint64_t period, int32_t digits, KOR_TIME_RECORD* record) {
    if (record == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (period == 0) {
        record->Value = 0;
        record->Exponent = 0;
        return KOR_INVALID_PARAMETER;
    }
    if (digits < 0) {
        record->Value = 1000 / period;
        record->Exponent = 0;
        return KOR_SUCCESS;
    }
    // 1000^(k+1) stays within 64 bits up to k = 5.
    uint64_t power = 1000;
    for (int32_t k = 0; k <= digits && k <= 5; ++k) {
        if (power % period == 0) {
            record->Value = power / period;
            record->Exponent = (uint32_t)(digits + 1 - k);
            return KOR_SUCCESS;
        }
        power *= 1000;
    }
    uint64_t fallback = 1;
    for (int32_t i = 0; i < digits + 2 && i < 6; ++i) {
        fallback *= 1000;
    }
    record->Value = fallback / period;
    record->Exponent = 0;
    return KOR_SUCCESS;
}

uint64_t KorConvertTimeUnits(uint64_t divisor, uint32_t exponentA, uint64_t value, uint32_t exponentB) {
    if (divisor == 0) {
        return 0;
    }
    for (uint32_t e = exponentA; e < exponentB; ++e) {
        value *= 1000;
    }
    for (uint32_t e = exponentB; e < exponentA; ++e) {
        value /= 1000;
    }
    return value / divisor;
}
