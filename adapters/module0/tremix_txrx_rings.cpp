// The gigabit module's transmit and receive rings: their allocation and release, queue
// selection and the queue records handed out, the descriptor types and resource-counting
// methods, the free and ready descriptor counts, the queue enables and the transmit and
// receive units with the receive filters the diagnostics set.
#include <cstring>

#include "kor_generic_services.h"
#include "kor_os_pci.h"
#include "kor_ops_logic.h"
#include "private/tremix_txrx.h"
#include "shared/gemlo_api.h"
#include "shared/gemlo_registers.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"

namespace {

constexpr uint32_t kTraceDma = 0x200000;
constexpr uint32_t kTraceRing = 0x20;
constexpr uint32_t kTraceType = 0x800;
constexpr uint32_t kTraceMethod = 0x18;

constexpr uint32_t kDefaultCountLarge = 512;  // MAC types 59 to 62
constexpr uint32_t kDefaultTxPool = 64;
constexpr uint32_t kDefaultTxFirstQueue = 32;
constexpr uint32_t kDefaultTxOtherQueue = 8;
constexpr uint32_t kDefaultRxFirstQueue = 64;
constexpr uint32_t kDefaultRxOtherQueue = 16;

constexpr uint32_t kRctlReceiveUnitBits = 0x801E;
constexpr uint32_t kRctlPromiscuousBits = 0x8018;
constexpr uint32_t kRctlStoreBad = 1u << 2;
constexpr uint32_t kRctlUnicast = 1u << 3;
constexpr uint32_t kRctlMulticast = 1u << 4;
constexpr uint32_t kRctlBroadcast = 1u << 15;
constexpr uint32_t kRegMrqc = 0x5818;
constexpr uint32_t kRegVmdqControl = 0x5800;
constexpr uint32_t kMrqcPoolsOn = 0x3;
constexpr uint32_t kRahValid = 1u << 31;
constexpr uint32_t kReceiveAddressEntries = 15;
constexpr uint32_t kRfctlExtendedStatus = 1u << 15;
constexpr uint16_t kDeviceNeedsHeadBit = 0xF0E0;

bool _IsLargeRingType(KOR_MAC_TYPE mac) { return _KorTremixIsIn(mac, 59, 62); }

uint32_t _RoundUp8(uint32_t count) { return (uint32_t)(((uint64_t)count + 7) & ~7ull); }

bool _IsDefaultCount(uint32_t count) { return count == 0 || count == 0xFFFFFFFF; }

void _FreeDma(KorAdapter* adapter, void* address) {
    if (address != nullptr) {
        _KorFreeDeviceDmaMemory(adapter, address, KOR_HERE);
    }
}

void _FreeTransmitRing(KorAdapter* adapter, KOR_TREMIX_TX_RING* ring) {
    if (ring->Ring != nullptr) {
        KorDebugPrint(kTraceRing, "Freeing TX descriptors.\n");
        _FreeDma(adapter, ring->Ring);
    }
    if (ring->HeadWriteback != nullptr) {
        KorDebugPrint(kTraceRing, "Freeing TX Head write-back memory.\n");
        _FreeDma(adapter, ring->HeadWriteback);
    }
    KOR_FREE(ring->BufferIndex);
    const uint32_t type = ring->DescriptorType;
    memset(ring, 0, sizeof(*ring));
    ring->DescriptorType = type;
}

KOR_STATUS _FreeReceiveQueue(KorAdapter* adapter, KOR_TREMIX_RX_RING* ring) {
    if (ring->Ring != nullptr) {
        KorDebugPrint(kTraceRing, "Freeing RX descriptors.\n");
        _FreeDma(adapter, ring->Ring);
    }
    if (ring->Buffer != nullptr) {
        KorDebugPrint(kTraceRing, "Freeing RX buffers.\n");
        for (uint32_t i = 0; i < ring->BufferCount; ++i) {
            _FreeDma(adapter, ring->Buffer[i]);
        }
    }
    KOR_FREE(ring->Buffer);
    KOR_FREE(ring->BufferPhysical);
    KOR_FREE(ring->Shadow);
    const uint32_t type = ring->DescriptorType;
    memset(ring, 0, sizeof(*ring));
    ring->DescriptorType = type;
    return KOR_SUCCESS;
}

uint32_t _DefaultTxCount(KOR_MAC_TYPE mac, uint32_t queue) {
    if (_IsLargeRingType(mac)) {
        return kDefaultCountLarge;
    }
    return queue == 0 ? kDefaultTxFirstQueue : kDefaultTxOtherQueue;
}

uint32_t _DefaultRxCount(KOR_MAC_TYPE mac, uint32_t queue) {
    if (_IsLargeRingType(mac)) {
        return kDefaultCountLarge;
    }
    return queue == 0 ? kDefaultRxFirstQueue : kDefaultRxOtherQueue;
}

void _OrRegister(KorAdapter* adapter, uint32_t offset, uint32_t set, uint32_t clear) {
    const uint32_t value = _KorTremixReadOr(adapter, offset, 0);
    _KorTremixWrite(adapter, offset, (value & ~clear) | set);
}

// ---- Slots ---------------------------------------------------------------------------------------

KOR_STATUS _KorTremixAllocateTransmitResources(KOR_ADAPTER_HANDLE h, uint32_t count, uint32_t /*unused*/) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_MAC_TYPE mac = adapter->MacType;
    if (adapter->TransmitPool.Items == nullptr) {
        const uint32_t buffers =
            _IsDefaultCount(count) ? (_IsLargeRingType(mac) ? kDefaultCountLarge : kDefaultTxPool) : count;
        const KOR_STATUS status =
            _KorAllocateTransmitBuffers(adapter, buffers, KOR_TREMIX_BUFFER_SIZE, KOR_TREMIX_RX_BUFFER_ALIGNMENT);
        if (status != KOR_SUCCESS && status != KOR_PARTIAL_ALLOCATION) {
            return status;
        }
    }
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t q = 0; q < context->TxQueueCount; ++q) {
        const uint32_t n = _IsDefaultCount(count) ? _DefaultTxCount(mac, q) : count;
        status = _KorTremixAllocateTransmitRing(adapter, _KorTremixTxRing(context, q), n);
    }
    return status;
}

