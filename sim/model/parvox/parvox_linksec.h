// The simulated 10-gigabit MAC's LinkSec (MAC security) engine on the frames its data path
// moves (parvox_data_path.h).
//
// Transmit: the control 0x8A04 bits 1..0 give the mode (0 off, 1 integrity only, 2 integrity
// and confidentiality). A frame whose first data descriptor has dword 2 bit 18 leaves, while
// the mode is not 0, with a security tag after its addresses: EtherType 0x88E5, the TCI/AN
// byte (SC 0x20 when 0x8A04 bit 5 asks for the SCI, E 0x08 and C 0x04 when encrypted, the
// association number 1 when 0x8A10 bit 4 selects the second association), the short length 0,
// the packet number (0x8A14, kept byte-swapped, one more after each frame) and the SCI (0x8A08,
// 0x8A0C and port 1); then the frame's own EtherType and payload, encrypted in mode 2, and a
// 16-byte check value over all of it. The transmit key is 0x8A1C..0x8A28.
//
// Receive: the control 0x8F04 bits 3..2 (0 off, 1 check, 2 strict) with bit 7 (receive on).
// A tagged frame is checked with the receive key 0x8F20..0x8F2C; a good one comes to the host
// as it was sent, with dword 2 bit 19 (security processed) in its advanced write-back; one that
// fails is dropped in strict mode and otherwise comes as it arrived with dword 2 bit 26.
//
// Knob "linksec_key_ignored" (wire::kKnobLinkSecKeyIgnored): the transmit side protects frames
// with a key of zeros instead of the programmed one, so that a receiver holding the right key
// refuses them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "wire/macsec_frame.h"

namespace hostsim::parvox {

constexpr uint32_t kLinkSecTxControl = 0x8A04;
constexpr uint32_t kLinkSecTxSciLow = 0x8A08;
constexpr uint32_t kLinkSecTxSciHigh = 0x8A0C;
constexpr uint32_t kLinkSecTxSa = 0x8A10;
constexpr uint32_t kLinkSecTxPn = 0x8A14;
constexpr uint32_t kLinkSecTxKey = 0x8A1C;
constexpr uint32_t kLinkSecRxControl = 0x8F04;
constexpr uint32_t kLinkSecRxKey = 0x8F20;
// The transmit descriptor's request (dword 2) and the receive write-back's bits (dword 2).
constexpr uint32_t kLinkSecDescriptorBit = 1u << 18;
constexpr uint32_t kRxSecurityProcessed = 1u << 19;
constexpr uint32_t kRxSecurityFailed = 1u << 26;

class LinkSec {
public:
    using Read = std::function<uint32_t(uint32_t)>;
    using Write = std::function<void(uint32_t, uint32_t)>;
    using Knob = std::function<bool(const char*)>;
    LinkSec(Read read, Write write, Knob knob);

    // A frame (without FCS) on its way out with its first data descriptor's dword 2.
    void transmit(std::vector<uint8_t>& frame, uint32_t command);
    // A received frame (without FCS); a good tagged one is given back plain.
    struct Received {
        bool drop = false;
        uint32_t statusBits = 0;  // ORed into the advanced write-back's dword 2
    };
    Received receive(std::vector<uint8_t>& frame);

private:
    wire::AesKey key(uint32_t first);

    Read read_;
    Write write_;
    Knob knob_;
};

}  // namespace hostsim::parvox
