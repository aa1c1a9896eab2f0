// The tunnelled frames of the simulated 40-gigabit adapter (selk_tunnels.h).
#include "model/selk/selk_tunnels.h"

#include <algorithm>

#include "model/selk/selk_tx_offloads.h"
#include "wire/frame_checksums.h"

namespace hostsim::selk {

namespace {

// Finds the inner Ethernet frame of a tunnelled one, by different means in each direction. On
// transmit its place comes from the descriptor words, and the inner frame is copied out, given its
// checksums by insertTxChecksums() and copied back. On receive its place is parsed from the bytes
// of the frame itself. Nothing is kept between calls.
constexpr size_t kIpv4MinHeader = 20;
constexpr uint8_t kProtocolGre = 47;
constexpr uint16_t kGreTransparentEthernet = 0x6558;
constexpr size_t kNvgreHeader = 8;
constexpr size_t kUdpHeader = 8;
constexpr size_t kVxlanHeader = 8;
constexpr size_t kAddresses = 12;
constexpr size_t kVlanTag = 4;
constexpr uint16_t kTypeVlan = 0x8100;
constexpr uint16_t kTypeIpv4 = 0x0800;
constexpr size_t kCloudQueueAt = 40;

uint16_t be16(const uint8_t* p) { return (uint16_t)(p[0] << 8 | p[1]); }

}  // namespace

void insertTunnelTxChecksums(std::vector<uint8_t>& frame, uint64_t word, uint64_t tunnel, bool ignore) {
    if (ignore) {
        return;
    }
    // The three lengths come in different units: fields of 7, 5 and 8 mean 14, 20 and 16 bytes,
    // which puts the inner frame at byte 50.
    const size_t macLength = (size_t)((word >> kTxMacLengthShift) & kTxLengthMask) * 2;
    const size_t outerLength = (size_t)((tunnel >> kTunnelOuterLengthShift) & kTunnelOuterLengthMask) * 4;
    const size_t tunnelLength = (size_t)((tunnel >> kTunnelLengthShift) & kTunnelLengthMask) * 2;
    const size_t inner = macLength + outerLength + tunnelLength;
    // The MAC length counts twice because the inner frame has a MAC header of the same length; at
    // least one byte must follow it.
    if (outerLength < kIpv4MinHeader || inner + macLength >= frame.size()) {
        return;  // the headers the context describes do not lie in the frame
    }
    if ((tunnel & kTunnelOuterIpTypeMask) == kTunnelOuterIpv4Checksum) {
        wire::FrameLayout outer;
        outer.ipOffset = macLength;
        outer.ipv4 = true;
        outer.ipHeaderLength = outerLength;
        wire::insertIpv4Checksum(frame.data(), outer);
    }
    // The inner frame carries the descriptor's headers: its checksums are made there.
    std::vector<uint8_t> innerFrame(frame.begin() + (long)inner, frame.end());
    // The word's offsets count from the start of the frame passed in, so the inner frame has to
    // stand alone. Its size does not change, so the copy back fits exactly.
    insertTxChecksums(innerFrame, word, false);
    std::copy(innerFrame.begin(), innerFrame.end(), frame.begin() + (long)inner);
}

bool innerFrameOf(const uint8_t* data, size_t length, const uint16_t* udpPorts, size_t portCount, size_t* at,
                  size_t* innerLength) {
    // The headers are read as far as they go: a frame cut short behind them is still tunnelled.
    size_t ip = kAddresses;
    if (length < ip + 2) {
        return false;
    }
    uint16_t type = be16(data + ip);
    // One VLAN tag is stepped over, moving the IP header from byte 14 to 18. A second tag fails
    // the IPv4 test below.
    if (type == kTypeVlan && length >= ip + kVlanTag + 2) {
        ip += kVlanTag;
        type = be16(data + ip);
    }
    ip += 2;
    if (type != kTypeIpv4 || length < ip + kIpv4MinHeader || (data[ip] >> 4) != 4) {
        return false;
    }
    const size_t header = (size_t)(data[ip] & 0xF) * 4;
    const size_t total = be16(data + ip + 2);
    if (header < kIpv4MinHeader) {
        return false;
    }
    const size_t l4 = ip + header;
    // The outer total length cuts off padding behind the packet. A total shorter than the header
    // itself is not used, and the frame's end counts instead.
    const size_t end = total >= header ? std::min(length, ip + total) : length;
    const uint8_t protocol = data[ip + 9];
    size_t start = 0;
    if (protocol == kProtocolGre && l4 + kNvgreHeader <= end) {
        if (be16(data + l4 + 2) != kGreTransparentEthernet) {
            return false;
        }
        start = l4 + kNvgreHeader;  // the key field (VSID and flow id) is always there
    } else if (protocol == wire::kProtocolUdp && l4 + kUdpHeader <= end) {
        const uint16_t port = be16(data + l4 + 2);
        // A free entry holds 0, so a datagram to port 0 must be refused before the search or it
        // would match one.
        if (port == 0 || std::find(udpPorts, udpPorts + portCount, port) == udpPorts + portCount) {
            return false;
        }
        // The test above covered the UDP header alone, so this can lie past the end, which the
        // check below catches. A start equal to the end is accepted, with an inner length of 0.
        start = l4 + kUdpHeader + kVxlanHeader;
    } else {
        return false;
    }
    if (start > end) {
        return false;  // the tunnel header itself is cut
    }
    *at = start;
    *innerLength = end - start;
    return true;
}

uint32_t cloudFilterQueue(const std::vector<uint8_t>& element) {
    if (element.size() < kCloudQueueAt + 2) {
        return 0;
    }
    // Low byte first: bytes 0x05 0x01 name queue 0x0105, which is 261.
    return (uint32_t)(element[kCloudQueueAt] | element[kCloudQueueAt + 1] << 8);
}

}  // namespace hostsim::selk
