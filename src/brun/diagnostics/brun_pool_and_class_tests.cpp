// The queue-pool and traffic-class steering tests of the engine: the VMDq test, which sends
// frames to each pool's own address and expects each on its pool's receive queue, with the
// generic pool set-up that families install in their VMDq set-up slot; and the DCE arbiter
// test, which sends frames of each VLAN priority and expects each on its traffic class's queue.
#include <cstring>

#include "brun_diagnostics.h"
#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_status.h"

namespace {

constexpr uint32_t kVmdqPackets = 256;
constexpr uint32_t kVmdqLargestPool = 255;  // pool addresses take the pool number in one byte
constexpr uint32_t kVmdqSetupDebugClass = 0x110000;
constexpr uint64_t kVmdqPacketFormat = 0xFF190001;
constexpr uint32_t kDcePasses = 500;
constexpr uint64_t kDcePacketFormat = 0xFF190001;
constexpr uint16_t kVlanPriorityMask = 0xE000;  // the tag's three priority bits
constexpr uint32_t kVlanPriorityShift = 13;
constexpr uint32_t kLargestTrafficClassCount = 8;  // one class per priority value
constexpr uint32_t kVlanTagAt = 14;                // the tag's control word in a VLAN header record

void _BrunFreeVmdqContexts(BRUN_ADAPTER_NODE* node, BRUN_WORKER_RECORD* records, uint32_t count) {
    _BrunFreeThreadContexts(node, records, count);
    node->WorkerContexts = nullptr;
}

// One VMDq frame: to pool p's address, sent on transmit queue 0, expected on the pool's queue.
KOR_STATUS _BrunVmdqPacket(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, uint32_t pool, uint32_t queue, uint8_t* tx,
                           uint8_t* rx) {
    uint8_t destination[6] = {};
    (void)_BrunDeriveMacAddress(node->MacAddress, pool, destination);
    const uint32_t length = _BrunBuildTestFrame(node, p, destination, 0, nullptr, tx);
    // Unconfirmed: the run clears ConfirmEveryTransmit. The options word stays the default (1),
    // which a family may read as the end of the frame.
    KOR_STATUS status = length == 0 ? BRUN_STATUS_PACKET_NOT_SENT : _BrunSendOnePacket(node, p, 0, tx, length, nullptr);
    if (status == KOR_SUCCESS) {
        uint32_t received = BRUN_PACKET_BUFFER_SIZE;
        uint32_t receiveStatus = 0;
        status = _BrunPollForAndReceivePacket(node, p, queue, rx, &received, nullptr, &receiveStatus);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Packet was not received or bad packet on expected queue in VMDq test.\n");
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    return KOR_SUCCESS;
}

// Runs the 256 frames over the pools; the worker records of the receive queues hold their
// pool's address, so that a frame is accepted only on its own pool's queue.
KOR_STATUS _BrunRunVmdqPackets(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, uint32_t pools, uint32_t numbering,
                               uint32_t perPool, bool strided) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const uint32_t count = numbering * perPool;
    KOR_MUTEX mutex = {};
    BRUN_WORKER_RECORD* records = _BrunAllocateThreadContexts(node, &mutex, count);
    if (records == nullptr) {
        node->WorkerContexts = nullptr;
        return KOR_NOT_ENOUGH_SPACE;
    }
    BRUN_WORKER_CONTEXT* contexts = static_cast<BRUN_WORKER_CONTEXT*>(node->WorkerContexts);
    for (uint32_t i = 0; i < numbering; ++i) {
        (void)_BrunDeriveMacAddress(node->MacAddress, i, contexts[strided ? i * perPool : i].DestinationAddress);
    }
    (void)KorSetTransmitUnit(handle, 1);
    (void)KorSetReceiveUnit(handle, 1);
    uint8_t* tx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    uint8_t* rx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    KOR_STATUS status = tx == nullptr || rx == nullptr ? KOR_NOT_ENOUGH_SPACE : KOR_SUCCESS;
    const uint8_t confirmEvery = p->ConfirmEveryTransmit;
    p->ConfirmEveryTransmit = 0;
    p->TxQueueNumber = 0;
    p->PacketFormat = kVmdqPacketFormat;
    node->TestState = BRUN_STATE_TRANSMIT_RECEIVE;
    for (uint32_t c = 0; c < kVmdqPackets && status == KOR_SUCCESS; ++c) {
        const uint32_t pool = c % pools;
        const uint32_t queue = strided ? (pool % numbering) * perPool : pool % numbering;
        status = _BrunVmdqPacket(node, p, pool, queue, tx, rx);
    }
    p->ConfirmEveryTransmit = confirmEvery;
    if (status == KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "VMDq support test passed.\n");
    }
    (void)KorSetTransmitUnit(handle, 0);
    (void)KorSetReceiveUnit(handle, 0);
    (void)KorStopAdapter(handle);
    _BrunFreeVmdqContexts(node, records, count);
    KOR_FREE(tx);
    KOR_FREE(rx);
    return status;
}

