// hostsim package DIR LOCATION [OPTIONS] -o FILE: writes a packet-processing package file for a
// simulated function. The command reads the options it knows (packageOptionTable()), finds the
// function at LOCATION and hands the options, in the order given, to the package maker its
// family's model registers (FamilyHooks::makePackage), which builds the file and writes it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "commands/image_command.h"

namespace hostsim {

const std::vector<ImageOption>& packageOptionTable();
std::string packageUsage();

// args: "package", DIR, LOCATION, options. Answers the exit status (0, 1 with the reason on
// err, 2 for a usage error).
int runPackageCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace hostsim
