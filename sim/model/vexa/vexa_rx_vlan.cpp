// The receive VLAN filter and tag stripping of the simulated 100-gigabit adapter
// (vexa_rx_vlan.h).
#include "model/vexa/vexa_rx_vlan.h"

#include "model/function.h"
#include "model/vexa/vexa_switch_vsis.h"

namespace hostsim::vexa {

namespace {

constexpr size_t kSecurityFlags = 6;
constexpr uint8_t kSecurityAnyVlan = 0x10;
constexpr size_t kVlanModeFlags = 12;
constexpr uint8_t kVlanTagKept = 0x18;
constexpr uint16_t kTpid = 0x8100;
constexpr uint16_t kVlanIdMask = 0x0FFF;
constexpr size_t kTagAt = 12;
constexpr size_t kTagBytes = 4;

}  // namespace

RxVlanResult rxVlan(Function& function, const Vsi* vsi, bool portFilter, std::vector<uint8_t>& data) {
    RxVlanResult r;
    if (vsi == nullptr) {
        return r;
    }
    // Only the outermost tag counts, and only with type 0x8100; the frame needs 16 bytes to hold
    // it.
    const bool tagged = data.size() >= kTagAt + kTagBytes && (data[kTagAt] << 8 | data[kTagAt + 1]) == kTpid;
    const uint16_t tci = tagged ? (uint16_t)(data[kTagAt + 2] << 8 | data[kTagAt + 3]) : 0;
    const bool filtered = portFilter && (vsi->properties[kSecurityFlags] & kSecurityAnyVlan) == 0;
    // An untagged frame has tci 0, so this one test refuses it along with priority tags: 0x6000
    // (priority 3, id 0) is dropped, 0x6005 passes as id 5. The filter runs before the stripping,
    // so a dropped frame keeps its bytes.
    if (filtered && function.fault("vlan_filter_blind") == 0 && (tci & kVlanIdMask) == 0) {
        r.drop = true;
        return r;
    }
    // Either of the two mode bits is enough to keep the tag.
    if (tagged && (vsi->properties[kVlanModeFlags] & kVlanTagKept) == 0 && function.fault("vlan_strip_blind") == 0) {
        r.stripped = true;
        // The whole tag word is reported, priority bits included.
        r.tag = tci;
        data.erase(data.begin() + kTagAt, data.begin() + kTagAt + kTagBytes);
    }
    return r;
}

}  // namespace hostsim::vexa
