// The 100-gigabit family's loopback tests: the runner that drives the engine's lock-step
// transmit/receive test with its retries, and the MAC loopback test (slot 21).
#include <cstring>

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "vexa_diag.h"

namespace {

constexpr KOR_STATUS kMacLoopbackNotEnabled = 0xC86B8003;
constexpr KOR_STATUS kLinkNotDown = 0xC86A2008;
constexpr uint16_t kMacLoopback = 1;
constexpr uint32_t kLoopbackWithAddress = 6;
constexpr uint64_t kPacketsPerRun = 5000;
constexpr uint64_t kManyPackets = 19999;
constexpr uint32_t kDefaultRetries = 3;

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

void _BrunVexaInstallLoopbackSlots(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return;
    }
    BRUN_DIAGNOSTIC_FUNCTIONS& slots = node->Diagnostics;
    slots.BrunFuncTestMacLoopback = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunVexaTestMacLoopback);
}
