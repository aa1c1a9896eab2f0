// Tests that spread traffic over the adapters of the process-wide multi-adapter registry: each
// entry sends and/or receives by its role, in turn; or each runs lock-step traffic in turn.
// Also the number of workers the engine's threaded mode would use.
#include <cstring>

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_status.h"

namespace {

constexpr uint32_t BRUN_MULTI_COPY_SIZE = 2048;
constexpr uint32_t BRUN_MULTI_MAX_PACKET_SIZE = 0x2FF0;
constexpr uint32_t BRUN_MULTI_MIN_FRAME = 14;
constexpr uint32_t BRUN_MULTI_PACING_US = 100;
constexpr uint32_t BRUN_MULTI_LOCK_STEP_PACING_US = 2;
constexpr uint32_t BRUN_RX_LAST_FRAGMENT = 1;
constexpr uint32_t BRUN_TX_END_OF_PACKET = 1;
enum : uint32_t { BRUN_ROLE_NONE = 0, BRUN_ROLE_BOTH = 1, BRUN_ROLE_SEND = 2, BRUN_ROLE_RECEIVE = 3 };

bool _BrunMultiIsLimit(uint64_t count) { return count != 0 && count != BRUN_NO_PACKET_LIMIT; }

bool _BrunSends(uint32_t role) { return role == BRUN_ROLE_BOTH || role == BRUN_ROLE_SEND; }
bool _BrunReceives(uint32_t role) { return role == BRUN_ROLE_BOTH || role == BRUN_ROLE_RECEIVE; }

void _BrunPace(const BRUN_TXRX_PARAMETERS* p, uint32_t fallbackUs) {
    if (!p->TxPacketPacingDisabled) {
        KorDelayMicroseconds(p->PacketPacingMicrosecondValue != 0 ? p->PacketPacingMicrosecondValue : fallbackUs);
    }
}

// One packet's fragments on the entry's node: good adds to PacketsReceived, bad to PacketsInvalid.
void _BrunMultiReceive(BRUN_MULTI_ADAPTER_ENTRY& e, BRUN_TXRX_PARAMETERS* p, const uint8_t* copy, uint8_t* receive) {
    BRUN_ADAPTER_NODE* node = e.Node;
    bool first = true;
    bool good = true;
    for (;;) {
        uint32_t size = BRUN_MULTI_COPY_SIZE;
        uint32_t word = 0;
        if (KorReceiveData(node->AdapterHandle, receive, &size, &word) != KOR_SUCCESS) {
            return;
        }
        if (first && !p->AcceptBroadcastPackets &&
            (size < BRUN_MULTI_MIN_FRAME || memcmp(receive, node->MacAddress, 6) != 0)) {
            good = false;
        }
        if (p->VerifyReceiveData &&
            !_BrunValidatePacketData(node, receive, size, copy, size, p->PacketVerifyPercentage)) {
            good = false;
        }
        first = false;
        if ((word & BRUN_RX_LAST_FRAGMENT) != 0) {
            break;
        }
    }
    if (good) {
        node->TestStatistics.PacketsReceived++;
    } else {
        node->TestStatistics.PacketsInvalid++;
    }
}

// The packet in pieces of at most 2,048 bytes from the start of the entry's copy, the last
// with the end-of-packet bit; counted as sent when every piece went out.
void _BrunMultiSend(BRUN_MULTI_ADAPTER_ENTRY& e, BRUN_TXRX_PARAMETERS* p, uint8_t* copy, uint32_t length) {
    bool sent = true;
    for (uint32_t left = length; left > 0;) {
        const uint32_t piece = left < BRUN_MULTI_COPY_SIZE ? left : BRUN_MULTI_COPY_SIZE;
        left -= piece;
        uint32_t options = left == 0 ? BRUN_TX_END_OF_PACKET : 0;
        if (KorTransmitData(e.Node->AdapterHandle, copy, piece, &options) != KOR_SUCCESS) {
            sent = false;
            break;
        }
    }
    if (sent) {
        (void)_BrunCountSentPacket(e.Node, p);
    }
    _BrunPace(p, BRUN_MULTI_PACING_US);
}

}  // namespace

