// The 40-gigabit port VLAN test: the main VSI filters one VLAN and inserts it as its port
// VLAN into every frame it sends; in switch loopback the frame must come back with that tag,
// and a frame tagged with a VLAN the VSI does not filter must not come back. Each VLAN is
// removed from the filter again before the next, also after a failure; the adapter is put
// back (loopback off, promiscuous mode on) and stopped on every way out once prepared.
#include "selk_diag_port_vlan.h"

#include <cstring>

#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "selk_i.h"
#include "selk_i_link.h"
#include "selk_i_vlan.h"

namespace {

constexpr KOR_STATUS kBadArgument = 1;
constexpr uint64_t kPortVlanFormat = 0xFF030001;
constexpr uint32_t kPortVlanPackets = 4096;
constexpr uint32_t kPromiscuousAfter = 7;
constexpr uint32_t kPhaseRunning = 7;
constexpr uint32_t kVlanIdMask = 0xFFF;
constexpr uint32_t kTagAt = 12;       // the TPID, then the tag control word
constexpr uint32_t kVlanHeader = 18;  // the Ethernet header with one tag

struct SelkPortVlanRun {
    BRUN_ADAPTER_NODE* Node;
    BRUN_TXRX_PARAMETERS* Parameters;
    KorAdapter* Adapter;
    uint8_t* Tx;
    uint8_t* Rx;
};

// Sends the test frame and takes one frame back into the cleared receive buffer.
KOR_STATUS _BrunSelkSendAndReceive(const SelkPortVlanRun& run, uint32_t length) {
    const KOR_ADAPTER_HANDLE h = run.Node->AdapterHandle;
    const uint32_t unconfirmed = 1;
    const KOR_STATUS sent =
        _BrunSendOnePacket(run.Node, run.Parameters, KorGetCurrentTxQueue(h), run.Tx, length, &unconfirmed);
    if (sent != KOR_SUCCESS) {
        return sent;
    }
    memset(run.Rx, 0, BRUN_PACKET_BUFFER_SIZE);
    uint32_t received = BRUN_PACKET_BUFFER_SIZE;
    uint32_t receiveStatus = 0;
    const KOR_STATUS status = _BrunPollForAndReceivePacket(run.Node, run.Parameters, KorGetCurrentRxQueue(h), run.Rx,
                                                           &received, nullptr, &receiveStatus);
    if (status == KOR_SUCCESS && received < kVlanHeader) {
        return BRUN_STATUS_VLAN_VALIDATION_FAILED;
    }
    return status;
}

// The VLAN id of the received frame's tag (the frame's 18-byte header in network order).
uint32_t _BrunSelkReceivedVlan(const uint8_t* frame) {
    return ((uint32_t)frame[kTagAt + 2] << 8 | frame[kTagAt + 3]) & kVlanIdMask;
}

// Steps 5 and 6 for VLAN id `vlan`, with `vlan` in the filter.
KOR_STATUS _BrunSelkPortVlanRound(const SelkPortVlanRun& run, uint32_t vlan) {
    const uint32_t length = _BrunBuildTestFrame(run.Node, run.Parameters, run.Node->MacAddress, 0, nullptr, run.Tx);
    if (length == 0) {
        return BRUN_STATUS_PACKET_NOT_SENT;
    }
    KOR_STATUS status = _BrunSelkSendAndReceive(run, length);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Error in VLAN Filtering.  Packet not received.\n");
        return status;
    }
    const bool tagged = run.Rx[kTagAt] == 0x81 && run.Rx[kTagAt + 1] == 0x00;
    if (!tagged || _BrunSelkReceivedVlan(run.Rx) != vlan) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Error in VLAN Filtering. VLAN tag is incorrect.\n");
        return BRUN_STATUS_VLAN_VALIDATION_FAILED;
    }
    if (vlan % BRUN_SELK_PORT_VLAN_NEGATIVE_EVERY != 0) {
        return KOR_SUCCESS;
    }
    if (_KorSelkChangeVlanTag(run.Adapter, (uint16_t)((vlan + 1) & kVlanIdMask)) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Error, can't change VLAN tag for negative test case.\n");
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    status = _BrunSelkSendAndReceive(run, length);
    if (status != BRUN_STATUS_PACKET_NOT_RECEIVED) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Error in VLAN Filtering. Received packet that shouldn't be received.\n");
        return BRUN_STATUS_UNEXPECTED_PACKET;
    }
    return KOR_SUCCESS;
}

