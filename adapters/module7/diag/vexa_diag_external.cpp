// The 100-gigabit family's tests over the port's own link: the external loopback over the
// speeds the caller gives counts for (slot 81), the responder that answers a partner's
// frames (slot 35) and the time-to-link measurement (slot 109). The firmware's link events
// are masked while the responder and the time-to-link run and unmasked after.
#include <cstring>

#include "brun_external_loopback.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "shared/vexa_phy.h"
#include "vexa_diag.h"
#include "vexa_i.h"
#include "vexa_i_internal.h"
#include "vexa_i_link.h"

namespace {

// The module identifier of a transceiver that cannot run 10 Gb/s.
constexpr uint8_t kModuleWithout10G = 0x11;
constexpr uint16_t kLinkEventsMasked = 0xFFFD;
constexpr uint16_t kNoEventsMasked = 0;
// The external loopback's frames and checks.
constexpr uint32_t kPacketSize = 1008;
constexpr uint32_t kMinRandomSize = 100;
constexpr uint32_t kMaxRandomSize = 1024;
// The checks and the random frames the external loopback asks for.
constexpr uint8_t BRUN_TXRX_PARAMETERS::*kExternalFlags[] = {
    &BRUN_TXRX_PARAMETERS::ClearStatsCounts,         &BRUN_TXRX_PARAMETERS::StopOnDescWbError,
    &BRUN_TXRX_PARAMETERS::ConfirmEveryTransmit,     &BRUN_TXRX_PARAMETERS::ContinueOnMissingPacket,
    &BRUN_TXRX_PARAMETERS::GenerateRandomPacketData, &BRUN_TXRX_PARAMETERS::GenerateRandomPayloadData,
    &BRUN_TXRX_PARAMETERS::GenerateRandomPacketSize, &BRUN_TXRX_PARAMETERS::StopOnHwStatError,
    &BRUN_TXRX_PARAMETERS::VerifyReceiveData,
};

struct ExternalSpeed {
    uint32_t Position;  // in the count record
    uint32_t Code;      // the link-capability bit
    uint32_t Mbps;      // named in the texts
};
constexpr ExternalSpeed kSpeeds[] = {
    {BRUN_VEXA_COUNT_10G, KOR_SPEED_10G, 10000},    {BRUN_VEXA_COUNT_25G, KOR_SPEED_25G, 25000},
    {BRUN_VEXA_COUNT_40G, KOR_SPEED_40G, 40000},    {BRUN_VEXA_COUNT_50G, KOR_SPEED_50G, 50000},
    {BRUN_VEXA_COUNT_100G, KOR_SPEED_100G, 100000}, {BRUN_VEXA_COUNT_200G, KOR_SPEED_200G, 200000},
};

const char* _BrunVexaText(KOR_STATUS status) {
    uint32_t length = 0;
    return BrunGetStatusText(status, &length);
}

struct ExternalAttempt {
    KOR_LINK_SETTINGS Settings;
    uint32_t Count;
};

// One attempt at a speed: the runner over the link advertising that speed, no loopback.
KOR_STATUS _BrunVexaExternalAttempt(BRUN_ADAPTER_NODE* node, const KOR_LINK_SETTINGS* /*saved*/,
                                    BRUN_TXRX_PARAMETERS* p, const void* context, volatile uint32_t* stop) {
    const ExternalAttempt* a = static_cast<const ExternalAttempt*>(context);
    KOR_LINK_SETTINGS settings = a->Settings;
    node->TestState = BRUN_STATE_LINK_TEST;
    p->PacketsToSend = a->Count;
    return _BrunVexaLoopback(node, p, &settings, 0, nullptr, stop);
}

// The 10 Gb/s count is dropped where the port cannot run it: a backplane device or a module
// that says so. False when neither can be told.
bool _BrunVexaDropUnusable10G(KOR_ADAPTER_HANDLE handle, BRUN_VEXA_EXTERNAL_COUNTS* counts) {
    bool backplane = false;
    if (KorIsBackplaneDevice(handle, &backplane) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Could not determine if the device is of backplane type.\n");
        return false;
    }
    uint8_t module = 0;
    if (!backplane && KorReadI2CEeprom8(handle, 0, &module) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Could not read dongle type.\n");
        return false;
    }
    if (backplane || module == kModuleWithout10G) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Disabling 10G speed\n");
        counts->Count[BRUN_VEXA_COUNT_10G] = 0;
    }
    return true;
}

KOR_STATUS _BrunVexaMaskLinkEvents(BRUN_ADAPTER_NODE* node, uint8_t port, uint16_t mask) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(node->AdapterHandle);
    return context != nullptr && vexa_aq_set_event_mask(&context->Hw, port, mask) == VEXA_SUCCESS ? KOR_SUCCESS : 1;
}

}  // namespace

