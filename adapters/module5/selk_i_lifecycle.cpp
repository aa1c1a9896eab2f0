// Start, stop, release and the resets of a 40-gigabit adapter. Most of start and stop is the
// transmit/receive path, done only for an adapter opened with 0x80000000; release undoes the
// bring-up and never fails; the resets trigger one of the device's resets and rebuild the
// admin queue (and the data path when it is in use).
#include <cstring>

#include "kor_ops_logic.h"
#include "selk_i.h"
#include "selk_i_internal.h"
#include "selk_i_link.h"
#include "selk_i_loopback.h"
#include "selk_i_txrx.h"
#include "shared/selk_commands.h"
#include "shared/selk_hmc.h"
#include "shared/selk_adminq.h"
#include "shared/selk_device.h"

namespace {

constexpr uint32_t kInitFlagTestSetup = 0x1000000;
constexpr uint32_t kResetPolls = 600;
constexpr uint32_t kResetPollMs = 100;
constexpr uint32_t kResetSettleMs = 2500;
constexpr uint32_t kTriggerEmpr = 4;
constexpr uint32_t kTriggerGlobal = 2;
constexpr uint32_t kTriggerCore = 1;

// The reset poll of global and core resets.
KOR_STATUS _KorSelkPollReset(KorAdapter* adapter, const char* failure) {
    for (uint32_t read = 0; read < kResetPolls; ++read) {
        if ((_KorSelkReadOr(adapter, SELK_GLGEN_RSTAT, 0) & SELK_RESET_STATE_MASK) == 0) {
            KorDelayMilliseconds(kResetSettleMs);
            return KOR_SUCCESS;
        }
        KorDelayMilliseconds(kResetPollMs);
    }
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s", failure);
    return KOR_ADAPTER_RESET_FAILED;
}

KOR_STATUS _KorSelkTrigger(KorAdapter* adapter, uint32_t value, const char* failure) {
    const KOR_STATUS status = _KorSelkWriteRegister(adapter, SELK_REG_RESET_TRIGGER, value);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s", failure);
    }
    return status;
}

constexpr const char* kStartName = "_KorSelkStartAdapter";
constexpr uint16_t KOR_SELK_MAC_CONFIG_FRAME = 0x2600;
constexpr uint32_t kPromiscuousAll = 7;
constexpr uint16_t kLinkEventMask = 0x80;
constexpr uint32_t kRxLinkCause = 0x40001800;
constexpr uint32_t kRxLinkLast = 0x47FF1800;
constexpr uint32_t kVectorRate = 0x1B;
constexpr uint8_t kSecurityAllowDestinationOverride = 0x1;
constexpr uint16_t kSectionsSwitchSecurity = 3;
constexpr uint32_t kQueueSetAt = 0x60;  // placeholder place of the first queue-set handle

// Test set-up: the main VSI loops its own frames back and the port takes every frame.
KOR_STATUS _KorSelkSetUpTestSwitch(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE* context) {
    selk_hw* hw = &context->Hw;
    selk_vsi_context& vsi = context->MainVsi;
    vsi.seid = (uint16_t)context->MainVsiSeid;
    selk_status status = selk_aq_get_vsi_params(hw, &vsi, nullptr);
    if (status == SELK_SUCCESS) {
        vsi.info[KOR_SELK_VSI_SECURITY_FLAGS_AT] |= kSecurityAllowDestinationOverride;
        const uint16_t flags =
            (uint16_t)(selk_le16(&vsi.info[KOR_SELK_VSI_SWITCH_FLAGS_AT]) | KOR_SELK_SWITCH_LOCAL_LOOPBACK);
        vsi.info[KOR_SELK_VSI_SWITCH_FLAGS_AT] = (uint8_t)flags;
        vsi.info[KOR_SELK_VSI_SWITCH_FLAGS_AT + 1] = (uint8_t)(flags >> 8);
        vsi.info[0] = (uint8_t)kSectionsSwitchSecurity;
        vsi.info[1] = 0;
        status = selk_aq_update_vsi_params(hw, &vsi, nullptr);
    }
    if (status != SELK_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_START, "%s: Error - failed to setup VSI loopback (SC %d)\n", kStartName, status);
        return KOR_AQ_COMMAND_FAILED;
    }
    context->QueueSetHandle = selk_le16(&vsi.info[kQueueSetAt]);
    status = selk_aq_set_port_parameters(hw, vsi.seid, true, true, false, nullptr);
    if (status != SELK_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_START, "%s: Error - failed to setup default port behavior (SC %d)\n", kStartName,
                      status);
        return KOR_AQ_COMMAND_FAILED;
    }
    (void)adapter;
    return KOR_SUCCESS;
}

