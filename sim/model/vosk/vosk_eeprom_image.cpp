// Factory EEPROM images of the simulated gigabit generations.
#include "model/vosk/vosk_eeprom_image.h"

#include <cstdio>

#include "model/vosk/vosk_legacy.h"
#include "model/vosk/vosk_manageability.h"

namespace hostsim::vosk {

std::vector<uint32_t> checksumAreas(const GenerationInfo& g) {
    if (g.lanAreas <= 1) {
        return {0x000};
    }
    const std::vector<uint32_t> all = {0x000, 0x080, 0x0C0, 0x100};
    return {all.begin(), all.begin() + std::min<size_t>(g.lanAreas, all.size())};
}

uint16_t sizeWord(uint32_t words) {
    uint32_t exponent = 0;
    while ((64u << exponent) < words && exponent < 15) {
        ++exponent;
    }
    // Signature 01 in bits 15..14, the size exponent in 13..10, bit 4 and a nonzero low nibble.
    return (uint16_t)(0x4000 | exponent << 10 | 0x0010 | 0x0001);
}

uint16_t areaChecksum(const WordReader& word, uint32_t area) {
    uint16_t sum = 0;
    for (uint32_t i = 0; i < kAreaWords - 1; ++i) {
        sum = (uint16_t)(sum + word(area + i));
    }
    return (uint16_t)(kChecksumTarget - sum);
}

bool areaValid(const WordReader& word, uint32_t area) {
    return areaChecksum(word, area) == word(area + kAreaWords - 1);
}

MacAddress portMac(const GenerationInfo& g, const WordReader& word, uint32_t port) {
    const std::vector<uint32_t> areas = checksumAreas(g);
    const uint32_t base = areas[port < areas.size() ? port : 0];
    MacAddress mac{};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint16_t w = word(base + i);
        mac[2 * i] = (uint8_t)w;
        mac[2 * i + 1] = (uint8_t)(w >> 8);
    }
    return mac;
}

uint32_t etrack(const WordReader& word) {
    const uint16_t high = word(kWordEtrackHigh);
    const uint16_t low = word(kWordEtrackLow);
    if ((high >> 12) == 0x8) {
        return (uint32_t)high << 16 | low;
    }
    if ((high & 0x8000) == 0) {
        return (uint32_t)low << 16 | high;
    }
    return 0;
}

std::string pba(const WordReader& word, uint32_t words) {
    const uint16_t w0 = word(kWordPba0);
    const uint16_t w1 = word(kWordPba1);
    char text[16];
    if (w0 != kPbaStringMark) {
        snprintf(text, sizeof(text), "%04X%02X-0%02X", w0, w1 >> 8, w1 & 0xFF);
        return text;
    }
    const uint16_t length = w1 < words ? word(w1) : 0;
    if (length == 0 || length == 0xFFFF || (uint32_t)w1 + length > words) {
        return "";
    }
    std::string s;
    for (uint32_t i = 1; i < length; ++i) {
        const uint16_t v = word(w1 + i);
        s.push_back((char)(v >> 8));
        s.push_back((char)(v & 0xFF));
    }
    return s;
}

namespace {

void putVpdResource(std::vector<uint8_t>& b, uint8_t tag, const std::vector<uint8_t>& body) {
    b.push_back(tag);
    b.push_back((uint8_t)(body.size() & 0xFF));
    b.push_back((uint8_t)(body.size() >> 8));
    b.insert(b.end(), body.begin(), body.end());
}

void putVpdKeyword(std::vector<uint8_t>& b, const char* keyword, const std::string& value) {
    b.push_back((uint8_t)keyword[0]);
    b.push_back((uint8_t)keyword[1]);
    b.push_back((uint8_t)value.size());
    b.insert(b.end(), value.begin(), value.end());
}

}  // namespace

