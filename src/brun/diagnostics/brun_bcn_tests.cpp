// The congestion-notification (BCN) tests of the engine: the transmit test, in which the
// adapter inserts its congestion tag into every frame it sends, the tag naming the transmit
// queue; and the receive test, in which an ethertype filter steers congestion-notification
// frames to each receive queue in turn.
#include <cstring>

#include "brun_diagnostics.h"
#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_status.h"

namespace {

constexpr uint32_t kBcnTxQueuesTested = 2;
constexpr uint32_t kBcnTxPacketsPerQueue = 10;
constexpr uint32_t kBcnWaitMs = 2;
constexpr uint64_t kBcnTxPacketFormat = 0xFF190001;
constexpr uint32_t kBcnTagAt = 16;  // the inserted tag, behind the frame's VLAN tag
constexpr uint32_t kBcnTagLength = 4;
constexpr uint8_t kBcnTagType0 = 0x88;
constexpr uint8_t kBcnTagType1 = 0x86;
constexpr uint16_t kBcnEtherType = 0x8886;
constexpr uint32_t kBcnFilterShift = 20;  // the receive status's number of the filter that took the frame
constexpr uint32_t kBcnFilterMask = 0xFFF;
constexpr uint32_t kFullCompare = 100;

// The tag the adapter inserts for frames of transmit queue t.
void _BrunExpectedBcnTag(uint32_t queue, uint8_t* tag) {
    tag[0] = kBcnTagType0;
    tag[1] = kBcnTagType1;
    tag[2] = 0;
    tag[3] = (uint8_t) ~(uint8_t)queue;
}

KOR_STATUS _BrunBcnTxPacket(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, uint32_t queue, uint32_t index,
                            uint8_t* tx, uint8_t* rx) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const uint32_t length = _BrunBuildTestFrame(node, p, node->MacAddress, 0, nullptr, tx);
    // Unconfirmed: the run clears ConfirmEveryTransmit. The options word stays the default (1),
    // which a family may read as the end of the frame.
    KOR_STATUS status = length == 0 ? BRUN_STATUS_PACKET_NOT_SENT
                                    : _BrunSendOnePacket(node, p, KorGetCurrentTxQueue(handle), tx, length, nullptr);
    if (status != KOR_SUCCESS) {
        return status;
    }
    KorDelayMilliseconds(kBcnWaitMs);
    uint32_t received = BRUN_PACKET_BUFFER_SIZE;
    uint32_t receiveStatus = 0;
    status = _BrunPollForAndReceivePacket(node, p, 0, rx, &received, nullptr, &receiveStatus);
    if (status == BRUN_STATUS_PACKET_NOT_RECEIVED) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "BCN Tx Test Failed: Packet %d was not received on expected queue %d.\n", index,
                      queue);
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    // A frame too short to hold the tag has none: its bytes are not read.
    uint8_t expected[kBcnTagLength] = {};
    _BrunExpectedBcnTag(queue, expected);
    if (received < kBcnTagAt + kBcnTagLength || memcmp(rx + kBcnTagAt, expected, kBcnTagLength) != 0) {
        const uint8_t* got = rx + kBcnTagAt;
        KorDebugPrint(BRUN_DEBUG_ERROR, "BCN tag not inserted correctly.\n");
        KorDebugPrint(BRUN_DEBUG_ERROR, "  BCN tag Received: %X %X %X %X  Expected: %X %X %X %X \n", got[0], got[1],
                      got[2], got[3], expected[0], expected[1], expected[2], expected[3]);
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    if (received != length + kBcnTagLength) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "BCN tag not inserted correctly. \n");
        KorDebugPrint(BRUN_DEBUG_ERROR, "Expected packet size %X, Received packet size %X \n", length + kBcnTagLength,
                      received);
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    return KOR_SUCCESS;
}

void _BrunEndBcnTx(KOR_ADAPTER_HANDLE handle, uint8_t* tx, uint8_t* rx) {
    (void)KorSetOffloadMode(handle, 0);
    (void)KorStopAdapter(handle);
    KOR_FREE(tx);
    KOR_FREE(rx);
}

// One queue of the receive test: the filter armed for it, one frame sent, checked on arrival.
KOR_STATUS _BrunBcnRxQueue(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, uint8_t filter, uint32_t queue,
                           uint8_t* tx, uint8_t* rx) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    p->TxQueueNumber = 0;
    p->RxQueueNumber = queue;
    (void)KorSetCurrentRxQueue(handle, queue);
    (void)KorSetCurrentTxQueue(handle, 0);
    KOR_STATUS status = KorSetupBcnFilter(handle, (uint8_t)queue, filter, kBcnEtherType, 1);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint8_t destination[6] = {};
    memcpy(destination, node->MacAddress, sizeof(destination));
    const uint32_t length = _BrunBuildFlowControlFrame(node, destination, BRUN_FLOW_CONTROL_BCN, nullptr, tx);
    status = _BrunSendOnePacket(node, p, 0, tx, length, nullptr);
    if (status != KOR_SUCCESS) {
        (void)KorSetupBcnFilter(handle, (uint8_t)queue, filter, 0, 0);
        return status;
    }
    KorDelayMilliseconds(kBcnWaitMs);
    memset(rx, 0, BRUN_PACKET_BUFFER_SIZE);
    uint32_t received = BRUN_PACKET_BUFFER_SIZE;
    uint32_t receiveStatus = 0;
    status = _BrunPollForAndReceivePacket(node, p, queue, rx, &received, nullptr, &receiveStatus);
    KOR_STATUS failure = KOR_SUCCESS;
    if (status == BRUN_STATUS_PACKET_NOT_RECEIVED) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "BCN Rx Test Failed: Packet %d was not received on expected queue %d.\n", queue,
                      queue);
        failure = BRUN_STATUS_PACKET_FAILED_VALIDATION;
    } else if (((receiveStatus >> kBcnFilterShift) & kBcnFilterMask) != filter) {
        KorDebugPrint(BRUN_DEBUG_ERROR,
                      "BCN Rx Test Failed: Packet %d was filtered through incorrect ethertype filter.\n", queue);
        failure = BRUN_STATUS_PACKET_FAILED_VALIDATION;
    } else if (!_BrunValidatePacketData(node, tx, length, rx, received, kFullCompare)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Packet doesn't match\n");
        failure = BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    if (failure != KOR_SUCCESS) {
        (void)KorSetupBcnFilter(handle, (uint8_t)queue, filter, 0, 0);
        return failure;
    }
    if (status == KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "BCN Test Rx Passed: Packet %d was received on expected queue. %d\n", queue,
                      queue);
    }
    return status;
}

}  // namespace

