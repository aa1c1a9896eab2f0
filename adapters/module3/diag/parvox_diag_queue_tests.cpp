// The 10-gigabit family's queue tests (parvox_diag_queue_tests.h).
#include "parvox_diag_queue_tests.h"

#include <cstring>

#include "brun_diagnostics.h"
#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_os.h"
#include "kor_ops_logic.h"
#include "public/parvox_mac_types.h"

namespace {

constexpr uint32_t kReceiveQueuesPerClass = 16;

uint32_t _ReceiveQueue(uint32_t tclass, uint32_t /*classes*/) { return kReceiveQueuesPerClass * tclass; }

const BRUN_DCE_QUEUE_LAYOUT kLayout = {_BrunParvoxDceTransmitQueue, _ReceiveQueue};

constexpr uint32_t kRssOffload = 0x1000000;
constexpr uint32_t kRssQueuesPerPool = 2;
constexpr uint32_t kVmdqRssRounds = 256;
constexpr uint32_t kVmdqRssTuples = 2;
constexpr uint64_t kVmdqRssPacketFormat = 0xFF030001;
constexpr KOR_STATUS kNoPools = 0xC86B7010;

// One round's frames to pool `pool`: each RSS tuple expected on the pool's first queue plus
// the redirection table's entry for its hash.
KOR_STATUS _VmdqRssRound(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, const uint8_t* table, uint32_t pool,
                         uint32_t first, uint8_t* tx, uint8_t* rx) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    uint8_t destination[6] = {};
    (void)_BrunDeriveMacAddress(node->MacAddress, pool, destination);
    for (uint32_t t = 0; t < kVmdqRssTuples; ++t) {
        _BrunStoreBuilderAdapterSettings(node);
        BRUN_PACKET_PARAMETERS packet = {};
        packet.PacketFormat = p->PacketFormat;
        packet.PacketSize = p->PacketSize;
        const uint32_t length = _BrunBuildRssTestPacket(node, &packet, table, t, destination, tx);
        KOR_STATUS status =
            length == 0 ? BRUN_STATUS_PACKET_NOT_SENT : _BrunSendOnePacket(node, p, 0, tx, length, nullptr);
        if (status != KOR_SUCCESS) {
            return status;
        }
        const uint32_t queue = first + KorGetRssRedirectionEntry(handle, _BrunRssTupleHash(t));
        uint32_t received = BRUN_PACKET_BUFFER_SIZE, receiveStatus = 0;
        status = _BrunPollForAndReceivePacket(node, p, queue, rx, &received, nullptr, &receiveStatus);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR,
                          "Packet was not received or bad packet on expected queue in VMDq test.\n");
            return BRUN_STATUS_PACKET_FAILED_VALIDATION;
        }
    }
    return KOR_SUCCESS;
}

// tqa's multiple-receive-queue test: eight receive addresses over the eight-class layout, each
// address block's frames of class k expected on queue 8 k + block.
constexpr uint32_t kTqaBlocks = 8;
constexpr uint32_t kTqaFramesPerClass = 100;
constexpr uint32_t kTqaQueuesPerClass = 8;
constexpr uint64_t kTqaMrqPacketFormat = 0xFF190001;

// Readies (select) or releases the receive queues of address block `block`, one per class.
void _TqaBlockQueues(KOR_ADAPTER_HANDLE handle, uint32_t block, uint32_t classes, bool select) {
    for (uint32_t k = 0; k < classes; ++k) {
        const uint32_t queue = kTqaQueuesPerClass * k + block;
        if (select) {
            (void)KorSetCurrentRxQueue(handle, queue);
        } else {
            (void)KorDisableReceiveQueue(handle, queue);  // disabled first, so that the free is not refused
            (void)KorFreeReceiveResourcesPerQueue(handle, queue);
        }
    }
}

