// The time-to-link measurement of the engine: the link is reset and the time until the
// adapter reports a valid link is measured on the host's time stamp, and the link must then
// stay up through five checks (a flop starts another attempt, the clock keeps running from
// the first reset). Also the generic IEEE statistics slot, which takes its four counters from
// the family's hardware statistics.
#include <cstring>

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_status.h"

namespace {

constexpr uint32_t kLinkAttempts = 5;
constexpr uint32_t kFlopChecks = 5;
constexpr uint32_t kFlopCheckIntervalMs = 600;
constexpr uint32_t kDefaultLinkPoll = 0;  // the link poll's own time-out

// The hardware statistics record's seven counters and the four the IEEE record takes from it.
constexpr uint32_t kHardwareCounters = 7;
constexpr uint32_t kIeeeFromHardware[BRUN_IEEE_STATISTICS_COUNTERS] = {5, 1, 0, 6};

uint32_t _BrunEndTimeToLink(KOR_LINK_SETTINGS* record, uint32_t milliseconds) {
    KOR_FREE(record);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Time To Link Test ending returning %d milliseconds\n", (int32_t)milliseconds);
    return milliseconds;
}

// Whether the link stays up through the flop checks (the latch is cleared first).
bool _BrunLinkStaysUp(BRUN_ADAPTER_NODE* node) {
    (void)KorHasLinkChanged(node->AdapterHandle);
    for (uint32_t check = 1; check <= kFlopChecks; ++check) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Starting Link Flop Check loop %d of 5.\n", check);
        KorDelayMilliseconds(kFlopCheckIntervalMs);
        if (KorHasLinkChanged(node->AdapterHandle)) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "Link Flopped, restarting link check\n");
            return false;
        }
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Link didn't flop, exiting with pass\n");
    return true;
}

}  // namespace

uint32_t _BrunGenericTestTimeToLink(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    KOR_LINK_SETTINGS* record = static_cast<KOR_LINK_SETTINGS*>(KOR_ALLOCATE(sizeof(KOR_LINK_SETTINGS)));
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "\nBeginning Time To Link Test\n");
    if (node == nullptr || record == nullptr) {
        return _BrunEndTimeToLink(record, BRUN_TIME_TO_LINK_FAILED);
    }
    memset(record, 0, sizeof(*record));
    volatile uint32_t localStop = 0;
    if (stop == nullptr) {
        stop = &localStop;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    // The time stamp's rate divides the measurement: a host without one cannot measure.
    const uint64_t perMillisecond = KorGetTimeStampsPerMillisecond();
    if (perMillisecond == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Time To Link Test: the host gives no time stamp rate\n");
        return _BrunEndTimeToLink(record, BRUN_TIME_TO_LINK_FAILED);
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Resetting Adapter\n");
    (void)KorResetAdapter(handle);
    if (linkSettings == nullptr) {
        (void)KorGetLinkSettings(handle, record);
        linkSettings = record;
    }
    const uint64_t start = KorGetTimeStamp();
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Resetting Link on Adapter\n");
    (void)KorResetLink(handle, linkSettings, nullptr);
    for (uint32_t attempt = 1; attempt <= kLinkAttempts; ++attempt) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Starting main TTL Loop %d of 5 max\n", attempt);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Polling for valid link");
        const bool link = _BrunPollForValidLink(node, stop, kDefaultLinkPoll);
        const uint64_t end = KorGetTimeStamp();
        if (!link) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "No link obtained, failing test\n");
            return _BrunEndTimeToLink(record, BRUN_TIME_TO_LINK_FAILED);
        }
        if (_BrunLinkStaysUp(node)) {
            // A time that does not fit below the failure value is reported as the largest one.
            const uint64_t milliseconds = end > start ? (end - start) / perMillisecond : 0;
            return _BrunEndTimeToLink(record, milliseconds < BRUN_TIME_TO_LINK_FAILED ? (uint32_t)milliseconds
                                                                                      : BRUN_TIME_TO_LINK_FAILED - 1);
        }
    }
    return _BrunEndTimeToLink(record, BRUN_TIME_TO_LINK_FAILED);
}

KOR_STATUS _BrunGenericGetIeeeStatistics(BRUN_ADAPTER_NODE* node, void* counters) {
    uint64_t* record = static_cast<uint64_t*>(counters);
    if (node == nullptr || record == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint64_t hardware[kHardwareCounters] = {};
    const KOR_STATUS status = BrunGetHardwareStatistics(node, hardware);
    if (status == KOR_SUCCESS) {
        for (uint32_t i = 0; i < BRUN_IEEE_STATISTICS_COUNTERS; ++i) {
            record[i] = hardware[kIeeeFromHardware[i]];
        }
    }
    return status;
}

uint32_t BrunTestTimeToLink(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, uint32_t value,
                            volatile uint32_t* stop) {
    if (node == nullptr) {
        return 0;
    }
    const BRUN_TIME_TO_LINK_SLOT slot =
        reinterpret_cast<BRUN_TIME_TO_LINK_SLOT>(node->Diagnostics.BrunFuncTestTimeToLink);
    uint32_t result = BRUN_TIME_TO_LINK_FAILED;
    const KOR_STATUS status = slot != nullptr ? slot(node, linkSettings, value, &result) : KOR_NOT_IMPLEMENTED;
    if (status == KOR_NOT_IMPLEMENTED) {
        return _BrunGenericTestTimeToLink(node, linkSettings, stop);
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Time To Link Test ending returning %08x - %s\n", status,
                  KorGetStatusCodeText(status));
    return result;
}
