// The operations of a 10-gigabit virtual function's table (parvox_i_vf.h): its register
// access through the parent, start, stop and reset with the reset message to the parent's
// driver, link, address and mailbox.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"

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
