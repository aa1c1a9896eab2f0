// The host's command-line tools, answered from the simulated host's state: the NIC list and
// interface up/down and the package list of esxcli, the module loader vmkload_mod, the
// module information tool esxcfg-module and the secure-boot database reader parseSB.
// Output columns are blank-separated words in the positions the programs scan.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/host.h"

namespace hostsim {

// Runs one host command; args[0] is the command's name ("esxcli", "vmkload_mod",
// "esxcfg-module", "parseSB"). Answers the exit status: 0 success, 1 failure, 2 "no such
// interface or module".
int runHostCommand(Host& host, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The same for the host in DIR, as the host's command wrappers run it: the NIC list, which
// names every function, is answered from the listing kept since the host's state last changed
// and read whole only after a change. A folder that holds no usable host throws HostError.
int runHostCommand(const std::string& dir, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace hostsim
