// Choosing the host: an explicit selection, else HOSTSIM_DIR, else the default simulated
// host in the user's state folder (made on first use). The choice itself is the
// simulator's; this file only shields product code from its exceptions.
#include "seam/host_select.h"

#include <exception>

#include "host/active_host.h"
#include "host/virtual_clock.h"

std::string _KorSeamActiveHostDir() {
    try {
        return hostsim::activeHostDir();
    } catch (const std::exception&) {
        return "";
    }
}

void _KorSeamSelectHost(const char* dir) {
    try {
        hostsim::selectHost(dir == nullptr ? "" : dir);
    } catch (const std::exception&) {
    }
}

bool _KorSeamSimulatedIdentity(std::string* systemName, uint32_t* realUserId) {
    if (_KorSeamActiveHostDir().empty()) {
        return false;
    }
    try {
        hostsim::HostSettings s = hostsim::activeHostSettings();
        *systemName = s.systemName;
        *realUserId = s.realUserId;
    } catch (const std::exception&) {
        *systemName = "VMkernel";
        *realUserId = 0;
    }
    return true;
}

bool _KorSeamVirtualOffset(uint64_t* offsetNs) {
    try {
        if (hostsim::VirtualClock* clock = hostsim::activeVirtualClock()) {
            *offsetNs = clock->offsetNs();
            return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}

bool _KorSeamAdvanceVirtualClock(uint64_t ns) {
    try {
        if (hostsim::VirtualClock* clock = hostsim::activeVirtualClock()) {
            clock->advance(ns);
            return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}
