// The receive queue steering of the simulated 40-gigabit adapter's main VSI: a MAC filter
// element (0x0250) whose flags word (bytes 8-9) has bit 3 (kElementToQueue, a placeholder: the
// firmware's meaning of the flag bits is not given) sends the frames to its address to the
// queue of its bytes 10-11, a queue of the PF; a removal (0x0251) of that address takes the
// steering away. Frames no such filter names land on queue 0. A queue the host has not enabled
// drops the frames steered to it.
//
// Knob mac_filter_queue_ignored (flag): every frame lands on queue 0, whatever the filters say.
#pragma once

#include <array>
#include <cstdint>
#include <map>

namespace hostsim {
class Function;
}

namespace hostsim::selk {

constexpr uint16_t kElementToQueue = 0x8;

class QueueSteering {
public:
    QueueSteering(Function& function, uint32_t queues) : function_(function), queues_(queues) {}
    // One 16-byte address filter element added or removed.
    void element(const uint8_t* bytes, bool add);
    // The receive queue of a frame with this destination address.
    uint32_t queueOf(const uint8_t* destination) const;
    void reset() { steered_.clear(); }
    size_t steered() const { return steered_.size(); }

private:
    Function& function_;
    uint32_t queues_;
    std::map<std::array<uint8_t, 6>, uint16_t> steered_;
};

}  // namespace hostsim::selk
