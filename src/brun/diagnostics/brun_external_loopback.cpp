// The external loopback at one speed, shared by the families' loopback slots.
#include "brun_external_loopback.h"

#include <cstdio>
#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"

void _BrunAppendLoopbackMessage(char* buffer, const char* text) {
    if (buffer == nullptr || text == nullptr) {
        return;
    }
    const size_t used = strnlen(buffer, BRUN_LOOPBACK_MESSAGE_SIZE - 1);
    buffer[used] = '\0';
    const size_t length = strnlen(text, BRUN_LOOPBACK_MESSAGE_SIZE - 1 - used);
    memcpy(buffer + used, text, length);
    buffer[used + length] = '\0';
}

KOR_STATUS _BrunRunExternalLoopbackAtSpeed(BRUN_ADAPTER_NODE* node, const BRUN_EXTERNAL_LOOPBACK_RUN* run, char* buffer,
                                           volatile uint32_t* stop) {
    if (node == nullptr || run == nullptr || run->Parameters == nullptr || run->Attempt == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    volatile uint32_t ownStop = 0;
    if (stop == nullptr) {
        stop = &ownStop;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const uint32_t mbps = run->SpeedMbps;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Performing Ext. Loopback @ %dMbps ...\n", mbps);
    KOR_LINK_SETTINGS saved = {};
    saved.Size = sizeof(saved);
    (void)KorGetLinkSettings(handle, &saved);
    (void)BrunResetStatistics(node);

    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t attempt = 1; attempt <= BRUN_EXTERNAL_LOOPBACK_ATTEMPTS; ++attempt) {
        status = run->Attempt(node, &saved, run->Parameters, run->Context, stop);
        if (status != BRUN_STATUS_PACKET_NOT_RECEIVED && status != BRUN_STATUS_ADAPTER_HAS_NO_LINK) {
            break;
        }
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunGenericTestTransmitAndReceiveLockStep returns 0x%08x, attempt %d of 5\n",
                      status, attempt);
        if (*stop == BRUN_STOP) {
            break;
        }
    }
    const BRUN_TEST_STATISTICS& s = node->TestStatistics;
    const bool passed = status == KOR_SUCCESS && s.DataVerifyErrors == 0 && s.DataVerifySuccesses != 0;
    BRUN_LINK_LOOPBACK_MODE(saved) = 0;
    (void)KorResetLink(handle, &saved, nullptr);
    (void)KorStopAdapter(handle);

    const char* line = nullptr;
    KOR_STATUS answer = KOR_SUCCESS;
    if (*stop == BRUN_STOP) {
        line = "External Loopback Test cancelled by user during %dMbps test.\n";
        answer = BRUN_STATUS_OPERATOR_TERMINATION;
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "ExternalLoopback @ %dMbps cancelled by user.\n", mbps);
    } else if (passed) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS,
                      "External Loopback success - %llu data verify failure, %llu data successes\n", 0ull,
                      (unsigned long long)s.DataVerifySuccesses);
    } else {
        line = "External Loopback Test failed loopback at %dMbps.\n";
        answer = status == KOR_SUCCESS ? BRUN_STATUS_EXTERNAL_LOOPBACK_FAILED : status;
        KorDebugPrint(BRUN_DEBUG_ERROR, "ExternalLoopback - %dMbps loopback failed. %08X\n", mbps, answer);
    }
    if (line != nullptr) {
        char text[BRUN_LOOPBACK_MESSAGE_SIZE];
        snprintf(text, sizeof(text), line, mbps);
        _BrunAppendLoopbackMessage(buffer, text);
    }
    return answer;
}
