// The 10-gigabit transmit and receive data path: transmit descriptors built and written with
// their pool buffers, the confirmation of a transmission, the free-descriptor and
// ready-descriptor counts, and the reading of received packets with their status.
#include <cstring>

#include "kor_generic_services.h"
#include "kor_os_pci.h"
#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "private/parvox_i_linksec.h"
#include "private/parvox_i_offloads.h"
#include "private/parvox_i_txrx.h"

namespace {

constexpr uint32_t kTraceData = 0x40;
constexpr uint32_t kKindMask = 0x20F00000;
constexpr uint32_t kKindAdvancedContext = 0x20200000;
constexpr uint32_t kKindAdvancedData = 0x20300000;
constexpr uint32_t kEndOfPacket = 1u << 24;
constexpr uint32_t kLegacyTemplate = 0x0A000000;
constexpr uint32_t kAdvancedTemplate = 0x2A300000;
constexpr uint32_t kVlanInsert = 0x40000000;
constexpr uint32_t kOptionEndOfPacket = 1u << 0;
constexpr uint32_t kOptionVlan = 1u << 2;
// The frame's checksums go out as the frame holds them, whatever the offload mode.
constexpr uint32_t kOptionChecksumAsBuilt = 1u << 4;
constexpr uint32_t kPayloadShift = 14;
constexpr uint32_t kDoneBit = 1u << 0;
constexpr uint32_t kConfirmPollUs = 1;
// The fewest free descriptors a send needs (one less for a descriptor that ends its packet).
constexpr uint32_t kMinimumFree = 3;
// Receive status word.
constexpr uint32_t kRxStatusEndOfPacket = 1u << 1;
constexpr uint32_t kRxStatusVlan = 1u << 3;
// The advanced write-back's RSS type (dword 0 bits 3:0) and where the status word carries it.
constexpr uint32_t kRxRssTypeBits = 0xF;
constexpr uint32_t kRssTypeShift = 23;

struct Descriptor {
    uint32_t d[4];
};

Descriptor _ReadDescriptor(const uint8_t* ring, uint32_t index) {
    Descriptor out = {};
    (void)KorCopyRxBufferToUser(const_cast<uint8_t*>(ring) + (size_t)index * KOR_PARVOX_DESCRIPTOR_SIZE, out.d, 0,
                                false);
    return out;
}

void _WriteDescriptor(uint8_t* ring, uint32_t index, const Descriptor& value) {
    (void)KorCopyUserToTxBuffer(ring + (size_t)index * KOR_PARVOX_DESCRIPTOR_SIZE, value.d, 0, false);
}

bool _IsContext(const Descriptor& d) { return (d.d[2] & kKindMask) == kKindAdvancedContext; }

uint32_t _Read(KorAdapter* adapter, uint32_t offset) { return _KorParvoxReadOr(adapter, offset, 0); }

KOR_TRANSMIT_BUFFER_ITEM* _PoolItem(KorAdapter* adapter, uint32_t index) {
    if (index >= adapter->TransmitPool.ItemCount) {
        return nullptr;
    }
    return static_cast<KOR_TRANSMIT_BUFFER_ITEM*>(adapter->TransmitPool.Items) + index;
}

// The adapter and transmit queue `queue` of a valid handle, when the queue has its ring.
KOR_PARVOX_TX_QUEUE* _OpenTxQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, KorAdapter** adapter) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, adapter, &context)) {
        return nullptr;
    }
    KOR_PARVOX_TX_QUEUE* q = _KorParvoxTxQueue(context, queue);
    return q != nullptr && q->Ring != nullptr ? q : nullptr;
}

