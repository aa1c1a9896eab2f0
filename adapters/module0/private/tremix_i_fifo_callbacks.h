// The gigabit module's per-queue packet-buffer split and the chipset hubs' jumbo-frame
// workaround (tremix_i_fifo_callbacks.cpp).
#pragma once

#include "kor_adapter.h"

// The per-queue memory in bytes: 1024 a queue on gqm, 512 on gqn, above 65 256 a receive and
// 384 a transmit queue; 0 on the other MAC types.
uint32_t _KorTremixGetTotalPacketBufferSize(KOR_ADAPTER_HANDLE handle);
// The receive part [0, receive queues × share) or the transmit part up to the total, in words.
KOR_STATUS _KorTremixGetPacketBufferSplit(KOR_ADAPTER_HANDLE handle, uint32_t direction, uint32_t* start,
                                          uint32_t* end);
// A word of the per-queue memory (the SetPacketBufferSplit slot): receive words first, then
// transmit words, each through its window with its page register set; 1 for a word at or beyond
// the total or a missing out value.
KOR_STATUS _KorTremixReadQueueMemory32(KOR_ADAPTER_HANDLE handle, uint32_t word, uint32_t* value);
// The chipset hubs' (54 to 62) jumbo-frame workaround on or off.
KOR_STATUS _KorTremixSetJumboFramesWorkaround(KOR_ADAPTER_HANDLE handle, bool on);
void _KorTremixInstallFifoCallbacks(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops);
