// The test entry points of the loopback and transmit/receive tests: the loopback family with
// its preconfigured forms, transmit, receive, transmit-and-receive, lock-step, the responder
// and sender and the peer count pair. Each takes the caller's parameter record by value and
// hands the family's slot its own copy; one runner reads each entry's row (its preparation and
// its slot) and calls the slot.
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
typedef KOR_STATUS (*BRUN_RESPONDER_SLOT)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, KOR_LINK_SETTINGS*,
                                          volatile uint32_t*);
typedef KOR_STATUS (*BRUN_SENDER_SLOT)(BRUN_ADAPTER_NODE*, uint32_t, KOR_LINK_SETTINGS*, uint16_t, const uint8_t*,
                                       volatile uint32_t*);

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

// What an entry point hands its slot: the node, its own copy of the parameters, and the
// caller's further arguments in the order the entry point takes them.
struct BRUN_ENTRY_CALL {
    BRUN_ADAPTER_NODE* Node;
    BRUN_TXRX_PARAMETERS* Parameters;
    KOR_LINK_SETTINGS* LinkSettings;
    void* Value;
    void* Data;
    uint16_t Count;
    volatile uint32_t* Stop;
    uint32_t Mode;
    BRUN_DIAGNOSTIC_SLOT Slot;  // the slot the caller picked, for a row that names none
};

// How an entry point prepares the adapter before it calls the slot.
enum : uint32_t {
    BRUN_ENTRY_RESET = 1u << 0,          // reset the adapter unless DontResetAdapter
    BRUN_ENTRY_RESET_LINK = 1u << 1,     // with the reset, reset the link with the settings given
    BRUN_ENTRY_QUEUES = 1u << 2,         // select the transmit and receive queues
    BRUN_ENTRY_RX_QUEUE = 1u << 3,       // select the receive queue only
    BRUN_ENTRY_START = 1u << 4,          // start the adapter for the test, units off
    BRUN_ENTRY_START_UNITS = 1u << 5,    // start the adapter for the test, units on
    BRUN_ENTRY_START_NO_LINK = 1u << 6,  // start without the link settings
    BRUN_ENTRY_CLEAR_STATS = 1u << 7,    // reset the statistics when ClearStatsCounts
};

// One entry point's contract: its preparation and the slot it calls (or, for the entries that
// run an engine test directly, the test); the invoker hands the slot the arguments in its order.
struct BRUN_ENTRY_ROW {
    uint32_t Prepare;
    BRUN_DIAGNOSTIC_SLOT BRUN_DIAGNOSTIC_FUNCTIONS::*Slot;
    KOR_STATUS (*Invoke)(BRUN_DIAGNOSTIC_SLOT slot, const BRUN_ENTRY_CALL& call);
    bool Direct;  // runs an engine test, no slot
};

// The one runner of the entry points: prepare, mark the node busy, call the slot (Not
// Implemented when the family installed none), mark the node idle.
KOR_STATUS _BrunRunEntry(const BRUN_ENTRY_ROW& row, const BRUN_ENTRY_CALL& call) {
    BRUN_ADAPTER_NODE* node = call.Node;
    BRUN_TXRX_PARAMETERS& p = *call.Parameters;
    if ((row.Prepare & BRUN_ENTRY_RESET) != 0 && !p.DontResetAdapter) {
        (void)KorResetAdapter(node->AdapterHandle);
        if ((row.Prepare & BRUN_ENTRY_RESET_LINK) != 0 && call.LinkSettings != nullptr) {
            (void)KorResetLink(node->AdapterHandle, call.LinkSettings, nullptr);
        }
    }
    if ((row.Prepare & BRUN_ENTRY_QUEUES) != 0) {
        _BrunSelectQueues(node, p);
    }
    if ((row.Prepare & BRUN_ENTRY_RX_QUEUE) != 0) {
        (void)KorSetCurrentRxQueue(node->AdapterHandle, p.RxQueueNumber);
    }
    if ((row.Prepare & (BRUN_ENTRY_START | BRUN_ENTRY_START_UNITS)) != 0) {
        KOR_LINK_SETTINGS* link = (row.Prepare & BRUN_ENTRY_START_NO_LINK) != 0 ? nullptr : call.LinkSettings;
        (void)_BrunStartAdapterForTest(node, &p, link, (row.Prepare & BRUN_ENTRY_START_UNITS) != 0 ? 1 : 0);
    }
    node->TestState = BRUN_STATE_BUSY;
    if ((row.Prepare & BRUN_ENTRY_CLEAR_STATS) != 0 && p.ClearStatsCounts) {
        (void)BrunResetStatistics(node);
    }
    const BRUN_DIAGNOSTIC_SLOT slot = row.Slot != nullptr ? node->Diagnostics.*row.Slot : call.Slot;
    const KOR_STATUS status = slot != nullptr || row.Direct ? row.Invoke(slot, call) : KOR_NOT_IMPLEMENTED;
    node->TestState = BRUN_STATE_IDLE;
    return status;
}