KOR_STATUS _KorParvoxGetTransmitDescriptorCountOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t* count) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Invalid handle.\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_PARVOX_TX_QUEUE* q = _KorParvoxTxQueue(context, queue);
    if (count == nullptr || q == nullptr || q->Ring == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Invalid parameter.\n");
        return 1;
    }
    KorDebugPrint(kTraceData, "In _KorParvoxGetTransmitDescriptorCountOnQueue function (TX Queue = %X)\n", queue);
    const uint32_t size = q->DescriptorCount;
    const uint32_t method = adapter->TxResourceCounting[0];
    uint32_t free = 0;
    if (method == KOR_PARVOX_METHOD_HEAD_TAIL || method == KOR_PARVOX_METHOD_HEAD_WRITEBACK) {
        uint32_t head = 0;
        if (method == KOR_PARVOX_METHOD_HEAD_WRITEBACK) {
            KorDebugPrint(kTraceData, "Using Head-Writeback to calculate TX resource count\n");
            (void)KorKtoUMemcpy(&head, const_cast<uint32_t*>(q->HeadWriteback), sizeof(head));
            if (head >= size) {
                KorDebugPrint(KOR_PARVOX_TRACE_ERROR,
                              "Invalid value read from head writeback: Head = 0x%X, Descriptor count = 0x%X\n", head,
                              size);
                return KOR_PARVOX_HEAD_WRITEBACK_INVALID;
            }
        } else {
            KorDebugPrint(kTraceData, "Using Head/Tail position for TX resource count\n");
            head = _Read(adapter, q->HeadRegister);
        }
        const uint32_t tail = _Read(adapter, q->TailRegister);
        if (tail >= size) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Invalid value read from Tx descriptor tail register: 0x%X\n", tail);
            return KOR_PARVOX_TAIL_INVALID;
        }
        free = head - tail - 1 + (tail >= head ? size : 0);
        KorDebugPrint(kTraceData,
                      tail >= head ? "Tail >= Head. Tail = %d, Head = %d, Count = %d, returning %d resources\n"
                                   : "Head > Tail. Tail = %d, Head = %d, Count = %d, returning %d resources\n",
                      tail, head, size, free);
        if (free == 0 || free > size) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Invalid number of transmit descriptors available\n");
            return 1;
        }
        // The descriptors the hardware has finished give their buffers back.
        uint32_t index = (head + size - 1) % size;
        for (uint32_t released = 0; released < free && q->BufferIndex[index] != KOR_NO_TRANSMIT_BUFFER; ++released) {
            (void)KorReleaseTransmitBuffer(adapter, &q->BufferIndex[index], queue);
            index = (index + size - 1) % size;
        }
    } else {
        KorDebugPrint(kTraceData, "Using Writeback for TX resource count\n");
        uint32_t index = q->NextToUse;
        for (uint32_t i = 0; i < size; ++i) {
            const Descriptor d = _ReadDescriptor(q->Ring, index);
            const bool empty = d.d[0] == 0 && d.d[1] == 0 && d.d[2] == 0 && d.d[3] == 0;
            if (!empty && !_IsContext(d)) {
                if ((d.d[3] & kDoneBit) == 0) {
                    KorDebugPrint(kTraceData,
                                  "Desc index %d not clean, TX resources available: %d, 0x%08x'0x%08x 0x%08x'0x%08x\n",
                                  index, free, d.d[1], d.d[0], d.d[3], d.d[2]);
                    break;
                }
                if (q->BufferIndex[index] != KOR_NO_TRANSMIT_BUFFER) {
                    (void)KorReleaseTransmitBuffer(adapter, &q->BufferIndex[index], queue);
                }
            }
            ++free;
            index = (index + 1) % size;
        }
        if (free != 0) {
            --free;
        }
    }
    KorDebugPrint(kTraceData, "%d TX resources available\n", free);
    q->FreeResources = free;
    *count = free;
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxTransmitDataAndDescriptorOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data,
                                                      uint32_t length, uint32_t* /*options*/, void* descriptor) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_TX_QUEUE* q = _OpenTxQueue(handle, queue, &adapter);
    if (q == nullptr && !KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (descriptor == nullptr || q == nullptr) {
        return 1;
    }
    Descriptor d;
    memcpy(d.d, descriptor, sizeof(d.d));
    const bool dataDescriptor = !_IsContext(d);
    uint32_t free = 0;
    const KOR_STATUS counted = data != nullptr ? KorGetTransmitResourceCountLimited(handle, queue, &free)
                                               : _KorParvoxGetTransmitDescriptorCountOnQueue(handle, queue, &free);
    if (counted != KOR_SUCCESS) {
        return counted;
    }
    q->FreeResources = free;
    if (!(free > kMinimumFree || (free == kMinimumFree && (d.d[2] & kEndOfPacket) != 0))) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    const uint32_t position = q->NextToUse;
    if (data != nullptr && dataDescriptor) {
        if (length > adapter->TransmitPool.BufferSize) {
            return KOR_INVALID_PARAMETER;  // a packet larger than a pool buffer is not copied past its end
        }
        const uint32_t index = KorGetFreeTransmitBuffer(adapter, queue);
        KOR_TRANSMIT_BUFFER_ITEM* item = _PoolItem(adapter, index);
        if (item == nullptr) {
            return KOR_RESOURCE_UNAVAILABLE;
        }
        q->BufferIndex[position] = index;
        (void)KorUtoKMemcpy(item->Mapping, data, length);
        d.d[0] = (uint32_t)item->PhysicalAddress;
        d.d[1] = (uint32_t)(item->PhysicalAddress >> 32);
        if ((d.d[2] & kKindMask) == kKindAdvancedData) {
            d.d[2] = (d.d[2] & 0xFFFF0000) | (length & 0xFFFF);
            const bool segmentation = (adapter->OffloadMode & 0x2000) != 0;
            if (!segmentation) {
                d.d[3] = (d.d[3] & ((1u << kPayloadShift) - 1)) | length << kPayloadShift;
            }
            d.d[3] &= ~0xFu;
        } else {
            d.d[2] |= length & 0xFFFF;
            d.d[3] &= ~0xFFu;
        }
    }
    memcpy(descriptor, d.d, sizeof(d.d));
    _WriteDescriptor(q->Ring, position, d);
    q->NextToUse = (position + 1) % q->DescriptorCount;
    (void)_KorParvoxWrite(adapter, q->TailRegister, q->NextToUse);
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxTransmitDescriptorOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* descriptor) {
    return KorTransmitDataAndDescriptorOnQueue(handle, queue, nullptr, 0, nullptr, descriptor);
}

