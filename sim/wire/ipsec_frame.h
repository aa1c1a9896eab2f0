// IPsec on a frame as a MAC's offload engine applies it (RFC 4106 and RFC 4543 forms over
// AES-128-GCM, aes_gcm.h): an IPv4 frame (optionally behind one 802.1Q tag) whose protocol is
// ESP (50) or AH (51).
//
// ESP: SPI, sequence number, an 8-byte IV, the payload with its trailer, and a 16-byte ICV
// that ends the IPv4 datagram. Encrypting associations encrypt from after the IV up to the ICV
// with SPI and sequence number as the additional data; authenticating ones take everything
// from the SPI up to the ICV as additional data. AH (36 bytes): next header, length, reserved,
// SPI, sequence number, an 8-byte IV and a 16-byte ICV; the additional data is the datagram
// with the IPv4 header's mutable fields (type of service, flags and fragment offset, time to
// live, header checksum) and the ICV counted as zero. The nonce is the association's 4-byte
// salt and the IV.
//
// A receiver checks the ICV and decrypts in place; the ICV stays in the frame as it arrived.
//
// A MAC that cuts a protected TCP frame into segments gives each segment its own ESP or AH
// header: segment k's sequence number and the 64-bit IV behind it are the frame's plus k (both
// big-endian on the wire), and each segment is then protected on its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "wire/aes_gcm.h"

namespace hostsim::wire {

enum class IpSecProtocol { Ah, EspAuthenticate, EspEncrypt };

struct IpSecAssociation {
    AesKey key{};
    std::array<uint8_t, 4> salt{};
    IpSecProtocol protocol = IpSecProtocol::Ah;
};

// Where a frame's IPsec header is: its destination address and SPI as the wire carries them.
struct IpSecHeader {
    size_t ip = 0;        // the IPv4 header
    size_t security = 0;  // the ESP or AH header
    size_t end = 0;       // the end of the IPv4 datagram
    bool esp = false;
    uint32_t destination = 0;  // the address's bytes, first byte most significant
    uint32_t spi = 0;          // likewise
};
constexpr size_t kIpSecIcvBytes = 16;
// The models' knob: the transmit side protects with its key's first byte changed.
constexpr const char* kKnobIpSecWrongKey = "ipsec_wrong_key";

// False when the frame is no IPv4 ESP or AH frame long enough for its header and ICV.
bool findIpSecHeader(const std::vector<uint8_t>& frame, IpSecHeader* header);

// Segment `index` (from 0) of a frame cut into segments: its ESP or AH sequence number and IV
// advanced by `index` (false, the frame untouched, when it carries no IPsec header).
bool advanceIpSecSegment(std::vector<uint8_t>& frame, uint32_t index);

// Protects the frame under the association (false, the frame untouched, when it carries no
// IPsec header of the association's protocol).
bool protectIpSec(std::vector<uint8_t>& frame, const IpSecAssociation& sa);
// Checks the frame's ICV under the association and decrypts it (false, the frame untouched,
// when the ICV is wrong or the frame's protocol is not the association's).
bool checkIpSec(std::vector<uint8_t>& frame, const IpSecAssociation& sa);

}  // namespace hostsim::wire
