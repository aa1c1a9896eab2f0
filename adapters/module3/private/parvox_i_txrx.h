// What the 10-gigabit module's transmit/receive files share: the queue registers, the
// descriptor layout, the statuses of the data path, and the ring, data-path, statistics,
// loopback and link operations that the slot installer names.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "parvox_i.h"

// ---- Queue registers (32-bit MMIO offsets, queue q) -------------------------------------------
constexpr uint32_t KOR_PARVOX_TX_QUEUE_BASE = 0x6000;       // + 0x40 q
constexpr uint32_t KOR_PARVOX_RX_QUEUE_BASE = 0x1000;       // + 0x40 q, q below 64
constexpr uint32_t KOR_PARVOX_RX_QUEUE_BASE_HIGH = 0xC000;  // + 0x40 q, q 64 and above
constexpr uint32_t KOR_PARVOX_RX_QUEUES_LOW = 64;
constexpr uint32_t KOR_PARVOX_RING_BASE_LOW = 0x00;
constexpr uint32_t KOR_PARVOX_RING_BASE_HIGH = 0x04;
constexpr uint32_t KOR_PARVOX_RING_LENGTH = 0x08;
constexpr uint32_t KOR_PARVOX_RING_HEAD = 0x10;
constexpr uint32_t KOR_PARVOX_RING_TAIL = 0x18;
constexpr uint32_t KOR_PARVOX_QUEUE_CONTROL = 0x28;
constexpr uint32_t KOR_PARVOX_TX_HEAD_WRITEBACK_LOW = 0x38;
constexpr uint32_t KOR_PARVOX_TX_HEAD_WRITEBACK_HIGH = 0x3C;
constexpr uint32_t KOR_PARVOX_SRRCTL_LOW = 0x2100;  // + 4 q for q up to 15
constexpr uint32_t KOR_PARVOX_SRRCTL_LOW_QUEUES = 16;
constexpr uint32_t KOR_PARVOX_SRRCTL_FIELD = 0x14;  // in the queue's block above queue 15
constexpr uint32_t KOR_PARVOX_MAC_CORE_CONTROL = 0x4240;
constexpr uint32_t KOR_PARVOX_MAC_CONTROL = 0x4330;

// ---- Descriptors ------------------------------------------------------------------------------
constexpr uint32_t KOR_PARVOX_DESCRIPTOR_SIZE = 16;
constexpr uint32_t KOR_PARVOX_DESCRIPTOR_LEGACY = 0;
constexpr uint32_t KOR_PARVOX_DESCRIPTOR_ADVANCED = 1;
// Every DMA buffer is at most this large (and at most the OS layer's largest allocation).
constexpr uint32_t KOR_PARVOX_DMA_BUFFER_SIZE = 0x4000;
constexpr uint32_t KOR_PARVOX_RING_ALIGNMENT = 4096;
constexpr uint32_t KOR_PARVOX_HEAD_WRITEBACK_ALIGNMENT = 16;
constexpr uint32_t KOR_PARVOX_DEFAULT_AMOUNT = 0xFFFFFFFF;

// Resource-calculation methods (the adapter record's TxResourceCounting: 0 transmit, 1 receive).
constexpr uint32_t KOR_PARVOX_METHOD_DEFAULT = 0;
constexpr uint32_t KOR_PARVOX_METHOD_DESCRIPTOR_WRITEBACK = 1;
constexpr uint32_t KOR_PARVOX_METHOD_HEAD_TAIL = 2;
constexpr uint32_t KOR_PARVOX_METHOD_HEAD_WRITEBACK = 4;

// ---- Custom blast ---------------------------------------------------------------------------------
// The transmit-blast record the blast resources leave in the pool (KOR_TRANSMIT_BUFFER_POOL::Blast):
// the next packet slot in the current pool buffer, the slots per buffer and the slot size.
struct KOR_PARVOX_TX_BLAST {
    uint32_t NextSlot;
    uint32_t SlotsPerBuffer;
    uint32_t SlotSize;  // bytes, a multiple of KOR_PARVOX_BLAST_SLOT_ALIGNMENT
};
constexpr uint32_t KOR_PARVOX_BLAST_SLOT_ALIGNMENT = 64;
// The most descriptors a blast ring takes per queue (and at most the largest DMA allocation
// over the descriptor size).
constexpr uint32_t KOR_PARVOX_BLAST_MAX_DESCRIPTORS_TQA = 65536;
constexpr uint32_t KOR_PARVOX_BLAST_MAX_DESCRIPTORS = 8192;

// ---- Statuses of the data path the access layer does not name ----------------------------------
constexpr KOR_STATUS KOR_PARVOX_TRANSMIT_NOT_CONFIRMED = 0xC86A2024;
constexpr KOR_STATUS KOR_PARVOX_HEAD_WRITEBACK_INVALID = 0xC86A2027;
constexpr KOR_STATUS KOR_PARVOX_TAIL_INVALID = 0xC86A202F;

