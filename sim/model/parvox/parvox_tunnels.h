// The tunnelled frames the simulated 10-gigabit MAC knows: VXLAN, an IP UDP datagram to the
// port of register 0x507C (0: no VXLAN port) carrying an 8-byte VXLAN header and an Ethernet
// frame, and NVGRE, an IP GRE packet of protocol 0x6558 whose key word (behind an optional
// checksum word; taken as there even when the flags do not announce it) precedes an Ethernet
// frame. A frame that ends before the datagram its outer IP header announces is tunnelled all
// the same when its tunnel header is whole.
//
// Transmit: a data descriptor whose dword 2 has the tunnel command (bit 17; bit 26 on TQF_a;
// bit 16 besides for NVGRE) marks a tunnelled frame. Its context descriptor then gives in
// dword 1 the outer IPv4 header's length (bits 23:16) and the tunnel header's length (bits
// 31:24, the UDP and VXLAN headers or the GRE header), and in dword 0 the inner frame's MAC and
// IP header lengths: the checksums the data descriptor asks for are made in the inner frame,
// which starts behind the outer MAC header (as the frame's own Ethernet header and tag say),
// the outer IPv4 header and the tunnel header. The outer headers stay as the host wrote them.
//
// Receive: besides the outer IPv4 header checksum, a tunnelled frame's inner IPv4 header
// checksum (write-back dword 2 bit 6 checked, bit 31 bad) and its inner TCP or UDP checksum or
// SCTP CRC (bit 5 checked, bit 30 bad) are checked; in a legacy write-back status bit 5 and
// error bit 6 (bytes 12 and 13) tell the inner L4 check. Behind a bad inner IPv4 header
// checksum nothing is trusted: the L4 check fails too.
//
// Knobs: "tunnel_tx_offload_ignored" (the transmitter disregards the tunnel command and takes
// the lengths from the frame's start, so the inner checksums stay as the host left them) and
// "tunnel_rx_unchecked" (the receiver checks the outer headers only).
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostsim::parvox {

constexpr uint32_t kRegVxlanPort = 0x507C;
constexpr uint32_t kTunnelVxlan = 0;
constexpr uint32_t kTunnelNvgre = 1;
constexpr uint32_t kTxTunnelCommand = 1u << 17;
constexpr uint32_t kTxTunnelCommandTqfA = 1u << 26;
constexpr const char* kKnobTunnelTxOffloadIgnored = "tunnel_tx_offload_ignored";
constexpr const char* kKnobTunnelRxUnchecked = "tunnel_rx_unchecked";

// Where a tunnelled frame's parts lie.
struct TunnelFrame {
    bool present = false;  // false: no tunnel, or its tunnel header cut short
    uint32_t type = 0;     // kTunnelVxlan or kTunnelNvgre
    size_t idOffset = 0;   // the 4-byte tunnel identity: VXLAN header bytes 4..7, or the GRE key
    size_t inner = 0;      // the inner Ethernet frame
};

// What a frame's `length` data bytes hold of a tunnel.
TunnelFrame tunnelFrameOf(const uint8_t* data, size_t length, uint16_t vxlanPort);

}  // namespace hostsim::parvox
