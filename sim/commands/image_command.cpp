// hostsim image: update images for a simulated 100-gigabit function.
#include "commands/image_command.h"

#include <fstream>
#include <sstream>

#include "host/host.h"
#include "host/host_files.h"
#include "model/device_model.h"
#include "model/function.h"
#include "model/parvox/parvox_phy.h"
#include "model/selk/selk_mdio.h"
#include "model/vexa/vexa_external_phy.h"
#include "model/vexa/vexa_id_eeprom_image.h"
#include "model/vexa/vexa_option_rom.h"
#include "model/vexa/vexa_option_rom_signature.h"
#include "model/vexa/vexa_phy_images.h"

namespace hostsim {

namespace {

// A whole number from 0 to `maximum`: decimal or 0x-prefixed hexadecimal.
uint64_t number(const std::string& option, const std::string& value, uint64_t maximum) {
    size_t used = 0;
    unsigned long long n = 0;
    bool ok = !value.empty() && value[0] != '-' && value[0] != '+' && value[0] != ' ';
    if (ok) {
        try {
            n = std::stoull(value, &used, 0);
        } catch (const std::exception&) {
            ok = false;
        }
    }
    if (!ok || used != value.size() || n > maximum) {
        throw HostError(option + " takes a whole number from 0 to " + std::to_string(maximum) + ", not \"" + value +
                        "\"");
    }
    return n;
}

// Dot-separated decimal numbers, exactly `count` of them, each at most `maximum`.
std::vector<uint32_t> dotted(const std::string& option, const std::string& value, size_t count, uint32_t maximum,
                             const char* form) {
    std::vector<uint32_t> parts;
    std::stringstream s(value);
    std::string part;
    while (std::getline(s, part, '.')) {
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos || part.size() > 10 ||
            std::stoull(part) > maximum) {
            parts.clear();
            break;
        }
        parts.push_back((uint32_t)std::stoull(part));
    }
    if (parts.size() != count || value.back() == '.') {
        throw HostError(option + " takes " + form + ", not \"" + value + "\"");
    }
    return parts;
}

// An option-ROM combo version MAJOR.MINOR.BUILD as the CIVD record holds it.
uint32_t comboVersion(const std::string& option, const std::string& value) {
    const auto p = dotted(option, value, 3, 0xFFFF, "MAJOR.MINOR.BUILD");
    if (p[0] > 0xFF || p[2] > 0xFF) {
        throw HostError(option + " takes MAJOR and BUILD up to 255, not \"" + value + "\"");
    }
    return p[0] << 24 | p[1] << 8 | p[2];
}

// The NVM version as the shadow RAM holds it: "4.50" is 0x4050 (major in bits 15:12, the
// minor's two digits as the low byte), or the word itself ("0x4050").
uint16_t nvmVersion(const std::string& option, const std::string& value) {
    if (value.rfind("0x", 0) == 0 || value.rfind("0X", 0) == 0) {
        return (uint16_t)number(option, value, 0xFFFF);
    }
    const size_t dot = value.find('.');
    const std::string major = value.substr(0, dot);
    const std::string minor = dot == std::string::npos ? "" : value.substr(dot + 1);
    if (major.size() != 1 || !isdigit((unsigned char)major[0]) || minor.empty() || minor.size() > 2 ||
        minor.find_first_not_of("0123456789") != std::string::npos) {
        throw HostError(option + " takes MAJOR.MINOR (as 4.50) or the word (as 0x4050), not \"" + value + "\"");
    }
    return (uint16_t)((major[0] - '0') << 12 | std::stoul(minor, nullptr, 16));
}

// An option-ROM component version: three numbers up to 255.
void componentVersion(const std::string& option, const std::string& value, uint8_t out[3]) {
    const auto p = dotted(option, value, 3, 0xFF, "MAJOR.MINOR.BUILD up to 255");
    for (int i = 0; i < 3; ++i) {
        out[i] = (uint8_t)p[i];
    }
}

uint32_t srev(const std::string& option, const std::string& value) {
    return (uint32_t)number(option, value, 0xFFFFFFFFull);
}

// The helper program of a PHY of part 0x2F: two sections, the code starting after the second.
std::vector<uint8_t> phyHelperImage() {
    std::vector<vexa::Phy2FHelperSection> sections(2);
    for (size_t s = 0; s < sections.size(); ++s) {
        sections[s].data.resize(512);
        for (size_t i = 0; i < sections[s].data.size(); ++i) {
            sections[s].data[i] = (uint8_t)(i * 5 + s);
        }
        sections[s].start = s + 1 == sections.size();
    }
    return vexa::buildPhy2FHelperImage(sections);
}

// Versions an image takes where no option names them: each one step past the factory's, so
// that an image written whole differs from the running one in every module it holds (the NVM's
// version and ETrack, the Option ROM's combo version, which the PFA settings also carry, and
// the netlist's), and a partly written one shows which modules it reached.
void differFromFactory(vexa::ImageVersions& v) {
    const vexa::ImageVersions factory;
    v.nvmVersion = (uint16_t)(factory.nvmVersion + 1);
    v.etrack = factory.etrack + 1;
    v.oromVersion = factory.oromVersion + (1u << 8);
    v.netlistVersion[3] = factory.netlistVersion[3] + 1;
}

// The bytes the request asks for and what they are; false with the reason on err.
bool buildRequested(ImageRequest& request, std::vector<uint8_t>& bytes, std::string& kind, std::ostream& err) {
    const int kinds = (int)request.flb + (int)request.phyFirmware + (int)request.phyHelper + (int)request.idEeprom;
    if (kinds > 1) {
        err << "hostsim: --flb, --phy-firmware, --phy-helper and --id-eeprom exclude each other\n";
        return false;
    }
    if (request.phyFirmware || request.phyHelper) {
        if (request.phyPart != vexa::kPartPhy2F) {
            err << "hostsim: the function has no PHY of part 0x2F (netlist_phy_part)\n";
            return false;
        }
        if (request.phyHelper) {
            bytes = phyHelperImage();
            kind = "PHY helper image";
            return true;
        }
        const std::array<uint32_t, 4> v = request.phyVersion.value_or(std::array<uint32_t, 4>{1, 2, 3, 4});
        if (v[0] > 0xFF || v[1] > 0xFF || v[2] > 0xFF || v[3] > 0xFF) {
            err << "hostsim: --phy-version of a 0x2F PHY's firmware takes parts up to 255\n";
            return false;
        }
        bytes = vexa::buildPhy2FFirmwareImage(4096, {(uint8_t)v[0], (uint8_t)v[1], (uint8_t)v[2], (uint8_t)v[3]});
        kind = "PHY firmware image";
        return true;
    }
    if (request.idEeprom) {
        bytes = vexa::buildIdEepromImage(vexa::netlistIdentity(request.idEepromVersion));
        kind = "ID EEPROM image";
        return true;
    }
    if (request.phyVersion) {
        if (request.phyPart == 0 || request.phyPart == vexa::kPartPhy2F) {
            err << "hostsim: --phy-version needs a function whose external PHY takes its firmware from the NVM "
                   "(netlist_phy_part other than 0x2F), or --phy-firmware\n";
            return false;
        }
        vexa::TopologyImage phy;
        phy.part = request.phyPart;
        for (size_t i = 0; i < 4; ++i) {
            phy.version[i] = (uint16_t)(*request.phyVersion)[i];
        }
        request.image.image.topologyImage = phy;
    }
    if (request.flb) {
        bytes = vexa::buildSignedOptionRomFlb(request.image.image, request.optionRom);
        kind = "option-ROM FLB file";
    } else {
        bytes = vexa::buildUpdateImage(request.image);
        kind = request.image.raw ? "raw NVM image" : "firmware package";
    }
    return true;
}

// A family that makes its images through its device model's hook (the raw flash image of its
// factory layout) takes -o, --raw and the three version options; one that writes packages
// also the security revisions and the package's version text.
int runFamilyImage(Function& function, const std::vector<std::pair<const ImageOption*, std::string>>& given,
                   std::ostream& out, std::ostream& err) {
    FactoryImageVersions versions;
    versions.differFromFactory = true;
    const bool packages = familyWritesPackages(function);
    const bool layout = function.description().family == "40g";  // its raw images take layout options
    const bool gigabit = function.description().family == "gigabit";
    // A 10-gigabit copper board whose PHY keeps its firmware in a flash of its own.
    const bool flashPhy =
        function.description().family == "10g" && parvox::hasFlashPhy(function.description().deviceId);
    std::string output;
    bool phyFirmware = false;
    std::string phyVersion;
    bool optionRom = false;                               // gigabit: an option-ROM FLB file
    uint32_t optionRomVersion = 1u << 24 | 3u << 8 | 0u;  // its CIVD's combo version, 1.3.0 unless given
    vexa::OptionRomVersions optionRomParts;               // and its VPD template
    for (const auto& [option, value] : given) {
        const std::string name = option->name;
        if (name == "-o") {
            output = value;
        } else if (name == "--same-as-factory") {
            versions.differFromFactory = false;
        } else if ((layout || flashPhy) && name == "--phy-firmware") {
            phyFirmware = true;
        } else if ((layout || flashPhy) && name == "--phy-version") {
            phyVersion = value;
        } else if (name == "--raw") {
            versions.raw = true;
        } else if (name == "--eep" && (gigabit || function.description().family == "10g")) {
            versions.eep = true;
        } else if (name == "--etrack") {
            versions.etrack = (uint32_t)number(name, value, 0xFFFFFFFFull);
        } else if (name == "--nvm-version") {
            versions.nvmVersion = nvmVersion(name, value);
        } else if (name == "--map-version") {
            versions.mapVersion = (uint16_t)number(name, value, 0xFFFF);
        } else if ((packages || layout) && name == "--srev") {
            versions.nvmSrev = versions.oromSrev = versions.netlistSrev = srev(name, value);
        } else if (layout && name == "--orom-srev") {
            versions.oromSrev = srev(name, value);
        } else if (layout && name == "--emp-srev") {
            versions.empSrev = srev(name, value);
        } else if (layout && name == "--struct-version") {
            versions.structureVersion = (uint16_t)number(name, value, 0xFFFF);
        } else if (gigabit && name == "--orom") {
            optionRom = true;
        } else if (gigabit && name == "--vpd-template") {
            componentVersion(name, value, optionRomParts.vpdTemplateVersion);
            optionRomParts.vpdTemplate = true;
        } else if (gigabit && name == "--orom-version") {
            optionRomVersion = comboVersion(name, value);
        } else if (gigabit && name == "--bad-firmware") {
            versions.badFirmware = true;
        } else if ((layout && name == "--api-version") || ((layout || packages || gigabit) && name == "--fw-version")) {
            const auto p = dotted(name, value, 2, 0xFFFF, "MAJOR.MINOR, each up to 65535");
            (name == "--fw-version" ? versions.firmwareVersion : versions.apiVersion) = p[0] << 16 | p[1];
        } else if (layout && name == "--device-id") {
            versions.headerDeviceId = (uint16_t)number(name, value, 0xFFFF);
        } else if (layout && name == "--no-rules") {
            versions.noRules = true;
        } else if (layout && name == "--no-metadata") {
            versions.noMetadata = true;
        } else if (layout && name == "--flat") {
            versions.flat = true;
        } else if (packages && name == "--nvm-srev") {
            versions.nvmSrev = srev(name, value);
        } else if (packages && name == "--orom-srev") {
            versions.oromSrev = srev(name, value);
        } else if (packages && name == "--netlist-srev") {
            versions.netlistSrev = srev(name, value);
        } else if (packages && name == "--package-version") {
            if (value.size() > 255) {
                throw HostError("--package-version takes at most 255 characters");
            }
            versions.packageVersion = value;
        } else {
            err << "hostsim: " << name << " is not an option for a " << function.description().family
                << " function (-o, --raw, --etrack, --nvm-version, --map-version"
                << (packages ? ", --srev, --nvm-srev, --orom-srev, --netlist-srev, --package-version, --fw-version"
                             : "")
                << (layout ? ", --struct-version, --fw-version, --api-version, --srev, --emp-srev, --orom-srev, "
                             "--no-rules, --no-metadata, --device-id, --flat"
                           : "")
                << ")\n";
            return 2;
        }
    }
    if (output.empty()) {
        err << "hostsim: image needs -o FILE\n";
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (phyFirmware || !phyVersion.empty()) {
        // The firmware image of the function's external PHY instead of an NVM image.
        const selk::PhyKind kind =
            flashPhy ? selk::PhyKind::NvrFlash : selk::phyKindOf(function.description().deviceId);
        const size_t parts = kind == selk::PhyKind::NvrFlash ? 5 : 3;
        if (kind == selk::PhyKind::None || !phyFirmware) {
            err << "hostsim: --phy-version of a 40-gigabit function goes with --phy-firmware, for a function whose "
                   "PHY keeps its firmware in a flash (0x1586, 0x1589, 0x37D2) or an EEPROM (0x37D3), or takes it "
                   "uploaded (0x158A, 0x158B; 0x0DD2, 0x101F, 0x15FF)\n";
            return 1;
        }
        const bool uploaded = kind == selk::PhyKind::Rask || kind == selk::PhyKind::Window;
        const std::vector<uint32_t> v = phyVersion.empty()
                                            ? std::vector<uint32_t>(parts, 1)
                                            : dotted("--phy-version", phyVersion, parts, uploaded ? 0xFFFF : 0xFF,
                                                     parts == 5 ? "A.B.C.D.E" : "A.B.C");
        bytes = selk::buildPhyFirmwareImage(kind, v);
        if (bytes.empty()) {
            err << "hostsim: --phy-version " << phyVersion << " does not fit the PHY's version fields\n";
            return 1;
        }
        files::writeBytes(output, bytes);
        out << "wrote " << output << " (" << bytes.size() << " bytes, PHY firmware image)\n";
        return 0;
    }
    if (optionRom) {
        // The PXE and UEFI images of the function's device id and the CIVD record, as the
        // option-ROM package of an update names them.
        bytes = vexa::buildOptionRomFlb(function.description().deviceId, optionRomVersion, optionRomParts);
        files::writeBytes(output, bytes);
        out << "wrote " << output << " (" << bytes.size() << " bytes, option-ROM FLB file)\n";
        return 0;
    }
    if (gigabit && !versions.eep && !versions.raw) {
        err << "hostsim: a gigabit function's image needs --eep (or --raw on a part with a flash NVM)\n";
        return 2;
    }
    if (!familyFactoryImage(function, versions, bytes)) {
        err << "hostsim: no image maker for this function\n";
        return 1;
    }
    try {
        files::writeBytes(output, bytes);
    } catch (const HostError& e) {
        err << "hostsim: " << e.what() << "\n";
        return 1;
    }
    out << "wrote " << output << " (" << bytes.size() << " bytes, "
        << (versions.eep                                     ? "EEPROM text image"
            : packages && !versions.raw && !versions.madeRaw ? "firmware package"
                                                             : "raw NVM image")
        << ")\n";
    return 0;
}

}  // namespace

// Options of the 40-gigabit raw images alone (runFamilyImage takes them).
static void fortyGigabitOnly(ImageRequest&, const std::string&) {
    throw HostError("the option is for a 40-gigabit function");
}

const std::vector<ImageOption>& imageOptionTable() {
    static const std::vector<ImageOption> table = {
        {"-o", "FILE", "the file to write (required)", [](ImageRequest& r, const std::string& v) { r.output = v; }},
        {"--raw", nullptr, "the flash image alone, without a package",
         [](ImageRequest& r, const std::string&) { r.image.raw = true; }},
        {"--eep", nullptr, "an EEPROM image in the text form (gigabit; 10-gigabit tqa and tqb)",
         [](ImageRequest&, const std::string&) {
             throw HostError("--eep is for a gigabit or a 10-gigabit tqa or tqb function");
         }},
        {"--orom", nullptr, "gigabit: an option-ROM FLB file (PXE, UEFI, CIVD of --orom-version, 1.3.0 unless given)",
         [](ImageRequest&, const std::string&) { throw HostError("--orom is for a gigabit function"); }},
        {"--bad-firmware", nullptr, "gigabit --raw: a firmware module that fails its authentication",
         [](ImageRequest&, const std::string&) {
             throw HostError("--bad-firmware is for a gigabit function with a flash NVM");
         }},
        {"--flb", nullptr, "an option-ROM FLB file (PXE, UEFI, CIVD of --orom-version) instead",
         [](ImageRequest& r, const std::string&) { r.flb = true; }},
        {"--pxe-version", "MAJOR.MINOR.BUILD", "the FLB's PXE image version",
         [](ImageRequest& r, const std::string& v) { componentVersion("--pxe-version", v, r.optionRom.pxe); }},
        {"--efi-version", "MAJOR.MINOR.BUILD", "the FLB's UEFI image version",
         [](ImageRequest& r, const std::string& v) { componentVersion("--efi-version", v, r.optionRom.uefi); }},
        {"--vpd-template", "MAJOR.MINOR.BUILD", "--flb, --orom: a VPD template entry of that version in the FLB",
         [](ImageRequest& r, const std::string& v) {
             componentVersion("--vpd-template", v, r.optionRom.vpdTemplateVersion);
             r.optionRom.vpdTemplate = true;
         }},
        {"--same-as-factory", nullptr,
         "the factory's version in every module no other option names (else each differs from it)",
         [](ImageRequest&, const std::string&) {}},
        {"--spi", nullptr, "the 4096-byte SPI block in front of the flash image",
         [](ImageRequest& r, const std::string&) { r.image.spiBlock = true; }},
        {"--etrack", "ID", "ETrack id (shadow-RAM words 0x2D/0x2E)",
         [](ImageRequest& r, const std::string& v) {
             r.image.image.versions.etrack = (uint32_t)number("--etrack", v, 0xFFFFFFFFull);
         }},
        {"--nvm-version", "M.mm", "NVM version (word 0x18; 4.50 = 0x4050)",
         [](ImageRequest& r, const std::string& v) {
             r.image.image.versions.nvmVersion = nvmVersion("--nvm-version", v);
         }},
        {"--map-version", "WORD", "NVM map version (word 0x29)",
         [](ImageRequest& r, const std::string& v) {
             r.image.image.versions.mapVersion = (uint16_t)number("--map-version", v, 0xFFFF);
         }},
        {"--orom-version", "MAJOR.MINOR.BUILD", "Option ROM combo version (its CIVD record)",
         [](ImageRequest& r, const std::string& v) {
             r.image.image.versions.oromVersion = comboVersion("--orom-version", v);
         }},
        {"--netlist-version", "MAJOR.MINOR.TYPE.REVISION", "netlist identification block version",
         [](ImageRequest& r, const std::string& v) {
             auto p = dotted("--netlist-version", v, 4, 0xFFFFFFFFu, "MAJOR.MINOR.TYPE.REVISION");
             r.image.image.versions.netlistVersion = {p[0], p[1], p[2], p[3]};
         }},
        {"--srev", "N", "security revision of every module",
         [](ImageRequest& r, const std::string& v) {
             vexa::ImageVersions& s = r.image.image.versions;
             s.nvmSrev = s.oromSrev = s.netlistSrev = srev("--srev", v);
         }},
        {"--nvm-srev", "N", "security revision of the NVM module (and its minimum in the PFA)",
         [](ImageRequest& r, const std::string& v) { r.image.image.versions.nvmSrev = srev("--nvm-srev", v); }},
        {"--orom-srev", "N", "security revision of the Option ROM",
         [](ImageRequest& r, const std::string& v) { r.image.image.versions.oromSrev = srev("--orom-srev", v); }},
        {"--netlist-srev", "N", "security revision of the netlist",
         [](ImageRequest& r, const std::string& v) { r.image.image.versions.netlistSrev = srev("--netlist-srev", v); }},
        {"--package-version", "TEXT", "the package's version text (default \"NVM M.mm\")",
         [](ImageRequest& r, const std::string& v) {
             if (v.size() > 255) {
                 throw HostError("--package-version takes at most 255 characters");
             }
             r.image.packageVersion = v;
         }},
        {"--phy-version", "A.B.C.D",
         "the external PHY's firmware version: an NVM image carries that firmware for the PHY "
         "(with --phy-firmware: the 0x2F PHY's firmware file, parts up to 255; on a 40-gigabit "
         "or 10-gigabit function A.B.C.D.E for its flash PHY, A.B.C for its EEPROM PHY)",
         [](ImageRequest& r, const std::string& v) {
             auto p = dotted("--phy-version", v, 4, 0xFFFF, "A.B.C.D, each up to 65535");
             r.phyVersion = std::array<uint32_t, 4>{p[0], p[1], p[2], p[3]};
         }},
        {"--phy-firmware", nullptr,
         "the firmware image of a PHY of part 0x2F (a block chain), or of a 40-gigabit function's flash or EEPROM "
         "PHY or a 10-gigabit copper board's flash PHY (0x15AD, 0x15C8), instead",
         [](ImageRequest& r, const std::string&) { r.phyFirmware = true; }},
        {"--phy-helper", nullptr, "the helper image of a PHY of part 0x2F instead",
         [](ImageRequest& r, const std::string&) { r.phyHelper = true; }},
        {"--id-eeprom", nullptr, "an identification EEPROM image (4096 bytes) instead",
         [](ImageRequest& r, const std::string&) { r.idEeprom = true; }},
        {"--id-eeprom-version", "MAJOR.MINOR.TYPE.REVISION", "the identification EEPROM image's version",
         [](ImageRequest& r, const std::string& v) {
             auto p = dotted("--id-eeprom-version", v, 4, 0xFFFFFFFFu, "MAJOR.MINOR.TYPE.REVISION");
             r.idEepromVersion = {p[0], p[1], p[2], p[3]};
         }},
        {"--struct-version", "WORD", "40-gigabit: NVM structure version (word 0x2B)", fortyGigabitOnly},
        {"--fw-version", "MAJOR.MINOR", "40-gigabit: the EMP image's firmware version", fortyGigabitOnly},
        {"--api-version", "MAJOR.MINOR", "40-gigabit: the EMP image's admin API version", fortyGigabitOnly},
        {"--emp-srev", "N", "40-gigabit: security revision of the EMP image", fortyGigabitOnly},
        {"--device-id", "ID", "40-gigabit: the device id the signed headers name", fortyGigabitOnly},
        {"--no-rules", nullptr, "40-gigabit: no preservation rules module (module 20)", fortyGigabitOnly},
        {"--no-metadata", nullptr, "40-gigabit: no configuration metadata module (module 12)", fortyGigabitOnly},
        {"--flat", nullptr, "40-gigabit: the flat layout (MAC type 0x50003)", fortyGigabitOnly},
        {"--device-records", "N", "copies of the device ID record (a valid package has 1)",
         [](ImageRequest& r, const std::string& v) {
             r.image.deviceRecords = (uint8_t)number("--device-records", v, 255);
         }},
    };
    return table;
}

std::string imageUsage() {
    std::string text = "       hostsim image DIR LOCATION [OPTIONS] -o FILE\n";
    for (const ImageOption& o : imageOptionTable()) {
        std::string left = std::string(o.name) + (o.valueName ? std::string(" ") + o.valueName : "");
        text += "           " + left + std::string(left.size() < 46 ? 46 - left.size() : 1, ' ') + o.help + "\n";
    }
    return text;
}

int runImageCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() < 3) {
        err << "usage:" << imageUsage().substr(6);
        return 2;
    }
    ImageRequest request;
    std::vector<std::pair<const ImageOption*, std::string>> given;
    for (size_t i = 3; i < args.size(); ++i) {
        const ImageOption* option = nullptr;
        for (const ImageOption& o : imageOptionTable()) {
            if (args[i] == o.name || (args[i] == "--output" && std::string(o.name) == "-o")) {
                option = &o;
            }
        }
        if (option == nullptr) {
            err << "hostsim: unexpected argument \"" << args[i] << "\"\n"
                << "usage:" << imageUsage().substr(6);
            return 2;
        }
        if (option->valueName != nullptr && i + 1 >= args.size()) {
            err << "hostsim: " << args[i] << " needs " << option->valueName << "\n";
            return 2;
        }
        given.emplace_back(option, option->valueName != nullptr ? args[++i] : "");
    }

    auto host = Host::open(args[1]);
    auto location = PciLocation::parse(args[2]);
    Function* function = location ? host->function(*location) : nullptr;
    if (function == nullptr) {
        err << "hostsim: no function at " << args[2] << "\n";
        return 1;
    }
    if (function->description().family != "100g") {
        if (!familyMakesImages(*function)) {
            err << "hostsim: " << args[2]
                << " is not a 100-gigabit function, nor of a family that makes its own images (40-gigabit, "
                   "Tqk/Vqh, gigabit)\n";
            return 1;
        }
        try {
            return runFamilyImage(*function, given, out, err);
        } catch (const HostError& e) {
            err << "hostsim: " << e.what() << "\n";
            return 2;
        }
    }
    // The function's own layout first, then the options in the order given.
    request.image = vexa::updateImageOptionsFor(*function);
    request.phyPart = (uint8_t)function->fault("netlist_phy_part");
    bool sameAsFactory = false;
    for (const auto& given1 : given) {
        sameAsFactory = sameAsFactory || std::string(given1.first->name) == "--same-as-factory";
    }
    if (!sameAsFactory) {
        differFromFactory(request.image.image.versions);
    }
    for (const auto& [option, value] : given) {
        option->apply(request, value);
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
    // Written whole under a temporary name and renamed: a full disk leaves no cut-short file.
    try {
        files::writeBytes(request.output, bytes);
    } catch (const HostError& e) {
        err << "hostsim: " << e.what() << "\n";
        return 1;
    }
    out << "wrote " << request.output << " (" << bytes.size() << " bytes, " << kind << ")\n";
    return 0;
}

}  // namespace hostsim
