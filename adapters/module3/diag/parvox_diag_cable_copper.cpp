// The cable test of the 10-gigabit copper PHYs of types 3 and 7: on the 0x30003 generation the
// MAC's link is reset around the test; the adapter list's TDR check runs once; each pair's
// 3-bit verdict (4 short, 7 open, 1-3 the PHY could not test it) is judged with its distance.
#include "parvox_diag_cable_copper.h"

#include <cstring>

#include "brun_cable_10g.h"
#include "brun_cable_tdr_check.h"
#include "brun_diagnostics.h"
#include "kor_adapter.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "parvox_i.h"
#include "shared/parvox_api.h"

namespace {

constexpr uint32_t kDebug = BRUN_DEBUG_PROGRESS;
constexpr KOR_STATUS kBadArgument = 1;
// The distance the method starts from before it keeps the nearest fault.
constexpr uint32_t kStartDistance = 100;
constexpr uint16_t kVerdictMask = 0x7;
constexpr uint16_t kVerdictUntestedLast = 3;  // 1..3
constexpr uint16_t kVerdictShort = 4;
constexpr uint16_t kVerdictOpen = 7;

// The MAC's link reset of the 0x30003 generation.
constexpr uint32_t kMacControl = 0x0;
constexpr uint32_t kMacControlLinkReset = 0x8;
constexpr uint32_t kLinkResetSettleMs = 1;
constexpr uint32_t kLinkResetPolls = 10;
constexpr uint32_t kLinkResetPollUs = 1;
constexpr uint32_t kAfterLinkResetMs = 50;

void _ResetMacLink(KOR_ADAPTER_HANDLE h) {
    uint32_t control = 0;
    (void)KorReadMacRegister32(h, kMacControl, &control);
    (void)KorWriteMacRegister32(h, kMacControl, control | kMacControlLinkReset);
    KorDelayMilliseconds(kLinkResetSettleMs);
    for (uint32_t i = 0; i < kLinkResetPolls; i++) {
        if (KorReadMacRegister32(h, kMacControl, &control) != KOR_SUCCESS || (control & kMacControlLinkReset) == 0) {
            break;
        }
        KorDelayMicroseconds(kLinkResetPollUs);
    }
    KorDelayMilliseconds(kAfterLinkResetMs);
    (void)KorResetAdapter(h);
}

// The per-pair verdicts into the record; 0xC86B6010 at a pair the PHY could not test.
KOR_STATUS _JudgePairs(uint16_t verdicts, const uint32_t distances[BRUN_CABLE_PAIRS], int32_t* quality,
                       BRUN_CABLE_DETAILS* details) {
    for (uint32_t i = 0; i < BRUN_CABLE_PAIRS; i++) {
        const uint16_t verdict = (uint16_t)((verdicts >> (4 * i)) & kVerdictMask);
        if (verdict >= 1 && verdict <= kVerdictUntestedLast) {
            details->Pair[i] = {BRUN_CABLE_TEST_ERROR, distances[i]};
            if (details->FaultCount == 0) {
                details->Distance = distances[i];
                details->Status = BRUN_CABLE_TEST_ERROR;
            }
            details->FaultCount++;
            *quality = BRUN_CABLE_QUALITY_FAULT;
            return BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE;
        }
        if (verdict == kVerdictShort || verdict == kVerdictOpen) {
            const uint32_t status = verdict == kVerdictShort ? BRUN_CABLE_SHORT : BRUN_CABLE_OPEN;
            _BrunCableRecordFault(i, status, distances[i], quality, details);
        } else {
            details->Pair[i] = {BRUN_CABLE_GOOD, 0};
        }
    }
    if (details->FaultCount == 0) {
        details->Status = BRUN_CABLE_GOOD;
        details->Distance = 0;
        *quality = BRUN_CABLE_QUALITY_GOOD;
    }
    return KOR_SUCCESS;
}

}  // namespace

bool _BrunParvoxCopperCableTestServes(uint32_t phyType) {
    return phyType == PARVOX_PHY_COPPER_TQD_TQE || phyType == PARVOX_PHY_EXT_COPPER_TQF;
}

KOR_STATUS _BrunParvoxGetCableQualityAq(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details) {
    KorDebugPrint(kDebug, "Entering function _BrunParvoxGetCableQualityAq ...\n");
    if (node == nullptr || quality == nullptr || details == nullptr) {
        return kBadArgument;
    }
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    const bool linkReset = KorGetMacType(h) == KOR_MAC_TYPE_PARVOX_TQD;
    if (linkReset) {
        _ResetMacLink(h);
    }
    memset(details, 0, sizeof(*details));
    details->Distance = kStartDistance;
    uint32_t distances[BRUN_CABLE_PAIRS] = {};
    uint8_t good = 0;
    KOR_STATUS status = KOR_SUCCESS;
    if (!_BrunPerformTdrCheck(node, distances, &good)) {
        status = BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE;
    } else if (good != 0) {
        KorDebugPrint(kDebug, "Final Result: Channel Good\n");
        _BrunCableChannelGood(quality, details);
    } else {
        uint16_t verdicts = 0;
        (void)KorReadPhyRegister16Ex(h, BRUN_TDR_CHECK_VENDOR_DEVICE, BRUN_TDR_CHECK_STATUS_REGISTER, &verdicts);
        status = _JudgePairs(verdicts, distances, quality, details);
    }
    // The PHY goes back to normal operation on every path: a check that timed out left it
    // measuring.
    (void)KorResetPhy(h);
    if (linkReset) {
        _ResetMacLink(h);
    }
    return status;
}
