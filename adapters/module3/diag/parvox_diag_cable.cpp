// The choice of the 10-gigabit cable-test method by the adapter's MAC type and shared-code PHY
// type, and the admin-command TDR of the newest generations. The signal-to-noise estimate of
// serial links has no method here: their slot stays empty and answers Not Implemented.
#include "parvox_diag_cable.h"

#include <cstring>

#include "brun_cable_10g.h"
#include "brun_diagnostics.h"
#include "kor_adapter.h"
#include "parvox_diag_cable_copper.h"
#include "parvox_diag_cable_serial.h"
#include "parvox_i.h"
#include "parvox_i_internal.h"
#include "kor_debug.h"
#include "kor_os.h"
#include "shared/parvox_aci_phy.h"
#include "shared/parvox_api.h"

namespace {

// Device ids whose shared code marks the adapter as having no cable test.
constexpr uint16_t kWithoutCableTest[] = {0xF0C4, 0xF0C6, 0xF0C7, 0xF0C9};

constexpr uint32_t kDebug = BRUN_DEBUG_PROGRESS;
constexpr KOR_STATUS kTqkBadArgument = 1;
constexpr KOR_STATUS kTqkFailed = 3;
constexpr uint8_t kStateDone = 1;
constexpr uint8_t kStateNotStarted = 2;
constexpr uint32_t kResultReads = 130;
constexpr uint32_t kResultReadMs = 100;
constexpr uint32_t kStartMs = 10;
constexpr uint32_t kResetSettleMs = 500;
const char kPairLetters[] = "ABCD";

const char* _TerminationText(uint8_t code) {
    switch (code) {
    case BRUN_TQK_TDR_INVALID: return "Invalid or incomplete test";
    case BRUN_TQK_TDR_OKAY: return "Pair okay, no fault";
    case BRUN_TQK_TDR_OPEN: return "Pair open";
    case BRUN_TQK_TDR_INTRA_SHORT: return "Intra pair short";
    case BRUN_TQK_TDR_INTER_SHORT: return "Inter pair short";
    default: return "Unexpected error";
    }
}

}  // namespace

KOR_STATUS _BrunTqkPerformTdrCheck(BRUN_ADAPTER_NODE* node, uint8_t codes[BRUN_CABLE_PAIRS],
                                   uint8_t lengths[BRUN_CABLE_PAIRS]) {
    KorDebugPrint(kDebug, "Entering %s\n", "_BrunTqkPerformTdrCheck");
    if (node == nullptr) {
        KorDebugPrint(kDebug, "ERROR: Invalid node.\n");
        return kTqkBadArgument;
    }
    if (codes == nullptr || lengths == nullptr) {
        KorDebugPrint(kDebug, "ERROR: TerminationCodes or Lengths is NULL.\n");
        return kTqkBadArgument;
    }
    memset(codes, 0, BRUN_CABLE_PAIRS);
    memset(lengths, 0, BRUN_CABLE_PAIRS);
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(node->AdapterHandle);
    if (context == nullptr || parvox_aci_start_cable_test(&context->Hw, true, true) != PARVOX_SUCCESS) {
        KorDebugPrint(kDebug, "ERROR: Failed to set TDR test\n");
        return BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE;
    }
    KorDelayMilliseconds(kStartMs);
    for (uint32_t i = 0; i < kResultReads; i++) {
        uint8_t state = 0;
        if (parvox_aci_get_cable_test_result(&context->Hw, &state, codes, lengths) != PARVOX_SUCCESS) {
            KorDebugPrint(kDebug, "ERROR: Failed to get TDR test results\n");
            return BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE;
        }
        if (state == kStateDone) {
            for (uint32_t pair = 0; pair < BRUN_CABLE_PAIRS; pair++) {
                KorDebugPrint(kDebug, "TDR Pair %c termination code: %s\n", kPairLetters[pair],
                              _TerminationText(codes[pair]));
                KorDebugPrint(kDebug, "TDR Pair %c cable length - %d meters\n", kPairLetters[pair], lengths[pair]);
            }
            return KOR_SUCCESS;
        }
        if (state == kStateNotStarted) {
            KorDebugPrint(kDebug, "ERROR: TDR test has not started\n\n");
            return BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE;
        }
        KorDelayMilliseconds(kResultReadMs);
    }
    return BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE;
}

KOR_STATUS _BrunTqkGetCableQuality(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details) {
    KorDebugPrint(kDebug, "Entering %s\n", "_BrunTqkGetCableQuality");
    if (node == nullptr) {
        KorDebugPrint(kDebug, "ERROR: Invalid node.\n");
        return kTqkBadArgument;
    }
    if (quality == nullptr || details == nullptr) {
        KorDebugPrint(kDebug, "ERROR: QualityNumber or Details is NULL.\n");
        return kTqkBadArgument;
    }
    memset(details, 0, sizeof(*details));
    details->Distance = BRUN_CABLE_NO_DISTANCE;
    const KOR_STATUS reset = KorResetAdapter(node->AdapterHandle);
    if (reset != KOR_SUCCESS) {
        KorDebugPrint(kDebug, "ERROR: Failed to reset adapter, KorStatus = 0x%08X", reset);
        return kTqkFailed;
    }
    KorDelayMilliseconds(kResetSettleMs);
    uint8_t codes[BRUN_CABLE_PAIRS] = {};
    uint8_t lengths[BRUN_CABLE_PAIRS] = {};
    if (_BrunTqkPerformTdrCheck(node, codes, lengths) != KOR_SUCCESS) {
        return kTqkFailed;
    }
    bool allGood = true;
    for (uint8_t code : codes) {
        allGood = allGood && code == BRUN_TQK_TDR_OKAY;
    }
    if (allGood) {
        KorDebugPrint(kDebug, "Final Result: Channels are Good\n");
        _BrunCableChannelGood(quality, details);
        return KOR_SUCCESS;
    }
    KorDebugPrint(kDebug, "TDR results indicate bad cable\n");
    for (uint32_t i = 0; i < BRUN_CABLE_PAIRS; i++) {
        if (codes[i] == BRUN_TQK_TDR_OPEN) {
            _BrunCableRecordFault(i, BRUN_CABLE_OPEN, lengths[i], quality, details);
        } else if (codes[i] == BRUN_TQK_TDR_INTRA_SHORT || codes[i] == BRUN_TQK_TDR_INTER_SHORT) {
            _BrunCableRecordFault(i, BRUN_CABLE_SHORT, lengths[i], quality, details);
        } else {
            details->Pair[i] = {BRUN_CABLE_GOOD, lengths[i]};
        }
    }
    if (details->FaultCount == 0) {
        // Codes that are neither okay nor a fault (an incomplete test): no verdict.
        details->Status = BRUN_CABLE_TEST_ERROR;
        *quality = BRUN_CABLE_QUALITY_FAULT;
    }
    return KOR_SUCCESS;
}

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
        node->Diagnostics.BrunFuncGetCableQuality = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunTqkGetCableQuality);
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
    if (context != nullptr && _BrunParvoxCopperCableTestServes(context->Hw.phy.type)) {
        node->Diagnostics.BrunFuncGetCableQuality =
            reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunParvoxGetCableQualityAq);
    } else if (context != nullptr && context->Hw.phy.type != PARVOX_PHY_TNX &&
               _BrunParvoxSerialLinkCableTestServes(node)) {
        node->Diagnostics.BrunFuncGetCableQuality =
            reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunParvoxGetCableQualitySerialLink);
    }
}