KOR_STATUS _BrunGenericTestBcnTx(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                 KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    if (node == nullptr || parameters == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_TXRX_PARAMETERS* p = parameters;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "BCN Tx Test Info: Test Started.\n");
    (void)_BrunStartAdapterForTest(node, p, linkSettings, 1);
    (void)KorSetTxDescriptorType(handle, 1);
    (void)KorSetRxDescriptorType(handle, 1);
    KOR_STATUS status = _BrunSetPreferredLoopbackMode(node, linkSettings);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, " _BrunGenericTestBcnTx: Could not setup link 0x%08x - %s\n", status,
                      KorGetStatusCodeText(status));
        _BrunEndBcnTx(handle, nullptr, nullptr);
        return status;
    }
    (void)_BrunPollForValidLinkState(node, stop, 0, p->IgnoreLinkStatus);
    (void)KorReadAdapterMacAddress(handle, node->MacAddress);
    uint8_t* tx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    uint8_t* rx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    if (tx == nullptr || rx == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, " _BrunGenericTestBcnTx: Memory allocation error \n");
        _BrunEndBcnTx(handle, tx, rx);
        return KOR_NOT_ENOUGH_SPACE;
    }
    p->TxQueueNumber = 0;
    p->RxQueueNumber = 0;
    p->PacketFormat = kBcnTxPacketFormat;
    (void)KorSetCurrentRxQueue(handle, 0);
    (void)KorSetCurrentTxQueue(handle, 0);
    const uint32_t available = KorGetTransmitQueueCount(handle);
    const uint32_t queues = available < kBcnTxQueuesTested ? available : kBcnTxQueuesTested;
    node->TestState = BRUN_STATE_TRANSMIT_RECEIVE;
    const uint8_t confirmEvery = p->ConfirmEveryTransmit;
    p->ConfirmEveryTransmit = 0;
    for (uint32_t t = 0; t < queues && status == KOR_SUCCESS; ++t) {
        p->TxQueueNumber = t;
        (void)KorSetCurrentTxQueue(handle, t);
        for (uint32_t i = 0; i < kBcnTxPacketsPerQueue && status == KOR_SUCCESS; ++i) {
            status = _BrunBcnTxPacket(node, p, t, i, tx, rx);
        }
    }
    p->ConfirmEveryTransmit = confirmEvery;
    if (status == KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "BCN Tx test passed: CM tag inserted correctly.\n");
    }
    (void)KorSetCurrentTxQueue(handle, 0);
    _BrunEndBcnTx(handle, tx, rx);
    node->TestState = BRUN_STATE_IDLE;
    return status;
}

KOR_STATUS _BrunGenericTestBcnRx(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, uint32_t filterNumber,
                                 volatile uint32_t* stop) {
    if (node == nullptr || parameters == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_TXRX_PARAMETERS* p = parameters;
    const uint8_t filter = (uint8_t)filterNumber;
    const uint32_t queues = KorGetReceiveQueueCount(handle);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "BCN Rx Test Info: Test Started.\n");
    if (!BrunWaitForValidLink(node, stop, 0)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "BCN Rx test failed: No valid link could be established.\n");
        return BRUN_STATUS_ADAPTER_HAS_NO_LINK;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "BCN Rx Test Info: Number of Rx Queues: %d\n", queues);
    (void)KorSetRxDescriptorType(handle, 1);
    (void)KorReadAdapterMacAddress(handle, node->MacAddress);
    uint8_t* tx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    uint8_t* rx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    KOR_STATUS status = tx == nullptr || rx == nullptr ? KOR_NOT_ENOUGH_SPACE : KOR_SUCCESS;
    if (status == KOR_SUCCESS && queues == 0) {
        (void)KorSetupBcnFilter(handle, 0, filter, 0, 0);
    }
    uint32_t last = 0;
    for (uint32_t i = 0; i < queues && status == KOR_SUCCESS; ++i) {
        last = i;
        status = _BrunBcnRxQueue(node, p, filter, i, tx, rx);
    }
    if (tx != nullptr && rx != nullptr && queues != 0) {
        (void)KorSetupBcnFilter(handle, (uint8_t)last, filter, 0, 0);
    }
    if (status == KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "BCN Rx test passed: Packets filtered correctly.\n");
    }
    (void)KorFreeReceiveResources(handle);
    (void)KorSetCurrentTxQueue(handle, 0);
    (void)KorSetCurrentRxQueue(handle, 0);
    KOR_FREE(tx);
    KOR_FREE(rx);
    return status;
}