KOR_STATUS _KorTremixAllocateReceiveSlot(KOR_ADAPTER_HANDLE h, uint32_t count, uint32_t /*unused*/) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return _KorTremixAllocateReceiveResources(adapter, 0, count);
}

KOR_STATUS _KorTremixFreeTransmitResources(KOR_ADAPTER_HANDLE h) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    for (uint32_t q = 0; q < context->TxQueueCount; ++q) {
        KOR_TREMIX_TX_RING* ring = _KorTremixTxRing(context, q);
        if (ring != nullptr) {
            _FreeTransmitRing(adapter, ring);
        }
    }
    return _KorFreeTransmitBuffers(adapter);
}

KOR_STATUS _KorTremixFreeReceiveResources(KOR_ADAPTER_HANDLE h) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->RxQueues == nullptr || context->RxQueueCount == 0) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t q = 0; q < context->RxQueueCount; ++q) {
        status = _FreeReceiveQueue(adapter, _KorTremixRxRing(context, q));
    }
    return status;
}

KOR_STATUS _KorTremixFreeReceiveResourcesPerQueue(KOR_ADAPTER_HANDLE h, uint32_t queue) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_RX_RING* ring = nullptr;
    const KOR_STATUS status = _KorTremixResolveRxRing(h, queue, &adapter, &ring);
    return status != KOR_SUCCESS ? status : _FreeReceiveQueue(adapter, ring);
}

uint32_t _KorTremixGetTransmitQueueCount(KOR_ADAPTER_HANDLE h) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(h);
    return context == nullptr ? 0 : context->TxQueueCount;
}

uint32_t _KorTremixGetReceiveQueueCount(KOR_ADAPTER_HANDLE h) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(h);
    return context == nullptr ? 0 : context->RxQueueCount;
}

uint32_t _KorTremixGetCurrentTxQueue(KOR_ADAPTER_HANDLE h) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(h);
    return context == nullptr ? 0 : context->CurrentTxQueue;
}

uint32_t _KorTremixGetCurrentRxQueue(KOR_ADAPTER_HANDLE h) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(h);
    return context == nullptr ? 0 : context->CurrentRxQueue;
}

KOR_STATUS _KorTremixSetCurrentTxQueue(KOR_ADAPTER_HANDLE h, uint32_t queue) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_TX_RING* ring = nullptr;
    const KOR_STATUS resolved = _KorTremixResolveTxRing(h, queue, &adapter, &ring);
    if (resolved != KOR_SUCCESS) {
        return resolved;
    }
    KOR_TREMIX_ADAPTER_INTERFACE* context = static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    context->CurrentTxQueue = queue;
    KOR_STATUS status = KOR_SUCCESS;
    if (context->TxQueueCount >= 2 && ring->Ring == nullptr) {
        status = KorAllocateTransmitResources(h, 0xFFFFFFFF, 0);
        if (status == KOR_SUCCESS) {
            _KorTremixSetupTransmitStructures(adapter, queue);
        }
    }
    const KOR_MAC_TYPE mac = adapter->MacType;
    if (mac >= 63) {
        _OrRegister(adapter, _KorTremixTxQueueBase(queue) + KOR_TREMIX_RING_CONTROL, KOR_TREMIX_QUEUE_ENABLE, 0);
    } else if (_KorTremixIsIn(mac, 20, 62)) {
        const bool gqz = mac == 51;
        _OrRegister(adapter, _KorTremixTxArbitration(queue), KOR_TREMIX_TX_ARBITRATION_ENABLE | (gqz ? 1u : 0u),
                    gqz ? 2u : 0u);
    }
    return status;
}

