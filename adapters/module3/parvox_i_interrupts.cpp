// The MSI capability of a 10-gigabit function, read from its configuration space.
#include "private/parvox_i_interrupts.h"

#include "kor_names.h"

namespace {

KOR_STATUS _KorParvoxGetMsiCapability(KOR_ADAPTER_HANDLE handle, uint32_t* offset, bool* present) {
    uint32_t exists = 0;
    *present = false;
    const KOR_STATUS status = KorGetMsiCapabilityOffset(handle, offset, &exists);
    if (status == KOR_SUCCESS) {
        *present = exists != 0;
    }
    return status;
}

}  // namespace

void _KorParvoxInstallInterruptOperations(KOR_ADAPTER_OPERATIONS& ops) {
    ops.GetMsiCapability = _KorParvoxGetMsiCapability;
}
