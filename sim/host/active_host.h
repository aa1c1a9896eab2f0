// The host this process works on. The simulated host's seam implementation chooses the folder
// (an explicit selection, HOSTSIM_DIR or the default host) and selects it here; the simulated
// kernel modules then serve that host.
#pragma once

#include <atomic>
#include <string>

#include "host/host.h"

namespace hostsim {

// Folder of the selected host; "" while none is selected.
std::string activeHostDir();
// A counter raised by every selection (never 0): an answer derived from activeHostDir() while
// it read n stands while it still reads n.
uint64_t hostSelections();
// Selects a host folder ("" or "/": none). Drops the cached Host object and clock.
void selectHost(const std::string& dir);
// The folder as the selection keeps it: absolute, normalised, without a trailing slash;
// "" for "" and "/".
std::string normaliseHostDir(const std::string& dir);

// Opens the selected host now: false with the reason when its host.json cannot be loaded.
// A folder without host.json is a bare host root (defaults) and opens.
bool openActiveHost(std::string* error);

namespace detail {
// The opened host of the selection, published once it is opened so that a kernel call finds
// it with two loads and no call (cleared, under the selection's mutex, by every selection
// before the host goes).
extern std::atomic<bool> g_activeHostPublished;
extern std::atomic<Host*> g_activeHost;
Host* openedActiveHost();
}  // namespace detail

// The selected host opened (cached for the process); nullptr when none is selected, for a
// bare host root, or when it cannot be loaded (openActiveHost tells why).
inline Host* activeHost() {
    if (detail::g_activeHostPublished.load(std::memory_order_acquire)) {
        return detail::g_activeHost.load(std::memory_order_acquire);
    }
    return detail::openedActiveHost();
}
// Settings of the active host (defaults for a bare host root).
HostSettings activeHostSettings();

class VirtualClock;
// The active host's virtual clock when its time mode is "virtual" (decided on first use
// after a selection), else nullptr.
VirtualClock* activeVirtualClock();

}  // namespace hostsim