KOR_STATUS _KorTremixSetCurrentRxQueue(KOR_ADAPTER_HANDLE h, uint32_t queue) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_RX_RING* ring = nullptr;
    const KOR_STATUS resolved = _KorTremixResolveRxRing(h, queue, &adapter, &ring);
    if (resolved != KOR_SUCCESS) {
        return resolved;
    }
    KOR_TREMIX_ADAPTER_INTERFACE* context = static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    context->CurrentRxQueue = queue;
    KOR_STATUS status = KOR_SUCCESS;
    if (context->RxQueueCount >= 2 && ring->Ring == nullptr) {
        status = _KorTremixAllocateReceiveResources(adapter, queue, 0xFFFFFFFF);
        if (status == KOR_SUCCESS) {
            _KorTremixSetupReceiveStructuresPerQueue(adapter, ring, queue);
        }
    }
    return status;
}

// The descriptor count of the current ring; 0xC86A2014 when there is none.
template <typename Ring>
KOR_STATUS _CurrentCount(KOR_STATUS resolved, const Ring* ring, uint32_t* count) {
    if (resolved == KOR_INVALID_ADAPTER_HANDLE) {
        return resolved;
    }
    if (ring == nullptr) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    *count = ring->Count;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixGetTransmitDescriptorCount(KOR_ADAPTER_HANDLE h, uint32_t* count) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_TX_RING* ring = nullptr;
    const KOR_STATUS resolved = _KorTremixResolveTxRing(h, KOR_TREMIX_CURRENT_QUEUE, &adapter, &ring);
    return _CurrentCount(resolved, ring, count);
}

KOR_STATUS _KorTremixGetRxResourceAllocationAmount(KOR_ADAPTER_HANDLE h, uint32_t* count) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_RX_RING* ring = nullptr;
    const KOR_STATUS resolved = _KorTremixResolveRxRing(h, KOR_TREMIX_CURRENT_QUEUE, &adapter, &ring);
    return _CurrentCount(resolved, ring, count);
}

// The queue-information slots copy the record of the direction they name: the transmit
// slots a transmit ring, the receive slots a receive ring.
template <typename Ring>
KOR_STATUS _CopyRecord(KOR_STATUS resolved, const Ring* ring, void* out) {
    if (resolved != KOR_SUCCESS || out == nullptr || ring == nullptr) {
        return resolved != KOR_SUCCESS ? resolved : KOR_INVALID_PARAMETER;
    }
    memcpy(out, ring, sizeof(*ring));
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixGetTransmitQueueInfo(KOR_ADAPTER_HANDLE h, void* out) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_TX_RING* ring = nullptr;
    const KOR_STATUS resolved = _KorTremixResolveTxRing(h, KOR_TREMIX_CURRENT_QUEUE, &adapter, &ring);
    return _CopyRecord(resolved, ring, out);
}

KOR_STATUS _KorTremixGetReceiveQueueInfo(KOR_ADAPTER_HANDLE h, void* out) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_RX_RING* ring = nullptr;
    const KOR_STATUS resolved = _KorTremixResolveRxRing(h, KOR_TREMIX_CURRENT_QUEUE, &adapter, &ring);
    return _CopyRecord(resolved, ring, out);
}

KOR_STATUS _KorTremixSetTransmitQueueInfo(KOR_ADAPTER_HANDLE h, uint32_t queue, void* out, uint32_t /*unused*/) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_TX_RING* ring = nullptr;
    const KOR_STATUS resolved = _KorTremixResolveTxRing(h, queue, &adapter, &ring);
    return _CopyRecord(resolved, ring, out);
}

KOR_STATUS _KorTremixSetReceiveQueueInfo(KOR_ADAPTER_HANDLE h, uint32_t queue, void* out, uint32_t /*unused*/) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_RX_RING* ring = nullptr;
    const KOR_STATUS resolved = _KorTremixResolveRxRing(h, queue, &adapter, &ring);
    return _CopyRecord(resolved, ring, out);
}

