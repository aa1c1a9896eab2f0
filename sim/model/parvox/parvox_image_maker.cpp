// hostsim image: the update images of a 10-gigabit function and its flash PHY's firmware file.
#include "model/parvox/parvox_image_maker.h"

#include "model/factory_image_request.h"
#include "model/function.h"
#include "model/parvox/parvox_phy.h"
#include "model/parvox/parvox_update_image.h"
#include "model/selk/selk_image_maker.h"

namespace hostsim::parvox {

int makeImage(Function& function, const std::vector<ImageArgument>& arguments, std::ostream& out, std::ostream& err) {
    // A copper board whose PHY keeps its firmware in a flash of its own takes the PHY options.
    const bool flashPhy = hasFlashPhy(function.description().deviceId);
    selk::PhyFirmwareFile phy;
    FactoryImageSteps steps;
    steps.packages = true;
    steps.eep = true;
    steps.ownOption = [&phy, flashPhy](const ImageArgument& argument, FactoryImageVersions&) {
        return flashPhy && phy.take(argument);
    };
    steps.otherFile = [&phy](Function&, const FactoryImageVersions&, std::vector<uint8_t>& bytes, std::string& what,
                             std::ostream& e) { return phy.build(selk::PhyKind::NvrFlash, bytes, what, e); };
    steps.image = buildUpdateImage;
    return runFactoryImage(function, arguments, steps, out, err);
}

}  // namespace hostsim::parvox
