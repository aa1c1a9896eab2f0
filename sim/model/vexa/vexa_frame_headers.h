// Where the headers of a frame start, by the hardware protocol id of each header: the MAC
// addresses (1), a VLAN tag (17; TPID 0x8100, 0x88A8 or 0x9100), the ethertype (9), IPv4 (32) or IPv6 (40), ARP (118), and TCP
// (49), UDP (53), SCTP (96), ICMP (98) or ICMPv6 (100). An IPv4 UDP datagram to one of the
// UDP tunnel ports given is a tunnel: its UDP header (and the tunnel header behind it) is
// protocol 52, and the inner frame 16 bytes after it gives the inner MAC addresses (4), the
// inner ethertype (10), inner IPv4 (33) or IPv6 (41) and the inner TCP (49) or UDP (53).
// GRE (IP protocol 47) carrying an Ethernet frame (protocol type 0x6558) is protocol 64, the
// frame behind it the inner headers as above. A UDP datagram to port 2152 is GTP-U: when it
// is a G-PDU (message type 0xFF) with an IPv4 or IPv6 packet behind the GTP-U header (8 bytes,
// 4 more with optional fields, 8 more with an extension header), its UDP header is protocol
// 52 and the packet gives the inner IP (33, 41) and L4 headers; otherwise the UDP header
// stays protocol 53.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace hostsim::vexa {

std::map<uint8_t, size_t> frameHeaderStarts(const uint8_t* frame, size_t size,
                                             const std::set<uint16_t>* tunnelPorts = nullptr);
inline std::map<uint8_t, size_t> frameHeaderStarts(const std::vector<uint8_t>& frame,
                                                    const std::set<uint16_t>* tunnelPorts = nullptr) {
    return frameHeaderStarts(frame.data(), frame.size(), tunnelPorts);
}

}  // namespace hostsim::vexa
