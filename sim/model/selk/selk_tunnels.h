// The tunnelled frames of the simulated 40-gigabit adapter: NVGRE (an IPv4 GRE packet of
// protocol 0x6558 whose 8-byte header, the key field always taken as there, carries an
// Ethernet frame) and VXLAN (an IPv4 UDP datagram to one of the
// firmware's UDP tunnel ports, 0x0B00, carrying an 8-byte VXLAN header and an Ethernet frame).
//
// Transmit: a context descriptor (type 1) without the segmentation command describes the
// tunnel of the next frame in its first word: bits 1:0 the outer IP type (3: IPv4 whose header
// checksum the device makes), bits 8:2 the outer IP header's length in 4-byte words, bits 10:9
// the tunnel type (1 UDP, 2 GRE), bits 18:12 the tunnel header's length in 2-byte words. That
// frame is an outer MAC header of the data descriptor's MAC length, the outer IP header, the
// tunnel header and the inner frame, whose MAC header has the same length and whose IP and L4
// headers the data descriptor's lengths and types describe: the checksums the data descriptor
// asks for are made in the inner frame. The outer UDP checksum is left as the host wrote it.
//
// Receive: a tunnelled frame's inner IPv4 and L4 checksums set the error bits 22 and 23 of
// the write-back as a plain frame's do (selk_rx_checks.h); its outer IPv4 header checksum sets
// bit 24.
//
// Receive steering: while the main VSI has a cloud filter (0x025C), a tunnelled frame goes to
// the receive queue of the first filter's u16 at byte 40 (a placeholder reading: the element's
// other fields are kept, not matched), plain frames as the MAC filters say (selk_rx_steering.h).
//
// Knob tunnel_context_ignored (flag): the model drops the tunnel context, so the frame behind
// it leaves with none of the checksums its data descriptor asks for made. Knob
// cloud_filter_ignored (flag): the cloud filters steer no frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hostsim::selk {

constexpr uint64_t kTunnelOuterIpTypeMask = 0x3;
constexpr uint64_t kTunnelOuterIpv4Checksum = 3;
constexpr uint32_t kTunnelOuterLengthShift = 2;  // 4-byte words
constexpr uint64_t kTunnelOuterLengthMask = 0x7F;
constexpr uint32_t kTunnelTypeShift = 9;
constexpr uint64_t kTunnelTypeMask = 0x3;
constexpr uint64_t kTunnelTypeUdp = 1;
constexpr uint64_t kTunnelTypeGre = 2;
constexpr uint32_t kTunnelLengthShift = 12;  // 2-byte words
constexpr uint64_t kTunnelLengthMask = 0x7F;
constexpr uint64_t kRxOuterIpHeaderError = 1ull << 24;

// Makes the checksums of a tunnelled `frame` that the data descriptor `word` and the tunnel
// context's first word `tunnel` ask for (nothing when `ignore`, or when the headers they
// describe do not lie in the frame).
void insertTunnelTxChecksums(std::vector<uint8_t>& frame, uint64_t word, uint64_t tunnel, bool ignore);

// Where the inner Ethernet frame of a received tunnelled frame's `length` data bytes starts
// and how long it is, up to the outer IPv4 length or the frame's end if that comes first (a
// frame cut short behind its tunnel headers is still tunnelled, its inner frame then short or
// empty); false for a frame that is not. `udpPorts` are the firmware's
// UDP tunnel ports (0: a free entry).
bool innerFrameOf(const uint8_t* data, size_t length, const uint16_t* udpPorts, size_t portCount, size_t* at,
                  size_t* innerLength);

// The queue a cloud filter element (64 bytes) sends the tunnelled frames to.
uint32_t cloudFilterQueue(const std::vector<uint8_t>& element);

}  // namespace hostsim::selk
