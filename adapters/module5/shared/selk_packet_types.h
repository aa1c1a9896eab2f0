// The 40-gigabit packet-type decode table: one u32 per packet type that the receive write-back
// carries in bits 30-37 of its status word. Byte 0 of an entry is the packet type itself; bits
// 16-17 the outer IP version (1 IPv4, 2 IPv6); bit 18 marks an SCTP packet over IPv4 and bit 19
// one over IPv6 (the inner protocols the SCTP CRC check accepts); bit 20 TCP, bit 21 UDP.
// The device's own numbering is not given: the packet types named here are placeholders, the
// ones the simulated adapter writes (0x01 not IP, 0x20 to 0x23 IPv4 plain, TCP, UDP, SCTP, 0x30
// to 0x33 the same over IPv6); every other entry decodes to its index alone.
#pragma once

#include <array>
#include <cstdint>

constexpr uint32_t SELK_PACKET_TYPES = 256;
constexpr uint32_t SELK_PTYPE_OUTER_IPV4 = 1u << 16;
constexpr uint32_t SELK_PTYPE_OUTER_IPV6 = 2u << 16;
constexpr uint32_t SELK_PTYPE_SCTP_IPV4 = 1u << 18;
constexpr uint32_t SELK_PTYPE_SCTP_IPV6 = 1u << 19;
constexpr uint32_t SELK_PTYPE_TCP = 1u << 20;
constexpr uint32_t SELK_PTYPE_UDP = 1u << 21;
constexpr uint32_t SELK_RX_PACKET_TYPE_SHIFT = 30;
constexpr uint64_t SELK_RX_PACKET_TYPE_MASK = 0xFF;

extern const std::array<uint32_t, SELK_PACKET_TYPES> selk_packet_type_table;
