// The 10-gigabit family's time-sync test (parvox_diag_time_sync.h).
#include "parvox_diag_time_sync.h"

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "parvox_i.h"
#include "public/parvox_mac_types.h"

namespace {

constexpr uint16_t kTransceiverLoopback = 3;
constexpr uint16_t kPhyLoopback = 2;
// The clock and its time stamps: what the primary and secondary loops need of the adapter.
constexpr uint32_t kTimeSyncOffloads = 0x8010000;
constexpr uint32_t kLegacyDescriptors = 0;
constexpr uint32_t kAdvancedDescriptors = 1;

template <typename F>
BRUN_DIAGNOSTIC_SLOT _Slot(F function) {
    return reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(function);
}

// The MAC stamps only frames whose advanced data descriptor asks for it: the engine's loops run
// on advanced descriptors, and the legacy ones come back afterwards.
KOR_STATUS _BrunParvoxOnAdvancedDescriptors(BRUN_ADAPTER_NODE* node, BRUN_TIMESYNC_PARAMETERS* record,
                                            volatile uint32_t* stop,
                                            KOR_STATUS (*loop)(BRUN_ADAPTER_NODE*, BRUN_TIMESYNC_PARAMETERS*,
                                                               volatile uint32_t*)) {
    if (node == nullptr) {
        return loop(node, record, stop);
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    (void)KorSetTxDescriptorType(handle, kAdvancedDescriptors);
    (void)KorSetRxDescriptorType(handle, kAdvancedDescriptors);
    const KOR_STATUS status = loop(node, record, stop);
    (void)KorSetTxDescriptorType(handle, kLegacyDescriptors);
    (void)KorSetRxDescriptorType(handle, kLegacyDescriptors);
    return status;
}

}  // namespace

KOR_STATUS _BrunParvoxTestTimesyncPrimaryMode(BRUN_ADAPTER_NODE* node, BRUN_TIMESYNC_PARAMETERS* record,
                                              volatile uint32_t* stop) {
    return _BrunParvoxOnAdvancedDescriptors(node, record, stop, _BrunGenericTestTimesyncPrimaryMode);
}

KOR_STATUS _BrunParvoxTestTimesyncSecondaryMode(BRUN_ADAPTER_NODE* node, BRUN_TIMESYNC_PARAMETERS* record,
                                                volatile uint32_t* stop) {
    return _BrunParvoxOnAdvancedDescriptors(node, record, stop, _BrunGenericTestTimesyncSecondaryMode);
}

KOR_STATUS _BrunParvoxTestTimeSyncOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                          KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    if (node == nullptr || parameters == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_LINK_SETTINGS defaults = {};
    if (linkSettings == nullptr) {
        if (_BrunGetDefaultLinkSettings(node, &defaults) != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Unable to get link settings!\n");
            return BRUN_STATUS_TIME_SYNC_FAILED;
        }
        const KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(node->AdapterHandle);
        const uint32_t phy = context != nullptr ? context->Hw.phy.type : PARVOX_PHY_UNKNOWN;
        if (BrunIsTestSupported(node, BRUN_TEST_TRANSCEIVER_LOOPBACK) != 0 &&
            (phy == PARVOX_PHY_INTERNAL_KR || phy == PARVOX_PHY_INTERNAL_KX4)) {
            BRUN_LINK_LOOPBACK_MODE(defaults) = kTransceiverLoopback;
        } else if (BrunIsTestSupported(node, BRUN_TEST_PHY_LOOPBACK) != 0 && phy != PARVOX_PHY_EXT_1G_COPPER) {
            BRUN_LINK_LOOPBACK_MODE(defaults) = kPhyLoopback;
        }
        linkSettings = &defaults;
    }
    return _BrunGenericTestTimesyncSupport(node, parameters, linkSettings, stop);
}

void _BrunParvoxInstallTimeSyncTest(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return;
    }
    const KOR_MAC_TYPE m = KorGetMacType(node->AdapterHandle);
    if (m >= KOR_MAC_TYPE_PARVOX_TQE) {
        node->Diagnostics.BrunFuncTestTimeSyncOffload = _Slot(_BrunParvoxTestTimeSyncOffload);
    } else if (m >= KOR_MAC_TYPE_PARVOX_TQB) {
        node->Diagnostics.BrunFuncTestTimeSyncOffload = _Slot(_BrunGenericTestTimesyncSupport);
    }
    if (KorIsOffloadSupported(node->AdapterHandle, kTimeSyncOffloads, nullptr)) {
        node->Diagnostics.BrunFuncTestTimesyncPrimaryMode = _Slot(_BrunParvoxTestTimesyncPrimaryMode);
        node->Diagnostics.BrunFuncTestTimesyncSecondaryMode = _Slot(_BrunParvoxTestTimesyncSecondaryMode);
    }
}
