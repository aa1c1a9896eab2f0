// The 10-gigabit family's security offload tests (parvox_diag_security.h).
#include "parvox_diag_security.h"

#include "brun_diagnostics.h"
#include "kor_ops_logic.h"
#include "public/parvox_mac_types.h"

namespace {

template <typename F>
BRUN_DIAGNOSTIC_SLOT _BrunParvoxSecuritySlot(F function) {
    return reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(function);
}

}  // namespace

void _BrunParvoxInstallSecurityTests(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return;
    }
    const KOR_MAC_TYPE mac = KorGetMacType(node->AdapterHandle);
    // tqb up to the last type of the family (the virtual-function types begin after it).
    if (mac < KOR_MAC_TYPE_PARVOX_TQB || mac >= KOR_MAC_TYPE_PARVOX_OTHER) {
        return;
    }
    node->Diagnostics.BrunFuncTestMacSecOffload = _BrunParvoxSecuritySlot(_BrunGenericTestMacSecOffload);
    node->Diagnostics.BrunFuncTestIpSecOffload = _BrunParvoxSecuritySlot(_BrunGenericTestIpSecOffload);
    node->Diagnostics.BrunFuncTestIpSecTsoOffload = _BrunParvoxSecuritySlot(_BrunGenericTestIpSecTsoOffload);
}
