// hostsim image for a 10-gigabit function: the update image of its generation with the
// versions given (the factory-image engine of model/factory_image_request.h; a firmware
// package, the raw NVM image or with --eep the EEPROM text image, parvox_update_image.h), or
// with --phy-firmware the firmware file of a copper board's flash PHY.
#pragma once

#include <ostream>
#include <vector>

#include "model/image_options.h"

namespace hostsim {
class Function;
}

namespace hostsim::parvox {

// The family's image maker (FamilyHooks::makeImage).
int makeImage(Function& function, const std::vector<ImageArgument>& arguments, std::ostream& out, std::ostream& err);

}  // namespace hostsim::parvox
