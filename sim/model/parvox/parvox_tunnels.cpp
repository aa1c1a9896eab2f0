// The tunnelled frames of the simulated 10-gigabit MAC (parvox_tunnels.h).
#include "model/parvox/parvox_tunnels.h"

#include "wire/frame_bytes.h"
#include "wire/frame_checksums.h"

namespace hostsim::parvox {

namespace {

constexpr uint8_t kProtocolGre = 47;
constexpr uint16_t kGreChecksumPresent = 0x8000;
constexpr uint16_t kGreEthernet = 0x6558;
constexpr size_t kGreHeader = 4;
constexpr size_t kVxlanHeader = 8;
constexpr size_t kUdpHeader = 8;
constexpr size_t kVxlanIdAt = 4;

}  // namespace

namespace {

constexpr size_t kEtherTypeAt = 12;
constexpr uint16_t kVlanTag = 0x8100;
constexpr uint16_t kTypeIpv4 = 0x0800;
constexpr uint16_t kTypeIpv6 = 0x86DD;
constexpr size_t kIpv6Header = 40;

// The outer IP header: where it ends and what it carries. A frame may end before the datagram
// its IP header announces (a short send of a longer frame) and still be a tunnelled one.
bool outerIp(const uint8_t* data, size_t length, size_t* l4, uint8_t* protocol) {
    size_t at = kEtherTypeAt;
    if (length < at + 2) {
        return false;
    }
    uint16_t type = wire::be16(data + at);
    if (type == kVlanTag && length >= at + 6) {
        at += 4;
        type = wire::be16(data + at);
    }
    at += 2;
    if (type == kTypeIpv4 && length >= at + 20 && (data[at] >> 4) == 4 && (data[at] & 0xF) >= 5) {
        *l4 = at + (size_t)(data[at] & 0xF) * 4;
        *protocol = data[at + 9];
        return true;
    }
    if (type == kTypeIpv6 && length >= at + kIpv6Header && (data[at] >> 4) == 6) {
        *l4 = at + kIpv6Header;
        *protocol = data[at + 6];
        return true;
    }
    return false;
}

}  // namespace

TunnelFrame tunnelFrameOf(const uint8_t* data, size_t length, uint16_t vxlanPort) {
    TunnelFrame t;
    size_t l4 = 0;
    uint8_t protocol = 0;
    if (!outerIp(data, length, &l4, &protocol)) {
        return t;
    }
    if (protocol == wire::kProtocolUdp && vxlanPort != 0 && l4 + kUdpHeader + kVxlanHeader <= length &&
        wire::be16(data + l4 + 2) == vxlanPort) {
        t.type = kTunnelVxlan;
        t.idOffset = l4 + kUdpHeader + kVxlanIdAt;
        t.inner = l4 + kUdpHeader + kVxlanHeader;
    } else if (protocol == kProtocolGre && l4 + kGreHeader <= length) {
        const uint16_t flags = wire::be16(data + l4);
        // The NVGRE header always holds the key word (the virtual subnet and flow ids): it is
        // taken as there whether or not the flags announce it.
        const size_t key = l4 + kGreHeader + ((flags & kGreChecksumPresent) != 0 ? 4 : 0);
        if (wire::be16(data + l4 + 2) != kGreEthernet || key + 4 > length) {
            return t;
        }
        t.type = kTunnelNvgre;
        t.idOffset = key;
        t.inner = key + 4;
    } else {
        return t;
    }
    t.present = true;
    return t;
}

}  // namespace hostsim::parvox
