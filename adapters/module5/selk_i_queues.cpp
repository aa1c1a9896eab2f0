// The 40-gigabit module's transmit and receive queues: one record a queue, the descriptor rings
// and buffers in DMA memory, the queue contexts in the LAN host memory cache, enabling and
// disabling queues, the transmit resource count (descriptor or head write-back), the receive
// resource count and the receive descriptor type.
//
// A transmit queue whose disable does not complete keeps its ring, buffers and head write-back
// word: the device may still read the ring and write the word, so they are freed only once the
// queue is disabled, and the failure is reported.
#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_private_ops.h"
#include "selk_i_internal.h"
#include "selk_i_txrx.h"
#include "shared/selk_hmc.h"

namespace {

constexpr uint32_t kTraceQueue = 0x10000;
constexpr uint32_t kEnablePolls = 20;
constexpr uint32_t kEnablePollMs = 5;
constexpr uint32_t kPreDisableWaitMs = 20;
constexpr uint32_t kDisableSettleMs = 50;
constexpr uint32_t kRxDataBufferUnits = KOR_SELK_BUFFER_BYTES >> 7;  // 128-byte units
constexpr uint32_t kRxMaxFrame = 5 * KOR_SELK_BUFFER_BYTES;
constexpr uint32_t kRxInterruptRate = 25;
constexpr uint32_t kTxQueueControlType = 2;
constexpr uint32_t kMinimumFree = 2;

KOR_SELK_ADAPTER_INTERFACE* _KorSelkCtx(KorAdapter* adapter) {
    return static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
}

KOR_SELK_QUEUE_CONTROL* _KorSelkQueue(KorAdapter* adapter, uint32_t queue, bool transmit) {
    KOR_SELK_ADAPTER_INTERFACE* c = _KorSelkCtx(adapter);
    if (c == nullptr) {
        return nullptr;
    }
    KOR_SELK_QUEUE_CONTROL* records = transmit ? c->TxControl : c->RxControl;
    const uint32_t count = transmit ? c->TxQueueCount : c->RxQueueCount;
    return records != nullptr && queue < count ? &records[queue] : nullptr;
}

uint32_t _KorSelkEnableRegister(uint32_t queue, bool transmit) {
    return (transmit ? SELK_REG_TX_QUEUE_ENA : SELK_REG_RX_QUEUE_ENA) + 4 * queue;
}

void* _KorSelkDma(KorAdapter* adapter, uint32_t size, uint32_t alignment, uint64_t* physical) {
    return _KorAllocateDeviceDmaMemory(adapter, size, alignment, physical, KOR_HERE);
}

void _KorSelkFreeDma(KorAdapter* adapter, void* address) {
    if (address != nullptr) {
        _KorFreeDeviceDmaMemory(adapter, address, KOR_HERE);
    }
}

// The pre-disable register of a transmit queue: set (disable) or clear (enable).
void _KorSelkPreDisable(KorAdapter* adapter, uint32_t queue, uint32_t bit) {
    const uint32_t g = _KorSelkGetAbsoluteQueue(adapter, queue);
    const uint32_t reg = SELK_REG_TX_PRE_DISABLE + 4 * (g / SELK_QUEUES_PER_PRE_DISABLE);
    const uint32_t value = _KorSelkReadOr(adapter, reg, 0);
    _KorSelkWrite(adapter, reg, (g % SELK_QUEUES_PER_PRE_DISABLE) | (value & SELK_PRE_DISABLE_KEEP) | bit);
}

// Polls the status bit of the enable register until it reads `enabled`.
bool _KorSelkPollQueue(KorAdapter* adapter, uint32_t reg, bool enabled) {
    KorDelayMilliseconds(kEnablePollMs);
    for (uint32_t i = 0; i <= kEnablePolls; ++i) {
        if (((_KorSelkReadOr(adapter, reg, 0) & KOR_SELK_QUEUE_STATUS) != 0) == enabled) {
            return true;
        }
        if (i < kEnablePolls) {
            KorDelayMilliseconds(kEnablePollMs);
        }
    }
    return false;
}

void _KorSelkFreeRing(KorAdapter* adapter, KOR_SELK_QUEUE_CONTROL* q) {
    _KorSelkFreeDma(adapter, q->Ring);
    q->Ring = nullptr;
    q->RingPhysical = 0;
    KOR_FREE(q->SoftwareRing);
    q->SoftwareRing = nullptr;
}

uint32_t _KorSelkRoundUp(uint32_t amount) {
    return (amount + KOR_SELK_DESCRIPTOR_ROUNDING - 1) & ~(KOR_SELK_DESCRIPTOR_ROUNDING - 1);
}

// The receive descriptors a ring of `count` entries holds for the descriptor type.
uint32_t _KorSelkRxDescriptors(const KOR_SELK_QUEUE_CONTROL& q) {
    return q.DescriptorType == 1 ? q.DescriptorCount / 2 : q.DescriptorCount;
}

uint32_t _KorSelkRxDescriptorBytes(const KOR_SELK_QUEUE_CONTROL& q) {
    return q.DescriptorType == 1 ? KOR_SELK_RX_DESCRIPTOR_BYTES_LONG : KOR_SELK_RX_DESCRIPTOR_BYTES;
}

}  // namespace

uint32_t _KorSelkTransmitMethod(KorAdapter* adapter) { return adapter->TxResourceCounting[0]; }

