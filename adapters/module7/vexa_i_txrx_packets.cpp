// Packet paths of the 100-gigabit module: data and context descriptors written into a
// transmit ring with the tail moved, batches loaded into the shadow ring and sent with one
// tail write, confirmation by the written-back descriptor type,
// free-descriptor counting by write-back or head register, receiving a frame with its
// descriptor and giving the descriptor back; and the slots of the queue records, current
// queues and descriptor type.
#include <cstring>

#include "kor_debug.h"
#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_status.h"
#include "shared/vexa_type.h"
#include "vexa_i_internal.h"
#include "vexa_i_tx_offloads.h"
#include "vexa_i_txrx.h"

namespace {

constexpr uint32_t kMinFreeDescriptors = 4;
constexpr uint32_t kDescriptorMask = 0x77BF;  // clears bits 6, 11 and 15 of the low word
constexpr uint64_t kTypeMask = 0xF;
constexpr uint64_t kTypeContext = 1;
constexpr uint64_t kTypeDone = 0xF;
constexpr uint64_t kCmdEndOfPacket = 0x10;
constexpr uint64_t kCmdReportStatus = 0x20;
constexpr uint64_t kCmdInsertTag = 0x80;
constexpr uint32_t kSizeShift = 34;
constexpr uint64_t kSizeMask = 0x3FFFull << kSizeShift;
constexpr uint32_t kTagShift = 48;
constexpr uint32_t kReservedDescriptors = 2;
constexpr uint32_t kWholeRing = 0xFFFFFFFF;
constexpr uint64_t kSizeLimit = 0x3FFF;
constexpr uint32_t kTraceBatch = 0x40;
constexpr KOR_STATUS kTransmitNotConfirmed = 0xC86A2024;
constexpr uint64_t kRxDone = 1ull << 0;
constexpr uint64_t kRxEndOfPacket = 1ull << 1;
constexpr uint64_t kRxTagPresent = 1ull << 2;
constexpr uint64_t kRxErrorFirst = 1ull << 19;
constexpr uint32_t kRxLengthShift = 38;
constexpr uint64_t kRxLengthMask = 0x3FFF;

uint64_t le64(const uint8_t* p) { return vexa_le64(p); }
void put64(uint8_t* p, uint64_t v) {
    vexa_put_le32(p, (uint32_t)v);
    vexa_put_le32(p + 4, (uint32_t)(v >> 32));
}

bool _KorVexaTxReady(KOR_ADAPTER_HANDLE handle, uint32_t queue, KorAdapter** adapter,
                     KOR_VEXA_ADAPTER_INTERFACE** context) {
    if (!_KorVexaResolve(handle, adapter, context)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Invalid Adapter Handle in %s\n", __func__);
        return false;
    }
    if (queue >= (*context)->TxQueueCount) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Queue number is too big in %s\n", __func__);
        return false;
    }
    if ((*context)->TxControl == nullptr || _KorVexaTxQueue(*context, queue)->Ring == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "TxControl is NULL in %s\n", __func__);
        return false;
    }
    return true;
}

// Writes one descriptor at next-to-use and moves next-to-use on (the tail is the caller's).
void _KorVexaPutDescriptor(KOR_VEXA_TX_QUEUE* q, const uint8_t* descriptor) {
    uint8_t* at = q->Ring + q->NextToUse * KOR_VEXA_DESCRIPTOR_UNIT;
    memcpy(at, descriptor, KOR_VEXA_DESCRIPTOR_UNIT);
    memcpy(q->Shadow + q->NextToUse * KOR_VEXA_DESCRIPTOR_UNIT, descriptor, KOR_VEXA_DESCRIPTOR_UNIT);
    q->NextToUse = (q->NextToUse + 1) % q->DescriptorCount;
}

KOR_TRANSMIT_BUFFER_ITEM* _KorVexaPoolItem(KorAdapter* adapter, uint32_t index) {
    return static_cast<KOR_TRANSMIT_BUFFER_ITEM*>(adapter->TransmitPool.Items) + index;
}

