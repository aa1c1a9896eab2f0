// The gigabit module's own packet path: the transmit and receive ring records hung from the
// module context, the queue registers they use, the ring set-up that start and queue selection
// run, and the slot installers of the rings, the packet operations, the link state and the
// loopback modes. Only the module's files include it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kor_adapter.h"
#include "tremix_i.h"

// ---- Ring records (72 bytes each, one per queue, in the context's queue arrays) ---------------
constexpr uint32_t KOR_TREMIX_DESCRIPTOR_SIZE = 16;
constexpr uint32_t KOR_TREMIX_RING_ALIGNMENT = 4096;
constexpr uint32_t KOR_TREMIX_NO_BUFFER = 0xFFFFFFFF;
constexpr uint32_t KOR_TREMIX_BUFFER_SIZE = 16384;
constexpr uint32_t KOR_TREMIX_RX_BUFFER_ALIGNMENT = 256;
constexpr uint32_t KOR_TREMIX_HEAD_WRITEBACK_ALIGNMENT = 16;

struct KOR_TREMIX_TX_RING {
    uint64_t RingPhysical;
    uint8_t* Ring;  // descriptors in DMA memory
    uint32_t Count;
    uint32_t Reserved0;
    uint32_t NextToUse;
    uint32_t FreeResources;
    uint32_t HeadRegister;
    uint32_t TailRegister;
    uint64_t HeadWritebackPhysical;
    uint32_t* HeadWriteback;
    uint32_t DescriptorType;  // 0 legacy, 1 advanced
    uint32_t Reserved1;
    uint32_t* BufferIndex;  // one pool index per descriptor, or KOR_TREMIX_NO_BUFFER
};
static_assert(sizeof(KOR_TREMIX_TX_RING) == KOR_TREMIX_QUEUE_RECORD_SIZE, "a transmit ring record is 72 bytes");

struct KOR_TREMIX_RX_RING {
    uint64_t RingPhysical;
    uint8_t* Ring;
    uint8_t* Shadow;  // plain memory: the last completed contents of each descriptor
    uint32_t Count;
    uint32_t NextToClean;
    uint32_t ReadyCount;
    uint32_t Reserved0;
    uint64_t* BufferPhysical;
    uint8_t** Buffer;
    uint32_t BufferCount;
    uint32_t HeadRegister;
    uint32_t TailRegister;
    uint32_t DescriptorType;
};
static_assert(sizeof(KOR_TREMIX_RX_RING) == KOR_TREMIX_QUEUE_RECORD_SIZE, "a receive ring record is 72 bytes");

// The ring record of a queue, or null (no records or the queue out of range).
KOR_TREMIX_TX_RING* _KorTremixTxRing(KOR_TREMIX_ADAPTER_INTERFACE* context, uint32_t queue);
KOR_TREMIX_RX_RING* _KorTremixRxRing(KOR_TREMIX_ADAPTER_INTERFACE* context, uint32_t queue);
// The adapter and the ring record of a queue of a handle (KOR_TREMIX_CURRENT_QUEUE: the
// current one): 0, 0xC86A2001 for a handle that is not this module's, 1 for a queue out of
// range.
constexpr uint32_t KOR_TREMIX_CURRENT_QUEUE = 0xFFFFFFFF;
KOR_STATUS _KorTremixResolveTxRing(KOR_ADAPTER_HANDLE handle, uint32_t queue, KorAdapter** adapter,
                                   KOR_TREMIX_TX_RING** ring);
KOR_STATUS _KorTremixResolveRxRing(KOR_ADAPTER_HANDLE handle, uint32_t queue, KorAdapter** adapter,
                                   KOR_TREMIX_RX_RING** ring);

// ---- Queue registers ------------------------------------------------------------------------
// Ring block of a transmit or receive queue: base low at +0, high +4, length +8, head +0x10,
// tail +0x18, queue control +0x28 (receive also SRRCTL at +0x0C).
inline uint32_t _KorTremixTxQueueBase(uint32_t queue) {
    return queue < 4 ? 0x3800 + 0x100 * queue : 0xE000 + 0x40 * queue;
}
inline uint32_t _KorTremixRxQueueBase(uint32_t queue) {
    return queue < 4 ? 0x2800 + 0x100 * queue : 0xC000 + 0x40 * queue;
}
constexpr uint32_t KOR_TREMIX_RING_BASE_LOW = 0x00;
constexpr uint32_t KOR_TREMIX_RING_BASE_HIGH = 0x04;
constexpr uint32_t KOR_TREMIX_RING_LENGTH = 0x08;
constexpr uint32_t KOR_TREMIX_RING_HEAD = 0x10;
constexpr uint32_t KOR_TREMIX_RING_TAIL = 0x18;
constexpr uint32_t KOR_TREMIX_RING_CONTROL = 0x28;
constexpr uint32_t KOR_TREMIX_TX_HEAD_WRITEBACK_LOW = 0x38;  // from the transmit block
constexpr uint32_t KOR_TREMIX_QUEUE_ENABLE = 1u << 25;
// MAC type 1 keeps its only transmit head and tail here.
constexpr uint32_t KOR_TREMIX_GQC_TX_HEAD = 0x0430;
constexpr uint32_t KOR_TREMIX_GQC_TX_TAIL = 0x0438;
// The legacy transmit arbitration register of the types 20 to 62 (bit 10 enables the queue).
inline uint32_t _KorTremixTxArbitration(uint32_t queue) { return 0x3840 + 0x100 * queue; }
constexpr uint32_t KOR_TREMIX_TX_ARBITRATION_ENABLE = 1u << 10;