// ---- Enable and disable -----------------------------------------------------------------------------
KOR_STATUS _KorSelkEnableQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t transmit) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t reg = _KorSelkEnableRegister(queue, transmit != 0);
    if ((_KorSelkReadOr(adapter, reg, 0) & KOR_SELK_QUEUE_STATUS) != 0 && context->VirtualFunction == 0) {
        return KOR_SUCCESS;
    }
    if (transmit == 1) {
        _KorSelkPreDisable(adapter, queue, SELK_PRE_DISABLE_CLEAR);
    }
    _KorSelkWrite(adapter, reg, _KorSelkReadOr(adapter, reg, 0) | KOR_SELK_QUEUE_REQUEST);
    if (!_KorSelkPollQueue(adapter, reg, true)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR,
                      "Error in the _KorSelkEnableQueue: Could not enable the %s queue no %u, (global queue index "
                      "%u), although tried for %u milliseconds\n",
                      transmit != 0 ? "Tx" : "Rx", queue, _KorSelkGetAbsoluteQueue(adapter, queue),
                      kEnablePollMs * kEnablePolls);
        return KOR_SELK_QUEUE_ENABLE_TIMEOUT;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkDisableQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t transmit) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t reg = _KorSelkEnableRegister(queue, transmit != 0);
    if ((_KorSelkReadOr(adapter, reg, 0) & KOR_SELK_QUEUE_STATUS) == 0) {
        return KOR_SUCCESS;
    }
    if (transmit == 1) {
        _KorSelkPreDisable(adapter, queue, SELK_PRE_DISABLE_SET);
        KorDelayMilliseconds(kPreDisableWaitMs);
    }
    _KorSelkWrite(adapter, reg, _KorSelkReadOr(adapter, reg, 0) & ~KOR_SELK_QUEUE_REQUEST);
    const bool done = _KorSelkPollQueue(adapter, reg, false);
    KorDelayMilliseconds(kDisableSettleMs);
    if (!done) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR,
                      "Error in the _KorSelkDisableQueue: Could not disable the %s queue no %u, (global queue index "
                      "%u), although tried for %u milliseconds\n",
                      transmit != 0 ? "Tx" : "Rx", queue, _KorSelkGetAbsoluteQueue(adapter, queue),
                      kEnablePollMs * kEnablePolls);
        return KOR_SELK_QUEUE_DISABLE_TIMEOUT;
    }
    return KOR_SUCCESS;
}

namespace {

bool _KorSelkQueueEnabled(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t transmit) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return false;
    }
    return (_KorSelkReadOr(adapter, _KorSelkEnableRegister(queue, transmit != 0), 0) & KOR_SELK_QUEUE_STATUS) != 0;
}

}  // namespace

