// The factory EEPROM image of the simulated 10-gigabit adapters.
#include "model/parvox/parvox_eeprom_image.h"

#include <array>
#include <cstdio>

#include "model/parvox/parvox_identity.h"

namespace hostsim::parvox {

namespace {

// Where the blocks lie (word offsets), all below kBlocksEnd.
constexpr uint32_t kBlocksEnd = 0x400;
constexpr uint16_t kSection5 = 0x200;
constexpr uint16_t kSection6 = 0x210;
constexpr uint16_t kSection7 = 0x230;
constexpr uint16_t kSection8 = 0x238;
constexpr uint16_t kLan0Section = 0x240;
constexpr uint16_t kLan1Section = 0x250;
constexpr uint16_t kSectionB = 0x260;
constexpr uint16_t kSectionE = 0x268;
constexpr uint16_t kPbaBlock = 0x280;
constexpr uint16_t kThermalBlock = 0x290;
constexpr uint16_t kWwnBlock = 0x2A0;
constexpr uint16_t kSanBlock = 0x2B0;
constexpr uint16_t kOemBlock = 0x300;
constexpr uint16_t kAlternateMacBlock = 0x2C0;  // Tqe and TQF: the LAN MACs, 3 words a port
constexpr uint16_t kWordAlternateMacPointer = 0x37;
constexpr uint16_t kBootConfigSignature = 0x5369;
// Word 0 (the EEPROM control word) bits 7:6 = 01 mark a configured EEPROM.
constexpr uint16_t kControlWordConfigured = 0x0040;
// tqa and tqb: the manageability module (word 0x0F) with its sections' CRC-8 blocks, and on
// tqb the SFP+ init sequences (word 0x2B).
constexpr uint16_t kManageability = 0x390;
constexpr uint16_t kManageabilityBlocks = 0x3A0;  // one 8-word block per CRC section
constexpr std::array<uint16_t, 5> kCrcSections = {5, 6, 7, 8, 10};
constexpr uint16_t kCrcBlockWords = 6;
constexpr uint16_t kSfpInitList = 0x3D0;
constexpr uint16_t kSfpInitData = 0x3E0;  // two sequences of 8 words
constexpr uint16_t kLanSectionWords = 8;  // length word, address words 1-3, settings

// The part number the factory writes, in string form.
constexpr char kPartNumber[] = "G12345-001";
// Versions: NVM 3.16 (0x18), second version word, words 0x29 and 0x2A (the older generations
// report them as their version), and the OEM version 1.0x0203 release 4.
constexpr uint16_t kNvmVersion = 0x3010;
constexpr uint16_t kVersion2 = 0x1021;
constexpr uint16_t kVersion29 = 0x5004;
constexpr uint16_t kVersion2A = 0x0105;
constexpr uint16_t kOemVersionA = 0x0102;
constexpr uint16_t kOemVersionB = 0x0304;
// Device capabilities: bit 7 set (no crosstalk fix needed); bit 0 clear (only supported modules).
constexpr uint16_t kDeviceCaps = 0x0080;
// ETrack id 0x8000xxxx: bit 15 of the high word says the high word comes first.
constexpr uint16_t kEtrackHigh = 0x8000;
// World-wide-name prefixes (block word 0 bit 0: present).
constexpr uint16_t kWwnNodePrefix = 0x1000;
constexpr uint16_t kWwnPortPrefix = 0x2000;
// Thermal sensors: three (bits 0-2), margin 5 (bits 6-10); each sensor threshold | index << 8
// | location << 10.
constexpr uint16_t kThermalConfig = 3 | 5 << 6;
constexpr std::array<uint16_t, 3> kThermalSensors = {90 | 0 << 8 | 1 << 10, 95 | 1 << 8 | 2 << 10,
                                                     100 | 2 << 8 | 3 << 10};

std::array<uint8_t, 6> parseMac(const std::string& text) {
    unsigned m[6] = {0, 0, 0, 0, 0, 0};
    sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]);
    return {(uint8_t)m[0], (uint8_t)m[1], (uint8_t)m[2], (uint8_t)m[3], (uint8_t)m[4], (uint8_t)m[5]};
}

std::array<uint8_t, 6> offsetMac(std::array<uint8_t, 6> mac, int delta) {
    int carry = delta;
    for (int i = 5; i >= 3 && carry != 0; --i) {
        const int v = mac[i] + carry;
        mac[i] = (uint8_t)(v & 0xFF);
        carry = v >> 8;  // -1 or 0 or 1 with an arithmetic shift
    }
    return mac;
}

