// The 100-gigabit family's loopback tests: the runner that drives the engine's lock-step
// transmit/receive test with its retries, the loopback test in a given mode (slot 18), the MAC
// loopback test (slot 21), and the link poll (slot 83).
#include <cstring>

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "vexa_diag.h"
#include "vexa_mac_types.h"

namespace {

constexpr KOR_STATUS kMacLoopbackNotEnabled = 0xC86B8003;
constexpr KOR_STATUS kLinkNotDown = 0xC86A2008;
constexpr uint16_t kMacLoopback = 1;
constexpr uint32_t kLoopbackWithAddress = 6;
constexpr uint64_t kPacketsPerRun = 5000;
constexpr uint64_t kManyPackets = 19999;
constexpr uint32_t kDefaultRetries = 3;
constexpr KOR_STATUS kLoopbackFailed = 0xC86B7015;
// The link poll: its step, and the time-outs when none is given (the longer one for MAC type
// 0x70002).
constexpr uint32_t kLinkPollStepMs = 100;
constexpr uint32_t kLinkTimeoutMs = 20000;
constexpr uint32_t kLinkTimeoutVqaMs = 55000;

void _BrunVexaUnits(KOR_ADAPTER_HANDLE handle, uint8_t enable) {
    (void)KorSetTransmitUnit(handle, enable);
    (void)KorSetReceiveUnit(handle, enable);
}

const char* _BrunVexaStatusText(KOR_STATUS status) {
    uint32_t length = 0;
    return BrunGetStatusText(status, &length);
}

}  // namespace

KOR_STATUS _BrunVexaLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, KOR_LINK_SETTINGS* settings,
                             uint16_t value, void* data, volatile uint32_t* stop) {
    if (node == nullptr || p == nullptr || settings == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const uint32_t retries =
        p->PacketsToSend > kManyPackets ? (uint32_t)(p->PacketsToSend / kPacketsPerRun) : kDefaultRetries;
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", __func__);
    (void)KorReadAdapterMacAddress(handle, node->MacAddress);
    p->PacketsToSend = kPacketsPerRun;
    p->ContinueOnMissingPacket = 0;
    p->AcceptBroadcastPackets = 1;
    uint8_t address[6];
    memset(address, 0xFF, sizeof(address));
    if (BRUN_LINK_LOOPBACK_MODE(*settings) == kLoopbackWithAddress) {
        memcpy(address, node->MacAddress, sizeof(address));
        p->IgnoreLinkStatus = 1;
    }
    (void)_BrunStartAdapterForTest(node, p, settings, 1);
    BRUN_TEST_STATISTICS& s = node->TestStatistics;
    KOR_STATUS result = BRUN_STATUS_PACKET_NOT_RECEIVED;
    for (uint32_t attempt = 0;; ++attempt) {
        const uint32_t before = (uint32_t)s.PacketsSent;
        result = _BrunGenericTestTransmitAndReceiveLockStep(node, p, address, value, static_cast<const uint8_t*>(data),
                                                            stop);
        if (result != BRUN_STATUS_PACKET_NOT_RECEIVED) {
            _BrunVexaUnits(handle, 0);
            if (result == KOR_SUCCESS && s.PacketsSent == 0) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "  Zero packets sent\n");
                return BRUN_STATUS_NO_PACKETS_TRANSFERRED;
            }
            return result;
        }
        if (*stop == BRUN_STOP || (uint32_t)s.PacketsSent - before < 2) {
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
        if (attempt == retries) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "  Too many times a packet was expected and not received.\n");
            break;
        }
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "  Resetting and continuing. Packets Sent: %lld\n",
                      (long long)s.PacketsSent);
        (void)_BrunStartAdapterForTest(node, p, settings, 1);
        s.PacketsSent = s.PacketsReceived;
        if (s.PacketsSent >= kPacketsPerRun) {
            break;
        }
    }
    _BrunVexaUnits(handle, 0);
    return result;
}

