#include "model/vosk/vosk_register_masks.h"

#include "model/function.h"

namespace hostsim::vosk {

namespace {

// The writable bits of a register (or of `count` consecutive ones) on the MAC types from
// `firstMac` to `lastMac`, and the bits that read 1 whatever is written; a register without a
// row takes every bit.
struct WritableBits {
    uint32_t offset;
    uint32_t firstMac;
    uint32_t lastMac;
    uint32_t mask;
    uint32_t fixed = 0;
    uint32_t count = 1;
};

constexpr uint32_t kOldestLastMac = 2;
constexpr uint32_t kLegacyLastMac = 62;
constexpr uint32_t kCircuitBreakerMac = 63;

constexpr WritableBits kWritableBits[] = {
    {0x0038, 0, kLegacyLastMac, 0x0000FFFF},  // VLAN ether type
    {0x0170, 0, kLegacyLastMac, 0x0000FFFF},  // flow-control refresh
    {0x0178, 0, kLegacyLastMac, 0xC000FFFF},  // flow-control receive threshold value
    {0x0408, 0, kOldestLastMac, 0xFFFFFFC0},  // the oldest generation's transmit timing
    {0x0410, 0, kLegacyLastMac, 0x3FFFFFFF},  // inter-packet gap
    {0x2160, 0, kLegacyLastMac, 0x8000FFF8},  // flow-control low threshold
    {0x2168, 0, kLegacyLastMac, 0x0000FFF8},  // flow-control high threshold
    // The oldest generation's own places: the ring bases (4 KB aligned), the second ring's
    // length, the interrupt delays and the flow-control thresholds.
    {0x0110, 0, kOldestLastMac, 0xFFFFF000},
    {0x0138, 0, kOldestLastMac, 0xFFFFF000},
    {0x0140, 0, kOldestLastMac, 0x000FFF80},  // the second receive ring's length (128-byte units)
    {0x0420, 0, kOldestLastMac, 0xFFFFF000},
    {0x0108, 0, kOldestLastMac, 0x0000FFFF},
    {0x0440, 0, kOldestLastMac, 0x0000FFFF},
    {0x0160, 0, kOldestLastMac, 0x0000FFF8},
    {0x0168, 0, kOldestLastMac, 0x8000FFF8},
    {0x2820, 0, kLegacyLastMac, 0x0000FFFF},  // receive interrupt delay
    {0x3820, 0, kLegacyLastMac, 0x0000FFFF},  // transmit interrupt delay
    // gqm's circuit-breaker rule registers (arrays of 31, the first of 32, 4 bytes apart).
    {0xA87C, kCircuitBreakerMac, kCircuitBreakerMac, 0x0000000F, 0x1},
    {0xAC7C, kCircuitBreakerMac, kCircuitBreakerMac, 0x0000000F, 0x1},
    {0xA040, kCircuitBreakerMac, kCircuitBreakerMac, 0x00001003, 0, 32},
    {0xA800, kCircuitBreakerMac, kCircuitBreakerMac, 0x0303037F, 0, 31},
    {0xAC00, kCircuitBreakerMac, kCircuitBreakerMac, 0x0303037F, 0, 31},
    {0xA940, kCircuitBreakerMac, kCircuitBreakerMac, 0x8000003F, 0, 31},
    {0xAD40, kCircuitBreakerMac, kCircuitBreakerMac, 0x8000003F, 0, 31},
    {0xAA40, kCircuitBreakerMac, kCircuitBreakerMac, 0x000000FF, 0, 31},
    {0xAE40, kCircuitBreakerMac, kCircuitBreakerMac, 0x000000FF, 0, 31},
    {0xAAC0, kCircuitBreakerMac, kCircuitBreakerMac, 0x0000003F, 0, 31},
    {0xAEC0, kCircuitBreakerMac, kCircuitBreakerMac, 0x0000003F, 0, 31},
    {0xAB40, kCircuitBreakerMac, kCircuitBreakerMac, 0x00000FFF, 0, 31},
    {0xAF40, kCircuitBreakerMac, kCircuitBreakerMac, 0x00000FFF, 0, 31},
};

}  // namespace

bool powerOnValue(Function& function, uint32_t macType, uint32_t offset, uint32_t* value) {
    constexpr uint32_t kCircuitBreakerFuses = 0x5B84;
    constexpr uint32_t kCircuitBreakerPresent = 1u << 3;
    if (macType != kCircuitBreakerMac || offset != kCircuitBreakerFuses) {
        return false;
    }
    *value = function.fault("circuit_breaker_absent") != 0 ? 0 : kCircuitBreakerPresent;
    return true;
}

uint32_t writtenValue(Function& function, uint32_t macType, uint32_t offset, uint32_t value) {
    for (const WritableBits& row : kWritableBits) {
        if (offset >= row.offset && offset < row.offset + 4 * row.count && (offset - row.offset) % 4 == 0 &&
            macType >= row.firstMac && macType <= row.lastMac) {
            value = (value & row.mask) | row.fixed;
        }
    }
    const int64_t stuck = function.fault("stuck_register");
    if (stuck > 0 && (uint32_t)stuck == offset) {
        const int64_t bits = function.fault("stuck_bits");
        value &= ~(bits > 0 ? (uint32_t)bits : 1u);
    }
    return value;
}

}  // namespace hostsim::vosk
