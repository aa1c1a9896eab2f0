// The 40-gigabit module's frame bursts: frames staged in transmit buffers and in the software
// copy of a transmit ring, then handed to the device at once.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// The frames one load stages at most (each takes a transmit buffer).
constexpr uint32_t KOR_SELK_BURST_FRAMES = 256;
// Impossible tail value of a transmit ring.
constexpr KOR_STATUS KOR_SELK_TX_TAIL_INVALID = 0xC86A202F;

// Slot LoadPackets: the frames of `frames` (`total` bytes of `size`-byte frames) each into a
// free transmit buffer, then `*count` descriptors (the ring's count for 0xFFFFFFFF, else at most
// the free resources; written back) from the tail on into the software copy only, the frames
// used in turn. 1 for less than one frame, 0xC86A2014 without resources or buffers, 0xC86A202F
// for a tail outside the ring.
KOR_STATUS _KorSelkSlotLoadPackets(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* frames, uint32_t total,
                                   uint32_t size, uint32_t* count);
// Slot TransmitPackets: `*count` (at most the free descriptors; written back) staged descriptors
// from the tail on copied into the ring and the tail moved past them. 0xC86A202F for a tail
// outside the ring.
KOR_STATUS _KorSelkTransmitPackets(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t, uint32_t, uint32_t,
                                   uint32_t* count);

void _KorSelkInstallBurstOperations(KOR_ADAPTER_OPERATIONS& ops);
