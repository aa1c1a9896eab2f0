// The test entry points of the loopback and transmit/receive tests: the loopback family with
// its preconfigured forms, transmit, receive, transmit-and-receive and lock-step. Each takes
// the caller's parameter record by value and hands the family's slot its own copy.
#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_status.h"

namespace {

typedef KOR_STATUS (*BRUN_LOOPBACK_MODE_SLOT)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, KOR_LINK_SETTINGS*, uint16_t,
                                              void*, volatile uint32_t*, uint32_t);
typedef KOR_STATUS (*BRUN_LOOPBACK_SLOT)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, KOR_LINK_SETTINGS*, uint16_t, void*,
                                         volatile uint32_t*);
typedef KOR_STATUS (*BRUN_PRECONFIGURED_SLOT)(BRUN_ADAPTER_NODE*, uint32_t, volatile uint32_t*);
typedef KOR_STATUS (*BRUN_TRANSMIT_SLOT)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, KOR_LINK_SETTINGS*, void*, uint16_t,
                                         void*, volatile uint32_t*);
typedef KOR_STATUS (*BRUN_RECEIVE_SLOT)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, void*, uint32_t, const uint8_t*,
                                        volatile uint32_t*);
typedef KOR_STATUS (*BRUN_TRANSMIT_RECEIVE_SLOT)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, KOR_LINK_SETTINGS*,
                                                 const uint8_t*, uint32_t, const uint8_t*, volatile uint32_t*);
typedef KOR_STATUS (*BRUN_LOCK_STEP_SLOT)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, const uint8_t*, uint16_t,
                                          const uint8_t*, volatile uint32_t*);
typedef KOR_STATUS (*BRUN_PAYLOAD_SLOT)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, void*, volatile uint32_t*);

constexpr uint32_t BRUN_PRECONFIGURED_MAC = 0;
constexpr uint32_t BRUN_PRECONFIGURED_PHY = 1;
constexpr uint32_t BRUN_LOOPBACK_PHY_A = 2;
constexpr uint32_t BRUN_LOOPBACK_PHY_B = 3;
constexpr uint32_t BRUN_LOOPBACK_SWITCH = 6;
constexpr uint32_t BRUN_MEDIA_COPPER = 0;

bool _BrunStopAndNodeGiven(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {
    if (stop == nullptr) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Invalid parameter: Event is NULL\n");
        return false;
    }
    if (node == nullptr) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Invalid parameter: pointer to adapter node is invalid\n");
        return false;
    }
    *stop = 0;
    return true;
}

void _BrunSelectQueues(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS& parameters) {
    (void)KorSetCurrentTxQueue(node->AdapterHandle, parameters.TxQueueNumber);
    (void)KorSetCurrentRxQueue(node->AdapterHandle, parameters.RxQueueNumber);
}

// The parameters of the generic preconfigured loopback tests.
BRUN_TXRX_PARAMETERS _BrunPreconfiguredLoopbackParameters() {
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = 50000;
    p.PacketSize = 1008;
    p.MinRandomPacketSize = 100;
    p.MaxRandomPacketSize = 1024;
    p.HwStatErrorThreshold = 1;
    p.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME_PATTERN1;
    p.PacketVerifyPercentage = 100;
    p.ClearStatsCounts = 1;
    p.StopOnDescWbError = 1;
    p.ConfirmEveryTransmit = 1;
    p.ContinueOnMissingPacket = 1;
    p.GenerateRandomPayloadData = 1;
    p.GenerateRandomPacketSize = 1;
    p.StopOnHwStatError = 1;
    p.VerifyReceiveData = 1;
    return p;
}

