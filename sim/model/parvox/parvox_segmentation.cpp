// The simulated 10-gigabit MAC's TCP segmentation (parvox_segmentation.h).
#include "model/parvox/parvox_segmentation.h"

#include <algorithm>

#include "wire/frame_checksums.h"
#include "wire/ipsec_frame.h"

namespace hostsim::parvox {

namespace {

// Cuts one large TCP frame into wire-sized segments, following the lengths and flags of a context
// descriptor. Each segment starts as a copy of the original headers plus its slice of payload,
// then has its length, identification, sequence and flags patched. IPsec counters are advanced
// next and checksums come last, because they cover the bytes patched before them.
constexpr uint32_t kContextTcp = 1u << 11;
constexpr uint32_t kContextIpv4 = 1u << 10;
constexpr size_t kTcpSequenceAt = 4;
constexpr size_t kTcpFlagsAt = 13;
constexpr uint8_t kTcpFin = 0x01;
constexpr uint8_t kTcpPsh = 0x08;
constexpr uint8_t kTcpCwr = 0x80;
constexpr size_t kIpv4TotalLengthAt = 2;
constexpr size_t kIpv4IdAt = 4;
constexpr size_t kIpv6PayloadLengthAt = 4;

uint32_t be32(const uint8_t* at) {
    return (uint32_t)at[0] << 24 | (uint32_t)at[1] << 16 | (uint32_t)at[2] << 8 | at[3];
}
void putBe32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        at[i] = (uint8_t)(v >> (24 - 8 * i));
    }
}
uint16_t be16(const uint8_t* at) { return (uint16_t)(at[0] << 8 | at[1]); }
void putBe16(uint8_t* at, uint16_t v) {
    at[0] = (uint8_t)(v >> 8);
    at[1] = (uint8_t)v;
}

}  // namespace

std::vector<std::vector<uint8_t>> segmentFrame(std::vector<uint8_t> frame, const std::array<uint32_t, 4>& context) {
    std::vector<std::vector<uint8_t>> out;
    const size_t l2 = (context[0] >> 9) & 0x7F;
    const size_t l3 = context[0] & 0x1FF;
    const size_t l4 = (context[3] >> 8) & 0xFF;
    const size_t mss = context[3] >> 16;
    const size_t headers = l2 + l3 + l4;
    const bool ipv4 = (context[2] & kContextIpv4) != 0;
    // Frames that cannot be cut leave unchanged. The mss test also guards the loop, whose offset
    // would never advance with a step of 0.
    if ((context[2] & kContextTcp) == 0 || mss == 0 || l3 == 0 || l4 == 0 || frame.size() <= headers) {
        out.push_back(std::move(frame));
        return out;
    }
    const uint8_t* ip = frame.data() + l2;
    const uint8_t* tcp = ip + l3;
    const uint32_t sequence = be32(tcp + kTcpSequenceAt);
    const uint16_t id = be16(ip + kIpv4IdAt);
    const uint8_t flags = tcp[kTcpFlagsAt];
    const size_t payload = frame.size() - headers;
    // With 3000 payload bytes and an mss of 1460 the offsets are 0, 1460 and 2920, and the chunks
    // 1460, 1460 and 80.
    for (size_t offset = 0, n = 0; offset < payload; offset += mss, ++n) {
        const size_t chunk = std::min(mss, payload - offset);
        std::vector<uint8_t> s(frame.begin(), frame.begin() + (std::ptrdiff_t)headers);
        s.insert(s.end(), frame.begin() + (std::ptrdiff_t)(headers + offset),
                 frame.begin() + (std::ptrdiff_t)(headers + offset + chunk));
        uint8_t* sip = s.data() + l2;
        uint8_t* stcp = sip + l3;
        if (ipv4) {
            putBe16(sip + kIpv4TotalLengthAt, (uint16_t)(l3 + l4 + chunk));
            // The cast lets the identification wrap from 0xFFFF to 0.
            putBe16(sip + kIpv4IdAt, (uint16_t)(id + n));
        } else {
            putBe16(sip + kIpv6PayloadLengthAt, (uint16_t)(l4 + chunk));
        }
        // Unsigned addition wraps modulo 2^32, as TCP sequence numbers do.
        putBe32(stcp + kTcpSequenceAt, sequence + (uint32_t)offset);
        const bool last = offset + chunk == payload;
        uint8_t f = flags;
        if (!last) {
            // FIN and PSH apply to the end of the data, so an earlier segment must not carry them.
            f &= (uint8_t) ~(kTcpFin | kTcpPsh);
        }
        if (n != 0) {
            // CWR announces one window reduction; repeating it on later segments would signal it
            // again.
            f &= (uint8_t)~kTcpCwr;
        }
        stcp[kTcpFlagsAt] = f;
        (void)wire::advanceIpSecSegment(s, (uint32_t)n);
        const wire::FrameLayout layout = wire::tcpLayoutBehindIpSec(s.data(), s.size(), l2 + l3);
        // A checksum is inserted only where the layout parsed from the segment agrees with the
        // header offsets the context gave.
        if (layout.ipOffset == l2 && layout.ipv4) {
            wire::insertIpv4Checksum(s.data(), layout);
        }
        if (layout.l4Offset == l2 + l3) {
            wire::insertL4Checksum(s.data(), layout);
        }
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace hostsim::parvox
