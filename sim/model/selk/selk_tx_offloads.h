// The simulated 40-gigabit adapter's transmit checksum insertion. A data descriptor's second
// word asks for it: bits 10:9 the IP type (3: IPv4 whose header checksum the device makes),
// bits 13:12 the L4 type (1 TCP, 3 UDP: the device makes its checksum over the pseudo header;
// 2 SCTP is not made), and where the headers lie: the MAC header's length in 2-byte words at
// bits 22:16, the IP header's in 4-byte words at bits 29:23 (the L4 segment's length comes from
// the IP header's own length field). The device reads the headers where the descriptor puts
// them, not from the frame's EtherType.
//
// Knob tx_offload_ignored (flag): every frame leaves as the host wrote it.
#pragma once

#include <cstdint>
#include <vector>

namespace hostsim::selk {

constexpr uint32_t kTxIpTypeShift = 9;
constexpr uint64_t kTxIpTypeMask = 0x3;
constexpr uint64_t kTxIpTypeIpv6 = 1;
constexpr uint64_t kTxIpTypeIpv4 = 2;
constexpr uint64_t kTxIpTypeIpv4Checksum = 3;
constexpr uint32_t kTxL4TypeShift = 12;
constexpr uint64_t kTxL4TypeMask = 0x3;
constexpr uint64_t kTxL4Tcp = 1;
constexpr uint64_t kTxL4Udp = 3;
constexpr uint32_t kTxMacLengthShift = 16;
constexpr uint32_t kTxIpLengthShift = 23;
constexpr uint64_t kTxLengthMask = 0x7F;

// Makes in `frame` the checksums the descriptor word asks for (nothing when `ignore`, or when
// the headers the word describes do not lie in the frame).
void insertTxChecksums(std::vector<uint8_t>& frame, uint64_t word, bool ignore);

}  // namespace hostsim::selk
