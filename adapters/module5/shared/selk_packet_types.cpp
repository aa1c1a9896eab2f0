// The 40-gigabit packet-type decode table (selk_packet_types.h).
#include "selk_packet_types.h"

namespace {

constexpr uint32_t kIpv4Base = 0x20;
constexpr uint32_t kIpv6Base = 0x30;
constexpr uint32_t kTcp = 1;
constexpr uint32_t kUdp = 2;
constexpr uint32_t kSctp = 3;

constexpr std::array<uint32_t, SELK_PACKET_TYPES> _SelkPacketTypes() {
    std::array<uint32_t, SELK_PACKET_TYPES> table{};
    for (uint32_t i = 0; i < SELK_PACKET_TYPES; ++i) {
        table[i] = i;
    }
    for (uint32_t v = 0; v < 2; ++v) {
        const uint32_t base = v == 0 ? kIpv4Base : kIpv6Base;
        const uint32_t outer = v == 0 ? SELK_PTYPE_OUTER_IPV4 : SELK_PTYPE_OUTER_IPV6;
        table[base] |= outer;
        table[base + kTcp] |= outer | SELK_PTYPE_TCP;
        table[base + kUdp] |= outer | SELK_PTYPE_UDP;
        table[base + kSctp] |= outer | (v == 0 ? SELK_PTYPE_SCTP_IPV4 : SELK_PTYPE_SCTP_IPV6);
    }
    return table;
}

}  // namespace

const std::array<uint32_t, SELK_PACKET_TYPES> selk_packet_type_table = _SelkPacketTypes();
