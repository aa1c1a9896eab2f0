// What `hostsim show` tells about a 100-gigabit function's flash: size, valid shadow-RAM
// bank, ETrack and NVM version, and per module its banks, active bank and security
// revisions, plus the activations waiting for the next EMP reset.
#pragma once

#include <nlohmann/json.hpp>

namespace hostsim {
class Function;
}

namespace hostsim::vexa {

nlohmann::json flashReport(Function& function);

}  // namespace hostsim::vexa
