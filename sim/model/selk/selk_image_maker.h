// hostsim image for a 40-gigabit function: the raw flash image of its factory layout with the
// versions and layout options given (the factory-image engine of model/factory_image_request.h),
// or with --phy-firmware the firmware file of the function's external PHY.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "model/image_options.h"
#include "model/selk/selk_mdio.h"

namespace hostsim {
class Function;
}

namespace hostsim::selk {

// --phy-firmware [--phy-version V]: the firmware file of an external PHY of the kind given (a
// flash PHY's A.B.C.D.E, the others' A.B.C; each 1 unless given), as the PHY takes it.
struct PhyFirmwareFile {
    bool asked = false;   // --phy-firmware
    std::string version;  // --phy-version, "" unless given

    // Takes --phy-firmware and --phy-version; false for any other option.
    bool take(const ImageArgument& argument);
    // -1 when neither option was given; else 0 with the file's bytes and what they are, or 1
    // with the reason on err (a PHY that keeps no firmware, --phy-version without
    // --phy-firmware, a version the PHY's fields cannot hold). A value of a form the PHY does
    // not take is a HostError.
    int build(PhyKind kind, std::vector<uint8_t>& bytes, std::string& what, std::ostream& err) const;
};

// The family's image maker (FamilyHooks::makeImage).
int makeImage(Function& function, const std::vector<ImageArgument>& arguments, std::ostream& out, std::ostream& err);

}  // namespace hostsim::selk
