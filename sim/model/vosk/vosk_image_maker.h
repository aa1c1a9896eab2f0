// hostsim image for a gigabit function: with --eep the maker's EEPROM image of its generation
// in the text form, with --raw the combo NVM image of a part with a flash NVM (the
// factory-image engine of model/factory_image_request.h), or with --orom an option-ROM FLB file.
#pragma once

#include <ostream>
#include <vector>

#include "model/image_options.h"

namespace hostsim {
class Function;
}

namespace hostsim::vosk {

// The family's image maker (FamilyHooks::makeImage).
int makeImage(Function& function, const std::vector<ImageArgument>& arguments, std::ostream& out, std::ostream& err);

}  // namespace hostsim::vosk