// ---- Resources -----------------------------------------------------------------------------------------
KOR_STATUS _KorSelkAllocateTransmitResourcesPerQueue(KorAdapter* adapter, uint32_t queue, uint32_t amount) {
    KOR_SELK_QUEUE_CONTROL* q = _KorSelkQueue(adapter, queue, true);
    if (q == nullptr) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    if (q->Ring == nullptr) {
        uint32_t count = KOR_SELK_DEFAULT_DESCRIPTORS;
        if (amount != 0 && amount != KOR_SELK_DEFAULT_AMOUNT) {
            count = _KorSelkRoundUp(amount);
            if (count == 0) {
                KorDebugPrint(KOR_SELK_TRACE_ERROR, "TX descriptor count is zero - skipping allocation.\n");
                _KorSelkFreeTransmitResourcesPerQueue(adapter, queue);
                return KOR_RESOURCE_ALLOCATION_FAILED;
            }
        }
        KorDebugPrint(kTraceQueue, "_KorSelkAllocateTransmitResourcesPerQueue: AllocationAmount is %d\n",
                      count == KOR_SELK_DEFAULT_DESCRIPTORS ? KOR_SELK_DEFAULT_DESCRIPTORS : amount);
        const uint32_t bytes = count * KOR_SELK_TX_DESCRIPTOR_BYTES;
        q->Ring = static_cast<uint8_t*>(_KorSelkDma(adapter, bytes, KOR_SELK_RING_ALIGNMENT, &q->RingPhysical));
        q->SoftwareRing = static_cast<uint8_t*>(KOR_ALLOCATE(bytes));
        q->PerDescriptor = KOR_ALLOCATE(count * sizeof(uint32_t));
        if (q->Ring == nullptr || q->SoftwareRing == nullptr || q->PerDescriptor == nullptr) {
            _KorSelkFreeTransmitResourcesPerQueue(adapter, queue);
            return KOR_RESOURCE_ALLOCATION_FAILED;
        }
        memset(q->SoftwareRing, 0, bytes);
        memset(q->PerDescriptor, 0xFF, count * sizeof(uint32_t));
        q->DescriptorCount = count;
        KorDebugPrint(kTraceQueue, "TX descriptor ring at physical addr: 0x%08X'%08X\n",
                      (uint32_t)(q->RingPhysical >> 32), (uint32_t)q->RingPhysical);
    }
    if (q->HeadWb == nullptr) {
        q->HeadWb = static_cast<uint32_t*>(_KorSelkDma(adapter, 4, KOR_SELK_HEAD_WB_ALIGNMENT, &q->HeadWbPhysical));
        if (q->HeadWb == nullptr) {
            _KorSelkFreeTransmitResourcesPerQueue(adapter, queue);
            return KOR_RESOURCE_ALLOCATION_FAILED;
        }
        KorDebugPrint(kTraceQueue, "TX head writeback at physical addr: 0x%08X'%08X\n",
                      (uint32_t)(q->HeadWbPhysical >> 32), (uint32_t)q->HeadWbPhysical);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkAllocateReceiveResourcesPerQueue(KorAdapter* adapter, uint32_t queue, uint32_t amount) {
    KOR_SELK_QUEUE_CONTROL* q = _KorSelkQueue(adapter, queue, false);
    if (q == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    const bool byDefault = amount == 0 || amount == KOR_SELK_DEFAULT_AMOUNT;
    uint32_t count = byDefault ? KOR_SELK_DEFAULT_DESCRIPTORS : amount;
    if (!byDefault && count > KOR_SELK_DESCRIPTOR_ROUNDING) {
        count = _KorSelkRoundUp(count);
    }
    if (count == 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "RX buffers count is zero - skipping allocation.\n");
        _KorSelkFreeReceiveQueue(adapter, queue);
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    if (q->Ring == nullptr) {
        const uint32_t bytes = count * KOR_SELK_RX_DESCRIPTOR_BYTES;
        q->Ring = static_cast<uint8_t*>(_KorSelkDma(adapter, bytes, KOR_SELK_RING_ALIGNMENT, &q->RingPhysical));
        q->SoftwareRing = static_cast<uint8_t*>(KOR_ALLOCATE(bytes));
        if (q->Ring == nullptr || q->SoftwareRing == nullptr) {
            _KorSelkFreeReceiveQueue(adapter, queue);
            return KOR_RESOURCE_ALLOCATION_FAILED;
        }
        memset(q->SoftwareRing, 0, bytes);
        q->DescriptorCount = count;
        KorDebugPrint(kTraceQueue, "RX descriptor ring at physical addr: 0x%08X'%08X\n",
                      (uint32_t)(q->RingPhysical >> 32), (uint32_t)q->RingPhysical);
    }
    if (q->BufferPhysical == nullptr) {
        const uint32_t buffers = q->DescriptorCount > count ? q->DescriptorCount : count;
        q->BufferPhysical = static_cast<uint64_t*>(KOR_ALLOCATE(buffers * sizeof(uint64_t)));
        q->PerDescriptor = KOR_ALLOCATE(buffers * sizeof(uint8_t*));
        if (q->BufferPhysical == nullptr || q->PerDescriptor == nullptr) {
            _KorSelkFreeReceiveQueue(adapter, queue);
            return KOR_RESOURCE_ALLOCATION_FAILED;
        }
        memset(q->BufferPhysical, 0, buffers * sizeof(uint64_t));
        memset(q->PerDescriptor, 0, buffers * sizeof(uint8_t*));
        uint8_t** mapping = static_cast<uint8_t**>(q->PerDescriptor);
        const uint32_t size = KOR_SELK_BUFFER_BYTES;  // within the largest DMA allocation
        for (uint32_t i = 0; i < q->DescriptorCount; ++i) {
            mapping[i] =
                static_cast<uint8_t*>(_KorSelkDma(adapter, size, KOR_SELK_RING_ALIGNMENT, &q->BufferPhysical[i]));
            if (mapping[i] == nullptr) {
                KorDebugPrint(KOR_SELK_TRACE_ERROR,
                              "_KorSelkAllocateReceiveResourcesPerQueue: Rx Buffer Alloc Failed\n");
                q->BufferCount = i;
                _KorSelkFreeReceiveQueue(adapter, queue);
                return KOR_RESOURCE_ALLOCATION_FAILED;
            }
            memset(mapping[i], 0, size);
        }
        q->BufferCount = q->DescriptorCount;
    }
    return KOR_SUCCESS;
}

namespace {

// The common start of freeing a queue: refused while the queue is enabled; then its context is
// cleared and its ring freed. Null when there is nothing to free (or the refusal in `status`).
KOR_SELK_QUEUE_CONTROL* _KorSelkReleaseRing(KorAdapter* adapter, uint32_t queue, bool transmit, KOR_STATUS* status) {
    *status = KOR_SUCCESS;
    KOR_SELK_QUEUE_CONTROL* q = _KorSelkQueue(adapter, queue, transmit);
    if (q == nullptr) {
        return nullptr;
    }
    if (_KorSelkQueueEnabled(adapter, queue, transmit ? 1 : 0)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR,
                      "Error in %s: %s queue no %d is still enabled. Disable queue prior to freeing its resources. \n",
                      transmit ? "_KorSelkFreeTransmitResourcesPerQueue" : "_KorSelkFreeReceiveResourcesPerQueue",
                      transmit ? "Tx" : "Rx", queue);
        *status = KOR_SELK_QUEUE_DISABLE_TIMEOUT;
        return nullptr;
    }
    selk_hw* hw = &_KorSelkCtx(adapter)->Hw;
    if (transmit) {
        selk_clear_lan_tx_queue_context(hw, (uint16_t)queue);
    } else {
        selk_clear_lan_rx_queue_context(hw, (uint16_t)queue);
    }
    if (q->Ring != nullptr) {
        KorDebugPrint(kTraceQueue, transmit ? "Freeing TX descriptors.\n" : "Freeing RX descriptors.\n");
    }
    _KorSelkFreeRing(adapter, q);
    return q;
}

}  // namespace

KOR_STATUS _KorSelkFreeTransmitResourcesPerQueue(KorAdapter* adapter, uint32_t queue) {
    KOR_STATUS status = KOR_SUCCESS;
    KOR_SELK_QUEUE_CONTROL* q = _KorSelkReleaseRing(adapter, queue, true, &status);
    if (q == nullptr) {
        return status;
    }
    uint32_t* entries = static_cast<uint32_t*>(q->PerDescriptor);
    for (uint32_t i = 0; entries != nullptr && i < q->DescriptorCount; ++i) {
        if (entries[i] != KOR_NO_TRANSMIT_BUFFER) {
            KorReleaseTransmitBuffer(adapter, &entries[i], queue);
        }
    }
    KOR_FREE(q->PerDescriptor);
    if (q->HeadWb != nullptr) {
        KorDebugPrint(kTraceQueue, "Freeing TX Head write-back memory.\n");
        _KorSelkFreeDma(adapter, q->HeadWb);
    }
    memset(q, 0, sizeof(*q));
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkFreeReceiveQueue(KorAdapter* adapter, uint32_t queue) {
    KOR_STATUS status = KOR_SUCCESS;
    KOR_SELK_QUEUE_CONTROL* q = _KorSelkReleaseRing(adapter, queue, false, &status);
    if (q == nullptr) {
        return status;
    }
    uint8_t** mapping = static_cast<uint8_t**>(q->PerDescriptor);
    if (mapping != nullptr) {
        KorDebugPrint(kTraceQueue, "Freeing RX buffers.\n");
        for (uint32_t i = 0; i < q->BufferCount; ++i) {
            _KorSelkFreeDma(adapter, mapping[i]);
        }
    }
    KOR_FREE(q->PerDescriptor);
    KOR_FREE(q->BufferPhysical);
    memset(q, 0, sizeof(*q));
    return KOR_SUCCESS;
}

// ---- Ring set-up ---------------------------------------------------------------------------------------
KOR_STATUS _KorSelkSetUpReceiveRing(KorAdapter* adapter, uint32_t queue) {
    KOR_SELK_QUEUE_CONTROL* q = _KorSelkQueue(adapter, queue, false);
    if (q == nullptr || q->Ring == nullptr) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkCtx(adapter);
    q->NextToUse = 0;
    const uint32_t descriptors = _KorSelkRxDescriptors(*q);
    const uint32_t bytes = _KorSelkRxDescriptorBytes(*q);
    for (uint32_t k = 0; k < descriptors; ++k) {
        uint8_t d[KOR_SELK_RX_DESCRIPTOR_BYTES_LONG] = {};
        const uint64_t address = q->BufferPhysical[q->DescriptorType == 1 ? 2 * k : k];
        memcpy(d, &address, sizeof(address));
        memcpy(q->Ring + k * bytes, d, bytes);
        memset(q->SoftwareRing + k * bytes, 0, bytes);
    }
    selk_hmc_context_record record = {};
    const selk_ctx_ele* t = selk_hmc_rxq_ce_info;
    selk_hmc_record_set(&record, t, SELK_RXQ_BASE, q->RingPhysical >> 7);
    selk_hmc_record_set(&record, t, SELK_RXQ_QLEN, descriptors);
    selk_hmc_record_set(&record, t, SELK_RXQ_DATA_BUFFER, kRxDataBufferUnits);
    selk_hmc_record_set(&record, t, SELK_RXQ_DESCRIPTOR_SIZE, q->DescriptorType == 1 ? 1 : 0);
    selk_hmc_record_set(&record, t, SELK_RXQ_CRC_STRIP, 1);
    selk_hmc_record_set(&record, t, SELK_RXQ_MAX_FRAME, kRxMaxFrame);
    KOR_STATUS status = KOR_SUCCESS;
    if (selk_clear_lan_rx_queue_context(&context->Hw, (uint16_t)queue) != SELK_SUCCESS ||
        selk_set_lan_rx_queue_context(&context->Hw, (uint16_t)queue, &record) != SELK_SUCCESS) {
        status = KOR_CONFIGURATION_FAILED;
    }
    q->InitialTail = descriptors - 1;
    _KorSelkWrite(adapter, KOR_SELK_REG_RX_TAIL + 4 * queue, 0);
    _KorSelkWrite(adapter, KOR_SELK_REG_RX_TAIL + 4 * queue, q->InitialTail);
    const KOR_STATUS enabled = _KorEnableQueue(adapter, queue, 0);
    q->NextToClean = 0;
    return status != KOR_SUCCESS ? status : enabled;
}

KOR_STATUS _KorSelkSetUpTransmitRing(KorAdapter* adapter, uint32_t queue) {
    KOR_SELK_QUEUE_CONTROL* q = _KorSelkQueue(adapter, queue, true);
    if (q == nullptr || q->Ring == nullptr) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkCtx(adapter);
    memset(q->Ring, 0, q->DescriptorCount * KOR_SELK_TX_DESCRIPTOR_BYTES);
    _KorSelkWrite(adapter, KOR_SELK_REG_TX_QUEUE_CONTROL + 4 * queue,
                  ((uint32_t)context->Hw.pf_id << 2) + kTxQueueControlType);
    q->NextToUse = 0;
    q->FreeCount = q->DescriptorCount;
    uint32_t* entries = static_cast<uint32_t*>(q->PerDescriptor);
    for (uint32_t i = 0; i < q->DescriptorCount; ++i) {
        if (entries[i] != KOR_NO_TRANSMIT_BUFFER) {
            KorReleaseTransmitBuffer(adapter, &entries[i], queue);
        }
        entries[i] = KOR_NO_TRANSMIT_BUFFER;
    }
    q->NextToClean = 0;
    q->Spare = 0;
    _KorSelkWrite(adapter, KOR_SELK_REG_TX_TAIL + 4 * queue, 0);
    _KorSelkWrite(adapter, KOR_SELK_REG_TX_HEAD + 4 * queue, 0);
    const bool headWb = _KorSelkTransmitMethod(adapter) == KOR_SELK_METHOD_HEAD_WB;
    if (headWb) {
        KorDebugPrint(kTraceQueue, "Turning on head write-back feature.\n");
        *q->HeadWb = 0;
    }
    selk_hmc_context_record record = {};
    const selk_ctx_ele* t = selk_hmc_txq_ce_info;
    selk_hmc_record_set(&record, t, SELK_TXQ_NEW_CONTEXT, 1);
    selk_hmc_record_set(&record, t, SELK_TXQ_BASE, q->RingPhysical >> 7);
    selk_hmc_record_set(&record, t, SELK_TXQ_FC_ENABLE, adapter->AdapterSettings[0] & 1);
    selk_hmc_record_set(&record, t, SELK_TXQ_HEAD_WB_ENABLE, headWb ? 1 : 0);
    selk_hmc_record_set(&record, t, SELK_TXQ_QLEN, q->DescriptorCount);
    selk_hmc_record_set(&record, t, SELK_TXQ_HEAD_WB_ADDRESS, headWb ? q->HeadWbPhysical : 0);
    selk_hmc_record_set(&record, t, SELK_TXQ_READY_LIST, context->QueueSetHandle);
    selk_hmc_record_set(&record, t, SELK_TXQ_BIT_28, 1);
    selk_hmc_record_set(&record, t, SELK_TXQ_BIT_29, 1);
    KOR_STATUS status = KOR_SUCCESS;
    if (selk_clear_lan_tx_queue_context(&context->Hw, (uint16_t)queue) != SELK_SUCCESS ||
        selk_set_lan_tx_queue_context(&context->Hw, (uint16_t)queue, &record) != SELK_SUCCESS) {
        status = KOR_CONFIGURATION_FAILED;
    }
    const KOR_STATUS enabled = _KorEnableQueue(adapter, queue, 1);
    return status != KOR_SUCCESS ? status : enabled;
}

KOR_STATUS _KorSelkSetUpQueueRings(KorAdapter* adapter) {
    KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkCtx(adapter);
    KOR_STATUS result = KOR_SUCCESS;
    // Only the queues that have a ring are set up: the others are built when first selected.
    for (uint32_t i = 0; i < context->TxQueueCount; ++i) {
        if (context->TxControl[i].Ring == nullptr) {
            continue;
        }
        const KOR_STATUS status = _KorSelkSetUpTransmitRing(adapter, i);
        if (result == KOR_SUCCESS) {
            result = status;
        }
    }
    const KOR_STATUS status = _KorSelkSetUpReceiveRing(adapter, 0);
    return result != KOR_SUCCESS ? result : status;
}

namespace {

// ---- Slots ---------------------------------------------------------------------------------------------
KOR_STATUS _KorSelkSlotAllocateTransmitResources(KOR_ADAPTER_HANDLE handle, uint32_t amount, uint32_t) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (adapter->TransmitPool.Items == nullptr) {
        uint32_t buffers = amount;
        if (amount == 0 || amount == KOR_SELK_DEFAULT_AMOUNT) {
            buffers = context->TxQueueCount > KOR_SELK_DEFAULT_DESCRIPTORS ? context->TxQueueCount
                                                                           : KOR_SELK_DEFAULT_DESCRIPTORS;
        }
        const uint32_t size = KOR_SELK_BUFFER_BYTES;  // within the largest DMA allocation
        const KOR_STATUS status = _KorAllocateTransmitBuffers(adapter, buffers, size, KOR_SELK_RING_ALIGNMENT);
        if (status != KOR_SUCCESS && status != KOR_PARTIAL_ALLOCATION) {
            return status;
        }
    }
    return context->TxControl != nullptr ? _KorSelkAllocateTransmitResourcesPerQueue(adapter, 0, amount) : KOR_SUCCESS;
}

KOR_STATUS _KorSelkSlotAllocateReceiveResources(KOR_ADAPTER_HANDLE handle, uint32_t amount, uint32_t) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->RxControl == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorSelkAllocateReceiveResourcesPerQueue(adapter, 0, amount);
}

// Moves the buffers of receive queue `source` to `queue` and makes it current.
KOR_STATUS _KorSelkSlotMoveReceiveResources(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t source) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_SELK_QUEUE_CONTROL* q = _KorSelkQueue(adapter, queue, false);
    KOR_SELK_QUEUE_CONTROL* s = _KorSelkQueue(adapter, source, false);
    if (q == nullptr || s == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    if (q == s) {
        return _KorSelkSetUpReceiveRing(adapter, queue);
    }
    if (s->BufferCount == 0 || s->PerDescriptor == nullptr) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, s->BufferCount == 0
                                                ? "RX buffers count is zero - skipping allocation.\n"
                                                : "KorSelkAllocateReceiveResources: Rx Buffer Alloc Failed\n");
        _KorSelkFreeReceiveQueue(adapter, queue);
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    if (_KorSelkQueueEnabled(adapter, source, 0) && _KorDisableQueue(adapter, source, 0) != KOR_SUCCESS) {
        return KOR_SELK_QUEUE_DISABLE_TIMEOUT;  // the device may still write the source's buffers
    }
    if (q->Ring == nullptr) {
        *q = *s;  // the ring and its buffers go over whole
    } else {
        // The ring stays; the buffer arrays go over and the old ones are given back.
        uint8_t** old = static_cast<uint8_t**>(q->PerDescriptor);
        for (uint32_t i = 0; old != nullptr && i < q->BufferCount; ++i) {
            _KorSelkFreeDma(adapter, old[i]);
        }
        KOR_FREE(q->PerDescriptor);
        KOR_FREE(q->BufferPhysical);
        q->PerDescriptor = s->PerDescriptor;
        q->BufferPhysical = s->BufferPhysical;
        q->BufferCount = s->BufferCount;
        _KorSelkFreeRing(adapter, s);
    }
    memset(s, 0, sizeof(*s));
    context->CurrentRxQueue = queue;
    return _KorSelkSetUpReceiveRing(adapter, queue);
}

// Frees every queue of a kind, each once it is disabled. A queue whose disable fails keeps
// everything the device may still reach (its ring, buffers and head write-back word), and
// with transmit queues the adapter keeps its transmit buffers too.
KOR_STATUS _KorSelkFreeAllQueues(KOR_ADAPTER_HANDLE handle, bool transmit) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const bool present = (transmit ? context->TxControl : context->RxControl) != nullptr;
    const uint32_t count = present ? (transmit ? context->TxQueueCount : context->RxQueueCount) : 0;
    KOR_STATUS result = KOR_SUCCESS;
    for (uint32_t i = 0; i < count; ++i) {
        if (_KorDisableQueue(adapter, i, transmit ? 1 : 0) != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error in %s: Could not disable %s queue no %d\n",
                          transmit ? "_KorSelkFreeTransmitResources" : "_KorSelkFreeReceiveResources",
                          transmit ? "Tx" : "Rx", i);
            result = KOR_SELK_QUEUE_DISABLE_TIMEOUT;
        } else if (transmit) {
            _KorSelkFreeTransmitResourcesPerQueue(adapter, i);
        } else {
            _KorSelkFreeReceiveQueue(adapter, i);
        }
    }
    if (transmit && result == KOR_SUCCESS) {
        _KorFreeTransmitBuffers(adapter);
    }
    return result;
}

