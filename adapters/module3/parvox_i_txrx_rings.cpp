// The 10-gigabit transmit and receive resources: the descriptor rings and receive buffers in
// DMA memory, the transmit pool, their programming into the queue registers, the start and
// stop of the adapter, the transmit and receive units, the packet-buffer FIFO sizes, and the
// queue queries.
#include <cstring>

#include "kor_generic_services.h"
#include "kor_os_pci.h"
#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "private/parvox_i_txrx.h"
#include "shared/parvox_api.h"
#include "shared/parvox_registers.h"

namespace {

constexpr uint32_t kTraceTxRx = 0x20;
// Stands in when _AllocateTransmitQueue itself is handed 0 or the default amount.
// _KorParvoxAllocateAllTransmitQueues turns a default request into the per-queue figures below
// before it calls, so this number does not decide its ring sizes.
constexpr uint32_t kDefaultTxDescriptors = 64;
// A floor, not a fixed size: with more than 64 transmit queues the default pool grows to one
// buffer per queue.
constexpr uint32_t kDefaultPoolBuffers = 64;
// By default queue 0 gets the deeper ring and the other queues a small one. Both figures are
// multiples of 8, so _RoundUp8 leaves them as they are.
constexpr uint32_t kFirstQueueTxDescriptors = 32;
constexpr uint32_t kOtherQueueTxDescriptors = 8;
constexpr uint32_t kFirstQueueRxDescriptors = 64;
constexpr uint32_t kOtherQueueRxDescriptors = 8;
constexpr uint32_t kHeadWritebackEnable = 1;
constexpr uint32_t kReceiveFilterControl = 0x5080;
constexpr uint32_t kReceiveFilterBits = 0x702;
constexpr uint32_t kVmOffloadBase = 0xF000;  // VMOLR + 4 q
constexpr uint32_t kVmOffloadBits = 0x19000000;
constexpr uint32_t kMaxFrameRegister = 0x4268;  // MHADD
constexpr uint32_t kTxDefaults = 0x404;         // jumbo frames, pad short frames
constexpr uint32_t kTxPacketBufferSize = 0xCC00;
constexpr uint32_t kRxPacketBufferSize = 0x3C00;
constexpr uint32_t kPacketBuffers = 8;
// Because the field starts at bit 10, a byte count masked with it is already in register form,
// rounded down to a whole KB. The largest size it can carry is 1023 KB; 1024 KB (0x100000) would
// mask to 0.
constexpr uint32_t kPacketBufferField = 0xFFC00;  // bits 10 to 19
constexpr uint32_t kTxArbiterTqa = 0x7F40;
constexpr uint32_t kTxArbiter = 0x4900;
constexpr uint32_t kTxPlaneArbiter = 0xCD00;
constexpr uint32_t kTxPlaneArbiterBit = 1u << 5;
// Compared with the whole OffloadMode value, not tested as one bit of it.
constexpr uint32_t kOffloadModeArbiter = 0x100000;
constexpr uint32_t kFpgaQueueEnableUs = 100;
// Six bits holding the buffer size in KB, so 63 KB is the most that can be expressed.
constexpr uint32_t kSrrctlSizeMask = 0x3F;
// The fields that are rewritten on each setup: bits 8 to 13, which are left at 0, and the two
// descriptor type bits 25 and 26, which take the new type.
constexpr uint32_t kSrrctlClearMask = 0x3F00 | (3u << 25);
constexpr uint32_t kSrrctlTypeShift = 25;
constexpr uint32_t kSrrctlDropEnable = 1u << 28;

// The sum is made in 64 bits so that it cannot wrap before the masking. The cast back can still
// give 0: 100 becomes 104, but 0xFFFFFFFA rounds to 0x100000000 and is cut to 0. The callers
// therefore test for a count of 0 after rounding.
uint32_t _RoundUp8(uint32_t value) { return (uint32_t)(((uint64_t)value + 7) & ~7ull); }

uint32_t _Read(KorAdapter* adapter, uint32_t offset) { return _KorParvoxReadOr(adapter, offset, 0); }

// Read, clear, then set: a bit named in both masks ends up set, and bits named in neither keep
// what was read. The read and the write are separate accesses, so the result is right only if
// nothing else changes the register in between.
void _Modify(KorAdapter* adapter, uint32_t offset, uint32_t set, uint32_t clear) {
    (void)_KorParvoxWrite(adapter, offset, (_Read(adapter, offset) & ~clear) | set);
}

// A strict comparison that relies on the order of the MAC type values: the TQA type itself does
// not count as after it.
bool _AfterTqa(const KorAdapter* adapter) { return adapter->MacType > KOR_MAC_TYPE_PARVOX_TQA; }

// Null is accepted, which lets _FreeReceiveQueue walk a buffer array that was only partly filled
// when an allocation failed.
void _FreeDma(KOR_ADAPTER_HANDLE handle, void* address) {
    if (address != nullptr) {
        _KorFreeDeviceDmaMemory(handle, address, __FILE__, __LINE__);
    }
}

// Clears a queue record but for the descriptor type the caller chose.
template <typename Queue>
void _ClearKeepingType(Queue* q) {
    // The type is a setting, not a resource, so it has to outlive a free and a new allocation.
    // Everything else goes to zero, and the null pointers this leaves are what the allocation and
    // free functions test to tell an empty queue from a filled one.
    const uint32_t type = q->DescriptorType;
    memset(q, 0, sizeof(*q));
    q->DescriptorType = type;
}

// Each part is tested on its own, so this also cleans up a queue whose allocation stopped halfway.
// The record is cleared last, which makes a second call find nothing to free.
void _FreeTransmitQueue(KOR_ADAPTER_HANDLE handle, KOR_PARVOX_TX_QUEUE* q) {
    if (q->Ring != nullptr) {
        KorDebugPrint(kTraceTxRx, "Freeing TX descriptors.\n");
        _FreeDma(handle, q->Ring);
    }
    if (q->HeadWriteback != nullptr) {
        KorDebugPrint(kTraceTxRx, "Freeing TX Head write-back memory.\n");
        _FreeDma(handle, const_cast<uint32_t*>(q->HeadWriteback));
    }
    if (q->BufferIndex != nullptr) {
        KOR_FREE(q->BufferIndex);
    }
    _ClearKeepingType(q);
}

// Takes a half-built queue as well as a complete one. BufferCount bounds the walk over the
// buffers; _AllocateReceiveQueue sets it only after the pointer array has been zeroed, so no
// uninitialised pointer is ever handed to _FreeDma.
void _FreeReceiveQueue(KOR_ADAPTER_HANDLE handle, KOR_PARVOX_RX_QUEUE* q) {
    if (q->Ring != nullptr) {
        KorDebugPrint(kTraceTxRx, "Freeing RX descriptors.\n");
        _FreeDma(handle, q->Ring);
    }
    if (q->Buffer != nullptr) {
        KorDebugPrint(kTraceTxRx, "Freeing RX buffers.\n");
        // The buffers must go before the array that holds their addresses. Entries that were never
        // allocated are null and are passed over by _FreeDma.
        for (uint32_t i = 0; i < q->BufferCount; ++i) {
            _FreeDma(handle, q->Buffer[i]);
        }
        KOR_FREE(q->Buffer);
    }
    if (q->BufferPhysical != nullptr) {
        KOR_FREE(q->BufferPhysical);
    }
    if (q->Shadow != nullptr) {
        KOR_FREE(q->Shadow);
    }
    _ClearKeepingType(q);
}

// Allocates the head write-back word of a transmit queue.
KOR_STATUS _AllocateHeadWriteback(KOR_ADAPTER_HANDLE handle, KOR_PARVOX_TX_QUEUE* q) {
    q->HeadWriteback = static_cast<volatile uint32_t*>(_KorAllocateDeviceDmaMemory(
        handle, sizeof(uint32_t), KOR_PARVOX_HEAD_WRITEBACK_ALIGNMENT, &q->HeadWritebackPhysical, __FILE__, __LINE__));
    // Only the word itself is missing at this point and nothing else is released here.
    // _AllocateTransmitQueue frees the whole queue if it had just built the ring, but leaves an
    // older ring in place.
    if (q->HeadWriteback == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    (void)KorKMemset(const_cast<uint32_t*>(q->HeadWriteback), 0, sizeof(uint32_t));
    KorDebugPrint(kTraceTxRx, "TX head writeback at physical addr: 0x%08X'%08X\n",
                  (uint32_t)(q->HeadWritebackPhysical >> 32), (uint32_t)q->HeadWritebackPhysical);
    return KOR_SUCCESS;
}

}  // namespace

// Looks up both pointers that nearly every operation needs. The context is the test of the handle:
// when there is none, *context is null, *adapter is left untouched and the caller must not go on.
// The adapter is fetched only after that test.
bool _KorParvoxResolve(KOR_ADAPTER_HANDLE handle, KorAdapter** adapter, KOR_PARVOX_ADAPTER_INTERFACE** context) {
    *context = _KorParvoxGetContext(handle);
    if (*context == nullptr) {
        return false;
    }
    *adapter = _KorGetAdapterFromHandle(handle);
    return true;
}

// The one bounds check for transmit queue numbers: a null context, a missing array and a number at
// or past the count all give null. The result points into the context's own array, so changes made
// through it are seen by every other user of the queue.
KOR_PARVOX_TX_QUEUE* _KorParvoxTxQueue(KOR_PARVOX_ADAPTER_INTERFACE* context, uint32_t queue) {
    if (context == nullptr || context->TxQueues == nullptr || queue >= context->TxQueueCount) {
        return nullptr;
    }
    return &context->TxQueues[queue];
}

// The receive counterpart of _KorParvoxTxQueue, with the same three reasons for a null result.
KOR_PARVOX_RX_QUEUE* _KorParvoxRxQueue(KOR_PARVOX_ADAPTER_INTERFACE* context, uint32_t queue) {
    if (context == nullptr || context->RxQueues == nullptr || queue >= context->RxQueueCount) {
        return nullptr;
    }
    return &context->RxQueues[queue];
}

// Pure arithmetic without a range check, so the queue number must already be valid. Its signature
// matches KorParvoxQueueRegister, which is how it is passed to _KorParvoxResetTransmitQueueAt.
uint32_t _KorParvoxTxQueueRegister(uint32_t queue, uint32_t field) {
    return KOR_PARVOX_TX_QUEUE_BASE + PARVOX_QUEUE_STRIDE * queue + field;
}

uint32_t _KorParvoxRxQueueRegister(uint32_t queue, uint32_t field) {
    // The receive queue registers lie in two windows. The stride is multiplied by the full queue
    // number in both, not by the distance from KOR_PARVOX_RX_QUEUES_LOW, so the high base must
    // already allow for the queues of the low window.
    const uint32_t base = queue < KOR_PARVOX_RX_QUEUES_LOW ? KOR_PARVOX_RX_QUEUE_BASE : KOR_PARVOX_RX_QUEUE_BASE_HIGH;
    return base + PARVOX_QUEUE_STRIDE * queue + field;
}

namespace {

// ---- Allocation -----------------------------------------------------------------------------------

KOR_STATUS _AllocateTransmitQueue(KOR_ADAPTER_HANDLE handle, uint32_t amount, KOR_PARVOX_TX_QUEUE* q) {
    // An existing ring is kept at its present size and `amount` is not looked at; only a missing
    // head write-back word is added. To change the size, the queue has to be freed first.
    if (q->Ring != nullptr) {
        return q->HeadWriteback == nullptr ? _AllocateHeadWriteback(handle, q) : KOR_SUCCESS;
    }
    uint32_t count = kDefaultTxDescriptors;
    if (amount == 0 || amount == KOR_PARVOX_DEFAULT_AMOUNT) {
        KorDebugPrint(kTraceTxRx, "KorParvoxAllocateTransmitResources: AllocationAmount is %d", kDefaultTxDescriptors);
    } else {
        KorDebugPrint(kTraceTxRx, "KorParvoxAllocateTransmitResources: AllocationAmount is %d", amount);
        // The count is kept a multiple of 8: a request for 100 descriptors gives 104.
        count = _RoundUp8(amount);
    }
    // Reached only when rounding a huge request up has wrapped to 0; the default path always has
    // 64.
    if (count == 0) {
        KorDebugPrint(kTraceTxRx, "TX descriptor count is zero - skipping allocation.\n");
        _FreeTransmitQueue(handle, q);
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    const uint32_t bytes = count * KOR_PARVOX_DESCRIPTOR_SIZE;
    q->Ring = static_cast<uint8_t*>(
        _KorAllocateDeviceDmaMemory(handle, bytes, KOR_PARVOX_RING_ALIGNMENT, &q->RingPhysical, __FILE__, __LINE__));
    // One entry per descriptor in ordinary memory, telling which pool buffer a slot uses. The
    // hardware never reads it, so it needs no DMA memory.
    q->BufferIndex = static_cast<uint32_t*>(KOR_ALLOCATE(count * sizeof(uint32_t)));
    // Both allocations are tried before either is checked; _FreeTransmitQueue then releases
    // whichever of the two succeeded.
    if (q->Ring == nullptr || q->BufferIndex == nullptr) {
        _FreeTransmitQueue(handle, q);
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    KorDebugPrint(kTraceTxRx, "TX descriptor ring at physical addr: 0x%08X'%08X\n", (uint32_t)(q->RingPhysical >> 32),
                  (uint32_t)q->RingPhysical);
    // Set only once the ring and the index array both exist, so a nonzero count implies that both
    // can be used up to it.
    q->DescriptorCount = count;
    // KOR_NO_TRANSMIT_BUFFER marks a slot without a pool buffer. The array comes uninitialised
    // from KOR_ALLOCATE, so without this loop a slot could seem to own a buffer.
    for (uint32_t i = 0; i < count; ++i) {
        q->BufferIndex[i] = KOR_NO_TRANSMIT_BUFFER;
    }
    if (_AllocateHeadWriteback(handle, q) != KOR_SUCCESS) {
        _FreeTransmitQueue(handle, q);
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    return KOR_SUCCESS;
}

// Makes the shared buffer pool first, then a ring for each queue. An explicit amount sizes both:
// 100 asks for 100 pool buffers in all and 104 descriptors in every queue. A failure leaves the
// queues done so far allocated, and a later call keeps them and carries on.
KOR_STATUS _KorParvoxAllocateAllTransmitQueues(KOR_ADAPTER_HANDLE handle, uint32_t amount, uint32_t /*ignored*/) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t queues = KorGetTransmitQueueCount(handle);
    const bool byDefault = amount == 0 || amount == KOR_PARVOX_DEFAULT_AMOUNT;
    // With 16 queues the default pool has 64 buffers, with 100 queues it has 100, so there is
    // never less than one buffer requested per queue.
    const uint32_t buffers = byDefault ? (queues > kDefaultPoolBuffers ? queues : kDefaultPoolBuffers) : amount;
    // A pool that already holds buffers is kept whatever amount is asked for now.
    if (adapter->TransmitPool.ItemCount == 0) {
        const KOR_STATUS status =
            _KorAllocateTransmitBuffers(adapter, buffers, KOR_PARVOX_DMA_BUFFER_SIZE, KOR_PARVOX_RING_ALIGNMENT);
        // A partial pool is good enough for ordinary sending, unlike in the blast setup, where
        // every slot must have its memory.
        if (status != KOR_SUCCESS && status != KOR_PARTIAL_ALLOCATION) {
            return status;
        }
    }
    for (uint32_t q = 0; q < queues; ++q) {
        KOR_PARVOX_TX_QUEUE* record = _KorParvoxTxQueue(context, q);
        // The count comes from the generic query, the record from the context. If there are no
        // more records the loop just ends, and the queues handled so far count as success.
        if (record == nullptr) {
            break;
        }
        const uint32_t count = byDefault ? (q == 0 ? kFirstQueueTxDescriptors : kOtherQueueTxDescriptors) : amount;
        const KOR_STATUS status = _AllocateTransmitQueue(handle, count, record);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR,
                          "ERROR: Cannot allocate resources for all queues (%d), stopped at Q %d\n", queues, q);
            return status;
        }
    }
    return KOR_SUCCESS;
}

// Frees every ring and then the pool, and returns the status of the pool release. No queue
// register is written in this function, so the rings have to be programmed again after a new
// allocation.
KOR_STATUS _KorParvoxFreeTransmitResources(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    for (uint32_t q = 0; q < context->TxQueueCount && context->TxQueues != nullptr; ++q) {
        _FreeTransmitQueue(handle, &context->TxQueues[q]);
    }
    return _KorFreeTransmitBuffers(adapter);
}

// Builds two parts that are checked separately: the ring with its shadow, and the packet buffers.
// A queue that has its ring but no buffers gets only the buffers. Any failure frees the complete
// queue, including a ring that existed before the call.
KOR_STATUS _AllocateReceiveQueue(KOR_ADAPTER_HANDLE handle, uint32_t count, uint32_t queue, KOR_PARVOX_RX_QUEUE* q) {
    if (count == 0 || count == KOR_PARVOX_DEFAULT_AMOUNT) {
        count = queue == 0 ? kFirstQueueRxDescriptors : kOtherQueueRxDescriptors;
    } else {
        count = _RoundUp8(count);
    }
    if (count == 0) {
        KorDebugPrint(kTraceTxRx, "RX descriptor count is zero - skipping allocation.\n");
        _FreeReceiveQueue(handle, q);
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    // When the ring exists, the count worked out above has no effect and the old DescriptorCount
    // stays in force.
    if (q->Ring == nullptr) {
        q->Ring = static_cast<uint8_t*>(_KorAllocateDeviceDmaMemory(handle, count * KOR_PARVOX_DESCRIPTOR_SIZE,
                                                                    KOR_PARVOX_RING_ALIGNMENT, &q->RingPhysical,
                                                                    __FILE__, __LINE__));
        // The shadow is an ordinary-memory array of the same byte size as the ring, one entry per
        // descriptor. _KorParvoxArmReceiveRing clears it entry by entry, so it must never be
        // shorter than the ring.
        q->Shadow = static_cast<uint8_t*>(KOR_ALLOCATE(count * KOR_PARVOX_DESCRIPTOR_SIZE));
        if (q->Ring == nullptr || q->Shadow == nullptr) {
            _FreeReceiveQueue(handle, q);
            return KOR_RESOURCE_ALLOCATION_FAILED;
        }
        memset(q->Shadow, 0, count * KOR_PARVOX_DESCRIPTOR_SIZE);
        q->DescriptorCount = count;
        KorDebugPrint(kTraceTxRx, "RX descriptor ring at physical addr: 0x%08X'%08X\n",
                      (uint32_t)(q->RingPhysical >> 32), (uint32_t)q->RingPhysical);
    }
    if (q->Buffer == nullptr) {
        // Sized by q->DescriptorCount and not by the local count, because the ring may be an older
        // one with a different size.
        q->BufferPhysical = static_cast<uint64_t*>(KOR_ALLOCATE(q->DescriptorCount * sizeof(uint64_t)));
        q->Buffer = static_cast<uint8_t**>(KOR_ALLOCATE(q->DescriptorCount * sizeof(uint8_t*)));
        if (q->BufferPhysical == nullptr || q->Buffer == nullptr) {
            KorDebugPrint(kTraceTxRx, "RX buffers count is zero - skipping allocation.\n");
            _FreeReceiveQueue(handle, q);
            return KOR_RESOURCE_ALLOCATION_FAILED;
        }
        // Has to come before BufferCount is set and before the first buffer is allocated: if
        // buffer 5 fails, _FreeReceiveQueue walks all entries and must find null from entry 5 on.
        memset(q->Buffer, 0, q->DescriptorCount * sizeof(uint8_t*));
        q->BufferCount = q->DescriptorCount;
        // A buffer is never larger than the largest single DMA allocation allowed, even if that is
        // below KOR_PARVOX_DMA_BUFFER_SIZE.
        const uint32_t largest = KorGetMaximumDmaAllocationSize();
        const uint32_t size = largest < KOR_PARVOX_DMA_BUFFER_SIZE ? largest : KOR_PARVOX_DMA_BUFFER_SIZE;
        for (uint32_t i = 0; i < q->DescriptorCount; ++i) {
            q->Buffer[i] = static_cast<uint8_t*>(_KorAllocateDeviceDmaMemory(
                handle, size, KOR_PARVOX_RING_ALIGNMENT, &q->BufferPhysical[i], __FILE__, __LINE__));
            if (q->Buffer[i] == nullptr) {
                KorDebugPrint(kTraceTxRx, "KorParvoxAllocateReceiveResources: Rx Buffer Alloc Failed\n");
                _FreeReceiveQueue(handle, q);
                return KOR_RESOURCE_ALLOCATION_FAILED;
            }
            (void)KorKMemset(q->Buffer[i], 0, size);
        }
    }
    return KOR_SUCCESS;
}

}  // namespace

// Gives one receive queue its default resources, 64 descriptors for queue 0 and 8 for any other.
// It does not touch the queue registers; the ring still has to be armed and written before use.
KOR_STATUS _KorParvoxAllocateReceiveQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_PARVOX_RX_QUEUE* q = _KorParvoxRxQueue(context, queue);
    return q == nullptr ? KOR_INVALID_PARAMETER : _AllocateReceiveQueue(handle, KOR_PARVOX_DEFAULT_AMOUNT, queue, q);
}

namespace {

// Only queue 0 is filled here; the others get their rings when _KorParvoxSetCurrentRxQueue first
// selects them. If there is no queue 0, there is nothing to allocate and that is reported as
// success.
KOR_STATUS _KorParvoxAllocateFirstReceiveQueue(KOR_ADAPTER_HANDLE handle, uint32_t count, uint32_t /*unused*/) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_PARVOX_RX_QUEUE* q = _KorParvoxRxQueue(context, 0);
    return q == nullptr ? KOR_SUCCESS : _AllocateReceiveQueue(handle, count, 0, q);
}

// Empties every receive queue but keeps each one's descriptor type. A queue that is already empty
// passes through unchanged, so repeated calls do no harm.
KOR_STATUS _KorParvoxFreeReceiveResources(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    for (uint32_t q = 0; q < context->RxQueueCount && context->RxQueues != nullptr; ++q) {
        _FreeReceiveQueue(handle, &context->RxQueues[q]);
    }
    return KOR_SUCCESS;
}

// Unlike the allocation for queue 0, a queue number out of range is an error here.
KOR_STATUS _KorParvoxFreeReceiveResourcesPerQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_PARVOX_RX_QUEUE* q = _KorParvoxRxQueue(context, queue);
    if (q == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    _FreeReceiveQueue(handle, q);
    return KOR_SUCCESS;
}

// ---- Programming ------------------------------------------------------------------------------------

}  // namespace

