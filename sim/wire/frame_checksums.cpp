// IP, TCP and UDP checksums of the frames a simulated MAC offloads.
#include "wire/frame_checksums.h"

namespace hostsim::wire {

namespace {

// Finds the IP and TCP or UDP headers in a raw Ethernet frame, then checks or writes the checksums
// at the places found. The layout functions do the bounds checks; the checksum functions take the
// offsets as given, so a layout must belong to the same frame bytes. Where the layout has no IPv4
// header or no L4 segment, the matching check answers true and the matching insert changes
// nothing.
constexpr size_t kAddresses = 12;
constexpr uint16_t kTypeVlan = 0x8100;
constexpr uint16_t kTypeIpv4 = 0x0800;
constexpr uint16_t kTypeIpv6 = 0x86DD;
constexpr size_t kIpv6Header = 40;
constexpr size_t kTcpHeader = 20;
constexpr uint8_t kProtocolEsp = 50;
constexpr uint8_t kProtocolAh = 51;

uint16_t be16(const uint8_t* p) { return (uint16_t)(p[0] << 8 | p[1]); }

// Adds big-endian 16-bit words; an odd last byte counts as the high half of a word. Carries
// collect in the upper 16 bits until fold: 64 KiB of data adds less than 2^31, so they are not
// lost.
uint32_t sum(const uint8_t* p, size_t n, uint32_t acc = 0) {
    for (size_t i = 0; i + 1 < n; i += 2) {
        acc += be16(p + i);
    }
    if ((n & 1) != 0) {
        acc += (uint32_t)p[n - 1] << 8;
    }
    return acc;
}

uint16_t fold(uint32_t acc) {
    // One pass can produce a new carry: 0x1FFFF becomes 0x10000, then 1.
    while ((acc >> 16) != 0) {
        acc = (acc & 0xFFFF) + (acc >> 16);
    }
    return (uint16_t)acc;
}

// The pseudo header's sum for the frame's L4 segment.
uint32_t pseudo(const uint8_t* data, const FrameLayout& l) {
    const uint8_t* ip = data + l.ipOffset;
    uint32_t acc = l.ipv4 ? sum(ip + 12, 8) : sum(ip + 8, 32);
    return acc + l.protocol + (uint32_t)l.l4Length;
}

size_t checksumField(const FrameLayout& l) { return l.protocol == kProtocolTcp ? 16 : 6; }

}  // namespace

FrameLayout layoutOf(const uint8_t* data, size_t length) {
    FrameLayout l;
    size_t at = kAddresses;
    if (length < at + 2) {
        return l;
    }
    uint16_t type = be16(data + at);
    if (type == kTypeVlan && length >= at + 6) {
        l.vlan = true;
        at += 4;
        type = be16(data + at);
    }
    at += 2;
    size_t total = 0;
    if (type == kTypeIpv4 && length >= at + 20 && (data[at] >> 4) == 4) {
        l.ipv4 = true;
        l.ipHeaderLength = (size_t)(data[at] & 0xF) * 4;
        total = be16(data + at + 2);
        l.protocol = data[at + 9];
        if (l.ipHeaderLength < 20 || total < l.ipHeaderLength || at + total > length) {
            return {};
        }
        // The mask covers the more-fragments bit and the fragment offset, but not don't-fragment
        // (0x4000). An L4 checksum spans the whole datagram, so one fragment is not enough to
        // check it.
        if ((be16(data + at + 6) & 0x3FFF) != 0) {
            l.ipOffset = at;  // a fragment: the IP header alone
            return l;
        }
    } else if (type == kTypeIpv6 && length >= at + kIpv6Header && (data[at] >> 4) == 6) {
        l.ipHeaderLength = kIpv6Header;
        total = kIpv6Header + be16(data + at + 4);
        l.protocol = data[at + 6];
        if (at + total > length) {
            return {};
        }
    } else {
        return l;
    }
    l.ipOffset = at;
    const size_t l4 = at + l.ipHeaderLength;
    const size_t need = l.protocol == kProtocolTcp ? 20 : l.protocol == kProtocolUdp ? 8 : 0;
    if (need != 0 && at + total >= l4 + need) {
        l.l4Offset = l4;
        // Measured by the IP header's length, which keeps Ethernet padding out: a total of 40 with
        // a 20-byte header gives 20, even in a 60-byte frame.
        l.l4Length = at + total - l4;
    }
    return l;
}

FrameLayout tcpLayoutBehindIpSec(const uint8_t* data, size_t length, size_t tcpOffset) {
    FrameLayout l = layoutOf(data, length);
    if (l.ipOffset == 0 || l.l4Offset != 0 || (l.protocol != kProtocolEsp && l.protocol != kProtocolAh)) {
        return l;
    }
    const uint8_t* ip = data + l.ipOffset;
    const size_t end = l.ipOffset + (l.ipv4 ? be16(ip + 2) : kIpv6Header + be16(ip + 4));
    // The caller supplies tcpOffset, so it must lie behind the IP header and leave 20 bytes before
    // the datagram's end.
    if ((l.ipv4 && (be16(ip + 6) & 0x3FFF) != 0) || tcpOffset < l.ipOffset + l.ipHeaderLength ||
        end < tcpOffset + kTcpHeader) {
        return l;
    }
    l.protocol = kProtocolTcp;
    l.l4Offset = tcpOffset;
    l.l4Length = end - tcpOffset;
    return l;
}

bool ipv4ChecksumGood(const uint8_t* data, const FrameLayout& l) {
    return !l.ipv4 || fold(sum(data + l.ipOffset, l.ipHeaderLength)) == 0xFFFF;
}

bool l4ChecksumGood(const uint8_t* data, const FrameLayout& l) {
    if (l.l4Offset == 0) {
        return true;
    }
    if (l.protocol == kProtocolUdp && l.ipv4 && be16(data + l.l4Offset + 6) == 0) {
        return true;
    }
    // The stored checksum is part of the sum, so an intact segment folds to all ones.
    return fold(sum(data + l.l4Offset, l.l4Length, pseudo(data, l))) == 0xFFFF;
}

void insertIpv4Checksum(uint8_t* data, const FrameLayout& l) {
    if (!l.ipv4) {
        return;
    }
    uint8_t* ip = data + l.ipOffset;
    ip[10] = ip[11] = 0;
    const uint16_t c = (uint16_t)~fold(sum(ip, l.ipHeaderLength));
    ip[10] = (uint8_t)(c >> 8);
    ip[11] = (uint8_t)c;
}

void insertL4Checksum(uint8_t* data, const FrameLayout& l) {
    if (l.l4Offset == 0) {
        return;
    }
    uint8_t* field = data + l.l4Offset + checksumField(l);
    // Cleared first, since the sum runs over this field too and an old value would spoil it.
    field[0] = field[1] = 0;
    uint16_t c = (uint16_t)~fold(sum(data + l.l4Offset, l.l4Length, pseudo(data, l)));
    if (c == 0 && l.protocol == kProtocolUdp) {
        c = 0xFFFF;  // UDP sends a computed 0 as all ones
    }
    field[0] = (uint8_t)(c >> 8);
    field[1] = (uint8_t)c;
}

}  // namespace hostsim::wire