KOR_STATUS _KorTremixSetTxDescriptorType(KOR_ADAPTER_HANDLE h, uint32_t type) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (adapter->MacType < 20) {
        return KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
    }
    if (type > 1) {
        return KOR_INVALID_PARAMETER;
    }
    for (uint32_t q = 0; q < context->TxQueueCount; ++q) {
        KOR_TREMIX_TX_RING* ring = _KorTremixTxRing(context, q);
        if (ring->DescriptorType != type) {
            ring->DescriptorType = type;
            KorDebugPrint(kTraceType, "Setting TX descriptor type %d\n", (int)type);
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixSetRxDescriptorType(KOR_ADAPTER_HANDLE h, uint32_t type) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_MAC_TYPE mac = adapter->MacType;
    if (mac < 20) {
        return KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
    }
    if (type > 1) {
        return KOR_INVALID_PARAMETER;
    }
    for (uint32_t q = 0; q < context->RxQueueCount; ++q) {
        KOR_TREMIX_RX_RING* ring = _KorTremixRxRing(context, q);
        if (ring->DescriptorType == type) {
            continue;
        }
        ring->DescriptorType = type;
        if (_KorTremixIsIn(mac, 20, 62)) {
            _OrRegister(adapter, GEMLO_RFCTL, type == 1 ? kRfctlExtendedStatus : 0,
                        type == 1 ? 0 : kRfctlExtendedStatus);
        }
        if (ring->Ring != nullptr) {
            _KorTremixSetupReceiveStructuresPerQueue(adapter, ring, q);
        }
    }
    return KOR_SUCCESS;
}

uint32_t _KorTremixGetTxDescriptorType(KOR_ADAPTER_HANDLE h) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context) || adapter->MacType < 20) {
        return 0;
    }
    const KOR_TREMIX_TX_RING* ring = _KorTremixTxRing(context, context->CurrentTxQueue);
    return ring == nullptr ? 0 : ring->DescriptorType;
}

uint32_t _KorTremixGetRxDescriptorType(KOR_ADAPTER_HANDLE h) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context) || adapter->MacType < 20) {
        return 0;
    }
    const KOR_TREMIX_RX_RING* ring = _KorTremixRxRing(context, context->CurrentRxQueue);
    return ring == nullptr ? 0 : ring->DescriptorType;
}

KOR_STATUS _KorTremixSetResourceCalculationMethod(KOR_ADAPTER_HANDLE h, uint32_t method, bool transmit) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const char* direction = transmit ? "transmit" : "receive";
    switch (method) {
    case KOR_TREMIX_METHOD_DEFAULT:
        KorDebugPrint(kTraceMethod, "Setting %s resource calculation method to default\n", direction);
        break;
    case KOR_TREMIX_METHOD_WRITEBACK:
        KorDebugPrint(kTraceMethod, "Setting %s resource calculation method to writeback\n", direction);
        break;
    case KOR_TREMIX_METHOD_HEAD_TAIL:
        KorDebugPrint(kTraceMethod, "Setting %s resource calculation method to head/tail math\n", direction);
        break;
    case KOR_TREMIX_METHOD_HEAD_WRITEBACK:
        if (!transmit || adapter->MacType < 63) {
            return KOR_INVALID_PARAMETER;
        }
        KorDebugPrint(kTraceMethod, "Setting transmit resource calculation method to head writeback\n");
        break;
    default: return KOR_INVALID_PARAMETER;
    }
    adapter->TxResourceCounting[transmit ? 0 : 1] = method;
    return KOR_SUCCESS;
}

uint32_t _KorTremixGetResourceCalculationMethod(KOR_ADAPTER_HANDLE h, bool transmit) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return 0;
    }
    return transmit && adapter->MacType >= 63 ? 7 : 3;
}

KOR_STATUS _KorTremixGetTransmitDescriptorCountOnQueue(KOR_ADAPTER_HANDLE h, uint32_t queue, uint32_t* free) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return _KorTremixFreeTransmitDescriptors(adapter, queue, free);
}

KOR_STATUS _KorTremixGetReceiveResourceCountOnQueue(KOR_ADAPTER_HANDLE h, uint32_t queue, uint32_t* ready) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_RX_RING* ring = nullptr;
    const KOR_STATUS resolved = _KorTremixResolveRxRing(h, queue, &adapter, &ring);
    if (resolved != KOR_SUCCESS || ready == nullptr) {
        return resolved != KOR_SUCCESS ? resolved : KOR_INVALID_PARAMETER;
    }
    if (ring->Ring == nullptr || ring->Count == 0) {
        *ready = 0;
        return KOR_SUCCESS;
    }
    uint32_t count = 0;
    if (_KorTremixRxMethod(adapter) == KOR_TREMIX_METHOD_HEAD_TAIL) {
        const uint32_t head = _KorTremixReadOr(adapter, ring->HeadRegister, 0);
        const uint32_t tail = _KorTremixReadOr(adapter, ring->TailRegister, 0);
        count = head - tail + (tail >= head ? ring->Count : 0);
    } else {
        // Legacy descriptors show done in byte 12, advanced write-backs in byte 8.
        const uint32_t doneByte = ring->DescriptorType == 0 ? 12 : 8;
        uint32_t index = ring->NextToClean;
        while (count < ring->Count) {
            uint8_t local[KOR_TREMIX_DESCRIPTOR_SIZE];
            const uint8_t* d = static_cast<const uint8_t*>(
                KorCopyRxBufferToUser(ring->Ring + (size_t)index * KOR_TREMIX_DESCRIPTOR_SIZE, local, 0, false));
            if ((d[doneByte] & 1) == 0) {
                break;
            }
            ++count;
            index = index + 1 == ring->Count ? 0 : index + 1;
        }
    }
    ring->ReadyCount = count;
    *ready = count;
    return KOR_SUCCESS;
}

