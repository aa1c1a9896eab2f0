// PFA TLVs of the simulated 100-gigabit factory image that hold the adapter's own settings:
// the feature configuration and the immediate fields (count word, then id/value pairs), the
// package version string, and the option ROM's words: boot capabilities, PXE version and the
// combo image version.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace hostsim::vexa {

constexpr uint16_t kTlvFeatureConfig = 0x49;
constexpr uint16_t kTlvImmediateFields = 0x4E;
constexpr uint16_t kTlvPackageVersion = 0x127;
constexpr uint16_t kTlvBootCapabilities = 0x33;
constexpr uint16_t kTlvPxeVersion = 0x32;
// The option ROM's combo version as its CIVD record holds it: the 16-bit field at record byte
// 7 (the version's high half), then the one at byte 5 (its low half).
constexpr uint16_t kTlvComboVersion = 0x132;

// Feature 0x17 of PF 0: the option ROM is enabled (1) or disabled (2).
constexpr uint16_t kFeatureOromEnable = 0x0017;
constexpr const char* kFactoryPackageVersion = "1.2.3";
// The package version TLV holds the text's bytes in order, two to a word with the first in
// the low byte (the NVM's little-endian words), padded with zero bytes: 32 bytes at most.
constexpr uint32_t kPackageVersionWords = 16;
std::vector<uint16_t> packageVersionWords(const std::string& version);
// The text in the package version TLV of the shadow-RAM words (up to its first zero byte);
// empty without the TLV.
std::string readPackageVersion(const uint16_t* words, uint32_t count);

// The option-ROM TLVs of the shadow-RAM words as `hostsim show` prints them: combo version
// ("0x" and hex of high << 16 | low), boot capabilities and PXE version ("0x" and hex of the
// first word); null for a missing or too short TLV.
nlohmann::json optionRomTlvReport(const uint16_t* words, uint32_t count);

// Appends the settings TLVs at word `at` of the shadow RAM and moves `at` past them; the
// combo-version TLV holds `comboVersion`, the factory option ROM's.
void appendPfaSettingsTlvs(std::vector<uint16_t>& words, uint32_t& at, uint32_t comboVersion);

}  // namespace hostsim::vexa
