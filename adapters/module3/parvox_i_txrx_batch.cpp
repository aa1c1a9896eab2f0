// The 10-gigabit batch transmit: loading many packets into a ring without starting them, then
// starting the loaded descriptors with one tail write, loading the custom blast's packets across
// the transmit queues, and rewinding the tail to the head write-back.
#include <cstring>

#include "kor_generic_services.h"
#include "kor_os_pci.h"
#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "private/parvox_i_txrx.h"

namespace {

constexpr uint32_t kTraceBatch = 0x40;
constexpr uint32_t kLegacyEndOfPacket = 0x0B000000;
constexpr uint32_t kAdvancedEndOfPacket = 0x2B300000;
constexpr uint32_t kDoneBit = 1u << 0;
constexpr uint32_t kTailRereads = 20;
// The most packets one load takes its own pool buffer for.
constexpr uint32_t kMaxLoadBuffers = 1024;

KOR_PARVOX_TX_QUEUE* _Queue(KOR_ADAPTER_HANDLE handle, uint32_t queue, KorAdapter** adapter, KOR_STATUS* status) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, adapter, &context)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Invalid handle.\n");
        *status = KOR_INVALID_ADAPTER_HANDLE;
        return nullptr;
    }
    KOR_PARVOX_TX_QUEUE* q = _KorParvoxTxQueue(context, queue);
    if (q == nullptr || q->Ring == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Invalid queue number\n");
        *status = 1;
        return nullptr;
    }
    return q;
}

KOR_STATUS _KorParvoxLoadPackets(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data, uint32_t total,
                                 uint32_t packetSize, uint32_t* count) {
    KorAdapter* adapter = nullptr;
    KOR_STATUS status = KOR_SUCCESS;
    KOR_PARVOX_TX_QUEUE* q = _Queue(handle, queue, &adapter, &status);
    if (q == nullptr) {
        return status;
    }
    if (data == nullptr || total == 0 || packetSize == 0 || count == nullptr || total < packetSize ||
        packetSize > adapter->TransmitPool.BufferSize) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Invalid parameter.\n");
        return 1;
    }
    uint32_t free = 0;
    if (KorGetTransmitResourceCountOnQueue(handle, queue, &free) != KOR_SUCCESS || free == 0) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    uint32_t packets = total / packetSize;
    packets = packets < kMaxLoadBuffers ? packets : kMaxLoadBuffers;
    const uint32_t descriptors =
        *count == KOR_PARVOX_DEFAULT_AMOUNT ? q->DescriptorCount : (*count < free ? *count : free);
    uint32_t buffers[kMaxLoadBuffers];
    uint32_t taken = 0;
    for (; taken < packets; ++taken) {
        const uint32_t index = KorGetFreeTransmitBuffer(adapter, queue);
        if (index >= adapter->TransmitPool.ItemCount) {
            break;
        }
        const auto* item = static_cast<KOR_TRANSMIT_BUFFER_ITEM*>(adapter->TransmitPool.Items) + index;
        (void)KorUtoKMemcpy(item->Mapping, static_cast<uint8_t*>(data) + (size_t)taken * packetSize, packetSize);
        buffers[taken] = index;
    }
    if (taken == 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Not enough buffers (%d) to transmit any of the requested packets (%d)\n",
                      taken, packets);
        return KOR_RESOURCE_UNAVAILABLE;
    }
    if (taken < packets) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR,
                      "Not enough buffers (%d) to transmit all packets (%d).Only pakets that have assigned buffer will "
                      "be transmited\n",
                      taken, packets);
    }
    const uint32_t tail = _KorParvoxReadOr(adapter, q->TailRegister, 0xFFFFFFFF);
    if (tail > q->DescriptorCount) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR,
                      "Invalid value read from Tx descriptor tail register: 0x%X (Length of descriptor ring: 0x%X)\n",
                      tail, q->DescriptorCount);
        for (uint32_t i = 0; i < taken; ++i) {
            (void)KorReleaseTransmitBuffer(adapter, &buffers[i], queue);
        }
        return KOR_PARVOX_TAIL_INVALID;
    }
    const uint32_t command =
        (q->DescriptorType == KOR_PARVOX_DESCRIPTOR_ADVANCED ? kAdvancedEndOfPacket : kLegacyEndOfPacket) |
        (packetSize & 0xFFFF);
    uint32_t position = tail % q->DescriptorCount;
    for (uint32_t i = 0; i < descriptors; ++i) {
        const uint32_t index = buffers[i % taken];
        if (i >= taken) {
            (void)KorAddTransmitBufferReference(adapter, index, queue);  // a buffer used once more
        }
        KorDebugPrint(kTraceBatch, "Copying buffer offset %d to descriptor index %d for packetsize %d\n", i % taken,
                      position, packetSize);
        const auto* item = static_cast<KOR_TRANSMIT_BUFFER_ITEM*>(adapter->TransmitPool.Items) + index;
        const uint32_t d[4] = {(uint32_t)item->PhysicalAddress, (uint32_t)(item->PhysicalAddress >> 32), command,
                               kDoneBit};
        q->BufferIndex[position] = index;
        (void)KorCopyUserToTxBuffer(q->Ring + (size_t)position * KOR_PARVOX_DESCRIPTOR_SIZE, d, 0, false);
        position = (position + 1) % q->DescriptorCount;
    }
    *count = descriptors;
    return KOR_SUCCESS;
}

