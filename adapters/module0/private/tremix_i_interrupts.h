// The module's interrupt operations (tremix_i_interrupts.cpp).
#pragma once

#include "kor_adapter.h"

void _KorTremixInstallInterruptOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops);
