// The NVM transaction state check of the OS layer (the table: esxin_nvm_transaction.h).
#include "esxin_adapter_os.h"
#include "esxin_nvm_transaction.h"

int32_t _KorCheckNvmTransactionState(uint32_t kind, uint8_t* state) {
    if (state == nullptr) {
        return KOR_NVM_TRANSACTION_REFUSED;
    }
    return _KorNvmTransactionBits(kind, state);
}