KOR_STATUS _KorParvoxTransmitDataOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data, uint32_t length,
                                         uint32_t* options) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid interface\n");
        return 1;
    }
    const KOR_PARVOX_TX_QUEUE* q = _KorParvoxTxQueue(context, queue);
    if (data == nullptr || length == 0 || q == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return 1;
    }
    const bool endOfPacket = options == nullptr || (*options & kOptionEndOfPacket) != 0;
    uint32_t d[4] = {};
    if (q->DescriptorType == KOR_PARVOX_DESCRIPTOR_ADVANCED) {
        d[2] = kAdvancedTemplate | (endOfPacket ? kEndOfPacket : 0);
    } else {
        d[2] = kLegacyTemplate | (endOfPacket ? kEndOfPacket : 0);
        if (options != nullptr && (*options & kOptionVlan) != 0) {
            d[2] |= kVlanInsert;
            d[3] = *options & 0xFFFF0000;
        }
    }
    // The offloads of the adapter's mode, with the context descriptor ahead when they need one.
    const bool asBuilt = options != nullptr && (*options & kOptionChecksumAsBuilt) != 0;
    if (q->DescriptorType == KOR_PARVOX_DESCRIPTOR_ADVANCED && adapter->OffloadMode != 0 && !asBuilt) {
        uint32_t c[4] = {};
        bool contextNeeded = false;
        if (_KorParvoxSetupOffloadsInDescriptor(adapter, q->DescriptorType, static_cast<const uint8_t*>(data), length,
                                                d, c, &contextNeeded) == KOR_SUCCESS &&
            contextNeeded) {
            const KOR_STATUS sent = KorTransmitDataAndDescriptorOnQueue(handle, queue, nullptr, 0, nullptr, c);
            if (sent != KOR_SUCCESS) {
                return sent;
            }
        }
    }
    const KOR_STATUS status = KorTransmitDataAndDescriptorOnQueue(handle, queue, data, length, options, d);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to transmit data and descriptor on queue.\n");
    }
    return status;
}

// Waits for the hardware to finish the descriptor just written, then gives back the pool
// buffer that descriptor used.
KOR_STATUS _KorParvoxConfirm(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t polls) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_TX_QUEUE* q = _OpenTxQueue(handle, queue, &adapter);
    if (q == nullptr) {
        return KorIsAdapterHandleValid(handle) ? 1 : KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t last = (q->NextToUse + q->DescriptorCount - 1) % q->DescriptorCount;
    const bool headWriteback = adapter->TxResourceCounting[0] == KOR_PARVOX_METHOD_HEAD_WRITEBACK;
    const uint32_t tail = _Read(adapter, q->TailRegister);
    for (uint32_t i = 0; i <= polls; ++i) {
        bool done = false;
        if (headWriteback) {
            uint32_t head = 0;
            (void)KorKtoUMemcpy(&head, const_cast<uint32_t*>(q->HeadWriteback), sizeof(head));
            done = head == tail;
        } else {
            done = (_ReadDescriptor(q->Ring, last).d[3] & kDoneBit) != 0;
        }
        if (done) {
            // The buffer of the descriptor this send used, whichever entry of the ring it is.
            if (q->BufferIndex[last] != KOR_NO_TRANSMIT_BUFFER) {
                (void)KorReleaseTransmitBuffer(adapter, &q->BufferIndex[last], queue);
            }
            return KOR_SUCCESS;
        }
        if (i < polls) {
            KorDelayMicroseconds(kConfirmPollUs);
        }
    }
    return KOR_PARVOX_TRANSMIT_NOT_CONFIRMED;
}