// One frame of class `tclass` to address block `block`, expected on its queue.
KOR_STATUS _TqaMrqFrame(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, uint32_t block, uint32_t tclass,
                        uint8_t* tx, uint8_t* rx) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    uint8_t destination[6] = {};
    (void)_BrunDeriveMacAddress(node->MacAddress, block, destination);
    const uint32_t length = _BrunBuildPriorityFrame(node, p, destination, tclass, tx);
    (void)BrunClearPacketHeaders(node);
    _BrunSelectTestQueue(node, p, 1);
    const KOR_STATUS status = length == 0 ? BRUN_STATUS_PACKET_NOT_SENT
                                          : _BrunSendOnePacket(node, p, KorGetCurrentTxQueue(handle), tx, length, nullptr);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t received = BRUN_PACKET_BUFFER_SIZE, receiveStatus = 0;
    const uint32_t queue = kTqaQueuesPerClass * tclass + block;
    if (_BrunPollForAndReceivePacket(node, p, queue, rx, &received, nullptr, &receiveStatus) ==
        BRUN_STATUS_PACKET_NOT_RECEIVED) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Packet was not received on expected queue %u in MRQ test.\n", queue);
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _BrunParvoxTestMultipleRxQueues(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                           KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    if (node == nullptr || parameters == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_TXRX_PARAMETERS* p = parameters;
    if (!p->DontResetAdapter) {
        (void)KorResetAdapter(handle);
    }
    p->TxQueueNumber = BRUN_ROTATE_QUEUES;
    p->PacketFormat = kTqaMrqPacketFormat;
    uint32_t classes = 0;
    KOR_STATUS status = KorSetupMultiQueueFifo(handle, true, &classes);
    const KOR_STATUS addresses = _BrunSetupMultipleRxQueues(node, nullptr, kTqaBlocks, true);
    // Each class's queues hold one queue per address block: more classes than that layout has
    // cannot be told apart.
    if (status == KOR_SUCCESS && (classes == 0 || classes > kTqaQueuesPerClass)) {
        status = BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    if (status == KOR_SUCCESS) {
        status = addresses;
    }
    uint8_t* tx = nullptr;
    uint8_t* rx = nullptr;
    if (status == KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Running Multiple RX queue test\n");
        (void)KorStartAdapter(handle);
        _BrunOffloadTestLinkSteps(node, p, linkSettings, stop);
        (void)KorSetTransmitUnit(handle, 1);
        (void)KorSetReceiveUnit(handle, 1);
        tx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
        rx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
        status = tx == nullptr || rx == nullptr ? KOR_NOT_ENOUGH_SPACE : KOR_SUCCESS;
        node->TestState = BRUN_STATE_TRANSMIT_RECEIVE;
        _TqaBlockQueues(handle, 0, classes, true);
        for (uint32_t block = 0; block < kTqaBlocks && status == KOR_SUCCESS; ++block) {
            for (uint32_t k = 0; k < classes && status == KOR_SUCCESS; ++k) {
                for (uint32_t i = 0; i < kTqaFramesPerClass && status == KOR_SUCCESS && *stop == 0; ++i) {
                    status = _TqaMrqFrame(node, p, block, k, tx, rx);
                }
            }
            _TqaBlockQueues(handle, block, classes, false);
            if (block + 1 < kTqaBlocks && status == KOR_SUCCESS) {
                _TqaBlockQueues(handle, block + 1, classes, true);
            }
        }
        node->TestState = BRUN_STATE_IDLE;
        KOR_FREE(tx);
        KOR_FREE(rx);
        (void)KorSetTransmitUnit(handle, 0);
        (void)KorSetReceiveUnit(handle, 0);
        (void)KorStopAdapter(handle);
    }
    (void)KorSetupMultiQueueFifo(handle, false, &classes);
    (void)_BrunSetupMultipleRxQueues(node, nullptr, kTqaBlocks, false);
    return status;
}

uint32_t _BrunParvoxDceTransmitQueue(uint32_t tclass) {
    if (tclass < 2) {
        return 32 * tclass;
    }
    return tclass < 4 ? 16 * tclass + 32 : 8 * tclass + 64;
}

KOR_STATUS _BrunParvoxTestDceArbiters(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                      KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    return _BrunTestDceArbitersOnQueues(node, parameters, linkSettings, stop, &kLayout);
}

KOR_STATUS _BrunParvoxTestVmdqAndRss(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                     KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    if (node == nullptr || parameters == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_TXRX_PARAMETERS* p = parameters;
    p->EnableOffloads = kRssOffload;
    uint8_t record[12] = {1};  // RSS on, two queues in each pool
    record[4] = kRssQueuesPerPool;
    (void)KorSetQueueConfiguration(handle, record);
    if (!p->DontResetAdapter) {
        (void)KorResetAdapter(handle);
    }
    const uint32_t pools = KorGetVirtualDeviceCount(handle);
    uint32_t queues = 0, stride = 0;
    uint8_t strided = 0;
    (void)KorGetQueueConfiguration(handle, &queues, &stride, &strided);
    // The counts divide and multiply every expected queue: none of them may be 0.
    if (pools == 0 || queues == 0 || stride == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "VMDq and RSS test: %u pools, %u queues, stride %u refused\n", pools, queues,
                      stride);
        (void)_BrunSetupMultipleRxQueues(node, nullptr, 0, false);
        return kNoPools;
    }
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t i = 0; i < queues && status == KOR_SUCCESS; ++i) {
        status = KorSetCurrentRxQueue(handle, (i % pools % queues) * stride + 1);
    }
    if (status == KOR_SUCCESS) {
        status = _BrunSetupMultipleRxQueues(node, nullptr, pools, true);
    }
    if (status != KOR_SUCCESS) {
        (void)_BrunSetupMultipleRxQueues(node, nullptr, 0, false);
        return status;
    }
    p->PacketFormat = kVmdqRssPacketFormat;
    p->ConfirmEveryTransmit = 0;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Running Multiple RX queue support test using VMDq and RSS\n");
    (void)KorStartAdapter(handle);
    (void)KorSetOffloadMode(handle, kRssOffload);
    _BrunOffloadTestLinkSteps(node, p, linkSettings, stop);
    (void)KorSetTransmitUnit(handle, 1);
    (void)KorSetReceiveUnit(handle, 1);
    uint8_t* tx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    uint8_t* rx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    uint8_t* table = static_cast<uint8_t*>(KOR_ALLOCATE(_BrunRssTupleTableSize()));
    status = tx == nullptr || rx == nullptr || table == nullptr ? KOR_NOT_ENOUGH_SPACE : KOR_SUCCESS;
    if (status == KOR_SUCCESS) {
        _BrunFillRssTuples(table);
    }
    node->TestState = BRUN_STATE_TRANSMIT_RECEIVE;
    for (uint32_t i = 0; i < kVmdqRssRounds && status == KOR_SUCCESS; ++i) {
        const uint32_t pool = i % pools;
        const uint32_t first = strided != 0 ? (pool % queues) * stride : pool % queues;
        status = _VmdqRssRound(node, p, table, pool, first, tx, rx);
    }
    if (status == KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS,
                      "Mutiple receive queue test passed. - All queues tested using VMDq and RSS\n");
    }
    KOR_FREE(tx);
    KOR_FREE(rx);
    KOR_FREE(table);
    (void)KorSetTransmitUnit(handle, 0);
    (void)KorSetReceiveUnit(handle, 0);
    (void)KorSetOffloadMode(handle, 0);
    (void)KorStopAdapter(handle);
    (void)_BrunSetupMultipleRxQueues(node, nullptr, 0, false);
    const uint8_t none[12] = {};
    (void)KorSetQueueConfiguration(handle, none);
    node->TestState = BRUN_STATE_IDLE;
    return status;
}

void _BrunParvoxInstallQueueTests(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return;
    }
    BRUN_DIAGNOSTIC_FUNCTIONS& slots = node->Diagnostics;
    const bool tqa = KorGetMacType(node->AdapterHandle) == KOR_MAC_TYPE_PARVOX_TQA;
    slots.BrunFuncTestDceArbiters = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(
        tqa ? _BrunGenericTestDceArbiters : _BrunParvoxTestDceArbiters);
    // The engine's VMDq test over the receive pools (ConfigureReceiveQueueMode).
    slots.BrunFuncSetupVmdqForTest = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGenericSetupVmdqForTest);
    slots.BrunFuncTestVmdq = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGenericTestVmdq);
    slots.BrunFuncTestMultipleRxQueues = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(
        tqa ? _BrunParvoxTestMultipleRxQueues : _BrunParvoxTestVmdqAndRss);
}