// One DCE frame of traffic class `tclass`: a VLAN-tagged frame of that priority to the node,
// on the layout's transmit queue (none: the next one), expected on the class's receive queue.
KOR_STATUS _BrunDcePacket(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, uint32_t tclass, uint32_t classes,
                          const BRUN_DCE_QUEUE_LAYOUT* layout, uint8_t* tx, uint8_t* rx, bool* receiving) {
    *receiving = false;
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const uint32_t length = _BrunBuildPriorityFrame(node, p, node->MacAddress, tclass, tx);
    // The class's receive queue is made ready before its frame is sent: selecting a queue
    // programs its ring afresh, which would drop a frame that had arrived already.
    const uint32_t queue = layout != nullptr && layout->ReceiveQueue != nullptr ? layout->ReceiveQueue(tclass, classes)
                                                                               : tclass * classes;
    (void)KorSetCurrentRxQueue(handle, queue);
    if (layout != nullptr && layout->TransmitQueue != nullptr) {
        (void)KorSetCurrentTxQueue(handle, layout->TransmitQueue(tclass));
    } else {
        _BrunSelectTestQueue(node, p, 1);
    }
    // Confirmed: the run sets ConfirmEveryTransmit; the options word stays the default (1).
    KOR_STATUS status = length == 0 ? BRUN_STATUS_PACKET_NOT_SENT
                                    : _BrunSendOnePacket(node, p, KorGetCurrentTxQueue(handle), tx, length, nullptr);
    (void)BrunClearPacketHeaders(node);
    if (status != KOR_SUCCESS) {
        return status;
    }
    *receiving = true;
    uint32_t received = BRUN_PACKET_BUFFER_SIZE;
    uint32_t receiveStatus = 0;
    status = _BrunPollForAndReceivePacket(node, p, queue, rx, &received, nullptr, &receiveStatus);
    if (status == BRUN_STATUS_PACKET_NOT_RECEIVED) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Packet was not received on expected queue in DCE arbiter test.\n");
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    return status;
}

}  // namespace

