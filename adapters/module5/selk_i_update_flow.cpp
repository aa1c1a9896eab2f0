// The update flow bracket of the 40-gigabit module: the firmware is told when an NVM update
// starts and when the outermost one ends, and refuses to start one under firmware lockdown.
// Flows nest: a counter in the context makes only the outermost start check the lockdown and
// only the last end tell the firmware.
#include "private/selk_i_nvm_write.h"
#include "selk_i_internal.h"
#include "shared/selk_nvm.h"
#include "shared/selk_nvm_write.h"

namespace {
constexpr uint32_t KOR_SELK_API_LOCKDOWN_REFRESH = 0x1000B;  // above it the status is read afresh

KOR_STATUS _KorSelkLockdownSupport(KorAdapter* adapter, bool* support) {
    const KOR_STATUS status = KorGetFwLockdownSupport(adapter, support);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Getting FW lockdown status failed!\n");
    }
    return status;
}
}  // namespace

KOR_STATUS _KorSelkGetFwLockdownSupport(KOR_ADAPTER_HANDLE handle, bool* support) {
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "Entering: %s\n", __func__);
    KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (support == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *support = context->Hw.dev_caps.fw_lockdown_support;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkGetFwLockdownStatus(KOR_ADAPTER_HANDLE handle, bool* lockdown) {
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "Entering: %s\n", __func__);
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (lockdown == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const selk_hw* hw = &context->Hw;
    const uint32_t api = ((uint32_t)hw->aq.api_major << 16) | hw->aq.api_minor;
    if (adapter->MacType == KOR_MAC_TYPE_SELK && api > KOR_SELK_API_LOCKDOWN_REFRESH) {
        const KOR_STATUS status = _KorSelkDiscoverCapabilities(adapter, true);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    *lockdown = hw->dev_caps.fw_lockdown_status;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkStartUpdateFlow(KorAdapter* adapter) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    bool supported = false;
    KOR_STATUS status = _KorSelkLockdownSupport(adapter, &supported);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (!supported) {
        ++context->UpdateFlowCount;
        return KOR_SUCCESS;
    }
    if (context->UpdateFlowCount == 0) {
        bool locked = false;
        status = KorGetFwLockdownStatus(adapter, &locked);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Getting FW lockdown status failed!\n");
            return status;
        }
        if (locked) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "FW lockdown is in place, cannot start update!\n");
            return KOR_SELK_FW_LOCKDOWN;
        }
    }
    status = _KorSelkAcquireToolsAq(adapter, true);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Failed to acquire Tools AQ!\n");
        return status;
    }
    selk_hw* hw = &context->Hw;
    const selk_status sent = selk_aq_nvm_update_in_process(hw, true, nullptr);
    if (sent != SELK_SUCCESS) {
        if ((hw->aq.asq_last_status & 0xFF) == SELK_FW_RC_LOCKDOWN) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "FW lockdown is in place, cannot start update!\n");
            status = KOR_SELK_FW_LOCKDOWN;
        } else {
            KorDebugPrint(KOR_SELK_TRACE_FLASH, "AQ NVM Update in Process failed: %d, aq_err=%x \n", sent,
                          (unsigned)hw->aq.asq_last_status);
            status = KOR_AQ_COMMAND_FAILED;
        }
    } else {
        if (context->UpdateFlowCount == 0) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Update flow started.\n");
        }
        ++context->UpdateFlowCount;
    }
    _KorSelkReleaseToolsAq(adapter);
    return status;
}

KOR_STATUS _KorSelkEndUpdateFlow(KorAdapter* adapter) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->UpdateFlowCount <= 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR,
                      "Unexpected condition: software attempted to end update flow which was not started or was "
                      "already ended.\n");
        return KOR_SELK_UPDATE_FLOW_NOT_STARTED;
    }
    if (--context->UpdateFlowCount > 0) {
        return KOR_SUCCESS;
    }
    bool supported = false;
    KOR_STATUS status = _KorSelkLockdownSupport(adapter, &supported);
    if (status != KOR_SUCCESS || !supported) {
        return status;
    }
    status = _KorSelkAcquireToolsAq(adapter, true);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Failed to acquire Tools AQ!\n");
        return status;
    }
    if (selk_aq_nvm_update_in_process(&context->Hw, false, nullptr) != SELK_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Failed to end update flow!\n");
        status = KOR_AQ_COMMAND_FAILED;
    } else {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Update flow ended.\n");
    }
    _KorSelkReleaseToolsAq(adapter);
    return status;
}

KOR_STATUS _KorSelkPrepareUpdate(KOR_ADAPTER_HANDLE handle, void* /*components*/, uint32_t /*count*/,
                                 const uint8_t* /*image*/, uint32_t /*size*/, uint8_t /*mode*/,
                                 KOR_UPDATE_FLAGS /*flags*/) {
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "Entering: %s\n", __func__);
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return _KorSelkStartUpdateFlow(adapter);
}

KOR_STATUS _KorSelkCompleteUpdate(KOR_ADAPTER_HANDLE handle, uint32_t /*flags*/) {
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "Entering: %s\n", __func__);
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return _KorSelkEndUpdateFlow(adapter);
}