// The entries that log a begin line, want a node and a stop word, and log their end.
KOR_STATUS _BrunRunLoggedEntry(const BRUN_ENTRY_ROW& row, const BRUN_ENTRY_CALL& call, const char* beginLine,
                               const char* endFormat) {
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s", beginLine);
    if (!_BrunStopAndNodeGiven(call.Node, call.Stop)) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS status = _BrunRunEntry(row, call);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, endFormat, status);
    return status;
}

template <typename SLOT>
SLOT _BrunEntrySlot(BRUN_DIAGNOSTIC_SLOT slot) {
    return reinterpret_cast<SLOT>(slot);
}

KOR_STATUS _BrunInvokeLoopbackMode(BRUN_DIAGNOSTIC_SLOT slot, const BRUN_ENTRY_CALL& c) {
    return _BrunEntrySlot<BRUN_LOOPBACK_MODE_SLOT>(slot)(c.Node, c.Parameters, c.LinkSettings, c.Count, c.Data, c.Stop,
                                                         c.Mode);
}
KOR_STATUS _BrunInvokeLoopback(BRUN_DIAGNOSTIC_SLOT slot, const BRUN_ENTRY_CALL& c) {
    return _BrunEntrySlot<BRUN_LOOPBACK_SLOT>(slot)(c.Node, c.Parameters, c.LinkSettings, c.Count, c.Data, c.Stop);
}
KOR_STATUS _BrunInvokeTransmit(BRUN_DIAGNOSTIC_SLOT slot, const BRUN_ENTRY_CALL& c) {
    return _BrunEntrySlot<BRUN_TRANSMIT_SLOT>(slot)(c.Node, c.Parameters, c.LinkSettings, c.Value, c.Count, c.Data,
                                                    c.Stop);
}
KOR_STATUS _BrunInvokeReceive(BRUN_DIAGNOSTIC_SLOT slot, const BRUN_ENTRY_CALL& c) {
    return _BrunEntrySlot<BRUN_RECEIVE_SLOT>(slot)(c.Node, c.Parameters, c.LinkSettings, c.Count,
                                                   static_cast<const uint8_t*>(c.Value), c.Stop);
}
KOR_STATUS _BrunInvokeTransmitReceive(BRUN_DIAGNOSTIC_SLOT slot, const BRUN_ENTRY_CALL& c) {
    return _BrunEntrySlot<BRUN_TRANSMIT_RECEIVE_SLOT>(slot)(c.Node, c.Parameters, c.LinkSettings,
                                                            static_cast<const uint8_t*>(c.Value), c.Count,
                                                            static_cast<const uint8_t*>(c.Data), c.Stop);
}
KOR_STATUS _BrunInvokeLockStep(BRUN_DIAGNOSTIC_SLOT slot, const BRUN_ENTRY_CALL& c) {
    return _BrunEntrySlot<BRUN_LOCK_STEP_SLOT>(slot)(c.Node, c.Parameters, static_cast<const uint8_t*>(c.Value),
                                                     c.Count, static_cast<const uint8_t*>(c.Data), c.Stop);
}
KOR_STATUS _BrunInvokePayload(BRUN_DIAGNOSTIC_SLOT slot, const BRUN_ENTRY_CALL& c) {
    return _BrunEntrySlot<BRUN_PAYLOAD_SLOT>(slot)(c.Node, c.Parameters, c.Value, c.Stop);
}
KOR_STATUS _BrunInvokeResponder(BRUN_DIAGNOSTIC_SLOT slot, const BRUN_ENTRY_CALL& c) {
    return _BrunEntrySlot<BRUN_RESPONDER_SLOT>(slot)(c.Node, c.Parameters, static_cast<KOR_LINK_SETTINGS*>(c.Value),
                                                     c.Stop);
}
KOR_STATUS _BrunInvokeSender(BRUN_DIAGNOSTIC_SLOT slot, const BRUN_ENTRY_CALL& c) {
    return _BrunEntrySlot<BRUN_SENDER_SLOT>(slot)(c.Node, c.Mode, c.LinkSettings, c.Count,
                                                  static_cast<const uint8_t*>(c.Value), c.Stop);
}
KOR_STATUS _BrunInvokeReceiveFromPeer(BRUN_DIAGNOSTIC_SLOT, const BRUN_ENTRY_CALL& c) {
    return _BrunReceiveFromPeer(c.Node, c.LinkSettings, c.Parameters, c.Stop, c.Value);
}
KOR_STATUS _BrunInvokeTransmitToPeer(BRUN_DIAGNOSTIC_SLOT, const BRUN_ENTRY_CALL& c) {
    return _BrunTransmitToPeer(c.Node, c.LinkSettings, c.Parameters, c.Stop);
}

