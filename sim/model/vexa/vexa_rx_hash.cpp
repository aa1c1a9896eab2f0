// The receive-side hash of the simulated 100-gigabit adapter (vexa_rx_hash.h).
#include "model/vexa/vexa_rx_hash.h"

#include "model/vexa/vexa_ddp_firmware.h"
#include "model/vexa/vexa_ddp_package.h"

namespace hostsim::vexa {

namespace {

constexpr uint16_t kTypeQinQ = 0x88A8;
constexpr uint16_t kTypeIpv4 = 0x0800;
constexpr uint16_t kTypeIpv6 = 0x86DD;
constexpr uint16_t kTypeArp = 0x0806;
constexpr uint8_t kProtoIcmp = 1;
constexpr uint8_t kProtoTcp = 6;
constexpr uint8_t kProtoUdp = 17;
constexpr uint8_t kProtoFragment = 44;
constexpr uint8_t kProtoIcmpv6 = 58;
constexpr uint8_t kProtoSctp = 132;
constexpr uint16_t kIpv4MoreFragments = 0x2000;
constexpr uint16_t kIpv4FragmentOffset = 0x1FFF;
constexpr size_t kEthernetTypeAt = 12;
constexpr size_t kIpv4Header = 20;
constexpr size_t kIpv6Header = 40;

// Reads big-endian without a bounds check, so the caller must know that at + 1 lies inside the
// frame.
uint16_t be16(const std::vector<uint8_t>& f, size_t at) { return (uint16_t)(f[at] << 8 | f[at + 1]); }

}  // namespace

uint16_t packetTypeOf(const std::vector<uint8_t>& frame) {
    size_t at = kEthernetTypeAt;
    // Each tag, in any number and of either kind, moves the type field by 4: one tag puts the
    // EtherType at 16 and layer 3 at 18. A tag cut short by the end of the frame is not skipped;
    // its own type then matches nothing below and the frame ends as plain MAC payload.
    while (at + 4 <= frame.size() && (be16(frame, at) == kEtherTypeVlan || be16(frame, at) == kTypeQinQ)) {
        at += 4;
    }
    if (at + 2 > frame.size()) {
        return kPtypeMacPay;
    }
    const uint16_t type = be16(frame, at);
    const size_t l3 = at + 2;
    if (type == kTypeArp) {
        return kPtypeArp;
    }
    if (type == kTypeIpv4 && l3 + kIpv4Header <= frame.size()) {
        // The don't-fragment bit (0x4000) is outside both masks, so it does not make a fragment. A
        // first fragment does count as one, through its more-fragments bit, although its offset is
        // 0.
        if ((be16(frame, l3 + 6) & (kIpv4MoreFragments | kIpv4FragmentOffset)) != 0) {
            return kPtypeIpv4Frag;
        }
        switch (frame[l3 + 9]) {
        case kProtoUdp: return kPtypeIpv4Udp;
        case kProtoTcp: return kPtypeIpv4Tcp;
        case kProtoSctp: return kPtypeIpv4Sctp;
        case kProtoIcmp: return kPtypeIpv4Icmp;
        default: return kPtypeIpv4Pay;
        }
    }
    if (type == kTypeIpv6 && l3 + kIpv6Header <= frame.size()) {
        // Looks at the first next-header value only; a frame with another extension header in
        // front of its TCP or UDP is classed as other payload.
        switch (frame[l3 + 6]) {
        case kProtoFragment: return kPtypeIpv6Frag;
        case kProtoUdp: return kPtypeIpv6Udp;
        case kProtoTcp: return kPtypeIpv6Tcp;
        case kProtoSctp: return kPtypeIpv6Sctp;
        case kProtoIcmpv6: return kPtypeIpv6Icmp;
        default: return kPtypeIpv6Pay;
        }
    }
    return kPtypeMacPay;
}

uint32_t rxHash(const DdpEngine& ddp, uint16_t vsi, const std::vector<uint8_t>& frame) {
    const int profile = ddp.profileFor(kHashBlock, vsi, packetTypeOf(frame));
    if (profile < 0) {
        return 0;
    }
    const std::vector<uint8_t> words = ddp.extraction(kHashBlock, (uint16_t)profile);
    // flowHash() receives a bare pointer and a word count, so a list shorter than 4 bytes per word
    // has to stop here.
    if (words.size() < 4 * kDdpHashWords) {
        return 0;
    }
    return DdpEngine::flowHash(frame, words.data(), kDdpHashWords);
}

}  // namespace hostsim::vexa
