// The 100-gigabit transmit offloads (private/vexa_i_tx_offloads.h).
#include "vexa_i_tx_offloads.h"

#include <cstring>

#include "brun_packet_builder.h"
#include "vexa_i_events.h"

namespace {

// The requests that, on an adapter with tunnel offload, go behind a tunnel context.
constexpr uint32_t kRequestTunnel =
    BRUN_OFFLOAD_IPV4_CHECKSUM | BRUN_OFFLOAD_TCP_CHECKSUM | BRUN_OFFLOAD_UDP_CHECKSUM | BRUN_OFFLOAD_SCTP_CHECKSUM;
constexpr uint16_t kL3Ipv6 = 0;
constexpr uint16_t kL3Ipv4 = 1;
constexpr uint8_t kIpVersion4 = 4;
constexpr uint8_t kIpVersion6 = 6;
// The tunnel word: the adapter's tunnel byte with its two low bits replaced by 3, the tunnel
// kind (GRE 0x400, else 0x200) and the tunnel header length in 2-byte units from bit 12.
constexpr uint32_t kTunnelByteMask = 0xFC;
constexpr uint32_t kTunnelLowBits = 0x003;
constexpr uint32_t kTunnelGre = 0x400;
constexpr uint32_t kTunnelUdp = 0x200;
constexpr uint32_t kTunnelLengthShift = 12;

BRUN_PACKET_CONTEXT _ContextOf(const KorAdapter* adapter) {
    BRUN_PACKET_CONTEXT c;
    static_assert(sizeof(c) == sizeof(adapter->AdapterSettings), "the packet context is the settings record");
    memcpy(&c, adapter->AdapterSettings, sizeof(c));
    return c;
}

// The checksum fields of `request` for the context's headers.
uint64_t _ChecksumFields(const BRUN_PACKET_CONTEXT& c, uint32_t request, uint32_t capabilities) {
    uint64_t fields = (uint64_t)(c.l2_length / 2) << KOR_VEXA_TX_MAC_LENGTH_SHIFT |
                      (uint64_t)(c.l3_length / 4) << KOR_VEXA_TX_IP_LENGTH_SHIFT |
                      (uint64_t)(c.l4_length / 4) << KOR_VEXA_TX_L4_LENGTH_SHIFT;
    if ((request & BRUN_OFFLOAD_IPV4_CHECKSUM) != 0 && (capabilities & KOR_OFFLOAD_CAPABILITY_IP_CHECKSUM) != 0) {
        fields |= c.is_ipv4 == kL3Ipv6   ? KOR_VEXA_TX_IP_IPV6
                  : c.is_ipv4 == kL3Ipv4 ? KOR_VEXA_TX_IP_IPV4_CHECKSUM
                                         : KOR_VEXA_TX_IP_IPV4;
    }
    const bool l4 = ((request & BRUN_OFFLOAD_TCP_CHECKSUM) != 0 && (capabilities & KOR_OFFLOAD_CAPABILITY_TCP_CHECKSUM) != 0) ||
                    ((request & BRUN_OFFLOAD_UDP_CHECKSUM) != 0 && (capabilities & KOR_OFFLOAD_CAPABILITY_UDP_CHECKSUM) != 0) ||
                    ((request & BRUN_OFFLOAD_SCTP_CHECKSUM) != 0 && (capabilities & KOR_OFFLOAD_CAPABILITY_SCTP_CHECKSUM) != 0);
    if (l4) {
        fields |= c.l4_type == BRUN_CONTEXT_L4_UDP   ? KOR_VEXA_TX_L4_UDP
                  : c.l4_type == BRUN_CONTEXT_L4_TCP ? KOR_VEXA_TX_L4_TCP
                  : c.l4_type == BRUN_CONTEXT_L4_SCTP ? KOR_VEXA_TX_L4_SCTP
                                         : 0;
    }
    return fields;
}

}  // namespace

void _KorVexaSetupChecksumOffloadInDesc(KorAdapter* adapter, uint64_t* word) {
    *word |= _ChecksumFields(_ContextOf(adapter), adapter->OffloadMode, adapter->OffloadCapabilities);
}

void _KorVexaSetupHwOffloadInDesc(KorAdapter* adapter, uint64_t* word, uint64_t context[2], bool* made) {
    const BRUN_PACKET_CONTEXT c = _ContextOf(adapter);
    const uint32_t request = adapter->OffloadMode;
    const uint32_t capabilities = adapter->OffloadCapabilities;
    *made = false;
    if ((request & BRUN_OFFLOAD_SEGMENTATION) != 0 && (capabilities & KOR_OFFLOAD_CAPABILITY_SEGMENTATION) != 0) {
        // A segmented frame has the checksums of its headers made for every segment.
        uint32_t segmented = request | (c.is_ipv4 == kL3Ipv4 ? BRUN_OFFLOAD_IPV4_CHECKSUM : 0);
        segmented |= c.l4_type == BRUN_CONTEXT_L4_TCP    ? BRUN_OFFLOAD_TCP_CHECKSUM
                     : c.l4_type == BRUN_CONTEXT_L4_SCTP ? BRUN_OFFLOAD_SCTP_CHECKSUM
                                            : BRUN_OFFLOAD_UDP_CHECKSUM;
        *word |= _ChecksumFields(c, segmented, capabilities);
        context[0] = 0;
        context[1] = KOR_VEXA_TX_CONTEXT_SEGMENT | (uint64_t)c.payload_length << KOR_VEXA_TX_CONTEXT_TOTAL_SHIFT |
                     (uint64_t)c.segment_size << KOR_VEXA_TX_CONTEXT_SEGMENT_SHIFT;
        *made = true;
        return;
    }
    if ((request & kRequestTunnel) != 0 && (capabilities & KOR_OFFLOAD_CAPABILITY_TUNNEL) != 0) {
        const uint32_t tunnel = (c.outer_ipv4_length & kTunnelByteMask) | kTunnelLowBits |
                                ((c.flags & BRUN_CONTEXT_NVGRE) != 0 ? kTunnelGre : kTunnelUdp) |
                                (uint32_t)(c.tunnel_length / 2) << kTunnelLengthShift;
        context[0] = tunnel;
        context[1] = KOR_VEXA_TX_CONTEXT_TUNNEL;
        *made = true;
    }
    *word |= _ChecksumFields(c, request, capabilities);
}

bool _KorVexaTakeOffloadRequest(KorAdapter* adapter, const void* frame, uint32_t size) {
    if (adapter == nullptr || adapter->OffloadMode == 0) {
        return false;
    }
    adapter->AdapterSettings[KOR_VEXA_PACKET_CONTEXT_CHANGED] = 0;
    const BRUN_PACKET_CONTEXT c = _ContextOf(adapter);
    const uint8_t* bytes = static_cast<const uint8_t*>(frame);
    if (bytes == nullptr || c.flags == 0 || c.l3_length == 0 ||
        (uint32_t)c.l2_length + c.l3_length + c.l4_length > size) {
        return false;
    }
    return (bytes[c.l2_length] >> 4) == (c.is_ipv4 == kL3Ipv6 ? kIpVersion6 : kIpVersion4);
}
