// hostsim image: the EEPROM, NVM and option-ROM images of a gigabit function.
#include "model/vosk/vosk_image_maker.h"

#include "model/factory_image_request.h"
#include "model/function.h"
#include "model/vexa/vexa_option_rom.h"
#include "model/vosk/vosk_eep_image.h"

namespace hostsim::vosk {

namespace {

// --orom: the option-ROM FLB file and the versions it carries.
struct OptionRomFile {
    bool asked = false;
    uint32_t comboVersion = 1u << 24 | 3u << 8 | 0u;  // its CIVD's combo version, 1.3.0 unless given
    vexa::OptionRomVersions parts;                    // and its VPD template
};

}  // namespace

int makeImage(Function& function, const std::vector<ImageArgument>& arguments, std::ostream& out, std::ostream& err) {
    OptionRomFile optionRom;
    FactoryImageSteps steps;
    steps.firmwareVersion = true;
    steps.eep = true;
    steps.ownOption = [&optionRom](const ImageArgument& argument, FactoryImageVersions& versions) {
        if (argument.name == "--orom") {
            optionRom.asked = true;
        } else if (argument.name == "--vpd-template") {
            image_options::componentVersion(argument.name, argument.value, optionRom.parts.vpdTemplateVersion);
            optionRom.parts.vpdTemplate = true;
        } else if (argument.name == "--orom-version") {
            optionRom.comboVersion = image_options::comboVersion(argument.name, argument.value);
        } else if (argument.name == "--bad-firmware") {
            versions.badFirmware = true;
        } else {
            return false;
        }
        return true;
    };
    steps.otherFile = [&optionRom](Function& f, const FactoryImageVersions& versions, std::vector<uint8_t>& bytes,
                                   std::string& what, std::ostream& e) {
        if (optionRom.asked) {
            // The PXE and UEFI images of the function's device id and the CIVD record, as the
            // option-ROM package of an update names them.
            bytes = vexa::buildOptionRomFlb(f.description().deviceId, optionRom.comboVersion, optionRom.parts);
            what = "option-ROM FLB file";
            return 0;
        }
        if (!versions.eep && !versions.raw) {
            e << "hostsim: a gigabit function's image needs --eep (or --raw on a part with a flash NVM)\n";
            return 2;
        }
        return -1;
    };
    steps.image = makeGigabitImage;
    return runFactoryImage(function, arguments, steps, out, err);
}

}  // namespace hostsim::vosk
