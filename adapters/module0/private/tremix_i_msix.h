// The module's MSI-X services (tremix_i_msix.cpp): the capability with the vectors of the MAC
// type's vector mask, and the MSI-X table reached through the mapped table window.
#pragma once

#include "kor_adapter.h"

void _KorTremixInstallMsixOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops);
