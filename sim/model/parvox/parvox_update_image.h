// Update images of a simulated Tqk or Vqh function for `hostsim image`: its factory flash
// image with the versions and security revisions asked for, alone (--raw) or inside a
// firmware update package of the 100-gigabit form. The package's components: NVM (6) the
// whole flash image with the ETrack id as its stamp, option ROM (5) and netlist (8) their
// first copies, stamped as the firmware compares them (the option ROM's security revision,
// the netlist's version word of its identification block).
#pragma once

#include <cstdint>
#include <vector>

#include "model/device_model.h"
#include "model/factory_image_request.h"

namespace hostsim {
class Function;
}

namespace hostsim::parvox {

// Throws HostError for a function of another generation (no firmware flash).
std::vector<uint8_t> buildUpdateImage(Function& function, const FactoryImageVersions& versions);

}  // namespace hostsim::parvox
