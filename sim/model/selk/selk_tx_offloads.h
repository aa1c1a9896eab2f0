// The simulated 40-gigabit adapter's transmit checksum insertion. A data descriptor's second
// word asks for it: bits 10:9 the IP type (3: IPv4 whose header checksum the device makes),
// bits 13:12 the L4 type (1 TCP, 3 UDP: the device makes its checksum over the pseudo header;
// 2 SCTP: the CRC-32C of the SCTP packet that starts after the two headers, whatever the IP type), and where the headers lie: the MAC header's length in 2-byte words at
// bits 22:16, the IP header's in 4-byte words at bits 29:23 (the L4 segment's length comes from
// the IP header's own length field). The device reads the headers where the descriptor puts
// them, not from the frame's EtherType.
//
// Segmentation: a context descriptor (type 1) with command bit 0x10 sets the segment size of
// the next frame from its bits 63:50; that frame, a TCP one, leaves as frames of at most that
// many payload bytes, each with the headers of the first (IP length fields, the IPv4
// identification + i and the sequence number made for each, FIN and PSH on the last only) and
// the checksums the data descriptor asks for.
//
// Knob tx_offload_ignored (flag): every frame leaves as the host wrote it, unsegmented.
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
constexpr uint64_t kTxL4Sctp = 2;
constexpr uint32_t kTxMacLengthShift = 16;
constexpr uint32_t kTxIpLengthShift = 23;
constexpr uint64_t kTxLengthMask = 0x7F;

constexpr uint64_t kTxContextSegment = 0x10;
constexpr uint32_t kTxContextSegmentShift = 50;
constexpr uint64_t kTxContextSegmentMask = 0x3FFF;
constexpr uint32_t kTxL4LengthShift = 30;
constexpr uint64_t kTxL4LengthMask = 0xF;

// The frames that leave for `frame`: the frame alone without a segment size, or when it is not
// a TCP frame whose headers the word describes; else its segments.
std::vector<std::vector<uint8_t>> segmentTx(std::vector<uint8_t> frame, uint64_t word, uint32_t segmentSize);

// Makes in `frame` the checksums the descriptor word asks for (nothing when `ignore`, or when
// the headers the word describes do not lie in the frame).
void insertTxChecksums(std::vector<uint8_t>& frame, uint64_t word, bool ignore);

}  // namespace hostsim::selk
