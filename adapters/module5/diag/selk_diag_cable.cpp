// The 40-gigabit cable-quality test. The PHY is taken from the firmware's link management,
// the adapter list's TDR check measures the four pairs, and the PHY's per-pair verdicts are
// graded with the distances it measured. The first fault found is kept whatever its distance
// and then any nearer one, so that a fault further than the distance the record starts from
// is still reported.
#include "selk_diag_cable.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "brun_cable_10g.h"
#include "brun_cable_tdr_check.h"
#include "brun_diagnostics.h"
#include "kor_adapter.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"

namespace {

constexpr uint32_t kDebug = BRUN_DEBUG_PROGRESS;
constexpr KOR_STATUS kBadArgument = 1;
// The distance the record starts from.
constexpr uint32_t kStartDistance = 100;
constexpr uint16_t kVerdictMask = 0x7;
constexpr uint16_t kCopperBoards[] = {0x1586, 0x1589};

// What the PHY's 3-bit verdict of a pair says.
enum class SelkPairGrade : uint8_t { Good, Short, Open, Untested };
constexpr SelkPairGrade kGrades[kVerdictMask + 1] = {
    SelkPairGrade::Good,  SelkPairGrade::Untested, SelkPairGrade::Untested, SelkPairGrade::Untested,
    SelkPairGrade::Short, SelkPairGrade::Good,     SelkPairGrade::Good,     SelkPairGrade::Open,
};

// The verdicts into the record: 0, or 0xC86B6010 when a pair the PHY could not test comes
// before any fault (a later one is only noted in its pair).
KOR_STATUS _BrunSelkGradePairs(uint16_t verdicts, const uint32_t distances[BRUN_CABLE_PAIRS], int32_t* quality,
                               BRUN_CABLE_DETAILS* details) {
    for (uint32_t i = 0; i < BRUN_CABLE_PAIRS; i++) {
        switch (kGrades[(verdicts >> (4 * i)) & kVerdictMask]) {
        case SelkPairGrade::Good: details->Pair[i] = {BRUN_CABLE_GOOD, 0}; break;
        case SelkPairGrade::Short: _BrunCableRecordFault(i, BRUN_CABLE_SHORT, distances[i], quality, details); break;
        case SelkPairGrade::Open: _BrunCableRecordFault(i, BRUN_CABLE_OPEN, distances[i], quality, details); break;
        case SelkPairGrade::Untested:
            if (details->FaultCount == 0) {
                // Ends the test: the pair is the record's one fault.
                _BrunCableRecordFault(i, BRUN_CABLE_TEST_ERROR, distances[i], quality, details);
                return BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE;
            }
            details->Pair[i] = {BRUN_CABLE_TEST_ERROR, distances[i]};
            break;
        }
    }
    if (details->FaultCount == 0) {
        _BrunCableChannelGood(quality, details);  // every pair good: the record is all zero
    }
    return KOR_SUCCESS;
}

// One TDR run: false when it did not complete or its verdicts could not be read; a good
// channel reads as no verdict at all.
bool _BrunSelkMeasure(BRUN_ADAPTER_NODE* node, uint32_t distances[BRUN_CABLE_PAIRS], uint16_t* verdicts) {
    uint8_t good = 0;
    if (!_BrunPerformTdrCheck(node, distances, &good)) {
        return false;
    }
    if (good != 0) {
        KorDebugPrint(kDebug, "Final Result: Channel Good\n");
        *verdicts = 0;
        return true;
    }
    return KorReadPhyRegister16Ex(BrunGetAdapterHandle(node), BRUN_TDR_CHECK_VENDOR_DEVICE,
                                  BRUN_TDR_CHECK_STATUS_REGISTER, verdicts) == KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _BrunSelkGetCableQualityAq(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details) {
    KorDebugPrint(kDebug, "Entering function _BrunSelkGetCableQualityAq ...\n");
    if (node == nullptr || quality == nullptr || details == nullptr) {
        return kBadArgument;
    }
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    if (KorAcquirePhyInterface(h) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_FAILURE, "Can't disable FW link management for Cable Test!\n");
        return BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE;
    }
    memset(details, 0, sizeof(*details));
    details->Distance = kStartDistance;
    *quality = BRUN_CABLE_QUALITY_FAULT;
    uint32_t distances[BRUN_CABLE_PAIRS] = {};
    uint16_t verdicts = 0;
    const KOR_STATUS status = _BrunSelkMeasure(node, distances, &verdicts)
                                  ? _BrunSelkGradePairs(verdicts, distances, quality, details)
                                  : BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE;
    (void)KorReleasePhyInterface(h);
    return status;
}

void _BrunSelkInstallCableTest(BRUN_ADAPTER_NODE* node) {
    KOR_VENDOR_INFORMATION ids = {};
    const bool copper =
        KorGetVendorInformation(node->AdapterHandle, &ids) == KOR_SUCCESS &&
        std::find(std::begin(kCopperBoards), std::end(kCopperBoards), ids.DeviceId) != std::end(kCopperBoards);
    if (copper) {
        node->Diagnostics.BrunFuncGetCableQuality = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunSelkGetCableQualityAq);
    }
}