// The steps every loopback entry point shares; `withMode` passes the loopback mode on.
KOR_STATUS _BrunRunLoopback(const char* name, BRUN_ADAPTER_NODE* node, BRUN_DIAGNOSTIC_SLOT slot, bool withMode,
                            KOR_LINK_SETTINGS* linkSettings, uint16_t count, void* data, volatile uint32_t* stop,
                            BRUN_TXRX_PARAMETERS* parameters, const char* endFormat) {
    if (!_BrunStopAndNodeGiven(node, stop)) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t mode =
        linkSettings != nullptr ? BRUN_LINK_LOOPBACK_MODE(*linkSettings) : node->PreferredLoopbackMode;
    if (!parameters->DontResetAdapter) {
        (void)KorResetAdapter(node->AdapterHandle);
    }
    _BrunSelectQueues(node, *parameters);
    node->TestState = BRUN_STATE_BUSY;
    if (parameters->ClearStatsCounts) {
        (void)BrunResetStatistics(node);
    }
    KOR_STATUS status = KOR_NOT_IMPLEMENTED;
    if (slot != nullptr) {
        status = withMode
                     ? reinterpret_cast<BRUN_LOOPBACK_MODE_SLOT>(slot)(node, parameters, linkSettings, count, data,
                                                                       stop, mode)
                     : reinterpret_cast<BRUN_LOOPBACK_SLOT>(slot)(node, parameters, linkSettings, count, data, stop);
    }
    if (parameters->VerifyReceiveData && node->TestStatistics.PacketsInvalid != 0) {
        status = BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    node->TestState = BRUN_STATE_IDLE;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, endFormat, name, status, KorGetStatusCodeText(status));
    return status;
}

constexpr const char* BRUN_LOOPBACK_END = "%s Test ending returning %08x - %s\n";

enum BRUN_LOOPBACK_KIND : uint32_t {
    BRUN_LOOPBACK_KIND_GENERIC,
    BRUN_LOOPBACK_KIND_MAC,
    BRUN_LOOPBACK_KIND_PHY,
    BRUN_LOOPBACK_KIND_PCS_PHY,
    BRUN_LOOPBACK_KIND_SWITCH,
    BRUN_LOOPBACK_KIND_TRANSCEIVER,
};

// The loopback entry points: their log lines and the slot each calls.
struct BRUN_LOOPBACK_ENTRY_ROW {
    const char* Name;
    const char* BeginLine;
    const char* EndFormat;
    BRUN_DIAGNOSTIC_SLOT BRUN_DIAGNOSTIC_FUNCTIONS::*Slot;
    bool WithMode;
};

constexpr BRUN_LOOPBACK_ENTRY_ROW BRUN_LOOPBACK_ENTRIES[] = {
    {"Loopback", "\nLoopback Test Beginning\n", BRUN_LOOPBACK_END, &BRUN_DIAGNOSTIC_FUNCTIONS::BrunFuncTestLoopback,
     true},
    {"MAC Loopback", "\nMAC Loopback Test Beginning\n", BRUN_LOOPBACK_END,
     &BRUN_DIAGNOSTIC_FUNCTIONS::BrunFuncTestMacLoopback, false},
    {"PHY Loopback", "\nPHY Loopback Test Beginning\n", "%s Test ending returning %08X - %s\n",
     &BRUN_DIAGNOSTIC_FUNCTIONS::BrunFuncTestPhyLoopback, false},
    {"PCS PHY Loopback", "\nPCS PHY Loopback Test Beginning\n", BRUN_LOOPBACK_END,
     &BRUN_DIAGNOSTIC_FUNCTIONS::BrunFuncTestPcsPhyLoopback, false},
    {"Switch Loopback", "\nSwitch Loopback Test Beginning\n", BRUN_LOOPBACK_END,
     &BRUN_DIAGNOSTIC_FUNCTIONS::BrunFuncTestSwitchLoopback, false},
    {"TCVR Loopback", "\nTCVR Loopback Test Beginning\n", BRUN_LOOPBACK_END,
     &BRUN_DIAGNOSTIC_FUNCTIONS::BrunFuncTestTcvrLoopback, false},
};

