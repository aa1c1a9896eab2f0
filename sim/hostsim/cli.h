// The hostsim command line:
//   hostsim create DIR [--preset default|empty] [--from FILE.json] [--force]   (--force replaces a host)
//   hostsim show DIR [LOCATION]              the host, or one function, as JSON
//   hostsim set DIR KEY VALUE                a host setting (see sim/README.md)
//   hostsim set DIR LOCATION KEY VALUE       a setting of one function
//   hostsim delete DIR                       only a host; only the host's own files
//   hostsim power-cycle DIR [LOCATION]       power off and on: chosen port options take effect
//   hostsim command DIR NAME [ARGS...]       answer one host command (used by DIR/bin)
//   hostsim image DIR LOCATION [OPTIONS] -o FILE   an update image for a 100-gigabit function
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace hostsim {

// args excludes the program name. Answers the process exit status.
int hostsimMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace hostsim
