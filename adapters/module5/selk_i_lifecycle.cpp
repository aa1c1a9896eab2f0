// Start, stop, release and the resets of a 40-gigabit adapter. Most of start and stop is the
// transmit/receive path, done only for an adapter opened with 0x80000000; release undoes the
// bring-up and never fails; the resets trigger one of the device's resets and rebuild the
// admin queue (and the data path when it is in use).
#include <cstring>

#include "kor_ops_logic.h"
#include "selk_i.h"
#include "selk_i_internal.h"
#include "selk_i_link.h"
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
    // The LAN host-memory cache, the VSI set-up, the descriptor rings and the MAC
    // configuration belong to the data path, which this module does not have: the adapter
    // stays stopped.
    return KOR_NOT_IMPLEMENTED;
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
