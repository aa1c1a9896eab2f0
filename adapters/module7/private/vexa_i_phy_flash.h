// The flash of the external PHY of part 0x32, which the module reaches through the access
// layer's NVR-interface operations: its discovery, installed as the GetPhyFlashInfo operation.
#pragma once

#include "kor_adapter.h"
#include "kor_operations.h"

// Takes the PHY flash, detects the flash part and its size into the adapter record (and a copy
// into `info` when it is another record), and gives the flash back.
KOR_STATUS _KorVexaDiscoverPhyNvmHandle(KOR_ADAPTER_HANDLE handle, KOR_PHY_FLASH_INFO* info);