KOR_STATUS _BrunGenericMultipleAdapterTxRx(BRUN_TXRX_PARAMETERS* parameters, uint16_t payloadLength,
                                           const uint8_t* payload, volatile uint32_t* stop) {
    BRUN_MULTI_ADAPTER_ENTRY* list = BrunGetMultiAdapterList();
    const uint32_t count = BrunGetMultiAdapterCount();
    if (count == 0 || list == nullptr || parameters == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    BRUN_TXRX_PARAMETERS* p = parameters;
    bool anyone = false;
    for (uint32_t i = 0; i < count; i++) {
        if (list[i].Role == BRUN_ROLE_NONE) {
            continue;
        }
        anyone = true;
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Polling for link on adapter %d\n", i);
        if (!_BrunPollForValidLinkState(list[i].Node, stop, 0, p->IgnoreLinkStatus)) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Adapter %d does not have link, breaking\n", i);
            return BRUN_STATUS_ADAPTER_HAS_NO_LINK;
        }
    }
    if (!anyone) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Adapters have link. Proceeding with the test.\n");
    if (p->PacketSize > BRUN_MULTI_MAX_PACKET_SIZE) {
        p->PacketSize = BRUN_MULTI_MAX_PACKET_SIZE;
    }
    auto* receive = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_MULTI_COPY_SIZE));
    auto* packet = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    uint8_t* copies[BRUN_MULTI_ADAPTER_ENTRIES] = {};
    uint32_t lengths[BRUN_MULTI_ADAPTER_ENTRIES] = {};
    bool built[BRUN_MULTI_ADAPTER_ENTRIES] = {};
    bool allocated = receive != nullptr && packet != nullptr;
    for (uint32_t i = 0; i < count && allocated; i++) {
        copies[i] = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_MULTI_COPY_SIZE));
        if (copies[i] == nullptr) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunGenericMultipleAdapterTxRx: Allocation of TxPacket[%d] failed!\n", i);
            allocated = false;
        }
    }
    KOR_STATUS status = allocated ? KOR_SUCCESS : KOR_INVALID_PARAMETER;
    for (uint32_t i = 0; i < count && allocated; i++) {
        (void)BrunResetStatistics(list[i].Node);
        list[i].Node->TestState = BRUN_STATE_TRANSMIT_RECEIVE;
    }
    uint32_t index = 0;
    for (uint32_t turn = 0; allocated && *stop != BRUN_STOP; turn = (turn + 1) % count) {
        BRUN_MULTI_ADAPTER_ENTRY& e = list[turn];
        if (e.Role == BRUN_ROLE_NONE) {
            continue;
        }
        e.Node->TestState = BRUN_STATE_TRANSMIT_RECEIVE;
        if (!built[turn] || p->GenerateRandomPacketData || p->GenerateRandomPayloadData) {
            (void)_BruNsetIpSec(e.Node, p, index++);
            const uint32_t length =
                _BrunBuildTestFrame(e.Node, p, e.DestinationMacAddress, payloadLength, payload, packet);
            memset(copies[turn], 0, BRUN_MULTI_COPY_SIZE);
            memcpy(copies[turn], packet, length < BRUN_MULTI_COPY_SIZE ? length : BRUN_MULTI_COPY_SIZE);
            lengths[turn] = length;
            built[turn] = true;
        }
        if (_BrunReceives(e.Role)) {
            _BrunMultiReceive(e, p, copies[turn], receive);
        }
        if (_BrunSends(e.Role)) {
            _BrunMultiSend(e, p, copies[turn], lengths[turn]);
        }
        if (e.Node->TestStatistics.PacketsSent == p->PacketsToSend && p->PacketsToSend != BRUN_NO_PACKET_LIMIT) {
            break;
        }
    }
    for (uint32_t i = 0; i < count; i++) {
        KOR_FREE(copies[i]);
    }
    KOR_FREE(receive);
    KOR_FREE(packet);
    return status;
}

