// The 40-gigabit module's MSI and MSI-X services: the two capabilities as configuration space
// gives them and the MSI-X table through its mapped window.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// GetMsiCapability: the MSI capability's offset and whether the function has one.
KOR_STATUS _KorSelkGetMsiCapability(KOR_ADAPTER_HANDLE handle, uint32_t* offset, bool* present);
// GetMsixCapability: the vectors of the PF (one bit each, the first 32 of its MSI-X vector
// count), the table BAR's address, the table's offset in it, the capability's offset and
// whether the function has one.
KOR_STATUS _KorSelkGetMsixCapability(KOR_ADAPTER_HANDLE handle, uint32_t* vectorMask, uint64_t* tableAddress,
                                     uint32_t* tableOffset, uint32_t* capabilityOffset, bool* present);
// ReadMsixTable32 / WriteMsixTable32: the dword at byte `offset` of the MSI-X table window;
// 0xC86A0005 when the window is not mapped.
KOR_STATUS _KorSelkReadMsixTable32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
KOR_STATUS _KorSelkWriteMsixTable32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value);

// Puts the four operations above into the slot table.
void _KorSelkInstallInterruptOperations(KOR_ADAPTER_OPERATIONS& ops);
