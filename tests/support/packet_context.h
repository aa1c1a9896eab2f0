// The packet context of a plain Ethernet frame with an IPv4 (20-byte) or IPv6 (40-byte) header
// and an L4 header, as the packet builder hands it to an adapter before a transmit, for the
// families' transmit offload tests.
#pragma once

#include "brun_packet_builder.h"

namespace lumora_test {

inline BRUN_PACKET_CONTEXT PacketContextOf(uint16_t l4Kind, uint16_t l4Length, uint16_t l4Type, uint16_t isIpv4 = 1) {
    BRUN_PACKET_CONTEXT c = {};
    c.flags = (uint16_t)(BRUN_CONTEXT_ETHERNET | (isIpv4 != 0 ? BRUN_CONTEXT_IPV4 : BRUN_CONTEXT_IPV6) | l4Kind);
    c.l2_length = 14;
    c.l3_length = isIpv4 != 0 ? 20 : 40;
    c.is_ipv4 = isIpv4;
    c.l4_length = l4Length;
    c.l4_type = l4Type;
    c.segment_size = 1460;
    c.payload_length = 32;
    return c;
}

}  // namespace lumora_test