KOR_STATUS _KorVexaReadHead(KorAdapter* adapter, KOR_VEXA_ADAPTER_INTERFACE* context, uint32_t queue, uint32_t* head) {
    KOR_VEXA_TX_QUEUE* q = _KorVexaTxQueue(context, queue);
    if (context->TxResourceMethod == KOR_VEXA_RESOURCE_HEAD_REGISTER) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Reading head via register.\n");
        const KOR_STATUS status = _KorVexaRead(adapter, KOR_VEXA_REG_TX_HEAD + 4 * queue, head);
        if (status == KOR_SUCCESS) {
            q->Head = *head;
        }
        return status;
    }
    if (context->TxResourceMethod > KOR_VEXA_RESOURCE_DESCRIPTOR_WRITE_BACK) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Unsupported resource method.\n");
        *head = q->Head;
        return KOR_NOT_IMPLEMENTED;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Reading head via desc WB.\n");
    uint32_t index = q->Head;
    while (index != q->NextToUse) {
        const uint64_t type = le64(q->Ring + index * KOR_VEXA_DESCRIPTOR_UNIT + 8) & kTypeMask;
        if (type == 0) {
            break;
        }
        index = (index + 1) % q->DescriptorCount;
        if (type == kTypeDone) {
            q->Head = index;
        }
    }
    if (index == q->NextToUse) {
        q->Head = index;
    }
    *head = q->Head;
    return KOR_SUCCESS;
}

// The batch table of the queue, made on first use; null without memory.
uint32_t* _KorVexaBatchTable(KOR_VEXA_TX_QUEUE* q) {
    if (q->BatchBuffer == nullptr) {
        q->BatchBuffer = static_cast<uint32_t*>(KOR_ALLOCATE(q->DescriptorCount * sizeof(uint32_t)));
        if (q->BatchBuffer != nullptr) {
            for (uint32_t i = 0; i < q->DescriptorCount; ++i) {
                q->BatchBuffer[i] = KOR_VEXA_NO_BUFFER;
            }
        }
    }
    return q->BatchBuffer;
}

}  // namespace

