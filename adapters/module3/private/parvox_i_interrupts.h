// The 10-gigabit module's interrupt capabilities and MSI-X table as the diagnostics use them.
#pragma once

#include "kor_adapter.h"
#include "kor_operations.h"

// Installs GetMsiCapability and GetMsixCapability (the capabilities' offsets in configuration
// space, whether the function has them, the MSI-X table's BAR and offset and the module's
// vector mask) and ReadMsixTable32 / WriteMsixTable32 (a dword of the mapped MSI-X table at a
// byte offset; 0xC86A0005 when no table is mapped).
void _KorParvoxInstallInterruptOperations(KOR_ADAPTER_OPERATIONS& ops);