bool _KorTremixGetQueueEnableStatus(KOR_ADAPTER_HANDLE h, uint32_t queue, uint32_t transmit) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return false;
    }
    const KOR_MAC_TYPE mac = adapter->MacType;
    if (transmit != 0) {
        if (mac >= 63) {
            return (_KorTremixReadOr(adapter, _KorTremixTxQueueBase(queue) + KOR_TREMIX_RING_CONTROL, 0) &
                    KOR_TREMIX_QUEUE_ENABLE) != 0;
        }
        if (_KorTremixIsHub(mac)) {
            return (_KorTremixReadOr(adapter, _KorTremixTxArbitration(queue), 0) & KOR_TREMIX_TX_ARBITRATION_ENABLE) !=
                   0;
        }
        return queue == 0;
    }
    if (mac >= 63) {
        return (_KorTremixReadOr(adapter, _KorTremixRxQueueBase(queue) + KOR_TREMIX_RING_CONTROL, 0) &
                KOR_TREMIX_QUEUE_ENABLE) != 0;
    }
    if (queue == 0) {
        return true;
    }
    return mac == 52 && (_KorTremixReadOr(adapter, kRegMrqc, 0) & 0x3) != 0;
}

KOR_STATUS _KorTremixDisableReceiveQueue(KOR_ADAPTER_HANDLE h, uint32_t queue) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (queue >= context->RxQueueCount || adapter->MacType < 63) {
        return KOR_INVALID_PARAMETER;
    }
    _OrRegister(adapter, _KorTremixRxQueueBase(queue) + KOR_TREMIX_RING_CONTROL, 0, KOR_TREMIX_QUEUE_ENABLE);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixSetTransmitUnit(KOR_ADAPTER_HANDLE h, uint8_t on) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    _OrRegister(adapter, GEMLO_TCTL, on != 0 ? GEMLO_TCTL_EN : 0, on != 0 ? 0 : GEMLO_TCTL_EN);
    if (on != 0) {
        (void)_KorTremixSetCurrentTxQueue(h, context->CurrentTxQueue);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixSetReceiveUnit(KOR_ADAPTER_HANDLE h, uint8_t on) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_MAC_TYPE mac = adapter->MacType;
    uint32_t rctl = _KorTremixReadOr(adapter, GEMLO_RCTL, 0);
    const uint32_t rah0 = GEMLO_RAL_BASE + 4;
    const uint32_t queue0Tail = _KorTremixRxQueueBase(0) + KOR_TREMIX_RING_TAIL;
    if (on != 0) {
        rctl |= kRctlReceiveUnitBits;
        if (mac >= 64 && (_KorTremixReadOr(adapter, kRegMrqc, 0) & kMrqcPoolsOn) == kMrqcPoolsOn) {
            KorDebugPrint(KOR_TREMIX_TRACE_FRAME,
                          "VMDq is set. Disabling promiscuious modes unicast, multicast, and broadcast in RCTL "
                          "register\n");
            rctl &= ~kRctlPromiscuousBits;
        }
        _KorTremixWrite(adapter, GEMLO_RCTL, rctl);
        if (mac == 66 && context->Hw.mac.emulation_platform != 0) {
            KorDelayMilliseconds(500);
            const KOR_TREMIX_RX_RING* ring = _KorTremixRxRing(context, 0);
            _KorTremixWrite(adapter, queue0Tail, ring != nullptr && ring->Count != 0 ? ring->Count - 1 : 0);
        }
        _OrRegister(adapter, rah0, kRahValid, 0);
        if (mac >= 63) {
            _KorTremixWrite(adapter, queue0Tail, _KorTremixReadOr(adapter, queue0Tail, 0));
        }
    } else {
        _KorTremixWrite(adapter, GEMLO_RCTL, rctl & ~kRctlReceiveUnitBits);
        for (uint32_t i = 0; i < kReceiveAddressEntries; ++i) {
            _OrRegister(adapter, rah0 + 8 * i, 0, kRahValid);
        }
        _KorTremixWrite(adapter, kRegVmdqControl, 0);
    }
    if (adapter->VendorInformation.DeviceId == kDeviceNeedsHeadBit) {
        _OrRegister(adapter, _KorTremixRxQueueBase(0) + 0x14, 0, 1u << 12);
    }
    return KOR_SUCCESS;
}

bool _KorTremixSetStoreBadPackets(KOR_ADAPTER_HANDLE h, uint8_t on) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return false;
    }
    _OrRegister(adapter, GEMLO_RCTL, on != 0 ? kRctlStoreBad : 0, on != 0 ? 0 : kRctlStoreBad);
    return false;  // status 0
}

