// The factory EEPROM of a simulated gigabit device and the readings of it that `hostsim
// show` prints.
//
// gqai (4096 words): four LAN sections of 64 words at 0x000, 0x080, 0x0C0 and 0x100, one per
// port, each with the port's MAC address in its first three words (low byte first) and a
// checksum word at +0x3F that makes the section's words add up to 0xBABA; in section 0 the
// NVM version word 5 (major in bits 15..12, two decimal digits of minor in bits 7..0), the
// PBA words 8/9 in the string form (0xFAFA and a pointer to a block: a length word, then two
// characters a word, high byte first), the size word 0x12 and no option ROM (0x3D = 0xFFFF);
// the ETrack id in words 0x42/0x43 (0x43 with 8 in bits 15..12: 0x43 << 16 | 0x42). The rest
// of the chip is erased (0xFFFF).
//
// The other later generations have the same layout with one LAN section, except gqs, whose
// word 3 has bit 15 set: four sections as on gqai. gqk and gql hold 2048 words.
//
// gqc (64 words): the MAC address in words 0-2, the PBA packed in words 8/9, and the
// checksum word 0x3F.
// The legacy parts (gqd to gqh) have gqc's layout at their own size; the SPI ones (gqb, gqh)
// also hold their size in word 0x12 bits 12..10 (words = 1 << (field + 7)).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/vosk/vosk_identity.h"

namespace hostsim::vosk {

using MacAddress = std::array<uint8_t, 6>;

constexpr uint16_t kChecksumTarget = 0xBABA;
constexpr uint32_t kAreaWords = 0x40;
constexpr uint32_t kWordVersion = 0x05;
constexpr uint32_t kWordPba0 = 0x08;
constexpr uint32_t kWordPba1 = 0x09;
constexpr uint32_t kWordSize = 0x12;
constexpr uint32_t kWordFlashSize = 0x0F;  // the flash's size exponent and full-size bit (gqs)
constexpr uint32_t kWordInitControl3 = 0x03;
// The legacy parts' first initialisation control word: bits 15..14 = 01 say the EEPROM is
// configured (the other bits of the factory word are 0: nothing in the model reads them).
constexpr uint32_t kWordLegacyInitControl1 = 0x0A;
constexpr uint16_t kLegacyInitControl1Signature = 0x4000;
constexpr uint16_t kInitControl3FourAreas = 0x8000;  // bit 15: four LAN sections, each checksummed
constexpr uint32_t kWordOptionRom = 0x3D;
constexpr uint32_t kWordChecksum = 0x3F;
constexpr uint32_t kWordEtrackLow = 0x42;
constexpr uint32_t kWordEtrackHigh = 0x43;
constexpr uint16_t kPbaStringMark = 0xFAFA;

// Factory values.
constexpr uint16_t kGqaiVersion = 0x1063;  // 1.63
constexpr uint32_t kGqaiEtrack = 0x80000D2A;
constexpr uint32_t kGqaiPbaBlock = 0x0160;
constexpr char kGqaiPba[] = "G12345-001";
// The pointed blocks of the gqs and gqai factory images (words past the LAN sections and the
// part-number block).
constexpr uint32_t kWordGqaiBlockPointer = 0x2F;
constexpr uint32_t kWordAltMacPointer = 0x37;
constexpr uint32_t kWordVlanPointer = 0x3C;
constexpr uint32_t kWordThermalPointer = 0x3E;
constexpr uint32_t kAltMacBlock = 0x0180;
constexpr uint32_t kVlanBlock = 0x0190;
constexpr uint32_t kVlanBlockWords = 8;
constexpr uint16_t kVlanSignature = 0x4C56;
constexpr uint32_t kOptionRomBlock = 0x01A0;
constexpr uint32_t kOptionRomBlockWords = 8;
// The block's first word: the signature of an iSCSI boot block; its second the length in bytes.
constexpr uint16_t kOptionRomBlockSignature = 0x5369;
constexpr uint32_t kGqaiBlock = 0x0200;
constexpr uint32_t kGqaiBlockWords = 128;
// The VPD at the start of gqai's 128-word block: an identifier string, the part number and
// the RV checksum in the read-only resource, and the end tag.
constexpr char kGqaiVpdIdentifier[] = "Gigabit Ethernet Controller";
std::vector<uint16_t> factoryVpdWords();
constexpr uint32_t kThermalBlock = 0x0290;
constexpr uint16_t kGqcPba0 = 0x1234;
constexpr uint16_t kGqcPba1 = 0x5678;

// The first word of each LAN section (checksum area) of a generation.
std::vector<uint32_t> checksumAreas(const GenerationInfo& generation);
// The size word of a chip of `words` words.
uint16_t sizeWord(uint32_t words);

// The factory image of `words` words for a device whose ports have these MAC addresses
// (port n's address in macs[n]; a port without one gets the first's with n added).
std::vector<uint16_t> buildFactoryEeprom(const GenerationInfo& generation, const std::vector<MacAddress>& macs,
                                         uint32_t words);

using WordReader = std::function<uint16_t(uint32_t)>;
// The checksum word an area needs.
uint16_t areaChecksum(const WordReader& word, uint32_t area);
bool areaValid(const WordReader& word, uint32_t area);
// Port n's MAC address as its LAN section holds it.
MacAddress portMac(const GenerationInfo& generation, const WordReader& word, uint32_t port);
// The ETrack id (0 when the words hold none), and the PBA as text ("" when unreadable).
uint32_t etrack(const WordReader& word);
std::string pba(const WordReader& word, uint32_t words);

std::string macText(const MacAddress& mac);
MacAddress parseMac(const std::string& text);

}  // namespace hostsim::vosk
