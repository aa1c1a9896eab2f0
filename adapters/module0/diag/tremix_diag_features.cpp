// The gigabit family's feature test slots: transmit checksum insertion on the MAC types whose
// transmit path builds the checksum context for the MAC (from 63, advanced descriptors), and
// receive-side scaling on those whose receive path reports the RSS type and hash (from 66)
// when the capability word offers it, and the wake-up filters where the module reaches them
// (66 to 72).
#include "tremix_diag_features.h"

#include "brun_diagnostics.h"
#include "kor_ops_logic.h"

namespace {

// The first MAC type whose transmit descriptors carry the checksum context.
constexpr KOR_MAC_TYPE kFirstChecksumContextMac = 63;
// The first MAC type whose receive path reports the RSS type and hash.
constexpr KOR_MAC_TYPE kFirstRssReportMac = 66;
constexpr uint32_t kRssCapability = 0x1000000;
// The MAC types whose module reaches the wake-up filter control and status.
constexpr KOR_MAC_TYPE kFirstWakeUpMac = 66;
constexpr KOR_MAC_TYPE kLastWakeUpMac = 72;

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
    uint32_t rss = 0;
    if (txRx && mac >= kFirstRssReportMac && KorIsOffloadSupported(node->AdapterHandle, kRssCapability, &rss)) {
        slots.BrunFuncTestRssOffload = _BrunTremixFeatureSlot(_BrunGenericTestRssOffload);
    }
    if (txRx && mac >= kFirstWakeUpMac && mac <= kLastWakeUpMac) {
        slots.BrunFuncTestWakeUpFilters = _BrunTremixFeatureSlot(BrunTestWakeUpFilters);
    }
}