std::vector<uint16_t> factoryVpdWords() {
    std::vector<uint8_t> vpd;
    const std::string identifier = kGqaiVpdIdentifier;
    putVpdResource(vpd, 0x82, std::vector<uint8_t>(identifier.begin(), identifier.end()));
    std::vector<uint8_t> readOnly;
    putVpdKeyword(readOnly, "PN", kGqaiPba);
    putVpdKeyword(readOnly, "RV", std::string(1, '\0'));
    const size_t checksumAt = vpd.size() + 3 + readOnly.size() - 1;
    putVpdResource(vpd, 0x90, readOnly);
    uint8_t sum = 0;
    for (size_t i = 0; i < checksumAt; ++i) {
        sum = (uint8_t)(sum + vpd[i]);
    }
    vpd[checksumAt] = (uint8_t)(0x100 - sum);  // every byte through RV sums to 0
    vpd.push_back(0x78);
    std::vector<uint16_t> words((vpd.size() + 1) / 2, 0);
    for (size_t i = 0; i < vpd.size(); ++i) {
        words[i / 2] |= (uint16_t)(i % 2 == 0 ? vpd[i] : vpd[i] << 8);
    }
    return words;
}

namespace {

// Every block the gqs and gqai protected-block tables name: the configuration words (with
// the bits their keep masks take), the setup words, and the pointed blocks (alternate MAC
// addresses, the VLAN block with its signature, the option-ROM block, gqai's 128-word block
// through a pointer with bit 15 set, and gqai's thermal-sensor block behind word 0x3E).
template <typename Put>
void putServerBlocks(const GenerationInfo& g, const std::vector<uint32_t>& areas, Put& put) {
    put(kWordFlashSize, 0x0520);
    put(0x14, 0x0400);
    for (uint32_t area : areas) {
        put(area + 0x24, 0x0480);
    }
    for (uint32_t word = 0x30; word <= 0x3B; ++word) {
        if (word != kWordAltMacPointer) {
            put(word, (uint16_t)(0x3000 | word));
        }
    }
    put(kWordAltMacPointer, (uint16_t)kAltMacBlock);  // 12 words of 0xFFFF: no alternate address
    put(kWordVlanPointer, (uint16_t)kVlanBlock);
    put(kVlanBlock, kVlanSignature);
    put(kVlanBlock + 1, (uint16_t)(kVlanBlockWords << 9));
    for (uint32_t i = 2; i < kVlanBlockWords; ++i) {
        put(kVlanBlock + i, (uint16_t)(0x0100 + i));
    }
    put(kWordOptionRom, (uint16_t)kOptionRomBlock);
    put(kOptionRomBlock, kOptionRomBlockSignature);
    put(kOptionRomBlock + 1, (uint16_t)(kOptionRomBlockWords << 1));
    for (uint32_t i = 2; i < kOptionRomBlockWords; ++i) {
        put(kOptionRomBlock + i, (uint16_t)(0x0200 + i));
    }
    if (g.generation != Generation::Gqai) {
        return;
    }
    put(0x25, 0x0001);
    put(kWordGqaiBlockPointer, (uint16_t)(0x8000 | kGqaiBlock));
    for (uint32_t i = 0; i < kGqaiBlockWords; ++i) {
        put(kGqaiBlock + i, (uint16_t)(0x2F00 + i));
    }
    // The block opens with the adapter's VPD; the words after it keep their marks.
    const std::vector<uint16_t> vpd = factoryVpdWords();
    for (uint32_t i = 0; i < vpd.size() && i < kGqaiBlockWords; ++i) {
        put(kGqaiBlock + i, vpd[i]);
    }
    // Two sensors, threshold delta 5: sensor 1 at location 1, limit 90 (register 0x20), sensor
    // 2 at location 2, limit 80 (register 0x19).
    put(kWordThermalPointer, (uint16_t)kThermalBlock);
    put(kThermalBlock, (uint16_t)(5u << 6 | 2u));
    put(kThermalBlock + 1, (uint16_t)(1u << 10 | 0u << 8 | 90u));
    put(kThermalBlock + 2, (uint16_t)(2u << 10 | 1u << 8 | 80u));
}

}  // namespace

