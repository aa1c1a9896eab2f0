// The multi-queue receive test: the receive queues a caller marks in use are emptied again and
// again, each counting what it took, until the caller stops the test; the marks and the counts
// live in the node's per-queue records. Also the set-up of several receive queues, each with
// a receive address of its own.
#include <cstring>

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_status.h"

namespace {

constexpr uint32_t BRUN_DEBUG_QUEUE_PACKETS = 32;
constexpr uint32_t BRUN_MULTI_QUEUE_IDLE_WAIT_US = 5;  // a cycle in which no queue held a packet
constexpr uint32_t BRUN_LARGEST_ADDRESS_INDEX = 254;   // the third byte takes an index up to this
constexpr uint32_t BRUN_ADDRESS_INDEX_BYTE = 2;

// The queues the node keeps a record for: the adapter's count, never more than were allocated
// (the adapter's count may have changed since bring-up).
uint32_t _BrunCountedQueues(const BRUN_ADAPTER_NODE* node) {
    const uint32_t queues = KorGetReceiveQueueCount(node->AdapterHandle);
    return queues < node->QueueCounterCount ? queues : node->QueueCounterCount;
}

bool _BrunAnyQueueInUse(const BRUN_ADAPTER_NODE* node) {
    for (uint32_t q = 0; q < _BrunCountedQueues(node); q++) {
        if (node->QueueCounters[q].InUse) {
            return true;
        }
    }
    return false;
}

}  // namespace

KOR_STATUS BrunEnableReceiveQueue(BRUN_ADAPTER_NODE* node, uint32_t queue) {
    if (node == nullptr || node->QueueCounters == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t queues = _BrunCountedQueues(node);
    if (queue == BRUN_CLEAR_ALL_QUEUES) {
        for (uint32_t q = 0; q < queues; q++) {
            node->QueueCounters[q].InUse = 0;
        }
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Cleared RX all queues for multi queue rx function\n");
        return KOR_SUCCESS;
    }
    if (queue != BRUN_ALL_QUEUES && queue >= queues) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Cannot enable queue 0x%08x. Invalid range\n", queue);
        return KOR_INVALID_PARAMETER;
    }
    for (uint32_t q = 0; q < queues; q++) {
        if (queue == BRUN_ALL_QUEUES || q == queue) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "Enabling RX queue %d for multi queue rx function\n", q);
            node->QueueCounters[q].InUse = 1;
        }
    }
    return KOR_SUCCESS;
}

uint64_t BrunGetQueuePacketCount(BRUN_ADAPTER_NODE* node, uint32_t queue) {
    if (node == nullptr || node->QueueCounters == nullptr || queue >= _BrunCountedQueues(node)) {
        return 0;
    }
    return node->QueueCounters[queue].PacketsReceived;
}