// The receive queues' interrupt cause list on the function's first vector.
void _KorSelkLinkReceiveInterrupts(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE* context) {
    const uint32_t vector = context->FirstVector;
    for (uint32_t i = 0; i < context->RxQueueCount; ++i) {
        const uint32_t cause = i + 1 == context->RxQueueCount ? kRxLinkLast : ((i + 1) << 16) | kRxLinkCause;
        _KorSelkWrite(adapter, KOR_SELK_REG_RX_INT_LINK + 4 * i, cause | vector);
    }
    _KorSelkWrite(adapter, KOR_SELK_REG_INT_ITR + 4 * vector, kVectorRate);
    _KorSelkWrite(adapter, KOR_SELK_REG_INT_LINK_NEXT + 4 * vector, 0);
}

// Steps 4 to 10 of the start: the host memory cache, the test switch set-up, the rings, the
// MAC configuration, the test filters, the receive interrupt links and the link events.
KOR_STATUS _KorSelkStartDataPath(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE* context) {
    selk_hw* hw = &context->Hw;
    KOR_STATUS status = KOR_SUCCESS;
    // Through the tools queue the bring-up reads no switch configuration: the data path needs
    // its main VSI.
    if (context->MainVsiSeid == 0 && _KorSelkGetSwitchConfiguration(adapter) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_START, "%s: Error - can't read switch configuration\n", kStartName);
    }
    const selk_status hmc = selk_init_lan_hmc(hw, context->TxQueueCount, context->RxQueueCount, 0, 0);
    if (hmc != SELK_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_START, "%s: Error - failed to initialize LAN HMC 0x%X (SC %d)\n", kStartName,
                      KOR_AQ_COMMAND_FAILED, hmc);
        return KOR_AQ_COMMAND_FAILED;
    }
    const selk_status configured = selk_configure_lan_hmc(hw, SELK_HMC_MODEL_DIRECT_PREFERRED);
    if (configured != SELK_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_START, "%s: Error - failed to configure LAN HMC 0x%X (SC %d)\n", kStartName,
                      KOR_AQ_COMMAND_FAILED, configured);
        selk_shutdown_lan_hmc(hw);
        return KOR_AQ_COMMAND_FAILED;
    }
    if ((adapter->InitFlags & kInitFlagTestSetup) != 0) {
        status = _KorSelkSetUpTestSwitch(adapter, context);
        if (status != KOR_SUCCESS) {
            selk_shutdown_lan_hmc(hw);
            return status;
        }
    }
    KorDebugPrint(KOR_SELK_TRACE_START, "%s: Setting up tx/rx resources and programming HW descriptor ring locations\n",
                  kStartName);
    status = _KorSelkSetUpQueueRings(adapter);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_START, "%s: Setup TX and RX resources failed 0x%X\n", kStartName, status);
        return status;
    }
    const selk_status mac = selk_aq_set_mac_config(hw, KOR_SELK_MAC_CONFIG_FRAME, true, 0, false, nullptr);
    if (mac != SELK_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_START, "%s: Error - failed to set mac config (SC %d)\n", kStartName, mac);
        return KOR_AQ_COMMAND_FAILED;
    }
    if ((adapter->InitFlags & kInitFlagTestSetup) != 0) {
        const KOR_STATUS promiscuous = KorSetPromiscuousMode(adapter, kPromiscuousAll);
        if (promiscuous != KOR_SUCCESS && hw->aq_initialized) {
            KorDebugPrint(KOR_SELK_TRACE_START, "%s: Error - setup promiscuous mode failed 0x%X\n", kStartName,
                          promiscuous);
            return promiscuous;
        }
    }
    _KorSelkLinkReceiveInterrupts(adapter, context);
    if (!hw->slow_platform) {
        const selk_status events = selk_aq_set_phy_int_mask(hw, kLinkEventMask, nullptr);
        if (events != SELK_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_START, "%s: Error - could not enable Link Events (SC %d)\n", kStartName,
                          events);
            return KOR_AQ_COMMAND_FAILED;
        }
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorSelkPerformReset(KorAdapter* adapter, uint32_t type) {
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    switch (type) {
    case 4: {
        const KOR_STATUS status = _KorSelkTrigger(
            adapter, kTriggerEmpr, "EMP reset failure: write to SELK_REG_RESET_TRIGGER register failed\n");
        return status != KOR_SUCCESS ? status : _KorSelkWaitForEmpReset(adapter);
    }
    case 5: {
        const KOR_STATUS status = _KorSelkTrigger(
            adapter, kTriggerGlobal, "Global reset failure: write to SELK_REG_RESET_TRIGGER register failed\n");
        return status != KOR_SUCCESS ? status
                                     : _KorSelkPollReset(adapter, "Global reset polling failed to complete.\n");
    }
    case 6: {
        const KOR_STATUS status = _KorSelkTrigger(
            adapter, kTriggerCore, "Core reset failure: write to SELK_REG_RESET_TRIGGER register failed\n");
        return status != KOR_SUCCESS ? status : _KorSelkPollReset(adapter, "Core reset polling failed to complete.\n");
    }
    case 7: {
        KOR_STATUS result = KOR_SUCCESS;
        if (context == nullptr || selk_pf_reset(&context->Hw) != SELK_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "PF reset failed\n");
            result = KOR_ADAPTER_RESET_FAILED;
        } else {
            const uint32_t ready = SELK_ULD_CORE_DONE | SELK_ULD_GLOBAL_DONE;
            if ((_KorSelkReadOr(adapter, SELK_GLNVM_ULD, 0) & ready) != ready &&
                _KorSelkWaitForEmpReset(adapter) != KOR_SUCCESS) {
                KorDebugPrint(KOR_SELK_TRACE_ERROR, "Waiting for EMPR after PFR error failed\n");
                result = KOR_ADAPTER_RESET_FAILED;
            }
        }
        if (context != nullptr) {
            selk_write_rx_ctl(&context->Hw, KOR_SELK_REG_RX_HASH_ENABLE_1, 0);
            selk_write_rx_ctl(&context->Hw, KOR_SELK_REG_RX_HASH_ENABLE_0, 0);
        }
        return result;
    }
    case 8: KorDebugPrint(KOR_SELK_TRACE_ERROR, "VF reset currently not supported.\n"); return KOR_NOT_IMPLEMENTED;
    case 9: KorDebugPrint(KOR_SELK_TRACE_ERROR, "EMP AQ reset not supported.\n"); return KOR_NOT_IMPLEMENTED;
    default: return KOR_INVALID_PARAMETER;
    }
}

