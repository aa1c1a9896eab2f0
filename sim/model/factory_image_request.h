// The image maker of a family whose `hostsim image` files are its factory flash (or EEPROM)
// with the versions the options choose: one engine reads the options every such family takes
// (-o, --same-as-factory, --raw, --etrack, --nvm-version, --map-version) and the groups the
// family says it takes, hands the options of its own to the family, and writes what the
// family's makers build.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "model/image_options.h"

namespace hostsim {

class Function;

// Versions `hostsim image` puts into a family's factory image (unset: the factory's own).
struct FactoryImageVersions {
    std::optional<uint32_t> etrack;
    std::optional<uint16_t> nvmVersion;
    std::optional<uint16_t> mapVersion;
    // Taken by a family that writes packages: the modules' security revisions, the package's
    // version text, and --raw for the flash image alone.
    std::optional<uint32_t> nvmSrev;
    std::optional<uint32_t> oromSrev;
    std::optional<uint32_t> netlistSrev;
    std::string packageVersion;
    bool raw = false;
    // --eep: an EEPROM image in the update tool's text form instead of a flash image.
    bool eep = false;
    // Set by a maker that made the raw flash image although no --raw was given (a generation
    // without packages).
    mutable bool madeRaw = false;
    // Taken by a family whose raw images take layout options: the structure version, the EMP
    // image's firmware and API versions (major << 16 | minor), its security revision, another
    // device id in the signed headers, no rules or metadata module, the flat layout.
    std::optional<uint16_t> structureVersion;
    std::optional<uint32_t> firmwareVersion;
    std::optional<uint32_t> apiVersion;
    std::optional<uint32_t> empSrev;
    std::optional<uint16_t> headerDeviceId;
    bool noRules = false;
    bool noMetadata = false;
    bool flat = false;
    // Set by a family's maker for an image whose option ROM and netlist modules it versions
    // itself (no option names them): the option ROM's combo version, the netlist's version.
    std::optional<uint32_t> oromVersion;
    std::optional<std::array<uint16_t, 4>> netlistVersion;
    std::optional<std::array<uint8_t, 3>> pxeVersion;   // the option ROM's PXE image's
    std::optional<std::array<uint8_t, 3>> uefiVersion;  // and its UEFI image's
    // --bad-firmware: a firmware module that fails its authentication.
    bool badFirmware = false;
    // Every module no option names takes a version past the factory's, so that the image
    // differs from the running one in each (unless --same-as-factory).
    bool differFromFactory = false;
};

// The raw flash image (or EEPROM text) of a function's factory layout with the versions given.
using FactoryImageMaker = std::function<std::vector<uint8_t>(Function&, const FactoryImageVersions&)>;

// What a family's maker gives the engine.
struct FactoryImageSteps {
    // The groups of options the family takes beside the common ones: the package options
    // (--srev, --nvm-srev, --orom-srev, --netlist-srev, --package-version, --fw-version), the
    // layout options (--struct-version, --fw-version, --api-version, --srev, --emp-srev,
    // --orom-srev, --no-rules, --no-metadata, --device-id, --flat), --fw-version alone, --eep.
    bool packages = false;
    bool layout = false;
    bool firmwareVersion = false;
    bool eep = false;
    // An option of the family's own: takes it (into the versions or the maker's own request)
    // and answers true, or false when it is none of the family's. Throws HostError for a value
    // it cannot take.
    std::function<bool(const ImageArgument&, FactoryImageVersions&)> ownOption;
    // A file other than the factory image that the family's own options asked for (a PHY's
    // firmware, an option-ROM FLB file): answers -1 when none was asked, else the exit status,
    // with the bytes and what they are filled when it is 0.
    std::function<int(Function&, const FactoryImageVersions&, std::vector<uint8_t>& bytes, std::string& kind,
                      std::ostream& err)>
        otherFile;
    FactoryImageMaker image;
};

// Runs the request for the function with the family's steps; the exit status as an
// ImageMaker answers it (a value an option cannot take is a usage error, 2).
int runFactoryImage(Function& function, const std::vector<ImageArgument>& arguments, const FactoryImageSteps& steps,
                    std::ostream& out, std::ostream& err);

}  // namespace hostsim