KOR_STATUS _BrunRunLoopbackKind(BRUN_LOOPBACK_KIND kind, BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings,
                                uint16_t count, void* data, volatile uint32_t* stop, BRUN_TXRX_PARAMETERS* parameters) {
    const BRUN_LOOPBACK_ENTRY_ROW& row = BRUN_LOOPBACK_ENTRIES[kind];
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s", row.BeginLine);
    if (kind == BRUN_LOOPBACK_KIND_TRANSCEIVER) {
        KorDebugPrint(BRUN_DEBUG_ENTRY, "Calling BrunFuncTestTcvrLoopback\n");
    }
    const KOR_STATUS status =
        _BrunRunLoopback(row.Name, node, node != nullptr ? node->Diagnostics.*row.Slot : nullptr, row.WithMode,
                         linkSettings, count, data, stop, parameters, row.EndFormat);
    if (kind == BRUN_LOOPBACK_KIND_TRANSCEIVER) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "\nTCVR Loopback Test Ended with code %08X\n", status);
    }
    return status;
}

typedef KOR_STATUS (*BRUN_LOOPBACK_ENTRY)(BRUN_ADAPTER_NODE*, KOR_LINK_SETTINGS*, uint16_t, void*, volatile uint32_t*,
                                          BRUN_TXRX_PARAMETERS);

// The preconfigured form: the family's own preconfigured test, or the generic run.
KOR_STATUS _BrunRunPreconfigured(const char* name, BRUN_ADAPTER_NODE* node, volatile uint32_t* stop, int familyWhich,
                                 const char* genericLine, BRUN_LOOPBACK_ENTRY entry) {
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "\n%s Test Beginning\n", name);
    if (node == nullptr || stop == nullptr || *stop == BRUN_STOP) {
        return KOR_INVALID_PARAMETER;
    }
    auto slot = reinterpret_cast<BRUN_PRECONFIGURED_SLOT>(node->Diagnostics.BrunFuncPreconfiguredLoopbackTest);
    if (familyWhich >= 0 && slot != nullptr) {
        const KOR_STATUS status = slot(node, (uint32_t)familyWhich, stop);
        if (status != KOR_NOT_IMPLEMENTED) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s Test ending returning %08x - %s\n", name, status,
                          KorGetStatusCodeText(status));
            return status;
        }
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s", genericLine);
    return entry(node, nullptr, 0, nullptr, stop, _BrunPreconfiguredLoopbackParameters());
}

KOR_STATUS _BrunRunPreconfiguredExtended(const char* name, BRUN_ADAPTER_NODE* node, volatile uint32_t* stop,
                                         uint32_t which) {
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "\n%s Test Beginning\n", name);
    if (node == nullptr || stop == nullptr || *stop == BRUN_STOP) {
        return KOR_INVALID_PARAMETER;
    }
    auto slot = reinterpret_cast<BRUN_PRECONFIGURED_SLOT>(node->Diagnostics.BrunFuncPreconfiguredExtendedLoopbackTest);
    const KOR_STATUS status = slot != nullptr ? slot(node, which, stop) : KOR_NOT_IMPLEMENTED;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s Test ending returning %08x - %s\n", name, status,
                  KorGetStatusCodeText(status));
    return status;
}

}  // namespace

KOR_STATUS BrunTestLoopback(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, uint16_t count, void* data,
                            volatile uint32_t* stop, BRUN_TXRX_PARAMETERS parameters) {
    return _BrunRunLoopbackKind(BRUN_LOOPBACK_KIND_GENERIC, node, linkSettings, count, data, stop, &parameters);
}

KOR_STATUS BrunTestMacLoopback(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, uint16_t count, void* value,
                               volatile uint32_t* stop, BRUN_TXRX_PARAMETERS parameters) {
    return _BrunRunLoopbackKind(BRUN_LOOPBACK_KIND_MAC, node, linkSettings, count, value, stop, &parameters);
}

KOR_STATUS BrunTestPhyLoopback(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, uint16_t count, void* value,
                               volatile uint32_t* stop, BRUN_TXRX_PARAMETERS parameters) {
    return _BrunRunLoopbackKind(BRUN_LOOPBACK_KIND_PHY, node, linkSettings, count, value, stop, &parameters);
}