// Brings a transmit queue back to empty, in memory and in the registers, without allocating
// anything. The register function is a parameter so that the same steps can serve another register
// layout. The ring, its index array and its count must exist, which the check of Ring stands for.
KOR_STATUS _KorParvoxResetTransmitQueueAt(KorAdapter* adapter, KOR_PARVOX_TX_QUEUE* q, uint32_t queue,
                                          KorParvoxQueueRegister reg, const char* writebackLine) {
    if (q == nullptr || q->Ring == nullptr) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    (void)KorKMemset(q->Ring, 0, (uint64_t)q->DescriptorCount * KOR_PARVOX_DESCRIPTOR_SIZE);
    // The software's view must match the head and tail written below: next slot 0 and every
    // descriptor free. For a ring of 32, FreeResources becomes 32.
    q->NextToUse = 0;
    q->FreeResources = q->DescriptorCount;
    // The pool buffers the old slots pointed to are forgotten here, not handed back.
    for (uint32_t i = 0; i < q->DescriptorCount; ++i) {
        q->BufferIndex[i] = KOR_NO_TRANSMIT_BUFFER;
    }
    q->Reserved = 0;
    (void)_KorParvoxWrite(adapter, reg(queue, KOR_PARVOX_RING_BASE_LOW), (uint32_t)q->RingPhysical);
    (void)_KorParvoxWrite(adapter, reg(queue, KOR_PARVOX_RING_BASE_HIGH), (uint32_t)(q->RingPhysical >> 32));
    (void)_KorParvoxWrite(adapter, reg(queue, KOR_PARVOX_RING_LENGTH), q->DescriptorCount * KOR_PARVOX_DESCRIPTOR_SIZE);
    // The offsets are stored in the record, so later code can reach the head and tail without
    // knowing which register layout this queue uses.
    q->HeadRegister = reg(queue, KOR_PARVOX_RING_HEAD);
    q->TailRegister = reg(queue, KOR_PARVOX_RING_TAIL);
    (void)_KorParvoxWrite(adapter, q->HeadRegister, 0);
    (void)_KorParvoxWrite(adapter, q->TailRegister, 0);
    // Entry 0 is the transmit side, as _KorParvoxSetResourceCalculationMethod stores it. The
    // method is looked at only here, so a change to head write-back reaches a queue the next time
    // it is reset.
    if (adapter->TxResourceCounting[0] == KOR_PARVOX_METHOD_HEAD_WRITEBACK && q->HeadWriteback != nullptr) {
        KorDebugPrint(kTraceTxRx, "Turning on head write-back feature.\n");
        // The enable flag shares the register with the low address half. This works because the
        // word is aligned, which leaves bit 0 of its address free: an address ending in 0x40 is
        // written as 0x41.
        const uint32_t low = (uint32_t)q->HeadWritebackPhysical | kHeadWritebackEnable;
        const uint32_t high = (uint32_t)(q->HeadWritebackPhysical >> 32);
        (void)KorKMemset(const_cast<uint32_t*>(q->HeadWriteback), 0, sizeof(uint32_t));
        (void)_KorParvoxWrite(adapter, reg(queue, KOR_PARVOX_TX_HEAD_WRITEBACK_LOW), low);
        (void)_KorParvoxWrite(adapter, reg(queue, KOR_PARVOX_TX_HEAD_WRITEBACK_HIGH), high);
        // The text is used as a format string and must therefore take exactly two 32-bit values.
        KorDebugPrint(kTraceTxRx, writebackLine, low, high);
    }
    return KOR_SUCCESS;
}

