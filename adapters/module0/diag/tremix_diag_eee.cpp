// The gigabit family's EEE test slot (tremix_diag_eee.h) and gqag's own EEE test: the port is
// looped in its MAC (or runs on the caller's link as given), EEE is set up once the adapter has
// started, and the idle port must be in low-power idle (LPI) before the traffic, woken by it
// and idle again 3 ms after it. The EEE support state found is restored on every way out.
#include "tremix_diag_eee.h"

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "tremix_i.h"

namespace {

constexpr KOR_MAC_TYPE kEeeFirstMacType = 67;
constexpr const char* kGqagEee = "_BrunGqagTestEee";
constexpr uint16_t kGqagMacLoopback = 1;
constexpr uint32_t kGqagSettleMs[] = {1000, 3000};
constexpr uint32_t kGqagAfterTransferUs = 3000;

uint32_t _GqagItem(KOR_ADAPTER_HANDLE handle, uint32_t item) {
    uint32_t value = 0;
    return KorGetEeeLpiStatus(handle, item, &value) == KOR_SUCCESS ? value : 0;
}

// Resets the link out of loopback with the settings (when there are any).
void _GqagUnloop(KOR_ADAPTER_HANDLE handle, KOR_LINK_SETTINGS* settings) {
    if (settings != nullptr) {
        BRUN_LINK_LOOPBACK_MODE(*settings) = 0;
        (void)KorResetLink(handle, settings, nullptr);
    }
}

// The transfer with the wake-up callback, then the LPI check after it; the test's result.
KOR_STATUS _GqagTransfer(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* settings, volatile uint32_t* stop,
                         KOR_STATUS result) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_EEE_CALLBACK_RECORD record = {node, stop, &result, 0, 0};
    if (BrunRegisterTxRxCallback(node, BrunEeeTestCallback, BRUN_EEE_CALLBACK_INTERVAL_MS, &record) != KOR_SUCCESS) {
        return result;
    }
    BRUN_TXRX_PARAMETERS parameters = {};
    parameters.PacketsToSend = BRUN_NO_PACKET_LIMIT;
    parameters.PacketFormat = BRUN_EEE_PACKET_FORMAT;
    parameters.DontResetAdapter = 1;
    const KOR_STATUS status = BrunTestTransmitAndReceive(node, settings, nullptr, 0, nullptr, stop, parameters);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to run transmit and receive, Status = 0x%08X", status);
        (void)BrunUnregisterTxRxCallback(node);
        // An LPI failure found before is the test's own finding: a port that never idles also
        // cuts the transfer short at once, and that must not hide why.
        return result == KOR_SUCCESS ? status : result;
    }
    if (record.Done != 0) {
        *stop = 0;
    }
    KorDelayMicroseconds(kGqagAfterTransferUs);
    if (_GqagItem(handle, BRUN_EEE_STATUS_LPI) == 0) {
        result = BRUN_STATUS_LPI_NOT_ACHIEVED;
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunGqagTestEee: Error, no LPI state after transmit.\n");
    }
    (void)BrunUnregisterTxRxCallback(node);
    return result;
}

}  // namespace

KOR_STATUS _BrunGqagTestEee(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    if (node == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s: Running the EEE Test\n", kGqagEee);
    const bool supportOn = _GqagItem(handle, 1) != 0 && _GqagItem(handle, 2) != 0 && _GqagItem(handle, 3) != 0;
    KOR_STATUS result = KorResetAdapter(handle);
    KOR_LINK_SETTINGS own = {};
    KOR_LINK_SETTINGS* settings = linkSettings;
    bool forced = false;
    if (result != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to reset adapter, KorStatus = 0x%08X", result);
        result = BRUN_STATUS_ADAPTER_NOT_READY;
        _GqagUnloop(handle, linkSettings);
        settings = nullptr;
    } else if (settings == nullptr || BRUN_LINK_LOOPBACK_MODE(*settings) > kGqagMacLoopback) {
        // No settings, or a loopback kind this test does not run: the current settings, looped
        // in the MAC.
        own.Size = sizeof(own);
        settings = &own;
        const KOR_STATUS read = KorGetLinkSettings(handle, &own);
        if (read != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Failed to get link settings, KorStatus = 0x%08X", read);
            result = BRUN_STATUS_ADAPTER_NOT_READY;
            _GqagUnloop(handle, &own);
            settings = nullptr;
        } else {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s: Setting the MAC loopback.\n", kGqagEee);
            BRUN_LINK_LOOPBACK_MODE(own) = kGqagMacLoopback;
            forced = true;
        }
    } else {
        forced = BRUN_LINK_LOOPBACK_MODE(*settings) == kGqagMacLoopback;
    }
    if (settings != nullptr) {
        BRUN_TXRX_PARAMETERS zeroed = {};
        result = _BrunStartAdapterForTest(node, &zeroed, settings, 1);
        if (result != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "%s: Error, adapter did not start. Status code %d.\n", kGqagEee,
                          (int)result);
        } else {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s: Setting the default values in the EEE Setup register.\n", kGqagEee);
            (void)KorSetEeeSupport(handle);
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s: Enabling the EEE support.\n", kGqagEee);
            (void)KorSetEee(handle, true);
            if (forced) {
                KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s: Forcing the EEE autoneg.\n", kGqagEee);
                (void)KorConfigureEee(handle, BRUN_EEE_ITEM_FORCE_AUTONEG, 1);
            }
            for (uint32_t ms : kGqagSettleMs) {
                KorDelayMilliseconds(ms);
            }
            if (_GqagItem(handle, BRUN_EEE_STATUS_LPI) == 0) {
                result = BRUN_STATUS_LPI_NOT_ACHIEVED;
                KorDebugPrint(BRUN_DEBUG_ERROR, "%s: Error, no LPI state before transmit.\n", kGqagEee);
            }
            result = _GqagTransfer(node, settings, stop, result);
        }
        if (forced) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s: Disabling the EEE autoneg.\n", kGqagEee);
            (void)KorConfigureEee(handle, BRUN_EEE_ITEM_FORCE_AUTONEG, 0);
        }
        _GqagUnloop(handle, settings);
        (void)KorStopAdapter(handle);
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s: Restoring initial state of EEE support.\n", kGqagEee);
    (void)KorSetEee(handle, supportOn);
    return result;
}

void _BrunTremixInstallEeeTest(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return;
    }
    const KOR_MAC_TYPE mac = KorGetMacType(node->AdapterHandle);
    if (mac == KOR_MAC_TYPE_GEMLO_GQAG) {
        node->Diagnostics.BrunFuncTestEee = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGqagTestEee);
    } else if (mac >= kEeeFirstMacType) {
        node->Diagnostics.BrunFuncTestEee = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(BrunGenericTestEee);
    }
}