KOR_STATUS _BrunVexaTestMacLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                    KOR_LINK_SETTINGS* linkSettings, uint16_t count, void* data,
                                    volatile uint32_t* stop) {
    if (node == nullptr || !KorIsAdapterHandleValid(node->AdapterHandle)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Adapter handle is not valid: %p, %p\n", (void*)node,
                      node != nullptr ? (void*)node->AdapterHandle : nullptr);
        return 1;
    }
    if (parameters == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Performing MAC Loopback test\n");
    KOR_LINK_SETTINGS current = {};
    current.Size = sizeof(current);
    KOR_STATUS status = KorGetLinkSettings(handle, &current);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to get Link Settings: %s\n", _BrunVexaStatusText(status));
    }
    KOR_LINK_SETTINGS settings = linkSettings != nullptr ? *linkSettings : current;
    BRUN_LINK_LOOPBACK_MODE(settings) = kMacLoopback;
    status = KorResetLink(handle, &settings, nullptr);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to enable MAC Loopback: %s\n", _BrunVexaStatusText(status));
        return kMacLoopbackNotEnabled;
    }
    const KOR_STATUS result = _BrunVexaLoopback(node, parameters, &settings, count, data, stop);
    if (result != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Loopback test failes: %s\n", _BrunVexaStatusText(result));
    }
    BRUN_LINK_LOOPBACK_MODE(settings) = 0;
    BRUN_LINK_LOOPBACK_MODE(current) = 0;
    status = KorResetLink(handle, &current, nullptr);
    if (status != KOR_SUCCESS && status != kLinkNotDown) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to disable MAC Loopback: %s\n", _BrunVexaStatusText(status));
    }
    return result;
}

KOR_STATUS _BrunVexaTestLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                 KOR_LINK_SETTINGS* linkSettings, uint16_t count, void* data, volatile uint32_t* stop,
                                 uint32_t mode) {
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", __func__);
    if (node == nullptr) {
        return 1;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KOR_LINK_SETTINGS own = {};
    own.Size = sizeof(own);
    KOR_LINK_SETTINGS* settings = linkSettings != nullptr ? linkSettings : &own;
    KOR_STATUS result = KOR_SUCCESS;
    if (parameters == nullptr || stop == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Invalid parameter.\n");
        result = 1;
    } else {
        (void)KorClearAdapterStatistics(handle);
        if (KorStartAdapter(handle) != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Start adapter failed.\n");
            result = kLoopbackFailed;
        } else {
            if (linkSettings == nullptr) {
                (void)KorGetLinkSettings(handle, &own);
            }
            BRUN_LINK_LOOPBACK_MODE(*settings) = (uint16_t)mode;
            result = _BrunVexaLoopback(node, parameters, settings, count, data, stop);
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

bool _BrunVexaPollForValidLink(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop, uint32_t timeoutMs) {
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", __func__);
    if (node == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Invalid parameter\n");
        return false;
    }
    if (!KorIsAdapterHandleValid(node->AdapterHandle)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Invalid adapter structure\n");
        return false;
    }
    volatile uint32_t ownStop = 0;
    if (stop == nullptr) {
        stop = &ownStop;
    }
    const uint32_t limit = timeoutMs != 0                                                ? timeoutMs
                           : KorGetMacType(node->AdapterHandle) == KOR_MAC_TYPE_VEXA_VQA ? kLinkTimeoutVqaMs
                                                                                         : kLinkTimeoutMs;
    const uint64_t start = KorGetTimeStamp();
    const uint64_t perMs = KorGetTimeStampsPerMillisecond() != 0 ? KorGetTimeStampsPerMillisecond() : 1;
    while (*stop != BRUN_STOP) {
        KorDelayMilliseconds(kLinkPollStepMs);
        _BrunDetermineAndRunTxRxCallback(node);
        const bool valid = _BrunCheckForValidLinkState(node);
        if (valid || (KorGetTimeStamp() - start) / perMs >= limit) {
            return valid;
        }
    }
    return false;
}

void _BrunVexaInstallLoopbackSlots(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return;
    }
    BRUN_DIAGNOSTIC_FUNCTIONS& slots = node->Diagnostics;
    slots.BrunFuncTestMacLoopback = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunVexaTestMacLoopback);
    slots.BrunFuncTestLoopback = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunVexaTestLoopback);
    slots.BrunFuncPollForValidLink = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunVexaPollForValidLink);
}
