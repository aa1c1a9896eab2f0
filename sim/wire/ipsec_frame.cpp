// IPsec on a frame (ipsec_frame.h).
#include "wire/ipsec_frame.h"

#include <cstring>

#include "wire/frame_bytes.h"

namespace hostsim::wire {

namespace {

// Protects and checks IPv4 frames that already carry an ESP or AH header, using AES-GCM.
// findIpSecHeader proves the bounds once, and the other functions rely on its offsets. For a run
// of segments, advanceIpSecSegment has to come before protectIpSec, because the tag depends on the
// sequence number and IV it changes. checkIpSec must build the same nonce and additional data as
// protectIpSec, or intact frames would fail.
constexpr size_t kEthernetHeader = 14;
constexpr uint16_t kVlanType = 0x8100;
constexpr uint16_t kIpv4Type = 0x0800;
constexpr uint8_t kProtocolEsp = 50;
constexpr uint8_t kProtocolAh = 51;
constexpr size_t kEspHeader = 16;  // SPI, sequence number, IV
constexpr size_t kAhHeader = 36;
constexpr size_t kAhIv = 12;
constexpr size_t kAhIcv = 20;
constexpr size_t kIvBytes = 8;

// The 12 bytes are the association's salt followed by the frame's 8-byte IV, so the salt may take
// no more than 4.
GcmNonce nonceOf(const IpSecAssociation& sa, const uint8_t* iv) {
    GcmNonce nonce{};
    std::memcpy(nonce.data(), sa.salt.data(), sa.salt.size());
    std::memcpy(nonce.data() + sa.salt.size(), iv, kIvBytes);
    return nonce;
}

// The AH form's additional data: the datagram with the mutable fields and the ICV as zero.
std::vector<uint8_t> ahAdditionalData(const std::vector<uint8_t>& frame, const IpSecHeader& h) {
    // A copy, so the frame keeps its real values. Both directions zero the same fields, so a
    // router may lower the time to live without breaking the tag.
    std::vector<uint8_t> aad(frame.begin() + (std::ptrdiff_t)h.ip, frame.begin() + (std::ptrdiff_t)h.end);
    aad[1] = 0;                 // type of service
    aad[6] = aad[7] = 0;        // flags and fragment offset
    aad[8] = 0;                 // time to live
    aad[10] = aad[11] = 0;      // header checksum
    std::memset(aad.data() + (h.security - h.ip) + kAhIcv, 0, kIpSecIcvBytes);
    return aad;
}

// Encrypted and authenticated-only ESP look alike in the header; only the association tells them
// apart.
bool matches(const IpSecHeader& h, const IpSecAssociation& sa) {
    return h.esp == (sa.protocol != IpSecProtocol::Ah);
}

}  // namespace

bool findIpSecHeader(const std::vector<uint8_t>& frame, IpSecHeader* header) {
    size_t ip = kEthernetHeader;
    if (frame.size() < ip) {
        return false;
    }
    uint16_t type = be16(frame.data() + 12);
    if (type == kVlanType && frame.size() >= ip + 4) {
        type = be16(frame.data() + 16);
        ip += 4;
    }
    if (type != kIpv4Type || frame.size() < ip + 20 || (frame[ip] >> 4) != 4) {
        return false;
    }
    const size_t ihl = (size_t)(frame[ip] & 0x0F) * 4;
    const size_t end = ip + be16(frame.data() + ip + 2);
    const uint8_t protocol = frame[ip + 9];
    if (ihl < 20 || end > frame.size() || (protocol != kProtocolEsp && protocol != kProtocolAh)) {
        return false;
    }
    IpSecHeader h;
    h.ip = ip;
    h.security = ip + ihl;
    h.end = end;
    h.esp = protocol == kProtocolEsp;
    // This minimum keeps the later length subtractions from wrapping. An ESP datagram of exactly
    // this size leaves 0 bytes to encrypt.
    const size_t least = h.esp ? kEspHeader + kIpSecIcvBytes : kAhHeader;
    if (h.security + least > end) {
        return false;
    }
    h.destination = be32(frame.data() + ip + 16);
    h.spi = be32(frame.data() + h.security + (h.esp ? 0 : 4));
    *header = h;
    return true;
}

bool advanceIpSecSegment(std::vector<uint8_t>& frame, uint32_t index) {
    IpSecHeader h;
    if (!findIpSecHeader(frame, &h)) {
        return false;
    }
    // ESP: SPI, sequence, IV; AH: next header, length, reserved, SPI, sequence, IV.
    uint8_t* sequence = frame.data() + h.security + (h.esp ? 4 : 8);
    putBe32(sequence, be32(sequence) + index);
    uint8_t* iv = sequence + 4;
    // The IV counts as one big-endian 64-bit number, so a carry crosses bytes: an ending of 00 FF
    // plus 1 becomes 01 00. Segments made from one template with different indexes get different
    // nonces, which GCM needs under one key.
    uint64_t value = 0;
    for (size_t i = 0; i < kIvBytes; ++i) {
        value = value << 8 | iv[i];
    }
    value += index;
    for (size_t i = 0; i < kIvBytes; ++i) {
        iv[i] = (uint8_t)(value >> (8 * (kIvBytes - 1 - i)));
    }
    return true;
}

bool protectIpSec(std::vector<uint8_t>& frame, const IpSecAssociation& sa) {
    IpSecHeader h;
    if (!findIpSecHeader(frame, &h) || !matches(h, sa)) {
        return false;
    }
    uint8_t* f = frame.data();
    if (!h.esp) {
        std::memset(f + h.security + kAhIcv, 0, kIpSecIcvBytes);
        const std::vector<uint8_t> aad = ahAdditionalData(frame, h);
        const AesBlock tag = gcmSeal(sa.key, nonceOf(sa, f + h.security + kAhIv), aad.data(), aad.size(), nullptr, 0);
        std::memcpy(f + h.security + kAhIcv, tag.data(), tag.size());
        return true;
    }
    // The ICV closes the datagram, not the frame, which may have padding behind it. Its room must
    // already be counted in the IP total length, as nothing here grows the frame.
    const size_t icv = h.end - kIpSecIcvBytes;
    const GcmNonce nonce = nonceOf(sa, f + h.security + 8);
    AesBlock tag{};
    if (sa.protocol == IpSecProtocol::EspEncrypt) {
        // The additional data is the SPI and sequence number; the IV enters through the nonce.
        tag = gcmSeal(sa.key, nonce, f + h.security, 8, f + h.security + kEspHeader, icv - h.security - kEspHeader);
    } else {
        tag = gcmSeal(sa.key, nonce, f + h.security, icv - h.security, nullptr, 0);
    }
    std::memcpy(f + icv, tag.data(), tag.size());
    return true;
}

// A missing header, the wrong protocol and a wrong tag all answer false and leave the frame as it
// was. On success an encrypted payload is left decrypted, with the headers and ICV still in place.
bool checkIpSec(std::vector<uint8_t>& frame, const IpSecAssociation& sa) {
    IpSecHeader h;
    if (!findIpSecHeader(frame, &h) || !matches(h, sa)) {
        return false;
    }
    uint8_t* f = frame.data();
    if (!h.esp) {
        const std::vector<uint8_t> aad = ahAdditionalData(frame, h);
        return gcmOpen(sa.key, nonceOf(sa, f + h.security + kAhIv), aad.data(), aad.size(), nullptr, 0,
                       f + h.security + kAhIcv);
    }
    const size_t icv = h.end - kIpSecIcvBytes;
    const GcmNonce nonce = nonceOf(sa, f + h.security + 8);
    if (sa.protocol == IpSecProtocol::EspEncrypt) {
        return gcmOpen(sa.key, nonce, f + h.security, 8, f + h.security + kEspHeader, icv - h.security - kEspHeader,
                       f + icv);
    }
    return gcmOpen(sa.key, nonce, f + h.security, icv - h.security, nullptr, 0, f + icv);
}

}  // namespace hostsim::wire
