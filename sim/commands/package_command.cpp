// hostsim package: the options of the command, handed to the package maker of the function's
// family.
#include "commands/package_command.h"

#include "host/host.h"
#include "model/device_model.h"
#include "model/function.h"
#include "model/image_options.h"

namespace hostsim {

// Builds a packet-processing package by the same steps as the image command, whose usage, parsing
// and function lookup it reuses with its own option table. The options are read first, so a usage
// error returns 2 before any host folder is opened. After that a missing function or a family
// without a package maker returns 1, and otherwise the maker's own status is the result.
const std::vector<ImageOption>& packageOptionTable() {
    static const std::vector<ImageOption> table = {
        {"-o", "FILE", "the file to write (required)"},
        {"--version", "A.B.C.D", "the package version (1.3.30.0 unless given)"},
        {"--name", "TEXT", "the package name (at most 28 characters)"},
        {"--track-id", "ID", "the track id"},
        {"--segment-format", "A.B.C.D", "the format version of the package's segments (1.0.0.0)"},
        {"--svn", "N", "the security version the manifest carries (1)"},
        {"--unsigned", nullptr, "no signing segment"},
        {"--no-dvm", nullptr, "the package does not support double VLAN mode"},
        {"--no-topology", nullptr, "no Tx topology segment"},
    };
    return table;
}

// The opening blanks are needed here too, as callers replace the first 6 characters with "usage:".
std::string packageUsage() {
    return commandUsage("       hostsim package DIR LOCATION [OPTIONS] -o FILE\n", packageOptionTable());
}

int runPackageCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() < 3) {
        err << "usage:" << packageUsage().substr(6);
        return 2;
    }
    std::vector<ImageArgument> given;
    if (const int usage = parseCommandOptions(args, packageOptionTable(), packageUsage(), &given, err); usage != 0) {
        return usage;
    }
    auto host = Host::open(args[1]);
    Function* function = commandFunction(*host, args[2], err);
    if (function == nullptr) {
        return 1;
    }
    // An empty maker marks a family that takes no such packages; it must be tested before the call
    // below.
    const ImageMaker maker = familyPackageMaker(function->description());
    if (!maker) {
        err << "hostsim: " << args[2] << " is not of a family that takes packet-processing packages (100-gigabit)\n";
        return 1;
    }
    return maker(*function, given, out, err);
}

}  // namespace hostsim
