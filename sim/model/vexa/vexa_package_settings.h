// NVM settings that a firmware package carries in its device package data: TLVs of type 16
// (PFA TLV type, word offset, count, words). The firmware keeps the settings of the package
// data it was given (0x070A) for the NVM activation that follows, and when it carries that
// activation out it writes them into the PFA TLVs of the shadow RAM. A setting whose TLV is
// missing, or that reaches past the TLV's value, is left out. The kept settings live in the
// function's folder (memory/package_settings.bin), so that an activation carried out by a later
// process (a power cycle) still applies them; a package without settings drops earlier ones.
#pragma once

#include <cstdint>
#include <vector>

namespace hostsim {
class Function;
}

namespace hostsim::vexa {

// Package-data TLV type of an NVM setting.
constexpr uint16_t kPackageDataNvmSettingTlv = 16;

struct PackageSetting {
    uint16_t tlvType = 0;
    uint16_t offset = 0;  // word offset inside the TLV's value
    std::vector<uint16_t> words;
};

// The type-16 settings of package data (two leading bytes, then TLVs of a type word, a length
// word counting value words, and the value); false when a TLV runs past the data or a setting
// claims more words than its TLV holds.
bool packageSettingsOf(const std::vector<uint8_t>& packageData, std::vector<PackageSetting>* settings);

// Keeps the settings of the package data for the next NVM activation; false when they cannot
// be kept (a full disk), and then the settings kept before stay as they were.
bool keepPackageSettings(Function& function, const std::vector<uint8_t>& packageData);
// The settings kept now.
std::vector<PackageSetting> keptPackageSettings(Function& function);
// Writes the kept settings into the PFA of the shadow-RAM words (the caller fixes the checksum)
// and forgets them; the number of settings written.
uint32_t applyPackageSettings(Function& function, uint16_t* words, uint32_t count);

}  // namespace hostsim::vexa