KOR_STATUS _BrunVexaTestExternalLoopback(BRUN_ADAPTER_NODE* node, void* countRecord, char* buffer,
                                         volatile uint32_t* stop) {
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Performing External Loopback test\n");
    if (node == nullptr || !KorIsAdapterHandleValid(node->AdapterHandle)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Adapter handle is not valid.\n");
        return 1;
    }
    BRUN_VEXA_EXTERNAL_COUNTS* counts = static_cast<BRUN_VEXA_EXTERNAL_COUNTS*>(countRecord);
    if (counts == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Loopback parameters are not passed to function.\n");
        return 1;
    }
    bool any = false;
    for (const ExternalSpeed& s : kSpeeds) {
        any = any || counts->Count[s.Position] != 0;
    }
    if (!any) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Incorrect number of packets set for all supported speeds\n");
        return 1;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    if (!_BrunVexaDropUnusable10G(handle, counts)) {
        return 1;
    }
    if (buffer != nullptr) {
        buffer[0] = '\0';
    }
    uint32_t caps = 0;
    if (KorGetLinkCapabilities(handle, &caps) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Failed to get link capabilities\n");
        return 1;
    }
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketSize = kPacketSize;
    p.MinRandomPacketSize = kMinRandomSize;
    p.MaxRandomPacketSize = kMaxRandomSize;
    p.HwStatErrorThreshold = 1;
    p.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME_PATTERN1;
    p.PacketVerifyPercentage = 100;
    for (uint8_t BRUN_TXRX_PARAMETERS::*flag : kExternalFlags) {
        p.*flag = 1;
    }
    p.IgnoreLinkStatus = 0;
    ExternalAttempt attempt = {};
    attempt.Settings.Size = sizeof(attempt.Settings);
    const KOR_STATUS read = KorGetLinkSettings(handle, &attempt.Settings);
    if (read != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Failed to get Link Settings: %s\n", _BrunVexaText(read));
    }
    BRUN_LINK_AUTONEG_ENABLED(attempt.Settings) = 1;
    BRUN_LINK_LOOPBACK_MODE(attempt.Settings) = 0;
    attempt.Settings.Word7 = 1;  // the flag byte after the loopback mode
    bool ran = false;
    KOR_STATUS result = KOR_SUCCESS;
    for (const ExternalSpeed& s : kSpeeds) {
        if (counts->Count[s.Position] == 0 || (caps & s.Code) == 0) {
            continue;
        }
        ran = true;
        attempt.Count = counts->Count[s.Position];
        BRUN_LINK_ADVERTISED_SPEED_DUPLEX(attempt.Settings) = s.Code;
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Running external loopback with speed 0x%X\n", s.Code);
        const BRUN_EXTERNAL_LOOPBACK_RUN run = {s.Mbps, &p, _BrunVexaExternalAttempt, &attempt};
        result = _BrunRunExternalLoopbackAtSpeed(node, &run, buffer, stop);
        if (result != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "External Loopback test failed: %s\n", _BrunVexaText(result));
            return BRUN_STATUS_EXTERNAL_LOOPBACK_FAILED;
        }
    }
    return ran ? result : 1;
}

KOR_STATUS _BrunVexaTestResponder(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                  KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", __func__);
    if (node == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Invalid node.\n");
        return 1;
    }
    (void)_BrunStartAdapterForTest(node, parameters, linkSettings, 1);
    const uint8_t port = _KorVexaGetPfNumber(node->AdapterHandle);
    if (_BrunVexaMaskLinkEvents(node, port, kLinkEventsMasked) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Could not set event mask.\n");
        return 1;
    }
    const KOR_STATUS result = _BrunResponderLoop(node, parameters, stop);
    if (_BrunVexaMaskLinkEvents(node, port, kNoEventsMasked) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Could not clean set masks. \n");
    }
    return result;
}

KOR_STATUS _BrunVexaTestTimeToLink(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, uint32_t /*mode*/,
                                   uint32_t* timeToLink) {
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", __func__);
    if (node == nullptr || timeToLink == nullptr) {
        return 1;
    }
    const uint8_t port = _KorVexaGetPfNumber(node->AdapterHandle);
    if (_BrunVexaMaskLinkEvents(node, port, kLinkEventsMasked) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Could not set event mask.\n");
        return 1;
    }
    *timeToLink = _BrunGenericTestTimeToLink(node, linkSettings, nullptr);
    if (_BrunVexaMaskLinkEvents(node, port, kNoEventsMasked) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Could not set event mask. - CLEANUP \n");
    }
    return KOR_SUCCESS;
}

void _BrunVexaInstallExternalLinkSlots(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return;
    }
    BRUN_DIAGNOSTIC_FUNCTIONS& slots = node->Diagnostics;
    slots.BrunFuncTestExternalLoopback = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunVexaTestExternalLoopback);
    slots.BrunFuncTestResponder = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunVexaTestResponder);
    slots.BrunFuncTestTimeToLink = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunVexaTestTimeToLink);
}
