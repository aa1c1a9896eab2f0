// The 10-gigabit module's windows into the device: the analog (SerDes) registers, the FIFO
// windows of the packet buffers and the packet-buffer memories.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"

// The two FIFO windows: address register, then the data registers. The first window covers
// the bytes below the module's second FIFO figure, the second the rest.
constexpr uint32_t KOR_PARVOX_REG_FIFO_FIRST_ADDRESS = 0x3600;
constexpr uint32_t KOR_PARVOX_REG_FIFO_FIRST_DATA = 0x3610;
constexpr uint32_t KOR_PARVOX_REG_FIFO_SECOND_ADDRESS = 0xC600;
constexpr uint32_t KOR_PARVOX_REG_FIFO_SECOND_DATA = 0xC610;
constexpr uint32_t KOR_PARVOX_FIFO_ADDRESS_MASK = 0x7FFF0;
constexpr uint32_t KOR_PARVOX_FIFO_READ = 0x40000000;
constexpr uint32_t KOR_PARVOX_FIFO_COMMIT = 0x80000000;
// The ECC check controls of the two windows.
constexpr uint32_t KOR_PARVOX_REG_FIFO_FIRST_ECC = 0x3F70;
constexpr uint32_t KOR_PARVOX_REG_FIFO_SECOND_ECC = 0xCF70;
// The packet-buffer memories: the receive figure's dwords through the indirect pair, the rest
// through the dword-pair window.
constexpr uint32_t KOR_PARVOX_REG_PACKET_BUFFER_ADDRESS = 0x2F30;
constexpr uint32_t KOR_PARVOX_REG_PACKET_BUFFER_DATA = 0x2F34;
constexpr uint32_t KOR_PARVOX_REG_PACKET_BUFFER_WINDOW = 0x82CC;
constexpr uint32_t KOR_PARVOX_REG_PACKET_BUFFER_WINDOW_DATA = 0x82B0;
constexpr uint32_t KOR_PARVOX_PACKET_BUFFER_WINDOW_READY = 0x80000000;
constexpr uint32_t KOR_PARVOX_PACKET_BUFFER_INDIRECT_DWORDS = 540;
// The indirect address word: the line (dword / 4) in bits 8:0, the dword within the line in
// bits 10:9 and the memory number in bits 12:11. The memory's field position is a placeholder
// (the hardware's layout beyond the line and dword is not known here); it is kept clear of the
// dword field so that every dword of a line has its own address.
constexpr uint32_t KOR_PARVOX_PACKET_BUFFER_DWORD_SHIFT = 9;
constexpr uint32_t KOR_PARVOX_PACKET_BUFFER_MEMORY_SHIFT = 11;
constexpr uint32_t KOR_PARVOX_PACKET_BUFFER_RECEIVE_MEMORY = 1;

// The shared code's analog access (1 for a bad handle or output; Not Implemented where the
// generation has none).
KOR_STATUS _KorParvoxReadAnalogRegisterRaw(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint8_t* value);
KOR_STATUS _KorParvoxWriteAnalogRegisterRaw(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint8_t value);
// Paged analog access: tqa ignores the page; later MAC types take pages 0 to 14, selected in
// analog register 1 under the MAC CSR semaphore.
KOR_STATUS _KorParvoxReadAnalogRegister8(KOR_ADAPTER_HANDLE handle, uint32_t page, uint32_t reg, uint8_t* value);
KOR_STATUS _KorParvoxWriteAnalogRegister8(KOR_ADAPTER_HANDLE handle, uint32_t page, uint32_t reg, uint8_t value);
// One FIFO dword through its window; an index at or beyond the FIFO size gives 1 untouched.
KOR_STATUS _KorParvoxReadFifo32(KOR_ADAPTER_HANDLE handle, uint32_t dword, uint32_t* value);
KOR_STATUS _KorParvoxWriteFifo32(KOR_ADAPTER_HANDLE handle, uint32_t dword, uint32_t value);
// One packet-buffer dword (all but tqa); 1 beyond the packet buffers, a time-out when the
// window never shows ready.
KOR_STATUS _KorParvoxReadPacketBuffer32(KOR_ADAPTER_HANDLE handle, uint32_t dword, uint32_t* value);
// Installs the operations above for the adapter's MAC type.
void _KorParvoxInstallFifoOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops);
