// The adapter's serial number from its PCI Express Device Serial Number capability.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// 0 and the 64-bit serial number; 0xC86A2001 for a bad handle, 1 without an output,
// 0xC86A4008 when the capability is not where the family keeps it.
KOR_STATUS _KorVexaReadSerialNumber(KOR_ADAPTER_HANDLE handle, uint64_t* serial);
