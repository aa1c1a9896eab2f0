// hostsim image DIR LOCATION [OPTIONS] -o FILE: writes an update image for a simulated
// function. A family whose device model has a factory-image hook (the 40-gigabit one) gets
// the raw flash image of its factory layout with --etrack, --nvm-version and --map-version.
// For a 100-gigabit function the image is made from the same flash layout as its factory image, with the
// versions and security revisions the options choose. Without --raw the file is a firmware
// update package (header, one device ID record with the function's PCI ids, components NVM /
// Option ROM / netlist, package data, CRC-32) holding the whole flash image; --spi puts the
// 4096-byte SPI block in front of the flash image. The options are one table
// (imageOptionTable()); each row parses its value into the request. Other files for the devices
// behind the adapter: --phy-firmware / --phy-helper the firmware and helper images of a PHY of
// part 0x2F, --id-eeprom an identification EEPROM image.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "model/vexa/vexa_option_rom.h"
#include "model/vexa/vexa_update_package.h"

namespace hostsim {

struct ImageRequest {
    vexa::UpdateImageOptions image;
    std::string output;
    bool flb = false;  // an option-ROM FLB file instead of a flash image
    vexa::OptionRomVersions optionRom;
    // The function's external PHY (its netlist_phy_part knob, 0 none), known before the options.
    uint8_t phyPart = 0;
    // --phy-version: the NVM image carries the PHY's firmware with this version (or, with
    // --phy-firmware, the firmware file of the part-0x2F PHY does).
    std::optional<std::array<uint32_t, 4>> phyVersion;
    bool phyFirmware = false;                                // the part-0x2F PHY's firmware image instead
    bool phyHelper = false;                                  // the part-0x2F PHY's helper image instead
    bool idEeprom = false;                                   // an identification EEPROM image instead
    std::array<uint32_t, 4> idEepromVersion = {1, 4, 2, 3};  // major, minor, type, revision
};

struct ImageOption {
    const char* name;       // "--etrack"
    const char* valueName;  // NULL for a flag
    const char* help;
    std::function<void(ImageRequest&, const std::string& value)> apply;  // throws HostError
};
const std::vector<ImageOption>& imageOptionTable();

// The usage lines of the command, one per option.
std::string imageUsage();

// args: "image", DIR, LOCATION, options. Answers the exit status (0, 1 with the reason on err,
// 2 for a usage error).
int runImageCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace hostsim