KOR_STATUS _KorTremixSetPromiscuousMode(KOR_ADAPTER_HANDLE h, uint32_t flags) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t set = 0;
    set |= (flags & 4) != 0 ? kRctlBroadcast : 0;
    set |= (flags & 2) != 0 ? kRctlMulticast : 0;
    set |= (flags & 1) != 0 ? kRctlUnicast : 0;
    _OrRegister(adapter, GEMLO_RCTL, set, kRctlUnicast | kRctlMulticast | kRctlBroadcast);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixSetReceiveAddress(KOR_ADAPTER_HANDLE h, const uint8_t* address, uint32_t index) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    (void)gemlo_rar_set(&context->Hw, address, index);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixGetQueueConfiguration(KOR_ADAPTER_HANDLE h, uint32_t* pools, uint32_t* second, uint8_t* flag) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    struct Row {
        KOR_MAC_TYPE mac;
        uint32_t pools;
        uint32_t second;
        uint8_t flag;
    };
    static constexpr Row kRows[] = {{52, 2, 2, 0}, {63, 4, 1, 1}, {64, 8, 2, 0},
                                    {66, 8, 1, 1}, {67, 8, 1, 1}, {69, 8, 1, 1}};
    Row answer = {0, 1, 1, 1};
    for (const Row& row : kRows) {
        if (row.mac == adapter->MacType) {
            answer = row;
        }
    }
    if (pools != nullptr) {
        *pools = answer.pools;
    }
    if (second != nullptr) {
        *second = answer.second;
    }
    if (flag != nullptr) {
        *flag = answer.flag;
    }
    return KOR_SUCCESS;
}

}  // namespace

// ---- Ring records -------------------------------------------------------------------------------

KOR_TREMIX_TX_RING* _KorTremixTxRing(KOR_TREMIX_ADAPTER_INTERFACE* context, uint32_t queue) {
    if (context == nullptr || context->TxQueues == nullptr || queue >= context->TxQueueCount) {
        return nullptr;
    }
    return reinterpret_cast<KOR_TREMIX_TX_RING*>(&context->TxQueues[queue]);
}

KOR_TREMIX_RX_RING* _KorTremixRxRing(KOR_TREMIX_ADAPTER_INTERFACE* context, uint32_t queue) {
    if (context == nullptr || context->RxQueues == nullptr || queue >= context->RxQueueCount) {
        return nullptr;
    }
    return reinterpret_cast<KOR_TREMIX_RX_RING*>(&context->RxQueues[queue]);
}