typedef BRUN_DIAGNOSTIC_FUNCTIONS F;
constexpr BRUN_ENTRY_ROW BRUN_ENTRY_TRANSMIT = {BRUN_ENTRY_QUEUES | BRUN_ENTRY_START, &F::BrunFuncTestTransmit,
                                                _BrunInvokeTransmit, false};
constexpr BRUN_ENTRY_ROW BRUN_ENTRY_RECEIVE = {BRUN_ENTRY_RESET | BRUN_ENTRY_RESET_LINK | BRUN_ENTRY_RX_QUEUE,
                                               &F::BrunFuncTestReceive, _BrunInvokeReceive, false};
constexpr BRUN_ENTRY_ROW BRUN_ENTRY_TRANSMIT_RECEIVE = {
    BRUN_ENTRY_QUEUES | BRUN_ENTRY_START_UNITS, &F::BrunFuncTestTransmitAndReceive, _BrunInvokeTransmitReceive, false};
constexpr BRUN_ENTRY_ROW BRUN_ENTRY_LOCK_STEP = {BRUN_ENTRY_QUEUES | BRUN_ENTRY_START_UNITS | BRUN_ENTRY_START_NO_LINK,
                                                 &F::BrunFuncTestTransmitAndReceiveLockStep, _BrunInvokeLockStep,
                                                 false};
constexpr BRUN_ENTRY_ROW BRUN_ENTRY_PAYLOAD = {BRUN_ENTRY_QUEUES, &F::BrunFuncTestTransmitReceiveWithPayload,
                                               _BrunInvokePayload, false};
constexpr BRUN_ENTRY_ROW BRUN_ENTRY_RESPONDER = {BRUN_ENTRY_QUEUES, &F::BrunFuncTestResponder, _BrunInvokeResponder,
                                                 false};