KOR_STATUS _KorSelkSlotFreeTransmitResources(KOR_ADAPTER_HANDLE handle) { return _KorSelkFreeAllQueues(handle, true); }

KOR_STATUS _KorSelkSlotFreeReceiveResources(KOR_ADAPTER_HANDLE handle) { return _KorSelkFreeAllQueues(handle, false); }

KOR_STATUS _KorSelkSlotFreeReceiveResourcesPerQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return _KorSelkFreeReceiveQueue(adapter, queue);
}

KOR_STATUS _KorSelkSlotDisableReceiveQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
    return _KorDisableQueue(handle, queue, 0);
}

KOR_STATUS _KorSelkSlotUnit(KOR_ADAPTER_HANDLE, uint8_t) { return KOR_SUCCESS; }

}  // namespace

KOR_STATUS _KorSelkSelectQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, bool transmit) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_SELK_QUEUE_CONTROL* q = _KorSelkQueue(adapter, queue, transmit);
    if (q == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    (transmit ? context->CurrentTxQueue : context->CurrentRxQueue) = queue;
    if (q->Ring == nullptr) {
        const KOR_STATUS status =
            transmit ? _KorSelkAllocateTransmitResourcesPerQueue(adapter, queue, KOR_SELK_DEFAULT_AMOUNT)
                     : _KorSelkAllocateReceiveResourcesPerQueue(adapter, queue, KOR_SELK_DEFAULT_AMOUNT);
        if (status != KOR_SUCCESS) {
            return status;
        }
    } else if (KorGetQueueEnableStatus(handle, queue, transmit ? 1 : 0)) {
        return KOR_SUCCESS;
    }
    // A queue that is not enabled has its ring set up (context written, then enabled) even when
    // it kept its ring: a stop disables the queues and takes the host memory cache down, so the
    // context the device would read is gone, and the device starts a queue from its context's head.
    return transmit ? _KorSelkSetUpTransmitRing(adapter, queue) : _KorSelkSetUpReceiveRing(adapter, queue);
}

