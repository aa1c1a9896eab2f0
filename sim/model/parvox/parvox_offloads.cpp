// The simulated 10-gigabit MAC's checksum offloads (parvox_offloads.h).
#include "model/parvox/parvox_offloads.h"

#include <algorithm>

#include "wire/frame_checksums.h"

namespace hostsim::parvox {

namespace {

constexpr uint32_t kContextSctp = 1u << 12;
constexpr uint32_t kInsertIpChecksum = 1u << 8;
constexpr uint32_t kInsertL4Checksum = 1u << 9;
constexpr uint8_t kProtocolSctp = 132;
constexpr size_t kSctpHeader = 12;
constexpr size_t kSctpCrcAt = 8;
constexpr size_t kIpv6Header = 40;
constexpr size_t kEthernetHeader = 14;
constexpr size_t kVlanTag = 4;
constexpr uint16_t kEtherTypeVlan = 0x8100;
constexpr uint16_t kEtherTypeIpv4 = 0x0800;
constexpr uint16_t kEtherTypeIpv6 = 0x86DD;

uint16_t be16(const uint8_t* at) { return (uint16_t)(at[0] << 8 | at[1]); }

void putCrc(uint8_t* at, uint32_t crc) {
    for (int i = 0; i < 4; ++i) {
        at[i] = (uint8_t)(crc >> (8 * i));  // low byte first
    }
}

uint32_t storedCrc(const uint8_t* at) {
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

// The CRC-32C of an SCTP packet whose CRC field counts as zero.
uint32_t sctpCrc(const uint8_t* sctp, size_t length) {
    std::vector<uint8_t> copy(sctp, sctp + length);
    if (copy.size() < kSctpCrcAt + 4) {
        return 0;
    }
    std::fill(copy.begin() + kSctpCrcAt, copy.begin() + kSctpCrcAt + 4, 0);
    return crc32c(copy.data(), copy.size());
}

// Where a frame's SCTP packet is and how long, up to the frame's end (false when it holds
// none): after an optional VLAN tag, an IPv4 or IPv6 header.
bool sctpSpan(const uint8_t* f, size_t frameLength, size_t* at, size_t* length) {
    size_t ip = kEthernetHeader;
    if (frameLength < ip) {
        return false;
    }
    uint16_t type = be16(f + ip - 2);
    if (type == kEtherTypeVlan && frameLength >= ip + kVlanTag) {
        ip += kVlanTag;
        type = be16(f + ip - 2);
    }
    size_t header = 0;
    size_t total = 0;
    if (type == kEtherTypeIpv4 && frameLength >= ip + 20 && f[ip + 9] == kProtocolSctp) {
        header = (size_t)(f[ip] & 0x0F) * 4;
        total = be16(f + ip + 2);
    } else if (type == kEtherTypeIpv6 && frameLength >= ip + kIpv6Header && f[ip + 6] == kProtocolSctp) {
        header = kIpv6Header;
        total = kIpv6Header + be16(f + ip + 4);
    } else {
        return false;
    }
    const size_t end = std::min(frameLength, ip + total);
    if (header < 20 || end < ip + header + kSctpHeader) {
        return false;
    }
    *at = ip + header;
    *length = end - *at;
    return true;
}

}  // namespace

uint32_t crc32c(const uint8_t* data, size_t length) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b) {
            crc = (crc >> 1) ^ (0x82F63B78u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void TransmitOffloads::context(const std::array<uint32_t, 4>& dwords) {
    context_ = dwords;
    haveContext_ = true;
}

void TransmitOffloads::data(uint32_t /*dword2*/, uint32_t dword3) {
    if (first_) {
        options_ = dword3 & (kInsertIpChecksum | kInsertL4Checksum);
        first_ = false;
    }
}

void TransmitOffloads::finish(std::vector<uint8_t>& frame, bool ignored) {
    const uint32_t options = options_;
    first_ = true;
    options_ = 0;
    if (ignored || !haveContext_ || options == 0) {
        return;
    }
    const size_t l2 = (context_[0] >> 9) & 0x7F;
    size_t at = 0;
    size_t length = 0;
    if ((context_[2] & kContextSctp) != 0) {
        if ((options & kInsertL4Checksum) != 0 && sctpSpan(frame.data(), frame.size(), &at, &length) &&
            at == l2 + (context_[0] & 0x1FF)) {
            putCrc(frame.data() + at + kSctpCrcAt, sctpCrc(frame.data() + at, length));
        }
        return;
    }
    // The frame's own headers where the context says where they are.
    const wire::FrameLayout layout = wire::layoutOf(frame.data(), frame.size());
    if (layout.ipOffset == 0 || layout.ipOffset != l2) {
        return;  // the context describes other frames: the MAC inserts nothing
    }
    if ((options & kInsertIpChecksum) != 0 && layout.ipv4) {
        wire::insertIpv4Checksum(frame.data(), layout);
    }
    if ((options & kInsertL4Checksum) != 0 && layout.l4Offset != 0) {
        wire::insertL4Checksum(frame.data(), layout);
    }
}

ReceiveChecks checkReceived(const uint8_t* f, size_t length) {
    ReceiveChecks out;
    const wire::FrameLayout layout = wire::layoutOf(f, length);
    if (layout.ipOffset != 0 && layout.ipv4) {
        out.legacyStatus |= kRxLegacyIpChecked;
        out.advanced |= kRxAdvancedIpChecked;
        if (!wire::ipv4ChecksumGood(f, layout)) {
            out.legacyErrors |= kRxLegacyIpError;
            out.advanced |= kRxAdvancedIpError;
        }
    }
    size_t at = 0;
    size_t sctpLength = 0;
    if (sctpSpan(f, length, &at, &sctpLength)) {
        const uint8_t* sctp = f + at;
        out.advanced |= kRxAdvancedSctpChecked;
        if (sctpCrc(sctp, sctpLength) != storedCrc(sctp + kSctpCrcAt)) {
            out.advanced |= kRxAdvancedL4Error;
        }
    }
    return out;
}

}  // namespace hostsim::parvox
