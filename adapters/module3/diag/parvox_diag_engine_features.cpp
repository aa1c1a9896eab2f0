// The engine's feature tests in the 10-gigabit table (parvox_diag_engine_features.h): one row
// per slot with the MAC types that receive the engine's implementation.
#include "parvox_diag_engine_features.h"

#include "kor_ops_logic.h"
#include "public/parvox_mac_types.h"

namespace {

// Each function has the type the engine calls its slot with: the feature tests' node,
// parameters, link settings and stop flag; the congestion-notification receive test's node,
// parameters, filter number and stop flag.
template <typename F>
BRUN_DIAGNOSTIC_SLOT _Slot(F function) {
    return reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(function);
}

typedef BRUN_DIAGNOSTIC_SLOT BRUN_DIAGNOSTIC_FUNCTIONS::*ParvoxSlotMember;

struct ParvoxEngineFeatureRow {
    ParvoxSlotMember Slot;
    BRUN_DIAGNOSTIC_SLOT Function;
    KOR_MAC_TYPE First;  // the MAC types from First to Last receive it
    KOR_MAC_TYPE Last;
};

const ParvoxEngineFeatureRow kEngineFeatureRows[] = {
    {&BRUN_DIAGNOSTIC_FUNCTIONS::BrunFuncTestRscOffload, _Slot(_BrunGenericTestRscOffload), KOR_MAC_TYPE_PARVOX_TQB,
     KOR_MAC_TYPE_PARVOX_VQH},
    {&BRUN_DIAGNOSTIC_FUNCTIONS::BrunFuncTestBcnRx, _Slot(_BrunGenericTestBcnRx), KOR_MAC_TYPE_PARVOX_TQB,
     KOR_MAC_TYPE_PARVOX_VQH},
    {&BRUN_DIAGNOSTIC_FUNCTIONS::BrunFuncTestBcnTx, _Slot(_BrunGenericTestBcnTx), KOR_MAC_TYPE_PARVOX_TQB,
     KOR_MAC_TYPE_PARVOX_TQF_X},
    {&BRUN_DIAGNOSTIC_FUNCTIONS::BrunFuncTestWakeUpFilters, _Slot(BrunTestWakeUpFilters), KOR_MAC_TYPE_PARVOX_TQB,
     KOR_MAC_TYPE_PARVOX_VQH},
    {&BRUN_DIAGNOSTIC_FUNCTIONS::BrunFuncTestNvgreFiltering, _Slot(_BrunGenericTestNvgreFiltering),
     KOR_MAC_TYPE_PARVOX_TQE, KOR_MAC_TYPE_PARVOX_VQH},
    {&BRUN_DIAGNOSTIC_FUNCTIONS::BrunFuncTestVxlanFiltering, _Slot(_BrunGenericTestVxlanFiltering),
     KOR_MAC_TYPE_PARVOX_TQE, KOR_MAC_TYPE_PARVOX_VQH},
    {&BRUN_DIAGNOSTIC_FUNCTIONS::BrunFuncTestNvgreOffload, _Slot(_BrunGenericTestNvgreOffload),
     KOR_MAC_TYPE_PARVOX_TQE, KOR_MAC_TYPE_PARVOX_VQH},
    {&BRUN_DIAGNOSTIC_FUNCTIONS::BrunFuncTestVxlanOffload, _Slot(_BrunGenericTestVxlanOffload),
     KOR_MAC_TYPE_PARVOX_TQE, KOR_MAC_TYPE_PARVOX_VQH},
};

}  // namespace

void _BrunParvoxInstallEngineFeatureTests(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return;
    }
    const KOR_MAC_TYPE mac = KorGetMacType(node->AdapterHandle);
    for (const ParvoxEngineFeatureRow& row : kEngineFeatureRows) {
        if (mac >= row.First && mac <= row.Last) {
            node->Diagnostics.*row.Slot = row.Function;
        }
    }
}
