// The management controller's frames on the simulated 40-gigabit port (selk_management_frames.h).
#include "model/selk/selk_management_frames.h"

#include <algorithm>

namespace hostsim::selk {

namespace {

constexpr uint8_t kControllerPeer[6] = {0x02, 0x4D, 0x4E, 0x47, 0x00, 0x01};
constexpr uint8_t kController[6] = {0x02, 0x4D, 0x4E, 0x47, 0x00, 0x02};
constexpr uint16_t kEtherType = 0x88B5;
constexpr size_t kFrameBytes = 60;
constexpr size_t kCounterAt = 14;

}  // namespace

// The counter makes frames distinguishable: it is stored low byte first, so n = 0x0102 gives 02 at
// byte 14 and 01 at byte 15.
std::vector<uint8_t> managementFrame(uint64_t n) {
    std::vector<uint8_t> frame(kFrameBytes, 0);
    std::copy(kControllerPeer, kControllerPeer + 6, frame.begin());
    // Destination first, then source, as an Ethernet header has them; the EtherType after them is
    // high byte first.
    std::copy(kController, kController + 6, frame.begin() + 6);
    frame[12] = (uint8_t)(kEtherType >> 8);
    frame[13] = (uint8_t)kEtherType;
    for (size_t i = 0; i < 8; ++i) {
        frame[kCounterAt + i] = (uint8_t)(n >> (8 * i));
    }
    return frame;
}

}  // namespace hostsim::selk
