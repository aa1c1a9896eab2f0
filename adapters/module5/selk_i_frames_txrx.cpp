// The 40-gigabit module's single-frame transmit and receive on the queues of selk_i_queues.cpp:
// data descriptors from the access layer's transmit buffers, the caller's own descriptors,
// the confirmation of a transmission, the receive of a completed descriptor with its frame
// information, and the receive filters such traffic needs (promiscuous modes, the MAC filter).
//
// A confirmed transmission gives back the transmit buffer of the descriptor it used (the
// descriptor before next to use), never another one.
#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "selk_i_bursts.h"
#include "selk_i_internal.h"
#include "selk_i_txrx.h"
#include "selk_i_tx_offloads.h"
#include "shared/selk_commands.h"

namespace {

constexpr uint32_t kTracePacket = 0x20000;
constexpr uint32_t kMinimumFree = 4;
constexpr uint32_t kReceiveSkips = 5;
constexpr uint32_t kExtendedTimeoutFactor = 10;
constexpr uint16_t kEtherTypeLldp = 0x88CC;
constexpr uint32_t kOptionEndOfPacket = 0x1;
constexpr uint32_t kOptionTag = 0x4;
constexpr uint32_t kInfoDone = 0x1;
constexpr uint32_t kInfoError = 0x1001;
constexpr uint32_t kPromiscuousUnicast = 0x1;
constexpr uint32_t kPromiscuousMulticast = 0x2;
constexpr uint32_t kPromiscuousBroadcast = 0x4;
constexpr uint16_t kMacFilterFlags = 0x0005;

struct SelkTxQueue {
    KorAdapter* Adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* Context = nullptr;
    KOR_SELK_QUEUE_CONTROL* Queue = nullptr;
};

KOR_STATUS _KorSelkResolveQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, bool transmit, SelkTxQueue* out) {
    if (!_KorSelkResolve(handle, &out->Adapter, &out->Context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_SELK_QUEUE_CONTROL* records = transmit ? out->Context->TxControl : out->Context->RxControl;
    const uint32_t count = transmit ? out->Context->TxQueueCount : out->Context->RxQueueCount;
    if (records == nullptr || queue >= count || records[queue].Ring == nullptr) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    out->Queue = &records[queue];
    return KOR_SUCCESS;
}

const KOR_TRANSMIT_BUFFER_ITEM& _KorSelkTxBuffer(KorAdapter* adapter, uint32_t index) {
    return static_cast<const KOR_TRANSMIT_BUFFER_ITEM*>(adapter->TransmitPool.Items)[index];
}

uint64_t _KorSelkDataCommand(KorAdapter* adapter, const uint32_t* options, uint16_t* tag) {
    const uint32_t method = _KorSelkTransmitMethod(adapter);
    uint64_t command = KOR_SELK_TX_CMD_ICRC;
    if (method == KOR_SELK_METHOD_DEFAULT || method == KOR_SELK_METHOD_DESCRIPTOR_WB) {
        command |= KOR_SELK_TX_CMD_RS;
    }
    if (options == nullptr) {
        return command | KOR_SELK_TX_CMD_EOP;
    }
    if ((*options & kOptionEndOfPacket) != 0) {
        command |= KOR_SELK_TX_CMD_EOP;
    }
    if ((*options & kOptionTag) != 0) {
        command |= KOR_SELK_TX_CMD_TAG;
        *tag = (uint16_t)(*options >> 16);
    }
    return command;
}

// Places the caller's descriptor (with the data in a transmit buffer) at next to use.
KOR_STATUS _KorSelkPlace(KOR_ADAPTER_HANDLE handle, uint32_t queue, const void* data, uint32_t size,
                         const uint64_t* descriptor) {
    if (descriptor == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    SelkTxQueue t;
    const KOR_STATUS resolved = _KorSelkResolveQueue(handle, queue, true, &t);
    if (resolved != KOR_SUCCESS) {
        return resolved;
    }
    KOR_SELK_QUEUE_CONTROL* q = t.Queue;
    uint64_t d[2] = {descriptor[0], descriptor[1]};
    const bool context = (d[1] & KOR_SELK_TX_TYPE_MASK) == KOR_SELK_TX_TYPE_CONTEXT;
    const bool withData = !context && data != nullptr;
    uint32_t free = 0;
    const KOR_STATUS counted = withData ? KorGetTransmitResourceCountLimited(handle, queue, &free)
                                        : KorGetTransmitDescriptorCountOnQueue(handle, queue, &free);
    if (counted != KOR_SUCCESS) {
        return counted;
    }
    q->FreeCount = free;
    if (free < kMinimumFree && !(free == kMinimumFree - 1 && (d[1] & KOR_SELK_TX_CMD_EOP) != 0)) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    uint32_t* entries = static_cast<uint32_t*>(q->PerDescriptor);
    if (withData) {
        if (size > t.Adapter->TransmitPool.BufferSize || size > KOR_SELK_TX_SIZE_MASK) {
            return KOR_INVALID_PARAMETER;
        }
        const uint32_t index = KorGetFreeTransmitBuffer(t.Adapter, queue);
        if (index == KOR_NO_TRANSMIT_BUFFER) {
            return KOR_RESOURCE_UNAVAILABLE;
        }
        if (entries[q->NextToUse] != KOR_NO_TRANSMIT_BUFFER) {
            KorReleaseTransmitBuffer(t.Adapter, &entries[q->NextToUse], queue);
        }
        entries[q->NextToUse] = index;
        const KOR_TRANSMIT_BUFFER_ITEM& buffer = _KorSelkTxBuffer(t.Adapter, index);
        memcpy(buffer.Mapping, data, size);
        d[0] = buffer.PhysicalAddress;
        d[1] = (d[1] & ~(KOR_SELK_TX_SIZE_MASK << KOR_SELK_TX_SIZE_SHIFT)) | ((uint64_t)size << KOR_SELK_TX_SIZE_SHIFT);
    }
    memcpy(q->Ring + q->NextToUse * KOR_SELK_TX_DESCRIPTOR_BYTES, d, sizeof(d));
    memcpy(q->SoftwareRing + q->NextToUse * KOR_SELK_TX_DESCRIPTOR_BYTES, d, sizeof(d));
    q->NextToUse = (q->NextToUse + 1) % q->DescriptorCount;
    if (!context) {
        _KorSelkWrite(t.Adapter, KOR_SELK_REG_TX_TAIL + 4 * queue, q->NextToUse);
    }
    return KOR_SUCCESS;
}

// Waits for the last placed descriptor to complete and gives its transmit buffer back.
KOR_STATUS _KorSelkConfirm(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t timeout) {
    SelkTxQueue t;
    const KOR_STATUS resolved = _KorSelkResolveQueue(handle, queue, true, &t);
    if (resolved != KOR_SUCCESS) {
        return resolved;
    }
    KOR_SELK_QUEUE_CONTROL* q = t.Queue;
    const uint32_t last = q->NextToUse == 0 ? q->DescriptorCount - 1 : q->NextToUse - 1;
    const uint32_t tail = _KorSelkReadOr(t.Adapter, KOR_SELK_REG_TX_TAIL + 4 * queue, 0);
    const bool headWb = _KorSelkTransmitMethod(t.Adapter) == KOR_SELK_METHOD_HEAD_WB;
    const uint64_t polls = (uint64_t)(timeout != 0 ? timeout : 1) * kExtendedTimeoutFactor;
    for (uint64_t i = 0;; ++i) {
        uint64_t word = 0;
        memcpy(&word, q->Ring + last * KOR_SELK_TX_DESCRIPTOR_BYTES + 8, sizeof(word));
        const bool done = headWb ? *q->HeadWb == tail : (word & KOR_SELK_TX_TYPE_MASK) == KOR_SELK_TX_TYPE_DONE;
        if (done) {
            break;
        }
        if (i == timeout) {
            KorDebugPrint(kTracePacket, "Basic time for waiting for packet has ended, switch to extended timeout.\n");
        }
        if (i + 1 >= polls) {
            return KOR_SELK_TX_NOT_CONFIRMED;
        }
        KorDelayMicroseconds(1);
    }
    uint32_t* entries = static_cast<uint32_t*>(q->PerDescriptor);
    if (entries[last] != KOR_NO_TRANSMIT_BUFFER) {
        KorReleaseTransmitBuffer(t.Adapter, &entries[last], queue);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkSlotTransmitDataAndDescriptor(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data, uint32_t size,
                                                 uint32_t*, void* descriptor) {
    return _KorSelkPlace(handle, queue, data, size, static_cast<const uint64_t*>(descriptor));
}

KOR_STATUS _KorSelkSlotTransmitDescriptor(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* descriptor) {
    return _KorSelkPlace(handle, queue, nullptr, 0, static_cast<const uint64_t*>(descriptor));
}

KOR_STATUS _KorSelkSlotTransmitDataAndDescriptorAndConfirm(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data,
                                                           uint32_t size, uint32_t timeout, uint32_t* options,
                                                           void* descriptor) {
    const KOR_STATUS status = _KorSelkSlotTransmitDataAndDescriptor(handle, queue, data, size, options, descriptor);
    return status != KOR_SUCCESS ? status : _KorSelkConfirm(handle, queue, timeout);
}

KOR_STATUS _KorSelkSlotTransmitData(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data, uint32_t size,
                                    uint32_t* options) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint16_t tag = 0;
    const uint64_t command = _KorSelkDataCommand(adapter, options, &tag);
    uint64_t descriptor[2] = {0, KOR_SELK_TX_TYPE_DATA | command | (uint64_t)tag << KOR_SELK_TX_TAG_SHIFT};
    uint64_t offloadContext[2] = {};
    if (_KorSelkTxOffloadFields(adapter, data, size, &descriptor[1], offloadContext) &&
        _KorSelkPlace(handle, queue, nullptr, 0, offloadContext) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to trensmit context descriptor.\n");
    }
    return _KorSelkPlace(handle, queue, data, size, descriptor);
}

KOR_STATUS _KorSelkSlotTransmitDataAndConfirm(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data, uint32_t size,
                                              uint32_t timeout, uint32_t* options) {
    const KOR_STATUS status = _KorSelkSlotTransmitData(handle, queue, data, size, options);
    return status != KOR_SUCCESS ? status : _KorSelkConfirm(handle, queue, timeout);
}

// The frame information of a completed receive descriptor.
uint32_t _KorSelkFrameInformation(uint64_t status, uint64_t first, bool longDescriptor, const uint8_t* d) {
    if ((status & KOR_SELK_RX_EOF) == 0) {
        return 0;
    }
    uint32_t info = (status & KOR_SELK_RX_ERROR) != 0 ? kInfoError : kInfoDone;
    if ((status & (1ull << 20)) != 0) {
        info = (info & 0xFF) | ((status & KOR_SELK_RX_ERROR) != 0 ? 0x3000 : 0x2000);
    }
    info |= (status & (1ull << 21)) != 0 ? 0x4000 : 0;
    info |= (status & (1ull << 22)) != 0 ? 0x40 : 0;
    info |= (status & (1ull << 23)) != 0 ? 0x20 : 0;
    info |= (status & (1ull << 24)) != 0 ? 0x8000 : 0;
    if ((status & KOR_SELK_RX_TAG_PRESENT) != 0) {
        const uint16_t tag = (uint16_t)(first >> 16);
        KorDebugPrint(kTracePacket, "Vlan packet is identified.  VLAN Tag = 0x%04X\n", tag);
        info |= (uint32_t)tag << 16;
    }
    if (longDescriptor && (d[16] & 1) != 0) {
        uint32_t word = 0;
        memcpy(&word, d + 20, sizeof(word));
        const uint16_t tag = (uint16_t)(word >> 16);
        KorDebugPrint(kTracePacket, "Vlan packet is identified.  VLAN Tag 2 = 0x%04X\n", tag);
        info = (info & 0xFFFF) | (uint32_t)tag << 16;
    }
    return info;
}

KOR_STATUS _KorSelkReceive(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* buffer, uint32_t* size, uint32_t* info,
                           void* descriptorOut) {
    KorDebugPrint(kTracePacket, "%s (RX Queue = %d)\n", "_KorSelkReceiveDataAndDescriptorOnQueue", queue);
    SelkTxQueue t;
    const KOR_STATUS resolved = _KorSelkResolveQueue(handle, queue, false, &t);
    if (resolved != KOR_SUCCESS) {
        return resolved;
    }
    KOR_SELK_QUEUE_CONTROL* q = t.Queue;
    const bool longDescriptor = q->DescriptorType == 1;
    const uint32_t bytes = longDescriptor ? KOR_SELK_RX_DESCRIPTOR_BYTES_LONG : KOR_SELK_RX_DESCRIPTOR_BYTES;
    const uint32_t descriptors = longDescriptor ? q->DescriptorCount / 2 : q->DescriptorCount;
    const uint32_t room = size != nullptr ? *size : 0;
    uint32_t maximum = 0;
    KorGetMaxFrameSize(handle, &maximum);
    for (uint32_t taken = 0; taken < kReceiveSkips; ++taken) {
        const uint32_t index = q->NextToClean;
        uint8_t* at = q->Ring + index * bytes;
        uint8_t d[KOR_SELK_RX_DESCRIPTOR_BYTES_LONG] = {};
        memcpy(d, at, bytes);
        uint64_t first = 0;
        uint64_t status = 0;
        memcpy(&first, d, sizeof(first));
        memcpy(&status, d + 8, sizeof(status));
        if ((status & KOR_SELK_RX_DONE) == 0) {
            KorDebugPrint(kTracePacket,
                          "_KorSelkReceiveDataAndDescriptorOnQueue: Resource not available.  Queue = %X\n", queue);
            KorDebugPrint(kTracePacket, "Descriptor Physical:  %08X'%08X\n", (uint32_t)(q->RingPhysical >> 32),
                          (uint32_t)q->RingPhysical);
            return KOR_RESOURCE_UNAVAILABLE;
        }
        if (info != nullptr) {
            *info = _KorSelkFrameInformation(status, first, longDescriptor, d);
        }
        const uint32_t bufferIndex = longDescriptor ? 2 * index : index;
        const uint8_t* frame = static_cast<uint8_t**>(q->PerDescriptor)[bufferIndex];
        const uint32_t length = (uint32_t)((status >> KOR_SELK_RX_LENGTH_SHIFT) & KOR_SELK_RX_LENGTH_MASK);
        uint16_t etherType = 0;
        if (length >= 14) {
            etherType = (uint16_t)(frame[12] << 8 | frame[13]);
        }
        if (buffer != nullptr && size != nullptr && room != 0) {
            uint32_t copied = room < length ? room : length;
            copied = maximum != 0 && copied > maximum ? maximum : copied;
            memcpy(buffer, frame, copied);
            *size = copied;
            KorDebugPrint(kTracePacket, "%d) Length of packet = %d\n", taken, length);
        } else if (size != nullptr) {
            *size = 0;
        }
        if (descriptorOut != nullptr) {
            memcpy(descriptorOut, d, bytes);
        }
        // The descriptor goes back to the device with its buffer.
        uint8_t fresh[KOR_SELK_RX_DESCRIPTOR_BYTES_LONG] = {};
        memcpy(fresh, &q->BufferPhysical[bufferIndex], sizeof(uint64_t));
        memcpy(at, fresh, bytes);
        _KorSelkWrite(t.Adapter, KOR_SELK_REG_RX_TAIL + 4 * queue, index);
        q->NextToClean = (index + 1) % descriptors;
        if (etherType != kEtherTypeLldp) {
            return KOR_SUCCESS;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkSlotReceiveData(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* buffer, uint32_t* size,
                                   uint32_t* info) {
    return _KorSelkReceive(handle, queue, buffer, size, info, nullptr);
}

KOR_STATUS _KorSelkSlotReceiveDataAndDescriptor(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* buffer, uint32_t* size,
                                                void* info, void* descriptor) {
    return _KorSelkReceive(handle, queue, buffer, size, static_cast<uint32_t*>(info), descriptor);
}

KOR_STATUS _KorSelkSlotSetPromiscuousMode(KOR_ADAPTER_HANDLE handle, uint32_t mode) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    selk_hw* hw = &context->Hw;
    const uint16_t seid = (uint16_t)context->MainVsiSeid;
    const KOR_STATUS owned = _KorSelkAcquireToolsAq(adapter, true);
    if (owned != KOR_SUCCESS) {
        return owned;
    }
    const char* failure = nullptr;
    if (selk_aq_set_vsi_broadcast(hw, seid, (mode & kPromiscuousBroadcast) != 0, nullptr) != SELK_SUCCESS) {
        failure = "_KorSelkSetPromiscueousMode: Failed to set/remove broadcast filters";
    } else if (selk_aq_set_vsi_unicast_promiscuous(hw, seid, (mode & kPromiscuousUnicast) != 0, nullptr, true) !=
               SELK_SUCCESS) {
        failure = "_KorSelkSetPromiscueousMode: Failed to set/remove unicast filters";
    } else if (selk_aq_set_vsi_multicast_promiscuous(hw, seid, (mode & kPromiscuousMulticast) != 0, nullptr) !=
               SELK_SUCCESS) {
        failure = "_KorSelkSetPromiscueousMode: Failed to set/remove multicast filters";
    }
    _KorSelkReleaseToolsAq(adapter);
    if (failure != nullptr) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s", failure);
        return KOR_AQ_COMMAND_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkSlotSetMacAddress(KOR_ADAPTER_HANDLE handle, uint32_t, const uint8_t* mac) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (mac == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    selk_macvlan_element element = {};
    memcpy(element.mac_addr, mac, sizeof(element.mac_addr));
    element.flags = kMacFilterFlags;
    const KOR_STATUS owned = _KorSelkAcquireToolsAq(adapter, true);
    if (owned != KOR_SUCCESS) {
        return owned;
    }
    const selk_status status =
        selk_aq_add_mac_vlan_filters(&context->Hw, (uint16_t)context->MainVsiSeid, &element, 1, nullptr);
    _KorSelkReleaseToolsAq(adapter);
    return status == SELK_SUCCESS ? KOR_SUCCESS : KOR_AQ_COMMAND_FAILED;
}

}  // namespace

void _KorSelkInstallFrameOperations(KOR_ADAPTER_OPERATIONS& ops) {
    ops.TransmitDataOnQueue = _KorSelkSlotTransmitData;
    ops.TransmitDataAndConfirmOnQueue = _KorSelkSlotTransmitDataAndConfirm;
    ops.TransmitDataAndDescriptorOnQueue = _KorSelkSlotTransmitDataAndDescriptor;
    ops.TransmitDataAndDescriptorAndConfirmOnQueue = _KorSelkSlotTransmitDataAndDescriptorAndConfirm;
    ops.TransmitDescriptorOnQueue = _KorSelkSlotTransmitDescriptor;
    ops.ReceiveDataOnQueue = _KorSelkSlotReceiveData;
    ops.ReceiveDataAndDescriptorOnQueue = _KorSelkSlotReceiveDataAndDescriptor;
    ops.SetPromiscuousMode = _KorSelkSlotSetPromiscuousMode;
    ops.SetMacAddress = _KorSelkSlotSetMacAddress;
    // The frame bursts (selk_i_bursts.cpp).
    _KorSelkInstallBurstOperations(ops);
}