KOR_STATUS _BrunGenericMultiQueueReceive(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {
    if (node == nullptr || stop == nullptr || node->QueueCounters == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const uint32_t queues = _BrunCountedQueues(node);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Entering _BrunGenericMultiQueueReceive\n");
    (void)KorSetReceiveUnit(handle, 1);
    if (!_BrunPollForValidLinkState(node, stop, 0, 0)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunGenericMultiQueueReceive quitting due to no link\n");
        return BRUN_STATUS_ADAPTER_HAS_NO_LINK;
    }
    for (uint32_t q = 0; q < queues; q++) {
        if (node->QueueCounters[q].InUse) {
            (void)KorSetCurrentRxQueue(handle, q);
        }
    }
    KOR_STATUS status = KOR_SUCCESS;
    // The periodic callback runs after each cycle over the queues, so that the caller can stop
    // a test that otherwise runs for ever on its one thread.
    while (*stop != BRUN_STOP) {
        uint32_t taken = 0;
        for (uint32_t q = 0; q < queues && *stop != BRUN_STOP; q++) {
            if (!node->QueueCounters[q].InUse) {
                KorDebugPrint(BRUN_DEBUG_QUEUE_PACKETS, "Skipping receive on queue %d - it's not marked in use\n", q);
                continue;
            }
            KorDebugPrint(BRUN_DEBUG_QUEUE_PACKETS, "Attempting receive on queue %d\n", q);
            uint32_t pending = 0;
            if (KorGetReceiveResourceCountOnQueue(handle, q, &pending) != KOR_SUCCESS || pending == 0) {
                continue;
            }
            KorDebugPrint(BRUN_DEBUG_QUEUE_PACKETS, "Queue %d has %d packets\n", q, pending);
            for (uint32_t i = 0; i < pending; i++) {
                const KOR_STATUS received = KorReceiveDataOnQueue(handle, q, nullptr, nullptr, nullptr);
                if (received == KOR_SUCCESS) {
                    node->QueueCounters[q].PacketsReceived++;
                    taken++;
                } else {
                    KorDebugPrint(BRUN_DEBUG_QUEUE_PACKETS, "Queue %d, packet %d failed KorReceiveData code 0x%08x\n",
                                  q, i, received);
                    status = received;
                }
            }
        }
        if (taken == 0) {
            KorDelayMicroseconds(BRUN_MULTI_QUEUE_IDLE_WAIT_US);
        }
        _BrunDetermineAndRunTxRxCallback(node);
    }
    (void)KorFreeReceiveResources(handle);
    (void)KorSetCurrentTxQueue(handle, 0);
    (void)KorSetCurrentRxQueue(handle, 0);
    return status;
}

KOR_STATUS BrunMultiQueueReceive(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    if (node == nullptr || stop == nullptr || node->QueueCounters == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (!_BrunAnyQueueInUse(node)) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "BrunMultiQueueReceive exiting. No queues enabled\n");
        return KOR_INVALID_PARAMETER;
    }
    if (linkSettings != nullptr) {
        (void)KorResetLink(node->AdapterHandle, linkSettings, nullptr);
    }
    (void)BrunResetStatistics(node);
    return _BrunGenericMultiQueueReceive(node, stop);
}

KOR_STATUS _BrunDeriveMacAddress(const uint8_t* base, uint32_t index, uint8_t* address) {
    if (base == nullptr || address == nullptr || index > BRUN_LARGEST_ADDRESS_INDEX) {
        return KOR_INVALID_PARAMETER;
    }
    memcpy(address, base, 6);
    address[BRUN_ADDRESS_INDEX_BYTE] = (uint8_t)(address[BRUN_ADDRESS_INDEX_BYTE] + index);
    return KOR_SUCCESS;
}

KOR_STATUS _BrunSetupMultipleRxQueues(BRUN_ADAPTER_NODE* node, const uint8_t* base, uint32_t count, bool enable) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    if (!enable) {
        (void)KorFreeReceiveResources(handle);
        (void)KorSetCurrentTxQueue(handle, 0);
        (void)KorSetCurrentRxQueue(handle, 0);
        return KorConfigureReceiveQueueMode(handle, 0);
    }
    // An index the third byte cannot take would give a queue another queue's address.
    if (count == 0 || count - 1 > BRUN_LARGEST_ADDRESS_INDEX) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunSetupMultipleRxQueues: %u queues refused\n", count);
        return KOR_INVALID_PARAMETER;
    }
    if (KorGetVirtualDeviceCount(handle) >= count) {
        uint8_t own[6] = {};
        if (base == nullptr) {
            (void)KorReadAdapterMacAddress(handle, own);
            base = own;
        }
        for (uint32_t entry = 1; entry < count; entry++) {
            uint8_t address[6] = {};
            (void)_BrunDeriveMacAddress(base, entry, address);
            const KOR_STATUS status = KorSetReceiveAddress(handle, address, entry);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "Receive address %u could not be set: %08x\n", entry, status);
                return status;
            }
        }
    }
    (void)KorSetTxDescriptorType(handle, 0);
    (void)KorSetRxDescriptorType(handle, 1);
    uint32_t perPool = 1;
    uint32_t stride = 1;
    uint8_t strided = 1;
    (void)KorGetQueueConfiguration(handle, &perPool, &stride, &strided);
    const uint32_t queues = count < perPool ? count : perPool;
    for (uint32_t i = 0; i < queues; i++) {
        const KOR_STATUS status = KorSetCurrentRxQueue(handle, strided ? i * stride : i);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ENTRY, "KorSetCurrentRxQueue failed with status %X %s\n", status,
                          KorGetStatusCodeText(status));
        }
    }
    return KorConfigureReceiveQueueMode(handle, 1);
}
