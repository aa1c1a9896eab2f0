// hostsim image: update images for a simulated 100-gigabit function.
#include "model/vexa/vexa_image_maker.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "host/host.h"
#include "model/function.h"
#include "model/vexa/vexa_external_phy.h"
#include "model/vexa/vexa_id_eeprom_image.h"
#include "model/vexa/vexa_option_rom.h"
#include "model/vexa/vexa_option_rom_signature.h"
#include "model/vexa/vexa_netlist_image.h"
#include "model/vexa/vexa_phy_images.h"
#include "model/vexa/vexa_topology_device.h"
#include "model/vexa/vexa_update_package.h"

namespace hostsim::vexa {

namespace {

using namespace image_options;

struct ImageRequest {
    UpdateImageOptions image;
    std::string output;
    bool flb = false;  // an option-ROM FLB file instead of a flash image
    OptionRomVersions optionRom;
    // The function's external PHY (its netlist_phy_part knob, 0 none), known before the options.
    uint8_t phyPart = 0;
    // --phy-version: the NVM image carries the PHY's firmware with this version (or, with
    // --phy-firmware, the firmware file of the part-0x2F PHY does).
    std::optional<std::array<uint32_t, 4>> phyVersion;
    bool phyFirmware = false;                                // the part-0x2F PHY's firmware image instead
    bool phyHelper = false;                                  // the part-0x2F PHY's helper image instead
    bool idEeprom = false;                                   // an identification EEPROM image instead
    std::array<uint32_t, 4> idEepromVersion = {1, 4, 2, 3};  // major, minor, type, revision
    // The part-0x2F PHY's firmware version unless --phy-version names one.
    std::array<uint32_t, 4> phyFirmwareVersion = {kFactoryPhyFirmwareVersion[0], kFactoryPhyFirmwareVersion[1],
                                                  kFactoryPhyFirmwareVersion[2], kFactoryPhyFirmwareVersion[3]};
};

using Apply = std::function<void(ImageRequest&, const std::string& value)>;  // throws HostError

// Options of the 40-gigabit raw images alone.
void fortyGigabitOnly(ImageRequest&, const std::string&) { throw HostError("the option is for a 40-gigabit function"); }

// Each option the command knows, parsed into the request (or refused).
const std::map<std::string, Apply>& optionTable() {
    static const std::map<std::string, Apply> table = {
        {"-o", [](ImageRequest& r, const std::string& v) { r.output = v; }},
        {"--raw", [](ImageRequest& r, const std::string&) { r.image.raw = true; }},
        {"--eep",
         [](ImageRequest&, const std::string&) {
             throw HostError("--eep is for a gigabit or a 10-gigabit tqa or tqb function");
         }},
        {"--orom", [](ImageRequest&, const std::string&) { throw HostError("--orom is for a gigabit function"); }},
        {"--bad-firmware",
         [](ImageRequest&, const std::string&) {
             throw HostError("--bad-firmware is for a gigabit function with a flash NVM");
         }},
        {"--flb", [](ImageRequest& r, const std::string&) { r.flb = true; }},
        {"--pxe-version",
         [](ImageRequest& r, const std::string& v) { componentVersion("--pxe-version", v, r.optionRom.pxe); }},
        {"--efi-version",
         [](ImageRequest& r, const std::string& v) { componentVersion("--efi-version", v, r.optionRom.uefi); }},
        {"--vpd-template",
         [](ImageRequest& r, const std::string& v) {
             componentVersion("--vpd-template", v, r.optionRom.vpdTemplateVersion);
             r.optionRom.vpdTemplate = true;
         }},
        {"--same-as-factory", [](ImageRequest&, const std::string&) {}},
        {"--spi", [](ImageRequest& r, const std::string&) { r.image.spiBlock = true; }},
        {"--etrack",
         [](ImageRequest& r, const std::string& v) {
             r.image.image.versions.etrack = (uint32_t)number("--etrack", v, 0xFFFFFFFFull);
         }},
        {"--nvm-version",
         [](ImageRequest& r, const std::string& v) {
             r.image.image.versions.nvmVersion = nvmVersion("--nvm-version", v);
         }},
        {"--map-version",
         [](ImageRequest& r, const std::string& v) {
             r.image.image.versions.mapVersion = (uint16_t)number("--map-version", v, 0xFFFF);
         }},
        {"--orom-version",
         [](ImageRequest& r, const std::string& v) {
             r.image.image.versions.oromVersion = comboVersion("--orom-version", v);
         }},
        {"--netlist-version",
         [](ImageRequest& r, const std::string& v) {
             auto p = dotted("--netlist-version", v, 4, 0xFFFFFFFFu, "MAJOR.MINOR.TYPE.REVISION");
             r.image.image.versions.netlistVersion = {p[0], p[1], p[2], p[3]};
         }},
        {"--srev",
         [](ImageRequest& r, const std::string& v) {
             ImageVersions& s = r.image.image.versions;
             s.nvmSrev = s.oromSrev = s.netlistSrev = srev("--srev", v);
         }},
        {"--nvm-srev",
         [](ImageRequest& r, const std::string& v) { r.image.image.versions.nvmSrev = srev("--nvm-srev", v); }},
        {"--orom-srev",
         [](ImageRequest& r, const std::string& v) { r.image.image.versions.oromSrev = srev("--orom-srev", v); }},
        {"--netlist-srev",
         [](ImageRequest& r, const std::string& v) { r.image.image.versions.netlistSrev = srev("--netlist-srev", v); }},
        {"--package-version",
         [](ImageRequest& r, const std::string& v) { r.image.packageVersion = packageVersion(v); }},
        {"--phy-version",
         [](ImageRequest& r, const std::string& v) {
             auto p = dotted("--phy-version", v, 4, 0xFFFF, "A.B.C.D, each up to 65535");
             r.phyVersion = std::array<uint32_t, 4>{p[0], p[1], p[2], p[3]};
         }},
        {"--phy-firmware", [](ImageRequest& r, const std::string&) { r.phyFirmware = true; }},
        {"--phy-helper", [](ImageRequest& r, const std::string&) { r.phyHelper = true; }},
        {"--id-eeprom", [](ImageRequest& r, const std::string&) { r.idEeprom = true; }},
        {"--id-eeprom-version",
         [](ImageRequest& r, const std::string& v) {
             auto p = dotted("--id-eeprom-version", v, 4, 0xFFFFFFFFu, "MAJOR.MINOR.TYPE.REVISION");
             r.idEepromVersion = {p[0], p[1], p[2], p[3]};
         }},
        {"--struct-version", fortyGigabitOnly},
        {"--fw-version", fortyGigabitOnly},
        {"--api-version", fortyGigabitOnly},
        {"--emp-srev", fortyGigabitOnly},
        {"--device-id", fortyGigabitOnly},
        {"--no-rules", fortyGigabitOnly},
        {"--no-metadata", fortyGigabitOnly},
        {"--flat", fortyGigabitOnly},
        {"--device-records",
         [](ImageRequest& r, const std::string& v) {
             r.image.deviceRecords = (uint8_t)number("--device-records", v, 255);
         }},
    };
    return table;
}

// The helper program of a PHY of part 0x2F: two sections, the code starting after the second.
std::vector<uint8_t> phyHelperImage() {
    std::vector<Phy2FHelperSection> sections(2);
    for (size_t s = 0; s < sections.size(); ++s) {
        sections[s].data.resize(512);
        for (size_t i = 0; i < sections[s].data.size(); ++i) {
            sections[s].data[i] = (uint8_t)(i * 5 + s);
        }
        sections[s].start = s + 1 == sections.size();
    }
    return buildPhy2FHelperImage(sections);
}

// Versions an image takes where no option names them: each one step past the factory's, so
// that an image written whole differs from the running one in every module it holds (the NVM's
// version and ETrack, the Option ROM's combo version, which the PFA settings also carry, and
// the netlist's), and a partly written one shows which modules it reached.
// The files beside the flash image likewise: an FLB file's PXE and UEFI images a build past the
// factory option ROM's, the ID EEPROM image a revision past the one a board is programmed with,
// the 0x2F PHY's firmware a part past the PHY's factory firmware.
void differFromFactory(ImageRequest& request) {
    ImageVersions& v = request.image.image.versions;
    const ImageVersions factory;
    v.nvmVersion = (uint16_t)(factory.nvmVersion + 1);
    v.etrack = factory.etrack + 1;
    v.oromVersion = factory.oromVersion + (1u << 8);
    v.netlistVersion[3] = factory.netlistVersion[3] + 1;
    const OptionRomVersions factoryRom;
    request.optionRom.pxe[2] = (uint8_t)(factoryRom.pxe[2] + 1);
    request.optionRom.uefi[2] = (uint8_t)(factoryRom.uefi[2] + 1);
    const NetlistIdentity factoryId;
    request.idEepromVersion = {factoryId.major, factoryId.minor, factoryId.type, factoryId.revision + 1};
    request.phyFirmwareVersion = {kFactoryPhyFirmwareVersion[0], kFactoryPhyFirmwareVersion[1],
                                  kFactoryPhyFirmwareVersion[2], kFactoryPhyFirmwareVersion[3] + 1u};
}

// The bytes the request asks for and what they are; false with the reason on err.
bool buildRequested(ImageRequest& request, std::vector<uint8_t>& bytes, std::string& kind, std::ostream& err) {
    const int kinds = (int)request.flb + (int)request.phyFirmware + (int)request.phyHelper + (int)request.idEeprom;
    if (kinds > 1) {
        err << "hostsim: --flb, --phy-firmware, --phy-helper and --id-eeprom exclude each other\n";
        return false;
    }
    if (request.phyFirmware || request.phyHelper) {
        if (request.phyPart != kPartPhy2F) {
            err << "hostsim: the function has no PHY of part 0x2F (netlist_phy_part)\n";
            return false;
        }
        if (request.phyHelper) {
            bytes = phyHelperImage();
            kind = "PHY helper image";
            return true;
        }
        const std::array<uint32_t, 4> v = request.phyVersion.value_or(request.phyFirmwareVersion);
        if (v[0] > 0xFF || v[1] > 0xFF || v[2] > 0xFF || v[3] > 0xFF) {
            err << "hostsim: --phy-version of a 0x2F PHY's firmware takes parts up to 255\n";
            return false;
        }
        bytes = buildPhy2FFirmwareImage(4096, {(uint8_t)v[0], (uint8_t)v[1], (uint8_t)v[2], (uint8_t)v[3]});
        kind = "PHY firmware image";
        return true;
    }
    if (request.idEeprom) {
        bytes = buildIdEepromImage(netlistIdentity(request.idEepromVersion));
        kind = "ID EEPROM image";
        return true;
    }
    if (request.phyVersion) {
        if (request.phyPart == 0 || request.phyPart == kPartPhy2F) {
            err << "hostsim: --phy-version needs a function whose external PHY takes its firmware from the NVM "
                   "(netlist_phy_part other than 0x2F), or --phy-firmware\n";
            return false;
        }
        TopologyImage phy;
        phy.part = request.phyPart;
        for (size_t i = 0; i < 4; ++i) {
            phy.version[i] = (uint16_t)(*request.phyVersion)[i];
        }
        request.image.image.topologyImage = phy;
    }
    // The NVM image's option ROM carries the PXE and UEFI images an FLB file would.
    std::copy(std::begin(request.optionRom.pxe), std::end(request.optionRom.pxe),
              std::begin(request.image.image.versions.oromParts.pxe));
    std::copy(std::begin(request.optionRom.uefi), std::end(request.optionRom.uefi),
              std::begin(request.image.image.versions.oromParts.uefi));
    if (request.flb) {
        bytes = buildSignedOptionRomFlb(request.image.image, request.optionRom);
        kind = "option-ROM FLB file";
    } else {
        bytes = buildUpdateImage(request.image);
        kind = request.image.raw ? "raw NVM image" : "firmware package";
    }
    return true;
}

}  // namespace

int makeImage(Function& function, const std::vector<ImageArgument>& arguments, std::ostream& out, std::ostream& err) {
    // The function's own layout first, then the options in the order given.
    ImageRequest request;
    request.image = updateImageOptionsFor(function);
    request.phyPart = (uint8_t)function.fault("netlist_phy_part");
    bool sameAsFactory = false;
    for (const ImageArgument& argument : arguments) {
        sameAsFactory = sameAsFactory || argument.name == "--same-as-factory";
    }
    if (!sameAsFactory) {
        differFromFactory(request);
    }
    for (const ImageArgument& argument : arguments) {
        const auto option = optionTable().find(argument.name);
        if (option == optionTable().end()) {
            throw HostError(argument.name + " is not an option for a 100-gigabit function");
        }
        option->second(request, argument.value);
    }
    if (request.output.empty()) {
        err << "hostsim: image needs -o FILE\n";
        return 2;
    }
    std::string kind;
    std::vector<uint8_t> bytes;
    if (!buildRequested(request, bytes, kind, err)) {
        return 1;
    }
    return writeImageOrFail(request.output, bytes, kind, out, err);
}

}  // namespace hostsim::vexa
