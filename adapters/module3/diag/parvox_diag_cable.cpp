// The choice of the 10-gigabit cable-test method by the adapter's shared-code PHY type. The
// admin-command TDR of the newest generations, the copper PHYs of types 3 and 7 and the
// signal-to-noise estimate of serial links have no method here: their slot stays empty and
// answers Not Implemented.
#include "parvox_diag_cable.h"

#include "brun_cable_10g.h"
#include "brun_diagnostics.h"
#include "kor_adapter.h"
#include "parvox_i.h"
#include "parvox_i_internal.h"
#include "shared/parvox_api.h"

namespace {

// Device ids whose shared code marks the adapter as having no cable test.
constexpr uint16_t kWithoutCableTest[] = {0xF0C4, 0xF0C6, 0xF0C7, 0xF0C9};

}  // namespace

void _BrunParvoxInstallCableTests(BRUN_ADAPTER_NODE* node) {
    if ((node->InitFlags & BRUN_INIT_FLAG_TX_RX) == 0) {
        return;
    }
    for (uint16_t id : kWithoutCableTest) {
        if (node->Device.DeviceId == id) {
            return;
        }
    }
    const KOR_MAC_TYPE mac = KorGetMacType(node->AdapterHandle);
    if (mac == KOR_MAC_TYPE_PARVOX_TQK || mac == KOR_MAC_TYPE_PARVOX_VQH) {
        return;
    }
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(node->AdapterHandle);
    if (context != nullptr && context->Hw.phy.type == PARVOX_PHY_UNKNOWN) {
        (void)parvox_identify_phy(&context->Hw);
    }
    if (context != nullptr && context->Hw.phy.type == PARVOX_PHY_TNX) {
        node->Diagnostics.BrunFuncGetCableQuality =
            reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_Brun10GigabitGetCableQuality);
    }
}
