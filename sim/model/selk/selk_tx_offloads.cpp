// The simulated 40-gigabit adapter's transmit checksum insertion (selk_tx_offloads.h).
#include "model/selk/selk_tx_offloads.h"

#include <algorithm>

#include "wire/frame_checksums.h"
#include "wire/sctp_crc.h"

namespace hostsim::selk {

namespace {

// Carries out on an outgoing frame what its descriptor word asks for: segmentTx() cuts a TCP frame
// into segments and insertTxChecksums() makes the checksums. The segments come out with the
// checksum bytes of the original frame although their lengths and sequence numbers have changed,
// so the checksums have to be made afterwards, on each segment.
constexpr size_t kIpv4MinHeader = 20;
constexpr size_t kIpv6Header = 40;
constexpr size_t kTcpHeader = 20;
constexpr size_t kUdpHeader = 8;

uint16_t be16(const uint8_t* p) { return (uint16_t)(p[0] << 8 | p[1]); }

void put16(uint8_t* p, size_t v) {
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

constexpr uint8_t kTcpFinPush = 0x09;

}  // namespace

std::vector<std::vector<uint8_t>> segmentTx(std::vector<uint8_t> frame, uint64_t word, uint32_t segmentSize) {
    const size_t ipAt = (size_t)((word >> kTxMacLengthShift) & kTxLengthMask) * 2;
    const size_t ipLength = (size_t)((word >> kTxIpLengthShift) & kTxLengthMask) * 4;
    const size_t tcpLength = (size_t)((word >> kTxL4LengthShift) & kTxL4LengthMask) * 4;
    const uint64_t ipType = (word >> kTxIpTypeShift) & kTxIpTypeMask;
    const size_t headers = ipAt + ipLength + tcpLength;
    const bool tcp = ((word >> kTxL4TypeShift) & kTxL4TypeMask) == kTxL4Tcp;
    std::vector<std::vector<uint8_t>> out;
    // A frame with no payload behind its headers also leaves whole. Past this test the TCP header
    // has at least 20 bytes and lies in the frame, which the fixed offsets read below rely on.
    if (segmentSize == 0 || !tcp || ipType == 0 || tcpLength < kTcpHeader || headers >= frame.size()) {
        out.push_back(std::move(frame));
        return out;
    }
    const bool ipv4 = ipType != kTxIpTypeIpv6;
    const uint8_t* first = frame.data();
    uint32_t sequence = (uint32_t)first[ipAt + ipLength + 4] << 24 | (uint32_t)first[ipAt + ipLength + 5] << 16 |
                        (uint32_t)first[ipAt + ipLength + 6] << 8 | first[ipAt + ipLength + 7];
    const uint16_t id = be16(first + ipAt + 4);
    const uint8_t flags = first[ipAt + ipLength + 13];
    // With 54 header bytes, a 3054-byte frame and a segment size of 1460, the chunks are 1460,
    // 1460 and 80 bytes, starting at 54, 1514 and 2974.
    for (size_t at = headers, i = 0; at < frame.size(); at += segmentSize, ++i) {
        const size_t chunk = std::min<size_t>(segmentSize, frame.size() - at);
        std::vector<uint8_t> segment(first, first + headers);
        segment.insert(segment.end(), first + at, first + at + chunk);
        uint8_t* ip = segment.data() + ipAt;
        uint8_t* th = ip + ipLength;
        if (ipv4) {
            put16(ip + 2, ipLength + tcpLength + chunk);
            // The identification wraps at 16 bits: 0xFFFF is followed by 0.
            put16(ip + 4, (uint16_t)(id + i));
        } else {
            // The IPv6 length field leaves out the fixed 40-byte header but counts extension
            // headers, hence the subtraction.
            put16(ip + 4, ipLength - kIpv6Header + tcpLength + chunk);
        }
        th[4] = (uint8_t)(sequence >> 24);
        th[5] = (uint8_t)(sequence >> 16);
        th[6] = (uint8_t)(sequence >> 8);
        th[7] = (uint8_t)sequence;
        // Flags of 0x19 become 0x10 on every segment but the last, so the receiver does not see
        // the stream end early.
        th[13] = at + chunk < frame.size() ? (uint8_t)(flags & ~kTcpFinPush) : flags;
        sequence += (uint32_t)chunk;
        out.push_back(std::move(segment));
    }
    return out;
}

void insertTxChecksums(std::vector<uint8_t>& frame, uint64_t word, bool ignore) {
    const uint64_t ipType = (word >> kTxIpTypeShift) & kTxIpTypeMask;
    const uint64_t l4Type = (word >> kTxL4TypeShift) & kTxL4TypeMask;
    if (ignore) {
        return;
    }
    wire::FrameLayout layout;
    layout.ipOffset = (size_t)((word >> kTxMacLengthShift) & kTxLengthMask) * 2;
    layout.ipHeaderLength = (size_t)((word >> kTxIpLengthShift) & kTxLengthMask) * 4;
    // This comes before the IP type test because the CRC is made even when that type is 0.
    if (l4Type == kTxL4Sctp) {
        // The CRC goes into the SCTP packet that starts where the descriptor's lengths say.
        size_t sctp = 0;
        size_t sctpLength = 0;
        // The packet found in the frame must start where the word puts it; otherwise no CRC is
        // written.
        if (wire::sctpSpan(frame.data(), frame.size(), &sctp, &sctpLength) &&
            sctp == layout.ipOffset + layout.ipHeaderLength) {
            wire::putSctpCrc(frame.data() + sctp + wire::kSctpCrcAt, wire::sctpCrc(frame.data() + sctp, sctpLength));
        }
    }
    if (ipType == 0) {
        return;
    }
    layout.ipv4 = ipType != kTxIpTypeIpv6;
    const size_t at = layout.ipOffset;
    const size_t minimum = layout.ipv4 ? kIpv4MinHeader : kIpv6Header;
    // The protocol and length bytes are read right after this, so the whole IP header must lie in
    // the frame first.
    if (layout.ipHeaderLength < minimum || at + layout.ipHeaderLength > frame.size()) {
        return;
    }
    const uint8_t* ip = frame.data() + at;
    layout.protocol = layout.ipv4 ? ip[9] : ip[6];
    // Taking the length from the IP header keeps padding at the frame's end out of the L4
    // checksum. The IPv4 field includes its header, the IPv6 one does not, so 40 is added there.
    const size_t total = layout.ipv4 ? be16(ip + 2) : kIpv6Header + be16(ip + 4);
    // Made before the L4 checks, so a frame whose L4 part does not fit still gets its header
    // checksum.
    if (ipType == kTxIpTypeIpv4Checksum) {
        wire::insertIpv4Checksum(frame.data(), layout);
    }
    // SCTP and no L4 type both give 0 and stop here, the CRC being done already.
    const size_t need = l4Type == kTxL4Tcp ? kTcpHeader : l4Type == kTxL4Udp ? kUdpHeader : 0;
    if (need == 0 || total < layout.ipHeaderLength + need || at + total > frame.size()) {
        return;
    }
    // The checksum goes where the descriptor's L4 type has it, whatever the IP header says.
    layout.protocol = l4Type == kTxL4Tcp ? wire::kProtocolTcp : wire::kProtocolUdp;
    layout.l4Offset = at + layout.ipHeaderLength;
    // An IPv4 total of 1500 with a 20-byte header leaves 1480 bytes to sum.
    layout.l4Length = total - layout.ipHeaderLength;
    wire::insertL4Checksum(frame.data(), layout);
}

}  // namespace hostsim::selk