KOR_STATUS BrunTestPcsPhyLoopback(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, uint16_t count, void* value,
                                  volatile uint32_t* stop, BRUN_TXRX_PARAMETERS parameters) {
    return _BrunRunLoopbackKind(BRUN_LOOPBACK_KIND_PCS_PHY, node, linkSettings, count, value, stop, &parameters);
}

KOR_STATUS BrunTestSwitchLoopback(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, uint16_t count, void* value,
                                  volatile uint32_t* stop, BRUN_TXRX_PARAMETERS parameters) {
    return _BrunRunLoopbackKind(BRUN_LOOPBACK_KIND_SWITCH, node, linkSettings, count, value, stop, &parameters);
}

KOR_STATUS BrunTestTcvrLoopback(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, uint16_t count, void* value,
                                volatile uint32_t* stop, BRUN_TXRX_PARAMETERS parameters) {
    return _BrunRunLoopbackKind(BRUN_LOOPBACK_KIND_TRANSCEIVER, node, linkSettings, count, value, stop, &parameters);
}

KOR_STATUS BrunTestPreconfiguredMacLoopback(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {
    return _BrunRunPreconfigured("Preconfigured MAC Loopback", node, stop, BRUN_PRECONFIGURED_MAC,
                                 "Using generic preconfigured MAC loopback\n", BrunTestMacLoopback);
}

KOR_STATUS BrunTestPreconfiguredPhyLoopback(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {
    const bool copper = node != nullptr && KorGetMediaType(node->AdapterHandle) == BRUN_MEDIA_COPPER;
    return _BrunRunPreconfigured("Preconfigured PHY Loopback", node, stop, BRUN_PRECONFIGURED_PHY,
                                 "Using generic preconfigured PHY loopback\n",
                                 copper ? BrunTestPhyLoopback : BrunTestTcvrLoopback);
}

KOR_STATUS BrunTestPreconfiguredSwitchLoopback(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {
    return _BrunRunPreconfigured("Preconfigured Switch Loopback", node, stop, -1,
                                 "Using generic preconfigured Switch loopback\n", BrunTestSwitchLoopback);
}

KOR_STATUS BrunTestPreconfiguredPcsPhyLoopback(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {
    return _BrunRunPreconfigured("Preconfigured PCS PHY Loopback", node, stop, -1,
                                 "Using generic preconfigured PHY PCS loopback\n", BrunTestPcsPhyLoopback);
}

KOR_STATUS BrunTestPreconfiguredExtendedMacLoopback(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {
    return _BrunRunPreconfiguredExtended("Preconfigured Extended MAC Loopback", node, stop, BRUN_PRECONFIGURED_MAC);
}

KOR_STATUS BrunTestPreconfiguredExtendedPhyLoopback(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {
    return _BrunRunPreconfiguredExtended("Preconfigured Extended PHY Loopback", node, stop, BRUN_PRECONFIGURED_PHY);
}

KOR_STATUS BrunTestPreconfiguredLoopback(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t mode = node->PreferredLoopbackMode;
    if (mode == BRUN_LOOPBACK_PHY_A || mode == BRUN_LOOPBACK_PHY_B) {
        return BrunTestPreconfiguredPhyLoopback(node, stop);
    }
    if (mode == BRUN_LOOPBACK_SWITCH) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "And here comes the Switch loopback test...\n");
        return BrunTestPreconfiguredSwitchLoopback(node, stop);
    }
    return BrunIsTestSupported(node, BRUN_TEST_MAC_LOOPBACK) ? BrunTestPreconfiguredMacLoopback(node, stop)
                                                             : KOR_NOT_IMPLEMENTED;
}

KOR_STATUS BrunTestExtendedLoopback(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t mode = node->PreferredLoopbackMode;
    if (mode == BRUN_LOOPBACK_PHY_A || mode == BRUN_LOOPBACK_PHY_B) {
        return BrunTestPreconfiguredExtendedPhyLoopback(node, stop);
    }
    return BrunIsTestSupported(node, BRUN_TEST_MAC_LOOPBACK) ? BrunTestPreconfiguredExtendedMacLoopback(node, stop)
                                                             : KOR_NOT_IMPLEMENTED;
}

KOR_STATUS BrunTestPreconfiguredTso(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "\nPreconfigured TSO Test Beginning\n");
    if (node == nullptr || stop == nullptr || *stop == BRUN_STOP) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    (void)KorResetAdapter(handle);
    const uint32_t offloadMode = KorGetOffloadMode(handle);
    (void)KorSetOffloadMode(handle, 0x2000);
    const uint32_t descriptorType = KorGetTxDescriptorType(handle);
    (void)KorSetTxDescriptorType(handle, 1);
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = 50000;
    p.PacketSize = 1008;
    p.MinRandomPacketSize = 64;
    (void)KorGetMaxFrameSize(handle, &p.MaxRandomPacketSize);
    p.HwStatErrorThreshold = 1;
    p.EnableOffloads = 0x2000;
    p.PacketFormat = 0xFF060001;
    p.ClearStatsCounts = 1;
    p.StopOnDescWbError = 1;
    p.ConfirmEveryTransmit = 1;
    p.DontResetAdapter = 1;
    p.ContinueOnMissingPacket = 1;
    p.GenerateRandomPacketData = 1;
    p.GenerateRandomPayloadData = 1;
    p.GenerateRandomPacketSize = 1;
    p.StopOnHwStatError = 1;
    p.VerifyReceiveData = 1;
    const KOR_STATUS status = BrunTestLoopback(node, nullptr, 0, nullptr, stop, p);
    (void)KorSetOffloadMode(handle, offloadMode);
    (void)KorSetTxDescriptorType(handle, descriptorType);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Preconfigured TSO Test ending returning %08x - %s\n", status,
                  KorGetStatusCodeText(status));
    return status;
}

KOR_STATUS BrunTestTransmit(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, void* value, uint16_t length,
                            void* data, volatile uint32_t* stop, BRUN_TXRX_PARAMETERS parameters) {
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "Entering BrunTestTransmit\n");
    if ((parameters.PacketFormat & 0xFFFF) == BRUN_PAYLOAD_PATTERN_FROM_DATA && (data == nullptr || length == 0)) {
        return KOR_INVALID_PARAMETER;
    }
    if (stop == nullptr) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Invalid parameter: Event is NULL\n");
        return KOR_INVALID_PARAMETER;
    }
    if (node == nullptr) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Invalid parameter: Adapter node is invalid\n");
        return KOR_INVALID_PARAMETER;
    }
    *stop = 0;
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "Setting queues: TX Queue: %d, RX Queue: %d\n", parameters.TxQueueNumber,
                  parameters.RxQueueNumber);
    _BrunSelectQueues(node, parameters);
    (void)_BrunStartAdapterForTest(node, &parameters, linkSettings, 0);
    node->TestState = BRUN_STATE_BUSY;
    auto slot = reinterpret_cast<BRUN_TRANSMIT_SLOT>(node->Diagnostics.BrunFuncTestTransmit);
    const KOR_STATUS status =
        slot != nullptr ? slot(node, &parameters, linkSettings, value, length, data, stop) : KOR_NOT_IMPLEMENTED;
    node->TestState = BRUN_STATE_IDLE;
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "Exiting BrunTestTransmitTest with code %08X\n", status);
    return status;
}