// Three words, each two bytes low byte first.
void putMac(std::vector<uint16_t>& w, uint32_t at, const std::array<uint8_t, 6>& mac) {
    for (uint32_t i = 0; i < 3; ++i) {
        w[at + i] = (uint16_t)(mac[2 * i] | mac[2 * i + 1] << 8);
    }
}

// The manageability module: section pointers at base + s, each block's first word its length
// (low byte) and the CRC-8 of the block with that byte as 0 (high byte).
void putManageability(std::vector<uint16_t>& w) {
    w[kWordManageability] = kManageability;
    for (uint16_t s = 0; s <= 10; ++s) {
        w[kManageability + s] = 0;
    }
    uint16_t at = kManageabilityBlocks;
    for (uint16_t section : kCrcSections) {
        w[kManageability + section] = at;
        w[at] = kCrcBlockWords;
        for (uint16_t i = 1; i < kCrcBlockWords; ++i) {
            w[at + i] = (uint16_t)(0x4000 | section << 8 | i);
        }
        w[at] = (uint16_t)(manageabilityCrc8(&w[at], kCrcBlockWords) << 8 | kCrcBlockWords);
        at = (uint16_t)(at + 8);
    }
}

// SFP+ init sequences: the list (one skipped word, then module id and data offset pairs up to
// 0xFFFF) and for each an analog-core block (one skipped word, settings, 0xFFFF).
void putSfpInitSequences(std::vector<uint16_t>& w) {
    w[kWordSfpInitList] = kSfpInitList;
    const uint16_t list[] = {0, 3, kSfpInitData, 4, kSfpInitData, 5, kSfpInitData + 8, 6, kSfpInitData + 8, 0xFFFF};
    for (uint16_t i = 0; i < sizeof(list) / sizeof(list[0]); ++i) {
        w[kSfpInitList + i] = list[i];
    }
    for (uint16_t sequence = 0; sequence < 2; ++sequence) {
        const uint16_t at = (uint16_t)(kSfpInitData + 8 * sequence);
        w[at] = 0;
        for (uint16_t i = 1; i < 7; ++i) {
            w[at + i] = (uint16_t)(0x0100 * (sequence + 1) + i);
        }
        w[at + 7] = 0xFFFF;
    }
}

void putSection(std::vector<uint16_t>& w, uint32_t pointerWord, uint16_t at, uint16_t length) {
    w[pointerWord] = at;
    w[at] = length;
    for (uint16_t i = 1; i <= length; ++i) {
        w[at + i] = (uint16_t)(0x1000 + pointerWord * 0x10 + i);  // settings of the section
    }
}

}  // namespace

