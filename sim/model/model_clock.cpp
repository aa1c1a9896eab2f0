// The time a simulated adapter model reads (model_clock.h).
#include "model/model_clock.h"

#include <ctime>
#include <exception>

#include "host/active_host.h"
#include "model/function.h"

namespace hostsim {

namespace {

// Whether `host` is the selected host's folder. Models ask on every step of their work, so a
// thread keeps its last answer with the host object and the selection it was given under.
bool onSelectedHost(const Host& host) {
    struct Seen {
        const Host* host = nullptr;
        uint64_t serial = 0;
        uint64_t selection = 0;
        bool same = false;
    };
    thread_local Seen t_seen;
    const uint64_t selection = hostSelections();
    Seen& seen = t_seen;
    if (seen.host != &host || seen.serial != host.serial() || seen.selection != selection) {
        seen = Seen{&host, host.serial(), selection, activeHostDir() == host.dir()};
    }
    return seen.same;
}

}  // namespace

std::unique_ptr<VirtualClock> openModelClock(Function& function) {
    try {
        if (activeHostDir() != function.host().dir() && function.host().settings().timeMode == "virtual") {
            return std::make_unique<VirtualClock>(function.host().dir());
        }
    } catch (const std::exception&) {
    }
    return nullptr;
}

uint64_t modelNowNs(Function& function, const VirtualClock* own) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    uint64_t ns = (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
    if (own != nullptr) {
        return own->timeNs(ns, false);
    }
    try {
        if (onSelectedHost(function.host())) {
            if (VirtualClock* clock = activeVirtualClock()) {
                ns = clock->timeNs(ns, false);
            }
        }
    } catch (const std::exception&) {
    }
    return ns;
}

}  // namespace hostsim
