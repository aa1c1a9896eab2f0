// The register set-up of one transmit or receive queue from its ring record: the descriptor
// ring's base, length, head and tail, the head write-back word, the receive buffers in the
// descriptors, and the receive control of the queue. Start and queue selection run it.
#include <cstring>

#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "private/tremix_txrx.h"
#include "shared/gemlo_registers.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"

namespace {

constexpr uint32_t kTraceSetup = 0x20;
constexpr uint32_t kRctlReceiverEnable = 1u << 1;
constexpr uint32_t kRctlDescriptorMinimum = 0x3u << 10;
constexpr uint32_t kRfctlExtendedStatus = 1u << 15;
constexpr uint32_t kHeadWritebackEnable = 1;
// Receive registers MAC type 1 clears after a ring set-up.
constexpr uint32_t kGqcClearedAfterRx[] = {0x2900, 0x2904, 0x2908, 0x2910, 0x2918};

void _Or(KorAdapter* adapter, uint32_t offset, uint32_t set, uint32_t clear) {
    const uint32_t value = _KorTremixReadOr(adapter, offset, 0);
    _KorTremixWrite(adapter, offset, (value & ~clear) | set);
}

bool _IsVirtualFunction(const KorAdapter* adapter) { return adapter->MacType == 65 || adapter->MacType == 68; }

void _WriteRing(KorAdapter* adapter, uint32_t base, uint64_t physical, uint32_t count) {
    _KorTremixWrite(adapter, base + KOR_TREMIX_RING_BASE_LOW, (uint32_t)physical);
    _KorTremixWrite(adapter, base + KOR_TREMIX_RING_BASE_HIGH, (uint32_t)(physical >> 32));
    _KorTremixWrite(adapter, base + KOR_TREMIX_RING_LENGTH, count * KOR_TREMIX_DESCRIPTOR_SIZE);
}

void _PutReceiveBuffer(KorAdapter* adapter, KOR_TREMIX_RX_RING* ring, uint32_t index, bool log) {
    const uint64_t physical = ring->BufferPhysical[index];
    uint32_t d[4] = {(uint32_t)physical, (uint32_t)(physical >> 32), 0, 0};
    if (adapter->MacType > 62 && ring->DescriptorType == 1) {
        d[2] = d[0];
        d[3] = d[1];
    }
    if (log) {
        KorDebugPrint(kTraceSetup, "Setup: setting desc %d buffer address to 0x%08x'%08x\n", (int)index, d[1], d[0]);
    }
    (void)KorCopyUserToTxBuffer(ring->Ring + (size_t)index * KOR_TREMIX_DESCRIPTOR_SIZE, d, 0, false);
}

}  // namespace

void _KorTremixSetupTransmitStructures(KorAdapter* adapter, uint32_t queue) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    KOR_TREMIX_TX_RING* ring = _KorTremixTxRing(context, queue);
    if (ring == nullptr || ring->Ring == nullptr) {
        return;
    }
    memset(ring->Ring, 0, (size_t)ring->Count * KOR_TREMIX_DESCRIPTOR_SIZE);
    ring->NextToUse = 0;
    ring->FreeResources = ring->Count;
    for (uint32_t i = 0; ring->BufferIndex != nullptr && i < ring->Count; ++i) {
        ring->BufferIndex[i] = KOR_TREMIX_NO_BUFFER;
    }
    const uint32_t base = _KorTremixTxQueueBase(queue);
    const bool gqc = adapter->MacType == 1;
    ring->HeadRegister = gqc ? KOR_TREMIX_GQC_TX_HEAD : base + KOR_TREMIX_RING_HEAD;
    ring->TailRegister = gqc ? KOR_TREMIX_GQC_TX_TAIL : base + KOR_TREMIX_RING_TAIL;
    _WriteRing(adapter, base, ring->RingPhysical, ring->Count);
    _KorTremixWrite(adapter, ring->HeadRegister, 0);
    _KorTremixWrite(adapter, ring->TailRegister, 0);
    if (adapter->MacType > 62 && _KorTremixTxMethod(adapter) == KOR_TREMIX_METHOD_HEAD_WRITEBACK &&
        ring->HeadWriteback != nullptr) {
        KorDebugPrint(kTraceSetup, "Turning on head write-back feature.\n");
        const uint32_t low = (uint32_t)ring->HeadWritebackPhysical | kHeadWritebackEnable;
        const uint32_t high = (uint32_t)(ring->HeadWritebackPhysical >> 32);
        _KorTremixWrite(adapter, base + KOR_TREMIX_TX_HEAD_WRITEBACK_LOW, low);
        _KorTremixWrite(adapter, base + KOR_TREMIX_TX_HEAD_WRITEBACK_LOW + 4, high);
        KorDebugPrint(kTraceSetup, "Wrote 0x%X to TDWBAL\n", low);
        KorDebugPrint(kTraceSetup, "Wrote 0x%X to TDWBAH\n", high);
        *ring->HeadWriteback = 0;
    }
}

