// The gigabit module's per-packet path: the free transmit descriptors of a queue, placing one
// packet or one prepared descriptor on a transmit ring and waiting for its completion,
// preloading a ring with packets and handing them to the hardware at once, and taking one
// received packet off a receive ring with its status.
#include <cstddef>
#include <cstring>

#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "private/tremix_txrx.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"
#include "tremix_i_security.h"

namespace {

constexpr uint32_t kTracePacket = 0x20;
constexpr KOR_STATUS kTransmitTimedOut = 0xC86A2024;

// Dword 2 of a transmit descriptor: its kind and the command bits this module sets.
constexpr uint32_t kKindMask = 0x20D00000;
constexpr uint32_t kKindContext = 0x20000000;
constexpr uint32_t kKindData = 0x20100000;
constexpr uint32_t kLegacyCommand = 0x0A000000;
constexpr uint32_t kLegacyCommandCrc = 0x0B000000;  // with insert-FCS
constexpr uint32_t kLegacyVlan = 0x40000000;
constexpr uint32_t kAdvancedCommand = 0x2A000000;
constexpr uint32_t kAdvancedCommandCrc = 0x2B000000;
constexpr uint32_t kAdvancedKindOld = 0x00100000;  // below MAC type 63
constexpr uint32_t kAdvancedKindNew = 0x00300000;  // from 63
constexpr uint32_t kPreloadedAdvanced = 0x2B300000;
constexpr uint32_t kThreeFreeAllowed = 1u << 24;
constexpr uint32_t kOffloadSegmentation = 0x2000;
constexpr uint32_t kPacketKindTcp = 0x10;
constexpr uint32_t kMinimumFree = 4;
constexpr uint32_t kDoneByte = 12;

struct Queue {
    KorAdapter* adapter;
    KOR_TREMIX_ADAPTER_INTERFACE* context;
    KOR_TREMIX_TX_RING* ring;
};

// The transmit ring of a queue that has descriptor memory.
bool _TxQueue(KOR_ADAPTER_HANDLE h, uint32_t queue, Queue* q, KOR_STATUS* status) {
    *status = _KorTremixResolveTxRing(h, queue, &q->adapter, &q->ring);
    if (*status != KOR_SUCCESS) {
        return false;
    }
    q->context = static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(q->adapter->ModuleContext);
    if (q->ring->Ring == nullptr || q->ring->Count == 0 || q->ring->BufferIndex == nullptr) {
        *status = KOR_RESOURCE_UNAVAILABLE;
        return false;
    }
    return true;
}

uint8_t* _Slot(const KOR_TREMIX_TX_RING* ring, uint32_t index) {
    return ring->Ring + (size_t)index * KOR_TREMIX_DESCRIPTOR_SIZE;
}

void _ReadDescriptor(const KOR_TREMIX_TX_RING* ring, uint32_t index, uint32_t d[4]) {
    (void)KorCopyRxBufferToUser(_Slot(ring, index), d, 0, false);
}

void _WriteDescriptor(const KOR_TREMIX_TX_RING* ring, uint32_t index, const uint32_t d[4]) {
    (void)KorCopyUserToTxBuffer(_Slot(ring, index), d, 0, false);
}

void _ReleaseBuffer(KorAdapter* adapter, KOR_TREMIX_TX_RING* ring, uint32_t index, uint32_t queue) {
    if (ring->BufferIndex[index] != KOR_TREMIX_NO_BUFFER) {
        (void)KorReleaseTransmitBuffer(adapter, &ring->BufferIndex[index], queue);
        ring->BufferIndex[index] = KOR_TREMIX_NO_BUFFER;
    }
}

// The head the device last wrote back (a 4-byte word of DMA memory the program reaches directly).
uint32_t _HeadWriteback(const KOR_TREMIX_TX_RING* ring) {
    return *static_cast<volatile const uint32_t*>(_KorIdentityBuffer(ring->HeadWriteback, sizeof(uint32_t)));
}

bool _IsContextDescriptor(KOR_MAC_TYPE mac, uint32_t dword2) {
    if (_KorTremixIsIn(mac, 21, 62)) {
        return (dword2 & 0x20F00000) == 0x20000000;
    }
    if (mac >= 63) {
        return (dword2 & 0x20F00000) == 0x20200000;
    }
    return false;
}

struct BufferView {
    uint8_t* mapping;
    uint64_t physical;
};

BufferView _Buffer(KorAdapter* adapter, uint32_t index) {
    const KOR_TRANSMIT_BUFFER_ITEM* items = static_cast<const KOR_TRANSMIT_BUFFER_ITEM*>(adapter->TransmitPool.Items);
    return {static_cast<uint8_t*>(items[index].Mapping), items[index].PhysicalAddress};
}

KOR_STATUS _PlaceDescriptor(KOR_ADAPTER_HANDLE h, uint32_t queue, const void* data, uint32_t size, uint32_t* d) {
    KorDebugPrint(kTracePacket, "In KorTransmitDataAndDescriptorOnQueue function\n");
    KOR_STATUS status = KOR_SUCCESS;
    Queue q;
    if (d == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (!_TxQueue(h, queue, &q, &status)) {
        return status;
    }
    KorAdapter* adapter = q.adapter;
    KOR_TREMIX_TX_RING* ring = q.ring;
    const KOR_MAC_TYPE mac = adapter->MacType;
    const uint32_t kind = d[2] & kKindMask;
    const bool context = kind == kKindContext;
    const bool legacy = !context && kind != kKindData;
    const bool withData = data != nullptr;
    uint32_t free = 0;
    status = withData ? KorGetTransmitResourceCountLimited(h, queue, &free)
                      : _KorTremixFreeTransmitDescriptors(adapter, queue, &free);
    if (status != KOR_SUCCESS) {
        return status;
    }
    ring->FreeResources = free;
    if (free < kMinimumFree && !(free == kMinimumFree - 1 && (d[2] & kThreeFreeAllowed) != 0)) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    if (withData && !context) {
        // A packet larger than one transmit buffer would run past it: refused before anything
        // is taken.
        if (size > adapter->TransmitPool.BufferSize) {
            return KOR_INVALID_PARAMETER;
        }
        const uint32_t index = KorGetFreeTransmitBuffer(adapter, queue);
        if (index == KOR_NO_TRANSMIT_BUFFER) {
            return KOR_RESOURCE_UNAVAILABLE;
        }
        _ReleaseBuffer(adapter, ring, ring->NextToUse, queue);
        ring->BufferIndex[ring->NextToUse] = index;
        KorDebugPrint(kTracePacket, "Copying buffer - transmit flags = NULL\n");
        const BufferView buffer = _Buffer(adapter, index);
        memcpy(buffer.mapping, data, size);
        d[0] = (uint32_t)buffer.physical;
        d[1] = (uint32_t)(buffer.physical >> 32);
        d[2] |= size & 0xFFFF;
        uint16_t packetKind = 0;
        memcpy(&packetKind, adapter->AdapterSettings, sizeof(packetKind));
        const bool segmented = (adapter->OffloadMode & kOffloadSegmentation) != 0 && (packetKind & kPacketKindTcp) != 0;
        if (!legacy && mac >= 63) {
            if (!segmented) {
                d[3] = (d[3] & 0x3FFF) | size << 14;
            }
            d[3] &= ~0xFu;
        } else if (mac == 31 || mac >= 52) {
            d[3] &= ~0xFu;
        } else {
            d[3] &= ~0xFFu;
        }
    }
    KorDebugPrint(kTracePacket, "Transmitting with: Tx Desc: Lower: 0x%08x'%08x  Upper: 0x%08x'%08x\n", d[1], d[0],
                  d[3], d[2]);
    _WriteDescriptor(ring, ring->NextToUse, d);
    ring->NextToUse = ring->NextToUse + 1 == ring->Count ? 0 : ring->NextToUse + 1;
    KorDebugPrint(kTracePacket, "Tailoffset = 0x%08X and NextAvailDesc = %08X\n", ring->TailRegister, ring->NextToUse);
    _KorTremixWrite(adapter, ring->TailRegister, ring->NextToUse);
    return KOR_SUCCESS;
}

// The packet context the adapter keeps for its offloads (UpdatePacketContextInfo).
struct PacketContext {
    uint16_t kind;  // 0x1 IPv4, 0x2 IPv4 with options, 0x4 IPv6, 0x10 TCP, 0x20 UDP, 0x30 SCTP
    uint16_t macHeaderLength;
    uint16_t ipHeaderLength;
    uint16_t ipv4;
    uint16_t l4HeaderLength;
    uint16_t l4Type;  // 0 UDP, 1 TCP, 2 SCTP
    uint8_t snap;
    uint16_t tcpChecksumOffset;
    uint16_t tcpOffset;
    uint32_t segmentSize;
    uint16_t payloadLength;
    uint16_t version;
    uint8_t unused[4];
    uint8_t outerIpv4Length;
    uint8_t tunnelLength;
};
static_assert(sizeof(PacketContext) == 36, "the packet context is 36 bytes");
static_assert(offsetof(PacketContext, segmentSize) == 20, "the segment size is at byte 20");

constexpr uint32_t kChecksumOffloads = 0x202005;
constexpr uint32_t kOffloadIpChecksum = 0x1;
constexpr uint32_t kOffloadTcpChecksum = 0x4;
constexpr uint32_t kOffloadL4Checksum = 0x200000;
// The offload steps after the checksum, LinkSec and IPsec ones (timestamps, gqn's context),
// which this module does not build.
constexpr uint32_t kOffloadLinkSec = 0x4000;
constexpr uint32_t kOffloadIpSec = 0x8000;
constexpr uint32_t kUnbuiltOffloads = 0x10000 | 0x80000;
constexpr KOR_MAC_TYPE kIpSecContextMac = 64;
constexpr uint32_t kDataIpSec = 0x400;             // data descriptor dword 3
constexpr uint32_t kContextIpSecEsp = 1u << 13;    // context descriptor dword 2
constexpr uint32_t kContextIpSecEncrypt = 1u << 14;

// The checksum (and segmentation) context of a packet on an advanced ring of the MAC types
// from 63: 0 with *needed false when the packet or the mode asks for none.
KOR_STATUS _ChecksumContext(KorAdapter* adapter, uint32_t d[4], uint32_t context[4], bool* needed) {
    *needed = false;
    const uint32_t m = adapter->OffloadMode;
    PacketContext p;
    memcpy(&p, adapter->AdapterSettings, sizeof(p));
    const uint32_t k = p.kind;
    if ((m & kChecksumOffloads) == 0 || k == 0) {
        return KOR_SUCCESS;
    }
    const bool tcp = (k & kPacketKindTcp) != 0;
    const bool l4 = (k & 0x30) != 0;
    if ((!tcp && (m & (kOffloadSegmentation | kOffloadTcpChecksum)) != 0) || (!l4 && (m & kOffloadL4Checksum) != 0) ||
        ((m & kOffloadIpChecksum) != 0 && (k & 0x3) == 0)) {
        return KOR_SUCCESS;
    }
    if (adapter->MacType < 63) {
        return KOR_NOT_IMPLEMENTED;  // the extended context of the older types is not built here
    }
    const bool segmentation = (m & kOffloadSegmentation) != 0;
    d[2] |= 1u << 25;
    d[3] |= (m & (kOffloadSegmentation | kOffloadTcpChecksum | kOffloadIpChecksum)) != 0 ? 0x300 : 0x200;
    if (segmentation) {
        d[2] |= 0x82000000;
        d[3] |= (uint32_t)p.payloadLength << 14;
    }
    memset(context, 0, 4 * sizeof(uint32_t));
    context[2] =
        0x20200000 | (p.ipv4 != 0 ? 1u << 10 : 0) | (p.l4Type == 1 ? 1u << 11 : 0) | (p.l4Type == 2 ? 1u << 12 : 0);
    context[0] = (uint32_t)p.macHeaderLength << 9 | p.ipHeaderLength;
    if (segmentation) {
        context[3] = p.segmentSize << 16 | (uint32_t)p.l4HeaderLength << 8;
    }
    KorDebugPrint(0x38, "\nDataDesc: LowPart: %08X, %08X\t HighPart: %08X, %08X\n", d[0], d[1], d[2], d[3]);
    KorDebugPrint(0x38, "\nContextDesc: LowPart: %08X, %08X\t HighPart: %08X, %08X\n", context[0], context[1],
                  context[2], context[3]);
    *needed = true;
    return KOR_SUCCESS;
}

// The IPsec context of a packet (gqn): the data descriptor's IPsec bit, and a context that
// names the current association (dword 1 bits 7:0) and its protocol (dword 2 bits 13-14).
KOR_STATUS _IpSecContext(KorAdapter* adapter, uint32_t d[4], uint32_t context[4], bool* needed) {
    if (adapter->MacType != kIpSecContextMac) {
        return KOR_NOT_IMPLEMENTED;
    }
    PacketContext p;
    memcpy(&p, adapter->AdapterSettings, sizeof(p));
    if (!*needed) {
        memset(context, 0, 4 * sizeof(uint32_t));
    }
    d[3] |= kDataIpSec;
    context[2] = (context[2] & ~(3u << 10)) | 0x20200000 | (p.ipv4 != 0 ? 1u << 10 : 0) | (p.l4Type == 1 ? 1u << 11 : 0);
    context[0] = (context[0] & 0xFFFF0000u) | (uint32_t)p.macHeaderLength << 9 | p.ipHeaderLength;
    uint32_t entry[KOR_IPSEC_SA_WORDS] = {};
    context[1] |= KorGetIpSecSaEntry(adapter, entry) & 0xFF;
    const uint32_t protocol = entry[KOR_IPSEC_SA_WORD_PROTOCOL];
    context[2] |= protocol == KOR_IPSEC_PROTOCOL_ESP_ENCRYPT       ? kContextIpSecEsp | kContextIpSecEncrypt
                  : protocol == KOR_IPSEC_PROTOCOL_ESP_AUTHENTICATE ? kContextIpSecEsp
                                                                    : 0;
    *needed = true;
    return KOR_SUCCESS;
}

// Builds the data descriptor of a packet for the queue's ring kind, and the context
// descriptor to send before it when its offloads need one.
KOR_STATUS _BuildDataDescriptor(KOR_ADAPTER_HANDLE h, uint32_t queue, const uint32_t* flags, uint32_t d[4],
                                uint32_t context[4], bool* needed) {
    KOR_STATUS status = KOR_SUCCESS;
    Queue q;
    *needed = false;
    if (!_TxQueue(h, queue, &q, &status)) {
        return status;
    }
    memset(d, 0, 4 * sizeof(uint32_t));
    const bool crc = flags == nullptr || (*flags & 1) != 0;
    if (q.ring->DescriptorType == 1) {
        d[2] = (crc ? kAdvancedCommandCrc : kAdvancedCommand) |
               (q.adapter->MacType < 63 ? kAdvancedKindOld : kAdvancedKindNew);
        if ((q.adapter->OffloadMode & kUnbuiltOffloads) != 0) {
            return KOR_NOT_IMPLEMENTED;
        }
        const KOR_STATUS checksum = _ChecksumContext(q.adapter, d, context, needed);
        if (checksum == KOR_SUCCESS && (q.adapter->OffloadMode & kOffloadLinkSec) != 0 &&
            q.adapter->LinkSec.Initialized != 0) {
            return _KorTremixLinkSecDescriptor(q.adapter, d);
        }
        if (checksum == KOR_SUCCESS && (q.adapter->OffloadMode & kOffloadIpSec) != 0) {
            return _IpSecContext(q.adapter, d, context, needed);
        }
        return checksum;
    }
    d[2] = crc ? kLegacyCommandCrc : kLegacyCommand;
    if (flags != nullptr && (*flags & 4) != 0) {
        d[2] |= kLegacyVlan;
        d[3] = *flags & 0xFFFF0000;
    }
    return KOR_SUCCESS;
}

// Waits for the hardware to finish the descriptor just placed on the queue.
KOR_STATUS _Confirm(KOR_ADAPTER_HANDLE h, uint32_t queue, uint32_t tries) {
    KOR_STATUS status = KOR_SUCCESS;
    Queue q;
    if (!_TxQueue(h, queue, &q, &status)) {
        return status;
    }
    KOR_TREMIX_TX_RING* ring = q.ring;
    const uint32_t last = ring->NextToUse == 0 ? ring->Count - 1 : ring->NextToUse - 1;
    const uint32_t tail = _KorTremixReadOr(q.adapter, ring->TailRegister, 0);
    const bool headWriteback =
        _KorTremixTxMethod(q.adapter) == KOR_TREMIX_METHOD_HEAD_WRITEBACK && ring->HeadWriteback != nullptr;
    for (uint32_t i = 0; i < tries; ++i) {
        bool done = false;
        if (headWriteback) {
            done = _HeadWriteback(ring) == tail;
        } else {
            uint32_t d[4];
            _ReadDescriptor(ring, last, d);
            done = (reinterpret_cast<const uint8_t*>(d)[kDoneByte] & 1) != 0;
        }
        if (done) {
            _ReleaseBuffer(q.adapter, ring, last, queue);
            return KOR_SUCCESS;
        }
        KorDelayMicroseconds(1);
    }
    return kTransmitTimedOut;
}

// ---- Slots ---------------------------------------------------------------------------------------

KOR_STATUS _KorTremixTransmitDataAndDescriptorOnQueue(KOR_ADAPTER_HANDLE h, uint32_t queue, void* data, uint32_t size,
                                                      uint32_t* /*flags*/, void* descriptor) {
    return _PlaceDescriptor(h, queue, data, size, static_cast<uint32_t*>(descriptor));
}

KOR_STATUS _KorTremixTransmitDescriptorOnQueue(KOR_ADAPTER_HANDLE h, uint32_t /*queue*/, void* descriptor) {
    return _PlaceDescriptor(h, KorGetCurrentTxQueue(h), nullptr, 0, static_cast<uint32_t*>(descriptor));
}

KOR_STATUS _KorTremixTransmitDataOnQueue(KOR_ADAPTER_HANDLE h, uint32_t queue, void* data, uint32_t size,
                                         uint32_t* flags) {
    uint32_t d[4];
    uint32_t context[4];
    bool needed = false;
    KOR_STATUS status = _BuildDataDescriptor(h, queue, flags, d, context, &needed);
    if (status == KOR_SUCCESS && needed) {
        status = _PlaceDescriptor(h, queue, nullptr, 0, context);
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    return _PlaceDescriptor(h, queue, data, size, d);
}

KOR_STATUS _KorTremixTransmitDataAndConfirmOnQueue(KOR_ADAPTER_HANDLE h, uint32_t queue, void* data, uint32_t size,
                                                   uint32_t tries, uint32_t* flags) {
    const KOR_STATUS status = _KorTremixTransmitDataOnQueue(h, queue, data, size, flags);
    return status != KOR_SUCCESS ? status : _Confirm(h, queue, tries);
}

KOR_STATUS _KorTremixTransmitDataAndDescriptorAndConfirmOnQueue(KOR_ADAPTER_HANDLE h, uint32_t queue, void* data,
                                                                uint32_t size, uint32_t tries, uint32_t* /*flags*/,
                                                                void* descriptor) {
    const KOR_STATUS status = _PlaceDescriptor(h, queue, data, size, static_cast<uint32_t*>(descriptor));
    return status != KOR_SUCCESS ? status : _Confirm(h, queue, tries);
}

KOR_STATUS _KorTremixLoadPackets(KOR_ADAPTER_HANDLE h, uint32_t queue, void* data, uint32_t total, uint32_t size,
                                 uint32_t* count) {
    if (!KorIsAdapterHandleValid(h)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_STATUS status = KOR_SUCCESS;
    Queue q;
    if (!_TxQueue(h, queue, &q, &status)) {
        return status;
    }
    KorAdapter* adapter = q.adapter;
    KOR_TREMIX_TX_RING* ring = q.ring;
    if (size == 0 || total < size || data == nullptr || count == nullptr || size > adapter->TransmitPool.BufferSize) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t free = 0;
    if (KorGetTransmitResourceCountLimited(h, queue, &free) != KOR_SUCCESS || free == 0) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    const uint32_t packets = total / size;
    *count = *count == 0xFFFFFFFF ? ring->Count : (*count < free ? *count : free);
    uint32_t* loaded = static_cast<uint32_t*>(KOR_ALLOCATE((size_t)packets * sizeof(uint32_t)));
    if (loaded == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    uint32_t have = 0;
    for (; have < packets; ++have) {
        const uint32_t index = KorGetFreeTransmitBuffer(adapter, queue);
        if (index == KOR_NO_TRANSMIT_BUFFER) {
            break;
        }
        loaded[have] = index;
        memcpy(_Buffer(adapter, index).mapping, static_cast<const uint8_t*>(data) + (size_t)have * size, size);
    }
    if (have == 0) {
        KorDebugPrint(kTracePacket, "Not enough buffers (%d) to transmit any of the requested packets (%d)\n", 0,
                      (int)packets);
        KOR_FREE(loaded);
        return KOR_RESOURCE_UNAVAILABLE;
    }
    if (have < packets) {
        KorDebugPrint(kTracePacket,
                      "Not enough buffers (%d) to transmit all packets (%d).Only pakets that have assigned buffer will "
                      "be transmitted\n",
                      (int)have, (int)packets);
    }
    const uint32_t start = _KorTremixReadOr(adapter, ring->TailRegister, 0);
    if (start >= ring->Count) {
        KorDebugPrint(kTracePacket, "Too big DescIndex v TxDescCount (%d >= %d)\n", (int)start, (int)ring->Count);
        for (uint32_t i = 0; i < have; ++i) {
            (void)KorReleaseTransmitBuffer(adapter, &loaded[i], queue);
        }
        KOR_FREE(loaded);
        return KOR_HARDWARE_FAILURE;
    }
    const uint32_t command = size | (ring->DescriptorType == 1 ? kPreloadedAdvanced : kLegacyCommandCrc);
    uint32_t index = start;
    for (uint32_t i = 0; i < *count; ++i) {
        const uint32_t buffer = loaded[i % have];
        if (i >= have) {
            (void)KorAddTransmitBufferReference(adapter, buffer, queue);
        }
        _ReleaseBuffer(adapter, ring, index, queue);
        const uint64_t physical = _Buffer(adapter, buffer).physical;
        const uint32_t d[4] = {(uint32_t)physical, (uint32_t)(physical >> 32), command, 1};
        _WriteDescriptor(ring, index, d);
        ring->BufferIndex[index] = buffer;
        KorDebugPrint(kTracePacket, "Copying buffer offset %d to descriptor index %d for packetsize %d\n",
                      (int)(i % have), (int)index, (int)size);
        index = index + 1 == ring->Count ? 0 : index + 1;
    }
    KOR_FREE(loaded);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixTransmitPackets(KOR_ADAPTER_HANDLE h, uint32_t queue, uint32_t /*data*/, uint32_t /*total*/,
                                     uint32_t /*size*/, uint32_t* count) {
    KOR_STATUS status = KOR_SUCCESS;
    Queue q;
    if (!_TxQueue(h, queue, &q, &status)) {
        return status;
    }
    if (count == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_TREMIX_TX_RING* ring = q.ring;
    uint32_t free = 0;
    status = _KorTremixFreeTransmitDescriptors(q.adapter, queue, &free);
    if (status != KOR_SUCCESS) {
        return status;
    }
    *count = *count < free ? *count : free;
    KorDebugPrint(kTracePacket, "Packet Count = %d\n", (int)*count);
    if (*count >= ring->Count) {
        *count = ring->Count - 1;  // a ring is never filled completely
    }
    const uint32_t tail = _KorTremixReadOr(q.adapter, ring->TailRegister, 0);
    if (tail >= ring->Count) {
        KorDebugPrint(kTracePacket, "Tail value is incorrect (out of the Tx descriptor count range), Index = %d\n",
                      (int)tail);
        return KOR_HARDWARE_FAILURE;
    }
    uint32_t index = tail;
    for (uint32_t i = 0; i < *count; ++i) {
        uint32_t d[4];
        _ReadDescriptor(ring, index, d);
        reinterpret_cast<uint8_t*>(d)[kDoneByte] &= (uint8_t)~1u;
        _WriteDescriptor(ring, index, d);
        index = index + 1 == ring->Count ? 0 : index + 1;
    }
    _KorTremixWrite(q.adapter, ring->TailRegister, index);
    ring->NextToUse = index;
    return KOR_SUCCESS;
}

// Decodes the checksum results of a completed advanced or extended descriptor.
uint32_t _ChecksumBits(KOR_MAC_TYPE mac, uint32_t dword0, uint32_t s) {
    if (mac == 64 && (s & (1u << 17)) != 0) {
        const bool l4 = (dword0 & 0x3000) != 0;
        const uint32_t errors = s & (3u << 27);
        if (errors == 0) {
            return l4 ? 0x10000 : 0x1000;
        }
        if ((s & (1u << 27)) != 0) {
            return l4 ? 0xA0000 : 0xA000;
        }
        return l4 ? 0xC0000 : 0xC000;
    }
    if ((mac == 52 || mac == 53 || mac == 54 || mac == 55 || _KorTremixIsIn(mac, 57, 62)) &&
        (dword0 & (1u << 24)) != 0) {
        if ((dword0 & (1u << 29)) != 0) {
            return 0x2000;
        }
        return (dword0 & (1u << 30)) != 0 ? 0x4000 : 0x1000;
    }
    return 0;
}

KOR_STATUS _Receive(KOR_ADAPTER_HANDLE h, uint32_t queue, void* buffer, uint32_t* size, uint32_t* status,
                    void* descriptorOut) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_RX_RING* ring = nullptr;
    const KOR_STATUS resolved = _KorTremixResolveRxRing(h, queue, &adapter, &ring);
    if (resolved != KOR_SUCCESS) {
        return resolved;
    }
    if (ring->Ring == nullptr || ring->Buffer == nullptr || ring->Count == 0) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    const KOR_MAC_TYPE mac = adapter->MacType;
    const uint32_t index = ring->NextToClean;
    uint32_t d[4];
    (void)KorCopyRxBufferToUser(ring->Ring + (size_t)index * KOR_TREMIX_DESCRIPTOR_SIZE, d, 0, false);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(d);
    uint32_t length = 0;
    bool ready = false;
    if (ring->DescriptorType == 0) {
        length = (uint32_t)b[8] | (uint32_t)b[9] << 8;
        const uint8_t st = b[12];
        const uint8_t errors = b[13];
        ready = (st & 1) != 0;
        if (status != nullptr && (st & 2) != 0) {
            *status = 1;
            KorDebugPrint(kTracePacket, "Legacy Descriptor Rx Error byte = 0x%08x\n", errors);
            static constexpr uint8_t kErrorBits[] = {0, 1, 2, 4, 5, 6, 7};
            static constexpr uint32_t kStatusBits[] = {0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80};
            for (size_t i = 0; i < sizeof(kErrorBits); ++i) {
                if ((errors & (1u << kErrorBits[i])) != 0) {
                    *status |= kStatusBits[i];
                }
            }
            if ((st & 8) != 0) {
                const uint32_t tag = (uint32_t)b[14] | (uint32_t)b[15] << 8;
                *status |= tag << 16;
                KorDebugPrint(kTracePacket, "Vlan packet is identified.  VLAN Tag = 0x%04X\n", tag);
            }
        }
    } else {
        const uint32_t s = d[2];
        length = (uint32_t)b[12] | (uint32_t)b[13] << 8;
        ready = (s & 1) != 0;
        if (status != nullptr) {
            if ((s & 2) == 0) {
                if (mac < 63) {
                    *status = 0;
                }
            } else {
                *status = 1;
                static constexpr uint8_t kErrorBits[] = {24, 25, 26, 28, 29, 30, 31};
                static constexpr uint32_t kStatusBits[] = {0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80};
                for (size_t i = 0; i < sizeof(kErrorBits); ++i) {
                    if ((s & (1u << kErrorBits[i])) != 0) {
                        *status |= kStatusBits[i];
                    }
                }
            }
            if ((*status & 1) != 0) {
                *status |= _ChecksumBits(mac, d[0], s);
            }
            if (mac == 64 && (d[0] & (1u << 15)) != 0) {
                *status |= ((d[0] >> 4) & 0x7) << 20;
            }
            if (mac >= 66 && (d[0] & 0xF) != 0) {
                *status |= (d[0] & 0xF) << 23;
                adapter->LastRssHash = d[1];
            }
        }
    }
    if (!ready) {
        KorDebugPrint(kTracePacket, "KorTremixReceiveDataAndDescriptor: Resource not available\n");
        KorDebugPrint(kTracePacket, "Descriptor:\n");
        KorDebugPrint(kTracePacket, "  Buffer Address: %08X'%08X\n", d[1], d[0]);
        KorDebugPrint(kTracePacket, "  Length: 0x%X\n", length);
        KorDebugPrint(kTracePacket, "  Status: 0x%X\n", ring->DescriptorType == 0 ? b[12] : d[2]);
        KorDebugPrint(kTracePacket, "  Errors: 0x%X\n", ring->DescriptorType == 0 ? b[13] : 0);
        KorDebugPrint(kTracePacket, "Descriptor V-Address: %p\n",
                      (void*)(ring->Ring + (size_t)index * KOR_TREMIX_DESCRIPTOR_SIZE));
        KorDebugPrint(kTracePacket, "Descriptor Physical:  %016llX\n",
                      (unsigned long long)(ring->RingPhysical + (uint64_t)index * KOR_TREMIX_DESCRIPTOR_SIZE));
        return KOR_RESOURCE_UNAVAILABLE;
    }
    if (buffer != nullptr && size != nullptr && *size != 0) {
        // The length comes from the device: it never reaches past the receive buffer.
        uint32_t copied = length < *size ? length : *size;
        copied = copied < KOR_TREMIX_BUFFER_SIZE ? copied : KOR_TREMIX_BUFFER_SIZE;
        memcpy(buffer, ring->Buffer[index], copied);
        *size = copied;
        KorDebugPrint(kTracePacket, "%d) Length of packet = %d\n", (int)index, (int)copied);
        KorDebugPrint(kTracePacket, "%d) Buffer Address: %08X'%08X\n", (int)index, d[1], d[0]);
        KorDebugPrint(kTracePacket, "%d) RX Ctrls Buffer Address: %08X'%08X\n", (int)index,
                      (uint32_t)(ring->BufferPhysical[index] >> 32), (uint32_t)ring->BufferPhysical[index]);
    }
    if (descriptorOut != nullptr) {
        memcpy(descriptorOut, d, sizeof(d));
    }
    _KorTremixRefillReceiveDescriptor(adapter, ring, index);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixReceiveDataAndDescriptorOnQueue(KOR_ADAPTER_HANDLE h, uint32_t queue, void* buffer, uint32_t* size,
                                                     void* status, void* descriptor) {
    return _Receive(h, queue, buffer, size, static_cast<uint32_t*>(status), descriptor);
}

KOR_STATUS _KorTremixReceiveDataOnQueue(KOR_ADAPTER_HANDLE h, uint32_t queue, void* buffer, uint32_t* size,
                                        uint32_t* status) {
    return _Receive(h, queue, buffer, size, status, nullptr);
}

}  // namespace

KOR_STATUS _KorTremixFreeTransmitDescriptors(KorAdapter* adapter, uint32_t queue, uint32_t* free) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    KOR_TREMIX_TX_RING* ring = _KorTremixTxRing(context, queue);
    if (free == nullptr || ring == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (ring->Ring == nullptr || ring->Count == 0 || ring->BufferIndex == nullptr) {
        *free = 0;
        return KOR_SUCCESS;
    }
    const KOR_MAC_TYPE mac = adapter->MacType;
    if ((mac == 30 || mac == 31) && _KorTremixTxMethod(adapter) == KOR_TREMIX_METHOD_DEFAULT) {
        adapter->TxResourceCounting[0] = KOR_TREMIX_METHOD_WRITEBACK;
    }
    const uint32_t method = _KorTremixTxMethod(adapter);
    const uint32_t count = ring->Count;
    uint32_t result = 0;
    if (method == KOR_TREMIX_METHOD_WRITEBACK) {
        uint32_t visited = 0;
        uint32_t index = ring->NextToUse;
        for (uint32_t i = 0; i < count; ++i) {
            ++visited;
            uint32_t d[4];
            _ReadDescriptor(ring, index, d);
            const bool used = (d[0] | d[1] | d[2] | d[3]) != 0;
            if (used && !_IsContextDescriptor(mac, d[2])) {
                if ((reinterpret_cast<const uint8_t*>(d)[kDoneByte] & 1) == 0) {
                    KorDebugPrint(kTracePacket, "Desc index %d not clean, TX resources available: %d\n", (int)index,
                                  (int)(visited - 1));
                    break;
                }
                _ReleaseBuffer(adapter, ring, index, queue);
            }
            index = index + 1 == count ? 0 : index + 1;
        }
        result = visited == 0 ? 0 : visited - 1;
    } else {
        uint32_t head = 0;
        bool valid = true;
        if (method == KOR_TREMIX_METHOD_HEAD_WRITEBACK && ring->HeadWriteback != nullptr) {
            KorDebugPrint(kTracePacket, "Using Head-Writeback to calculate TX resource count\n");
            head = _HeadWriteback(ring);
            if (head >= count) {
                KorDebugPrint(kTracePacket, "Invalid value read from head writeback: Head = 0x%x, Descriptors 0x%x\n",
                              head, count);
                valid = false;
            }
        } else {
            KorDebugPrint(kTracePacket, "Using Head/Tail position for TX resource count\n");
            head = _KorTremixReadOr(adapter, ring->HeadRegister, 0);
            // A head the ring cannot have (a device that fell off the bus reads all ones)
            // frees nothing.
            valid = head < count;
        }
        if (valid) {
            const uint32_t tail = _KorTremixReadOr(adapter, ring->TailRegister, 0) % count;
            int64_t f = (int64_t)head - (int64_t)tail - 1;
            if (tail < head) {
                KorDebugPrint(kTracePacket, "Head > Tail. Tail = %d, Head = %d, Count = %d, returning %d resources\n",
                              (int)tail, (int)head, (int)count, (int)f);
            } else {
                f += count;
                KorDebugPrint(kTracePacket, "Tail >= Head. Tail = %d, Head = %d, Count = %d, returning %d resources\n",
                              (int)tail, (int)head, (int)count, (int)f);
            }
            result = (uint32_t)f;
            uint32_t index = head == 0 ? count - 1 : head - 1;
            for (uint32_t i = 0; i < result; ++i) {
                if (ring->BufferIndex[index] == KOR_TREMIX_NO_BUFFER) {
                    break;
                }
                _ReleaseBuffer(adapter, ring, index, queue);
                index = index == 0 ? count - 1 : index - 1;
            }
        }
    }
    *free = result;
    return KOR_SUCCESS;
}

void _KorTremixInstallPacketOperations(KorAdapter* /*adapter*/, KOR_ADAPTER_OPERATIONS& ops) {
    ops.TransmitDataOnQueue = _KorTremixTransmitDataOnQueue;
    ops.TransmitDataAndConfirmOnQueue = _KorTremixTransmitDataAndConfirmOnQueue;
    ops.TransmitDataAndDescriptorAndConfirmOnQueue = _KorTremixTransmitDataAndDescriptorAndConfirmOnQueue;
    ops.TransmitDescriptorOnQueue = _KorTremixTransmitDescriptorOnQueue;
    ops.TransmitDataAndDescriptorOnQueue = _KorTremixTransmitDataAndDescriptorOnQueue;
    ops.ReceiveDataOnQueue = _KorTremixReceiveDataOnQueue;
    ops.ReceiveDataAndDescriptorOnQueue = _KorTremixReceiveDataAndDescriptorOnQueue;
    ops.LoadPackets = _KorTremixLoadPackets;
    ops.TransmitPackets = _KorTremixTransmitPackets;
}