KOR_STATUS BrunTestReceive(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, uint16_t count, void* value,
                           volatile uint32_t* stop, BRUN_TXRX_PARAMETERS parameters) {
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "\nReceive Test Beginning\n");
    if (!_BrunStopAndNodeGiven(node, stop)) {
        return KOR_INVALID_PARAMETER;
    }
    if (!parameters.DontResetAdapter) {
        (void)KorResetAdapter(node->AdapterHandle);
        if (linkSettings != nullptr) {
            (void)KorResetLink(node->AdapterHandle, linkSettings, nullptr);
        }
    }
    (void)KorSetCurrentRxQueue(node->AdapterHandle, parameters.RxQueueNumber);
    node->TestState = BRUN_STATE_BUSY;
    auto slot = reinterpret_cast<BRUN_RECEIVE_SLOT>(node->Diagnostics.BrunFuncTestReceive);
    const KOR_STATUS status =
        slot != nullptr ? slot(node, &parameters, linkSettings, count, static_cast<const uint8_t*>(value), stop)
                        : KOR_NOT_IMPLEMENTED;
    node->TestState = BRUN_STATE_IDLE;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "\nReceive Test ending returning %08X\n", status);
    return status;
}

KOR_STATUS BrunTestTransmitAndReceive(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, void* value1,
                                      uint16_t count, void* value2, volatile uint32_t* stop,
                                      BRUN_TXRX_PARAMETERS parameters) {
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", "BrunTestTransmitAndReceive");
    if (stop == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ENTRY, "Invalid parameter: Event is NULL\n");
        return KOR_INVALID_PARAMETER;
    }
    if (node == nullptr) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Invalid parameter: pointer to adapter node is invalid\n");
        return KOR_INVALID_PARAMETER;
    }
    *stop = 0;
    _BrunSelectQueues(node, parameters);
    (void)_BrunStartAdapterForTest(node, &parameters, linkSettings, 1);
    node->TestState = BRUN_STATE_BUSY;
    auto slot = reinterpret_cast<BRUN_TRANSMIT_RECEIVE_SLOT>(node->Diagnostics.BrunFuncTestTransmitAndReceive);
    const KOR_STATUS status = slot != nullptr
                                  ? slot(node, &parameters, linkSettings, static_cast<const uint8_t*>(value1), count,
                                         static_cast<const uint8_t*>(value2), stop)
                                  : KOR_NOT_IMPLEMENTED;
    node->TestState = BRUN_STATE_IDLE;
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Exiting %s\n", "BrunTestTransmitAndReceive");
    return status;
}

