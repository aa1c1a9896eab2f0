// The external PHY's own NVM as the adapter firmware keeps it: programmed from the topology
// device image the flash carries for the PHY's part (0x06F2, when the device capabilities
// announce that image with programming enabled, see `topology_image_part` / `_flags`) and read
// back a few bytes at a time (0x06F3). After programming, the PHY runs the image's version:
// the get-PHY-capabilities answer reports the announced version (high word, then low word,
// little-endian) instead of what it ran before (unprogrammedPhyFirmwareVersion of
// vexa_external_phy.h). What the PHY runs is kept in the function's
// folder as memory/phy_firmware.bin, so later runs see it. Knob (function):
//   topology_program_fail  flag: the program command fails (5) and the PHY keeps its firmware
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/vexa/vexa_descriptor.h"

namespace hostsim {
class Function;
}

namespace hostsim {
class FlashStore;
}  // namespace hostsim

namespace hostsim::vexa {

class NvmEngine;

// What a PHY runs before it was ever programmed (the get-PHY-capabilities bytes 26..33).
constexpr std::array<uint8_t, 8> kFactoryPhyFirmwareVersion = {1, 2, 3, 4, 0, 0, 0, 0};

class TopologyDevice {
public:
    TopologyDevice(Function& function, NvmEngine& nvm);
    ~TopologyDevice();
    static bool handles(uint16_t opcode) { return opcode == 0x06F2 || opcode == 0x06F3; }
    uint16_t execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack);
    // The version bytes the PHY reports now.
    std::array<uint8_t, 8> firmwareVersion();

private:
    // The version words (high, low) the PHY would be programmed with; none when no image
    // for the netlist's PHY is announced with programming enabled.
    std::optional<std::array<uint32_t, 2>> programmableVersion() const;
    FlashStore& memory();

    Function& function_;
    NvmEngine& nvm_;
    std::unique_ptr<FlashStore> store_;
};

}  // namespace hostsim::vexa
