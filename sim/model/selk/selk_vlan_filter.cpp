// The VLAN filtering and port VLAN of the simulated 40-gigabit main VSI (see selk_vlan_filter.h).
#include "model/selk/selk_vlan_filter.h"

#include <algorithm>

#include "model/function.h"

namespace hostsim::selk {

namespace {

// Keeps the VLAN settings and filters of one VSI and applies them to frames. updateVsi and element
// fill the state from command bytes, tag uses it on sent frames, and accepts and strip use it on
// received ones. The three frame methods leave that state unchanged. Command fields are
// little-endian, while a tag inside a frame is big-endian.
constexpr uint16_t kValidVlanSection = 0x4;
constexpr uint16_t kValidSecuritySection = 0x2;
constexpr size_t kSecurityFlagsAt = 6;
constexpr size_t kPortVlanAt = 8;
constexpr size_t kVlanFlagsAt = 12;
constexpr uint16_t kElementAddressOnly = 0x4 | 0x8;  // placeholders: the address alone, any VLAN
constexpr uint16_t kTpid = 0x8100;
constexpr size_t kTagAt = 12;
constexpr uint16_t kVlanIdMask = 0xFFF;

uint16_t u16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

// Asking for 16 bytes, not just the 14 that hold the TPID, lets accepts and strip read the tag
// control word at bytes 14-15 without a length check of their own.
bool tagged(const uint8_t* frame, size_t length) {
    return length >= kTagAt + 4 && (uint16_t)(frame[kTagAt] << 8 | frame[kTagAt + 1]) == kTpid;
}

}  // namespace

// Properties shorter than 13 bytes change nothing at all. A section whose valid bit is clear keeps
// its earlier values.
void VlanFilter::updateVsi(const std::vector<uint8_t>& p) {
    if (p.size() <= kVlanFlagsAt) {
        return;
    }
    const uint16_t valid = u16(p.data());
    if ((valid & kValidSecuritySection) != 0) {
        pruning_ = (p[kSecurityFlagsAt] & kVlanPruning) != 0;
    }
    if ((valid & kValidVlanSection) != 0) {
        portVlan_ = u16(p.data() + kPortVlanAt);
        flags_ = p[kVlanFlagsAt];
    }
}

bool VlanFilter::element(const uint8_t* e, bool add, bool* missing) {
    const uint16_t vlan = (uint16_t)(u16(e + 6) & kVlanIdMask);
    const uint16_t flags = u16(e + 8);
    std::array<uint8_t, 6> mac;
    std::copy_n(e, 6, mac.begin());
    // A removal that matches no filter is the one path that writes `missing`, so the caller sets
    // it beforehand. Flags 0 give true, flags 0x4 give false.
    if (!add) {
        if (filters_.erase({mac, vlan}) != 0) {
            return true;
        }
        *missing = (flags & kElementAddressOnly) == 0;  // it named a VLAN no filter has
        return false;                                    // else an address filter's removal
    }
    if ((flags & kElementAddressOnly) != 0) {
        return false;
    }
    // The set absorbs a duplicate add, which still returns true.
    filters_.insert({mac, vlan});
    return true;
}

void VlanFilter::tag(std::vector<uint8_t>& frame) const {
    if ((flags_ & kVlanInsertPort) == 0 || function_.fault("port_vlan_ignored") != 0 ||
        tagged(frame.data(), frame.size()) || frame.size() < kTagAt) {
        return;
    }
    // Port VLAN 0x0123 goes in as 81 00 01 23, right after the two addresses.
    const uint8_t tci[4] = {(uint8_t)(kTpid >> 8), (uint8_t)kTpid, (uint8_t)(portVlan_ >> 8), (uint8_t)portVlan_};
    frame.insert(frame.begin() + kTagAt, tci, tci + 4);
}

bool VlanFilter::accepts(const uint8_t* frame, size_t length) const {
    const bool filtering = (flags_ & kVlanFilterTagged) != 0 || pruning_;
    if (!filtering || !tagged(frame, length) || function_.fault("vlan_filter_blind") != 0) {
        return true;
    }
    std::array<uint8_t, 6> mac;
    std::copy_n(frame, 6, mac.begin());
    const uint16_t vlan = (uint16_t)((frame[kTagAt + 2] << 8 | frame[kTagAt + 3]) & kVlanIdMask);
    return vlan == 0 || filters_.count({mac, vlan}) != 0;
}

int VlanFilter::strip(std::vector<uint8_t>& data) const {
    // Both mode bits must be set. -1 cannot be mistaken for a tag, whose control word lies in
    // 0..0xFFFF.
    if ((flags_ & kVlanStripMode) != kVlanStripMode || (flags_ & kVlanKeepTag) != 0 ||
        !tagged(data.data(), data.size()) || function_.fault("vlan_strip_blind") != 0) {
        return -1;
    }
    const int tci = data[kTagAt + 2] << 8 | data[kTagAt + 3];
    data.erase(data.begin() + kTagAt, data.begin() + kTagAt + 4);
    return tci;
}

void VlanFilter::reset() {
    portVlan_ = 0;
    flags_ = 0;
    pruning_ = false;
    filters_.clear();
}

}  // namespace hostsim::selk
