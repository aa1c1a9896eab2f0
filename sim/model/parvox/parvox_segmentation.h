// The simulated 10-gigabit MAC's TCP segmentation (parvox_data_path.h).
//
// A frame whose first data descriptor has dword 2 bit 31 (segmentation) after a context
// descriptor that names TCP (dword 2 bit 11) is cut into segments: the context gives the MAC
// header length (dword 0 bits 15:9), the IP header length (bits 8:0), the TCP header length
// (dword 3 bits 15:8) and the maximum segment size (dword 3 bits 31:16). Each segment carries
// the frame's headers and up to that many payload bytes: the IPv4 total length (or the IPv6
// payload length) of its own, the IPv4 identification one more per segment, the TCP sequence
// advanced by the payload before it, FIN and PSH only on the last segment and CWR only on the
// first, and the IPv4 header and TCP checksums computed anew. A payload that fits one segment
// leaves as one such segment; a maximum segment size of 0, or a frame with no payload behind its
// headers, leaves the frame whole.
//
// An IPv4 frame with an ESP or AH header between its IP and TCP headers (the context's IP
// header length counts both) is cut the same way; each segment's ESP or AH sequence number and
// IV are the frame's plus the segment's index (ipsec_frame.h), and the data path protects each
// segment on its own under the frame's association.
//
// Knob "tx_segmentation_ignored" (offload_knobs.h): the MAC sends such frames whole, as the
// host wrote them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "wire/offload_knobs.h"

namespace hostsim::parvox {

constexpr uint32_t kSegmentationCommand = 1u << 31;  // the data descriptor's dword 2
using wire::kKnobSegmentationIgnored;

// The segments of `frame` under the context descriptor's dwords; the frame itself (one
// segment) when it is not to be cut.
std::vector<std::vector<uint8_t>> segmentFrame(std::vector<uint8_t> frame, const std::array<uint32_t, 4>& context);

}  // namespace hostsim::parvox
