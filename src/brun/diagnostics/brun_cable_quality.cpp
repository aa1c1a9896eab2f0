// The cable test's entry point (slot 44), the quality number of impaired pairs, the operator
// text, the generic TDR test of slot 82 and the decoding of the verdict words that the
// 88EC022 and M88 checks share.
#include <cstring>

#include "brun_cable_diagnostics.h"
#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_os.h"

namespace {

constexpr uint32_t kTdrTestAttempts = 3;
constexpr uint32_t kTdrTestRetryMs = 1000;
constexpr uint32_t kVerdictShift = 13;
constexpr uint32_t kVerdictMask = 3;
constexpr uint32_t kVerdictError = 3;

}  // namespace

KOR_STATUS BrunGetCableQuality(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details) {
    if (node == nullptr || quality == nullptr || details == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    BRUN_DIAGNOSTIC_SLOT slot = node->Diagnostics.BrunFuncGetCableQuality;
    if (slot == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    return reinterpret_cast<BRUN_CABLE_QUALITY_SLOT>(slot)(node, quality, details);
}

KOR_STATUS _BrunCablePairCountToQuality(uint32_t count, int32_t* quality) {
    if (quality == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (count < 1 || count > BRUN_CABLE_PAIRS) {
        return BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE;
    }
    *quality = BRUN_CABLE_QUALITY_IMPAIRED_BASE - 1 - (int32_t)(count - 1);
    return KOR_SUCCESS;
}

void _BrunCableChannelGood(int32_t* quality, BRUN_CABLE_DETAILS* details) {
    *quality = BRUN_CABLE_QUALITY_GOOD;
    memset(details, 0, sizeof(*details));
}

void _BrunCableAppendText(char* text, const char* line) {
    if (text == nullptr) {
        return;
    }
    const size_t used = strnlen(text, BRUN_TDR_TEXT_SIZE - 1);
    text[used] = '\0';
    strncat(text, line, BRUN_TDR_TEXT_SIZE - 1 - used);
}

KOR_STATUS _BrunGenericTdrTest(BRUN_ADAPTER_NODE* node, char* text, volatile uint32_t* cancel) {
    (void)cancel;
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering _BrunGenericTdrTest to start TDR\n");
    int32_t quality = BRUN_CABLE_QUALITY_GOOD;
    BRUN_CABLE_DETAILS details = {};
    if (text != nullptr) {
        text[0] = '\0';
    }
    for (uint32_t attempt = 0; attempt < kTdrTestAttempts; attempt++) {
        const KOR_STATUS status = BrunGetCableQuality(node, &quality, &details);
        if (status == KOR_SUCCESS && quality != BRUN_CABLE_QUALITY_FAULT) {
            return status;
        }
        KorDelayMilliseconds(kTdrTestRetryMs);
    }
    if (text == nullptr) {
        return BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE;
    }
    switch (details.Status) {
    case BRUN_CABLE_OPEN: _BrunCableAppendText(text, " Cable is OPEN\n"); break;
    case BRUN_CABLE_TEST_ERROR: _BrunCableAppendText(text, " Cable TEST ERROR\n"); break;
    case BRUN_CABLE_SHORT: _BrunCableAppendText(text, " Cable is SHORT\n"); break;
    default: _BrunCableAppendText(text, " Cable UNDETERMINED\n"); break;
    }
    return BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE;
}

uint32_t _BrunCableCountToMetres(uint32_t count, double offset) {
    const double metres = (double)count * 0.8018 - offset;
    return metres < 0 ? 0 : (uint32_t)metres;
}

KOR_STATUS _BrunDecodeVerdictWords(const uint32_t* results, BRUN_CABLE_LENGTH_OF lengthOf, int32_t* quality,
                                   BRUN_CABLE_DETAILS* details) {
    *quality = BRUN_CABLE_QUALITY_GOOD;
    bool fault = false;
    for (uint32_t pair = 0; pair < BRUN_CABLE_PAIRS; pair++) {
        const uint32_t verdict = (results[pair] >> kVerdictShift) & kVerdictMask;
        const uint32_t length = lengthOf(results[pair]);
        if (verdict == BRUN_CABLE_SHORT || verdict == BRUN_CABLE_OPEN) {
            details->Pair[pair].PairStatus = verdict;
            details->Pair[pair].PairLength = length;
            details->FaultCount++;
            if (!fault || length < details->Distance) {
                details->Distance = length;
                details->Status = verdict;
            }
            fault = true;
            *quality = BRUN_CABLE_QUALITY_FAULT;
        } else if (verdict == kVerdictError) {
            details->Pair[pair].PairStatus = BRUN_CABLE_TEST_ERROR;
            if (!fault) {
                details->Pair[pair].PairLength = length;
                details->Distance = length;
                details->Status = BRUN_CABLE_TEST_ERROR;
                details->FaultCount++;
                *quality = BRUN_CABLE_QUALITY_FAULT;
                return BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE;
            }
        }
    }
    return KOR_SUCCESS;
}
