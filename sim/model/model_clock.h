// The time a simulated adapter model reads: the machine's real time, moved by its host's
// virtual clock when the host runs on virtual time. The process's selected host has its
// clock mapped already (activeVirtualClock); a model of another host on virtual time maps
// that host's clock for itself.
#pragma once

#include <cstdint>
#include <memory>

#include "host/virtual_clock.h"

namespace hostsim {

class Function;

// The clock a model of `function` maps for itself: its host's, when the host runs on virtual
// time and is not the selected one; nullptr otherwise (or when the clock cannot be mapped).
std::unique_ptr<VirtualClock> openModelClock(Function& function);

// Now on `function`'s host, in nanoseconds: through `own` (from openModelClock) when the
// model has one, else through the selected host's virtual clock when the function is on it.
uint64_t modelNowNs(Function& function, const VirtualClock* own);

}  // namespace hostsim
