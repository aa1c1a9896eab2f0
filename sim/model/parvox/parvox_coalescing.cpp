// Receive-side coalescing of the simulated 10-gigabit MAC (parvox_coalescing.h).
#include "model/parvox/parvox_coalescing.h"

#include <algorithm>

#include "wire/frame_bytes.h"
#include "wire/frame_checksums.h"

namespace hostsim::parvox {

namespace {

constexpr uint32_t kThrottleLow = 0x820;
constexpr uint32_t kThrottleLowVectors = 24;
constexpr uint32_t kThrottleHigh = 0x122A0;
constexpr uint32_t kThrottleVectors = 64;
constexpr uint16_t kTcpFin = 0x01;
constexpr uint16_t kTcpPsh = 0x08;
constexpr uint16_t kTcpAck = 0x10;
constexpr uint16_t kTcpFlags = 0x3F;
constexpr size_t kIpTotalLengthAt = 2;
constexpr size_t kIpChecksumAt = 10;

void put16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

}  // namespace

bool isInterruptThrottle(uint32_t offset) {
    if (offset % 4 != 0) {
        return false;
    }
    if (offset >= kThrottleLow && offset < kThrottleLow + 4 * kThrottleLowVectors) {
        return true;
    }
    // The high bank is addressed as if vector 0 lay at its base, so its first 24 slots are not
    // accepted: vector 24 sits at 0x122A0 + 96 = 0x12300, and the range ends before 0x123A0.
    const uint32_t first = kThrottleHigh + 4 * kThrottleLowVectors;
    return offset >= first && offset < kThrottleHigh + 4 * kThrottleVectors;
}

TcpSegment tcpSegmentOf(const uint8_t* data, size_t length) {
    TcpSegment s;
    const wire::FrameLayout l = wire::layoutOf(data, length);
    if (l.ipOffset == 0 || !l.ipv4 || l.protocol != wire::kProtocolTcp || l.l4Offset == 0) {
        return s;
    }
    const uint8_t* tcp = data + l.l4Offset;
    // The upper nibble counts 32-bit words: a byte of 0x50 gives 5 * 4 = 20 header bytes.
    const size_t header = (size_t)(tcp[12] >> 4) * 4;
    const uint16_t flags = wire::be16(tcp + 12) & kTcpFlags;
    // Turning away a header that reaches the segment's end leaves at least one payload byte, so
    // the subtraction for payloadLength cannot wrap.
    if (header < 20 || header >= l.l4Length || (flags & ~(kTcpAck | kTcpPsh | kTcpFin)) != 0) {
        return s;
    }
    s.valid = true;
    s.closes = (flags & (kTcpPsh | kTcpFin)) != 0;
    s.source = wire::be32(data + l.ipOffset + 12);
    s.destination = wire::be32(data + l.ipOffset + 16);
    s.sourcePort = wire::be16(tcp);
    s.destinationPort = wire::be16(tcp + 2);
    s.sequence = wire::be32(tcp + 4);
    s.ipAt = l.ipOffset;
    s.payloadAt = l.l4Offset + header;
    s.payloadLength = l.l4Length - header;
    return s;
}

// The pointer leads into open_, so it holds only until the next call that opens, closes or resets
// coalescings.
OpenCoalescing* ReceiveCoalescing::find(uint32_t queue, const TcpSegment& s) {
    for (OpenCoalescing& o : open_) {
        if (o.queue == queue && o.first.source == s.source && o.first.destination == s.destination &&
            o.first.sourcePort == s.sourcePort && o.first.destinationPort == s.destinationPort) {
            return &o;
        }
    }
    return nullptr;
}

bool ReceiveCoalescing::continues(const OpenCoalescing& open, const TcpSegment& s, size_t room) {
    // The sequence must match exactly, so a repeated segment and one after a gap both fail. The
    // room counts the headers too: a frame of 1514 bytes plus 1460 of payload needs 2974.
    return s.sequence == open.nextSequence && open.frame.size() + s.payloadLength <= room;
}

// Relies on the caller having asked continues() first; neither order nor room is checked here.
void ReceiveCoalescing::append(OpenCoalescing& open, const uint8_t* data, const TcpSegment& s) {
    open.frame.insert(open.frame.end(), data + s.payloadAt, data + s.payloadAt + s.payloadLength);
    // Unsigned arithmetic wraps at 2^32, as TCP sequence numbers do.
    open.nextSequence += (uint32_t)s.payloadLength;
    open.segments++;
    // Taken after the insert, which may move the frame's bytes to new storage.
    uint8_t* ip = open.frame.data() + open.first.ipAt;
    // The total length starts at the IP header: 2974 frame bytes with the header at 14 give 2960.
    put16(ip + kIpTotalLengthAt, (uint16_t)(open.frame.size() - open.first.ipAt));
    // The IPv4 header sum is defined with its own checksum field as zero.
    put16(ip + kIpChecksumAt, 0);
    wire::insertIpv4Checksum(open.frame.data(), wire::layoutOf(open.frame.data(), open.frame.size()));
}

OpenCoalescing& ReceiveCoalescing::open(uint32_t queue, const TcpSegment& s, const uint8_t* data, size_t length,
                                        uint64_t descriptor, uint64_t buffer) {
    OpenCoalescing o;
    o.queue = queue;
    o.first = s;
    o.nextSequence = s.sequence + (uint32_t)s.payloadLength;
    o.descriptor = descriptor;
    o.buffer = buffer;
    // A frame padded behind its datagram keeps its data alone.
    o.frame.assign(data, data + std::min(length, s.payloadAt + s.payloadLength));
    o.segments = 1;
    // Adding at the end keeps open_ in order of age. An earlier coalescing of the same flow must
    // be closed before, as find() returns the first match.
    open_.push_back(std::move(o));
    return open_.back();
}

std::vector<OpenCoalescing> ReceiveCoalescing::close(uint32_t queue, bool all) {
    std::vector<OpenCoalescing> closed;
    std::vector<OpenCoalescing> kept;
    for (OpenCoalescing& o : open_) {
        (all || o.queue == queue ? closed : kept).push_back(std::move(o));
    }
    open_ = std::move(kept);
    return closed;
}

OpenCoalescing ReceiveCoalescing::close(const OpenCoalescing& open) {
    for (size_t i = 0; i < open_.size(); ++i) {
        // Matched by address, not by content: the argument must be an element of open_, and a copy
        // yields an empty result with no segments. After a match the caller's reference no longer
        // names the coalescing taken out.
        if (&open_[i] == &open) {
            OpenCoalescing o = std::move(open_[i]);
            open_.erase(open_.begin() + (std::ptrdiff_t)i);
            return o;
        }
    }
    return OpenCoalescing{};
}

}  // namespace hostsim::parvox
