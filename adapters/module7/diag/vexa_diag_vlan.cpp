// The 100-gigabit VLAN filtering test (slot 52): the engine's loopback test over the VLAN ids
// the adapter's filter enables, with the tags stripped and checked, then one frame on every id
// from 0 to 127 that the filter does not enable, none of which may come back.
//
// The second phase keeps the filter on: with it off every frame would come back and the test
// could never pass; and a frame that cannot be sent fails it, since its missing answer would
// show nothing. The adapter is started again for this phase. On this family the filter enables the ids 1 to 4095, so the frames of the
// second phase are the priority-tagged ones (id 0), which a filtering VSI does not take. The
// clean-up switches the filter off again (not only the module's flag), so that the port does
// not go on filtering the tests that follow.
#include <cstring>

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "vexa_diag.h"

namespace {

constexpr uint64_t kEnabledFormat = 0xFF190001;
constexpr uint64_t kEnabledFrames = 4096;
constexpr uint32_t kSweptIds = 128;
constexpr uint32_t kSweepOptions = 1;  // the frame's end
constexpr uint32_t kDebugSendFailure = 0x10000;

// The enabled-id phase: the engine's loopback test with tag insertion, stripping and the
// filter on.
KOR_STATUS _BrunVexaVlanEnabledIds(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, volatile uint32_t* stop) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Running VLAN test with enabled VIDs\n");
    if (KorSetRxDescriptorType(handle, 0) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to set Rx descriptor type\n");
    }
    p->PacketFormat = kEnabledFormat;
    if (KorSetupVlanFiltering(handle, true) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to enable VLAN filtering\n");
    }
    p->VlanStrippingEnabled = true;
    p->VlanFilteringEnabled = true;
    p->PacketsToSend = kEnabledFrames;
    const KOR_STATUS status = BrunTestLoopback(node, nullptr, 0, nullptr, stop, *p);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "VLAN Loopback function testing enabled VIDs failed - status: %08x\n", status);
        return status;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "VLAN loopback testing enabled VIDs return success\n");
    return KOR_SUCCESS;
}

// The set-up of the disabled-id phase: the adapter reset and started, the test link, the
// filter on, the address read and the units on. 0xC86B7024 at the first step that fails.
KOR_STATUS _BrunVexaVlanSweepSetup(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, KOR_LINK_SETTINGS* linkSettings,
                                   volatile uint32_t* stop) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    if (KorResetAdapter(handle) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to reset adapter in VLAN test\n");
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    // The loopback test of the first phase leaves the adapter stopped: the frames of this
    // phase need its queues again.
    if (KorStartAdapter(handle) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to start adapter in VLAN test\n");
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    (void)_BrunSetPreferredLoopbackMode(node, linkSettings);
    (void)_BrunPollForValidLinkState(node, stop, 0, p->IgnoreLinkStatus);
    if (KorSetupVlanFiltering(handle, true) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to enable VLAN filtering\n");
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    if (KorReadAdapterMacAddress(handle, node->MacAddress) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to read adapter MAC address\n");
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    if (KorSetTransmitUnit(handle, 1) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to set transmit unit\n");
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    if (KorSetReceiveUnit(handle, 1) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to set receive unit\n");
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    return KOR_SUCCESS;
}

// One frame on each id below 128 that the filter does not enable, each followed by one
// receive: anything but a time-out is a frame the filter let through. A frame that cannot be
// sent ends the sweep with the send's status.
KOR_STATUS _BrunVexaVlanSweep(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, uint8_t* tx, uint8_t* rx) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const uint32_t length = _BrunBuildTestFrame(node, p, node->MacAddress, 0, nullptr, tx);
    if (length == 0) {
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    for (uint32_t id = 0; id < kSweptIds; ++id) {
        if (KorGetVlanFilterSupport(handle, (uint16_t)id)) {
            continue;
        }
        const uint32_t options = kSweepOptions | BRUN_TX_OPTION_INSERT_VLAN | (id << 16);
        const KOR_STATUS sent = _BrunSendOnePacket(node, p, KorGetCurrentTxQueue(handle), tx, length, &options);
        if (sent != KOR_SUCCESS) {
            // A frame that never left cannot show the filter at work.
            KorDebugPrint(kDebugSendFailure, "_BrunSendOnePacket failed with status %X\n", sent);
            return sent;
        }
        memset(rx, 0, BRUN_PACKET_BUFFER_SIZE);
        uint32_t received = BRUN_PACKET_BUFFER_SIZE;
        uint32_t receiveStatus = 0;
        const KOR_STATUS status = _BrunPollForAndReceivePacket(node, p, KorGetCurrentRxQueue(handle), rx, &received,
                                                               nullptr, &receiveStatus);
        if (status != BRUN_STATUS_PACKET_NOT_RECEIVED) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Error in VLAN Filtering. Packet received with a disabled VLAN ID.\n");
            return BRUN_STATUS_PACKET_FAILED_VALIDATION;
        }
    }
    return KOR_SUCCESS;
}

// The clean-up of every path after the parameter checks.
void _BrunVexaVlanCleanUp(BRUN_ADAPTER_NODE* node) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    if (KorSetTransmitUnit(handle, 0) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to set transmit unit\n");
    }
    if (KorSetReceiveUnit(handle, 0) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to set receive unit\n");
    }
    if (KorSetupVlanFiltering(handle, false) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to disable VLAN filtering\n");
    }
    if (KorStopAdapter(handle) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Stop adapter after test failed.\n");
    }
    KOR_LINK_SETTINGS settings = {};
    settings.Size = sizeof(settings);
    (void)_BrunGetDefaultLinkSettings(node, &settings);
    BRUN_LINK_LOOPBACK_MODE(settings) = 0;
    if (KorResetLink(handle, &settings, nullptr) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Reset link after VLAN test failed.\n");
    }
}

}  // namespace

KOR_STATUS _BrunVexaTestVlan(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                             KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering: %s\n", __func__);
    if (node == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS result = KOR_SUCCESS;
    if (parameters == nullptr || stop == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Invalid parameter\n");
        result = KOR_INVALID_PARAMETER;
    } else if (!parameters->DontResetAdapter && KorResetAdapter(node->AdapterHandle) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to reset adapter in VLAN test\n");
        result = BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    } else {
        parameters->DontResetAdapter = true;
        result = _BrunVexaVlanEnabledIds(node, parameters, stop);
        if (result == KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "Running VLAN test with disabled VIDs\n");
            result = _BrunVexaVlanSweepSetup(node, parameters, linkSettings, stop);
        }
        if (result == KOR_SUCCESS) {
            uint8_t* tx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
            uint8_t* rx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
            if (tx == nullptr || rx == nullptr) {
                KorDebugPrint(BRUN_DEBUG_FAILURE, "Can't allocade buffer for Tx or Rx packet.\n");
                result = BRUN_STATUS_NO_TRANSMIT_RESOURCE;
            } else {
                memset(tx, 0, BRUN_PACKET_BUFFER_SIZE);
                result = _BrunVexaVlanSweep(node, parameters, tx, rx);
            }
            KOR_FREE(tx);
            KOR_FREE(rx);
        }
    }
    _BrunVexaVlanCleanUp(node);
    return result;
}

void _BrunVexaInstallVlanSlot(BRUN_ADAPTER_NODE* node) {
    if (node != nullptr) {
        node->Diagnostics.BrunFuncTestVlan = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunVexaTestVlan);
    }
}
