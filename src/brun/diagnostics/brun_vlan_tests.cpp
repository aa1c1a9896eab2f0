// The VLAN tests that families install in their TestVlan slot: the loopback run with the
// adapter stripping the tags it inserted, and the full test that adds, after that run over
// every VLAN id the adapter's filter table enables, a sweep of one frame on each id it does
// not enable, none of which may come back.
#include <cstring>

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"

namespace {

constexpr uint32_t kVlanIds = 4096;
constexpr uint64_t kLoopbackVariantFrames = 10;
constexpr uint64_t kLoopbackVariantFormat = 0xFF030001;
constexpr uint64_t kFullTestFrames = 4096;
constexpr uint64_t kFullTestFormat = 0xFF190001;
constexpr uint32_t kSweepOptions = 1;
constexpr uint32_t kDebugSendFailure = 0x10000;

void _BrunResetOnce(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters) {
    if (!parameters->DontResetAdapter) {
        (void)KorResetAdapter(node->AdapterHandle);
        parameters->DontResetAdapter = true;
    }
}

// The loopback run over the enabled ids, with the record as the test has set it.
KOR_STATUS _BrunRunVlanLoopback(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* parameters,
                                volatile uint32_t* stop) {
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Running VLAN test with enabled VIDs\n");
    const KOR_STATUS status = BrunTestLoopback(node, nullptr, 0, nullptr, stop, *parameters);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "VLAN Loopback function testing enabled VIDs returned %08x\n", status);
    return status;
}

// Filtering off and the link back to its default settings without loopback.
void _BrunRestoreAfterVlanTest(BRUN_ADAPTER_NODE* node) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    (void)KorSetupVlanFiltering(handle, false);
    KOR_LINK_SETTINGS settings = {};
    (void)_BrunGetDefaultLinkSettings(node, &settings);
    BRUN_LINK_LOOPBACK_MODE(settings) = 0;
    (void)KorResetLink(handle, &settings, nullptr);
}

// One frame on every id the adapter does not enable, then one receive: anything but a
// time-out is a frame the filter let through.
KOR_STATUS _BrunSweepDisabledVlanIds(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, uint8_t* tx,
                                     uint8_t* rx) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const uint32_t length = _BrunBuildTestFrame(node, parameters, node->MacAddress, 0, nullptr, tx);
    if (length == 0) {
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    uint32_t options = kSweepOptions;
    for (uint32_t id = 0; id < kVlanIds; ++id) {
        if (KorGetVlanFilterSupport(handle, (uint16_t)id)) {
            continue;
        }
        options = (options & 0xFFFF) | BRUN_TX_OPTION_INSERT_VLAN | (id << 16);
        const KOR_STATUS sent =
            _BrunSendOnePacket(node, parameters, KorGetCurrentTxQueue(handle), tx, length, &options);
        if (sent != KOR_SUCCESS) {
            KorDebugPrint(kDebugSendFailure, "_BrunSendOnePacket failed with status %X\n", sent);
        }
    }
    memset(rx, 0, BRUN_PACKET_BUFFER_SIZE);
    uint32_t received = BRUN_PACKET_BUFFER_SIZE;
    uint32_t receiveStatus = 0;
    const KOR_STATUS status = _BrunPollForAndReceivePacket(node, parameters, KorGetCurrentRxQueue(handle), rx,
                                                           &received, nullptr, &receiveStatus);
    if (status != BRUN_STATUS_PACKET_NOT_RECEIVED) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Error in VLAN Filtering.  Packet received with a disabled VLAD ID.\n");
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _BrunGenericTestVlanLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                        KOR_LINK_SETTINGS* /*linkSettings*/, volatile uint32_t* stop) {
    if (node == nullptr || parameters == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    _BrunResetOnce(node, parameters);
    (void)KorSetupVlanFiltering(handle, true);
    (void)KorSetTxDescriptorType(handle, 0);
    (void)KorSetRxDescriptorType(handle, 0);
    parameters->PacketsToSend = kLoopbackVariantFrames;
    parameters->PacketFormat = kLoopbackVariantFormat;
    parameters->VlanStrippingEnabled = true;
    parameters->VlanFilteringEnabled = false;
    const KOR_STATUS status = _BrunRunVlanLoopback(node, parameters, stop);
    (void)KorSetupVlanFiltering(handle, false);
    return status;
}

KOR_STATUS _BrunGenericTestVlan(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Entering: %s\n", "_BrunGenericTestVlan");
    if (node == nullptr || parameters == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_TXRX_PARAMETERS* p = parameters;
    _BrunResetOnce(node, p);
    (void)KorSetTxDescriptorType(handle, 0);
    (void)KorSetRxDescriptorType(handle, 0);
    p->PacketFormat = kFullTestFormat;
    (void)KorSetupVlanFiltering(handle, true);
    p->VlanStrippingEnabled = true;
    p->VlanFilteringEnabled = true;
    p->PacketsToSend = kFullTestFrames;
    KOR_STATUS status = _BrunRunVlanLoopback(node, p, stop);
    if (status != KOR_SUCCESS) {
        _BrunRestoreAfterVlanTest(node);
        return status;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Running VLAN test with disabled VIDs\n");
    (void)KorResetAdapter(handle);
    (void)_BrunSetPreferredLoopbackMode(node, linkSettings);
    (void)_BrunPollForValidLinkState(node, stop, 0, p->IgnoreLinkStatus);
    (void)KorSetupVlanFiltering(handle, true);
    (void)KorReadAdapterMacAddress(handle, node->MacAddress);
    (void)KorSetTransmitUnit(handle, 1);
    (void)KorSetReceiveUnit(handle, 1);
    uint8_t* tx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    uint8_t* rx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    if (tx == nullptr || rx == nullptr) {
        KorDebugPrint(BRUN_DEBUG_FAILURE, "Can't allocade buffer for Tx or Rx packet.\n");
        KOR_FREE(tx);
        KOR_FREE(rx);
        _BrunRestoreAfterVlanTest(node);
        return BRUN_STATUS_NO_TRANSMIT_RESOURCE;
    }
    memset(tx, 0, BRUN_PACKET_BUFFER_SIZE);
    status = _BrunSweepDisabledVlanIds(node, p, tx, rx);
    (void)KorSetTransmitUnit(handle, 0);
    (void)KorSetReceiveUnit(handle, 0);
    (void)KorStopAdapter(handle);
    _BrunRestoreAfterVlanTest(node);
    KOR_FREE(tx);
    KOR_FREE(rx);
    return status;
}