namespace {

KOR_STATUS _KorSelkSlotSetCurrentTxQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
    return _KorSelkSelectQueue(handle, queue, true);
}
KOR_STATUS _KorSelkSlotSetCurrentRxQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
    return _KorSelkSelectQueue(handle, queue, false);
}

uint32_t _KorSelkSlotCurrentTx(KOR_ADAPTER_HANDLE handle) {
    KOR_SELK_ADAPTER_INTERFACE* c = _KorSelkGetContext(handle);
    return c != nullptr ? c->CurrentTxQueue : 0;
}
uint32_t _KorSelkSlotCurrentRx(KOR_ADAPTER_HANDLE handle) {
    KOR_SELK_ADAPTER_INTERFACE* c = _KorSelkGetContext(handle);
    return c != nullptr ? c->CurrentRxQueue : 0;
}
uint32_t _KorSelkSlotTxCount(KOR_ADAPTER_HANDLE handle) {
    KOR_SELK_ADAPTER_INTERFACE* c = _KorSelkGetContext(handle);
    return c != nullptr ? c->TxQueueCount : 0;
}
uint32_t _KorSelkSlotRxCount(KOR_ADAPTER_HANDLE handle) {
    KOR_SELK_ADAPTER_INTERFACE* c = _KorSelkGetContext(handle);
    return c != nullptr ? c->RxQueueCount : 0;
}

