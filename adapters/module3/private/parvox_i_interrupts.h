// The 10-gigabit module's interrupt capabilities as the diagnostics ask for them.
#pragma once

#include "kor_adapter.h"
#include "kor_operations.h"

// Installs GetMsiCapability: the MSI capability's offset in configuration space and whether
// the function has one.
void _KorParvoxInstallInterruptOperations(KOR_ADAPTER_OPERATIONS& ops);
