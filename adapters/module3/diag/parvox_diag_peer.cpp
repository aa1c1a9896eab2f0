// The 10-gigabit responder and time-to-link tests (parvox_diag_peer.h).
#include "parvox_diag_peer.h"

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "parvox_diag.h"
#include "parvox_i.h"
#include "public/parvox_mac_types.h"
#include "shared/parvox_aci_phy.h"

namespace {

// Every firmware event masked but link-up (bit 1), and none.
constexpr uint16_t kEventsMasked = 0xFFFD;
constexpr uint16_t kNoEventsMasked = 0;

bool _BrunParvoxHasAdminCommands(KOR_ADAPTER_HANDLE handle) {
    const KOR_MAC_TYPE mac = KorGetMacType(handle);
    return mac == KOR_MAC_TYPE_PARVOX_TQK || mac == KOR_MAC_TYPE_PARVOX_VQH;
}

parvox_hw* _BrunParvoxHw(BRUN_ADAPTER_NODE* node) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(node->AdapterHandle);
    return context != nullptr ? &context->Hw : nullptr;
}

int _BrunParvoxMaskEvents(parvox_hw* hw, uint16_t mask) {
    return hw != nullptr ? parvox_aci_set_event_mask(hw, hw->pf_id, mask) : PARVOX_ERR_PARAM;
}

}  // namespace

KOR_STATUS _BrunTqkTestResponder(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                 KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    if (node == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Invalid node.\n");
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", __func__);
    (void)_BrunStartAdapterForTest(node, parameters, linkSettings, 1);
    parvox_hw* hw = _BrunParvoxHw(node);
    if (_BrunParvoxMaskEvents(hw, kEventsMasked) != PARVOX_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Could not set event mask.\n");
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS result = _BrunResponderLoop(node, parameters, stop);
    if (_BrunParvoxMaskEvents(hw, kNoEventsMasked) != PARVOX_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Could not clean set event mask.\n");
    }
    (void)KorStopAdapter(node->AdapterHandle);
    return result;
}

KOR_STATUS _BrunTqkTestTimeToLink(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, uint32_t /*mode*/,
                                  uint32_t* timeToLink) {
    if (!_BrunTqkEnterTest(node, __func__)) {
        return KOR_INVALID_PARAMETER;
    }
    if (timeToLink == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: TimeToLink is NULL.\n");
        return KOR_INVALID_PARAMETER;
    }
    parvox_hw* hw = _BrunParvoxHw(node);
    if (hw == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: HW pointer is NULL\n");
        return KOR_INVALID_PARAMETER;
    }
    int status = _BrunParvoxMaskEvents(hw, kEventsMasked);
    if (status != PARVOX_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Could not set event mask (SC %d).\n", status);
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    // The engine's measurement has no stop word of the caller here: it ends on its own bounds.
    *timeToLink = _BrunGenericTestTimeToLink(node, linkSettings, nullptr);
    status = _BrunParvoxMaskEvents(hw, kNoEventsMasked);
    if (status != PARVOX_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Could not clean set event mask (SC %d).\n", status);
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    return KOR_SUCCESS;
}

void _BrunParvoxInstallPeerTests(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return;
    }
    BRUN_DIAGNOSTIC_FUNCTIONS& slots = node->Diagnostics;
    if (_BrunParvoxHasAdminCommands(node->AdapterHandle)) {
        slots.BrunFuncTestResponder = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunTqkTestResponder);
        slots.BrunFuncTestTimeToLink = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunTqkTestTimeToLink);
    } else {
        slots.BrunFuncTestResponder = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGenericTestResponder);
    }
}