KOR_STATUS _KorSelkResetAdapterEx(KOR_ADAPTER_HANDLE handle, uint32_t type) {
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Entering %s\n", __func__);
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (adapter->InitFlags == 0) {
        return _KorSelkPerformReset(adapter, type);
    }
    KorStopAdapter(adapter);
    KOR_STATUS status = _KorSelkPerformReset(adapter, type);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // The reset took the VSI's VLAN filters with it.
    context->VlanFilterSet = 0;
    if (!KorIsDriverlessMode()) {
        const bool reinitialise = context->Hw.aq_initialized_by_init;
        status = KorShutdownAdminQ(adapter);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if (reinitialise) {
            status = KorInitializeAdminQ(adapter, context->Hw.aq.num_arq_entries);
            if (status != KOR_SUCCESS) {
                return status;
            }
        }
    }
    if ((adapter->InitFlags & KOR_INIT_FLAG_TX_RX) == 0) {
        return KOR_SUCCESS;
    }
    context->CurrentTxQueue = 0;
    context->CurrentRxQueue = 0;
    KorResetTransmitBuffers(adapter);
    status = KorStartAdapter(adapter);
    KorSetCurrentTxQueue(adapter, 0);
    KorSetCurrentRxQueue(adapter, 0);
    return status;
}

KOR_STATUS _KorSelkResetAdapter(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const bool global = _KorSelkGetFlashAccessMode(adapter) == KOR_SELK_FLASH_MODE_BLANK &&
                        !context->Hw.aq_initialized_by_init && adapter->InitFlags != 0;
    const KOR_STATUS status = _KorSelkResetAdapterEx(adapter, global ? 5 : 7);
    context->VebSeid = 0;
    return status;
}

