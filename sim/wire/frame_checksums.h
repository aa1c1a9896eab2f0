// The checksums a MAC computes or checks for its host (checksum offload): where a frame's
// IP and TCP/UDP headers are, the IPv4 header checksum and the TCP and UDP checksums over
// IPv4 and IPv6, read from the frame's own headers (an optional 802.1Q tag after the
// addresses, IPv6 without extension headers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hostsim::wire {

struct FrameLayout {
    size_t ipOffset = 0;  // 0: not IP
    bool ipv4 = false;
    size_t ipHeaderLength = 0;
    uint8_t protocol = 0;  // 6 TCP, 17 UDP, 132 SCTP
    size_t l4Offset = 0;   // 0: no L4 header the frame holds whole
    size_t l4Length = 0;   // the L4 segment's bytes (header and payload)
    bool vlan = false;
};

constexpr uint8_t kProtocolTcp = 6;
constexpr uint8_t kProtocolUdp = 17;

// Where the headers of a frame's `length` data bytes are (none past the end).
FrameLayout layoutOf(const uint8_t* data, size_t length);

// The layout of a frame whose IP header is followed by an IPsec header (ESP or AH) and then,
// at `tcpOffset` as a MAC's segmentation context places it, a TCP header: protocol TCP, the L4
// segment from there to the end of the datagram. Any other frame: its layoutOf.
FrameLayout tcpLayoutBehindIpSec(const uint8_t* data, size_t length, size_t tcpOffset);

// True when the IPv4 header checksum is right.
bool ipv4ChecksumGood(const uint8_t* data, const FrameLayout& layout);
// True when the TCP or UDP checksum is right (a UDP checksum of 0 over IPv4 means none).
bool l4ChecksumGood(const uint8_t* data, const FrameLayout& layout);
// Writes the IPv4 header checksum, and the TCP or UDP checksum.
void insertIpv4Checksum(uint8_t* data, const FrameLayout& layout);
void insertL4Checksum(uint8_t* data, const FrameLayout& layout);

}  // namespace hostsim::wire