// Starts `*count` loaded descriptors from the tail on (the access layer's form carries no
// packet data: the packets were loaded before).
KOR_STATUS _KorParvoxTransmitPackets(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t /*total*/,
                                     uint32_t /*packetSize*/, uint32_t /*unused*/, uint32_t* count) {
    KorAdapter* adapter = nullptr;
    KOR_STATUS status = KOR_SUCCESS;
    KOR_PARVOX_TX_QUEUE* q = _Queue(handle, queue, &adapter, &status);
    if (q == nullptr) {
        return status;
    }
    if (count == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Invalid parameter.\n");
        return 1;
    }
    uint32_t n = *count;
    if (q->DescriptorCount == 0) {
        return 1;
    }
    if (n >= q->DescriptorCount) {
        // A full ring would read as empty, and a count beyond the ring (the caller's "all of
        // it") would start the same descriptors again and again: the ring less one at most.
        n = q->DescriptorCount - 1;
    }
    KorDebugPrint(kTraceBatch, "Packet Count = %d\n", n);
    uint32_t tail = _KorParvoxReadOr(adapter, q->TailRegister, 0xFFFFFFFF);
    for (uint32_t i = 0; tail > q->DescriptorCount && i < kTailRereads; ++i) {
        KorDebugPrint(kTraceBatch, "Index was invalid at %d re-reading Tail Offset\n", tail);
        tail = _KorParvoxReadOr(adapter, q->TailRegister, 0xFFFFFFFF);
    }
    if (tail > q->DescriptorCount) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Invalid index after re-reading Tail Offset\n");
        return KOR_PARVOX_TAIL_INVALID;
    }
    uint32_t position = tail % q->DescriptorCount;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* slot = q->Ring + (size_t)position * KOR_PARVOX_DESCRIPTOR_SIZE;
        uint32_t d[4] = {};
        (void)KorCopyRxBufferToUser(slot, d, 0, false);
        d[3] &= ~kDoneBit;
        (void)KorCopyUserToTxBuffer(slot, d, 0, false);
        position = (position + 1) % q->DescriptorCount;
    }
    q->NextToUse = position;
    (void)_KorParvoxWrite(adapter, q->TailRegister, position);
    *count = n;
    return KOR_SUCCESS;
}