namespace {

KOR_STATUS _KorParvoxResetTransmitQueue(KorAdapter* adapter, KOR_PARVOX_TX_QUEUE* q, uint32_t queue) {
    return _KorParvoxResetTransmitQueueAt(adapter, q, queue, _KorParvoxTxQueueRegister,
                                          "Wrote 0x%X'0x%X to TDWBAH'TDWBAL \n");
}

// Every transmit queue's ring emptied and programmed into its registers (the first failure).
KOR_STATUS _ProgramTransmitQueues(KorAdapter* adapter, KOR_PARVOX_ADAPTER_INTERFACE* context) {
    // With no queues the loop does not run and the result is success. A queue without a ring stops
    // it with KOR_RESOURCE_UNAVAILABLE, and the queues after it stay unprogrammed.
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t q = 0; status == KOR_SUCCESS && q < context->TxQueueCount; ++q) {
        status = _KorParvoxResetTransmitQueue(adapter, _KorParvoxTxQueue(context, q), q);
    }
    return status;
}

// A blast that cannot be set up leaves the default transmit resources in place, programmed as
// the start leaves them, and gives `status`.
KOR_STATUS _RestoreDefaultTransmit(KOR_ADAPTER_HANDLE handle, KorAdapter* adapter,
                                   KOR_PARVOX_ADAPTER_INTERFACE* context, KOR_STATUS status) {
    (void)_KorParvoxFreeTransmitResources(handle);
    // The registers are written only if every default ring could be allocated. Whether this works
    // or not, the caller gets the status of the original failure, so a failed blast never looks
    // like a success.
    if (_KorParvoxAllocateAllTransmitQueues(handle, KOR_PARVOX_DEFAULT_AMOUNT, 0) == KOR_SUCCESS) {
        (void)_ProgramTransmitQueues(adapter, context);
    }
    return status;
}

