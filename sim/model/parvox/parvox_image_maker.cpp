// hostsim image: the update images of a 10-gigabit function and its flash PHY's firmware file.
#include "model/parvox/parvox_image_maker.h"

#include <cstdlib>
#include <sstream>

#include "model/factory_image_request.h"
#include "model/function.h"
#include "model/parvox/parvox_eeprom_image.h"
#include "model/parvox/parvox_flash_layout.h"
#include "model/parvox/parvox_identity.h"
#include "model/parvox/parvox_phy.h"
#include "model/parvox/parvox_tqe_nvm.h"
#include "model/parvox/parvox_update_image.h"
#include "model/selk/selk_image_maker.h"
#include "model/vexa/vexa_option_rom.h"

namespace hostsim::parvox {

namespace {

// The words of the versions the image carries lie below it.
constexpr size_t kLeadingWords = 0x40;

// The first shadow-RAM words of an image: the words of an EEPROM text image, or of the flash
// image's start (the shadow RAM's bank 0) little-endian.
std::vector<uint16_t> leadingWords(const std::vector<uint8_t>& bytes, bool text) {
    std::vector<uint16_t> words;
    if (text) {
        std::istringstream in(std::string(bytes.begin(), bytes.end()));
        std::string token;
        while (in >> token && words.size() < kLeadingWords) {
            words.push_back((uint16_t)strtoul(token.c_str(), nullptr, 16));
        }
    } else {
        for (size_t at = 0; at + 1 < bytes.size() && words.size() < kLeadingWords; at += 2) {
            words.push_back((uint16_t)(bytes[at] | bytes[at + 1] << 8));
        }
    }
    words.resize(kLeadingWords, 0xFFFF);
    return words;
}

// The update image with every version no option names one step past the factory image's, so
// that an image written whole differs from the running one in each and a partly written one
// shows: the ETrack id and NVM version (tqa and tqb: both version words of the EEPROM), on Tqe
// and the TQF types the EMP image's firmware version, on Tqk and Vqh the option ROM's combo
// version, its PXE and UEFI images' builds and the netlist's revision; on Tqd the modules'
// contents follow the ETrack id.
std::vector<uint8_t> imagePastFactory(Function& function, const FactoryImageVersions& asked) {
    if (!asked.differFromFactory) {
        return buildUpdateImage(function, asked);
    }
    FactoryImageVersions factoryRequest;
    factoryRequest.raw = true;
    factoryRequest.eep = asked.eep;
    const std::vector<uint16_t> factory = leadingWords(buildUpdateImage(function, factoryRequest), asked.eep);
    const auto identity = identifyDevice(function.description().deviceId);
    const Generation generation = identity ? identity->generation->generation : Generation::Tqa;
    const bool eeprom = generation == Generation::Tqa || generation == Generation::Tqb;
    FactoryImageVersions v = asked;
    if (!v.etrack) {
        v.etrack = ((uint32_t)factory[kWordEtrackHigh] << 16 | factory[kWordEtrackLow]) + 1;
    }
    if (!v.nvmVersion) {
        // Tqd's word holds the minor in bits 11..4.
        const uint16_t word = factory[eeprom ? kWordVersion2A : kWordNvmVersion];
        v.nvmVersion = generation == Generation::Tqd ? (uint16_t)(word + 0x10) : image_options::versionPast(word);
    }
    if (eeprom && !v.mapVersion) {
        v.mapVersion = image_options::versionPast(factory[kWordVersion29]);
    }
    const bool empImage =
        generation == Generation::Tqe || generation == Generation::TqfX || generation == Generation::TqfA;
    if (empImage && !v.firmwareVersion) {
        const uint16_t firmware = TqeNvmIds{}.firmwareVersion;
        v.firmwareVersion = (uint32_t)(firmware >> 8) << 16 | ((firmware & 0xFFu) + 1);
    }
    if ((generation == Generation::Tqk || generation == Generation::Vqh) && !v.oromVersion) {
        v.oromVersion = kFactoryOromComboVersion + (1u << 8);
        std::array<uint16_t, 4> netlist = factoryNetlistOr(std::nullopt);
        netlist[3] = (uint16_t)(netlist[3] + 1);
        v.netlistVersion = netlist;
        const vexa::OptionRomVersions rom;
        v.pxeVersion = std::array<uint8_t, 3>{rom.pxe[0], rom.pxe[1], (uint8_t)(rom.pxe[2] + 1)};
        v.uefiVersion = std::array<uint8_t, 3>{rom.uefi[0], rom.uefi[1], (uint8_t)(rom.uefi[2] + 1)};
    }
    std::vector<uint8_t> bytes = buildUpdateImage(function, v);
    asked.madeRaw = v.madeRaw;
    return bytes;
}

}  // namespace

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
    steps.image = imagePastFactory;
    return runFactoryImage(function, arguments, steps, out, err);
}

}  // namespace hostsim::parvox