// Slot 263: one packet of a custom blast, after the blast resources (slot 102) sized the rings
// and the pool. The packet goes into the next slot of the current pool buffer and is described
// at the current transmit queue's next position, ready to send and marked done; the tail is
// left for the blast to move (slot 265). After the last slot of a buffer the next buffer is
// used; when the position reaches the end of the ring, the load goes on at the next transmit
// queue (after the last, the first).
KOR_STATUS _KorParvoxLoadCustomBlastPackets(KOR_ADAPTER_HANDLE handle, void* packet, uint32_t length) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Invalid handle.\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_TRANSMIT_BUFFER_POOL& pool = adapter->TransmitPool;
    auto* blast = static_cast<KOR_PARVOX_TX_BLAST*>(pool.Blast);
    const uint32_t queue = context->CurrentTxQueue;
    KOR_PARVOX_TX_QUEUE* q = _KorParvoxTxQueue(context, queue);
    // Without the blast resources there are no slots; a packet longer than its slot would
    // overwrite the next packet or run past the buffer.
    if (packet == nullptr || length == 0 || blast == nullptr || blast->SlotsPerBuffer == 0 ||
        length > blast->SlotSize || q == nullptr || q->Ring == nullptr || q->DescriptorCount == 0 ||
        q->BufferIndex == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Invalid parameter.\n");
        return 1;
    }
    const uint32_t buffer = pool.BlastBuffer;
    if (pool.Items == nullptr || buffer >= pool.ItemCount || blast->NextSlot >= blast->SlotsPerBuffer) {
        // More packets than the blast resources were sized for.
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Custom blast pool is full (%d buffers)\n", pool.ItemCount);
        return KOR_RESOURCE_UNAVAILABLE;
    }
    const uint32_t position = q->NextToUse % q->DescriptorCount;
    const uint32_t slot = blast->NextSlot;
    const uint32_t offset = slot * blast->SlotSize;
    q->BufferIndex[position] = position;
    KorDebugPrint(kTraceBatch, "Reading Packet #%d to Buffer #%d offset #%d packets in the Buffer\n", position, buffer,
                  slot);
    const auto* item = static_cast<KOR_TRANSMIT_BUFFER_ITEM*>(pool.Items) + buffer;
    (void)KorUtoKMemcpy(static_cast<uint8_t*>(item->Mapping) + offset, packet, length);
    const uint64_t address = item->PhysicalAddress + offset;
    const uint32_t command =
        (q->DescriptorType == KOR_PARVOX_DESCRIPTOR_ADVANCED ? kAdvancedEndOfPacket : kLegacyEndOfPacket) |
        (length & 0xFFFF);
    const uint32_t d[4] = {(uint32_t)address, (uint32_t)(address >> 32), command, kDoneBit};
    uint8_t* descriptor = q->Ring + (size_t)position * KOR_PARVOX_DESCRIPTOR_SIZE;
    (void)KorCopyUserToTxBuffer(descriptor, d, 0, false);
    KorDebugPrint(kTraceBatch,
                  "Updating desc #%d Phyaddr  0x%016llX to Buffer #%d in offset #%d Phyadd 0x%016llX\n", position,
                  (unsigned long long)(q->RingPhysical + (uint64_t)position * KOR_PARVOX_DESCRIPTOR_SIZE), buffer,
                  slot, (unsigned long long)address);
    KorDebugPrint(kTraceBatch, "Assign descriptor #%d from Q #%d Phy addr: 0x%016llX Virt addr: %p\n", position,
                  queue, (unsigned long long)address, static_cast<void*>(static_cast<uint8_t*>(item->Mapping) + offset));
    blast->NextSlot = slot + 1;
    if (blast->NextSlot == blast->SlotsPerBuffer) {
        blast->NextSlot = 0;
        pool.BlastBuffer = buffer + 1;
    }
    q->NextToUse = (position + 1) % q->DescriptorCount;
    if (q->NextToUse == 0) {
        const uint32_t queues = KorGetTransmitQueueCount(handle);
        (void)KorSetCurrentTxQueue(handle, queues != 0 ? (queue + 1) % queues : 0);
    }
    return KOR_SUCCESS;
}

// Slot 265: the tail taken back to one before the head the hardware reached (the head
// write-back's word, or the head register when the queue counts without the write-back); the
// answer is the number of descriptors between them (size - 1).
KOR_STATUS _KorParvoxRewindTransmitTail(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t* count) {
    KorAdapter* adapter = nullptr;
    KOR_STATUS status = KOR_SUCCESS;
    KOR_PARVOX_TX_QUEUE* q = _Queue(handle, queue, &adapter, &status);
    if (q == nullptr) {
        return status;
    }
    if (count == nullptr || q->HeadWriteback == nullptr) {
        return 1;
    }
    uint32_t head = 0;
    if (adapter->TxResourceCounting[0] == KOR_PARVOX_METHOD_HEAD_WRITEBACK) {
        (void)KorKtoUMemcpy(&head, const_cast<uint32_t*>(q->HeadWriteback), sizeof(head));
    } else {
        // The queue was set up without the head write-back, whose word then never moves: the
        // head register tells where the hardware is.
        head = _KorParvoxReadOr(adapter, q->HeadRegister, 0);
    }
    const uint32_t size = q->DescriptorCount;
    head %= size;
    const uint32_t tail = (size + head - 1) % size;
    (void)_KorParvoxWrite(adapter, q->TailRegister, tail);
    q->NextToUse = tail;
    *count = (size + tail - head) % size;
    return KOR_SUCCESS;
}

}  // namespace

void _KorParvoxInstallBatchOperations(KOR_ADAPTER_OPERATIONS& ops) {
    ops.LoadPackets = _KorParvoxLoadPackets;
    ops.LoadCustomBlastPackets = _KorParvoxLoadCustomBlastPackets;
    ops.TransmitPackets = _KorParvoxTransmitPackets;
    ops.GetReceiveQueueDescriptorStatus = _KorParvoxRewindTransmitTail;
}
