// The pseudo-random generator, seeded from the calendar time at its first use.
#include "kor_debug.h"

namespace {

// The generator of drand48: state' = (state * 0x5DEECE66D + 11) mod 2^48.
constexpr uint64_t KOR_RANDOM_MULTIPLIER = 0x5DEECE66Dull;
constexpr uint64_t KOR_RANDOM_INCREMENT = 11;
constexpr uint64_t KOR_RANDOM_MODULUS_MASK = (1ull << 48) - 1;

uint64_t _korRandomState = 0;
bool _korRandomSeeded = false;

// One step; gives bits 15 to 45 of the new state.
uint32_t _KorRandomStep() {
    _korRandomState = (_korRandomState * KOR_RANDOM_MULTIPLIER + KOR_RANDOM_INCREMENT) & KOR_RANDOM_MODULUS_MASK;
    return (uint32_t)((_korRandomState >> 15) & 0x7FFFFFFF);
}

}  // namespace

void _KorSeedRandom() {
    _korRandomState = (uint64_t)KorGetTime() & KOR_RANDOM_MODULUS_MASK;
    (void)_KorRandomStep();
    _korRandomSeeded = true;
}

uint32_t KorGetRandomNumber() {
    if (!_korRandomSeeded) {
        _KorSeedRandom();
    }
    return _KorRandomStep();
}
