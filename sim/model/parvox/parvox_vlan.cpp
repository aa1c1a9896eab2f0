// The simulated 10-gigabit MAC's VLAN tag insertion, filter and stripping (parvox_vlan.h).
#include "model/parvox/parvox_vlan.h"

namespace hostsim::parvox {

namespace {

constexpr size_t kAddressBytes = 12;
constexpr size_t kTagBytes = 4;
constexpr uint16_t kDefaultVlanEtherType = 0x8100;
constexpr uint32_t kVlanIdMask = 0x0FFF;
constexpr uint32_t kIdsPerRegister = 32;

uint16_t etherTypeOf(uint32_t vlanControl) {
    const uint16_t type = (uint16_t)(vlanControl & 0xFFFF);
    return type != 0 ? type : kDefaultVlanEtherType;
}

}  // namespace

void insertVlanTag(std::vector<uint8_t>& frame, uint32_t vlanControl, uint16_t tag) {
    // A frame too short to hold both addresses is left as it is, because the insert position would
    // lie past its end.
    if (frame.size() < kAddressBytes) {
        return;
    }
    const uint16_t type = etherTypeOf(vlanControl);
    // Both fields go out in network byte order: type 0x8100 with tag 0x2005 becomes 81 00 20 05.
    const uint8_t bytes[kTagBytes] = {(uint8_t)(type >> 8), (uint8_t)type, (uint8_t)(tag >> 8), (uint8_t)tag};
    frame.insert(frame.begin() + kAddressBytes, bytes, bytes + kTagBytes);
}

RxVlan filterVlan(const std::vector<uint8_t>& frame, const std::function<uint32_t(uint32_t)>& reg,
                  bool filterIgnored) {
    RxVlan r;
    // 18 bytes are the addresses, the tag and the EtherType behind it. Anything shorter counts as
    // untagged and is not dropped.
    if (frame.size() < kAddressBytes + kTagBytes + 2) {
        return r;
    }
    const uint32_t control = reg(kRegVlanControl);
    const uint16_t type = (uint16_t)(frame[kAddressBytes] << 8 | frame[kAddressBytes + 1]);
    // Untagged frames leave here with drop false, so they pass even while the filter is enabled.
    if (type != etherTypeOf(control)) {
        return r;
    }
    r.tagged = true;
    r.tag = (uint16_t)(frame[kAddressBytes + 2] << 8 | frame[kAddressBytes + 3]);
    if ((control & kVlanFilterEnable) != 0 && !filterIgnored) {
        const uint32_t id = r.tag & kVlanIdMask;
        // The priority bits are masked off first. VLAN id 100 reads the register at 0xA000 + 4 x 3
        // = 0xA00C and tests bit 4.
        const uint32_t word = reg(kRegVlanFilterTable + 4 * (id / kIdsPerRegister));
        r.drop = ((word >> (id % kIdsPerRegister)) & 1) == 0;
    }
    return r;
}

void stripVlanTag(std::vector<uint8_t>& frame) {
    // Only the length is checked, not the EtherType, so call this just for frames that filterVlan
    // reported as tagged.
    if (frame.size() >= kAddressBytes + kTagBytes) {
        frame.erase(frame.begin() + kAddressBytes, frame.begin() + kAddressBytes + kTagBytes);
    }
}

}  // namespace hostsim::parvox
