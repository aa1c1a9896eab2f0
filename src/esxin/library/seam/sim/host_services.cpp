// Virtual time and host commands on the simulated host.
#include <cstdio>
#include <exception>
#include <string>

#include "host/active_host.h"
#include "host/virtual_clock.h"
#include "seam/host_implementation.h"
#include "seam/sim/host_choice.h"

bool _KorSeamHostClockNs(bool monotonic, uint64_t* ns) {
    if (!_KorSeamSimHostUsable()) {
        return false;
    }
    try {
        if (hostsim::VirtualClock* clock = hostsim::activeVirtualClock()) {
            *ns = clock->timeNs(*ns, monotonic);
            return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}

bool _KorSeamAdvanceClock(uint64_t ns) {
    if (!_KorSeamSimHostUsable()) {
        return false;
    }
    try {
        if (hostsim::VirtualClock* clock = hostsim::activeVirtualClock()) {
            clock->advance(ns);
            return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}

// The command runs with the host's bin/ first on PATH, so that the host's tools are the
// simulator's. The folder is quoted as one shell word, so no folder name can change what the
// command does.
bool _KorSeamCommandText(const char* command, char* text, size_t size) {
    const std::string dir = _KorSeamSimHostDir();
    std::string full = command;
    if (!dir.empty()) {
        std::string quoted = "'";
        for (char c : dir + "/bin") {
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        quoted += "'";
        full = "PATH=" + quoted + ":\"$PATH\"; export PATH; " + full;
    }
    int n = snprintf(text, size, "%s", full.c_str());
    return n >= 0 && (size_t)n < size;
}