std::vector<uint16_t> buildFactoryEeprom(const GenerationInfo& g, const std::vector<MacAddress>& macs, uint32_t words) {
    std::vector<uint16_t> image(words, 0xFFFF);
    // A part smaller than the layout keeps what fits: every word is placed through this.
    const auto put = [&](uint32_t index, uint16_t value) {
        if (index < words) {
            image[index] = value;
        }
    };
    const std::vector<uint32_t> areas = checksumAreas(g);
    for (uint32_t port = 0; port < areas.size(); ++port) {
        MacAddress mac = port < macs.size() ? macs[port] : MacAddress{};
        if (port >= macs.size() && !macs.empty()) {
            mac = macs[0];
            mac[5] = (uint8_t)(mac[5] + port);
        }
        const uint32_t base = areas[port];
        for (uint32_t i = 0; i < kAreaWords && base + i < words; ++i) {
            image[base + i] = 0x0000;
        }
        for (uint32_t i = 0; i < 3; ++i) {
            put(base + i, (uint16_t)(mac[2 * i] | mac[2 * i + 1] << 8));
        }
    }
    if (!g.oldLayout && !legacyGeneration(g)) {
        put(kWordVersion, kGqaiVersion);
        put(kWordPba0, kPbaStringMark);
        put(kWordPba1, (uint16_t)kGqaiPbaBlock);
        put(kWordSize, sizeWord(words));
        put(kWordOptionRom, 0xFFFF);
        put(kWordEtrackLow, (uint16_t)(kGqaiEtrack & 0xFFFF));
        put(kWordEtrackHigh, (uint16_t)(kGqaiEtrack >> 16));
        const std::string text = kGqaiPba;
        const uint32_t length = 1 + (uint32_t)(text.size() + 1) / 2;
        put(kGqaiPbaBlock, (uint16_t)length);
        for (uint32_t i = 0; i + 1 < length; ++i) {
            const uint8_t hi = (uint8_t)text[2 * i];
            const uint8_t lo = 2 * i + 1 < text.size() ? (uint8_t)text[2 * i + 1] : 0;
            put(kGqaiPbaBlock + 1 + i, (uint16_t)(hi << 8 | lo));
        }
        if (g.generation == Generation::Gqs) {
            put(kWordInitControl3, kInitControl3FourAreas);  // its LAN sections each have a checksum
        }
        if (g.generation == Generation::Gqs || g.generation == Generation::Gqai) {
            putServerBlocks(g, areas, put);
        }
        if (g.generation == Generation::Gqi) {
            // The configuration words the class's bit rule keeps: 0x19 with bit 12, 0x1B without
            // bits 6-9; 0x4A keeps bit 5 on this SPI part.
            put(0x19, 0x1080);
            put(0x1B, 0x0004);
            put(0x4A, 0x0020);
        }
        if (g.generation == Generation::Gqk) {
            // Word 0x10 without bit 4 and word 0x23 without bit 15: the flash wants the word-0x23
            // repair at its first write.
            put(0x10, 0x0000);
            put(0x23, 0x0100);
        }
    } else {
        put(kWordPba0, kGqcPba0);
        put(kWordPba1, kGqcPba1);
        if (!g.oldLayout) {
            put(kWordLegacyInitControl1, kLegacyInitControl1Signature);
        }
        if (g.nvm == NvmKind::Spi) {
            put(kWordSize, legacySpiSizeWord(words));  // the legacy SPI parts' size field
        }
    }
    putManageability(g, image);
    const WordReader reader = [&](uint32_t i) { return i < words ? image[i] : (uint16_t)0xFFFF; };
    for (uint32_t area : areas) {
        if (area + kAreaWords <= words) {
            image[area + kAreaWords - 1] = areaChecksum(reader, area);
        }
    }
    return image;
}

std::string macText(const MacAddress& mac) {
    char text[24];
    snprintf(text, sizeof(text), "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

MacAddress parseMac(const std::string& text) {
    unsigned m[6] = {0, 0, 0, 0, 0, 0};
    sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]);
    MacAddress mac{};
    for (int i = 0; i < 6; ++i) {
        mac[i] = (uint8_t)m[i];
    }
    return mac;
}

}  // namespace hostsim::vosk
