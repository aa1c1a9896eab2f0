// hostsim image DIR LOCATION [OPTIONS] -o FILE: writes an update image for a simulated
// function. The command reads the options it knows (imageOptionTable(): each with its value,
// if it takes one), finds the function at LOCATION and hands the options, in the order given,
// to the image maker its family's model registers (FamilyHooks::makeImage), which takes the
// options its family's images have, builds the file and writes it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "model/image_options.h"

namespace hostsim {

class Function;
class Host;

// One option of the command as its usage shows it.
struct ImageOption {
    const char* name;       // "--etrack"
    const char* valueName;  // NULL for a flag
    const char* help;
};
const std::vector<ImageOption>& imageOptionTable();

// The usage lines of the command, one per option.
std::string imageUsage();
// The usage of a command of such options: its first line, then a line per option.
std::string commandUsage(const std::string& firstLine, const std::vector<ImageOption>& table);
// The function at LOCATION of the host, or null with the reason on err.
Function* commandFunction(Host& host, const std::string& location, std::ostream& err);

// Reads the options after DIR and LOCATION (args[3] on) by the table into `given`, in the
// order given; 0, or 2 with the usage on err.
int parseCommandOptions(const std::vector<std::string>& args, const std::vector<ImageOption>& table,
                        const std::string& usage, std::vector<ImageArgument>* given, std::ostream& err);

// args: "image", DIR, LOCATION, options. Answers the exit status (0, 1 with the reason on err,
// 2 for a usage error).
int runImageCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace hostsim