uint8_t manageabilityCrc8(const uint16_t* words, uint32_t count) {
    uint8_t crc = 0;
    for (uint32_t i = 0; i < count; ++i) {
        for (uint8_t b : {(uint8_t)(words[i] & 0xFF), (uint8_t)(words[i] >> 8)}) {
            crc ^= b;
            for (int bit = 0; bit < 8; ++bit) {
                crc = (uint8_t)((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
            }
        }
    }
    return crc;
}

std::vector<uint16_t> buildFactoryEeprom(const FunctionDescription& f, uint32_t words) {
    std::vector<uint16_t> w(words, 0xFFFF);
    for (uint32_t i = 0; i < kWordChecksum && i < words; ++i) {
        w[i] = 0;
    }
    if (words < 0x40) {
        return w;
    }
    const auto identity = identifyDevice(f.deviceId);
    w[kWordNvmVersion] = kNvmVersion;
    w[kWordVersion2] = kVersion2;
    w[kWordVersion29] = kVersion29;
    w[kWordVersion2A] = kVersion2A;
    w[kWordDeviceCaps] = kDeviceCaps;
    w[kWordEtrackLow] = f.deviceId;
    w[kWordEtrackHigh] = kEtrackHigh;
    for (uint32_t p = kWordFirstPointer; p <= kWordLastPointer; ++p) {
        w[p] = 0xFFFF;
    }
    w[kWordOemPointer] = 0xFFFF;
    w[kWordThermalPointer] = 0xFFFF;
    w[kWordWwnPointer] = 0xFFFF;
    w[kWordSanPointer] = 0xFFFF;
    if (words < kBlocksEnd) {
        // Too small for the blocks: the part number in number form (0x1234, 0x5678).
        w[kWordPba0] = 0x1234;
        w[kWordPba1] = 0x5678;
    } else {
        w[0x04] = 0x0000;  // a section this board leaves out
        putSection(w, 0x05, kSection5, 4);
        putSection(w, 0x06, kSection6, 0x14);
        putSection(w, 0x07, kSection7, 4);
        putSection(w, 0x08, kSection8, 4);
        putSection(w, 0x0B, kSectionB, 4);
        putSection(w, 0x0E, kSectionE, 2);
        // LAN sections: the function's address in its port's section, the other port's next to it.
        const auto mac = parseMac(f.macAddress);
        const bool second = (f.location.function & 1) != 0;
        putSection(w, kWordLan0Pointer, kLan0Section, kLanSectionWords);
        putSection(w, kWordLan1Pointer, kLan1Section, kLanSectionWords);
        putMac(w, kLan0Section + 1, second ? offsetMac(mac, -1) : mac);
        putMac(w, kLan1Section + 1, second ? mac : offsetMac(mac, 1));
        // Part number, string form: length word, then two characters a word, high byte first.
        const uint16_t pbaWords = (uint16_t)((sizeof(kPartNumber) - 1) / 2);
        w[kWordPba0] = kPbaStringMarker;
        w[kWordPba1] = kPbaBlock;
        w[kPbaBlock] = (uint16_t)(pbaWords + 1);
        for (uint16_t i = 0; i < pbaWords; ++i) {
            w[kPbaBlock + 1 + i] = (uint16_t)((uint8_t)kPartNumber[2 * i] << 8 | (uint8_t)kPartNumber[2 * i + 1]);
        }
        // Boot-configuration block: the iSCSI boot signature, its length in bytes (up to the
        // OEM version), the OEM version at +0x83 and +0x84.
        w[kWordOemPointer] = kOemBlock;
        w[kOemBlock] = kBootConfigSignature;
        w[kOemBlock + 1] = 2 * 0x85;
        for (uint16_t i = 2; i < 0x83; ++i) {
            w[kOemBlock + i] = 0;
        }
        w[kOemBlock + 0x83] = kOemVersionA;
        w[kOemBlock + 0x84] = kOemVersionB;
        // World-wide-name prefixes, words 7 and 8 of their block.
        w[kWordWwnPointer] = kWwnBlock;
        w[kWwnBlock] = 0x0001;
        for (uint16_t i = 1; i < 7; ++i) {
            w[kWwnBlock + i] = 0;
        }
        w[kWwnBlock + 7] = kWwnNodePrefix;
        w[kWwnBlock + 8] = kWwnPortPrefix;
        // SAN MAC addresses, port 0 in words 0-2 and port 1 in 3-5.
        auto san = mac;
        san[3] ^= 0x80;
        w[kWordSanPointer] = kSanBlock;
        putMac(w, kSanBlock, second ? offsetMac(san, -1) : san);
        putMac(w, kSanBlock + 3, second ? san : offsetMac(san, 1));
        const Generation generation = identity ? identity->generation->generation : Generation::Tqk;
        if (generation == Generation::Tqe || generation == Generation::TqfX || generation == Generation::TqfA) {
            // The firmware-owned generations keep a copy of the SAN MAC addresses behind the
            // world-wide names (words 1-6), the area a recovery takes them back from.
            for (uint16_t i = 0; i < 6; ++i) {
                w[kWwnBlock + 1 + i] = w[kSanBlock + i];
            }
            // And the LAN MAC addresses of both ports behind the alternate-MAC pointer.
            w[kWordAlternateMacPointer] = kAlternateMacBlock;
            for (uint16_t i = 0; i < 3; ++i) {
                w[kAlternateMacBlock + i] = w[kLan0Section + 1 + i];
                w[kAlternateMacBlock + 3 + i] = w[kLan1Section + 1 + i];
            }
        }
        if (generation == Generation::Tqa || generation == Generation::Tqb) {
            putManageability(w);
            // The size word: bits 8-11 log2(words) - 6; and the configured mark.
            uint32_t log = 0;
            while ((1u << (log + 1)) <= words) {
                ++log;
            }
            w[0] = (uint16_t)((w[0] & 0xF0FF) | (log - 6) << 8 | kControlWordConfigured);
        }
        if (generation == Generation::Tqb) {
            putSfpInitSequences(w);
        }
        // The thermal sensors the tqb boards carry on their I2C bus.
        if (identity && identity->generation->generation == Generation::Tqb) {
            w[kWordThermalPointer] = kThermalBlock;
            w[kThermalBlock] = kThermalConfig;
            for (size_t i = 0; i < kThermalSensors.size(); ++i) {
                w[kThermalBlock + 1 + i] = kThermalSensors[i];
            }
        }
    }
    w[kWordChecksum] = eepromChecksum([&](uint32_t i) { return w[i]; }, words);
    return w;
}

}  // namespace hostsim::parvox
