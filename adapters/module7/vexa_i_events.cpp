// Admin-queue events, health status and the DPLL lock status its events carry, and the
// registration for firmware-log events.
#include "vexa_i_events.h"

#include <cstring>

#include "shared/vexa_alternate.h"
#include "shared/vexa_fwlog.h"
#include "vexa_i_internal.h"

namespace {

constexpr uint32_t kTrace = KOR_VEXA_TRACE_ENTRY;
constexpr uint32_t kError = KOR_VEXA_TRACE_ERROR;
constexpr uint32_t kMaxHealthCodes = 2048;
constexpr uint32_t kFwLogRegisterTries = 3;
constexpr uint32_t kFwLogRetryDelayMs = 500;
constexpr uint32_t kFwBusyRetryCode = 21;

}  // namespace

KOR_STATUS _KorVexaReceiveAdminQEvent(KOR_ADAPTER_HANDLE handle, void* desc, uint32_t descSize, void* buffer,
                                      uint32_t bufferSize, uint32_t* pending) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->Hw.tools_q_in_csr != 0 || descSize != sizeof(vexa_aq_desc) || desc == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorVexaReceiveControlQEvent(handle, 1, desc, descSize, buffer, buffer != nullptr ? bufferSize : 0, pending);
}

KOR_STATUS _KorVexaSetHealthStatusConfig(KOR_ADAPTER_HANDLE handle, uint32_t eventMask, bool enable2, bool enable4,
                                         bool enable8) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(kError, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint8_t flags = (uint8_t)(eventMask | (enable2 ? 2 : 0) | (enable4 ? 4 : 0) | (enable8 ? 8 : 0));
    if (vexa_aq_set_health_status_config(&context->Hw, flags) != VEXA_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Failed to set health status config\n");
        return KOR_AQ_COMMAND_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaClearHealthStatus(KOR_ADAPTER_HANDLE handle) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(kError, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (vexa_aq_clear_health_status(&context->Hw) != VEXA_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Failed to clear health status\n");
        return KOR_AQ_COMMAND_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaIsDpllLockStatusSupported(KOR_ADAPTER_HANDLE handle, bool* supported) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (supported == nullptr) {
        KorDebugPrint(kError, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    uint8_t* codes = static_cast<uint8_t*>(KOR_ALLOCATE(KOR_VEXA_EVENT_BUFFER_SIZE));
    if (codes == nullptr) {
        KorDebugPrint(kError, "ERROR: Failed to allocate status code buffer\n");
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memset(codes, 0, KOR_VEXA_EVENT_BUFFER_SIZE);
    uint16_t count = 0;
    if (vexa_aq_get_supported_health_codes(&context->Hw, codes, KOR_VEXA_EVENT_BUFFER_SIZE, &count) != VEXA_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Failed to obtain supported health status codes\n");
        KOR_FREE(codes);
        return KOR_AQ_COMMAND_FAILED;
    }
    // The count is the firmware's word: never read past the buffer.
    const uint32_t listed = count < kMaxHealthCodes ? count : kMaxHealthCodes;
    *supported = false;
    for (uint32_t i = 0; i < listed && !*supported; ++i) {
        *supported = vexa_le16(codes + 2 * i) == KOR_VEXA_HEALTH_DPLL_LOCK;
    }
    KOR_FREE(codes);
    KorDebugPrint(kTrace, "DPLL lock status %s\n", *supported ? "supported" : "not supported");
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaGetLastDpllLockStatus(KOR_ADAPTER_HANDLE handle, uint32_t* status) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (status == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (context->Hw.tools_aq_nvm != 0) {
        KorDebugPrint(kError, "ERROR: Health Status reception not available for Tools AQ\n");
        return KOR_FEATURE_NOT_ENABLED;
    }
    uint8_t* data = static_cast<uint8_t*>(KOR_ALLOCATE(KOR_VEXA_EVENT_BUFFER_SIZE));
    if (data == nullptr) {
        KorDebugPrint(kError, "ERROR: Failed to allocate event buffer\n");
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    uint32_t last = KOR_VEXA_DPLL_NONE;
    KOR_STATUS result = KOR_SUCCESS;
    uint32_t pending = 1;
    while (pending != 0) {
        vexa_aq_desc desc = {};
        memset(data, 0, KOR_VEXA_EVENT_BUFFER_SIZE);
        const KOR_STATUS received =
            _KorVexaReceiveAdminQEvent(handle, &desc, sizeof(desc), data, KOR_VEXA_EVENT_BUFFER_SIZE, &pending);
        if (received == KOR_NO_RECEIVE_PENDING) {
            KorDebugPrint(kTrace, "No AQ events available\n");
            break;
        }
        if (received != KOR_SUCCESS) {
            KorDebugPrint(kError, "ERROR: Failed to obtain AQ event\n");
            result = KOR_AQ_COMMAND_FAILED;
            break;
        }
        KorDebugPrint(kTrace, "Acquired AQ event - opcode: 0x%04X\n", desc.opcode);
        if (desc.opcode != VEXA_AQC_GET_HEALTH_STATUS) {
            continue;
        }
        const uint32_t count = vexa_desc_get16(&desc, 16);
        if (desc.datalen < count * KOR_VEXA_HEALTH_ELEMENT_SIZE ||
            count * KOR_VEXA_HEALTH_ELEMENT_SIZE > KOR_VEXA_EVENT_BUFFER_SIZE) {
            KorDebugPrint(kError, "ERROR: Invalid health status count\n");
            result = KOR_NOT_ENOUGH_SPACE;
            break;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* element = data + i * KOR_VEXA_HEALTH_ELEMENT_SIZE;
            if (vexa_le16(element) == KOR_VEXA_HEALTH_DPLL_LOCK) {
                const bool locked = vexa_le32(element + 4) != 0;
                KorDebugPrint(kTrace, "Received DPLL lock status: %s\n", locked ? "locked" : "unlocked");
                last = locked ? KOR_VEXA_DPLL_LOCKED : KOR_VEXA_DPLL_UNLOCKED;
            }
        }
    }
    KOR_FREE(data);
    *status = last;
    return result;
}

namespace {

// What decides whether a registration is sent at all: false with `*result` set when it is not
// (polling needs none; other modes and the tools queue cannot have one).
bool _KorVexaFwLogRegistrationNeeded(KOR_ADAPTER_HANDLE handle, const char* pollingText,
                                     KOR_VEXA_ADAPTER_INTERFACE** context, KOR_STATUS* result) {
    *context = _KorVexaGetContext(handle);
    if (*context == nullptr) {
        *result = KOR_INVALID_ADAPTER_HANDLE;
        return false;
    }
    if ((*context)->FwLogAcquisitionMode == 1) {
        KorDebugPrint(kTrace, "%s", pollingText);
        *result = KOR_SUCCESS;
        return false;
    }
    if ((*context)->FwLogAcquisitionMode != 0) {
        *result = KOR_INVALID_PARAMETER;
        return false;
    }
    if ((*context)->Hw.tools_aq_nvm != 0) {
        KorDebugPrint(kError, "Asynchronous FW log event reception unavailable for Tools AQ.\n");
        *result = KOR_FEATURE_NOT_ENABLED;
        return false;
    }
    return true;
}

}  // namespace

KOR_STATUS _KorVexaStartFwLogAcquisition(KOR_ADAPTER_HANDLE handle) {
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    KOR_STATUS result = KOR_SUCCESS;
    if (!_KorVexaFwLogRegistrationNeeded(handle, "Polling mechanism is used - no need to register for FW logging.\n",
                                         &context, &result)) {
        return result;
    }
    for (uint32_t attempt = 1; attempt <= kFwLogRegisterTries; ++attempt) {
        if (vexa_fwlog_register(&context->Hw) == VEXA_SUCCESS) {
            KorDebugPrint(kTrace, "Successfully registered for FW logging.\n");
            return KOR_SUCCESS;
        }
        if (context->Hw.adminq.last_fw_status != kFwBusyRetryCode) {
            break;
        }
        KorDelayMilliseconds(kFwLogRetryDelayMs);
        KorDebugPrint(kError, "Failed to register for FW logging (attempt nr %d)\n", (int)attempt);
    }
    KorDebugPrint(kError, "Failed to register for FW logging: SC error 0x%X.\n", context->Hw.adminq.last_fw_status);
    return KOR_AQ_COMMAND_FAILED;
}

KOR_STATUS _KorVexaStopFwLogAcquisition(KOR_ADAPTER_HANDLE handle) {
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    KOR_STATUS result = KOR_SUCCESS;
    if (!_KorVexaFwLogRegistrationNeeded(handle, "Polling mechanism is used - no need to unregister from FW logging.\n",
                                         &context, &result)) {
        return result;
    }
    if (vexa_fwlog_unregister(&context->Hw) != VEXA_SUCCESS) {
        KorDebugPrint(kError, "Failed to unregister from FW logging: SC error 0x%X.\n",
                      context->Hw.adminq.last_fw_status);
        return KOR_AQ_COMMAND_FAILED;
    }
    KorDebugPrint(kTrace, "Successfully unregistered from FW logging.\n");
    return KOR_SUCCESS;
}

namespace {

// Slot forms whose access-layer signature differs from the module function's.
KOR_STATUS _KorVexaSlotReceiveAdminQEvent(KOR_ADAPTER_HANDLE h, void* desc, uint32_t descSize, void* buffer,
                                          uint32_t* bufferSize) {
    return _KorVexaReceiveAdminQEvent(h, desc, descSize, buffer, bufferSize != nullptr ? *bufferSize : 0, nullptr);
}
KOR_STATUS _KorVexaSlotSetHealthStatusConfig(KOR_ADAPTER_HANDLE h, uint32_t mask) {
    return _KorVexaSetHealthStatusConfig(h, mask, false, false, false);
}
KOR_STATUS _KorVexaSlotGetLastDpllLockStatus(KOR_ADAPTER_HANDLE h, void* status) {
    return _KorVexaGetLastDpllLockStatus(h, static_cast<uint32_t*>(status));
}
KOR_STATUS _KorVexaSlotSetOffloadMode(KOR_ADAPTER_HANDLE h, uint32_t mode, uint32_t /*capabilities*/) {
    return _KorVexaSetOffloadMode(h, mode);
}

}  // namespace

void _KorVexaInstallEventOperations(KorAdapter* adapter) {
    if (adapter == nullptr) {
        return;
    }
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    ops.ReceiveAdminQEvent = _KorVexaSlotReceiveAdminQEvent;
    ops.SetHealthStatusConfig = _KorVexaSlotSetHealthStatusConfig;
    ops.ClearHealthStatus = _KorVexaClearHealthStatus;
    ops.IsDpllLockStatusSupported = _KorVexaIsDpllLockStatusSupported;
    ops.GetLastDpllLockStatus = _KorVexaSlotGetLastDpllLockStatus;
    ops.StartFwLogAcquisition = _KorVexaStartFwLogAcquisition;
    ops.StopFwLogAcquisition = _KorVexaStopFwLogAcquisition;
    ops.ReadAltRam32 = _KorVexaReadAltRam32;
    ops.WriteAltRam32 = _KorVexaWriteAltRam32;
    ops.ReadSerialNumber = _KorVexaReadSerialNumber;
    ops.SetOffloadMode = _KorVexaSlotSetOffloadMode;
    ops.GetCguInputName = _KorVexaGetCguInputName;
}
