// Small operations that call one diagnostic slot of the node: 1 for a missing node or a
// required pointer, 0xC86A0003 for an empty slot, else the slot's result.
#include "brun_diagnostics.h"
#include "kor_debug.h"

namespace {

template <typename Slot, typename... Args>
KOR_STATUS _BrunCallSlot(BRUN_DIAGNOSTIC_SLOT slot, Args... args) {
    return slot != nullptr ? reinterpret_cast<Slot>(slot)(args...) : KOR_NOT_IMPLEMENTED;
}

// The throughput slot measures from the node alone (_BrunUpdateThroughput).
typedef KOR_STATUS (*BRUN_THROUGHPUT_SLOT)(BRUN_ADAPTER_NODE*);
typedef KOR_STATUS (*BRUN_COUNT_SLOT)(BRUN_ADAPTER_NODE*, uint64_t*);
typedef KOR_STATUS (*BRUN_RECORD_SLOT)(BRUN_ADAPTER_NODE*, void*);
typedef KOR_STATUS (*BRUN_VALUE_POINTER_SLOT)(BRUN_ADAPTER_NODE*, uint32_t, void*);
typedef KOR_STATUS (*BRUN_EXTERNAL_LOOPBACK_SETUP_SLOT)(BRUN_ADAPTER_NODE*, uint32_t, void*);
typedef KOR_STATUS (*BRUN_SAME_PACKET_SLOT)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, const uint8_t*, uint16_t,
                                            const uint8_t*, volatile uint32_t*);

}  // namespace

KOR_STATUS BrunMeasureThroughput(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _BrunCallSlot<BRUN_THROUGHPUT_SLOT>(node->Diagnostics.BrunFuncUpdateThroughput, node);
}

KOR_STATUS BrunGetTxByteCount(BRUN_ADAPTER_NODE* node, uint64_t* count) {
    if (node == nullptr || count == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _BrunCallSlot<BRUN_COUNT_SLOT>(node->Diagnostics.BrunFuncGetTxByteCount, node, count);
}

KOR_STATUS BrunGetRxByteCount(BRUN_ADAPTER_NODE* node, uint64_t* count) {
    if (node == nullptr || count == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _BrunCallSlot<BRUN_COUNT_SLOT>(node->Diagnostics.BrunFuncGetRxByteCount, node, count);
}

KOR_STATUS BrunGetIeeeStatistics(BRUN_ADAPTER_NODE* node, void* record) {
    if (node == nullptr || record == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _BrunCallSlot<BRUN_RECORD_SLOT>(node->Diagnostics.BrunFuncGetIeeeStatistics, node, record);
}

KOR_STATUS BrunConfigureTunnelFilters(BRUN_ADAPTER_NODE* node, uint32_t value, void* pointer) {
    KorDebugPrint(BRUN_DEBUG_TUNNEL, "\nSetting device filters for cloud traffic\n");
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _BrunCallSlot<BRUN_VALUE_POINTER_SLOT>(node->Diagnostics.BrunFuncConfigureTunnelFilters, node, value,
                                                  pointer);
}

KOR_STATUS BrunConfigureTunnelFiltersEx(BRUN_ADAPTER_NODE* node, uint32_t value, void* pointer) {
    KorDebugPrint(BRUN_DEBUG_TUNNEL, "\nSetting device filters for cloud traffic\n");
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _BrunCallSlot<BRUN_VALUE_POINTER_SLOT>(node->Diagnostics.BrunFuncConfigureTunnelFiltersEx, node, value,
                                                  pointer);
}

KOR_STATUS BrunGetHardwareStatistics(BRUN_ADAPTER_NODE* node, void* record) {
    if (node == nullptr || record == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _BrunCallSlot<BRUN_RECORD_SLOT>(node->Diagnostics.BrunFuncGetHardwareStatistics, node, record);
}

KOR_STATUS _BrunSetupExternalLoopback(BRUN_ADAPTER_NODE* node, uint32_t speed, void* pointer) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _BrunCallSlot<BRUN_EXTERNAL_LOOPBACK_SETUP_SLOT>(node->Diagnostics.BrunFuncSetupExternalLoopback, node,
                                                            speed, pointer);
}

KOR_STATUS _BrunTransmitAndReceiveSamePacket(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                             const uint8_t* destination, uint32_t payloadLength, const uint8_t* payload,
                                             volatile uint32_t* stop) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _BrunCallSlot<BRUN_SAME_PACKET_SLOT>(node->Diagnostics.BrunFuncTransmitAndReceiveSamePacket, node,
                                                parameters, destination, (uint16_t)payloadLength, payload, stop);
}
