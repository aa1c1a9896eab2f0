// hostsim image: the EEPROM, NVM and option-ROM images of a gigabit function.
#include "model/vosk/vosk_image_maker.h"

#include <array>

#include "model/factory_image_request.h"
#include "model/function.h"
#include "model/vexa/vexa_option_rom.h"
#include "model/vosk/vosk_eep_image.h"
#include "model/vosk/vosk_eeprom_image.h"
#include "model/vosk/vosk_flash_nvm.h"

namespace hostsim::vosk {

namespace {

// The --nvm-version option's word for the EEPROM's version word 5 one step past `word`: on
// gqai and later the word is the option's (the minor's digits as hexadecimal digits); the
// generations before hold the minor in bits 11..4 in binary, which the option writes as its
// two decimal digits.
uint16_t versionOptionPast(const GenerationInfo& g, uint16_t word) {
    if (g.adapterMacType >= 67) {
        return image_options::versionPast(word);
    }
    uint32_t major = word >> 12 & 0x7;
    uint32_t minor = (word >> 4 & 0xFF) + 1;
    if (minor > 99) {
        minor = 0;
        major = (major + 1) & 0x7;
    }
    return (uint16_t)(major << 12 | (minor / 10) << 4 | minor % 10);
}

// The image with every version no option names one step past the factory's, so that an image
// written whole differs from the running one in each and a partly written one shows: the
// EEPROM's version word and ETrack id and, in a combo NVM image, the firmware's version.
std::vector<uint8_t> imagePastFactory(Function& function, const FactoryImageVersions& asked) {
    const GenerationInfo* g = generationOf(function.description().deviceId);
    if (!asked.differFromFactory || g == nullptr) {
        return makeGigabitImage(function, asked);
    }
    const std::vector<uint16_t> factory = buildMakerEeprom(*g, g->nvmWords, FactoryImageVersions{});
    FactoryImageVersions v = asked;
    if (!v.nvmVersion && factory.size() > kWordVersion) {
        v.nvmVersion = versionOptionPast(*g, factory[kWordVersion]);
    }
    if (!v.etrack && factory.size() > kWordEtrackHigh) {
        v.etrack = ((uint32_t)factory[kWordEtrackHigh] << 16 | factory[kWordEtrackLow]) + 1;
    }
    if (!v.firmwareVersion) {
        v.firmwareVersion = (uint32_t)(kFactoryFirmwareVersion >> 8) << 16 | ((kFactoryFirmwareVersion & 0xFFu) + 1);
    }
    const FlashNvmBoard* board = flashNvmBoardOf(function.description().deviceId);
    if (board != nullptr && board->optionRom && !v.oromVersion) {
        // The combo image's option ROM: a minor past the factory's combo version, a build past
        // its PXE and UEFI images.
        v.oromVersion = kFactoryOromComboVersion + (1u << 8);
        const vexa::OptionRomVersions rom;
        v.pxeVersion = std::array<uint8_t, 3>{rom.pxe[0], rom.pxe[1], (uint8_t)(rom.pxe[2] + 1)};
        v.uefiVersion = std::array<uint8_t, 3>{rom.uefi[0], rom.uefi[1], (uint8_t)(rom.uefi[2] + 1)};
    }
    std::vector<uint8_t> bytes = makeGigabitImage(function, v);
    asked.madeRaw = v.madeRaw;
    return bytes;
}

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
            // The FLB file's combo version, and that of the option ROM in a combo NVM image.
            optionRom.comboVersion = image_options::comboVersion(argument.name, argument.value);
            versions.oromVersion = optionRom.comboVersion;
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
    steps.image = imagePastFactory;
    return runFactoryImage(function, arguments, steps, out, err);
}

}  // namespace hostsim::vosk
