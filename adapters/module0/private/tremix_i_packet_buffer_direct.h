// The packet buffer of the gigabit MAC types below 66 (but gqn's 64) as 32-bit words: its size
// from the packet-buffer allocation, and word reads and writes through the direct window at
// 0x10000 (paged on gqm).
#pragma once

#include <cstdint>

#include "kor_adapter.h"

constexpr uint32_t KOR_TREMIX_REG_DIRECT_WINDOW = 0x10000;
constexpr uint32_t KOR_TREMIX_REG_DIRECT_WINDOW_PAGE = 0x3400;  // gqm

uint32_t _KorTremixDirectGetFifoSize(KOR_ADAPTER_HANDLE handle, uint32_t unused);
KOR_STATUS _KorTremixDirectReadFifo32(KOR_ADAPTER_HANDLE handle, uint32_t word, uint32_t* value);
KOR_STATUS _KorTremixDirectWriteFifo32(KOR_ADAPTER_HANDLE handle, uint32_t word, uint32_t value);

// Installs the three on the MAC types below 66 but gqn and its virtual function.
void _KorTremixInstallDirectPacketBufferOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops);