// Resource calculation methods.
constexpr uint32_t KOR_TREMIX_METHOD_DEFAULT = 0;
constexpr uint32_t KOR_TREMIX_METHOD_WRITEBACK = 1;
constexpr uint32_t KOR_TREMIX_METHOD_HEAD_TAIL = 2;
constexpr uint32_t KOR_TREMIX_METHOD_HEAD_WRITEBACK = 4;
uint32_t _KorTremixTxMethod(const KorAdapter* adapter);
uint32_t _KorTremixRxMethod(const KorAdapter* adapter);

// ---- Ring set-up (start and queue selection) -------------------------------------------------------
// One transmit ring (allocated when missing): 0 or 0xC86A2013.
KOR_STATUS _KorTremixAllocateTransmitRing(KorAdapter* adapter, KOR_TREMIX_TX_RING* ring, uint32_t count);
// One receive queue's ring and buffers: 0 or 0xC86A2013 (the queue is freed on failure).
KOR_STATUS _KorTremixAllocateReceiveResources(KorAdapter* adapter, uint32_t queue, uint32_t count);
// Programs a transmit or receive queue from its ring record (a ring without memory is skipped).
void _KorTremixSetupTransmitStructures(KorAdapter* adapter, uint32_t queue);
void _KorTremixSetupReceiveStructuresPerQueue(KorAdapter* adapter, KOR_TREMIX_RX_RING* ring, uint32_t queue);
// Gives back every ring, buffer and the transmit pool (release and failed start).
void _KorTremixFreeAllRings(KorAdapter* adapter);
// Frees every transmit buffer and marks every descriptor without one (after a hardware reset).
void _KorTremixResetTransmitBookkeeping(KorAdapter* adapter);
// The free transmit descriptors of a queue by the adapter's method (releases finished buffers).
KOR_STATUS _KorTremixFreeTransmitDescriptors(KorAdapter* adapter, uint32_t queue, uint32_t* free);
// Gives a receive descriptor back to the hardware.
void _KorTremixRefillReceiveDescriptor(KorAdapter* adapter, KOR_TREMIX_RX_RING* ring, uint32_t index);

// ---- Slot installers ---------------------------------------------------------------------------
void _KorTremixInstallRingOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops);
void _KorTremixInstallPacketOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops);
void _KorTremixInstallFilterOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops);
void _KorTremixInstallLinkStateOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops);

// ---- Link and loopback ----------------------------------------------------------------------------
// Loopback kinds of the link settings' loopback field.
constexpr uint32_t KOR_TREMIX_LOOPBACK_OFF = 0;
constexpr uint32_t KOR_TREMIX_LOOPBACK_MAC = 1;
constexpr uint32_t KOR_TREMIX_LOOPBACK_PHY = 2;
constexpr uint32_t KOR_TREMIX_LOOPBACK_SERDES = 3;
constexpr uint32_t KOR_TREMIX_LOOPBACK_EXTERNAL = 4;
constexpr uint32_t KOR_TREMIX_LOOPBACK_MPHY = 5;
constexpr uint32_t KOR_TREMIX_LOOPBACK_AS_IS = 0xFFFF;
inline uint32_t _KorTremixLoopbackField(const KOR_LINK_SETTINGS* s) {
    return (uint32_t)s->Half5 | (uint32_t)s->Half6 << 16;
}
inline void _KorTremixSetLoopbackField(KOR_LINK_SETTINGS* s, uint32_t kind) {
    s->Half5 = (uint16_t)kind;
    s->Half6 = (uint16_t)(kind >> 16);
}
// The loopback set-up of ResetLink: true when the kind was set up.
bool _KorTremixSetupLoopback(KorAdapter* adapter, KOR_LINK_SETTINGS* settings);
// The loopback kind the hardware shows (or the remembered one).
uint32_t _KorTremixGetLoopbackMode(KorAdapter* adapter, bool media);
KOR_STATUS _KorTremixGetLinkState(KOR_ADAPTER_HANDLE handle, uint32_t* state);
KOR_STATUS _KorTremixResetLink(KOR_ADAPTER_HANDLE handle, void* settings, void* state);
KOR_STATUS _KorTremixSetLineLoopback(KOR_ADAPTER_HANDLE handle, bool on);
// A PHY register through the shared code (paged numbers as the shared code takes them).
int32_t _KorTremixPhyRead(KOR_TREMIX_ADAPTER_INTERFACE* context, uint32_t reg, uint16_t* value);
int32_t _KorTremixPhyWrite(KOR_TREMIX_ADAPTER_INTERFACE* context, uint32_t reg, uint16_t value);
