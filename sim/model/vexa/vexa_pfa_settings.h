// PFA TLVs of the simulated 100-gigabit factory image that hold the adapter's own settings:
// the feature configuration and the immediate fields (count word, then id/value pairs), the
// package version string, and the boot capabilities and PXE version words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostsim::vexa {

constexpr uint16_t kTlvFeatureConfig = 0x49;
constexpr uint16_t kTlvImmediateFields = 0x4E;
constexpr uint16_t kTlvPackageVersion = 0x127;
constexpr uint16_t kTlvBootCapabilities = 0x33;
constexpr uint16_t kTlvPxeVersion = 0x32;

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

// Appends the settings TLVs at word `at` of the shadow RAM and moves `at` past them.
void appendPfaSettingsTlvs(std::vector<uint16_t>& words, uint32_t& at);

}  // namespace hostsim::vexa
