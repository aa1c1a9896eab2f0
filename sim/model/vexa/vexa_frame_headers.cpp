// Header positions of a frame (vexa_frame_headers.h).
#include "model/vexa/vexa_frame_headers.h"

namespace hostsim::vexa {

namespace {

constexpr size_t kTunnelHeader = 16;  // the tunnel's UDP header and the 8-byte tunnel header

uint16_t be16(const uint8_t* p) { return (uint16_t)(p[0] << 8 | p[1]); }

// A VLAN tag: the customer tag, and the service tags of double VLAN mode.
bool vlanTag(const uint8_t* frame, size_t size, size_t at) {
    if (at + 4 > size) {
        return false;
    }
    const uint16_t tpid = be16(frame + at);
    return tpid == 0x8100 || tpid == 0x88A8 || tpid == 0x9100;
}

// The network and transport headers behind an ethertype at `at`: protocol ids `ip4`/`ip6` for
// the IP header; the L4 header's start and IP protocol go out.
void networkHeaders(const uint8_t* frame, size_t size, size_t at, uint8_t ip4, uint8_t ip6,
                    std::map<uint8_t, size_t>& starts, uint8_t& l4Protocol, size_t& l4) {
    const uint16_t type = at + 2 <= size ? be16(frame + at) : 0;
    const size_t l3 = at + 2;
    if (type == 0x0800 && l3 + 20 <= size) {
        starts[ip4] = l3;
        l4Protocol = frame[l3 + 9];
        l4 = l3 + 4u * (frame[l3] & 0x0F);
    } else if (type == 0x86DD && l3 + 40 <= size) {
        starts[ip6] = l3;
        l4Protocol = frame[l3 + 6];
        l4 = l3 + 40;
    } else if (type == 0x0806 && ip4 == 32) {
        starts[118] = l3;
    }
}

}  // namespace

std::map<uint8_t, size_t> frameHeaderStarts(const uint8_t* frame, size_t size, const std::set<uint16_t>* tunnelPorts) {
    std::map<uint8_t, size_t> starts = {{1, 0}};
    size_t at = 12;
    if (vlanTag(frame, size, at)) {
        starts[17] = at;
    }
    while (vlanTag(frame, size, at)) {
        at += 4;  // VLAN tags
    }
    starts[9] = at;
    uint8_t l4Protocol = 0;
    size_t l4 = 0;
    networkHeaders(frame, size, at, 32, 40, starts, l4Protocol, l4);
    if (l4Protocol == 17 && starts.count(32) != 0 && tunnelPorts != nullptr && l4 + kTunnelHeader + 14 <= size &&
        tunnelPorts->count(be16(frame + l4 + 2)) != 0) {
        starts[52] = l4;
        const size_t inner = l4 + kTunnelHeader;
        starts[4] = inner;
        starts[10] = inner + 12;
        l4Protocol = 0;
        networkHeaders(frame, size, inner + 12, 33, 41, starts, l4Protocol, l4);
    }
    switch (l4Protocol) {
    case 6: starts[49] = l4; break;
    case 17: starts[53] = l4; break;
    case 132: starts[96] = l4; break;
    case 1: starts[98] = l4; break;
    case 58: starts[100] = l4; break;
    default: break;
    }
    return starts;
}

}  // namespace hostsim::vexa