KOR_STATUS _KorVexaGetTransmitDescriptorCountOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t* count) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Using descriptor writeback for TX resource count\n");
    if (count == nullptr || !_KorVexaTxReady(handle, queue, &adapter, &context)) {
        return 1;
    }
    KOR_VEXA_TX_QUEUE* q = _KorVexaTxQueue(context, queue);
    uint32_t head = 0;
    if (_KorVexaReadHead(adapter, context, queue, &head) != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Could not get head.\n");
        return 1;
    }
    if (head >= q->DescriptorCount) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR,
                      "Invalid value read from head writeback: Head = 0x%X, Descriptor count = 0x%X\n", head,
                      q->DescriptorCount);
        return KOR_CONFIGURATION_FAILED;
    }
    const uint32_t tail = q->NextToUse;
    const uint32_t available = head > tail ? head - tail : head + q->DescriptorCount - tail;
    // The buffers of the descriptors the device is done with go back to the pool.
    uint32_t index = (head + q->DescriptorCount - 1) % q->DescriptorCount;
    for (uint32_t i = 0; i < available && q->BufferIndex[index] != KOR_VEXA_NO_BUFFER; ++i) {
        (void)KorReleaseTransmitBuffer(adapter, &q->BufferIndex[index], queue);
        index = (index + q->DescriptorCount - 1) % q->DescriptorCount;
    }
    *count = available > kReservedDescriptors ? available - kReservedDescriptors : 0;
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "%d TX resources available (lowered by 2 from total available)\n", (int)*count);
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaTransmitDataAndDescriptorOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data,
                                                    uint32_t size, uint32_t* /*unused*/, void* descriptor) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaTxReady(handle, queue, &adapter, &context)) {
        return 1;
    }
    if (descriptor == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "TxDescriptor is NULL in %s\n", __func__);
        return 1;
    }
    KOR_VEXA_TX_QUEUE* q = _KorVexaTxQueue(context, queue);
    uint8_t d[KOR_VEXA_DESCRIPTOR_UNIT];
    memcpy(d, descriptor, sizeof(d));
    uint32_t free = 0;
    const KOR_STATUS counted = data != nullptr ? KorGetTransmitResourceCountLimited(handle, queue, &free)
                                               : KorGetTransmitDescriptorCountOnQueue(handle, queue, &free);
    if (counted != KOR_SUCCESS) {
        return counted;
    }
    q->FreeCount = free;
    if (free < kMinFreeDescriptors) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    uint64_t qw1 = le64(d + 8);
    const bool context_descriptor = (qw1 & kTypeMask) == kTypeContext;
    if (context_descriptor || data == nullptr) {
        qw1 = (qw1 & ~0xFFFFull) | (qw1 & kDescriptorMask);
        put64(d + 8, qw1);
        _KorVexaPutDescriptor(q, d);
        if (!context_descriptor) {
            _KorVexaWrite(adapter, KOR_VEXA_REG_TX_TAIL + 4 * queue, q->NextToUse);
        }
        return KOR_SUCCESS;
    }
    if (size > adapter->TransmitPool.BufferSize) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t index = KorGetFreeTransmitBuffer(adapter, queue);
    if (index == KOR_NO_TRANSMIT_BUFFER) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    KOR_TRANSMIT_BUFFER_ITEM* item = _KorVexaPoolItem(adapter, index);
    q->BufferIndex[q->NextToUse] = index;
    memcpy(item->Mapping, data, size);
    qw1 = (qw1 & ~kSizeMask) | ((uint64_t)size << kSizeShift);
    qw1 = (qw1 & ~0xFFFFull) | (qw1 & kDescriptorMask);
    put64(d, item->PhysicalAddress);
    put64(d + 8, qw1);
    _KorVexaPutDescriptor(q, d);
    _KorVexaWrite(adapter, KOR_VEXA_REG_TX_TAIL + 4 * queue, q->NextToUse);
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaTransmitDataOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data, uint32_t size,
                                       uint32_t* options) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return 1;
    }
    uint64_t qw1 = context->TxResourceMethod <= KOR_VEXA_RESOURCE_DESCRIPTOR_WRITE_BACK ? kCmdReportStatus : 0;
    if (options != nullptr) {
        if ((*options & 0x1) != 0) {
            qw1 |= kCmdEndOfPacket | kCmdReportStatus;
        }
        if ((*options & 0x4) != 0) {
            qw1 |= kCmdInsertTag | ((uint64_t)(*options >> 16) << kTagShift);
        }
    } else {
        qw1 |= kCmdEndOfPacket;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (_KorVexaTakeOffloadRequest(adapter, data, size)) {
        uint64_t offload[2] = {};
        bool made = false;
        _KorVexaSetupHwOffloadInDesc(adapter, &qw1, offload, &made);
        if (made) {
            uint8_t c[KOR_VEXA_DESCRIPTOR_UNIT];
            put64(c, offload[0]);
            put64(c + 8, offload[1]);
            if (KorTransmitDescriptorOnQueue(handle, queue, c) != KOR_SUCCESS) {
                KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to transmit context descriptor.\n");
            }
        }
    }
    uint8_t d[KOR_VEXA_DESCRIPTOR_UNIT] = {};
    put64(d + 8, qw1);
    return KorTransmitDataAndDescriptorOnQueue(handle, queue, data, size, nullptr, d);
}

KOR_STATUS _KorVexaTransmitDescriptorOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* descriptor) {
    return KorTransmitDataAndDescriptorOnQueue(handle, queue, nullptr, 0, nullptr, descriptor);
}

