// The 40-gigabit module's transmit and receive path: the queue registers, descriptor layouts
// and statuses its queue, frame and statistics files share, and their operations.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "selk_i.h"

// ---- Queue registers (q: the queue within the PF) -------------------------------------------------
constexpr uint32_t KOR_SELK_REG_TX_QUEUE_CONTROL = 0x104000;  // + 4q: (PF << 2) + 2
constexpr uint32_t KOR_SELK_REG_TX_TAIL = 0x108000;           // + 4q
constexpr uint32_t KOR_SELK_REG_TX_HEAD = 0xE4000;            // + 4q
constexpr uint32_t KOR_SELK_REG_RX_TAIL = 0x128000;           // + 4q
constexpr uint32_t KOR_SELK_REG_STORE_BAD = 0x256BE0;         // bit 31 on, bits 8:0 cleared when on
constexpr uint32_t KOR_SELK_QUEUE_REQUEST = 0x1;
constexpr uint32_t KOR_SELK_QUEUE_STATUS = 0x4;

// ---- Descriptors ---------------------------------------------------------------------------------
constexpr uint32_t KOR_SELK_TX_DESCRIPTOR_BYTES = 16;
constexpr uint32_t KOR_SELK_RX_DESCRIPTOR_BYTES = 16;
constexpr uint32_t KOR_SELK_RX_DESCRIPTOR_BYTES_LONG = 32;
// Transmit: the second word's type (bits 3:0) and command bits.
constexpr uint64_t KOR_SELK_TX_TYPE_MASK = 0xF;
constexpr uint64_t KOR_SELK_TX_TYPE_DATA = 0x0;
constexpr uint64_t KOR_SELK_TX_TYPE_CONTEXT = 0x1;
constexpr uint64_t KOR_SELK_TX_TYPE_DONE = 0xF;
constexpr uint64_t KOR_SELK_TX_CMD_EOP = 0x10;
constexpr uint64_t KOR_SELK_TX_CMD_RS = 0x20;
constexpr uint64_t KOR_SELK_TX_CMD_ICRC = 0x40;
constexpr uint64_t KOR_SELK_TX_CMD_TAG = 0x80;
constexpr uint32_t KOR_SELK_TX_SIZE_SHIFT = 34;
constexpr uint64_t KOR_SELK_TX_SIZE_MASK = 0x3FFF;
constexpr uint32_t KOR_SELK_TX_TAG_SHIFT = 48;
// Receive write-back, second word: done, end of frame, first tag present, the error bits, the
// packet type and the length.
constexpr uint64_t KOR_SELK_RX_DONE = 1ull << 0;
constexpr uint64_t KOR_SELK_RX_EOF = 1ull << 1;
constexpr uint64_t KOR_SELK_RX_TAG_PRESENT = 1ull << 2;
constexpr uint64_t KOR_SELK_RX_ERROR = 1ull << 19;  // receive error (the frame's FCS)
constexpr uint32_t KOR_SELK_RX_LENGTH_SHIFT = 38;
constexpr uint64_t KOR_SELK_RX_LENGTH_MASK = 0x3FFF;
constexpr uint32_t KOR_SELK_RX_PTYPE_SHIFT = 30;

// ---- Sizes and defaults ------------------------------------------------------------------------------
constexpr uint32_t KOR_SELK_DEFAULT_DESCRIPTORS = 64;
constexpr uint32_t KOR_SELK_DESCRIPTOR_ROUNDING = 32;
constexpr uint32_t KOR_SELK_BUFFER_BYTES = 9728;
constexpr uint32_t KOR_SELK_RING_ALIGNMENT = 4096;
constexpr uint32_t KOR_SELK_HEAD_WB_ALIGNMENT = 16;
constexpr uint32_t KOR_SELK_DEFAULT_AMOUNT = 0xFFFFFFFF;
// Transmit resource methods (the adapter record's first TxResourceCounting word).
constexpr uint32_t KOR_SELK_METHOD_DEFAULT = 0;
constexpr uint32_t KOR_SELK_METHOD_DESCRIPTOR_WB = 1;
constexpr uint32_t KOR_SELK_METHOD_HEAD_WB = 4;

// ---- Statuses ----------------------------------------------------------------------------------------
constexpr KOR_STATUS KOR_SELK_QUEUE_DISABLE_TIMEOUT = 0xC86A1004;
constexpr KOR_STATUS KOR_SELK_QUEUE_ENABLE_TIMEOUT = 0xC86A1005;
constexpr KOR_STATUS KOR_SELK_TX_NOT_CONFIRMED = 0xC86A2024;
constexpr KOR_STATUS KOR_SELK_BAD_HEAD_WB = 0xC86A2027;
constexpr KOR_STATUS KOR_SELK_BAD_TAIL = 0xC86A202F;

// ---- Queues (selk_i_queues.cpp) --------------------------------------------------------------------
KOR_STATUS _KorSelkEnableQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t transmit);
KOR_STATUS _KorSelkDisableQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t transmit);
// Makes `queue` the current queue of its direction, its ring set up and the queue enabled.
KOR_STATUS _KorSelkSelectQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, bool transmit);
KOR_STATUS _KorSelkAllocateTransmitResourcesPerQueue(KorAdapter* adapter, uint32_t queue, uint32_t amount);
KOR_STATUS _KorSelkAllocateReceiveResourcesPerQueue(KorAdapter* adapter, uint32_t queue, uint32_t amount);
KOR_STATUS _KorSelkFreeTransmitResourcesPerQueue(KorAdapter* adapter, uint32_t queue);
KOR_STATUS _KorSelkFreeReceiveQueue(KorAdapter* adapter, uint32_t queue);
KOR_STATUS _KorSelkSetUpTransmitRing(KorAdapter* adapter, uint32_t queue);
KOR_STATUS _KorSelkSetUpReceiveRing(KorAdapter* adapter, uint32_t queue);
// Every transmit ring that has resources, then receive queue 0 (the first failure is returned).
KOR_STATUS _KorSelkSetUpQueueRings(KorAdapter* adapter);
uint32_t _KorSelkTransmitMethod(KorAdapter* adapter);
void _KorSelkInstallQueueOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops);

// ---- Frames (selk_i_frames_txrx.cpp) ------------------------------------------------------------------
void _KorSelkInstallFrameOperations(KOR_ADAPTER_OPERATIONS& ops);

// ---- RSS, offloads and UDP tunnels (selk_i_offloads.cpp) ------------------------------------------
// 0xC86A0003 on a function without RSS; enabling programs the key, the lookup table (entry i
// to queue i & 7) and the hash enables, and gives receive queue 0's resources back.
KOR_STATUS _KorSelkSetupRss(KorAdapter* adapter, bool enable);
KOR_STATUS _KorSelkSetupTimesyncOffload(KorAdapter* adapter, bool storeDefault, bool enable);
void _KorSelkInstallOffloadOperations(KOR_ADAPTER_OPERATIONS& ops);
// Stores the offload capability word (what InitOffloadCapabilities does).
void _KorSelkInitOffloadCapabilities(KorAdapter* adapter);

// ---- Statistics (selk_i_statistics.cpp) ---------------------------------------------------------------
void _KorSelkInstallStatisticsOperations(KOR_ADAPTER_OPERATIONS& ops);
