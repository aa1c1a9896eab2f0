// The network test: the adapter finds a responder on its network and runs lock-step traffic
// against it, once at the link's own settings (three tries at finding it) or once at every
// speed the adapter offers, each run checked against the speed the link came up at.
#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_status.h"

namespace {

constexpr uint32_t BRUN_NETWORK_PRECONFIGURED_PACKETS = 5000;
constexpr uint32_t BRUN_NETWORK_PRECONFIGURED_RUNS = 3;
constexpr uint32_t BRUN_NETWORK_DEFAULT_PACKETS = 20000;
constexpr uint32_t BRUN_NETWORK_LOCK_STEP_RUNS = 6;  // a lost packet is retried up to the sixth run
constexpr uint32_t BRUN_NETWORK_LAST_RUN_WAIT_MS = 3000;
constexpr uint32_t BRUN_NETWORK_MODULE_100G = 7;
constexpr uint32_t BRUN_NETWORK_MODULE_IDENTIFIER_OFFSET = 0;
constexpr uint8_t BRUN_NETWORK_MODULE_WITHOUT_10G = 17;
// Capability bits the speed walk never tries (1 Gb/s half duplex and two reserved bits), and
// the capability word that reports nothing.
constexpr uint32_t BRUN_NETWORK_SPEEDS_NOT_TRIED = 0x10 | 0x40 | 0x80000000;
constexpr uint32_t BRUN_NETWORK_NO_CAPABILITIES = 0xFFFFFFFF;
constexpr uint32_t BRUN_NETWORK_SPEED_10G = 0x80;

// The speeds in the order the walk tries them, with the speed's log text and its packet count.
struct BRUN_NETWORK_SPEED {
    uint32_t Bit;
    const char* Text;
    uint32_t Packets;
    bool Forced;  // also forced, not only advertised
};
constexpr BRUN_NETWORK_SPEED BRUN_NETWORK_SPEEDS[] = {
    {0x1, "10 mbit half", 2000, false},     {0x2, "10 mbit full", 2000, false},
    {0x4, "100 mbit half", 5000, false},    {0x8, "100 mbit full", 5000, false},
    {0x20, "1gb full", 15000, false},       {0x400, "2.5 gb full", 15000, true},
    {0x800, "2.5 gb full", 15000, true},    {0x80, "10 gb full", 15000, false},
    {0x100, "20 gb full", 30000, false},    {0x200, "40 gb full", 60000, false},
    {0x1000, "25 gb full", 30000, false},   {0x2000, "50 gb full", 60000, false},
    {0x4000, "100 gb full", 120000, false}, {0x8000, "200 gb full", 120000, false},
};

KOR_STATUS _BrunNetworkLockStep(BRUN_ADAPTER_NODE* node, uint32_t packets, const uint8_t* responder,
                                volatile uint32_t* stop) {
    return _BrunQuickTestTransmitAndReceiveLockStep(node, packets, 0, nullptr,
                                                    (uint32_t)BRUN_FORMAT_DIAGNOSTIC_FRAME_PATTERN1, responder, stop);
}

// Drops the 10-gigabit speed where a 100-gigabit adapter cannot run it (a backplane device, or
// a module whose identifier byte says so). False when the facts cannot be read: the test ends.
bool _BrunNetworkLimitSpeeds(BRUN_ADAPTER_NODE* node, uint32_t* speeds) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    if (KorGetModuleId(handle) != BRUN_NETWORK_MODULE_100G) {
        return true;
    }
    bool backplane = false;
    if (KorIsBackplaneDevice(handle, &backplane) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_FAILURE, "Could not determine if the device is of backplane type.\n");
        return false;
    }
    uint8_t identifier = 0;
    if (!backplane && KorReadI2CEeprom8(handle, BRUN_NETWORK_MODULE_IDENTIFIER_OFFSET, &identifier) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_FAILURE, "Could not get dongle type.\n");
        return false;
    }
    if (backplane || identifier == BRUN_NETWORK_MODULE_WITHOUT_10G) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Disabling 10G speed\n");
        *speeds &= ~BRUN_NETWORK_SPEED_10G;
    }
    return true;
}

}  // namespace

