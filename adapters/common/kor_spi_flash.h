// What the families that reach a blank or debug flash through the device's SPI flash
// controller share: the rule of a controller transfer, the byte, word and dword reads made of
// the family's dword transfer, and the byte reads of a flash range.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// A controller transfer moves whole dwords inside one window of this many bytes.
constexpr uint32_t KOR_SPI_WINDOW_BYTES = 64;

// Whether the controller can carry `count` bytes at `offset`: 4 to 64 bytes, a multiple of 4,
// inside one window.
bool KorSpiTransferFits(uint32_t offset, uint32_t count);

// The family's transfer of `count` bytes at `offset` into dwords.
typedef KOR_STATUS (*KOR_SPI_DWORD_READ)(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* dwords, uint32_t count);
// A byte, a word (at an even offset) or a dword (at a multiple of 4) out of the dword that holds
// it; 1 (invalid parameter) for a null output or a misaligned offset.
KOR_STATUS KorSpiReadFlash8(KOR_SPI_DWORD_READ read, KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
KOR_STATUS KorSpiReadFlash16(KOR_SPI_DWORD_READ read, KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value);
KOR_STATUS KorSpiReadFlash32(KOR_SPI_DWORD_READ read, KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);

// Reads `count` bytes from `start` one byte at a time through the adapter's flash slots; the
// first failure ends it (traced) with its status.
KOR_STATUS KorReadFlashBytes(KOR_ADAPTER_HANDLE handle, uint32_t start, uint8_t* buffer, uint32_t count);