constexpr BRUN_ENTRY_ROW BRUN_ENTRY_SENDER = {0, &F::BrunFuncTestSender, _BrunInvokeSender, false};
constexpr BRUN_ENTRY_ROW BRUN_ENTRY_RECEIVE_FROM_PEER = {0, nullptr, _BrunInvokeReceiveFromPeer, true};
constexpr BRUN_ENTRY_ROW BRUN_ENTRY_TRANSMIT_TO_PEER = {0, nullptr, _BrunInvokeTransmitToPeer, true};
constexpr BRUN_ENTRY_ROW BRUN_ENTRY_LOOPBACK_MODE = {BRUN_ENTRY_RESET | BRUN_ENTRY_QUEUES | BRUN_ENTRY_CLEAR_STATS,
                                                     nullptr, _BrunInvokeLoopbackMode, false};
constexpr BRUN_ENTRY_ROW BRUN_ENTRY_LOOPBACK = {BRUN_ENTRY_RESET | BRUN_ENTRY_QUEUES | BRUN_ENTRY_CLEAR_STATS, nullptr,
                                                _BrunInvokeLoopback, false};

// The peer count pair's packets and links.
constexpr uint64_t BRUN_PEER_PACKET_FORMAT = 0xFF010001;
constexpr uint32_t BRUN_PEER_PACKET_SIZE = 1024;
constexpr uint32_t BRUN_SPEED_10_HALF = 0x1;
constexpr uint32_t BRUN_SPEED_10_FULL = 0x2;
constexpr uint32_t BRUN_SPEED_100_HALF = 0x4;
constexpr uint32_t BRUN_SPEED_100_FULL = 0x8;
constexpr uint32_t BRUN_PEER_PACING_10_US = 500;
constexpr uint32_t BRUN_PEER_PACING_100_US = 300;
constexpr uint32_t BRUN_PEER_PACING_FAST_US = 2;

KOR_LINK_SETTINGS _BrunPeerLinkSettings(uint32_t advertised) {
    KOR_LINK_SETTINGS link = {};
    link.Size = sizeof(link);
    BRUN_LINK_AUTONEG_ENABLED(link) = 1;
    BRUN_LINK_ADVERTISED_SPEED_DUPLEX(link) = advertised;
    BRUN_LINK_LOOPBACK_MODE(link) = 0;
    return link;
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
    const BRUN_ENTRY_CALL call = {node, parameters, linkSettings, nullptr, data, count, stop, mode, slot};
    KOR_STATUS status = _BrunRunEntry(withMode ? BRUN_ENTRY_LOOPBACK_MODE : BRUN_ENTRY_LOOPBACK, call);
    if (parameters->VerifyReceiveData && node->TestStatistics.PacketsInvalid != 0) {
        status = BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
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
    const KOR_STATUS status =
        _BrunRunEntry(BRUN_ENTRY_TRANSMIT, {node, &parameters, linkSettings, value, data, length, stop, 0, nullptr});
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "Exiting BrunTestTransmitTest with code %08X\n", status);
    return status;
}

KOR_STATUS BrunTestReceive(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, uint16_t count, void* value,
                           volatile uint32_t* stop, BRUN_TXRX_PARAMETERS parameters) {
    return _BrunRunLoggedEntry(BRUN_ENTRY_RECEIVE,
                               {node, &parameters, linkSettings, value, nullptr, count, stop, 0, nullptr},
                               "\nReceive Test Beginning\n", "\nReceive Test ending returning %08X\n");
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
    const KOR_STATUS status = _BrunRunEntry(BRUN_ENTRY_TRANSMIT_RECEIVE,
                                            {node, &parameters, linkSettings, value1, value2, count, stop, 0, nullptr});
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Exiting %s\n", "BrunTestTransmitAndReceive");
    return status;
}

KOR_STATUS BrunTestTransmitAndReceiveLockStep(BRUN_ADAPTER_NODE* node, void* value1, uint16_t count, void* value2,
                                              volatile uint32_t* stop, BRUN_TXRX_PARAMETERS parameters) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _BrunRunEntry(BRUN_ENTRY_LOCK_STEP, {node, &parameters, nullptr, value1, value2, count, stop, 0, nullptr});
}