// ---- Rings (parvox_i_txrx_rings.cpp) --------------------------------------------------------------
KOR_PARVOX_TX_QUEUE* _KorParvoxTxQueue(KOR_PARVOX_ADAPTER_INTERFACE* context, uint32_t queue);
KOR_PARVOX_RX_QUEUE* _KorParvoxRxQueue(KOR_PARVOX_ADAPTER_INTERFACE* context, uint32_t queue);
uint32_t _KorParvoxRxQueueRegister(uint32_t queue, uint32_t field);
uint32_t _KorParvoxTxQueueRegister(uint32_t queue, uint32_t field);
// The adapter and context of a valid handle of this family.
bool _KorParvoxResolve(KOR_ADAPTER_HANDLE handle, KorAdapter** adapter, KOR_PARVOX_ADAPTER_INTERFACE** context);
// The adapter of a valid handle of this family, or null.
inline KorAdapter* _KorParvoxAdapter(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    return _KorParvoxResolve(handle, &adapter, &context) ? adapter : nullptr;
}
void _KorParvoxInstallRingOperations(KOR_ADAPTER_OPERATIONS& ops);
// The register of a queue's field: the physical function's (above) or a virtual function's
// own map (parvox_i_vf_rings.cpp).
using KorParvoxQueueRegister = uint32_t (*)(uint32_t queue, uint32_t field);
// A transmit ring emptied and programmed at the registers `reg` names (the head write-back
// under method 4, logged with `writebackLine`, which takes the low and high words).
KOR_STATUS _KorParvoxResetTransmitQueueAt(KorAdapter* adapter, KOR_PARVOX_TX_QUEUE* q, uint32_t queue,
                                          KorParvoxQueueRegister reg, const char* writebackLine);
// A receive ring's head and tail registers recorded and every descriptor given its buffer;
// then its base, length, head 0 and tail (the last descriptor) written.
void _KorParvoxArmReceiveRing(KOR_PARVOX_RX_QUEUE* q, uint32_t queue, KorParvoxQueueRegister reg);
void _KorParvoxWriteReceiveRing(KorAdapter* adapter, KOR_PARVOX_RX_QUEUE* q, uint32_t queue,
                                KorParvoxQueueRegister reg);
// The ring and buffers of one receive queue (the default amount), unless it has them.
KOR_STATUS _KorParvoxAllocateReceiveQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue);
// The queries that only read the queue records (a virtual function takes them too).
void _KorParvoxInstallQueueQueries(KOR_ADAPTER_OPERATIONS& ops);
// The transmit and receive packet-buffer layout (FIFO mode 0 one buffer, 1 eight, 2 four); a
// transmit mode the buffers cannot take gives 1.
KOR_STATUS _KorParvoxSetTxFifoSize(KOR_ADAPTER_HANDLE handle, uint32_t mode);
KOR_STATUS _KorParvoxSetRxFifoSize(KOR_ADAPTER_HANDLE handle, uint32_t mode);

// ---- Data path (parvox_i_txrx_packets.cpp) ----------------------------------------------------------
void _KorParvoxInstallDataPathOperations(KOR_ADAPTER_OPERATIONS& ops);
// The batch transmit (parvox_i_txrx_batch.cpp): load, start, rewind.
void _KorParvoxInstallBatchOperations(KOR_ADAPTER_OPERATIONS& ops);

// ---- Statistics (parvox_i_statistics.cpp) -----------------------------------------------------------
void _KorParvoxInstallStatisticsOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops);

// ---- Loopback modes and link (parvox_i_loopback.cpp, parvox_i_link_reset.cpp) -----------------------
constexpr uint32_t KOR_PARVOX_LOOPBACK_NONE = 0;
constexpr uint32_t KOR_PARVOX_LOOPBACK_MAC = 1;
constexpr uint32_t KOR_PARVOX_LOOPBACK_PHY = 2;
constexpr uint32_t KOR_PARVOX_LOOPBACK_TRANSCEIVER = 3;
constexpr uint32_t KOR_PARVOX_LOOPBACK_EXTERNAL = 4;
// The number of reads of fabric register 0x5054 that wait for its bit 31 to clear before the
// wait gives up (the hardware's own bound is not known; a placeholder large enough for any
// sequence that finishes).
constexpr uint32_t KOR_PARVOX_FABRIC_RESTART_POLLS = 1000;
constexpr uint32_t KOR_PARVOX_FABRIC_RESTART_POLL_US = 10;
KOR_STATUS _KorParvoxGetLoopbackMode(KOR_ADAPTER_HANDLE handle, uint32_t* mode);
KOR_STATUS _KorParvoxApplyLoopbackMode(KOR_ADAPTER_HANDLE handle, uint32_t mode);
KOR_STATUS _KorParvoxRevertLoopbackMode(KOR_ADAPTER_HANDLE handle, uint32_t mode);
// The default link settings (at bring-up and reset) into `settings`: size 36, autonegotiation and
// advertised flow control cleared, then from the shared code's link capabilities the speeds in
// the advertised field with autonegotiation (forced field -1), else in the forced field
// (advertised -1). The loopback mode and the other fields are left as they are.
void _KorParvoxFillDefaultLinkSettings(KOR_PARVOX_ADAPTER_INTERFACE* context, KOR_LINK_SETTINGS* settings);
// Applies the settings' loopback mode (the mode in place is reverted first).
KOR_STATUS _KorParvoxSetLoopbackMode(KOR_ADAPTER_HANDLE handle, const KOR_LINK_SETTINGS* settings);
void _KorParvoxInstallLinkOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops);
// Runs the PHY's `init` operation when it has one and identifies the PHY.
void _KorParvoxInitAndIdentifyPhy(KOR_PARVOX_ADAPTER_INTERFACE* context);

// ---- Adapter reset (parvox_i_adapter_reset.cpp) -----------------------------------------------------
KOR_STATUS _KorParvoxResetAdapter(KOR_ADAPTER_HANDLE handle);
// The restart every reset of the adapter ends with: transmit buffers free, offload mode 0x50,
// the driver-loaded bit (with transmit/receive use), the packet counters and current queues
// cleared, the generation's FIFO figures, then StartAdapter (whose status is answered), the
// default link settings with their loopback mode applied, and the packet builder told.
KOR_STATUS _KorParvoxRestartAfterReset(KOR_ADAPTER_HANDLE handle);
