// The time a simulated adapter model reads (model_clock.h).
#include "model/model_clock.h"

#include <ctime>
#include <exception>

#include "host/active_host.h"
#include "model/function.h"

namespace hostsim {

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
        if (activeHostDir() == function.host().dir()) {
            if (VirtualClock* clock = activeVirtualClock()) {
                ns = clock->timeNs(ns, false);
            }
        }
    } catch (const std::exception&) {
    }
    return ns;
}

}  // namespace hostsim
