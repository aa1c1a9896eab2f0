// The receive checks of the simulated 40-gigabit adapter: the checksum error bits the receive
// write-back carries in its status word (bits 22-24). An IPv4 frame (after at most one VLAN
// tag) whose header checksum does not add up sets bit 22, one whose TCP or UDP checksum does
// not sets bit 23, as does an SCTP packet (IPv4 or IPv6) whose CRC-32C does not match. A
// tunnelled frame (selk_tunnels.h) has these checks made on its inner frame (a bad inner IPv4
// header sets bit 23 too: nothing behind it counts as checked), and a bad outer IPv4 header
// checksum sets bit 24; a plain frame never sets bit 24. Knob `rx_checksum_blind`
// (flag): no frame gets an error bit.
//
// The packet type of bits 30-37 (the numbers are this model's placeholders, the device's own
// decode table is not given; the module's table in adapters/module5/shared names the same):
// 0x01 an Ethernet frame that is not IP, 0x20 IPv4, 0x21 IPv4/TCP, 0x22 IPv4/UDP, 0x23
// IPv4/SCTP, 0x30 to 0x33 the same over IPv6, 0 a frame too short to tell.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostsim {
class Function;
}

namespace hostsim::selk {

constexpr uint64_t kRxIpHeaderError = 1ull << 22;
constexpr uint64_t kRxL4Error = 1ull << 23;
constexpr uint32_t kRxPacketTypeShift = 30;
constexpr uint8_t kPacketTypeL2 = 0x01;
constexpr uint8_t kPacketTypeIpv4 = 0x20;
constexpr uint8_t kPacketTypeIpv6 = 0x30;
constexpr uint8_t kPacketTypeTcp = 1;   // added to the IP kind
constexpr uint8_t kPacketTypeUdp = 2;
constexpr uint8_t kPacketTypeSctp = 3;

// The checksum error bits of a received frame's `length` data bytes; `udpPorts` are the
// firmware's UDP tunnel ports (0: a free entry).
uint64_t receiveChecksumErrors(Function& function, const uint8_t* data, size_t length,
                               const uint16_t* udpPorts = nullptr, size_t portCount = 0);

// The packet type of a received frame's `length` data bytes, in place (bits 30-37).
uint64_t receivePacketType(const uint8_t* data, size_t length);

}  // namespace hostsim::selk
