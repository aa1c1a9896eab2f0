// Whether a flash module can be addressed on an adapter, and the override a caller sets on one
// adapter while it rewrites modules that the family's own check refuses. The override is a
// flag of the adapter record, so that it is explicit and stays local to that record: the
// family's operation slot is never replaced.
#include "kor_adapter.h"
#include "kor_operations.h"

bool KorIsFlashModuleSupported(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module) {
    if (!KorIsAdapterHandleValid(handle)) {
        return false;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (adapter->FlashModuleSupportOverride != 0) {
        return true;
    }
    if (adapter->Operations.IsFlashModuleSupported == nullptr) {
        return false;
    }
    return adapter->Operations.IsFlashModuleSupported(handle, module);
}

KOR_STATUS KorSetFlashModuleSupportOverride(KOR_ADAPTER_HANDLE handle, bool on) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    _KorGetAdapterFromHandle(handle)->FlashModuleSupportOverride = on ? 1 : 0;
    return KOR_SUCCESS;
}
