// Where the headers of a frame start, by the hardware protocol id of each header (outer
// headers only): the MAC addresses (1), a VLAN tag (17), the ethertype (9), IPv4 (32) or IPv6
// (40), ARP (118), and TCP (49), UDP (53), SCTP (96), ICMP (98) or ICMPv6 (100).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace hostsim::vexa {

std::map<uint8_t, size_t> frameHeaderStarts(const uint8_t* frame, size_t size);
inline std::map<uint8_t, size_t> frameHeaderStarts(const std::vector<uint8_t>& frame) {
    return frameHeaderStarts(frame.data(), frame.size());
}

}  // namespace hostsim::vexa
