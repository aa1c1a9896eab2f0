// The SCTP CRC of the frames a simulated MAC offloads (sctp_crc.h).
#include "wire/sctp_crc.h"

#include <algorithm>
#include <vector>

namespace hostsim::wire {

namespace {

// Locates the SCTP packet in an Ethernet frame and computes, reads and writes its CRC-32C.
// sctpSpan gives the offset and length that sctpCrc takes, while storedSctpCrc and putSctpCrc work
// on the field itself, kSctpCrcAt bytes into the packet.
constexpr size_t kSctpHeader = 12;
constexpr size_t kIpv6Header = 40;
constexpr size_t kEthernetHeader = 14;
constexpr size_t kVlanTag = 4;
constexpr uint16_t kEtherTypeVlan = 0x8100;
constexpr uint16_t kEtherTypeIpv4 = 0x0800;
constexpr uint16_t kEtherTypeIpv6 = 0x86DD;

uint16_t be16(const uint8_t* at) { return (uint16_t)(at[0] << 8 | at[1]); }

}  // namespace

uint32_t crc32c(const uint8_t* data, size_t length) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b) {
            // The subtraction gives all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied without a branch.
            crc = (crc >> 1) ^ (0x82F63B78u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

bool sctpSpan(const uint8_t* f, size_t frameLength, size_t* at, size_t* length) {
    size_t ip = kEthernetHeader;
    if (frameLength < ip) {
        return false;
    }
    uint16_t type = be16(f + ip - 2);
    // One tag is stepped over; behind a second one the type is still 0x8100 and the frame is
    // refused below.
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
    // The IP length leaves out Ethernet padding: a 60-byte untagged frame with an IPv4 total of 36
    // ends at 50, not 60. A total beyond the frame is cut to the frame.
    const size_t end = std::min(frameLength, ip + total);
    // An IPv4 header length field below 5 words is refused here.
    if (header < 20 || end < ip + header + kSctpHeader) {
        return false;
    }
    *at = ip + header;
    *length = end - *at;
    return true;
}

uint32_t sctpCrc(const uint8_t* sctp, size_t length) {
    if (length < kSctpCrcAt + 4) {
        return 0;
    }
    // Zeroing the field in a copy leaves the caller's packet as it was.
    std::vector<uint8_t> copy(sctp, sctp + length);
    std::fill(copy.begin() + kSctpCrcAt, copy.begin() + kSctpCrcAt + 4, 0);
    return crc32c(copy.data(), copy.size());
}

uint32_t storedSctpCrc(const uint8_t* at) {
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

void putSctpCrc(uint8_t* at, uint32_t crc) {
    for (int i = 0; i < 4; ++i) {
        at[i] = (uint8_t)(crc >> (8 * i));  // low byte first
    }
}

}  // namespace hostsim::wire
