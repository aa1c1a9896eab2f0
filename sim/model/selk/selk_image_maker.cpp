// hostsim image: the factory flash images and PHY firmware files of a 40-gigabit function.
#include "model/selk/selk_image_maker.h"

#include "model/factory_image_request.h"
#include "model/function.h"
#include "model/selk/selk_model.h"

namespace hostsim::selk {

bool PhyFirmwareFile::take(const ImageArgument& argument) {
    if (argument.name == "--phy-firmware") {
        asked = true;
    } else if (argument.name == "--phy-version") {
        version = argument.value;
    } else {
        return false;
    }
    return true;
}

int PhyFirmwareFile::build(PhyKind kind, std::vector<uint8_t>& bytes, std::string& what, std::ostream& err) const {
    if (!asked && version.empty()) {
        return -1;
    }
    const size_t parts = kind == PhyKind::NvrFlash ? 5 : 3;
    if (kind == PhyKind::None || !asked) {
        err << "hostsim: --phy-version of a 40-gigabit function goes with --phy-firmware, for a function whose "
               "PHY keeps its firmware in a flash (0x1586, 0x1589, 0x37D2) or an EEPROM (0x37D3), or takes it "
               "uploaded (0x158A, 0x158B; 0x0DD2, 0x101F, 0x15FF)\n";
        return 1;
    }
    const bool uploaded = kind == PhyKind::Rask || kind == PhyKind::Window;
    const std::vector<uint32_t> v =
        version.empty() ? std::vector<uint32_t>(parts, 1)
                        : image_options::dotted("--phy-version", version, parts, uploaded ? 0xFFFF : 0xFF,
                                                parts == 5 ? "A.B.C.D.E" : "A.B.C");
    bytes = buildPhyFirmwareImage(kind, v);
    if (bytes.empty()) {
        err << "hostsim: --phy-version " << version << " does not fit the PHY's version fields\n";
        return 1;
    }
    what = "PHY firmware image";
    return 0;
}

int makeImage(Function& function, const std::vector<ImageArgument>& arguments, std::ostream& out, std::ostream& err) {
    PhyFirmwareFile phy;
    FactoryImageSteps steps;
    steps.layout = true;
    steps.ownOption = [&phy](const ImageArgument& argument, FactoryImageVersions&) { return phy.take(argument); };
    steps.otherFile = [&phy](Function& f, const FactoryImageVersions&, std::vector<uint8_t>& bytes, std::string& what,
                             std::ostream& e) {
        return phy.build(phyKindOf(f.description().deviceId), bytes, what, e);
    };
    steps.image = factoryImageOf;
    return runFactoryImage(function, arguments, steps, out, err);
}

}  // namespace hostsim::selk
