// The on-chip packet buffer of the gigabit MAC types 66 to 72 as an array of 32-bit words: its
// size from the receive and transmit size registers, the bounds of its regions, and word reads
// and writes through the packet-buffer window (the command and address register and the four
// data registers of a 16-byte line).
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// Registers.
constexpr uint32_t KOR_TREMIX_REG_RX_PACKET_BUFFER_SIZE = 0x2404;
constexpr uint32_t KOR_TREMIX_REG_TX_PACKET_BUFFER_SIZE = 0x3404;
constexpr uint32_t KOR_TREMIX_REG_THIRD_PACKET_BUFFER_SIZE = 0x3004;  // gqn's third region
constexpr uint32_t KOR_TREMIX_REG_PACKET_BUFFER_COMMAND = 0x3100;
constexpr uint32_t KOR_TREMIX_REG_PACKET_BUFFER_DATA = 0x3110;  // + 4 × (word mod 4)
constexpr uint32_t KOR_TREMIX_PACKET_BUFFER_READ = 0x40000000;
constexpr uint32_t KOR_TREMIX_PACKET_BUFFER_WRITE = 0x80000000;
constexpr uint32_t KOR_TREMIX_PACKET_BUFFER_TRANSMIT = 1u << 19;
// The answer of a word index beyond the packet buffer.
constexpr KOR_STATUS KOR_TREMIX_FIFO_INDEX_REFUSED = 1;

// Regions of GetFifoRegion.
constexpr uint32_t KOR_TREMIX_FIFO_REGION_RECEIVE = 0;
constexpr uint32_t KOR_TREMIX_FIFO_REGION_TRANSMIT = 1;
constexpr uint32_t KOR_TREMIX_FIFO_REGION_TRANSMIT_2 = 3;
constexpr uint32_t KOR_TREMIX_FIFO_REGION_RECEIVE_2 = 4;

// The receive and transmit size codes of MAC types 66 to 69, in bytes (0 for an unknown code).
uint32_t _KorTremixRxBufferBytes(uint32_t code);
uint32_t _KorTremixTxBufferBytes(uint32_t code);

uint32_t _KorTremixGetFifoSize(KOR_ADAPTER_HANDLE handle, uint32_t unused);
// Start and end (exclusive) of a region in 32-bit words.
KOR_STATUS _KorTremixGetFifoRegion(KOR_ADAPTER_HANDLE handle, uint32_t region, uint32_t* start, uint32_t* end);
KOR_STATUS _KorTremixReadFifo32(KOR_ADAPTER_HANDLE handle, uint32_t word, uint32_t* value);
KOR_STATUS _KorTremixWriteFifo32(KOR_ADAPTER_HANDLE handle, uint32_t word, uint32_t value);
// MAC types 66 to 69: a word of a region (the receive regions by port, the transmit region);
// 70 to 72: a word of the receive region whatever the region asked for.
KOR_STATUS _KorTremixReadPacketBuffer32(KOR_ADAPTER_HANDLE handle, uint32_t word, uint32_t region, uint32_t* value);

// The receive share of the packet buffer on MAC types up to 63: the generation's default split,
// the minimum or the maximum receive share (kind). Always recomputes the largest frame; 0.
constexpr uint32_t KOR_TREMIX_PBA_DEFAULT = 0;
constexpr uint32_t KOR_TREMIX_PBA_MINIMUM = 1;
constexpr uint32_t KOR_TREMIX_PBA_MAXIMUM = 2;
KOR_STATUS _KorTremixSetPacketBufferAllocation(KOR_ADAPTER_HANDLE handle, uint32_t kind);

// Installs the FIFO operations on MAC types 66 to 72.
void _KorTremixInstallPacketBufferOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops);
