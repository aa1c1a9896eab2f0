// The operations of a 10-gigabit virtual function's table (parvox_i_vf.h): its register
// access through the parent, start, stop and reset with the reset message to the parent's
// driver, link, address and mailbox.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"

struct KOR_PARVOX_ADAPTER_INTERFACE;

// The module context of a valid handle of a virtual function, or null.
KOR_PARVOX_ADAPTER_INTERFACE* _KorParvoxVirtContext(KOR_ADAPTER_HANDLE handle);
// Sets the enable bit (25) of a queue control register of the virtual function and waits up
// to 500 x 1 ms for it to read back; false when it never does.
bool _KorParvoxVirtEnableQueue(KOR_ADAPTER_HANDLE handle, uint32_t control);
KOR_STATUS _KorParvoxVirtReleaseAdapter(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorParvoxVirtReadRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
KOR_STATUS _KorParvoxVirtWriteRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value);
KOR_STATUS _KorParvoxVirtStartAdapter(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorParvoxVirtStopAdapter(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorParvoxVirtResetAdapter(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorParvoxVirtSetTransmitUnit(KOR_ADAPTER_HANDLE handle, uint8_t enable);
KOR_STATUS _KorParvoxVirtSetReceiveUnit(KOR_ADAPTER_HANDLE handle, uint8_t enable);
KOR_STATUS _KorParvoxVirtGetLinkState(KOR_ADAPTER_HANDLE handle, uint32_t* state);
bool _KorParvoxVirtHasLinkChanged(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorParvoxVirtReadAdapterMacAddress(KOR_ADAPTER_HANDLE handle, uint8_t* address);
KOR_STATUS _KorParvoxVirtSendMailboxMessage(KOR_ADAPTER_HANDLE handle, uint32_t mailbox, const uint32_t* words,
                                            uint32_t length);
// Advanced descriptors on every queue of the virtual function, whatever type is asked.
KOR_STATUS _KorParvoxVirtSetTxDescriptorType(KOR_ADAPTER_HANDLE handle, uint32_t type);
KOR_STATUS _KorParvoxVirtSetRxDescriptorType(KOR_ADAPTER_HANDLE handle, uint32_t type);
// The virtual function's counters extended to 64 bits in the statistics record: the packet
// counters, or these and the octet and multicast counters with the whole record copied out.
KOR_STATUS _KorParvoxVirtUpdatePacketCounters(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorParvoxVirtGetAdapterStatistics(KOR_ADAPTER_HANDLE handle, void* buffer);
KOR_STATUS _KorParvoxVirtReceiveMailboxMessage(KOR_ADAPTER_HANDLE handle, uint32_t mailbox, uint32_t* words,
                                               uint32_t* length);
// The reset of the virtual function and the parent driver's answer to its reset message: the
// permanent address and the multicast filter type go to the shared-code record.
KOR_STATUS _KorParvoxVirtReset(KorAdapter* adapter);

// ---- Rings and queue selection (parvox_i_vf_rings.cpp) ----------------------------------------
// The virtual function's own queue registers (receive 0x1000, transmit 0x2000, + 0x40 a queue).
uint32_t _KorParvoxVirtRxQueueRegister(uint32_t queue, uint32_t field);
uint32_t _KorParvoxVirtTxQueueRegister(uint32_t queue, uint32_t field);
// The start's ring set-up: resources for every transmit queue and the first receive queue,
// advanced descriptors everywhere, the current receive ring and every transmit ring programmed.
KOR_STATUS _KorParvoxVirtSetupRings(KOR_ADAPTER_HANDLE handle);
// A receive queue's split control (buffer size and descriptor type) and the parent's pool
// offload bits of this virtual function.
void _KorParvoxVirtSetupSplitControl(KOR_ADAPTER_HANDLE handle, uint32_t queue);
// Queue selection: a queue without resources gets them and its ring; a transmit queue is
// enabled.
KOR_STATUS _KorParvoxVirtSetCurrentTxQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue);
KOR_STATUS _KorParvoxVirtSetCurrentRxQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue);
