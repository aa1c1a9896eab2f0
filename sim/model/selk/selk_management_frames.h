// The frames of a management controller that shares the simulated 40-gigabit adapter's port:
// knob mng_frame_every N (function) makes one of them reach the host's receive path each time
// the MAC sends its N-th, 2N-th, ... frame, at once and ahead of the frame sent (which turns back
// or leaves as it would). The controller's frame is unicast between two addresses of its own
// (placeholders, locally administered), EtherType 0x88B5 (local experimental), 60 bytes; the
// firmware hands it to the host's queue past the VSI's address filters (the controller's
// pass-through to the host, a choice of this model), so no receive address of the host names it.
#pragma once

#include <cstdint>
#include <vector>

namespace hostsim::selk {

// The data bytes (no FCS) of the controller's frame number `n`.
std::vector<uint8_t> managementFrame(uint64_t n);

}  // namespace hostsim::selk
