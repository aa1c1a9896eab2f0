// The engine's energy-efficient Ethernet test: with EEE on, the idle port must be in
// low-power idle (LPI), traffic must wake it (the periodic callback stops the transfer when
// it does, or fails the test after 30 s), and once the traffic ends it must go back to LPI.
// The adapter's EEE support state is restored on every path.
#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"

namespace {

constexpr uint32_t kEeeSupportItems[] = {1, 2, 3};
constexpr uint16_t kEeePhyLoopback = 2;
constexpr uint16_t kEeeOtherLoopback = 4;
constexpr uint32_t kEeeSettleMs = 1000;
constexpr uint32_t kEeeSettleUs = 100;
constexpr uint32_t kEeeAfterTransferUs = 500;

bool _BrunEeeSupportOn(KOR_ADAPTER_HANDLE handle) {
    for (uint32_t item : kEeeSupportItems) {
        uint32_t value = 0;
        if (KorGetEeeLpiStatus(handle, item, &value) != KOR_SUCCESS || value == 0) {
            return false;
        }
    }
    return true;
}

// Only an answer the adapter gave counts as low-power idle.
bool _BrunEeeInLpi(KOR_ADAPTER_HANDLE handle) {
    uint32_t value = 0;
    return KorGetEeeLpiStatus(handle, BRUN_EEE_STATUS_LPI, &value) == KOR_SUCCESS && value != 0;
}

KOR_STATUS _BrunEeeRestore(KOR_ADAPTER_HANDLE handle, bool supportOn, KOR_STATUS result) {
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "BrunGenericTestEee: Restoring initial state of EEE support.\n");
    (void)KorSetEee(handle, supportOn);
    return result;
}

}  // namespace

KOR_STATUS BrunGenericTestEee(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    if (node == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "BrunGenericTestEee: Running the EEE Test\n");
    const bool supportOn = _BrunEeeSupportOn(handle);
    (void)KorResetAdapter(handle);
    KOR_LINK_SETTINGS own = {};
    KOR_LINK_SETTINGS* settings = linkSettings;
    if (settings == nullptr) {
        own.Size = sizeof(own);
        if (KorGetLinkSettings(handle, &own) != KOR_SUCCESS) {
            return _BrunEeeRestore(handle, supportOn, BRUN_STATUS_ADAPTER_NOT_READY);
        }
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "BrunGenericTestEee: Setting the PHY loopback.\n");
        BRUN_LINK_LOOPBACK_MODE(own) = kEeePhyLoopback;
        settings = &own;
    }
    const uint16_t loopback = BRUN_LINK_LOOPBACK_MODE(*settings);
    const bool forced = linkSettings == nullptr || loopback == kEeePhyLoopback || loopback == kEeeOtherLoopback;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "BrunGenericTestEee: Setting the default values in the EEE Setup register.\n");
    (void)KorSetEeeSupport(handle);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "BrunGenericTestEee: Enabling the EEE support.\n");
    (void)KorSetEee(handle, true);
    BRUN_TXRX_PARAMETERS zeroed = {};
    const KOR_STATUS started = _BrunStartAdapterForTest(node, &zeroed, settings, 1);
    if (started != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "BrunGenericTestEee: Error, adapter did not start. Status code %d.\n",
                      (int)started);
        return _BrunEeeRestore(handle, supportOn, started);
    }
    if (forced) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "BrunGenericTestEee: Forcing the EEE autoneg.\n");
        (void)KorConfigureEee(handle, BRUN_EEE_ITEM_FORCE_AUTONEG, 1);
    }
    KOR_STATUS result = KOR_SUCCESS;
    KorDelayMilliseconds(kEeeSettleMs);
    KorDelayMicroseconds(kEeeSettleUs);
    if (!_BrunEeeInLpi(handle)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "BrunGenericTestEee: Error, no LPI state before transmit.\n");
        result = BRUN_STATUS_LPI_NOT_ACHIEVED;
    }
    BRUN_EEE_CALLBACK_RECORD record = {node, stop, &result, 0, 0};
    KOR_STATUS status = BrunRegisterTxRxCallback(node, BrunEeeTestCallback, BRUN_EEE_CALLBACK_INTERVAL_MS, &record);
    if (status == KOR_SUCCESS) {
        BRUN_TXRX_PARAMETERS parameters = {};
        parameters.PacketsToSend = BRUN_NO_PACKET_LIMIT;
        parameters.PacketFormat = BRUN_EEE_PACKET_FORMAT;
        parameters.DontResetAdapter = 1;
        status = BrunTestTransmitAndReceive(node, settings, nullptr, 0, nullptr, stop, parameters);
        if (record.Done != 0) {
            *stop = 0;
        }
        KorDelayMicroseconds(kEeeAfterTransferUs);
        if (!_BrunEeeInLpi(handle)) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "BrunGenericTestEee: Error, no LPI state after transmit.\n");
            result = BRUN_STATUS_LPI_NOT_ACHIEVED;
        }
        (void)BrunUnregisterTxRxCallback(node);
    }
    // A failed transfer is reported when the LPI checks passed; an LPI failure is the test's own
    // finding and stays (a port that never idles also cuts the transfer short at once).
    if (status != KOR_SUCCESS && result == KOR_SUCCESS) {
        result = status;
    }
    if (forced) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "BrunGenericTestEee: Disabling the EEE autoneg.\n");
        (void)KorConfigureEee(handle, BRUN_EEE_ITEM_FORCE_AUTONEG, 0);
    }
    BRUN_LINK_LOOPBACK_MODE(*settings) = 0;
    (void)KorResetLink(handle, settings, nullptr);
    (void)KorStopAdapter(handle);
    return _BrunEeeRestore(handle, supportOn, result);
}
