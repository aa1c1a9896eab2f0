// The receive queue steering of the simulated 40-gigabit main VSI (selk_rx_steering.h).
#include "model/selk/selk_rx_steering.h"

#include <algorithm>

#include "model/function.h"

namespace hostsim::selk {

namespace {

constexpr size_t kFlagsAt = 8;
constexpr size_t kQueueAt = 10;

uint16_t u16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

}  // namespace

void QueueSteering::element(const uint8_t* bytes, bool add) {
    std::array<uint8_t, 6> mac;
    std::copy_n(bytes, 6, mac.begin());
    if (!add) {
        steered_.erase(mac);
        return;
    }
    const uint16_t queue = u16(bytes + kQueueAt);
    if ((u16(bytes + kFlagsAt) & kElementToQueue) != 0 && queue < queues_) {
        steered_[mac] = queue;
    } else {
        steered_.erase(mac);  // the address filter of this element sends to queue 0
    }
}

uint32_t QueueSteering::queueOf(const uint8_t* destination) const {
    if (function_.fault("mac_filter_queue_ignored") != 0) {
        return 0;
    }
    std::array<uint8_t, 6> mac;
    std::copy_n(destination, 6, mac.begin());
    const auto it = steered_.find(mac);
    return it != steered_.end() ? it->second : 0;
}

}  // namespace hostsim::selk
