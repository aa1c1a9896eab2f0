// The engine of the factory-image makers: the options, the choice of the file, its writing.
#include "model/factory_image_request.h"

#include "host/host.h"
#include "model/function.h"

namespace hostsim {

namespace {

using namespace image_options;

// Takes an option of the common ones or of the family's groups into the versions; false when
// the family takes no such option.
bool takeOption(const FactoryImageSteps& steps, const ImageArgument& argument, FactoryImageVersions& versions) {
    const std::string& name = argument.name;
    const std::string& value = argument.value;
    const bool packages = steps.packages;
    const bool layout = steps.layout;
    if (name == "--raw") {
        versions.raw = true;
    } else if (steps.eep && name == "--eep") {
        versions.eep = true;
    } else if (name == "--etrack") {
        // The limit handed to number matches the width of the field in the cast, here 32 bits and
        // 0xFFFF for the 16-bit fields below; change the two together.
        versions.etrack = (uint32_t)number(name, value, 0xFFFFFFFFull);
    } else if (name == "--nvm-version") {
        versions.nvmVersion = nvmVersion(name, value);
    } else if (name == "--map-version") {
        versions.mapVersion = (uint16_t)number(name, value, 0xFFFF);
    } else if ((packages || layout) && name == "--srev") {
        // Sets three revisions at once, and options apply in the order given. "--srev 5
        // --orom-srev 7" leaves the option ROM at 7 and the others at 5, while the reverse order
        // puts all three at 5. The EMP revision is not touched.
        versions.nvmSrev = versions.oromSrev = versions.netlistSrev = srev(name, value);
    } else if (layout && name == "--orom-srev") {
        versions.oromSrev = srev(name, value);
    } else if (layout && name == "--emp-srev") {
        versions.empSrev = srev(name, value);
    } else if (layout && name == "--struct-version") {
        versions.structureVersion = (uint16_t)number(name, value, 0xFFFF);
    } else if ((layout && name == "--api-version") ||
               ((layout || packages || steps.firmwareVersion) && name == "--fw-version")) {
        // Both parts are limited to 16 bits so that they do not overlap once packed: 8.30 becomes
        // 8 << 16 | 30, which is 0x0008001E.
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
        versions.packageVersion = packageVersion(value);
    } else {
        // Nothing in versions has changed at this point; run turns the answer into the usage
        // error.
        return false;
    }
    return true;
}

int run(Function& function, const std::vector<ImageArgument>& arguments, const FactoryImageSteps& steps,
        std::ostream& out, std::ostream& err) {
    FactoryImageVersions versions;
    // On unless --same-as-factory clears it, the opposite of the struct's own default. A maker
    // called with a fresh FactoryImageVersions thus does not get the changed versions.
    versions.differFromFactory = true;
    std::string output;
    for (const ImageArgument& argument : arguments) {
        if (argument.name == "-o") {
            output = argument.value;
        } else if (argument.name == "--same-as-factory") {
            // The family's own handler comes before takeOption, so it can claim a common name for
            // itself, but it is not offered -o or --same-as-factory. The handler is optional and
            // is tested before the call.
            versions.differFromFactory = false;
        } else if (!(steps.ownOption && steps.ownOption(argument, versions)) &&
                   !takeOption(steps, argument, versions)) {
            err << "hostsim: " << argument.name << " is not an option for a " << function.description().family
                << " function (-o, --raw, --etrack, --nvm-version, --map-version"
                << (steps.packages
                        ? ", --srev, --nvm-srev, --orom-srev, --netlist-srev, --package-version, --fw-version"
                        : "")
                << (steps.layout ? ", --struct-version, --fw-version, --api-version, --srev, --emp-srev, --orom-srev, "
                                   "--no-rules, --no-metadata, --device-id, --flat"
                                 : "")
                << ")\n";
            return 2;
        }
    }
    // Checked after the loop, so -o may stand anywhere and an unknown option is reported first. An
    // empty file name counts as none given.
    if (output.empty()) {
        err << "hostsim: image needs -o FILE\n";
        return 2;
    }
    std::vector<uint8_t> bytes;
    std::string kind;
    // Three outcomes: a positive status ends the request, 0 means bytes and kind are filled and
    // ready to write, and -1 goes on to the factory image.
    const int other = steps.otherFile ? steps.otherFile(function, versions, bytes, kind, err) : -1;
    if (other > 0) {
        return other;
    }
    if (other == 0) {
        // A file that cannot be written fails the request (2, below) as a value it cannot take.
        writeImage(output, bytes, kind, out);
        return 0;
    }
    // Unlike the two optional steps, image is called without a test, so each family has to set it.
    bytes = steps.image(function, versions);
    // Has to follow the image call, because the maker may set madeRaw during it. A package
    // family's maker that does so without --raw gets "raw NVM image" here instead of "firmware
    // package"; --eep takes precedence over both.
    kind = versions.eep                                           ? "EEPROM text image"
           : steps.packages && !versions.raw && !versions.madeRaw ? "firmware package"
                                                                  : "raw NVM image";
    return writeImageOrFail(output, bytes, kind, out, err);
}

}  // namespace

int runFactoryImage(Function& function, const std::vector<ImageArgument>& arguments, const FactoryImageSteps& steps,
                    std::ostream& out, std::ostream& err) {
    // Option parsers and makers report a bad value by throwing HostError from any depth; here it
    // becomes one message and status 2. Other exceptions pass through to the caller.
    try {
        return run(function, arguments, steps, out, err);
    } catch (const HostError& e) {
        err << "hostsim: " << e.what() << "\n";
        return 2;
    }
}

}  // namespace hostsim
