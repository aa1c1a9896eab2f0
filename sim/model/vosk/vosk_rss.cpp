// Receive-side scaling of the simulated gigabit MAC (vosk_rss.h).
#include "model/vosk/vosk_rss.h"

#include "model/vosk/vosk_registers.h"
#include "wire/frame_checksums.h"
#include "wire/frame_hash.h"

namespace hostsim::vosk {

namespace {

constexpr size_t kIpv4AddressesAt = 12;  // source then destination address in the IPv4 header
constexpr size_t kIpv4TupleBytes = 12;   // two addresses and two ports
constexpr size_t kIpv4AddressBytes = 8;
constexpr uint32_t kRetaQueueMask = 0xF;

}  // namespace

RssResult rssOf(const std::function<uint32_t(uint32_t)>& reg, const uint8_t* data, size_t length, bool badHash) {
    RssResult r;
    const uint32_t mrqc = reg(kRegMrqc);
    if ((mrqc & kMrqcModeMask) != kMrqcModeRss) {
        return r;
    }
    const wire::FrameLayout layout = wire::layoutOf(data, length);
    if (!layout.ipv4) {
        return r;
    }
    uint8_t input[kIpv4TupleBytes];
    // Starts at the two addresses alone; the TCP branch widens it to 12 bytes when the ports join
    // in.
    size_t inputLength = kIpv4AddressBytes;
    for (size_t i = 0; i < kIpv4AddressBytes; ++i) {
        input[i] = data[layout.ipOffset + kIpv4AddressesAt + i];
    }
    // A TCP frame whose port hash is off, or whose TCP header was not located, falls through to
    // the address hash if that one is enabled.
    if (layout.protocol == wire::kProtocolTcp && layout.l4Offset != 0 && (mrqc & kMrqcHashTcpIpv4) != 0) {
        for (size_t i = 0; i < 4; ++i) {
            input[kIpv4AddressBytes + i] = data[layout.l4Offset + i];
        }
        inputLength = kIpv4TupleBytes;
        r.type = kRssTypeTcpIpv4;
    } else if ((mrqc & kMrqcHashIpv4) != 0) {
        r.type = kRssTypeIpv4;
    } else {
        return r;
    }
    uint8_t key[kRssKeyBytes];
    for (uint32_t i = 0; i < kRssKeyBytes; ++i) {
        // Key bytes come low byte first from their register: key byte 5 is bits 15..8 of the
        // second key register.
        key[i] = (uint8_t)(reg(kRegRssKey + 4 * (i / 4)) >> (8 * (i % 4)));
    }
    r.hash = wire::toeplitzHash(key, sizeof(key), input, inputLength) ^ (badHash ? 1u : 0u);
    const uint32_t entry = r.hash % kRetaEntries;
    // The shift binds tighter than the mask. Four entries share a register, so entry 6 is in the
    // second one at bits 23..16, of which the low four name the queue.
    r.queue = reg(kRegReta + 4 * (entry / 4)) >> (8 * (entry % 4)) & kRetaQueueMask;
    return r;
}

}  // namespace hostsim::vosk
