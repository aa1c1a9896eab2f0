// gqn's (MAC type 64) packet buffer: three regions through the window, and the two-queue FIFO
// split (tremix_i_packet_buffer_gqn.cpp).
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// Receive + transmit + third region, each the sum of its size register's two KB fields.
uint32_t _KorTremixGqnGetFifoSize(KOR_ADAPTER_HANDLE handle, uint32_t unused);
// Region 0 receive, 1 transmit, 2 the third, as [start, end) in words.
KOR_STATUS _KorTremixGqnGetFifoRegion(KOR_ADAPTER_HANDLE handle, uint32_t region, uint32_t* start, uint32_t* end);
// A word of the buffer through the window; 1 for a word at or beyond the size.
KOR_STATUS _KorTremixGqnReadFifo32(KOR_ADAPTER_HANDLE handle, uint32_t word, uint32_t* value);
KOR_STATUS _KorTremixGqnWriteFifo32(KOR_ADAPTER_HANDLE handle, uint32_t word, uint32_t value);
// On: two 20 KB transmit and two 32 KB receive buffers, advanced descriptors, queues 0 and 8
// selected; off: the receive resources freed and queues 0 selected. The queue count is 2.
KOR_STATUS _KorTremixGqnSetupMultiQueueFifo(KOR_ADAPTER_HANDLE handle, bool on, uint32_t* queues);
void _KorTremixInstallGqnPacketBufferOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops);
