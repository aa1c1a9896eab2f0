// The host this process works on. Chosen once, on first use: the folder an explicit
// selection names (tests, KorSeamSetHostRoot), else the folder in HOSTSIM_DIR, else the
// default host in the user's state folder ($XDG_STATE_HOME or ~/.local/state, then
// lumora/host), made from the "default" preset when it does not exist yet.
#pragma once

#include <string>

#include "host/host.h"

namespace hostsim {

// Folder of the active host; "" means the real root "/" (no simulated host).
std::string activeHostDir();
// Selects a host folder ("" or "/" for the real root). Drops the cached Host object.
void selectHost(const std::string& dir);
// Forgets the choice, so that the next use chooses again from the environment.
void forgetHostChoice();
// The default host's folder for the current environment.
std::string defaultHostDir();

// The active host opened (cached for the process); nullptr on the real root, or when the
// folder holds no host (a bare folder with a few host files still works as a host root:
// its settings are the defaults).
Host* activeHost();
// Settings of the active host (defaults when there is no host.json).
HostSettings activeHostSettings();

class VirtualClock;
// The active host's virtual clock when its time mode is "virtual" (decided on first use
// after a selection), else nullptr.
VirtualClock* activeVirtualClock();

}  // namespace hostsim
