// The 100-gigabit module's MSI service: where the function's MSI capability sits.
#include "vexa_i_interrupts.h"

#include "kor_names.h"
#include "kor_status.h"

KOR_STATUS _KorVexaGetMsiCapability(KOR_ADAPTER_HANDLE handle, uint32_t* offset, bool* present) {
    if (offset == nullptr || present == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t found = 0;
    const KOR_STATUS status = KorGetMsiCapabilityOffset(handle, offset, &found);
    *present = status == KOR_SUCCESS && found != 0;
    return status;
}

void _KorVexaInstallInterruptOperations(KorAdapter* adapter) {
    adapter->Operations.GetMsiCapability = _KorVexaGetMsiCapability;
}
