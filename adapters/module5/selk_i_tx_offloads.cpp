// The 40-gigabit transmit offloads (private/selk_i_tx_offloads.h): the packet context the
// diagnostics hand over, and the offload fields of a data descriptor made from it.
#include "private/selk_i_tx_offloads.h"

#include <cstring>

#include "brun_packet_builder.h"
#include "kor_ops_logic.h"
#include "selk_i.h"
#include "selk_i_txrx.h"

namespace {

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

// True when the context's headers lie in the frame: the IP header begins where the context
// says, with the version the context gives.
bool _ContextFitsFrame(const BRUN_PACKET_CONTEXT& c, const uint8_t* frame, uint32_t size) {
    const uint32_t headers = (uint32_t)c.l2_length + c.l3_length + c.l4_length;
    if (frame == nullptr || c.flags == 0 || c.l3_length == 0 || headers > size) {
        return false;
    }
    return (frame[c.l2_length] >> 4) == (c.is_ipv4 != 0 ? kIpVersion4 : kIpVersion6);
}

}  // namespace

bool _KorSelkTxOffloadFields(KorAdapter* adapter, const void* frame, uint32_t size, uint64_t* word,
                             uint64_t context[2]) {
    if (adapter == nullptr || word == nullptr || context == nullptr) {
        return false;
    }
    uint32_t mode = adapter->OffloadMode;
    const uint32_t capabilities = adapter->OffloadCapabilities;
    BRUN_PACKET_CONTEXT c;
    memcpy(&c, adapter->AdapterSettings, sizeof(c));
    if (mode == 0 || capabilities == 0 || !_ContextFitsFrame(c, static_cast<const uint8_t*>(frame), size)) {
        return false;
    }
    const bool segment = (mode & BRUN_OFFLOAD_SEGMENTATION) != 0 && (capabilities & KOR_OFFLOAD_CAPABILITY_SEGMENTATION) != 0;
    if (segment) {
        // A segmented frame has every checksum of its headers made for each segment.
        mode |= c.is_ipv4 != 0 ? BRUN_OFFLOAD_IPV4_CHECKSUM : 0;
        mode |= c.l4_type == BRUN_CONTEXT_L4_TCP    ? BRUN_OFFLOAD_TCP_CHECKSUM
                : c.l4_type == BRUN_CONTEXT_L4_SCTP ? BRUN_OFFLOAD_SCTP_CHECKSUM
                                       : BRUN_OFFLOAD_UDP_CHECKSUM;
    } else if ((mode & kModeChecksums) == 0) {
        return false;
    }
    uint64_t fields = KOR_SELK_TX_CMD_ICRC;
    fields |= ((uint64_t)(c.l2_length / 2) << KOR_SELK_TX_MAC_LENGTH_SHIFT |
               (uint64_t)(c.l3_length / 4) << KOR_SELK_TX_IP_LENGTH_SHIFT |
               (uint64_t)(c.l4_length / 4) << KOR_SELK_TX_L4_LENGTH_SHIFT) &
              KOR_SELK_TX_OFFSETS_MASK;
    if ((mode & BRUN_OFFLOAD_IPV4_CHECKSUM) != 0 && (capabilities & KOR_OFFLOAD_CAPABILITY_IP_CHECKSUM) != 0) {
        const uint32_t type = c.is_ipv4 == 0   ? KOR_SELK_TX_IP_TYPE_IPV6
                              : c.is_ipv4 == 1 ? KOR_SELK_TX_IP_TYPE_IPV4_CHECKSUM
                                               : KOR_SELK_TX_IP_TYPE_IPV4;
        fields |= (uint64_t)type << KOR_SELK_TX_IP_TYPE_SHIFT;
    }
    const bool l4 = ((mode & BRUN_OFFLOAD_TCP_CHECKSUM) != 0 && (capabilities & KOR_OFFLOAD_CAPABILITY_TCP_CHECKSUM) != 0) ||
                    ((mode & BRUN_OFFLOAD_UDP_CHECKSUM) != 0 && (capabilities & KOR_OFFLOAD_CAPABILITY_UDP_CHECKSUM) != 0) ||
                    ((mode & BRUN_OFFLOAD_SCTP_CHECKSUM) != 0 && (capabilities & KOR_OFFLOAD_CAPABILITY_SCTP_CHECKSUM) != 0);
    // Only a frame with an L4 header has its L4 checksum made.
    if (l4 && (c.flags & BRUN_CONTEXT_SCTP) != 0) {
        fields |= c.l4_type == BRUN_CONTEXT_L4_TCP   ? KOR_SELK_TX_L4_TCP
                  : c.l4_type == BRUN_CONTEXT_L4_UDP ? KOR_SELK_TX_L4_UDP
                                        : KOR_SELK_TX_L4_SCTP;
    }
    *word |= fields;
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