KOR_STATUS _KorVexaConfirmTransmit(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t polls) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaTxReady(handle, queue, &adapter, &context)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "NULL pointer passed as Adapter Handle in %s\n", __func__);
        return 1;
    }
    KOR_VEXA_TX_QUEUE* q = _KorVexaTxQueue(context, queue);
    const uint32_t watched = (q->NextToUse + q->DescriptorCount - 1) % q->DescriptorCount;
    for (uint32_t round = 0; round <= polls; ++round) {
        if ((le64(q->Ring + watched * KOR_VEXA_DESCRIPTOR_UNIT + 8) & kTypeMask) == kTypeDone) {
            if (q->BufferIndex[watched] != KOR_VEXA_NO_BUFFER) {
                (void)KorReleaseTransmitBuffer(adapter, &q->BufferIndex[watched], queue);
            }
            return KOR_SUCCESS;
        }
        KorDelayMicroseconds(1);
    }
    return kTransmitNotConfirmed;
}

KOR_STATUS _KorVexaTransmitDataAndConfirmOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data, uint32_t size,
                                                 uint32_t wait, uint32_t* sent) {
    const KOR_STATUS status = KorTransmitDataOnQueue(handle, queue, data, size, sent);
    return status != KOR_SUCCESS ? status : _KorVexaConfirmTransmit(handle, queue, wait);
}

KOR_STATUS _KorVexaReceiveDataAndDescriptorOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data,
                                                   uint32_t* length, void* status, void* descriptor) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "%s (RX Queue = %d)\n", __func__, (int)queue);
    if (!_KorVexaResolve(handle, &adapter, &context) || context->RxControl == nullptr ||
        queue >= context->RxQueueCount || _KorVexaRxQueue(context, queue)->Ring == nullptr) {
        return 1;
    }
    KOR_VEXA_RX_QUEUE* q = _KorVexaRxQueue(context, queue);
    const uint32_t size = q->DescriptorType == 1 ? 32 : 16;
    const uint32_t descriptors = _KorVexaRxDescriptors(q);
    uint8_t* d = q->Ring + q->NextToClean * size;
    const uint64_t qw0 = le64(d);
    const uint64_t qw1 = le64(d + 8);
    if ((qw1 & kRxDone) == 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY,
                      "_KorVexaReceiveDataAndDescriptorOnQueue: Resource not available.  Queue = %X\n", queue);
        return KOR_RESOURCE_UNAVAILABLE;
    }
    uint32_t word = 0;
    if ((qw1 & kRxEndOfPacket) != 0) {
        word = (qw1 & kRxErrorFirst) != 0 ? 0x1001 : 0x1;
        if ((qw1 & kRxTagPresent) != 0) {
            word |= (uint32_t)((qw0 >> 16) & 0xFFFF) << 16;
        }
    }
    if (status != nullptr) {
        memcpy(status, &word, sizeof(word));
    }
    const uint32_t packet = (uint32_t)((qw1 >> kRxLengthShift) & kRxLengthMask);
    if (data != nullptr && length != nullptr && *length != 0) {
        uint32_t n = packet < *length ? packet : *length;
        n = n < KOR_VEXA_MAX_FRAME_SIZE ? n : KOR_VEXA_MAX_FRAME_SIZE;
        memcpy(data, q->Buffer[q->NextToClean], n);
        *length = n;
    }
    if (descriptor != nullptr) {
        memcpy(descriptor, d, size);
    }
    // The descriptor goes back to the device with its buffer.
    memcpy(q->Shadow + q->NextToClean * size, d, size);
    memset(d, 0, size);
    put64(d, q->BufferPhysical[q->NextToClean]);
    put64(d + 8, q->BufferPhysical[q->NextToClean]);
    _KorVexaWrite(adapter, KOR_VEXA_REG_RX_TAIL + 4 * queue, q->NextToClean);
    q->NextToClean = (q->NextToClean + 1) % descriptors;
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaReceiveDataOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data, uint32_t* length,
                                      uint32_t* status) {
    return _KorVexaReceiveDataAndDescriptorOnQueue(handle, queue, data, length, status, nullptr);
}

