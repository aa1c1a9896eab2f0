// hostsim image for a 100-gigabit function: the image is made from the same flash layout as
// its factory image, with the versions and security revisions the options choose. Without
// --raw the file is a firmware update package (header, one device ID record with the
// function's PCI ids, components NVM / Option ROM / netlist, package data, CRC-32) holding the
// whole flash image; --spi puts the 4096-byte SPI block in front of the flash image. Other
// files for the devices behind the adapter: --flb an option-ROM FLB file, --phy-firmware /
// --phy-helper the firmware and helper images of a PHY of part 0x2F, --id-eeprom an
// identification EEPROM image.
#pragma once

#include <ostream>
#include <vector>

#include "model/image_options.h"

namespace hostsim {
class Function;
}

namespace hostsim::vexa {

// The family's image maker (FamilyHooks::makeImage). A value an option cannot take, or an
// option of another family, is a HostError it lets through.
int makeImage(Function& function, const std::vector<ImageArgument>& arguments, std::ostream& out, std::ostream& err);

}  // namespace hostsim::vexa