// Slot 102: the transmit rings and pool sized for a custom blast of `*wanted` packets in slots
// of `slotSize` bytes, spread over every transmit queue. `*wanted` becomes the descriptors the
// rings hold in all. The rings are programmed again (the old ones are gone), the blast record
// is left in the pool and the load starts at queue 0, slot 0 of buffer 0.
KOR_STATUS _KorParvoxAllocateTxBlastResources(KOR_ADAPTER_HANDLE handle, uint32_t slotSize, void* wantedArgument) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t* wanted = static_cast<uint32_t*>(wantedArgument);
    // Checked before the first free, so a missing argument leaves the present transmit resources
    // alone. From the next step on, the old rings are gone and each failure has to pass through
    // _RestoreDefaultTransmit.
    if (wanted == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    (void)_KorParvoxFreeTransmitResources(handle);
    // Rounded up to the slot alignment in 64 bits, so a slot size close to the 32-bit limit stays
    // large and is refused below and does not wrap to a small one. The mask only works if the
    // alignment is a power of two.
    const uint64_t slot = ((uint64_t)slotSize + KOR_PARVOX_BLAST_SLOT_ALIGNMENT - 1) &
                          ~(uint64_t)(KOR_PARVOX_BLAST_SLOT_ALIGNMENT - 1);
    // A slot of 0 bytes or one larger than a buffer has no place in the pool, and a blast of no
    // packets has no ring to fill.
    if (slot == 0 || slot > KOR_PARVOX_DMA_BUFFER_SIZE || *wanted == 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error in _KorParvoxAllocateTxBlastResources: slot size %u or count %u\n",
                      slotSize, *wanted);
        return _RestoreDefaultTransmit(handle, adapter, context, 1);
    }
    // The check above guarantees a slot between 1 byte and a full buffer, so this is at least 1
    // and the divisions by it are defined. Bytes left over at the end of a buffer stay unused.
    const uint32_t slotsPerBuffer = KOR_PARVOX_DMA_BUFFER_SIZE / (uint32_t)slot;
    const uint32_t queues = context->TxQueues != nullptr ? context->TxQueueCount : 0;
    uint64_t perQueue = 0;
    uint64_t buffers = 0;
    // Guards the division by the number of queues. Without queues everything stays 0, and neither
    // a ring nor a pool is allocated.
    if (queues != 0) {
        // Rounds up twice: first to share the packets out, then to a multiple of 8. For 100
        // packets on 3 queues, 102 / 3 is 34, which becomes 40 per queue and 120 in all. With 3
        // slots per buffer, each queue needs 42 / 3 = 14 buffers, so the pool gets 42.
        perQueue = ((*wanted + (uint64_t)queues - 1) / queues + 7) & ~7ull;
        buffers = (uint64_t)queues * ((perQueue + slotsPerBuffer - 1) / slotsPerBuffer);
    }
    *wanted = (uint32_t)((uint64_t)queues * perQueue);
    KorDebugPrint(kTraceTxRx,
                  "In _KorParvoxAllocateTxBlastResources: Going to allocate (%d) Buffers for (%d) Descriptor Per "
                  "(%d)for custom Blasting Q\n",
                  (uint32_t)buffers, (uint32_t)perQueue, queues);
    const uint32_t limit = adapter->MacType == KOR_MAC_TYPE_PARVOX_TQA ? KOR_PARVOX_BLAST_MAX_DESCRIPTORS_TQA
                                                                       : KOR_PARVOX_BLAST_MAX_DESCRIPTORS;
    // Checks the descriptor limit of the MAC type and the size of the ring as one DMA allocation,
    // the product in 64 bits. *wanted has already been overwritten by now, so after a failure it
    // holds the total that was tried and not the caller's number.
    if (perQueue > limit || perQueue * KOR_PARVOX_DESCRIPTOR_SIZE > KorGetMaximumDmaAllocationSize()) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR,
                      "Error in _KorParvoxAllocateTxBlastResources: Cannot allocate so many desriptors (%d) in a Q\n",
                      (uint32_t)perQueue);
        return _RestoreDefaultTransmit(handle, adapter, context, KOR_NOT_ENOUGH_SPACE);
    }
    for (uint32_t q = 0; q < queues; ++q) {
        // perQueue is already a multiple of 8, so the ring gets exactly the count that the pool
        // size and *wanted were worked out from.
        const KOR_STATUS status = _AllocateTransmitQueue(handle, (uint32_t)perQueue, &context->TxQueues[q]);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR,
                          "Error in _KorParvoxAllocateTxBlastResources: Cannot allocate so many queus stopped at Q %i\n",
                          q);
            return _RestoreDefaultTransmit(handle, adapter, context, status);
        }
    }
    if (buffers != 0) {
        // A pool with fewer buffers than the rings' slots would let the load write past it: a
        // partial pool is a failure here.
        const KOR_STATUS status = _KorAllocateTransmitBuffers(adapter, (uint32_t)buffers, KOR_PARVOX_DMA_BUFFER_SIZE,
                                                              KOR_PARVOX_RING_ALIGNMENT);
        if (status != KOR_SUCCESS) {
            return _RestoreDefaultTransmit(handle, adapter, context, status);
        }
    }
    // The record is complete before it replaces the one in the pool, and a failed allocation
    // leaves the pool's record as it was.
    auto* blast = static_cast<KOR_PARVOX_TX_BLAST*>(KOR_ALLOCATE(sizeof(KOR_PARVOX_TX_BLAST)));
    if (blast == nullptr) {
        return _RestoreDefaultTransmit(handle, adapter, context, KOR_RESOURCE_ALLOCATION_FAILED);
    }
    blast->NextSlot = 0;
    blast->SlotsPerBuffer = slotsPerBuffer;
    blast->SlotSize = (uint32_t)slot;
    KOR_FREE(adapter->TransmitPool.Blast);
    adapter->TransmitPool.Blast = blast;
    adapter->TransmitPool.BlastBuffer = 0;
    const KOR_STATUS status = _ProgramTransmitQueues(adapter, context);
    if (status != KOR_SUCCESS) {
        return _RestoreDefaultTransmit(handle, adapter, context, status);
    }
    // Set only after everything else has worked, so a failed setup does not move the current
    // queue.
    context->CurrentTxQueue = 0;
    return KOR_SUCCESS;
}

