// The firmware log: its configuration per firmware module, the log data collected as events
// on the admin receive queue or by query, its reset; and the slots of these operations and
// the debug dump.
#include <cstring>

#include "kor_os.h"
#include "shared/vexa_controlq.h"
#include "shared/vexa_fwlog.h"
#include "vexa_i_events.h"
#include "vexa_i_fw_diagnostics.h"
#include "vexa_i_internal.h"

namespace {

constexpr uint32_t kTrace = KOR_VEXA_TRACE_ENTRY;
constexpr uint32_t kError = KOR_VEXA_TRACE_ERROR;

// The module-id map: the identity for 0..31, without index 22.
bool _KorVexaFwLogIndexUsed(uint32_t index) {
    return index < KOR_VEXA_FWLOG_MODULES && index != KOR_VEXA_FWLOG_UNUSED_MODULE;
}

uint8_t _KorVexaFwLogSelectorBit(const KOR_VEXA_ADAPTER_INTERFACE* context) { return context->FwLogSelector == 1; }

// Waits for a log event on the admin receive queue; other events are dropped.
KOR_STATUS _KorVexaFwLogEvent(KOR_VEXA_ADAPTER_INTERFACE* context, uint8_t* buffer, uint16_t* length) {
    vexa_hw* hw = &context->Hw;
    const uint16_t room = *length;
    uint8_t* events = static_cast<uint8_t*>(KOR_ALLOCATE(room != 0 ? room : 1));
    if (events == nullptr) {
        KorDebugPrint(kError, "Failed to allocate event buffer\n");
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    *length = 0;
    KOR_STATUS status = KOR_TIMEOUT_ERROR;
    const uint64_t start = KorGetTimeStamp();
    const uint64_t limit = (uint64_t)KOR_VEXA_FWLOG_EVENT_TIMEOUT_MS * 1000000u;
    while (KorGetTimeStamp() - start < limit) {
        vexa_cq_event event = {};
        event.buf_len = room;
        event.msg_buf = events;
        const int rc = vexa_receive_cq_event(hw, &hw->adminq, &event, nullptr);
        if (rc == VEXA_ERR_AQ_NO_WORK) {
            KorDelayMicroseconds(KOR_VEXA_FWLOG_EVENT_POLL_US);
            continue;
        }
        if (rc != VEXA_SUCCESS) {
            KorDebugPrint(kError, "Failed to obtain event form RQ: SC error 0x%X.\n", (unsigned)rc);
            status = KOR_AQ_COMMAND_FAILED;
            break;
        }
        if (event.desc.opcode == KOR_VEXA_FWLOG_EVENT &&
            (vexa_desc_get8(&event.desc, 16) & 1) == _KorVexaFwLogSelectorBit(context)) {
            const uint16_t n = event.msg_len < room ? event.msg_len : room;
            memcpy(buffer, events, n);
            *length = n;
            KorDebugPrint(kTrace, "FW log event obtained (%d bytes of data).\n", (int)n);
            status = KOR_SUCCESS;
            break;
        }
    }
    if (status == KOR_TIMEOUT_ERROR) {
        KorDebugPrint(kError, "FW log event acquisition timeout.\n");
    }
    KOR_FREE(events);
    return status;
}

}  // namespace

KOR_STATUS _KorVexaSetFwLogConfiguration(KOR_ADAPTER_HANDLE handle, const KOR_VEXA_FWLOG_CONFIGURATION* config) {
    KorDebugPrint(kTrace, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (config == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    vexa_fwlog_cfg cfg = {};
    cfg.options =
        (uint16_t)((config->Mode == KOR_VEXA_FWLOG_MODE_EVENTS ? VEXA_FWLOG_OPT_ARQ_ENA : 0) |
                   (config->Uart ? VEXA_FWLOG_OPT_UART_ENA : 0) | (config->Option4 == 1 ? VEXA_FWLOG_OPT_OPTION4 : 0));
    cfg.log_resolution = (uint16_t)(config->Resolution & 0xFF);
    for (uint32_t i = 0; i < KOR_VEXA_FWLOG_MODULES; ++i) {
        cfg.module_entries[i].module_id = (uint16_t)i;
        cfg.module_entries[i].log_level = 0;
        if (_KorVexaFwLogIndexUsed(i) && config->Levels[i] != KOR_VEXA_FWLOG_NOT_PRESENT) {
            cfg.module_entries[i].log_level = (uint8_t)config->Levels[i];
        }
    }
    const KOR_STATUS acquired = _KorVexaAcquireToolsAq(handle);
    if (acquired != KOR_SUCCESS) {
        return acquired;
    }
    const int rc = vexa_fwlog_set(&context->Hw, &cfg);
    KOR_STATUS status = KOR_SUCCESS;
    if (rc != VEXA_SUCCESS) {
        KorDebugPrint(kError, "Failed to set FW log configuration: SC error 0x%X.\n", (unsigned)rc);
        status = KOR_AQ_COMMAND_FAILED;
    } else {
        context->FwLogAcquisitionMode = (uint8_t)config->Mode;
        context->FwLogSelector = config->Selector;
        context->FwLogOption4 = config->Option4;
    }
    _KorVexaReleaseToolsAq(handle);
    return status;
}

KOR_STATUS _KorVexaGetFwLogConfiguration(KOR_ADAPTER_HANDLE handle, KOR_VEXA_FWLOG_CONFIGURATION* config) {
    KorDebugPrint(kTrace, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (config == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS acquired = _KorVexaAcquireToolsAq(handle);
    if (acquired != KOR_SUCCESS) {
        return acquired;
    }
    vexa_fwlog_cfg cfg = {};
    const int rc = vexa_fwlog_get(&context->Hw, &cfg);
    KOR_STATUS status = KOR_SUCCESS;
    if (rc != VEXA_SUCCESS) {
        KorDebugPrint(kError, "Failed to obtain FW log configuration: SC error 0x%X.\n", (unsigned)rc);
        status = KOR_AQ_COMMAND_FAILED;
    } else {
        uint32_t count = 0;
        for (uint32_t i = 0; i < KOR_VEXA_FWLOG_MODULES; ++i) {
            config->Levels[i] = KOR_VEXA_FWLOG_NOT_PRESENT;
        }
        for (const vexa_fwlog_module_entry& e : cfg.module_entries) {
            if (e.module_id >= KOR_VEXA_FWLOG_MODULES) {
                KorDebugPrint(kError, "Invalid FW log module\n");
            } else if (_KorVexaFwLogIndexUsed(e.module_id)) {
                config->Levels[e.module_id] = e.log_level;
                ++count;
            }
        }
        config->ModuleCount = count;
        config->Uart = (cfg.options & VEXA_FWLOG_OPT_UART_ENA) != 0;
        config->Option4 = (cfg.options & VEXA_FWLOG_OPT_OPTION4) != 0;
        config->Resolution = cfg.log_resolution;
        config->Mode = context->FwLogAcquisitionMode;
        config->Selector = context->FwLogSelector;
    }
    _KorVexaReleaseToolsAq(handle);
    return status;
}

KOR_STATUS _KorVexaAcquireFwLogs(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint16_t* length) {
    KorDebugPrint(kTrace, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (buffer == nullptr || length == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (context->FwLogAcquisitionMode == KOR_VEXA_FWLOG_MODE_QUERY) {
        const KOR_STATUS acquired = _KorVexaAcquireToolsAq(handle);
        if (acquired != KOR_SUCCESS) {
            return acquired;
        }
        bool more = false;
        const int rc = vexa_fwlog_get_logs(&context->Hw, _KorVexaFwLogSelectorBit(context), buffer, length, &more);
        KOR_STATUS status = KOR_SUCCESS;
        if (rc != VEXA_SUCCESS) {
            KorDebugPrint(kError, "Failed to acquire FW log data: SC error 0x%X.\n", (unsigned)rc);
            status = KOR_AQ_COMMAND_FAILED;
        } else {
            KorDebugPrint(kTrace, "FW log data obtained (%d bytes).%s\n", (int)*length,
                          more ? " More data available." : "");
        }
        _KorVexaReleaseToolsAq(handle);
        return status;
    }
    if (context->FwLogAcquisitionMode == KOR_VEXA_FWLOG_MODE_EVENTS) {
        if (context->Hw.tools_q_in_csr != 0 || context->Hw.tools_aq_nvm != 0) {
            KorDebugPrint(kError, "Asynchronous FW log event reception unavailable for Tools AQ.\n");
            return KOR_FEATURE_NOT_ENABLED;
        }
        return _KorVexaFwLogEvent(context, buffer, length);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaResetFwLog(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(kTrace, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || _KorVexaAcquireToolsAq(handle) != KOR_SUCCESS) {
        return KOR_SUCCESS;
    }
    const int rc = vexa_fwlog_clear(&context->Hw, _KorVexaFwLogSelectorBit(context));
    if (rc != VEXA_SUCCESS) {
        KorDebugPrint(kError, "Failed to clear FW log: SC error 0x%X.\n", (unsigned)rc);
    }
    _KorVexaReleaseToolsAq(handle);
    return KOR_SUCCESS;
}

// ---- Slots --------------------------------------------------------------------------------------

namespace {

KOR_STATUS _SlotAcquireFwDebugDump(KOR_ADAPTER_HANDLE h, void* buffer, uint8_t* more, uint32_t* length) {
    if (length == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t room = (uint16_t)(*length > 0xFFFF ? 0xFFFF : *length);
    const KOR_STATUS status = _KorVexaAcquireFwDebugDump(h, buffer, &room, more, nullptr, nullptr);
    if (status == KOR_SUCCESS) {
        *length = room;
    }
    return status;
}

KOR_STATUS _SlotSetFwLogConfiguration(KOR_ADAPTER_HANDLE h, const void* config) {
    return _KorVexaSetFwLogConfiguration(h, static_cast<const KOR_VEXA_FWLOG_CONFIGURATION*>(config));
}

KOR_STATUS _SlotGetFwLogConfiguration(KOR_ADAPTER_HANDLE h, void* config) {
    return _KorVexaGetFwLogConfiguration(h, static_cast<KOR_VEXA_FWLOG_CONFIGURATION*>(config));
}

KOR_STATUS _SlotAcquireFwLogs(KOR_ADAPTER_HANDLE h, uint8_t* buffer, uint32_t* length) {
    if (length == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t room = (uint16_t)(*length > 0xFFFF ? 0xFFFF : *length);
    const KOR_STATUS status = _KorVexaAcquireFwLogs(h, buffer, &room);
    if (status == KOR_SUCCESS) {
        *length = room;
    }
    return status;
}

}  // namespace

void _KorVexaInstallFwDiagnosticOperations(KorAdapter* adapter) {
    if (adapter == nullptr) {
        return;
    }
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    ops.IsFwDebugDumpClusterAvailable = _KorVexaIsFwDebugDumpClusterAvailable;
    ops.InitializeFwDebugDump = _KorVexaInitializeFwDebugDump;
    ops.AcquireFwDebugDump = _SlotAcquireFwDebugDump;
    ops.AcquireFullFwDebugDump = _KorVexaAcquireFullFwDebugDump;
    ops.SetFwLogConfiguration = _SlotSetFwLogConfiguration;
    ops.GetFwLogConfiguration = _SlotGetFwLogConfiguration;
    ops.AcquireFwLogs = _SlotAcquireFwLogs;
    ops.ResetFwLog = _KorVexaResetFwLog;
}