KOR_STATUS _BrunRunNetworkTest(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, uint32_t packets,
                               uint8_t retry, volatile uint32_t* stop) {
    if (node == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    (void)_BrunStartAdapterForTest(node, nullptr, linkSettings, 1);
    node->TestState = BRUN_STATE_PROBING;
    uint8_t responder[6] = {};
    KOR_STATUS status = _BrunFindResponder(node, responder, linkSettings, stop);
    if (status == KOR_SUCCESS) {
        node->TestState = BRUN_STATE_LOCK_STEP;
        const uint32_t count = packets != 0 ? packets : BRUN_NETWORK_DEFAULT_PACKETS;
        status = _BrunNetworkLockStep(node, count, responder, stop);
        for (uint32_t run = 1; status == BRUN_STATUS_PACKET_NOT_RECEIVED && retry && *stop != BRUN_STOP; run++) {
            if (run >= BRUN_NETWORK_LOCK_STEP_RUNS) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "Network test gave up after %d runs\n", run);
                break;
            }
            (void)_BrunStartAdapterForTest(node, nullptr, linkSettings, 1);
            if (run + 1 == BRUN_NETWORK_LOCK_STEP_RUNS) {
                KorDelayMilliseconds(BRUN_NETWORK_LAST_RUN_WAIT_MS);
            }
            status = _BrunNetworkLockStep(node, count, responder, stop);
        }
    }
    (void)KorStopAdapter(node->AdapterHandle);
    return status;
}

KOR_STATUS BrunTestPreconfiguredNetwork(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings,
                                        volatile uint32_t* stop) {
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "\nPreconfigured Network Test Beginning\n");
    KOR_STATUS status = KOR_INVALID_PARAMETER;
    for (uint32_t run = 0; run < BRUN_NETWORK_PRECONFIGURED_RUNS; run++) {
        status = _BrunRunNetworkTest(node, linkSettings, BRUN_NETWORK_PRECONFIGURED_PACKETS, 1, stop);
        if (status != BRUN_STATUS_RESPONDER_NOT_FOUND) {
            break;
        }
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Iteration %d result = %x\n", run, status);
        (void)KorResetAdapter(node->AdapterHandle);
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Preconfigured Network Test ending returning %08x - %s\n", status,
                  KorGetStatusCodeText(status));
    return status;
}

KOR_STATUS BrunTestMultispeedNetwork(BRUN_ADAPTER_NODE* node, uint32_t packets, uint8_t retry,
                                     volatile uint32_t* stop) {
    if (node == nullptr || stop == nullptr) {
        KorDebugPrint(BRUN_DEBUG_FAILURE, "Multispeed Test failed 0x%x (%s)\n", KOR_INVALID_PARAMETER,
                      KorGetStatusCodeText(KOR_INVALID_PARAMETER));
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KOR_LINK_SETTINGS saved = {};
    saved.Size = sizeof(saved);
    (void)KorGetLinkSettings(handle, &saved);
    uint32_t speeds = 0;
    if (KorGetLinkCapabilities(handle, &speeds) != KOR_SUCCESS || speeds == BRUN_NETWORK_NO_CAPABILITIES) {
        speeds = 0;
    }
    speeds &= ~BRUN_NETWORK_SPEEDS_NOT_TRIED;
    KOR_LINK_SETTINGS link = {};
    (void)_BrunGetDefaultLinkSettings(node, &link);
    link.Size = sizeof(link);
    if (!_BrunNetworkLimitSpeeds(node, &speeds)) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = KOR_SUCCESS;
    uint32_t tried = 0;
    for (const BRUN_NETWORK_SPEED& speed : BRUN_NETWORK_SPEEDS) {
        if (status != KOR_SUCCESS || (speeds & speed.Bit) == 0) {
            continue;
        }
        speeds &= ~speed.Bit;
        tried++;
        BRUN_LINK_ADVERTISED_SPEED_DUPLEX(link) = speed.Bit;
        if (speed.Forced) {
            BRUN_LINK_FORCED_SPEED_DUPLEX(link) = speed.Bit;
        }
        const uint32_t count = packets != 0 ? packets : speed.Packets;
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Network test linking at %s sending %d packets\n", speed.Text, count);
        status = _BrunRunNetworkTest(node, &link, count, retry, stop);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Network test result 0x%x (%s), checking link speed\n", status,
                      KorGetStatusCodeText(status));
        KOR_LINK_STATE state = {};
        state.Size = sizeof(state);
        (void)KorGetLinkState(handle, &state.Size);
        if (status == KOR_SUCCESS && state.Speed != speed.Bit) {
            KorDebugPrint(BRUN_DEBUG_FAILURE, "Adapter linked at 0x%x but expected 0x%x\n", state.Speed, speed.Bit);
            status = BRUN_STATUS_LINK_TEST_FAILED;
        }
    }
    (void)KorResetLink(handle, &saved, nullptr);
    // An adapter that offers none of the speeds ran nothing: that is no pass.
    if (tried == 0) {
        status = BRUN_STATUS_TEST_NOT_SUPPORTED;
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_FAILURE, "Multispeed Test failed 0x%x (%s)\n", status, KorGetStatusCodeText(status));
    }
    return status;
}