KOR_STATUS BrunTestTransmitReceiveWithPayload(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop,
                                              BRUN_TXRX_PARAMETERS parameters) {
    return _BrunRunLoggedEntry(BRUN_ENTRY_PAYLOAD, {node, &parameters, nullptr, value, nullptr, 0, stop, 0, nullptr},
                               "\nTransmit / Receive with Payload Test Beginning\n",
                               "\nTransmit / Receive with Payload Test Ended with code: 0x%08x\n");
}

KOR_STATUS BrunTestResponder(BRUN_ADAPTER_NODE* node, void* value, volatile uint32_t* stop,
                             BRUN_TXRX_PARAMETERS parameters) {
    return _BrunRunLoggedEntry(BRUN_ENTRY_RESPONDER, {node, &parameters, nullptr, value, nullptr, 0, stop, 0, nullptr},
                               "\nResponder Test Beginning\n", "\nResponder Test Ended with code: %08x\n");
}

KOR_STATUS BrunTestSender(BRUN_ADAPTER_NODE* node, uint32_t packets, KOR_LINK_SETTINGS* linkSettings, uint16_t count,
                          void* value, volatile uint32_t* stop) {
    if (node == nullptr) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Invalid parameter: Invalid Adapter Node\n");
        return KOR_INVALID_PARAMETER;
    }
    if (!_BrunStopAndNodeGiven(node, stop)) {
        return KOR_INVALID_PARAMETER;
    }
    if (linkSettings != nullptr) {
        (void)KorResetLink(node->AdapterHandle, linkSettings, nullptr);
    }
    BRUN_TXRX_PARAMETERS unused = {};
    return _BrunRunEntry(BRUN_ENTRY_SENDER,
                         {node, &unused, linkSettings, value, nullptr, count, stop, packets, nullptr});
}

KOR_STATUS BrunTestReceiveFromPeer(BRUN_ADAPTER_NODE* node, uint32_t speed, uint64_t count, volatile uint32_t* stop,
                                   void* statistics) {
    if (node == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = count;
    p.PacketsToReceive = count;
    p.GenerateRandomPacketData = 1;
    p.PacketFormat = BRUN_PEER_PACKET_FORMAT;
    p.PacketSize = BRUN_PEER_PACKET_SIZE;
    p.AcceptBroadcastPackets = 1;
    p.DisableK1 = 1;
    KOR_LINK_SETTINGS link = _BrunPeerLinkSettings(speed);
    return _BrunRunEntry(BRUN_ENTRY_RECEIVE_FROM_PEER, {node, &p, &link, statistics, nullptr, 0, stop, 0, nullptr});
}

KOR_STATUS BrunTestTransmitToPeer(BRUN_ADAPTER_NODE* node, uint32_t speed, volatile uint32_t* stop) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    BRUN_TXRX_PARAMETERS p = {};
    p.GenerateRandomPacketData = 1;
    p.PacketFormat = BRUN_PEER_PACKET_FORMAT;
    p.PacketSize = BRUN_PEER_PACKET_SIZE;
    p.AcceptBroadcastPackets = 1;
    p.ConfirmEveryTransmit = 1;
    p.DisableK1 = 1;
    // The slower the link, the longer the pause between packets.
    uint32_t advertised = speed;
    p.PacketPacingMicrosecondValue = BRUN_PEER_PACING_FAST_US;
    if (speed == BRUN_SPEED_10_HALF || speed == BRUN_SPEED_10_FULL) {
        advertised = BRUN_SPEED_10_FULL;
        p.PacketPacingMicrosecondValue = BRUN_PEER_PACING_10_US;
    } else if (speed == BRUN_SPEED_100_HALF || speed == BRUN_SPEED_100_FULL) {
        advertised = BRUN_SPEED_100_FULL;
        p.PacketPacingMicrosecondValue = BRUN_PEER_PACING_100_US;
    }
    KOR_LINK_SETTINGS link = _BrunPeerLinkSettings(advertised);
    return _BrunRunEntry(BRUN_ENTRY_TRANSMIT_TO_PEER, {node, &p, &link, nullptr, nullptr, 0, stop, 0, nullptr});
}
