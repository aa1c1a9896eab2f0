// The gigabit family's feature test slots: transmit checksum insertion on the MAC types whose
// transmit path builds the checksum context for the MAC (from 63, advanced descriptors).
#include "tremix_diag_features.h"

#include "brun_diagnostics.h"
#include "kor_ops_logic.h"

namespace {

// The first MAC type whose transmit descriptors carry the checksum context.
constexpr KOR_MAC_TYPE kFirstChecksumContextMac = 63;

template <typename F>
BRUN_DIAGNOSTIC_SLOT _BrunTremixFeatureSlot(F function) {
    return reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(function);
}

}  // namespace

void _BrunTremixInstallFeatureSlots(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return;
    }
    const KOR_MAC_TYPE mac = KorGetMacType(node->AdapterHandle);
    const bool txRx = (node->InitFlags & BRUN_INIT_FLAG_TX_RX) != 0;
    BRUN_DIAGNOSTIC_FUNCTIONS& slots = node->Diagnostics;
    if (txRx && mac >= kFirstChecksumContextMac) {
        slots.BrunFuncTestTxChecksumOffload = _BrunTremixFeatureSlot(_BrunGenericTestTxChecksumOffload);
    }
}