KOR_STATUS _KorSelkSlotDescriptorCount(KOR_ADAPTER_HANDLE handle, uint32_t* count, bool transmit) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_SELK_QUEUE_CONTROL* q =
        _KorSelkQueue(adapter, transmit ? context->CurrentTxQueue : context->CurrentRxQueue, transmit);
    if (q == nullptr) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    *count = q->DescriptorCount;
    return KOR_SUCCESS;
}
KOR_STATUS _KorSelkSlotTxDescriptorCount(KOR_ADAPTER_HANDLE handle, uint32_t* count) {
    return _KorSelkSlotDescriptorCount(handle, count, true);
}
KOR_STATUS _KorSelkSlotRxAmount(KOR_ADAPTER_HANDLE handle, uint32_t* count) {
    return _KorSelkSlotDescriptorCount(handle, count, false);
}

KOR_STATUS _KorSelkSlotSetRxDescriptorType(KOR_ADAPTER_HANDLE handle, uint32_t type) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (type > 1 || context->RxControl == nullptr || context->RxQueueCount == 0) {
        return KOR_INVALID_PARAMETER;
    }
    for (uint32_t i = 0; i < context->RxQueueCount; ++i) {
        KOR_SELK_QUEUE_CONTROL& q = context->RxControl[i];
        if (q.DescriptorType == type) {
            continue;
        }
        KorDebugPrint(kTraceQueue, "Setting descriptor type %d in queue %d\n", type, i);
        q.DescriptorType = type;
        if (q.Ring != nullptr) {
            _KorDisableQueue(adapter, i, 0);
            _KorSelkSetUpReceiveRing(adapter, i);
        }
    }
    return KOR_SUCCESS;
}

uint32_t _KorSelkSlotGetRxDescriptorType(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return 0;
    }
    KOR_SELK_QUEUE_CONTROL* q = _KorSelkQueue(adapter, context->CurrentRxQueue, false);
    const uint32_t type = q != nullptr ? q->DescriptorType : 0;
    KorDebugPrint(kTraceQueue, "Getting RX descriptor type %d for queue %d\n", type, context->CurrentRxQueue);
    return type;
}

KOR_STATUS _KorSelkSlotSetMethod(KOR_ADAPTER_HANDLE handle, uint32_t method, bool transmit) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const char* kind = transmit ? "transmit" : "receive";
    if (method == KOR_SELK_METHOD_DEFAULT) {
        KorDebugPrint(kTraceQueue, "Setting %s resource calculation method to default\n", kind);
    } else if (method == KOR_SELK_METHOD_DESCRIPTOR_WB) {
        KorDebugPrint(kTraceQueue, "Setting %s resource calculation method to descriptor writeback\n", kind);
    } else if (method == KOR_SELK_METHOD_HEAD_WB && transmit) {
        KorDebugPrint(kTraceQueue, "Setting transmit resource calculation method to head writeback\n");
    } else {
        return KOR_INVALID_PARAMETER;
    }
    adapter->TxResourceCounting[transmit ? 0 : 1] = method;
    return KOR_SUCCESS;
}

