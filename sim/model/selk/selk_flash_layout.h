// The NVM layout of a simulated 40-gigabit adapter: the flash chip's size, where its two
// shadow-RAM basic banks lie, and the shadow-RAM words and blocks of its factory image.
// The factory shadow RAM (basic bank 0) holds what bring-up and the part-number read take:
// the part-number block, the boot-configuration block with the OEM version, the NVM
// version, the ETrack id and a valid software checksum. Every word and block is named here
// once, so that the layout can grow.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace hostsim::selk {

// The flash chip.
constexpr uint32_t kFlashSize = 8u << 20;
constexpr uint32_t kFlashSector = 4096;

// Shadow-RAM basic banks: 64 KB each at the start of the flash. A bank is valid when bits
// 7:6 of its first word (the NVM control word) hold 01.
constexpr uint32_t kShadowRamWords = 0x8000;
constexpr uint32_t kShadowRamBytes = kShadowRamWords * 2;
constexpr uint32_t kShadowRamBank0 = 0;
constexpr uint32_t kShadowRamBank1 = 0x10000;
constexpr uint16_t kBankValidMask = 0xC0;
constexpr uint16_t kBankValid = 0x40;

// Shadow-RAM words (word offsets).
constexpr uint32_t kWordControl = 0x00;            // NVM control word: bank valid bits, layout
constexpr uint32_t kWordPbaFlag = 0x15;            // 0xFAFA when the part-number block is present
constexpr uint32_t kWordPbaPointer = 0x16;         // the part-number block
constexpr uint32_t kWordBootConfigPointer = 0x17;  // the boot-configuration block
constexpr uint32_t kWordNvmVersion = 0x18;         // major bits 15:12, minor bits 7:0
constexpr uint32_t kWordEtrackLow = 0x2D;
constexpr uint32_t kWordEtrackHigh = 0x2E;
constexpr uint32_t kWordVpdPointer = 0x2F;          // 512 words from it stay out of the checksum
constexpr uint32_t kWordAltAutoloadPointer = 0x3E;  // likewise
constexpr uint32_t kWordChecksum = 0x3F;            // 0xBABA minus the sum of the other words
constexpr uint16_t kChecksumBase = 0xBABA;
constexpr uint32_t kChecksumSkippedArea = 512;
// In the boot-configuration block: the OEM version, high word then low word.
constexpr uint32_t kBootConfigOemHigh = 0x83;
constexpr uint32_t kBootConfigOemLow = 0x84;

// Flag word of a present part-number block.
constexpr uint16_t kPbaPresent = 0xFAFA;

// Where the factory image puts its blocks, and what they hold.
constexpr uint16_t kFactoryControl = kBankValid;  // structured layout, bank valid
constexpr uint16_t kFactoryPbaBlock = 0x0120;
constexpr char kFactoryPartNumber[] = "H54321-002";
constexpr uint16_t kFactoryBootConfigBlock = 0x0200;
constexpr uint32_t kFactoryOemVersion = 0x01020003;
constexpr uint16_t kFactoryNvmVersion = 0x8050;  // 8.50
constexpr uint32_t kFactoryEtrack = 0x80009B2A;
constexpr uint16_t kFactoryVpdBlock = 0x0600;
constexpr uint16_t kFactoryAltAutoloadBlock = 0x0800;

// The factory shadow RAM (kShadowRamWords words), as basic bank 0 holds it.
std::vector<uint16_t> buildFactoryShadowRam();
// The software checksum the words give (word 0x3F and the two skipped areas left out).
uint16_t shadowRamChecksum(const std::vector<uint16_t>& words);

}  // namespace hostsim::selk
