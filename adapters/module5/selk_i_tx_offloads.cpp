// The 40-gigabit transmit offloads (private/selk_i_tx_offloads.h): the packet context the
// diagnostics hand over, and the offload fields of a data descriptor made from it.
#include "private/selk_i_tx_offloads.h"

#include <cstring>

#include "brun_packet_builder.h"
#include "kor_ops_logic.h"
#include "selk_i.h"
#include "selk_i_txrx.h"

namespace {

// The layout bits of the packet context's flags that each request needs.
constexpr uint16_t kFrameIp = BRUN_CONTEXT_IPV4 | BRUN_CONTEXT_IPV4_OPTIONS | BRUN_CONTEXT_IPV6;
constexpr uint16_t kFrameTcp = BRUN_CONTEXT_TCP;
constexpr uint16_t kFrameUdp = BRUN_CONTEXT_UDP;
constexpr uint16_t kFrameL4 = kFrameTcp | kFrameUdp;
constexpr uint16_t kFrameTunnel = BRUN_CONTEXT_NVGRE | BRUN_CONTEXT_VXLAN;
constexpr uint32_t kModeChecksums =
    BRUN_OFFLOAD_IPV4_CHECKSUM | BRUN_OFFLOAD_TCP_CHECKSUM | BRUN_OFFLOAD_UDP_CHECKSUM | BRUN_OFFLOAD_SCTP_CHECKSUM;
constexpr uint8_t kIpVersion4 = 4;
constexpr uint8_t kIpVersion6 = 6;

KorAdapter* _Adapter(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    return _KorSelkResolve(handle, &adapter, &context) ? adapter : nullptr;
}

KOR_STATUS _KorSelkSlotUpdatePacketContextInfo(KOR_ADAPTER_HANDLE handle, void* record) {
    KorAdapter* adapter = _Adapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (record == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    static_assert(sizeof(adapter->AdapterSettings) == sizeof(BRUN_PACKET_CONTEXT), "the context fits");
    memcpy(adapter->AdapterSettings, record, sizeof(adapter->AdapterSettings));
    return KOR_SUCCESS;
}

bool _Tunnelled(const BRUN_PACKET_CONTEXT& c) { return (c.flags & kFrameTunnel) != 0; }

// Where the IP header the context describes begins: behind the MAC header, or for a tunnelled
// frame behind the outer MAC header (as long as the inner one), outer IPv4 and tunnel headers
// and the inner MAC header.
uint32_t _IpHeaderAt(const BRUN_PACKET_CONTEXT& c) {
    return _Tunnelled(c) ? 2u * c.l2_length + c.outer_ipv4_length + c.tunnel_length : c.l2_length;
}

// True when the context's headers lie in the frame: the IP header begins where the context
// says, with the version the context gives.
bool _ContextFitsFrame(const BRUN_PACKET_CONTEXT& c, const uint8_t* frame, uint32_t size) {
    const uint32_t at = _IpHeaderAt(c);
    const uint32_t headers = at + c.l3_length + c.l4_length;
    if (frame == nullptr || c.flags == 0 || c.l3_length == 0 || headers > size) {
        return false;
    }
    return (frame[at] >> 4) == (c.is_ipv4 != 0 ? kIpVersion4 : kIpVersion6);
}

// The tunnel context descriptor: the outer IPv4 header (its checksum made by the device), the
// tunnel type and the tunnel header's length.
void _TunnelContext(const BRUN_PACKET_CONTEXT& c, uint64_t context[2]) {
    const uint64_t type = (c.flags & BRUN_CONTEXT_NVGRE) != 0 ? KOR_SELK_TX_TUNNEL_GRE : KOR_SELK_TX_TUNNEL_UDP;
    context[0] = (KOR_SELK_TX_TUNNEL_OUTER_IPV4 + (c.outer_ipv4_length & KOR_SELK_TX_TUNNEL_OUTER_LENGTH_MASK) + type) |
                 (uint64_t)(c.tunnel_length / 2) << KOR_SELK_TX_TUNNEL_LENGTH_SHIFT;
    context[1] = KOR_SELK_TX_TYPE_CONTEXT;
}

}  // namespace

bool _KorSelkTxOffloadFields(KorAdapter* adapter, const void* frame, uint32_t size, uint64_t* word,
                             uint64_t context[2]) {
    if (adapter == nullptr || word == nullptr || context == nullptr) {
        return false;
    }
    uint32_t mode = adapter->OffloadMode;
    BRUN_PACKET_CONTEXT c;
    memcpy(&c, adapter->AdapterSettings, sizeof(c));
    if (mode == 0 || adapter->OffloadCapabilities == 0 ||
        !_ContextFitsFrame(c, static_cast<const uint8_t*>(frame), size)) {
        return false;
    }
    // What the frame holds (the packet context's flags) decides which asked-for offloads apply.
    const uint16_t has = c.flags;
    const bool segment = (mode & BRUN_OFFLOAD_SEGMENTATION) != 0 && (has & kFrameTcp) != 0;
    bool tunnel = false;
    if (segment) {
        // A segmented frame has every checksum of its headers made for each segment.
        mode |= c.is_ipv4 != 0 ? BRUN_OFFLOAD_IPV4_CHECKSUM : 0;
        mode |= c.l4_type == BRUN_CONTEXT_L4_TCP    ? BRUN_OFFLOAD_TCP_CHECKSUM
                : c.l4_type == BRUN_CONTEXT_L4_SCTP ? BRUN_OFFLOAD_SCTP_CHECKSUM
                                       : BRUN_OFFLOAD_UDP_CHECKSUM;
    } else if ((mode & kModeChecksums) == 0) {
        return false;
    } else {
        tunnel = _Tunnelled(c);
    }
    uint64_t fields = KOR_SELK_TX_CMD_ICRC;
    fields |= ((uint64_t)(c.l2_length / 2) << KOR_SELK_TX_MAC_LENGTH_SHIFT |
               (uint64_t)(c.l3_length / 4) << KOR_SELK_TX_IP_LENGTH_SHIFT |
               (uint64_t)(c.l4_length / 4) << KOR_SELK_TX_L4_LENGTH_SHIFT) &
              KOR_SELK_TX_OFFSETS_MASK;
    if ((mode & BRUN_OFFLOAD_IPV4_CHECKSUM) != 0 && (has & kFrameIp) != 0) {
        const uint32_t type = c.is_ipv4 == 0   ? KOR_SELK_TX_IP_TYPE_IPV6
                              : c.is_ipv4 == 1 ? KOR_SELK_TX_IP_TYPE_IPV4_CHECKSUM
                                               : KOR_SELK_TX_IP_TYPE_IPV4;
        fields |= (uint64_t)type << KOR_SELK_TX_IP_TYPE_SHIFT;
    }
    const bool l4 = ((mode & BRUN_OFFLOAD_TCP_CHECKSUM) != 0 && (has & kFrameTcp) != 0) ||
                    ((mode & BRUN_OFFLOAD_UDP_CHECKSUM) != 0 && (has & kFrameUdp) != 0) ||
                    ((mode & BRUN_OFFLOAD_SCTP_CHECKSUM) != 0 && (has & kFrameL4) != 0);
    if (l4) {
        fields |= c.l4_type == BRUN_CONTEXT_L4_TCP   ? KOR_SELK_TX_L4_TCP
                  : c.l4_type == BRUN_CONTEXT_L4_UDP ? KOR_SELK_TX_L4_UDP
                                        : KOR_SELK_TX_L4_SCTP;
    }
    *word |= fields;
    if (tunnel) {
        _TunnelContext(c, context);
        return true;
    }
    if (!segment) {
        return false;
    }
    context[0] = 0;
    context[1] = KOR_SELK_TX_CONTEXT_SEGMENT | (uint64_t)c.payload_length << KOR_SELK_TX_CONTEXT_TOTAL_SHIFT |
                 (uint64_t)c.segment_size << KOR_SELK_TX_CONTEXT_SEGMENT_SHIFT;
    return true;
}

void _KorSelkInstallTxOffloadOperations(KOR_ADAPTER_OPERATIONS& ops) {
    ops.UpdatePacketContextInfo = _KorSelkSlotUpdatePacketContextInfo;
}
