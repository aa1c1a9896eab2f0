// The 100-gigabit module's MSI service: the capability read from the function's configuration
// space, for the interrupt self test.
#pragma once

#include "kor_adapter.h"

KOR_STATUS _KorVexaGetMsiCapability(KOR_ADAPTER_HANDLE handle, uint32_t* offset, bool* present);
void _KorVexaInstallInterruptOperations(KorAdapter* adapter);
