// The 40-gigabit module's frame bursts (see selk_i_bursts.h). Loading writes the descriptors
// into the software copy of the ring only and leaves the tail; transmitting copies them into
// the ring and moves the tail, so that the device takes the whole burst at once. A descriptor
// keeps the transmit buffer of its frame until the next burst over it gives it back.
#include <cstring>

#include "kor_debug.h"
#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "selk_i_bursts.h"
#include "selk_i_internal.h"
#include "selk_i_txrx.h"

namespace {

constexpr uint32_t kTrace = 0x20000;
constexpr KOR_STATUS kTooLittleData = 1;
constexpr uint32_t kWholeRing = 0xFFFFFFFF;
constexpr uint64_t kBurstCommand = KOR_SELK_TX_CMD_EOP | KOR_SELK_TX_CMD_RS | KOR_SELK_TX_CMD_ICRC;

struct SelkBurstQueue {
    KorAdapter* Adapter = nullptr;
    KOR_SELK_QUEUE_CONTROL* Queue = nullptr;
};

bool _KorSelkBurstQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, SelkBurstQueue* out) {
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &out->Adapter, &context) || context->TxControl == nullptr ||
        queue >= context->TxQueueCount || context->TxControl[queue].Ring == nullptr) {
        return false;
    }
    out->Queue = &context->TxControl[queue];
    return true;
}

// The ring's tail as the device holds it: false (logged) when it is outside the ring.
bool _KorSelkBurstTail(const SelkBurstQueue& b, uint32_t queue, uint32_t* tail) {
    *tail = _KorSelkReadOr(b.Adapter, KOR_SELK_REG_TX_TAIL + 4 * queue, 0xFFFFFFFF);
    return *tail < b.Queue->DescriptorCount;
}

}  // namespace

KOR_STATUS _KorSelkSlotLoadPackets(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* frames, uint32_t total,
                                   uint32_t size, uint32_t* count) {
    SelkBurstQueue b;
    if (frames == nullptr || count == nullptr || size == 0 || total < size) {
        return kTooLittleData;
    }
    if (!_KorSelkBurstQueue(handle, queue, &b)) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    KOR_SELK_QUEUE_CONTROL* q = b.Queue;
    uint32_t free = 0;
    if (KorGetTransmitResourceCountOnQueue(handle, queue, &free) != KOR_SUCCESS || free == 0) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    if (size > b.Adapter->TransmitPool.BufferSize || size > KOR_SELK_TX_SIZE_MASK) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t wanted = total / size;
    *count = *count == kWholeRing ? q->DescriptorCount : (*count < free ? *count : free);
    uint32_t tail = 0;
    if (!_KorSelkBurstTail(b, queue, &tail)) {
        KorDebugPrint(kTrace,
                      "Invalid value read from Tx descriptor tail register: 0x%X (Length of descriptor ring: 0x%X)\n",
                      tail, q->DescriptorCount);
        return KOR_SELK_TX_TAIL_INVALID;
    }
    uint32_t* entries = static_cast<uint32_t*>(q->PerDescriptor);
    const KOR_TRANSMIT_BUFFER_ITEM* items = static_cast<const KOR_TRANSMIT_BUFFER_ITEM*>(b.Adapter->TransmitPool.Items);
    // The descriptors of the burst give back the buffers an earlier one left them.
    for (uint32_t k = 0; k < *count && k < q->DescriptorCount; ++k) {
        const uint32_t slot = (tail + k) % q->DescriptorCount;
        if (entries[slot] != KOR_NO_TRANSMIT_BUFFER) {
            (void)KorReleaseTransmitBuffer(b.Adapter, &entries[slot], queue);
        }
    }
    uint32_t buffers[KOR_SELK_BURST_FRAMES];
    uint32_t loaded = 0;
    while (loaded < wanted && loaded < KOR_SELK_BURST_FRAMES) {
        const uint32_t index = KorGetFreeTransmitBuffer(b.Adapter, queue);
        if (index == KOR_NO_TRANSMIT_BUFFER) {
            break;
        }
        memcpy(items[index].Mapping, static_cast<const uint8_t*>(frames) + (size_t)loaded * size, size);
        buffers[loaded++] = index;
    }
    if (loaded == 0) {
        KorDebugPrint(kTrace, "Not enough buffers (%d) to transmit any of the requested packets (%d)\n", loaded,
                      wanted);
        return KOR_RESOURCE_UNAVAILABLE;
    }
    if (loaded < wanted) {
        KorDebugPrint(kTrace,
                      "Not enough buffers (%d) to transmit all packets (%d).Only pakets that have assigned buffer "
                      "will be transmitted\n",
                      loaded, wanted);
    }
    for (uint32_t k = 0; k < *count; ++k) {
        const uint32_t slot = (tail + k) % q->DescriptorCount;
        const uint32_t index = buffers[k % loaded];
        if (k >= loaded) {
            (void)KorAddTransmitBufferReference(b.Adapter, index, queue);
        }
        KorDebugPrint(kTrace, "Copying buffer offset %d to descriptor index %d for packetsize %d\n", k % loaded, slot,
                      size);
        entries[slot] = index;
        const uint64_t d[2] = {items[index].PhysicalAddress,
                               KOR_SELK_TX_TYPE_DATA | kBurstCommand | (uint64_t)size << KOR_SELK_TX_SIZE_SHIFT};
        memcpy(q->SoftwareRing + (size_t)slot * KOR_SELK_TX_DESCRIPTOR_BYTES, d, sizeof(d));
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkTransmitPackets(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t, uint32_t, uint32_t,
                                   uint32_t* count) {
    SelkBurstQueue b;
    if (count == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorSelkBurstQueue(handle, queue, &b)) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    KOR_SELK_QUEUE_CONTROL* q = b.Queue;
    uint32_t free = 0;
    if (KorGetTransmitDescriptorCountOnQueue(handle, queue, &free) != KOR_SUCCESS) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    // No more than the ring has free (its count keeps the tail off the head).
    *count = *count < free ? *count : free;
    KorDebugPrint(kTrace, "Packet Count = %d\n", *count);
    uint32_t tail = 0;
    if (!_KorSelkBurstTail(b, queue, &tail)) {
        KorDebugPrint(kTrace, "Index was invalid at %d re-reading Tail Offset\n", tail);
        if (!_KorSelkBurstTail(b, queue, &tail)) {
            return KOR_SELK_TX_TAIL_INVALID;
        }
    }
    for (uint32_t k = 0; k < *count; ++k) {
        const size_t at = (size_t)((tail + k) % q->DescriptorCount) * KOR_SELK_TX_DESCRIPTOR_BYTES;
        memcpy(q->Ring + at, q->SoftwareRing + at, KOR_SELK_TX_DESCRIPTOR_BYTES);
    }
    const uint32_t next = (tail + *count) % q->DescriptorCount;
    _KorSelkWrite(b.Adapter, KOR_SELK_REG_TX_TAIL + 4 * queue, next);
    q->NextToUse = next;
    return KOR_SUCCESS;
}

void _KorSelkInstallBurstOperations(KOR_ADAPTER_OPERATIONS& ops) {
    ops.LoadPackets = _KorSelkSlotLoadPackets;
    ops.TransmitPackets = _KorSelkTransmitPackets;
}