KOR_STATUS _KorVexaGetReceiveResourceCountOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t* count) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (count == nullptr || context == nullptr || context->RxControl == nullptr || queue >= context->RxQueueCount ||
        _KorVexaRxQueue(context, queue)->Ring == nullptr) {
        return 1;
    }
    KOR_VEXA_RX_QUEUE* q = _KorVexaRxQueue(context, queue);
    const uint32_t size = q->DescriptorType == 1 ? 32 : 16;
    const uint32_t descriptors = _KorVexaRxDescriptors(q);
    uint32_t ready = 0;
    uint32_t index = q->NextToClean;
    while (ready < descriptors && (le64(q->Ring + index * size + 8) & kRxDone) != 0) {
        ++ready;
        index = (index + 1) % descriptors;
    }
    q->ReadyCount = ready;
    *count = ready;
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaSetResourceCalculationMethod(KOR_ADAPTER_HANDLE handle, uint32_t method, bool transmit) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "NULL pointer passed as Adapter Handle in %s\n", __func__);
        return 1;
    }
    const char* side = transmit ? "transmit" : "receive";
    switch (method) {
    case KOR_VEXA_RESOURCE_DEFAULT:
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Setting %s resource calculation method to default\n", side);
        break;
    case KOR_VEXA_RESOURCE_DESCRIPTOR_WRITE_BACK:
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Setting %s resource calculation method to descriptor writeback\n", side);
        break;
    case KOR_VEXA_RESOURCE_HEAD_REGISTER:
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Setting %s resource calculation method to head writeback\n", side);
        break;
    case KOR_VEXA_RESOURCE_COMPLETION_QUEUE:
        // Counting free descriptors through the completion queue has no count to give, so
        // every data transmit would fail in that mode: the mode is refused instead.
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Completion queue resource calculation is not supported\n");
        return KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
    default: return 1;
    }
    (transmit ? context->TxResourceMethod : context->RxResourceMethod) = method;
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaLoadPackets(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data, uint32_t total,
                               uint32_t packetSize, uint32_t* count) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaTxReady(handle, queue, &adapter, &context)) {
        return 1;
    }
    // A packet no transmit buffer or descriptor size field can hold is not loaded.
    if (data == nullptr || count == nullptr || packetSize == 0 || packetSize > adapter->TransmitPool.BufferSize ||
        packetSize > kSizeLimit) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Invalid parameter in %s\n", __func__);
        return 1;
    }
    KOR_VEXA_TX_QUEUE* q = _KorVexaTxQueue(context, queue);
    uint32_t free = 0;
    const KOR_STATUS counted = KorGetTransmitResourceCountOnQueue(handle, queue, &free);
    if (counted != KOR_SUCCESS) {
        return counted;
    }
    if (total < packetSize) {
        return 1;
    }
    if (free == 0) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    uint32_t* table = _KorVexaBatchTable(q);
    if (table == nullptr) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    const uint32_t packets = total / packetSize;
    const uint32_t descriptors = *count == kWholeRing ? q->DescriptorCount : (*count < free ? *count : free);
    // The slots of this batch give back what an earlier batch left on them.
    for (uint32_t k = 0; k < descriptors; ++k) {
        uint32_t& held = table[(q->NextToUse + k) % q->DescriptorCount];
        if (held != KOR_VEXA_NO_BUFFER) {
            (void)KorReleaseTransmitBuffer(adapter, &held, queue);
            held = KOR_VEXA_NO_BUFFER;
        }
    }
    // One buffer a packet, as many as the pool gives (never more than the batch uses).
    const uint32_t wanted = packets < descriptors ? packets : descriptors;
    uint32_t loaded = 0;
    const uint32_t first = q->NextToUse;
    for (; loaded < wanted; ++loaded) {
        const uint32_t index = KorGetFreeTransmitBuffer(adapter, queue);
        if (index == KOR_NO_TRANSMIT_BUFFER) {
            break;
        }
        memcpy(_KorVexaPoolItem(adapter, index)->Mapping, static_cast<const uint8_t*>(data) + (size_t)loaded * packetSize,
               packetSize);
        table[(first + loaded) % q->DescriptorCount] = index;
    }
    if (loaded == 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Not enough buffers (%d) to transmit any of the requested packets (%d)\n",
                      (int)loaded, (int)packets);
        return KOR_RESOURCE_UNAVAILABLE;
    }
    if (loaded < packets && loaded < descriptors) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR,
                      "Not enough buffers (%d) to transmit all packets (%d).Only pakets that have assigned buf will be "
                      "transmitted\n",
                      (int)loaded, (int)packets);
    }
    for (uint32_t k = 0; k < descriptors; ++k) {
        const uint32_t slot = (first + k) % q->DescriptorCount;
        const uint32_t index = table[(first + k % loaded) % q->DescriptorCount];
        if (k >= loaded) {
            // A buffer used again holds one more reference, for this descriptor.
            (void)KorAddTransmitBufferReference(adapter, index, queue);
            table[slot] = index;
        }
        KorDebugPrint(kTraceBatch, "Copying buf offset %d to descriptor index %d for packetsize %d\n", (int)(k % loaded),
                      (int)slot, (int)packetSize);
        uint8_t* d = q->Shadow + (size_t)slot * KOR_VEXA_DESCRIPTOR_UNIT;
        put64(d, _KorVexaPoolItem(adapter, index)->PhysicalAddress);
        put64(d + 8, kCmdEndOfPacket | kCmdReportStatus | (uint64_t)packetSize << kSizeShift);
    }
    *count = descriptors;
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaTransmitPackets(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t, uint32_t, uint32_t,
                                   uint32_t* count) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "%s Error - Invalid handle\n", __func__);
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (!_KorVexaTxReady(handle, queue, &adapter, &context)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "%s ERROR: TxControl is NULL\n", __func__);
        return 1;
    }
    if (count == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "%s Error - PacketCount pointer is NULL\n", __func__);
        return 1;
    }
    // As many of the loaded descriptors as the ring has free, never the whole ring.
    uint32_t free = 0;
    const KOR_STATUS counted = KorGetTransmitDescriptorCountOnQueue(handle, queue, &free);
    if (counted != KOR_SUCCESS) {
        return counted;
    }
    KOR_VEXA_TX_QUEUE* q = _KorVexaTxQueue(context, queue);
    uint32_t n = *count < free ? *count : free;
    n = n < q->DescriptorCount ? n : q->DescriptorCount;
    KorDebugPrint(kTraceBatch, "Packet Count = %u\n", n);
    for (uint32_t k = 0; k < n; ++k) {
        const size_t at = (size_t)((q->NextToUse + k) % q->DescriptorCount) * KOR_VEXA_DESCRIPTOR_UNIT;
        memcpy(q->Ring + at, q->Shadow + at, KOR_VEXA_DESCRIPTOR_UNIT);
    }
    uint32_t head = 0;
    (void)_KorVexaReadHead(adapter, context, queue, &head);
    uint32_t tail = (q->NextToUse + n) % q->DescriptorCount;
    if (n != 0 && tail == head) {
        tail = (tail + q->DescriptorCount - 1) % q->DescriptorCount;
        --n;
    }
    _KorVexaWrite(adapter, KOR_VEXA_REG_TX_TAIL + 4 * queue, tail);
    q->NextToUse = tail;
    KorDebugPrint(kTraceBatch, "Head = %u, Tail = %u\n", head, tail);
    *count = n;
    return KOR_SUCCESS;
}