uint32_t _KorSelkSlotGetMethods(KOR_ADAPTER_HANDLE, bool transmit) {
    // The set of methods besides the default, as their values ORed.
    return transmit ? KOR_SELK_METHOD_DESCRIPTOR_WB | KOR_SELK_METHOD_HEAD_WB : KOR_SELK_METHOD_DESCRIPTOR_WB;
}

// The adapter and the queue of a resource count: the handle, the output and a queue with a ring.
KOR_STATUS _KorSelkCountedQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, bool transmit, const uint32_t* count,
                                KorAdapter** adapter, KOR_SELK_QUEUE_CONTROL** q) {
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (count == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *q = _KorSelkQueue(*adapter, queue, transmit);
    return *q == nullptr || (*q)->Ring == nullptr ? KOR_RESOURCE_UNAVAILABLE : KOR_SUCCESS;
}

// Transmit resources of a queue: by the head write-back word, or by walking the descriptors.
KOR_STATUS _KorSelkSlotTransmitResources(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t* count) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_QUEUE_CONTROL* q = nullptr;
    const KOR_STATUS resolved = _KorSelkCountedQueue(handle, queue, true, count, &adapter, &q);
    if (resolved != KOR_SUCCESS) {
        return resolved;
    }
    const uint32_t n = q->DescriptorCount;
    uint32_t* entries = static_cast<uint32_t*>(q->PerDescriptor);
    if (_KorSelkTransmitMethod(adapter) == KOR_SELK_METHOD_HEAD_WB) {
        KorDebugPrint(kTraceQueue, "Using Head-Writeback to calculate TX resource count\n");
        const uint32_t head = *q->HeadWb;
        if (head >= n) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR,
                          "Invalid value read from head writeback: Head = 0x%X, Descriptor count = 0x%X\n", head, n);
            return KOR_SELK_BAD_HEAD_WB;
        }
        const uint32_t tail = _KorSelkReadOr(adapter, KOR_SELK_REG_TX_TAIL + 4 * queue, 0);
        if (tail >= n) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Invalid value read from Tx descriptor tail register: 0x%X\n", tail);
            return KOR_SELK_BAD_TAIL;
        }
        uint32_t free = 0;
        if (tail < head) {
            free = head - tail;
            KorDebugPrint(kTraceQueue, "Head > Tail. Tail = %d, Head = %d, Count = %d, returning %d resources\n", tail,
                          head, n, free);
        } else {
            free = head - tail + n;
            KorDebugPrint(kTraceQueue, "Tail >= Head. Tail = %d, Head = %d, Count = %d, returning %d resources\n", tail,
                          head, n, free);
        }
        // Descriptors the device has passed give their buffers back, newest first.
        uint32_t i = head == 0 ? n - 1 : head - 1;
        for (uint32_t k = 0; k < free && entries[i] != KOR_NO_TRANSMIT_BUFFER; ++k) {
            KorReleaseTransmitBuffer(adapter, &entries[i], queue);
            i = i == 0 ? n - 1 : i - 1;
        }
        free = free >= 3 ? free - kMinimumFree : 0;
        q->FreeCount = free;
        *count = free;
        return KOR_SUCCESS;
    }
    KorDebugPrint(kTraceQueue, "Using Writeback for TX resource count\n");
    uint32_t free = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t i = (q->NextToUse + k) % n;
        uint64_t words[2];
        memcpy(words, q->Ring + i * KOR_SELK_TX_DESCRIPTOR_BYTES, sizeof(words));
        const uint64_t type = words[1] & KOR_SELK_TX_TYPE_MASK;
        if ((words[0] == 0 && words[1] == 0) || type == KOR_SELK_TX_TYPE_CONTEXT) {
            ++free;
        } else if (type == KOR_SELK_TX_TYPE_DONE) {
            if (entries[i] != KOR_NO_TRANSMIT_BUFFER) {
                KorReleaseTransmitBuffer(adapter, &entries[i], queue);
            }
            ++free;
        } else {
            KorDebugPrint(
                kTraceQueue, "Desc index %d not clean, TX resources available: %d, 0x%08x'0x%08x 0x%08x'0x%08x\n", i,
                free, (uint32_t)(words[0] >> 32), (uint32_t)words[0], (uint32_t)(words[1] >> 32), (uint32_t)words[1]);
            break;
        }
    }
    free = free >= 3 ? free - kMinimumFree : 0;
    KorDebugPrint(kTraceQueue, "%d TX resources available (lowered by 2 from total available)\n", free);
    q->FreeCount = free;
    *count = free;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkSlotReceiveResources(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t* count) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_QUEUE_CONTROL* q = nullptr;
    const KOR_STATUS resolved = _KorSelkCountedQueue(handle, queue, false, count, &adapter, &q);
    if (resolved != KOR_SUCCESS) {
        return resolved;
    }
    KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkCtx(adapter);
    if (context->FirstVector != 0) {
        _KorSelkWrite(adapter, KOR_SELK_REG_INT_ITR + 4 * context->FirstVector, kRxInterruptRate);
    }
    const uint32_t descriptors = _KorSelkRxDescriptors(*q);
    const uint32_t bytes = _KorSelkRxDescriptorBytes(*q);
    uint32_t done = 0;
    for (uint32_t k = 0; k < descriptors; ++k) {
        const uint32_t i = (q->NextToClean + k) % descriptors;
        uint64_t status = 0;
        memcpy(&status, q->Ring + i * bytes + 8, sizeof(status));
        if ((status & KOR_SELK_RX_DONE) == 0) {
            break;
        }
        ++done;
    }
    q->NextToUse = done;
    *count = done;
    return KOR_SUCCESS;
}

