// The manageability configuration of the simulated gigabit EEPROMs and its check values.
#include "model/vosk/vosk_manageability.h"

namespace hostsim::vosk {

namespace {

// gqai/gqaj: the module's pointer words (offsets from the module) and the blocks behind them.
constexpr uint32_t kCommonParams = 0x2C0;      // through module + 3; its word 1 is the mode word
constexpr uint32_t kFlexFilters = 0x2C8;       // through module + 7
constexpr uint32_t kTrafficTypes = 0x2D0;      // through module + 11
constexpr uint32_t kPhyConfiguration = 0x2D8;  // sideband block through module + 15
constexpr uint32_t kCommonWords = 8;
constexpr uint32_t kFlexWords = 6;
constexpr uint32_t kTrafficWords = 4;
constexpr uint32_t kPhyDataWords = 4;
constexpr uint32_t kModuleWords = 17;

// The older server generations: the ASF area and its CRC word.
constexpr uint32_t kAsfFirst = 0x40;
constexpr uint32_t kAsfWords = 184;
constexpr uint32_t kAsfCrcWord = kAsfFirst + kAsfWords - 1;
constexpr uint32_t kOlderModeWord = 0x13;
constexpr uint32_t kOlderPointerWords[] = {0xFA, 0xFB, 0xFC, 0xFD};

bool hasFirmwareModule(const GenerationInfo& g) {
    return g.generation == Generation::Gqai || g.generation == Generation::Gqaj;
}
bool hasAsfArea(const GenerationInfo& g) { return g.generation == Generation::Gqi || g.generation == Generation::Gqk; }

// A block reached through a pointer: word 0 the length in the low byte and the CRC in the high
// byte (taken as 0), the CRC over the block's words.
uint8_t blockCrc(const ManageabilityReader& word, uint32_t start) {
    const uint32_t length = word(start) & 0xFF;
    uint8_t crc = 0;
    for (uint32_t i = 0; i < length; ++i) {
        const uint16_t w = i == 0 ? (uint16_t)(word(start) & 0xFF) : word(start + i);
        crc = crc8(crc8(crc, (uint8_t)w), (uint8_t)(w >> 8));
    }
    return crc;
}

// A sideband block: length, CRC word, then the data words the CRC covers.
uint8_t sidebandCrc(const ManageabilityReader& word, uint32_t start) {
    uint8_t crc = 0;
    for (uint32_t i = 0; i < word(start); ++i) {
        const uint16_t w = word(start + 2 + i);
        crc = crc8(crc8(crc, (uint8_t)w), (uint8_t)(w >> 8));
    }
    return crc;
}

uint8_t asfCrc(const ManageabilityReader& word) {
    uint8_t crc = 0;
    for (uint32_t i = 0; i < kAsfWords; ++i) {
        const uint16_t w = word(kAsfFirst + i);
        crc = crc8(crc, (uint8_t)w);
        if (i + 1 < kAsfWords) {
            crc = crc8(crc, (uint8_t)(w >> 8));
        }
    }
    return crc;
}

}  // namespace

uint8_t crc8(uint8_t crc, uint8_t byte) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
        crc = (uint8_t)((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

void putManageability(const GenerationInfo& g, std::vector<uint16_t>& image) {
    const auto put = [&](uint32_t index, uint16_t value) {
        if (index < image.size()) {
            image[index] = value;
        }
    };
    if (hasFirmwareModule(g)) {
        put(kWordFirmwareModule, (uint16_t)kFirmwareModule);
        for (uint32_t i = 0; i < kModuleWords; ++i) {
            put(kFirmwareModule + i, 0x0000);  // no block
        }
        put(kFirmwareModule + 1, (uint16_t)kFirmwareVersionRecord);
        put(kFirmwareModule + 3, (uint16_t)kCommonParams);
        put(kFirmwareModule + 7, (uint16_t)kFlexFilters);
        put(kFirmwareModule + 11, (uint16_t)kTrafficTypes);
        put(kFirmwareModule + 12, 0xFFFF);  // no support modules
        put(kFirmwareModule + 15, (uint16_t)kPhyConfiguration);
        put(kCommonParams, (uint16_t)kCommonWords);
        put(kCommonParams + 1, 0x0100);  // manageability mode 1: not pass-through
        for (uint32_t i = 2; i < kCommonWords; ++i) {
            put(kCommonParams + i, (uint16_t)(0x0C00 + i));
        }
        put(kFlexFilters, (uint16_t)kFlexWords);
        for (uint32_t i = 1; i < kFlexWords; ++i) {
            put(kFlexFilters + i, (uint16_t)(0x0F00 + i));
        }
        put(kTrafficTypes, (uint16_t)kTrafficWords);
        for (uint32_t i = 1; i < kTrafficWords; ++i) {
            put(kTrafficTypes + i, (uint16_t)(0x0E00 + i));
        }
        put(kPhyConfiguration, (uint16_t)kPhyDataWords);
        for (uint32_t i = 0; i < kPhyDataWords; ++i) {
            put(kPhyConfiguration + 2 + i, (uint16_t)(0x0A00 + i));
        }
        for (uint32_t i = 0; i < 5; ++i) {
            put(kFirmwareVersionRecord + i, 0x0000);
        }
        put(kFirmwareVersionRecord + 5, kFirmwareDate);
        put(kFirmwareVersionRecord + 6, kFirmwareDay);
        put(kFirmwareVersionRecord + 7, kFirmwareRevision);
    }
    if (hasAsfArea(g)) {
        put(kOlderModeWord, 0x0000);
        for (uint32_t w : kOlderPointerWords) {
            put(w, 0x0000);
        }
        put(kAsfCrcWord, 0x0000);
    }
    sealManageability(g, image);
}

void sealManageability(const GenerationInfo& g, std::vector<uint16_t>& image) {
    const ManageabilityReader word = [&](uint32_t i) { return i < image.size() ? image[i] : (uint16_t)0xFFFF; };
    if (hasFirmwareModule(g) && kPhyConfiguration + 2 + kPhyDataWords <= image.size()) {
        for (uint32_t block : {kCommonParams, kFlexFilters, kTrafficTypes}) {
            image[block] = (uint16_t)((image[block] & 0xFF) | blockCrc(word, block) << 8);
        }
        image[kPhyConfiguration + 1] = sidebandCrc(word, kPhyConfiguration);
    }
    if (hasAsfArea(g) && kAsfCrcWord < image.size()) {
        image[kAsfCrcWord] = (uint16_t)((image[kAsfCrcWord] & 0xFF) | asfCrc(word) << 8);
    }
}

bool manageabilityValid(const GenerationInfo& g, const ManageabilityReader& word, uint32_t words) {
    if (hasFirmwareModule(g) && kPhyConfiguration + 2 + kPhyDataWords <= words) {
        if (word(kWordFirmwareModule) != kFirmwareModule) {
            return false;
        }
        for (uint32_t block : {kCommonParams, kFlexFilters, kTrafficTypes}) {
            if ((word(block) >> 8) != blockCrc(word, block)) {
                return false;
            }
        }
        if (word(kPhyConfiguration + 1) != sidebandCrc(word, kPhyConfiguration)) {
            return false;
        }
    }
    if (hasAsfArea(g) && kAsfCrcWord < words && (word(kAsfCrcWord) >> 8) != asfCrc(word)) {
        return false;
    }
    return true;
}

}  // namespace hostsim::vosk
