// The 10-gigabit module's queue-pool and packet-buffer operations the diagnostics switch: the
// queue configuration, the receive-address pools (VMDq) with RSS inside them, the receive-address
// look-up by queue, the eight-queue FIFO layout of the traffic classes, the interrupt throttle,
// the packet-buffer split and tqa's packet-buffer read.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"

// The multiple-receive-queue control and its pool and traffic-class bits (tqb and later).
constexpr uint32_t KOR_PARVOX_MRQC_POOLS = 0x8;
constexpr uint32_t KOR_PARVOX_MRQC_POOLS_RSS_2 = 0xB;
constexpr uint32_t KOR_PARVOX_MRQC_POOLS_RSS_4 = 0xA;
constexpr uint32_t KOR_PARVOX_MRQC_CLASSES = 0x2;
// The pool-map registers of receive address i (tqb and later).
constexpr uint32_t KOR_PARVOX_POOLS_PER_MAP_WORD = 32;
// The user-priority to traffic-class map of the eight-class layout (priority i to class i).
constexpr uint32_t KOR_PARVOX_UP_TO_TC_IDENTITY = 0xFAC688;
constexpr uint32_t KOR_PARVOX_REG_TX_UP_TO_TC = 0xC800;
constexpr uint32_t KOR_PARVOX_TRAFFIC_CLASSES = 8;

// The RSS request of the adapter's queue configuration record: whether RSS is on and its mode.
bool _KorParvoxQueueRss(const KorAdapter* adapter, uint32_t* mode);
KOR_STATUS _KorParvoxGetQueueConfiguration(KOR_ADAPTER_HANDLE handle, uint32_t* pools, uint32_t* perPool,
                                           uint8_t* byDivision);
// The receive-address pools switched on or off (slot ConfigureReceiveQueueMode).
KOR_STATUS _KorParvoxTqaRev0SetupReceivePools(KOR_ADAPTER_HANDLE handle, uint8_t enable);
KOR_STATUS _KorParvoxSetupReceivePools(KOR_ADAPTER_HANDLE handle, uint8_t enable);
// 1 when a valid receive address of the pool of `queue` holds the 6-byte `address`, else 0.
uint32_t _KorParvoxFindReceiveAddressEntry(KOR_ADAPTER_HANDLE handle, const uint8_t* address, uint32_t queue);
// The eight-class FIFO layout on or off; the class count (8) in *count.
KOR_STATUS _KorParvoxTqaSetupMultiQueueFifo(KOR_ADAPTER_HANDLE handle, bool enable, uint32_t* count);
KOR_STATUS _KorParvoxSetupMultiQueueFifo(KOR_ADAPTER_HANDLE handle, bool enable, uint32_t* count);
KOR_STATUS _KorParvoxSetInterruptThrottle(KOR_ADAPTER_HANDLE handle, uint32_t vector, uint32_t interval);
// The receive (kind 0) or transmit (other kinds) packet buffer as a dword range.
KOR_STATUS _KorParvoxGetPacketBufferSplit(KOR_ADAPTER_HANDLE handle, uint32_t kind, uint32_t* start, uint32_t* end);
// tqa: one packet-buffer dword through the receive (0x2F08) or transmit (0x7F08) window; 1 for
// a bad handle, output or index, a time-out when the window stays busy.
KOR_STATUS _KorParvoxTqaReadPacketBuffer32(KOR_ADAPTER_HANDLE handle, uint32_t dword, uint32_t* value);
// Installs the operations above for the adapter's MAC type.
void _KorParvoxInstallQueuePoolOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops);
