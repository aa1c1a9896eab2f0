// The PHY NVM medium of an adapter.
#include "kor_phy_nvm_type.h"

uint32_t KorGetPhyNvmType(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_PHY_NVM_NONE;
    }
    const KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    return adapter != nullptr ? adapter->PhyNvmType : KOR_PHY_NVM_NONE;
}