KOR_STATUS _KorSelkStartAdapter(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Entering %s\n", __func__);
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    selk_hw* hw = &context->Hw;
    if (!hw->adapter_stopped) {
        return KOR_SUCCESS;
    }
    if ((adapter->InitFlags & KOR_INIT_FLAG_TX_RX) == 0) {
        hw->adapter_stopped = false;
        return KOR_SUCCESS;
    }
    selk_clear_pxe_mode(hw);
    KOR_STATUS status = KorAllocateTransmitResources(adapter, 0xFFFFFFFF, 0);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_START, "%s: Error - failed to allocate TX resources 0x%X\n", __func__, status);
        return status;
    }
    status = KorAllocateReceiveResources(adapter, 0xFFFFFFFF, 0);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_START, "%s: Error - failed to allocate RX resources 0x%X\n", __func__, status);
        return status;
    }
    // Steps 4 to 10 talk to the firmware: under the tools queue.
    status = _KorSelkAcquireToolsAq(adapter, true);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorSelkStartDataPath(adapter, context);
    _KorSelkReleaseToolsAq(adapter);
    if (status != KOR_SUCCESS) {
        return status;
    }
    hw->adapter_stopped = false;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkStopAdapter(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Entering %s\n", __func__);
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    selk_hw* hw = &context->Hw;
    KOR_STATUS result = KOR_SUCCESS;
    if ((adapter->InitFlags & KOR_INIT_FLAG_TX_RX) != 0) {
        if ((adapter->InitFlags & kInitFlagTestSetup) != 0) {
            const KOR_STATUS promiscuous = KorSetPromiscuousMode(adapter, 0);
            if (promiscuous != KOR_SUCCESS) {
                KorDebugPrint(KOR_SELK_TRACE_START, "%s: Error - disable promiscuous mode failed 0x%X\n", __func__,
                              promiscuous);
                result = promiscuous;
            }
        }
        selk_clear_hw(hw);
        if (hw->hmc.hmc_obj != nullptr) {
            const selk_status hmc = selk_shutdown_lan_hmc(hw);
            if (hmc != SELK_SUCCESS) {
                KorDebugPrint(KOR_SELK_TRACE_START, "%s: Error - failed to shutdown HMC 0x%X (SC %d)\n", __func__,
                              KOR_HARDWARE_FAILURE, hmc);
                result = KOR_HARDWARE_FAILURE;
            }
        }
    }
    hw->adapter_stopped = true;
    return result;
}

KOR_STATUS _KorSelkReleaseAdapter(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Entering %s\n", __func__);
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_SUCCESS;
    }
    selk_hw* hw = &context->Hw;
    if ((adapter->InitFlags & KOR_INIT_FLAG_TX_RX) != 0 && !hw->slow_platform) {
        _KorSelkRestoreLinkBeforeRelease(adapter);
    }
    if ((adapter->InitFlags & KOR_INIT_FLAG_TX_RX) != 0) {
        KorDebugPrint(KOR_SELK_TRACE_RELEASE, "Stopping adapter\n");
        KorStopAdapter(adapter);
        KorDebugPrint(KOR_SELK_TRACE_RELEASE, "Freeing tx/rx resources\n");
        KorFreeTransmitResources(adapter);
        KOR_FREE(context->TxControl);
        context->TxControl = nullptr;
        KorFreeReceiveResources(adapter);
        KOR_FREE(context->RxControl);
        context->RxControl = nullptr;
    }
    KOR_FREE(context->SwitchConfig);
    context->SwitchConfig = nullptr;
    if (hw->aq_initialized || context->ToolsQRefCount > 0) {
        KorDebugPrint(KOR_SELK_TRACE_RELEASE, "Shutting down AQ\n");
        KorShutdownAdminQ(adapter);
    }
    KorDebugPrint(KOR_SELK_TRACE_RELEASE, "Unmapping register set\n");
    if (adapter->RegisterBase != 0 && context->RegisterPhysical != 0) {
        KorUnmapAddress((void*)adapter->RegisterBase, context->RegisterPhysical, KOR_SELK_REGISTER_WINDOW_SIZE);
        adapter->RegisterBase = 0;
    }
    KorDebugPrint(KOR_SELK_TRACE_RELEASE, "Unmapping Msi-x BAR\n");
    if (context->MsixVirtual != 0) {
        KorUnmapAddress((void*)context->MsixVirtual, context->MsixPhysical, KOR_SELK_MSIX_WINDOW_SIZE);
        context->MsixVirtual = 0;
    }
    KorDebugPrint(KOR_SELK_TRACE_RELEASE, "Unmapping flash BAR\n");
    if (adapter->FlashInfo.MappedAddress != nullptr) {
        KorUnmapAddress(adapter->FlashInfo.MappedAddress, context->FlashPhysical, context->FlashMappedSize);
        adapter->FlashInfo.MappedAddress = nullptr;
    }
    const bool window = context->WindowReady != 0;
    _KorSelkFreeContext(adapter);
    if (window) {
        KorDestroyMutex(&adapter->CsrWindow.Mutex);
    }
    return KOR_SUCCESS;
}