KOR_STATUS BrunSetupVmdqForTest(BRUN_ADAPTER_NODE* node, uint32_t* pools, uint32_t* numbering, uint32_t* perPool,
                                uint8_t* strided, uint8_t enable) {
    KorDebugPrint(kVmdqSetupDebugClass, "\nSetting VMDq for test\n");
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const BRUN_DIAGNOSTIC_SLOT slot = node->Diagnostics.BrunFuncSetupVmdqForTest;
    if (slot == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    return reinterpret_cast<BRUN_VMDQ_SETUP_SLOT>(slot)(node, pools, numbering, perPool, strided, enable);
}

KOR_STATUS _BrunGenericSetupVmdqForTest(BRUN_ADAPTER_NODE* node, uint32_t* pools, uint32_t* numbering,
                                        uint32_t* perPool, uint8_t* strided, uint8_t enable) {
    if (node == nullptr || pools == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (enable == 0) {
        return _BrunSetupMultipleRxQueues(node, nullptr, *pools, false);
    }
    if (numbering == nullptr || perPool == nullptr || strided == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *pools = KorGetVirtualDeviceCount(node->AdapterHandle);
    const KOR_STATUS status = _BrunSetupMultipleRxQueues(node, nullptr, *pools, true);
    if (status == KOR_SUCCESS) {
        (void)KorGetQueueConfiguration(node->AdapterHandle, numbering, perPool, strided);
    }
    return status;
}

KOR_STATUS _BrunGenericTestVmdq(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    if (node == nullptr || parameters == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_TXRX_PARAMETERS* p = parameters;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Running VMDq support test\n");
    if (!p->DontResetAdapter) {
        (void)KorResetAdapter(handle);
    }
    uint32_t pools = 0;
    uint32_t numbering = 1;
    uint32_t perPool = 1;
    uint8_t strided = 0;
    KOR_STATUS status = BrunSetupVmdqForTest(node, &pools, &numbering, &perPool, &strided, 1);
    // The pool counts divide every frame's queue, and the pool number goes into one byte of
    // its address: counts the adapter cannot test are refused.
    if (status == KOR_SUCCESS && (pools == 0 || numbering == 0 || perPool == 0 || pools > kVmdqLargestPool)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "VMDq test: %u pools, %u numbered, %u queues each refused\n", pools, numbering,
                      perPool);
        status = BRUN_STATUS_HW_CONFIGURATION_FAILURE;
        (void)BrunSetupVmdqForTest(node, &pools, &numbering, &perPool, &strided, 0);
    } else if (status == KOR_SUCCESS) {
        (void)KorStartAdapter(handle);
        _BrunOffloadTestLinkSteps(node, p, linkSettings, stop);
        status = _BrunRunVmdqPackets(node, p, pools, numbering, perPool, strided != 0);
        const KOR_STATUS restored = BrunSetupVmdqForTest(node, &pools, &numbering, &perPool, &strided, 0);
        if (restored != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Can't reconfigure device after VMDq test.\n");
        }
    }
    KOR_LINK_SETTINGS settings = {};
    (void)_BrunGetDefaultLinkSettings(node, &settings);
    BRUN_LINK_LOOPBACK_MODE(settings) = 0;
    (void)KorResetLink(handle, &settings, nullptr);
    node->TestState = BRUN_STATE_IDLE;
    return status;
}

KOR_STATUS _BrunGenericTestDceArbiters(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                       KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    return _BrunTestDceArbitersOnQueues(node, parameters, linkSettings, stop, nullptr);
}

KOR_STATUS _BrunTestDceArbitersOnQueues(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                        KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop,
                                        const BRUN_DCE_QUEUE_LAYOUT* layout) {
    if (node == nullptr || parameters == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_TXRX_PARAMETERS* p = parameters;
    (void)_BrunStartAdapterForTest(node, p, linkSettings, 1);
    if (layout != nullptr) {
        p->ConfirmEveryTransmit = 1;
    } else {
        p->TxQueueNumber = BRUN_ROTATE_QUEUES;
    }
    p->PacketFormat = kDcePacketFormat;
    uint32_t classes = 0;
    KOR_STATUS status = KorSetupMultiQueueFifo(handle, true, &classes);
    if (status != KOR_SUCCESS) {
        (void)KorStopAdapter(handle);
        return status;
    }
    // A priority has three bits: more classes than priorities cannot be told apart, and a
    // layout of no class tests nothing.
    if (classes == 0 || classes > kLargestTrafficClassCount) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "DCE Arbiter test: %u traffic classes refused\n", classes);
        (void)KorSetupMultiQueueFifo(handle, false, &classes);
        (void)KorStopAdapter(handle);
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Running DCE Arbiter test\n");
    _BrunOffloadTestLinkSteps(node, p, linkSettings, stop);
    uint8_t* tx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    uint8_t* rx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    status = tx == nullptr || rx == nullptr ? KOR_NOT_ENOUGH_SPACE : KOR_SUCCESS;
    node->TestState = BRUN_STATE_TRANSMIT_RECEIVE;
    // Every frame is sent confirmed. A family's own layout keeps the setting it was given
    // above; the generic run gives the caller's back.
    const uint8_t confirmEvery = p->ConfirmEveryTransmit;
    p->ConfirmEveryTransmit = 1;
    for (uint32_t pass = 0; pass < kDcePasses && status == KOR_SUCCESS; ++pass) {
        for (uint32_t tclass = 0; tclass < classes && status == KOR_SUCCESS; ++tclass) {
            bool receiving = false;
            status = _BrunDcePacket(node, p, tclass, classes, layout, tx, rx, &receiving);
            // A receive failure other than a time-out ends the run only on the pass's last class.
            if (receiving && status != KOR_SUCCESS && status != BRUN_STATUS_PACKET_FAILED_VALIDATION &&
                tclass + 1 < classes) {
                status = KOR_SUCCESS;
            }
        }
    }
    if (layout == nullptr) {
        p->ConfirmEveryTransmit = confirmEvery;
    }
    (void)KorSetTransmitUnit(handle, 0);
    (void)KorSetReceiveUnit(handle, 0);
    (void)KorStopAdapter(handle);
    (void)KorSetupMultiQueueFifo(handle, false, &classes);
    (void)KorSetCurrentRxQueue(handle, 0);
    KOR_FREE(tx);
    KOR_FREE(rx);
    node->TestState = BRUN_STATE_IDLE;
    return status;
}

uint32_t _BrunBuildPriorityFrame(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* parameters,
                                 const uint8_t* destination, uint32_t priority, uint8_t* frame) {
    (void)BrunClearPacketHeaders(node);
    BRUN_PACKET_HEADER* vlan = BrunAddPacketHeader(node, BRUN_HEADER_VLAN);
    if (vlan == nullptr) {
        return 0;
    }
    memcpy(vlan->header, destination, sizeof(node->MacAddress));
    const uint16_t tag = BrunGet16(vlan->header + kVlanTagAt);
    BrunSet16(vlan->header + kVlanTagAt,
              (uint16_t)((tag & ~kVlanPriorityMask) | (uint16_t)(priority << kVlanPriorityShift)));
    BRUN_PACKET_PARAMETERS packet = {};
    packet.PacketFormat = parameters->PacketFormat;
    packet.PacketSize = parameters->PacketSize;
    return _BrunBuildPacketFromHeaders(node, &packet, nullptr, 0, frame);
}