void _KorTremixSetupReceiveStructuresPerQueue(KorAdapter* adapter, KOR_TREMIX_RX_RING* ring, uint32_t queue) {
    KorDebugPrint(kTraceSetup, "_KorTremixSetupReceiveStructuresPerQueue: Queue Number is %d\n", (int)queue);
    KorDebugPrint(kTraceSetup, "_KorTremixSetupReceiveStructuresPerQueue: RxControl is %p\n", (void*)ring);
    if (ring == nullptr || ring->Ring == nullptr || ring->Buffer == nullptr) {
        return;
    }
    KorDebugPrint(kTraceSetup, "_KorTremixSetupReceiveStructuresPerQueue: Desc Type is %d\n",
                  (int)ring->DescriptorType);
    const uint32_t base = _KorTremixRxQueueBase(queue);
    ring->HeadRegister = base + KOR_TREMIX_RING_HEAD;
    ring->TailRegister = base + KOR_TREMIX_RING_TAIL;
    ring->NextToClean = 0;
    for (uint32_t i = 0; i < ring->Count; ++i) {
        _PutReceiveBuffer(adapter, ring, i, true);
        memset(ring->Shadow + (size_t)i * KOR_TREMIX_DESCRIPTOR_SIZE, 0, KOR_TREMIX_DESCRIPTOR_SIZE);
    }
    const KOR_MAC_TYPE mac = adapter->MacType;
    const bool vf = _IsVirtualFunction(adapter);
    const uint32_t control = base + KOR_TREMIX_RING_CONTROL;
    const bool enabled = KorGetQueueEnableStatus(adapter, queue, 0);
    auto headAndTail = [&](bool writeTail) {
        _KorTremixWrite(adapter, ring->HeadRegister, 0);
        if (writeTail) {
            _KorTremixWrite(adapter, ring->TailRegister, ring->Count - 1);
        }
    };
    if (mac > 65) {
        _WriteRing(adapter, base, ring->RingPhysical, ring->Count);
        if (!enabled) {
            _Or(adapter, control, KOR_TREMIX_QUEUE_ENABLE, 0);
        }
        _KorTremixSetupReceiveControl(adapter, queue, ring->DescriptorType);
        _Or(adapter, GEMLO_RCTL, kRctlReceiverEnable, 0);
        headAndTail(true);
    } else if (mac >= 63) {
        if (!vf) {
            _Or(adapter, GEMLO_RCTL, kRctlReceiverEnable, 0);
        }
        if (!enabled) {
            _Or(adapter, control, KOR_TREMIX_QUEUE_ENABLE, 0);
        }
        _KorTremixSetupReceiveControl(adapter, queue, ring->DescriptorType);
        _WriteRing(adapter, base, ring->RingPhysical, ring->Count);
        headAndTail(!vf);
    } else if (mac >= 20) {
        const bool extended = ring->DescriptorType == 1;
        _Or(adapter, GEMLO_RFCTL, extended ? kRfctlExtendedStatus : 0, extended ? 0 : kRfctlExtendedStatus);
        _Or(adapter, GEMLO_RCTL, 0, kRctlDescriptorMinimum);
        _KorTremixSetupReceiveControl(adapter, queue, ring->DescriptorType);
        _WriteRing(adapter, base, ring->RingPhysical, ring->Count);
        headAndTail(!vf);
    } else {
        _WriteRing(adapter, base, ring->RingPhysical, ring->Count);
        headAndTail(true);
    }
    if (mac == 1) {
        for (uint32_t reg : kGqcClearedAfterRx) {
            _KorTremixWrite(adapter, reg, 0);
        }
    }
}

void _KorTremixRefillReceiveDescriptor(KorAdapter* adapter, KOR_TREMIX_RX_RING* ring, uint32_t index) {
    uint8_t* slot = ring->Ring + (size_t)index * KOR_TREMIX_DESCRIPTOR_SIZE;
    uint32_t d[4];
    (void)KorCopyRxBufferToUser(slot, d, 0, false);
    memcpy(ring->Shadow + (size_t)index * KOR_TREMIX_DESCRIPTOR_SIZE, d, sizeof(d));
    const uint64_t physical = ring->BufferPhysical[index];
    if (adapter->MacType >= 63 && ring->DescriptorType == 1) {
        d[0] = d[2] = (uint32_t)physical;
        d[1] = d[3] = (uint32_t)(physical >> 32);
        KorDebugPrint(kTraceSetup, "Setting desc %d buffer address to 0x%08x'%08x\n", (int)index, d[1], d[0]);
    } else {
        d[2] = 0;
        d[3] = 0;
        if (ring->DescriptorType == 1) {
            d[0] = (uint32_t)physical;
            d[1] = (uint32_t)(physical >> 32);
        }
    }
    (void)KorCopyUserToTxBuffer(slot, d, 0, false);
    _KorTremixWrite(adapter, ring->TailRegister, index);
    ring->NextToClean = index + 1 == ring->Count ? 0 : index + 1;
}