// The low queues have their control registers packed 4 bytes apart in a block of their own; the
// others have theirs among the queue's other registers, at the queue stride.
uint32_t _SrrctlRegister(uint32_t queue) {
    return queue < KOR_PARVOX_SRRCTL_LOW_QUEUES ? KOR_PARVOX_SRRCTL_LOW + 4 * queue
                                                : _KorParvoxRxQueueRegister(queue, KOR_PARVOX_SRRCTL_FIELD);
}

// Sets the buffer size and descriptor type the hardware uses for one receive queue. The type comes
// from the queue record, so it must be stored there first; without a record, type 0 is used. The
// filter register written at the start is shared by all queues, and setting the same bits again
// changes nothing.
KOR_STATUS _KorParvoxSetupReceiveQueueControl(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid handle");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    _Modify(adapter, kReceiveFilterControl, kReceiveFilterBits, 0);
    const KOR_PARVOX_RX_QUEUE* q = _KorParvoxRxQueue(context, queue);
    const uint32_t type = q != nullptr ? q->DescriptorType : 0;
    const uint32_t bufferSize = KOR_PARVOX_DMA_BUFFER_SIZE;
    // The field counts whole KB: a 4096-byte buffer would give 4. A size that is not a multiple of
    // 1024 cannot be expressed and falls back to 2.
    const uint32_t kb = bufferSize % 1024 == 0 ? bufferSize / 1024 : 2;
    uint32_t value = _Read(adapter, _SrrctlRegister(queue));
    // The old size and type must be cleared first, or their bits would mix with the new ones. Type
    // 1, for example, adds 0x02000000. Bits outside the two masks are kept.
    value = (value & ~kSrrctlSizeMask & ~kSrrctlClearMask) | (kb & kSrrctlSizeMask) | (type << kSrrctlTypeShift);
    if (_KorParvoxIsAciGeneration(adapter->MacType)) {
        value |= kSrrctlDropEnable;
    }
    (void)_KorParvoxWrite(adapter, _SrrctlRegister(queue), value);
    KorDebugPrint(kTraceTxRx, "Wrote 0x%08x to the SRRCTL%d\n", value, queue);
    if (_AfterTqa(adapter)) {
        _Modify(adapter, kVmOffloadBase + 4 * queue, kVmOffloadBits, 0);
        KorDebugPrint(kTraceTxRx, "Wrote 0x%08x to the VMOLR\n", _Read(adapter, kVmOffloadBase + 4 * queue));
    }
    return KOR_SUCCESS;
}

// Points one descriptor at its buffer. A physical address of 0x123456000 gives the words
// 0x23456000 and 0x1. The advanced format holds a second address in its upper half, which gets the
// same buffer; for the other types that half is zeroed, which also wipes what an earlier frame
// left there.
void _WriteReceiveDescriptor(const KOR_PARVOX_RX_QUEUE* q, uint32_t index) {
    const uint64_t physical = q->BufferPhysical[index];
    uint32_t d[4] = {(uint32_t)physical, (uint32_t)(physical >> 32), 0, 0};
    if (q->DescriptorType == KOR_PARVOX_DESCRIPTOR_ADVANCED) {
        d[2] = d[0];
        d[3] = d[1];
    }
    (void)KorCopyUserToTxBuffer(q->Ring + (size_t)index * KOR_PARVOX_DESCRIPTOR_SIZE, d, 0, false);
}

}  // namespace

// Must run before _KorParvoxWriteReceiveRing, which uses the head and tail offsets stored here.
// The ring, the shadow and the buffer addresses have to exist. Every descriptor is written afresh,
// so frames still waiting in the ring are lost.
void _KorParvoxArmReceiveRing(KOR_PARVOX_RX_QUEUE* q, uint32_t queue, KorParvoxQueueRegister reg) {
    q->HeadRegister = reg(queue, KOR_PARVOX_RING_HEAD);
    q->TailRegister = reg(queue, KOR_PARVOX_RING_TAIL);
    q->ReadyResources = 0;
    for (uint32_t i = 0; i < q->DescriptorCount; ++i) {
        _WriteReceiveDescriptor(q, i);
        // The shadow has to forget the old descriptors too, or a frame taken before the reset
        // could be read a second time.
        memset(q->Shadow + (size_t)i * KOR_PARVOX_DESCRIPTOR_SIZE, 0, KOR_PARVOX_DESCRIPTOR_SIZE);
    }
}

// Hands the armed ring to the hardware. Head 0 and tail count - 1 offer it 63 descriptors of a
// ring of 64; one is held back because equal head and tail mean that the ring is empty. The count
// must not be 0, since the subtraction would wrap; a ring from _AllocateReceiveQueue has at least
// 8.
void _KorParvoxWriteReceiveRing(KorAdapter* adapter, KOR_PARVOX_RX_QUEUE* q, uint32_t queue,
                                KorParvoxQueueRegister reg) {
    (void)_KorParvoxWrite(adapter, reg(queue, KOR_PARVOX_RING_BASE_LOW), (uint32_t)q->RingPhysical);
    (void)_KorParvoxWrite(adapter, reg(queue, KOR_PARVOX_RING_BASE_HIGH), (uint32_t)(q->RingPhysical >> 32));
    (void)_KorParvoxWrite(adapter, reg(queue, KOR_PARVOX_RING_LENGTH), q->DescriptorCount * KOR_PARVOX_DESCRIPTOR_SIZE);
    (void)_KorParvoxWrite(adapter, q->HeadRegister, 0);
    (void)_KorParvoxWrite(adapter, q->TailRegister, q->DescriptorCount - 1);
    q->NextToClean = 0;
}

namespace {

// Starts a receive queue from scratch: descriptors armed, queue enabled, control register and ring
// registers written. It needs both the ring and the buffers and changes nothing if either is
// missing. Software and hardware both begin again at descriptor 0.
KOR_STATUS _KorParvoxProgramReceiveRing(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_PARVOX_RX_QUEUE* q = _KorParvoxRxQueue(context, queue);
    if (q == nullptr || q->Ring == nullptr || q->Buffer == nullptr) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    _KorParvoxArmReceiveRing(q, queue, _KorParvoxRxQueueRegister);
    _Modify(adapter, _KorParvoxRxQueueRegister(queue, KOR_PARVOX_QUEUE_CONTROL), PARVOX_QUEUE_ENABLE, 0);
    (void)_KorParvoxSetupReceiveQueueControl(handle, queue);
    _KorParvoxWriteReceiveRing(adapter, q, queue, _KorParvoxRxQueueRegister);
    return KOR_SUCCESS;
}

// Moves the ring and buffers of one queue to another without allocating. The target must be empty,
// because overwriting a filled record would lose its memory. It also takes over the descriptor
// type of the source and becomes the current receive queue.
KOR_STATUS _KorParvoxAllocateReceiveResourcesPerQueue(KOR_ADAPTER_HANDLE handle, uint32_t target, uint32_t source) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_PARVOX_RX_QUEUE* t = _KorParvoxRxQueue(context, target);
    KOR_PARVOX_RX_QUEUE* s = _KorParvoxRxQueue(context, source);
    // A queue handed its own resources would be cleared after the copy: refused.
    if (t == nullptr || s == nullptr || t->Ring != nullptr || target == source) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    *t = *s;
    // The copy shares its pointers with the source. If the move is given up, the target is zeroed
    // so that the source remains the only owner of whatever it has.
    if (t->Buffer == nullptr) {
        KorDebugPrint(kTraceTxRx, "RX buffers count is zero - skipping allocation.\n");
        memset(t, 0, sizeof(*t));
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    for (uint32_t i = 0; i < t->BufferCount; ++i) {
        if (t->Buffer[i] != nullptr) {
            (void)KorKMemset(t->Buffer[i], 0, KOR_PARVOX_DMA_BUFFER_SIZE);
        }
    }
    // Ends the shared ownership: without this, freeing both queues would release the same ring and
    // buffers twice. The source keeps only its descriptor type and counts as empty from here on.
    _ClearKeepingType(s);
    (void)_KorParvoxProgramReceiveRing(handle, target);
    // The copied head and tail offsets were those of the source; arming the ring has just replaced
    // them with the target's own.
    context->CurrentRxQueue = target;
    return KOR_SUCCESS;
}

// ---- FIFO sizes, defaults, start and stop ------------------------------------------------------------

KOR_STATUS _SetFifoSize(KorAdapter* adapter, uint32_t base, uint32_t size, uint32_t mode, const char* side) {
    // Starts at zero, so packet buffers that a mode does not use are set to size 0 and not left at
    // an earlier size. For 512 KB, mode 0 gives buffer 0 all of it (0x80000), mode 1 gives all
    // eight 64 KB (0x10000), and mode 2 gives the first four 128 KB (0x20000).
    uint32_t per[kPacketBuffers] = {};
    switch (mode) {
    case 0:
        KorDebugPrint(kTraceTxRx, "Setting %s FIFO size to %dK\n", side, size / 1024);
        per[0] = size & kPacketBufferField;
        break;
    case 1:
        KorDebugPrint(kTraceTxRx, "Setting %s FIFO size to 8 buffers of %dK\n", side, size / 8192);
        for (uint32_t& v : per) {
            v = (size / 8) & kPacketBufferField;
        }
        break;
    case 2:
        KorDebugPrint(kTraceTxRx, "Setting %s FIFO size to 4 buffers of %dK\n", side, size / 4096);
        for (uint32_t k = 0; k < 4; ++k) {
            per[k] = (size / 4) & kPacketBufferField;
        }
        break;
    // An unknown mode leaves before the write loop, so no register has been changed.
    default: return 1;
    }
    for (uint32_t k = 0; k < kPacketBuffers; ++k) {
        const uint32_t value = _Read(adapter, base + 4 * k);
        // Only a register whose size field differs is written, and its bits outside the field are
        // carried over.
        if ((value & kPacketBufferField) != per[k]) {
            (void)_KorParvoxWrite(adapter, base + 4 * k, (value & ~kPacketBufferField) | per[k]);
        }
    }
    return KOR_SUCCESS;
}

}  // namespace