KOR_STATUS _KorParvoxTransmitDataAndConfirmOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data,
                                                   uint32_t length, uint32_t polls, uint32_t* options) {
    const KOR_STATUS status = KorTransmitDataOnQueue(handle, queue, data, length, options);
    return status != KOR_SUCCESS ? status : _KorParvoxConfirm(handle, queue, polls);
}

KOR_STATUS _KorParvoxTransmitDataAndDescriptorAndConfirmOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data,
                                                                uint32_t length, uint32_t polls, uint32_t* options,
                                                                void* descriptor) {
    const KOR_STATUS status = KorTransmitDataAndDescriptorOnQueue(handle, queue, data, length, options, descriptor);
    return status != KOR_SUCCESS ? status : _KorParvoxConfirm(handle, queue, polls);
}

KOR_STATUS _KorParvoxGetReceiveResourceCountOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t* count) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_PARVOX_RX_QUEUE* q = _KorParvoxRxQueue(context, queue);
    if (q == nullptr || q->Ring == nullptr) {
        return 1;
    }
    uint32_t ready = 0;
    if (adapter->TxResourceCounting[1] == KOR_PARVOX_METHOD_HEAD_TAIL) {
        const uint32_t head = _Read(adapter, q->HeadRegister);
        const uint32_t tail = _Read(adapter, q->TailRegister);
        ready = head - tail + (tail >= head ? q->DescriptorCount : 0);
    } else {
        const uint32_t doneByte = q->DescriptorType == KOR_PARVOX_DESCRIPTOR_ADVANCED ? 8 : 12;
        uint32_t index = q->NextToClean;
        while (ready < q->DescriptorCount) {
            const Descriptor d = _ReadDescriptor(q->Ring, index);
            if ((reinterpret_cast<const uint8_t*>(d.d)[doneByte] & kDoneBit) == 0) {
                break;
            }
            ++ready;
            index = (index + 1) % q->DescriptorCount;
        }
    }
    q->ReadyResources = ready;
    if (count == nullptr) {
        return 1;
    }
    *count = ready;
    return KOR_SUCCESS;
}

// The status word of a received descriptor (0 without an end of packet).
uint32_t _ReceiveStatus(const Descriptor& d, bool advanced, KOR_MAC_TYPE mac) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(d.d);
    // The error bits, by the status word's bit: first error, then 0x100, 0x200, 0x400, 0x800,
    // 0x20, 0x40.
    static const uint32_t kWordBits[] = {2, 0x100, 0x200, 0x400, 0x800, 0x20, 0x40};
    static const uint32_t kLegacyErrors[] = {0, 1, 3, 4, 5, 6, 7};
    static const uint32_t kAdvancedErrors[] = {24, 25, 27, 28, 29, 30, 31};
    uint32_t word = 0;
    if (advanced) {
        if ((d.d[2] & kRxStatusEndOfPacket) == 0) {
            return 0;
        }
        word = 1;
        for (size_t i = 0; i < sizeof(kWordBits) / sizeof(kWordBits[0]); ++i) {
            word |= (d.d[2] >> kAdvancedErrors[i] & 1) != 0 ? kWordBits[i] : 0;
        }
        if (mac >= KOR_MAC_TYPE_PARVOX_TQB && (d.d[0] & 0x8000) != 0) {
            word |= ((d.d[0] >> 4) & 7) << 20;
        }
        // The adapter's IPsec check, else its SCTP CRC check (parvox_i_offloads.cpp), where it
        // made one.
        if (_KorParvoxGetRxFcoeStatus(mac, d.d, &word) != KOR_SUCCESS) {
            (void)_KorParvoxGetRxSctpStatus(mac, d.d, &word);
        }
        // The LinkSec check (parvox_i_linksec.cpp).
        _KorParvoxGetRxLinkSecStatus(d.d, &word);
        return word;
    }
    if ((b[12] & kRxStatusEndOfPacket) == 0) {
        return 0;
    }
    word = 1;
    for (size_t i = 0; i < sizeof(kWordBits) / sizeof(kWordBits[0]); ++i) {
        word |= (b[13] >> kLegacyErrors[i] & 1) != 0 ? kWordBits[i] : 0;
    }
    if ((b[12] & kRxStatusVlan) != 0) {
        word |= d.d[3] & 0xFFFF0000;
        KorDebugPrint(kTraceData, "Vlan packet is identified.  VLAN Tag = 0x%04X\n", d.d[3] >> 16);
    }
    return word;
}