namespace {

template <typename Ring, typename Find>
KOR_STATUS _ResolveRing(KOR_ADAPTER_HANDLE handle, uint32_t queue, KorAdapter** adapter, Ring** ring, Find find,
                        uint32_t KOR_TREMIX_ADAPTER_INTERFACE::*current) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    *ring = nullptr;
    if (!_KorTremixResolve(handle, adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    *ring = find(context, queue == KOR_TREMIX_CURRENT_QUEUE ? context->*current : queue);
    return *ring == nullptr ? KOR_INVALID_PARAMETER : KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorTremixResolveTxRing(KOR_ADAPTER_HANDLE handle, uint32_t queue, KorAdapter** adapter,
                                   KOR_TREMIX_TX_RING** ring) {
    return _ResolveRing(handle, queue, adapter, ring, _KorTremixTxRing, &KOR_TREMIX_ADAPTER_INTERFACE::CurrentTxQueue);
}

KOR_STATUS _KorTremixResolveRxRing(KOR_ADAPTER_HANDLE handle, uint32_t queue, KorAdapter** adapter,
                                   KOR_TREMIX_RX_RING** ring) {
    return _ResolveRing(handle, queue, adapter, ring, _KorTremixRxRing, &KOR_TREMIX_ADAPTER_INTERFACE::CurrentRxQueue);
}

uint32_t _KorTremixTxMethod(const KorAdapter* adapter) { return adapter->TxResourceCounting[0]; }
uint32_t _KorTremixRxMethod(const KorAdapter* adapter) { return adapter->TxResourceCounting[1]; }

KOR_STATUS _KorTremixAllocateTransmitRing(KorAdapter* adapter, KOR_TREMIX_TX_RING* ring, uint32_t count) {
    if (ring == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    bool failed = false;
    if (ring->Ring == nullptr) {
        KorDebugPrint(kTraceDma, "KorTremixAllocateTransmitResources: AllocationAmount is %d", (int)count);
        const uint32_t rounded = _RoundUp8(count);
        if (rounded == 0 || rounded > UINT32_MAX / KOR_TREMIX_DESCRIPTOR_SIZE) {
            KorDebugPrint(kTraceRing, "TX descriptor count is zero - skipping allocation.\n");
            return KOR_RESOURCE_ALLOCATION_FAILED;
        }
        ring->Count = rounded;
        ring->Ring = static_cast<uint8_t*>(_KorAllocateDeviceDmaMemory(
            adapter, rounded * KOR_TREMIX_DESCRIPTOR_SIZE, KOR_TREMIX_RING_ALIGNMENT, &ring->RingPhysical, KOR_HERE));
        if (ring->Ring == nullptr) {
            failed = true;
        } else {
            KorDebugPrint(kTraceRing, "TX descriptor ring at physical addr: 0x%08X'%08X\n",
                          (uint32_t)(ring->RingPhysical >> 32), (uint32_t)ring->RingPhysical);
            ring->BufferIndex = static_cast<uint32_t*>(KOR_ALLOCATE((size_t)rounded * sizeof(uint32_t)));
            if (ring->BufferIndex == nullptr) {
                failed = true;
            } else {
                for (uint32_t i = 0; i < rounded; ++i) {
                    ring->BufferIndex[i] = KOR_TREMIX_NO_BUFFER;
                }
            }
        }
    }
    if (!failed && adapter->MacType >= 63 && ring->HeadWriteback == nullptr) {
        ring->HeadWriteback = static_cast<uint32_t*>(_KorAllocateDeviceDmaMemory(
            adapter, sizeof(uint32_t), KOR_TREMIX_HEAD_WRITEBACK_ALIGNMENT, &ring->HeadWritebackPhysical, KOR_HERE));
        if (ring->HeadWriteback == nullptr) {
            failed = true;
        } else {
            KorDebugPrint(kTraceRing, "TX head writeback at physical addr: 0x%08X'%08X\n",
                          (uint32_t)(ring->HeadWritebackPhysical >> 32), (uint32_t)ring->HeadWritebackPhysical);
        }
    }
    if (failed) {
        _FreeTransmitRing(adapter, ring);
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixAllocateReceiveResources(KorAdapter* adapter, uint32_t queue, uint32_t count) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    KOR_TREMIX_RX_RING* ring = _KorTremixRxRing(context, queue);
    if (ring == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t n = _IsDefaultCount(count) ? _DefaultRxCount(adapter->MacType, queue) : count;
    bool failed = false;
    if (ring->Ring == nullptr) {
        const uint32_t rounded = _RoundUp8(n);
        if (rounded == 0 || rounded > UINT32_MAX / KOR_TREMIX_DESCRIPTOR_SIZE) {
            KorDebugPrint(kTraceRing, "RX descriptor count is zero - skipping allocation.\n");
            return KOR_RESOURCE_ALLOCATION_FAILED;
        }
        ring->Count = rounded;
        const uint32_t bytes = rounded * KOR_TREMIX_DESCRIPTOR_SIZE;
        ring->Ring = static_cast<uint8_t*>(
            _KorAllocateDeviceDmaMemory(adapter, bytes, KOR_TREMIX_RING_ALIGNMENT, &ring->RingPhysical, KOR_HERE));
        if (ring->Ring == nullptr) {
            failed = true;
        } else {
            KorDebugPrint(kTraceRing, "RX descriptor ring at physical addr: 0x%08X'%08X\n",
                          (uint32_t)(ring->RingPhysical >> 32), (uint32_t)ring->RingPhysical);
            ring->Shadow = static_cast<uint8_t*>(KOR_ALLOCATE(bytes));
            if (ring->Shadow == nullptr) {
                failed = true;
            } else {
                memset(ring->Shadow, 0, bytes);
            }
        }
    }
    if (!failed && ring->Buffer == nullptr) {
        ring->BufferPhysical = static_cast<uint64_t*>(KOR_ALLOCATE((size_t)ring->Count * sizeof(uint64_t)));
        ring->Buffer = static_cast<uint8_t**>(KOR_ALLOCATE((size_t)ring->Count * sizeof(uint8_t*)));
        if (ring->BufferPhysical == nullptr || ring->Buffer == nullptr) {
            failed = true;
        } else {
            memset(ring->BufferPhysical, 0, (size_t)ring->Count * sizeof(uint64_t));
            memset(ring->Buffer, 0, (size_t)ring->Count * sizeof(uint8_t*));
            ring->BufferCount = ring->Count;
            uint32_t size = KorGetMaximumDmaAllocationSize();
            size = size < KOR_TREMIX_BUFFER_SIZE ? size : KOR_TREMIX_BUFFER_SIZE;
            for (uint32_t i = 0; i < ring->BufferCount && !failed; ++i) {
                ring->Buffer[i] = static_cast<uint8_t*>(_KorAllocateDeviceDmaMemory(
                    adapter, size, KOR_TREMIX_RX_BUFFER_ALIGNMENT, &ring->BufferPhysical[i], KOR_HERE));
                if (ring->Buffer[i] == nullptr) {
                    KorDebugPrint(kTraceRing, "_KorTremixAllocateReceiveResources: Rx Buffer Alloc Failed\n");
                    failed = true;
                } else {
                    memset(ring->Buffer[i], 0, size);
                }
            }
        }
    }
    if (failed) {
        (void)_FreeReceiveQueue(adapter, ring);
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    return KOR_SUCCESS;
}

void _KorTremixFreeAllRings(KorAdapter* adapter) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr) {
        return;
    }
    for (uint32_t q = 0; q < context->TxQueueCount; ++q) {
        KOR_TREMIX_TX_RING* ring = _KorTremixTxRing(context, q);
        if (ring != nullptr) {
            _FreeTransmitRing(adapter, ring);
        }
    }
    for (uint32_t q = 0; q < context->RxQueueCount; ++q) {
        KOR_TREMIX_RX_RING* ring = _KorTremixRxRing(context, q);
        if (ring != nullptr) {
            (void)_FreeReceiveQueue(adapter, ring);
        }
    }
    if (adapter->TransmitPool.Items != nullptr) {
        (void)_KorFreeTransmitBuffers(adapter);
    }
}

void _KorTremixResetTransmitBookkeeping(KorAdapter* adapter) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    (void)KorResetTransmitBuffers(adapter);
    for (uint32_t q = 0; context != nullptr && q < context->TxQueueCount; ++q) {
        KOR_TREMIX_TX_RING* ring = _KorTremixTxRing(context, q);
        for (uint32_t i = 0; ring != nullptr && ring->BufferIndex != nullptr && i < ring->Count; ++i) {
            ring->BufferIndex[i] = KOR_TREMIX_NO_BUFFER;
        }
    }
}

void _KorTremixInstallRingOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops) {
    const KOR_MAC_TYPE mac = adapter->MacType;
    ops.AllocateTransmitResources = _KorTremixAllocateTransmitResources;
    ops.AllocateReceiveResources = _KorTremixAllocateReceiveSlot;
    ops.FreeTransmitResources = _KorTremixFreeTransmitResources;
    ops.FreeReceiveResources = _KorTremixFreeReceiveResources;
    ops.FreeReceiveResourcesPerQueue = _KorTremixFreeReceiveResourcesPerQueue;
    ops.DisableReceiveQueue = _KorTremixDisableReceiveQueue;
    ops.SetTransmitUnit = _KorTremixSetTransmitUnit;
    ops.SetReceiveUnit = _KorTremixSetReceiveUnit;
    ops.GetTransmitQueueCount = _KorTremixGetTransmitQueueCount;
    ops.GetReceiveQueueCount = _KorTremixGetReceiveQueueCount;
    ops.GetCurrentTxQueue = _KorTremixGetCurrentTxQueue;
    ops.GetCurrentRxQueue = _KorTremixGetCurrentRxQueue;
    ops.SetCurrentTxQueue = _KorTremixSetCurrentTxQueue;
    ops.SetCurrentRxQueue = _KorTremixSetCurrentRxQueue;
    ops.GetTransmitDescriptorCount = _KorTremixGetTransmitDescriptorCount;
    ops.GetRxResourceAllocationAmount = _KorTremixGetRxResourceAllocationAmount;
    ops.GetTransmitQueueInfo = _KorTremixGetTransmitQueueInfo;
    ops.GetReceiveQueueInfo = _KorTremixGetReceiveQueueInfo;
    ops.SetTransmitQueueInfo = _KorTremixSetTransmitQueueInfo;
    ops.SetReceiveQueueInfo = _KorTremixSetReceiveQueueInfo;
    ops.SetTxDescriptorType = _KorTremixSetTxDescriptorType;
    ops.SetRxDescriptorType = _KorTremixSetRxDescriptorType;
    ops.GetTxDescriptorType = _KorTremixGetTxDescriptorType;
    ops.GetRxDescriptorType = _KorTremixGetRxDescriptorType;
    ops.SetResourceCalculationMethod = _KorTremixSetResourceCalculationMethod;
    ops.GetResourceCalculationMethod = _KorTremixGetResourceCalculationMethod;
    ops.GetTransmitDescriptorCountOnQueue = _KorTremixGetTransmitDescriptorCountOnQueue;
    ops.GetReceiveResourceCountOnQueue = _KorTremixGetReceiveResourceCountOnQueue;
    ops.GetQueueEnableStatus = _KorTremixGetQueueEnableStatus;
    ops.SetStoreBadPackets = _KorTremixSetStoreBadPackets;
    ops.SetPromiscuousMode = _KorTremixSetPromiscuousMode;
    ops.SetReceiveAddress = _KorTremixSetReceiveAddress;
    if (mac > 51) {
        ops.GetQueueConfiguration = _KorTremixGetQueueConfiguration;
    }
}