// The mode is remembered only if it was accepted. _KorParvoxStartAdapter applies the remembered
// mode again, and _KorParvoxClearTxArbiterControl uses it to decide whether the plane arbiter
// concerns it.
KOR_STATUS _KorParvoxSetTxFifoSize(KOR_ADAPTER_HANDLE handle, uint32_t mode) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (_SetFifoSize(adapter, kTxPacketBufferSize, context->FifoSize[0], mode, "TX") != KOR_SUCCESS) {
        return 1;
    }
    context->TxFifoMode = mode;
    return KOR_SUCCESS;
}

// Differs from the transmit side in that an unknown mode is stored and reported as success; only
// an invalid handle fails.
KOR_STATUS _KorParvoxSetRxFifoSize(KOR_ADAPTER_HANDLE handle, uint32_t mode) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    // A mode the receive side does not know changes nothing (and is kept).
    (void)_SetFifoSize(adapter, kRxPacketBufferSize, context->FifoSize[0], mode, "RX");
    context->RxFifoMode = mode;
    return KOR_SUCCESS;
}

namespace {

KOR_STATUS _KorParvoxSetupTxDefaults(KorAdapter* adapter) {
    _Modify(adapter, KOR_PARVOX_MAC_CORE_CONTROL, kTxDefaults, 0);
    // The frame limit sits in the upper 16 bits and the lower half is preserved. A buffer size of
    // 2048 would give 2052, that is 0x08040000 in the register.
    const uint32_t value = (_Read(adapter, kMaxFrameRegister) & 0xFFFF) | (KOR_PARVOX_DMA_BUFFER_SIZE + 4) << 16;
    (void)_KorParvoxWrite(adapter, kMaxFrameRegister, value);
    KorDebugPrint(kTraceTxRx, "Wrote 0x%08x to MHADD reg\n", value);
    return KOR_SUCCESS;
}

// Starts the hardware and, if transmit and receive were asked for, gives it programmed rings.
// Rings left from an earlier run are kept by the allocation calls but emptied by the programming.
// Of the receive queues only queue 0 is prepared; the others wait until they are selected.
KOR_STATUS _KorParvoxStartAdapter(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    // An adapter that is already running returns here, so a second start does not reset rings in
    // use.
    if (context->Hw.adapter_stopped == 0) {
        return KOR_SUCCESS;
    }
    // The result is held back and examined only after the rings are in place, so memory and ring
    // registers are set up whatever it says.
    const int started = parvox_start_hw(&context->Hw);
    if ((adapter->InitFlags & KOR_INIT_FLAG_TX_RX) == 0) {
        KorDebugPrint(kTraceTxRx, "Skipping TX/RX register setup.\n");
        return KOR_SUCCESS;
    }
    KOR_STATUS status = KorAllocateTransmitResources(handle, KOR_PARVOX_DEFAULT_AMOUNT, 0);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "KorParvoxStartAdapter failed to allocate TX resources\n");
        return status;
    }
    status = KorAllocateReceiveResources(handle, KOR_PARVOX_DEFAULT_AMOUNT, 0);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "KorParvoxStartAdapter failed to allocate RX resources\n");
        return status;
    }
    KorDebugPrint(kTraceTxRx, "Setting up tx/rx resources and programming HW descriptor ring locations\n");
    status = _KorParvoxProgramReceiveRing(handle, 0);
    // Every transmit queue is programmed, but none is enabled here. That happens when
    // _KorParvoxSetCurrentTxQueue selects it.
    for (uint32_t q = 0; status == KOR_SUCCESS && q < context->TxQueueCount; ++q) {
        status = _KorParvoxResetTransmitQueue(adapter, _KorParvoxTxQueue(context, q), q);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "KorParvoxStartAdapter setup TX and RX resources failed\n");
        return status;
    }
    // The settings below are applied only after a successful hardware start. They begin with the
    // FIFO modes remembered from earlier calls, so a mode chosen before a stop is in force again
    // after the next start.
    if (started != PARVOX_SUCCESS) {
        KorDebugPrint(kTraceTxRx, "Skipping TX/RX register setup.\n");
        return KOR_SUCCESS;
    }
    (void)_KorParvoxSetTxFifoSize(handle, context->TxFifoMode);
    (void)_KorParvoxSetRxFifoSize(handle, context->RxFifoMode);
    KorDebugPrint(kTraceTxRx, "Setup tx and rx defaults\n");
    status = _KorParvoxSetupTxDefaults(adapter);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "KorParvoxSetupTxDefaults failed\n");
    }
    status = _KorParvoxSetupReceiveQueueControl(handle, 0);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "KorParvoxSetupRxDefaults failed\n");
    }
    return status;
}

// Frees nothing: rings, buffers and queue settings stay in the context for the next start, and
// releasing them is left to the free functions.
KOR_STATUS _KorParvoxStopAdapter(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    (void)parvox_stop_adapter(&context->Hw);
    return KOR_SUCCESS;
}

// ---- Units and queue selection --------------------------------------------------------------------

bool _KorParvoxGetQueueEnableStatus(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t transmit) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return false;
    }
    // The answer comes from the queue's control register and not from a software flag. The queue
    // number goes into the offset unchecked, so it must be a valid one for the chosen side.
    const uint32_t offset = transmit != 0 ? _KorParvoxTxQueueRegister(queue, KOR_PARVOX_QUEUE_CONTROL)
                                          : _KorParvoxRxQueueRegister(queue, KOR_PARVOX_QUEUE_CONTROL);
    return (_Read(adapter, offset) & PARVOX_QUEUE_ENABLE) != 0;
}

// Turns the transmit arbiter off by clearing bit 0 of its register, whose place depends on the MAC
// type. Both registers are read first and written only if something has to change.
KOR_STATUS _KorParvoxClearTxArbiterControl(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t arbiter = adapter->MacType == KOR_MAC_TYPE_PARVOX_TQA ? kTxArbiterTqa : kTxArbiter;
    if ((_Read(adapter, arbiter) & 1) != 0) {
        _Modify(adapter, arbiter, 0, 1);
    }
    // Matters only in FIFO mode 1, with eight transmit packet buffers. The entire register goes to
    // 0, not just the bit that was tested.
    if (context->TxFifoMode == 1 && (_Read(adapter, kTxPlaneArbiter) & kTxPlaneArbiterBit) != 0) {
        (void)_KorParvoxWrite(adapter, kTxPlaneArbiter, 0);
    }
    return KOR_SUCCESS;
}

