// The loopback core and the loopback test in a mode that the 40- and 100-gigabit families
// install (brun_loopback_runner.h).
#include "brun_loopback_runner.h"

#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"

namespace {

constexpr uint32_t kLinkPollStepMs = 100;

void _BrunLoopbackUnits(KOR_ADAPTER_HANDLE handle, uint8_t on) {
    (void)KorSetTransmitUnit(handle, on);
    (void)KorSetReceiveUnit(handle, on);
}

}  // namespace

KOR_STATUS _BrunRunLoopbackCore(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                KOR_LINK_SETTINGS* linkSettings, const BRUN_LOOPBACK_RUN* run,
                                volatile uint32_t* stop) {
    if (node == nullptr || parameters == nullptr || run == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    volatile uint32_t ownStop = 0;
    if (stop == nullptr) {
        stop = &ownStop;
    }
    BRUN_TXRX_PARAMETERS* p = parameters;
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_TEST_STATISTICS& s = node->TestStatistics;
    const uint32_t asked = (uint32_t)p->PacketsToSend;
    const uint32_t restarts =
        asked > BRUN_LOOPBACK_MANY_FRAMES ? asked / BRUN_LOOPBACK_FRAMES_PER_RUN : BRUN_LOOPBACK_DEFAULT_RESTARTS;
    (void)KorReadAdapterMacAddress(handle, node->MacAddress);
    p->PacketsToSend = BRUN_LOOPBACK_FRAMES_PER_RUN;
    p->ContinueOnMissingPacket = 0;
    p->AcceptBroadcastPackets = 1;
    if (run->IgnoreLink) {
        p->IgnoreLinkStatus = 1;
    }
    uint8_t destination[6];
    if (run->ToBroadcast) {
        memset(destination, 0xFF, sizeof(destination));
    } else {
        memcpy(destination, node->MacAddress, sizeof(destination));
    }
    (void)_BrunStartAdapterForTest(node, p, linkSettings, 1);
    uint32_t remembered = (uint32_t)s.PacketsSent;
    bool lost = false;
    KOR_STATUS result = KOR_SUCCESS;
    for (uint32_t restart = 0;; ++restart) {
        result = _BrunGenericTestTransmitAndReceiveLockStep(node, p, destination, run->Value, run->Data, stop);
        if (result != BRUN_STATUS_PACKET_NOT_RECEIVED) {
            _BrunLoopbackUnits(handle, 0);
            if (result == KOR_SUCCESS && s.PacketsSent == 0) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "  Zero packets sent\n");
                return BRUN_STATUS_NO_PACKETS_TRANSFERRED;
            }
            return result == KOR_SUCCESS && lost ? BRUN_STATUS_PACKET_NOT_RECEIVED : result;
        }
        lost = true;
        if (*stop == BRUN_STOP || (uint32_t)s.PacketsSent - remembered < 2) {
            break;
        }
        if (p->StopOnHwStatError) {
            const uint32_t errors = KorGetCrcErrorCount(handle);
            KorDebugPrint(BRUN_DEBUG_ERROR, "Errors: %d\n", errors);
            if (errors > p->HwStatErrorThreshold) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "  Returning error due to HW errors (CRC or Alignment errors)\n");
                break;
            }
        }
        if (restart == restarts) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "  Too many times a packet was expected and not received.\n");
            break;
        }
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "  Resetting and continuing. Packets Sent: %llu\n",
                      (unsigned long long)s.PacketsSent);
        (void)_BrunStartAdapterForTest(node, p, linkSettings, 1);
        KOR_LINK_STATE state = {};
        state.Size = sizeof(state);
        (void)KorGetLinkState(handle, &state.Size);
        if (run->SentFromReceived || p->BytesPerTransmit != 0) {
            s.PacketsSent = s.PacketsReceived;
        } else if (s.PacketsSent != 0) {
            s.PacketsSent--;
        }
        remembered = (uint32_t)s.PacketsSent;
        if (remembered >= p->PacketsToSend) {
            break;
        }
    }
    _BrunLoopbackUnits(handle, 0);
    return result;
}

KOR_STATUS _BrunTestLoopbackInMode(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                   KOR_LINK_SETTINGS* linkSettings, uint16_t value, void* data,
                                   volatile uint32_t* stop, uint32_t mode, BRUN_LOOPBACK_CORE core) {
    if (node == nullptr || core == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KOR_LINK_SETTINGS own = {};
    own.Size = sizeof(own);
    KOR_LINK_SETTINGS* settings = linkSettings != nullptr ? linkSettings : &own;
    // The clean-up resets the link with these settings: without the caller's, the adapter's
    // own are read first, so that no path resets the link with an empty record.
    if (linkSettings == nullptr) {
        (void)KorGetLinkSettings(handle, &own);
    }
    KOR_STATUS result = KOR_SUCCESS;
    if (parameters == nullptr || stop == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Invalid parameter.\n");
        result = KOR_INVALID_PARAMETER;
    } else {
        (void)KorClearAdapterStatistics(handle);
        if (KorStartAdapter(handle) != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Start adapter failed.\n");
            result = BRUN_STATUS_LOOPBACK_FAILED;
        } else {
            BRUN_LINK_LOOPBACK_MODE(*settings) = (uint16_t)mode;
            result = core(node, parameters, settings, value, data, stop);
            BRUN_LINK_LOOPBACK_MODE(*settings) = 0;
        }
    }
    if (KorResetLink(handle, settings, nullptr) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Reset link failed after test.\n");
    }
    if (KorStopAdapter(handle) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Stop adapter failed after test.\n");
    }
    return result;
}

bool _BrunPollForValidLinkWithin(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop, uint32_t limitMs) {
    if (node == nullptr) {
        return false;
    }
    volatile uint32_t ownStop = 0;
    if (stop == nullptr) {
        stop = &ownStop;
    }
    const uint64_t start = KorGetTimeStamp();
    const uint64_t perMs = KorGetTimeStampsPerMillisecond() != 0 ? KorGetTimeStampsPerMillisecond() : 1;
    while (*stop != BRUN_STOP) {
        KorDelayMilliseconds(kLinkPollStepMs);
        _BrunDetermineAndRunTxRxCallback(node);
        const bool valid = _BrunCheckForValidLinkState(node);
        if (valid || (KorGetTimeStamp() - start) / perMs >= limitMs) {
            return valid;
        }
    }
    return false;
}
