// MAC security (LinkSec) on a frame as a MAC's engine applies it: the security tag after the
// addresses and the GCM-AES-128 protection of the 802.1AE form (aes_gcm.h).
//
// The tag: EtherType 0x88E5, the TCI/AN byte (ES 0x40, SC 0x20 when the SCI follows, E 0x08 and
// C 0x04 when the data is encrypted, the association number in bits 1..0), the short length
// (the secure data's length when it is below 48 bytes, else 0), the 32-bit packet number (most
// significant byte first) and, with SC, the 8-byte SCI (system identifier and port). Without SC
// the SCI is the source address with port 1. The secure data (the frame's own EtherType and
// payload) follows, then the 16-byte ICV.
//
// The nonce is the SCI followed by the packet number. Encrypting: the additional data is the
// addresses and the tag, and the secure data is encrypted. Integrity only: the additional data
// is the addresses, the tag and the secure data, which stays plain.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "wire/aes_gcm.h"

namespace hostsim::wire {

constexpr uint16_t kMacSecEtherType = 0x88E5;
constexpr size_t kMacSecAddressBytes = 12;
constexpr size_t kMacSecTagBytes = 16;       // with the SCI
constexpr size_t kMacSecShortTagBytes = 8;   // without it
constexpr size_t kMacSecIcvBytes = 16;
constexpr uint8_t kMacSecTciEndStation = 0x40;
constexpr uint8_t kMacSecTciSci = 0x20;
constexpr uint8_t kMacSecTciEncrypted = 0x08;
constexpr uint8_t kMacSecTciChanged = 0x04;
constexpr uint8_t kMacSecAssociationMask = 0x03;
// The models' knob: the transmit side protects with a key of zeros instead of the programmed one.
constexpr const char* kKnobLinkSecKeyIgnored = "linksec_key_ignored";

using MacSecSci = std::array<uint8_t, 8>;

// What a transmitting engine tags a frame with.
struct MacSecTransmit {
    MacSecSci sci{};
    bool includeSci = true;
    bool encrypt = true;
    uint8_t association = 0;
    uint32_t packetNumber = 0;
};

// A tag as a frame carries it.
struct MacSecTag {
    uint8_t tci = 0;  // the TCI/AN byte
    uint8_t shortLength = 0;
    uint32_t packetNumber = 0;
    MacSecSci sci{};  // as carried, or the implied one
    size_t length = 0;  // of the tag on the wire
    uint8_t association() const { return tci & kMacSecAssociationMask; }
    bool encrypted() const { return (tci & kMacSecTciEncrypted) != 0; }
};

// The SCI of a system identifier (a MAC address) and a port.
MacSecSci macSecSci(const uint8_t address[6], uint16_t port);

// Tags and protects a frame (without FCS) under the key; false, the frame untouched, when it
// is shorter than its addresses and EtherType.
bool protectMacSec(std::vector<uint8_t>& frame, const AesKey& key, const MacSecTransmit& transmit);
// Whether the frame carries a tag with room for its ICV, and the tag's fields.
bool findMacSecTag(const std::vector<uint8_t>& frame, MacSecTag* tag);
// Checks the ICV under the key and gives the frame back plain (tag and ICV taken out); false,
// the frame untouched, when it carries no tag or the ICV is wrong.
bool checkMacSec(std::vector<uint8_t>& frame, const AesKey& key, MacSecTag* tag = nullptr);

}  // namespace hostsim::wire