// Makes a transmit queue current and sees that it is enabled. A missing ring is allocated and
// programmed before the enable bit is set, so the hardware starts on an empty ring. An unknown
// queue gives 1 and leaves the current queue as it was, though the arbiter step at the end still
// runs.
KOR_STATUS _KorParvoxSetCurrentTxQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_STATUS status = 1;
    KOR_PARVOX_TX_QUEUE* q = _KorParvoxTxQueue(context, queue);
    if (q != nullptr) {
        context->CurrentTxQueue = queue;
        status = KOR_SUCCESS;
        if (q->Ring == nullptr) {
            // This asks for the transmit resources as a whole, not for this queue alone; queues
            // that have a ring keep it.
            status = KorAllocateTransmitResources(handle, KOR_PARVOX_DEFAULT_AMOUNT, 0);
            if (status == KOR_SUCCESS) {
                status = _KorParvoxResetTransmitQueue(adapter, q, queue);
            }
        }
        // The bit is written, and the wait taken, only if the queue is not running yet, so
        // selecting an active queue costs a single register read.
        if (!KorGetQueueEnableStatus(handle, queue, 1)) {
            _Modify(adapter, _KorParvoxTxQueueRegister(queue, KOR_PARVOX_QUEUE_CONTROL), PARVOX_QUEUE_ENABLE, 0);
            // Devices flagged as special get a fixed pause of 100 microseconds after the enable
            // bit is written.
            if (context->Hw.mac.special_device != 0) {
                KorDelayMicroseconds(kFpgaQueueEnableUs);
            }
        }
    }
    if (adapter->OffloadMode == kOffloadModeArbiter) {
        (void)KorClearTxArbiterControl(handle);
    }
    return status;
}

// Makes a receive queue current and leaves it ready to take frames. A new ring, or one whose queue
// is disabled, is programmed from the beginning. The current queue number changes before the
// allocation, so it stays changed even if that fails.
KOR_STATUS _KorParvoxSetCurrentRxQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_PARVOX_RX_QUEUE* q = _KorParvoxRxQueue(context, queue);
    if (q == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    context->CurrentRxQueue = queue;
    if (q->Ring == nullptr) {
        const KOR_STATUS status = _AllocateReceiveQueue(handle, KOR_PARVOX_DEFAULT_AMOUNT, queue, q);
        if (status != KOR_SUCCESS) {
            return status;
        }
    } else if (KorGetQueueEnableStatus(handle, queue, 0)) {
        // A running ring keeps its place: programming it again would throw away the frames
        // that are waiting in it (a test selects its receive queue between sending a frame and
        // taking it back).
        return KOR_SUCCESS;
    }
    return _KorParvoxProgramReceiveRing(handle, queue);
}

// Enabling works on the current queue only, disabling on every queue. The status of the queue
// selection is not passed on: with a valid handle the result is always success.
KOR_STATUS _KorParvoxSetTransmitUnit(KOR_ADAPTER_HANDLE handle, uint8_t enable) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (enable != 0) {
        (void)KorSetCurrentTxQueue(handle, context->CurrentTxQueue);
        // MAC types after TQA have a global transmit DMA switch besides the enable bit of each
        // queue. It is turned on after the queue and turned off after all queues.
        if (_AfterTqa(adapter)) {
            _Modify(adapter, PARVOX_TX_DMA_GLOBAL_CONTROL, PARVOX_TX_DMA_GLOBAL_ENABLE, 0);
        }
        return KOR_SUCCESS;
    }
    for (uint32_t q = 0; q < context->TxQueueCount; ++q) {
        if (_KorParvoxGetQueueEnableStatus(handle, q, 1)) {
            _Modify(adapter, _KorParvoxTxQueueRegister(q, KOR_PARVOX_QUEUE_CONTROL), 0, PARVOX_QUEUE_ENABLE);
        }
    }
    if (_AfterTqa(adapter)) {
        _Modify(adapter, PARVOX_TX_DMA_GLOBAL_CONTROL, 0, PARVOX_TX_DMA_GLOBAL_ENABLE);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxSetReceiveUnit(KOR_ADAPTER_HANDLE handle, uint8_t enable) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    // Read before the queue is touched and written back at the very end, so that receiving starts
    // only once the queue is enabled and has descriptors. Bit 0 is the switch; the other bits are
    // kept.
    uint32_t value = _Read(adapter, PARVOX_RX_CONTROL);
    if (enable != 0) {
        const uint32_t queue = context->CurrentRxQueue;
        const KOR_PARVOX_RX_QUEUE* q = _KorParvoxRxQueue(context, queue);
        _Modify(adapter, _KorParvoxRxQueueRegister(queue, KOR_PARVOX_QUEUE_CONTROL), PARVOX_QUEUE_ENABLE, 0);
        // Moves the tail to the last descriptor, 63 in a ring of 64. The test for 0 keeps a queue
        // without a ring from getting a wrapped tail of 0xFFFFFFFF.
        if (q != nullptr && q->DescriptorCount != 0) {
            (void)_KorParvoxWrite(adapter, _KorParvoxRxQueueRegister(queue, KOR_PARVOX_RING_TAIL),
                                  q->DescriptorCount - 1);
        }
        value |= 1;
    } else {
        // Only the shared switch goes off. The enable bits of the queues stay set, and
        // _KorParvoxDisableReceiveQueue is there to clear them one at a time.
        value &= ~1u;
    }
    (void)parvox_enable_rx_dma(&context->Hw, value);
    return KOR_SUCCESS;
}

// ---- Queries ----------------------------------------------------------------------------------------

KOR_STATUS _KorParvoxDisableReceiveQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    // Only the number is checked, so a queue without a ring can be disabled too. Its memory and
    // its record are left alone.
    if (queue >= context->RxQueueCount) {
        return 1;
    }
    _Modify(adapter, _KorParvoxRxQueueRegister(queue, KOR_PARVOX_QUEUE_CONTROL), 0, PARVOX_QUEUE_ENABLE);
    return KOR_SUCCESS;
}

// An invalid handle gives 0, which is also a real queue number, so the caller cannot learn from
// the result whether the handle was good.
uint32_t _KorParvoxGetCurrentTxQueue(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    return context != nullptr ? context->CurrentTxQueue : 0;
}

uint32_t _KorParvoxGetCurrentRxQueue(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    return context != nullptr ? context->CurrentRxQueue : 0;
}

// Here the 0 for an invalid handle means no queues, so a loop bounded by the result simply does
// not run.
uint32_t _KorParvoxGetTransmitQueueCount(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    return context != nullptr ? context->TxQueueCount : 0;
}

uint32_t _KorParvoxGetReceiveQueueCount(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    return context != nullptr ? context->RxQueueCount : 0;
}

// The current queue of each side, or null.
const KOR_PARVOX_TX_QUEUE* _CurrentTx(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    // The index is worked out before the call, so a null context must not be read for it;
    // _KorParvoxTxQueue then turns the null context into a null queue.
    return _KorParvoxTxQueue(context, context != nullptr ? context->CurrentTxQueue : 0);
}
const KOR_PARVOX_RX_QUEUE* _CurrentRx(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    return _KorParvoxRxQueue(context, context != nullptr ? context->CurrentRxQueue : 0);
}

// One body for both kinds of queue, since each has a DescriptorCount. *count is written only on
// success and `count` itself must not be null. A queue that exists but has no ring reports 0 with
// success.
template <typename Queue>
KOR_STATUS _DescriptorCount(const Queue* q, uint32_t* count) {
    if (q == nullptr) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    *count = q->DescriptorCount;
    return KOR_SUCCESS;
}