KOR_STATUS BrunTestTransmitAndReceiveLockStep(BRUN_ADAPTER_NODE* node, void* value1, uint16_t count, void* value2,
                                              volatile uint32_t* stop, BRUN_TXRX_PARAMETERS parameters) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    _BrunSelectQueues(node, parameters);
    (void)_BrunStartAdapterForTest(node, &parameters, nullptr, 1);
    node->TestState = BRUN_STATE_BUSY;
    auto slot = reinterpret_cast<BRUN_LOCK_STEP_SLOT>(node->Diagnostics.BrunFuncTestTransmitAndReceiveLockStep);
    const KOR_STATUS status = slot != nullptr ? slot(node, &parameters, static_cast<const uint8_t*>(value1), count,
                                                     static_cast<const uint8_t*>(value2), stop)
                                              : KOR_NOT_IMPLEMENTED;
    node->TestState = BRUN_STATE_IDLE;
    return status;
}

KOR_STATUS BrunTestTransmitReceiveWithPayload(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop,
                                              BRUN_TXRX_PARAMETERS parameters) {
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "\nTransmit / Receive with Payload Test Beginning\n");
    if (!_BrunStopAndNodeGiven(node, stop)) {
        return KOR_INVALID_PARAMETER;
    }
    _BrunSelectQueues(node, parameters);
    node->TestState = BRUN_STATE_BUSY;
    auto slot = reinterpret_cast<BRUN_PAYLOAD_SLOT>(node->Diagnostics.BrunFuncTestTransmitReceiveWithPayload);
    const KOR_STATUS status = slot != nullptr ? slot(node, &parameters, value, stop) : KOR_NOT_IMPLEMENTED;
    node->TestState = BRUN_STATE_IDLE;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "\nTransmit / Receive with Payload Test Ended with code: 0x%08x\n", status);
    return status;
}