bool _KorSelkSlotQueueEnableStatus(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t transmit) {
    return _KorSelkQueueEnabled(handle, queue, transmit);
}

bool _KorSelkSlotStoreBadPackets(KOR_ADAPTER_HANDLE handle, uint8_t enable) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return false;
    }
    uint32_t value = _KorSelkReadOr(adapter, KOR_SELK_REG_STORE_BAD, 0);
    value = enable != 0 ? (value & ~0x1FFu) | 0x80000000u : value & ~0x80000000u;
    return _KorSelkWrite(adapter, KOR_SELK_REG_STORE_BAD, value) == KOR_SUCCESS;
}

// The copy of queue `queue`'s record into `out`; the plain status 1 without the queue or an output.
KOR_STATUS _KorSelkCopyQueueRecord(KOR_ADAPTER_HANDLE handle, uint32_t queue, bool transmit, void* out) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (out == nullptr || !_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_SELK_QUEUE_CONTROL* q = _KorSelkQueue(adapter, queue, transmit);
    if (q == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_SELK_QUEUE_RECORD record;
    memset(&record, 0, sizeof(record));
    record.RingPhysical = q->RingPhysical;
    record.Ring = q->Ring;
    record.SoftwareRing = q->SoftwareRing;
    record.DescriptorCount = q->DescriptorCount;
    record.NextToClean = q->NextToClean;
    record.NextToUse = q->NextToUse;
    record.FreeCount = q->FreeCount;
    record.BufferPhysical = q->BufferPhysical;
    record.Spare = q->Spare;
    record.PerDescriptor = q->PerDescriptor;
    if (transmit) {
        record.HeadWbPhysical = q->HeadWbPhysical;
        record.HeadWb = q->HeadWb;
    } else {
        record.BufferCount = q->BufferCount;
        record.Rx.InitialTail = q->InitialTail;
        record.Rx.DescriptorType = q->DescriptorType;
    }
    memcpy(out, &record, sizeof(record));
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkSlotCurrentRxRecord(KOR_ADAPTER_HANDLE handle, void* out) {
    return _KorSelkCopyQueueRecord(handle, _KorSelkSlotCurrentRx(handle), false, out);
}
KOR_STATUS _KorSelkSlotRxRecord(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* out, uint32_t /*unused*/) {
    return _KorSelkCopyQueueRecord(handle, queue, false, out);
}
KOR_STATUS _KorSelkSlotCurrentTxRecord(KOR_ADAPTER_HANDLE handle, void* out) {
    return _KorSelkCopyQueueRecord(handle, _KorSelkSlotCurrentTx(handle), true, out);
}
KOR_STATUS _KorSelkSlotTxRecord(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* out, uint32_t /*unused*/) {
    return _KorSelkCopyQueueRecord(handle, queue, true, out);
}

}  // namespace

void _KorSelkInstallQueueOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops) {
    if (adapter->PrivateOperations != nullptr) {
        adapter->PrivateOperations->EnableQueue = _KorSelkEnableQueue;
        adapter->PrivateOperations->DisableQueue = _KorSelkDisableQueue;
    }
    ops.AllocateTransmitResources = _KorSelkSlotAllocateTransmitResources;
    ops.AllocateReceiveResources = _KorSelkSlotAllocateReceiveResources;
    ops.AllocateReceiveResourcesPerQueue = _KorSelkSlotMoveReceiveResources;
    ops.FreeTransmitResources = _KorSelkSlotFreeTransmitResources;
    ops.FreeReceiveResources = _KorSelkSlotFreeReceiveResources;
    ops.FreeReceiveResourcesPerQueue = _KorSelkSlotFreeReceiveResourcesPerQueue;
    ops.DisableReceiveQueue = _KorSelkSlotDisableReceiveQueue;
    ops.SetTransmitUnit = _KorSelkSlotUnit;
    ops.SetReceiveUnit = _KorSelkSlotUnit;
    ops.SetCurrentTxQueue = _KorSelkSlotSetCurrentTxQueue;
    ops.SetCurrentRxQueue = _KorSelkSlotSetCurrentRxQueue;
    ops.GetCurrentTxQueue = _KorSelkSlotCurrentTx;
    ops.GetCurrentRxQueue = _KorSelkSlotCurrentRx;
    ops.GetTransmitQueueCount = _KorSelkSlotTxCount;
    ops.GetReceiveQueueCount = _KorSelkSlotRxCount;
    // The queue-record copies take the info slots' places: current receive, receive by index,
    // current transmit, transmit by index.
    ops.GetTransmitQueueInfo = _KorSelkSlotCurrentRxRecord;
    ops.SetTransmitQueueInfo = _KorSelkSlotRxRecord;
    ops.GetReceiveQueueInfo = _KorSelkSlotCurrentTxRecord;
    ops.SetReceiveQueueInfo = _KorSelkSlotTxRecord;
    ops.GetQueueEnableStatus = _KorSelkSlotQueueEnableStatus;
    ops.GetTransmitDescriptorCount = _KorSelkSlotTxDescriptorCount;
    ops.GetRxResourceAllocationAmount = _KorSelkSlotRxAmount;
    ops.SetRxDescriptorType = _KorSelkSlotSetRxDescriptorType;
    ops.GetRxDescriptorType = _KorSelkSlotGetRxDescriptorType;
    ops.SetResourceCalculationMethod = _KorSelkSlotSetMethod;
    ops.GetResourceCalculationMethod = _KorSelkSlotGetMethods;
    ops.GetTransmitDescriptorCountOnQueue = _KorSelkSlotTransmitResources;
    ops.GetTransmitResourceCountOnQueue = _KorSelkSlotTransmitResources;
    ops.GetReceiveResourceCountOnQueue = _KorSelkSlotReceiveResources;
    ops.SetStoreBadPackets = _KorSelkSlotStoreBadPackets;
}