// A queue record copied whole (72 bytes) into the caller's buffer.
template <typename Queue>
KOR_STATUS _CopyRecord(const Queue* q, void* record) {
    if (q == nullptr || record == nullptr) {
        return 1;
    }
    // This is a snapshot: its counters go stale as the queue moves on, and its pointers still lead
    // to memory the adapter owns, so the caller must not free them. The buffer must have room for
    // the whole record.
    memcpy(record, q, sizeof(*q));
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxGetTransmitDescriptorCount(KOR_ADAPTER_HANDLE handle, uint32_t* count) {
    return _DescriptorCount(_CurrentTx(handle), count);
}

KOR_STATUS _KorParvoxGetRxResourceAllocationAmount(KOR_ADAPTER_HANDLE handle, uint32_t* count) {
    return _DescriptorCount(_CurrentRx(handle), count);
}

KOR_STATUS _KorParvoxGetCurrentRxQueueRecord(KOR_ADAPTER_HANDLE handle, void* record) {
    return _CopyRecord(_CurrentRx(handle), record);
}

KOR_STATUS _KorParvoxGetRxQueueRecord(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* record, uint32_t /*unused*/) {
    return _CopyRecord(_KorParvoxRxQueue(_KorParvoxGetContext(handle), queue), record);
}

KOR_STATUS _KorParvoxGetCurrentTxQueueRecord(KOR_ADAPTER_HANDLE handle, void* record) {
    return _CopyRecord(_CurrentTx(handle), record);
}

KOR_STATUS _KorParvoxGetTxQueueRecord(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* record, uint32_t /*unused*/) {
    return _CopyRecord(_KorParvoxTxQueue(_KorParvoxGetContext(handle), queue), record);
}

// Sets the type on every receive queue. A queue whose type changes and that has a ring is
// programmed again, because the layout of its descriptors and its control register both depend on
// the type; waiting frames are lost there. Queues that already have the type are left running.
KOR_STATUS _KorParvoxSetRxDescriptorType(KOR_ADAPTER_HANDLE handle, uint32_t type) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr || type > KOR_PARVOX_DESCRIPTOR_ADVANCED || context->RxQueueCount == 0 ||
        context->RxQueues == nullptr) {
        return 1;
    }
    for (uint32_t q = 0; q < context->RxQueueCount; ++q) {
        KOR_PARVOX_RX_QUEUE& r = context->RxQueues[q];
        if (r.DescriptorType != type) {
            KorDebugPrint(kTraceTxRx, "Setting descriptor type %d in queue %d\n", type, q);
            r.DescriptorType = type;
            if (r.Ring != nullptr) {
                (void)_KorParvoxProgramReceiveRing(handle, q);
            }
        }
    }
    return KOR_SUCCESS;
}

// Changes only the records. Unlike the receive side, no ring is reset, and having no queues is not
// an error.
KOR_STATUS _KorParvoxSetTxDescriptorType(KOR_ADAPTER_HANDLE handle, uint32_t type) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr || type > KOR_PARVOX_DESCRIPTOR_ADVANCED) {
        return 1;
    }
    for (uint32_t q = 0; q < context->TxQueueCount && context->TxQueues != nullptr; ++q) {
        if (context->TxQueues[q].DescriptorType != type) {
            KorDebugPrint(kTraceTxRx, "Setting TX descriptor type %d for queue %d\n", type, q);
            context->TxQueues[q].DescriptorType = type;
        }
    }
    return KOR_SUCCESS;
}

// Reports the type of the current receive queue; without such a queue it gives 0, which cannot be
// told apart from type 0.
uint32_t _KorParvoxGetRxDescriptorType(KOR_ADAPTER_HANDLE handle) {
    const KOR_PARVOX_RX_QUEUE* q = _CurrentRx(handle);
    const uint32_t type = q != nullptr ? q->DescriptorType : 0;
    KorDebugPrint(kTraceTxRx, "Getting RX descriptor type %d for queue %d\n", type,
                  _KorParvoxGetCurrentRxQueue(handle));
    return type;
}

uint32_t _KorParvoxGetTxDescriptorType(KOR_ADAPTER_HANDLE handle) {
    const KOR_PARVOX_TX_QUEUE* q = _CurrentTx(handle);
    const uint32_t type = q != nullptr ? q->DescriptorType : 0;
    KorDebugPrint(kTraceTxRx, "Getting TX descriptor type %d for queue %d\n", type,
                  _KorParvoxGetCurrentTxQueue(handle));
    return type;
}

// Stores the method and programs nothing. It needs only the adapter and not the context, so it
// checks the handle directly. Unknown methods return 1 and leave the stored value unchanged.
KOR_STATUS _KorParvoxSetResourceCalculationMethod(KOR_ADAPTER_HANDLE handle, uint32_t method, bool transmit) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    const char* side = transmit ? "transmit" : "receive";
    switch (method) {
    case KOR_PARVOX_METHOD_DEFAULT:
        KorDebugPrint(kTraceTxRx, "Setting %s resource calculation method to default\n", side);
        break;
    case KOR_PARVOX_METHOD_DESCRIPTOR_WRITEBACK:
        KorDebugPrint(kTraceTxRx, "Setting %s resource calculation method to descriptor writeback\n", side);
        break;
    case KOR_PARVOX_METHOD_HEAD_TAIL:
        KorDebugPrint(kTraceTxRx, "Setting %s resource calculation method to head/tail math\n", side);
        break;
    case KOR_PARVOX_METHOD_HEAD_WRITEBACK:
        // Head write-back exists for transmit queues only; the receive records have no such word,
        // so the method is refused for them.
        if (!transmit) {
            return 1;
        }
        KorDebugPrint(kTraceTxRx, "Setting transmit resource calculation method to head writeback\n");
        break;
    default: return 1;
    }
    // Entry 0 belongs to transmit and entry 1 to receive, even though the array is named for
    // transmit. _KorParvoxResetTransmitQueueAt depends on this order.
    adapter->TxResourceCounting[transmit ? 0 : 1] = method;
    return KOR_SUCCESS;
}

uint32_t _KorParvoxGetResourceCalculationMethod(KOR_ADAPTER_HANDLE /*handle*/, bool transmit) {
    return transmit ? 7 : 3;
}

}  // namespace

// Fills in only entries that read state, so a caller can install these without taking over the
// ring operations. All other entries of the table stay as they are.
void _KorParvoxInstallQueueQueries(KOR_ADAPTER_OPERATIONS& ops) {
    ops.GetRxDescriptorType = _KorParvoxGetRxDescriptorType;
    ops.GetTxDescriptorType = _KorParvoxGetTxDescriptorType;
    ops.GetCurrentTxQueue = _KorParvoxGetCurrentTxQueue;
    ops.GetCurrentRxQueue = _KorParvoxGetCurrentRxQueue;
    ops.GetTransmitQueueCount = _KorParvoxGetTransmitQueueCount;
    ops.GetReceiveQueueCount = _KorParvoxGetReceiveQueueCount;
    ops.GetTransmitDescriptorCount = _KorParvoxGetTransmitDescriptorCount;
}

// Installs the queries first and then the operations that change state. Entries not named in
// either function keep what the table held before.
void _KorParvoxInstallRingOperations(KOR_ADAPTER_OPERATIONS& ops) {
    _KorParvoxInstallQueueQueries(ops);
    ops.StartAdapter = _KorParvoxStartAdapter;
    ops.StopAdapter = _KorParvoxStopAdapter;
    ops.AllocateTransmitResources = _KorParvoxAllocateAllTransmitQueues;
    ops.AllocateTxBlastResources = _KorParvoxAllocateTxBlastResources;
    // This entry covers queue 0 only, whereas the transmit entry above covers every queue.
    ops.AllocateReceiveResources = _KorParvoxAllocateFirstReceiveQueue;
    ops.FreeTransmitResources = _KorParvoxFreeTransmitResources;
    ops.FreeReceiveResources = _KorParvoxFreeReceiveResources;
    ops.FreeReceiveResourcesPerQueue = _KorParvoxFreeReceiveResourcesPerQueue;
    ops.AllocateReceiveResourcesPerQueue = _KorParvoxAllocateReceiveResourcesPerQueue;
    ops.DisableReceiveQueue = _KorParvoxDisableReceiveQueue;
    ops.SetTransmitUnit = _KorParvoxSetTransmitUnit;
    ops.SetReceiveUnit = _KorParvoxSetReceiveUnit;
    ops.SetRxDescriptorType = _KorParvoxSetRxDescriptorType;
    ops.SetTxDescriptorType = _KorParvoxSetTxDescriptorType;
    ops.SetResourceCalculationMethod = _KorParvoxSetResourceCalculationMethod;
    ops.GetResourceCalculationMethod = _KorParvoxGetResourceCalculationMethod;
    ops.GetTransmitQueueInfo = _KorParvoxGetCurrentRxQueueRecord;
    ops.SetTransmitQueueInfo = _KorParvoxGetRxQueueRecord;
    ops.GetReceiveQueueInfo = _KorParvoxGetCurrentTxQueueRecord;
    ops.SetReceiveQueueInfo = _KorParvoxGetTxQueueRecord;
    ops.SetCurrentTxQueue = _KorParvoxSetCurrentTxQueue;
    ops.SetCurrentRxQueue = _KorParvoxSetCurrentRxQueue;
    ops.ClearTxArbiterControl = _KorParvoxClearTxArbiterControl;
    ops.GetQueueEnableStatus = _KorParvoxGetQueueEnableStatus;
    ops.GetRxResourceAllocationAmount = _KorParvoxGetRxResourceAllocationAmount;
}