KOR_STATUS _BrunStartMultipleAdapterTxRx(BRUN_TXRX_PARAMETERS* parameters, KOR_LINK_SETTINGS* linkSettings,
                                         uint16_t payloadLength, const uint8_t* payload, volatile uint32_t* stop) {
    BRUN_MULTI_ADAPTER_ENTRY* list = BrunGetMultiAdapterList();
    const uint32_t count = BrunGetMultiAdapterCount();
    if (count == 0 || list == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    for (uint32_t i = 0; i < count; i++) {
        if (list[i].Node == nullptr) {
            return KOR_INVALID_PARAMETER;
        }
    }
    for (uint32_t i = 0; i < count; i++) {
        const KOR_ADAPTER_HANDLE handle = list[i].Node->AdapterHandle;
        if (linkSettings != nullptr) {
            (void)KorResetLink(handle, linkSettings, nullptr);
        }
        (void)KorStartAdapter(handle);
        (void)KorSetTransmitUnit(handle, 1);
        (void)KorSetReceiveUnit(handle, 1);
        _BrunSelectTestQueue(list[i].Node, parameters, 1);
        _BrunSelectTestQueue(list[i].Node, parameters, 0);
    }
    const KOR_STATUS status = _BrunGenericMultipleAdapterTxRx(parameters, payloadLength, payload, stop);
    for (uint32_t i = 0; i < count; i++) {
        (void)KorStopAdapter(list[i].Node->AdapterHandle);
    }
    return status;
}

KOR_STATUS BrunTestMultipleAdapterTxRx(BRUN_TXRX_PARAMETERS* parameters, KOR_LINK_SETTINGS* linkSettings,
                                       uint16_t payloadLength, const uint8_t* payload, volatile uint32_t* stop) {
    if (BrunGetMultiAdapterCount() == 0) {
        return BRUN_STATUS_MULTI_ADAPTER_LIST_EMPTY;
    }
    if (parameters == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _BrunStartMultipleAdapterTxRx(parameters, linkSettings, payloadLength, payload, stop);
}

KOR_STATUS _BrunGenericMultiTransmitAndReceiveLockStep(BRUN_TXRX_PARAMETERS* parameters, volatile uint32_t* stop) {
    BRUN_MULTI_ADAPTER_ENTRY* list = BrunGetMultiAdapterList();
    const uint32_t count = BrunGetMultiAdapterCount();
    if (count == 0 || list == nullptr || parameters == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    BRUN_TXRX_PARAMETERS* p = parameters;
    for (uint32_t i = 0; i < count; i++) {
        _BrunSelectTestQueue(list[i].Node, p, 1);
        _BrunSelectTestQueue(list[i].Node, p, 0);
        if (!_BrunPollForValidLinkState(list[i].Node, stop, 0, p->IgnoreLinkStatus)) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunGenericMultiTransmitAndReceiveLockStep: No link adapter %d.\n", i);
            list[i].NoLink = 1;
            return BRUN_STATUS_ADAPTER_HAS_NO_LINK;
        }
    }
    auto* receive = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    uint8_t* packets[BRUN_MULTI_ADAPTER_ENTRIES] = {};
    uint32_t lengths[BRUN_MULTI_ADAPTER_ENTRIES] = {};
    bool allocated = receive != nullptr;
    for (uint32_t i = 0; i < count && allocated; i++) {
        packets[i] = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
        allocated = packets[i] != nullptr;
    }
    // A turn that lost or broke its packet fails the run, even when later turns pass.
    bool failed = !allocated;
    bool receiveDone = !_BrunMultiIsLimit(p->PacketsToReceive);
    bool sendDone = false;
    uint32_t index = 0;
    for (uint32_t turn = 0; allocated && *stop != BRUN_STOP; turn = (turn + 1) % count) {
        BRUN_MULTI_ADAPTER_ENTRY& e = list[turn];
        if (e.Role == BRUN_ROLE_NONE) {
            continue;
        }
        BRUN_ADAPTER_NODE* node = e.Node;
        node->TestState = BRUN_STATE_TRANSMIT_RECEIVE;
        if (lengths[turn] == 0 || p->GenerateRandomPacketData || p->GenerateRandomPayloadData) {
            (void)_BruNsetIpSec(node, p, index++);
            lengths[turn] = _BrunBuildTestFrame(node, p, e.DestinationMacAddress, 0, nullptr, packets[turn]);
        }
        uint32_t options = 1;
        if (KorTransmitData(node->AdapterHandle, packets[turn], lengths[turn], &options) == KOR_SUCCESS) {
            (void)_BrunCountSentPacket(node, p);
        }
        _BrunPace(p, BRUN_MULTI_LOCK_STEP_PACING_US);
        const uint32_t queue = KorGetCurrentRxQueue(node->AdapterHandle);
        if (_BrunPollForReceiveResources(node, queue, BRUN_RECEIVE_POLL_MS) == 0) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Expected packet not received.\n");
            failed = true;
        } else {
            uint32_t size = BRUN_PACKET_BUFFER_SIZE;
            uint32_t word = 0;
            const KOR_STATUS received = KorReceiveDataOnQueue(node->AdapterHandle, queue, receive, &size, &word);
            if (received != KOR_SUCCESS ||
                (p->VerifyReceiveData && !_BrunValidatePacketData(node, receive, size, packets[turn], lengths[turn],
                                                                  p->PacketVerifyPercentage))) {
                failed = true;
            } else {
                node->TestStatistics.PacketsReceived++;
            }
        }
        const BRUN_TEST_STATISTICS& s = node->TestStatistics;
        receiveDone = receiveDone || s.PacketsReceived >= p->PacketsToReceive;
        sendDone = sendDone || (_BrunMultiIsLimit(p->PacketsToSend) && s.PacketsSent >= p->PacketsToSend);
        if (receiveDone && sendDone) {
            break;
        }
    }
    for (uint32_t i = 0; i < count; i++) {
        KOR_FREE(packets[i]);
    }
    KOR_FREE(receive);
    return failed ? KOR_INVALID_PARAMETER : KOR_SUCCESS;
}

KOR_STATUS _BrunLaunchMultipleAdapterExternalLoopback(BRUN_TXRX_PARAMETERS* parameters, uint32_t loopbackMode,
                                                      volatile uint32_t* stop) {
    if (parameters == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    BRUN_MULTI_ADAPTER_ENTRY* list = BrunGetMultiAdapterList();
    for (uint32_t i = 0; list != nullptr && i < BrunGetMultiAdapterCount(); i++) {
        const KOR_STATUS status = _BrunSetupExternalLoopback(list[i].Node, loopbackMode, parameters);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunLaunchMultipleAdapterExternalLoopback: Setup External Failed\n");
            return status;
        }
    }
    return _BrunGenericMultiTransmitAndReceiveLockStep(parameters, stop);
}

uint32_t _BrunGetTestThreadCount(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* parameters) {
    if (node == nullptr || parameters == nullptr || !parameters->EnableThreadedTxrx || parameters->Threads <= 1) {
        return 1;
    }
    uint32_t count = parameters->Threads;
    const uint32_t limits[] = {KorGetReceiveQueueCount(node->AdapterHandle),
                               KorGetTransmitQueueCount(node->AdapterHandle), KorGetProcessorCount()};
    for (uint32_t limit : limits) {
        if (limit < count) {
            count = limit;
        }
    }
    return count != 0 ? count : 1;
}
