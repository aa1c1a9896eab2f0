// The simulated 10-gigabit MAC's checksum offloads, done on the bytes of the frames its data
// path moves (parvox_data_path.h).
//
// Transmit: an advanced context descriptor (dword 2 AND 0x20F00000 = 0x20200000) describes the
// frames after it on its queue: dword 0 the MAC header length (bits 15:9) and the IP header
// length (bits 8:0), dword 2 bit 10 IPv4, bit 11 TCP, bit 12 SCTP (neither: UDP). The first data
// descriptor of a frame asks in dword 3: bit 8 insert the IPv4 header checksum, bit 9 insert the
// L4 checksum (TCP or UDP ones' complement with the pseudo header, or the SCTP CRC-32C, which
// the frame carries low byte first). A data descriptor without a context before it offloads
// nothing.
//
// Receive: every IPv4 frame's header checksum and every SCTP packet's CRC-32C are checked. In
// a legacy write-back status bit 6 (byte 12) tells that the IP checksum was checked and error
// bit 7 (byte 13) that it was bad; in an advanced one dword 2 bit 6 and bit 31 tell the same, and
// bit 17 that an SCTP CRC was checked with bit 28 when it was bad.
//
// Tunnelled frames (parvox_tunnels.h) have their checksums made and checked in the inner frame.
//
// Knobs: "tx_offload_ignored" (the MAC sends frames as the host wrote them, whatever the
// descriptors ask) and "rx_checksum_unchecked" (the receive side checks and reports nothing).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace hostsim::parvox {

// The receive write-back bits of the checks.
constexpr uint32_t kRxLegacyIpChecked = 1u << 6;    // byte 12
constexpr uint32_t kRxLegacyIpError = 1u << 7;      // byte 13
constexpr uint32_t kRxAdvancedIpChecked = 1u << 6;  // dword 2
constexpr uint32_t kRxAdvancedIpError = 1u << 31;
constexpr uint32_t kRxAdvancedSctpChecked = 1u << 17;
constexpr uint32_t kRxAdvancedL4Error = 1u << 28;
// A tunnelled frame's inner L4 check: advanced dword 2 bit 5 checked and bit 30 bad; legacy
// status bit 5 (byte 12) and error bit 6 (byte 13).
constexpr uint32_t kRxAdvancedInnerL4Checked = 1u << 5;
constexpr uint32_t kRxAdvancedInnerL4Error = 1u << 30;
constexpr uint32_t kRxLegacyInnerL4Checked = 1u << 5;
constexpr uint32_t kRxLegacyInnerL4Error = 1u << 6;

// How the MAC treats the frames of one send: the data descriptor's tunnel command bit of the
// generation and the knobs.
struct TransmitRules {
    uint32_t tunnelCommand = 0;
    bool ignored = false;        // tx_offload_ignored
    bool tunnelIgnored = false;  // tunnel_tx_offload_ignored
};

// What one queue's transmit unit knows of the frame it gathers.
class TransmitOffloads {
public:
    // A context descriptor's four dwords.
    void context(const std::array<uint32_t, 4>& dwords);
    // A data descriptor's dwords 2 and 3; the first of a frame decides its offloads.
    void data(uint32_t dword2, uint32_t dword3);
    // Applies the frame's offloads to its bytes and forgets the frame's request.
    void finish(std::vector<uint8_t>& frame, const TransmitRules& rules);
    // The context descriptor the queue's frames are sent under (null before the first).
    const std::array<uint32_t, 4>* currentContext() const { return haveContext_ ? &context_ : nullptr; }

private:
    std::array<uint32_t, 4> context_ = {};
    bool haveContext_ = false;
    bool first_ = true;
    uint32_t options_ = 0;
    uint32_t command_ = 0;  // the first data descriptor's dword 2
};

// The receive checks of one frame (without its FCS): the bits to add to a legacy write-back's
// bytes 12 and 13, or to an advanced one's dword 2.
struct ReceiveChecks {
    uint8_t legacyStatus = 0;
    uint8_t legacyErrors = 0;
    uint32_t advanced = 0;
};
// `vxlanPort` is the port of register 0x507C; `tunnelsUnchecked` (tunnel_rx_unchecked) leaves
// the inner frame of a tunnelled one unchecked.
ReceiveChecks checkReceived(const uint8_t* frame, size_t length, uint16_t vxlanPort, bool tunnelsUnchecked);

}  // namespace hostsim::parvox
