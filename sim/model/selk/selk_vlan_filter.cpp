// The VLAN filtering and port VLAN of the simulated 40-gigabit main VSI (see selk_vlan_filter.h).
#include "model/selk/selk_vlan_filter.h"

#include <algorithm>

#include "model/function.h"

namespace hostsim::selk {

namespace {

constexpr uint16_t kValidVlanSection = 0x4;
constexpr size_t kPortVlanAt = 8;
constexpr size_t kVlanFlagsAt = 12;
constexpr uint16_t kElementAddressOnly = 0x4 | 0x8;  // placeholders: the address alone, any VLAN
constexpr uint16_t kTpid = 0x8100;
constexpr size_t kTagAt = 12;
constexpr uint16_t kVlanIdMask = 0xFFF;

uint16_t u16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

bool tagged(const uint8_t* frame, size_t length) {
    return length >= kTagAt + 4 && (uint16_t)(frame[kTagAt] << 8 | frame[kTagAt + 1]) == kTpid;
}

}  // namespace

void VlanFilter::updateVsi(const std::vector<uint8_t>& p) {
    if (p.size() <= kVlanFlagsAt || (u16(p.data()) & kValidVlanSection) == 0) {
        return;
    }
    portVlan_ = u16(p.data() + kPortVlanAt);
    flags_ = p[kVlanFlagsAt];
}

bool VlanFilter::element(const uint8_t* e, bool add) {
    const uint16_t vlan = (uint16_t)(u16(e + 6) & kVlanIdMask);
    const uint16_t flags = u16(e + 8);
    std::array<uint8_t, 6> mac;
    std::copy_n(e, 6, mac.begin());
    if (!add) {
        return filters_.erase({mac, vlan}) != 0;  // else an address filter's removal
    }
    if ((flags & kElementAddressOnly) != 0) {
        return false;
    }
    filters_.insert({mac, vlan});
    return true;
}

void VlanFilter::tag(std::vector<uint8_t>& frame) const {
    if ((flags_ & kVlanInsertPort) == 0 || function_.fault("port_vlan_ignored") != 0 ||
        tagged(frame.data(), frame.size()) || frame.size() < kTagAt) {
        return;
    }
    const uint8_t tci[4] = {(uint8_t)(kTpid >> 8), (uint8_t)kTpid, (uint8_t)(portVlan_ >> 8), (uint8_t)portVlan_};
    frame.insert(frame.begin() + kTagAt, tci, tci + 4);
}

bool VlanFilter::accepts(const uint8_t* frame, size_t length) const {
    if ((flags_ & kVlanFilterTagged) == 0 || !tagged(frame, length) || function_.fault("vlan_filter_blind") != 0) {
        return true;
    }
    std::array<uint8_t, 6> mac;
    std::copy_n(frame, 6, mac.begin());
    const uint16_t vlan = (uint16_t)((frame[kTagAt + 2] << 8 | frame[kTagAt + 3]) & kVlanIdMask);
    return filters_.count({mac, vlan}) != 0;
}

void VlanFilter::reset() {
    portVlan_ = 0;
    flags_ = 0;
    filters_.clear();
}

}  // namespace hostsim::selk
