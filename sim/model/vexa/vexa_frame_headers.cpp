// Header positions of a frame (vexa_frame_headers.h).
#include "model/vexa/vexa_frame_headers.h"

namespace hostsim::vexa {

namespace {

constexpr size_t kTunnelHeader = 16;  // the tunnel's UDP header and the 8-byte tunnel header
constexpr uint8_t kIpGre = 47;
constexpr uint16_t kGreBridged = 0x6558;  // GRE carrying an Ethernet frame
constexpr uint16_t kGtpuPort = 2152;
constexpr uint8_t kGtpuData = 0xFF;  // G-PDU: a GTP-U message carrying a packet
constexpr size_t kUdpHeader = 8;

uint16_t be16(const uint8_t* p) { return (uint16_t)(p[0] << 8 | p[1]); }

// A VLAN tag: the customer tag, and the service tags of double VLAN mode.
bool vlanTag(const uint8_t* frame, size_t size, size_t at) {
    if (at + 4 > size) {
        return false;
    }
    const uint16_t tpid = be16(frame + at);
    return tpid == 0x8100 || tpid == 0x88A8 || tpid == 0x9100;
}

// The IP header of ethertype `type` at `l3` (IPv4 as `ip4`, IPv6 as `ip6`); the L4 header's
// start and IP protocol go out.
void ipHeader(const uint8_t* frame, size_t size, uint16_t type, size_t l3, uint8_t ip4, uint8_t ip6,
              std::map<uint8_t, size_t>& starts, uint8_t& l4Protocol, size_t& l4) {
    if (type == 0x0800 && l3 + 20 <= size) {
        starts[ip4] = l3;
        l4Protocol = frame[l3 + 9];
        l4 = l3 + 4u * (frame[l3] & 0x0F);
    } else if (type == 0x86DD && l3 + 40 <= size) {
        starts[ip6] = l3;
        l4Protocol = frame[l3 + 6];
        l4 = l3 + 40;
    }
}

// The network and transport headers behind an ethertype at `at`: protocol ids `ip4`/`ip6` for
// the IP header; the L4 header's start and IP protocol go out.
void networkHeaders(const uint8_t* frame, size_t size, size_t at, uint8_t ip4, uint8_t ip6,
                    std::map<uint8_t, size_t>& starts, uint8_t& l4Protocol, size_t& l4) {
    const uint16_t type = at + 2 <= size ? be16(frame + at) : 0;
    const size_t l3 = at + 2;
    ipHeader(frame, size, type, l3, ip4, ip6, starts, l4Protocol, l4);
    if (type == 0x0806 && ip4 == 32) {
        starts[118] = l3;
    }
}

// GRE's header: 4 bytes, 4 more for each of the checksum, key and sequence fields it has.
size_t greHeaderLength(uint8_t flags) {
    return 4 + ((flags & 0x80) != 0 ? 4 : 0) + ((flags & 0x20) != 0 ? 4 : 0) + ((flags & 0x10) != 0 ? 4 : 0);
}

// GTP-U's header: 8 bytes, 4 more with any of its optional fields (flags 0x07), and with the
// extension flag (0x04) one 8-byte extension header (the session container GTP-U data carries).
size_t gtpuHeaderLength(uint8_t flags) {
    return 8 + ((flags & 0x07) != 0 ? 4 : 0) + ((flags & 0x04) != 0 ? 8 : 0);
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
    const bool outerIp = starts.count(32) != 0 || starts.count(40) != 0;
    if (l4Protocol == kIpGre && outerIp && l4 + 4 <= size && be16(frame + l4 + 2) == kGreBridged &&
        l4 + greHeaderLength(frame[l4]) + 14 <= size) {
        // GRE carrying an Ethernet frame: the GRE header is protocol 64, then the inner frame.
        starts[64] = l4;
        const size_t inner = l4 + greHeaderLength(frame[l4]);
        starts[4] = inner;
        starts[10] = inner + 12;
        l4Protocol = 0;
        networkHeaders(frame, size, inner + 12, 33, 41, starts, l4Protocol, l4);
    } else if (l4Protocol == 17 && outerIp && l4 + kUdpHeader + 8 <= size && be16(frame + l4 + 2) == kGtpuPort) {
        // GTP-U carrying a packet (a G-PDU with an IP packet behind its header): the UDP header
        // is protocol 52, whose words reach into the GTP-U header, and the packet gives the
        // inner IP and L4 headers. Without a packet the UDP header stays protocol 53.
        const size_t inner = l4 + kUdpHeader + gtpuHeaderLength(frame[l4 + kUdpHeader]);
        const uint8_t version = inner < size ? (uint8_t)(frame[inner] >> 4) : 0;
        if (frame[l4 + kUdpHeader + 1] == kGtpuData && (version == 4 || version == 6)) {
            starts[52] = l4;
            l4Protocol = 0;
            ipHeader(frame, size, version == 4 ? 0x0800 : 0x86DD, inner, 33, 41, starts, l4Protocol, l4);
        }
    } else if (l4Protocol == 17 && starts.count(32) != 0 && tunnelPorts != nullptr && l4 + kTunnelHeader + 14 <= size &&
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
