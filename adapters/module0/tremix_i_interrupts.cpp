// The adapter's interrupt capabilities as the diagnostics ask for them: where the MSI
// capability sits in the function's configuration space.
#include "kor_names.h"
#include "private/tremix_i_interrupts.h"
#include "private/tremix_i_msix.h"

namespace {

KOR_STATUS _KorTremixGetMsiCapability(KOR_ADAPTER_HANDLE h, uint32_t* offset, bool* present) {
    uint32_t found = 0;
    const KOR_STATUS status = KorGetMsiCapabilityOffset(h, offset, &found);
    *present = found != 0;
    return status;
}

}  // namespace

void _KorTremixInstallInterruptOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops) {
    ops.GetMsiCapability = _KorTremixGetMsiCapability;
    _KorTremixInstallMsixOperations(adapter, ops);
}