KOR_STATUS _KorParvoxReceiveDataAndDescriptorOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data,
                                                     uint32_t* length, void* statusWord, void* raw) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_PARVOX_RX_QUEUE* q = _KorParvoxRxQueue(context, queue);
    if (q == nullptr || q->Ring == nullptr || q->Buffer == nullptr) {
        return 1;
    }
    KorDebugPrint(kTraceData, "In KorReceiveDataAndDescriptorOnQueue function (RX Queue = %X)\n", queue);
    const uint32_t index = q->NextToClean;
    Descriptor d = _ReadDescriptor(q->Ring, index);
    const bool advanced = q->DescriptorType == KOR_PARVOX_DESCRIPTOR_ADVANCED;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(d.d);
    const bool done = (b[advanced ? 8 : 12] & kDoneBit) != 0;
    if (!done || q->DescriptorType > KOR_PARVOX_DESCRIPTOR_ADVANCED) {
        KorDebugPrint(kTraceData, "KorParvoxReceiveDataAndDescriptor: Resource not available.  Queue = %X\n", queue);
        const uint64_t physical = q->RingPhysical + (uint64_t)index * KOR_PARVOX_DESCRIPTOR_SIZE;
        KorDebugPrint(kTraceData, "Descriptor Physical:  %08X'%08X\n", (uint32_t)(physical >> 32), (uint32_t)physical);
        return KOR_RESOURCE_UNAVAILABLE;
    }
    if (statusWord != nullptr) {
        uint32_t word = _ReceiveStatus(d, advanced, adapter->MacType);
        if (advanced && word != 0) {
            word |= (d.d[0] & kRxRssTypeBits) << kRssTypeShift;  // the RSS type of the write-back
        }
        memcpy(statusWord, &word, sizeof(word));
    }
    // The RSS hash of the advanced write-back (0 when the adapter hashed nothing).
    adapter->LastRssHash = advanced ? d.d[1] : 0;
    const uint32_t packetLength = advanced ? (d.d[3] & 0xFFFF) : (d.d[2] & 0xFFFF);
    if (data != nullptr && length != nullptr && *length != 0) {
        uint32_t copy = *length < packetLength ? *length : packetLength;
        if (copy > KOR_PARVOX_DMA_BUFFER_SIZE) {
            copy = KOR_PARVOX_DMA_BUFFER_SIZE;
        }
        (void)KorKtoUMemcpy(data, q->Buffer[index], copy);
        *length = copy;
        KorDebugPrint(kTraceData, "%d) Length of packet = %d\n", index, packetLength);
    }
    if (raw != nullptr) {
        memcpy(raw, d.d, sizeof(d.d));
    }
    memcpy(q->Shadow + (size_t)index * KOR_PARVOX_DESCRIPTOR_SIZE, d.d, sizeof(d.d));
    const uint64_t physical = q->BufferPhysical[index];
    d.d[0] = (uint32_t)physical;
    d.d[1] = (uint32_t)(physical >> 32);
    d.d[2] = advanced ? d.d[0] : 0;
    d.d[3] = advanced ? d.d[1] : 0;
    _WriteDescriptor(q->Ring, index, d);
    (void)_KorParvoxWrite(adapter, q->TailRegister, index);
    q->NextToClean = (index + 1) % q->DescriptorCount;
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxReceiveDataOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data, uint32_t* length,
                                        uint32_t* statusWord) {
    return KorReceiveDataAndDescriptorOnQueue(handle, queue, data, length, statusWord, nullptr);
}

}  // namespace

void _KorParvoxInstallDataPathOperations(KOR_ADAPTER_OPERATIONS& ops) {
    ops.TransmitDataOnQueue = _KorParvoxTransmitDataOnQueue;
    ops.TransmitDataAndConfirmOnQueue = _KorParvoxTransmitDataAndConfirmOnQueue;
    ops.TransmitDataAndDescriptorAndConfirmOnQueue = _KorParvoxTransmitDataAndDescriptorAndConfirmOnQueue;
    ops.TransmitDescriptorOnQueue = _KorParvoxTransmitDescriptorOnQueue;
    ops.ReceiveDataOnQueue = _KorParvoxReceiveDataOnQueue;
    ops.ReceiveDataAndDescriptorOnQueue = _KorParvoxReceiveDataAndDescriptorOnQueue;
    ops.GetTransmitResourceCountOnQueue = KorGetTransmitResourceCountLimited;
    ops.GetReceiveResourceCountOnQueue = _KorParvoxGetReceiveResourceCountOnQueue;
    ops.TransmitDataAndDescriptorOnQueue = _KorParvoxTransmitDataAndDescriptorOnQueue;
    ops.GetTransmitDescriptorCountOnQueue = _KorParvoxGetTransmitDescriptorCountOnQueue;
}
