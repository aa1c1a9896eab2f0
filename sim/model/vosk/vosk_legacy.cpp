// The legacy gigabit parts' traits and their EEPROM-control bits.
#include "model/vosk/vosk_legacy.h"

namespace hostsim::vosk {

namespace {

// clang-format off
constexpr LegacyPart kLegacyParts[] = {
    // id     media                 ctrl dup  pins   grant  eecd kind
    {0x1004, LegacyMedia::Copper, false,    true,  false, false},  // gqd copper
    {0x1001, LegacyMedia::Fiber,  false,    false, false, false},  // gqd fibre (TBI)
    {0x1008, LegacyMedia::Copper, false,    false, false, false},  // gqe
    {0x100E, LegacyMedia::Copper, false,    false, true,  false},  // gqa
    {0x1079, LegacyMedia::Copper, true,     false, true,  false},  // gqf/gqg copper
    {0x107A, LegacyMedia::Fiber,  true,     false, true,  false},  // its fibre sibling
    {0x107B, LegacyMedia::Serdes, true,     false, true,  false},  // its SerDes sibling
    {0x1076, LegacyMedia::Copper, false,    false, true,  true},   // gqb
    {0x1075, LegacyMedia::Copper, false,    false, true,  true},   // gqh
};
// clang-format on

constexpr uint32_t kFirstLegacyType = 2;
constexpr uint32_t kLastLegacyType = 12;

}  // namespace

const LegacyPart* legacyPartOf(uint16_t deviceId) {
    for (const LegacyPart& part : kLegacyParts) {
        if (part.deviceId == deviceId) {
            return &part;
        }
    }
    return nullptr;
}

bool legacyGeneration(const GenerationInfo& g) {
    return g.sharedMacType >= kFirstLegacyType && g.sharedMacType <= kLastLegacyType;
}

uint32_t legacyEecdBits(const LegacyPart& part, NvmKind kind, uint32_t addressBits) {
    if (part.eecdKindBits) {
        const bool large = kind == NvmKind::Spi ? addressBits == 16 : addressBits == 8;
        return (kind == NvmKind::Spi ? kEecdKindSpi : 0) | (large ? kEecdAddressLarge : 0);
    }
    if (part.eepromGrant && kind == NvmKind::Microwire && addressBits == 8) {
        return kEecdMicrowireLarge;  // gqa and gqf: the 256-word part
    }
    return 0;
}

uint16_t legacySpiSizeWord(uint32_t words) {
    uint32_t field = 0;
    while (field < 7 && (1u << (field + 7)) < words) {
        ++field;
    }
    return words <= 64 ? 0 : (uint16_t)(field << kLegacySpiSizeShift);
}

}  // namespace hostsim::vosk