// Step 5 to 7 for every VLAN id; the first failure ends the walk.
KOR_STATUS _BrunSelkWalkVlans(const SelkPortVlanRun& run, volatile uint32_t* stop) {
    for (uint32_t i = 1; i <= BRUN_SELK_PORT_VLAN_ROUNDS; ++i) {
        if (stop != nullptr && *stop == 1) {
            break;
        }
        const uint32_t vlan = i & kVlanIdMask;
        run.Node->TestState = kPhaseRunning;
        KOR_STATUS status = KOR_SUCCESS;
        if (_KorSelkSetupVlanFilteringEx(run.Adapter, true, true, (uint16_t)vlan) != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Error, can't configure VLAN filtering.\n");
            status = BRUN_STATUS_HW_CONFIGURATION_FAILURE;
        } else {
            status = _BrunSelkPortVlanRound(run, vlan);
        }
        // The VLAN leaves the filter on every path.
        if (_KorSelkSetupVlanFilteringEx(run.Adapter, true, false, (uint16_t)vlan) != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Error, can't release VLAN configuration.\n");
            if (status == KOR_SUCCESS) {
                status = BRUN_STATUS_HW_CONFIGURATION_FAILURE;
            }
        }
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _BrunSelkTestPortVlan(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                 KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Entering: %s\n", "_BrunSelkTestPortVlan");
    if (node == nullptr || parameters == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: invalid parameter\n");
        return kBadArgument;
    }
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    KorAdapter* adapter = _KorGetAdapterFromHandle(h);
    parameters->VlanStrippingEnabled = 0;
    parameters->VlanFilteringEnabled = 1;
    parameters->PacketFormat = kPortVlanFormat;
    parameters->PacketsToSend = kPortVlanPackets;
    (void)_BrunStartAdapterForTest(node, parameters, linkSettings, 1);
    KOR_STATUS status = KOR_SUCCESS;
    uint8_t* tx = nullptr;
    uint8_t* rx = nullptr;
    if (adapter == nullptr || KorSetPromiscuousMode(h, 0) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Failed to set promiscuous mode\n");
        status = BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    } else {
        (void)KorSetTxDescriptorType(h, 0);
        (void)KorSetRxDescriptorType(h, 0);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Running VLAN test with disabled VIDs\n");
        (void)_KorSelkSetLoopbackMode(adapter, KOR_SELK_LOOPBACK_SWITCH);
        (void)_BrunPollForValidLinkState(node, stop, 0, parameters->IgnoreLinkStatus);
        (void)KorReadAdapterMacAddress(h, node->MacAddress);
        tx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
        rx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
        if (tx == nullptr || rx == nullptr) {
            status = BRUN_STATUS_NO_TRANSMIT_RESOURCE;
        } else {
            status = _BrunSelkWalkVlans({node, parameters, adapter, tx, rx}, stop);
        }
        (void)KorSetTransmitUnit(h, 0);
        (void)KorSetReceiveUnit(h, 0);
        (void)_KorSelkSetLoopbackMode(adapter, KOR_SELK_LOOPBACK_NONE);
        if (KorSetPromiscuousMode(h, kPromiscuousAfter) != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Failed to set promiscuous mode after test\n");
            if (status == KOR_SUCCESS) {
                status = BRUN_STATUS_HW_CONFIGURATION_FAILURE;
            }
        }
    }
    (void)KorStopAdapter(h);
    KOR_FREE(tx);
    KOR_FREE(rx);
    node->TestState = 0;
    return status;
}

void _BrunSelkInstallPortVlanTest(BRUN_DIAGNOSTIC_FUNCTIONS& slots) {
    slots.BrunFuncTestPortVlan = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunSelkTestPortVlan);
}
