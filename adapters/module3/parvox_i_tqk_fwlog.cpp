// The firmware log of Tqk and Vqh as the diagnostics use it: the caller's configuration
// record translated to the firmware's (module 22 has no place in it), registration for the
// log events, fetching by polling or by events, and clearing.
#include <cstring>

#include "parvox_i_internal.h"
#include "parvox_i_tqk_diag.h"
#include "shared/parvox_aci.h"
#include "shared/parvox_aci_fwlog.h"

namespace {

constexpr uint32_t kTraceFwlog = 0x200;
// The firmware's answer to a registration it cannot take yet, and how often it is asked.
constexpr uint32_t kRegisterBusy = 21;
constexpr uint32_t kRegisterAttempts = 3;
constexpr uint32_t kRegisterRetryMs = 500;
constexpr uint32_t kEventWaitUs = 100;
constexpr uint64_t kEventTimeoutMs = 1000;
// The log events' kind is bit 0 of their first parameter byte.
constexpr uint8_t kEventKindBit = 0x01;

// The firmware's module id of the caller's module m, or none (module 22).
constexpr uint16_t kNoModule = 0xFFFF;
constexpr uint16_t kUnmappedModule = 22;
uint16_t _KorParvoxFwlogModuleId(uint32_t module) {
    return module < KOR_PARVOX_FWLOG_MODULES && module != kUnmappedModule ? (uint16_t)module : kNoModule;
}

// The caller's module of a firmware module id, or none.
uint32_t _KorParvoxFwlogCallerModule(uint16_t id) {
    for (uint32_t m = 0; m < KOR_PARVOX_FWLOG_MODULES; m++) {
        if (_KorParvoxFwlogModuleId(m) == id) {
            return m;
        }
    }
    return KOR_PARVOX_FWLOG_MODULES;
}

// Event reception needs the normal command interface: the tools window has no events.
bool _KorParvoxOverToolsCsr(const KOR_PARVOX_ADAPTER_INTERFACE* context) { return context->Hw.aci.use_tools != 0; }

}  // namespace

KOR_STATUS _KorParvoxSetFwLogConfiguration(KOR_ADAPTER_HANDLE handle, const KOR_PARVOX_FWLOG_CONFIGURATION* config) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (config == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    parvox_fwlog_cfg cfg = {};
    for (uint16_t i = 0; i < PARVOX_FWLOG_MODULE_COUNT; i++) {
        cfg.module_entries[i].module_id = i;
    }
    for (uint32_t m = 0; m < KOR_PARVOX_FWLOG_MODULES; m++) {
        const uint16_t id = _KorParvoxFwlogModuleId(m);
        if (id != kNoModule && config->ModuleLevels[m] != KOR_PARVOX_FWLOG_LEVEL_UNCHANGED) {
            // A level beyond what a byte holds is refused by the check, not cut into range.
            const uint32_t level = config->ModuleLevels[m];
            cfg.module_entries[id].log_level = level > 0xFF ? 0xFF : (uint8_t)level;
        }
    }
    if (config->AcquisitionMethod == KOR_PARVOX_FWLOG_METHOD_EVENTS) {
        cfg.options |= PARVOX_FWLOG_OPTION_ARQ_ENA;
    }
    if (config->UartOutput != 0) {
        cfg.options |= PARVOX_FWLOG_OPTION_UART_ENA;
    }
    cfg.log_resolution = (uint8_t)config->LogResolution;
    ToolsAciHold tools(handle);
    if (tools.Status() != KOR_SUCCESS) {
        return tools.Status();
    }
    const int status = parvox_fwlog_set(&context->Hw, &cfg);
    if (status != PARVOX_SUCCESS) {
        KorDebugPrint(kTraceFwlog, "Failed to set FW log configuration: SC error 0x%X.\n", (uint32_t)status);
        return KOR_AQ_COMMAND_FAILED;
    }
    context->FwLogAcquisitionMethod = config->AcquisitionMethod;
    context->FwLogEventSelector = config->EventSelector;
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxGetFwLogConfiguration(KOR_ADAPTER_HANDLE handle, KOR_PARVOX_FWLOG_CONFIGURATION* config) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (config == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    ToolsAciHold tools(handle);
    if (tools.Status() != KOR_SUCCESS) {
        return tools.Status();
    }
    parvox_fwlog_cfg cfg;
    const int status = parvox_fwlog_get(&context->Hw, &cfg);
    if (status != PARVOX_SUCCESS) {
        KorDebugPrint(kTraceFwlog, "Failed to obtain FW log configuration: SC error 0x%X.\n", (uint32_t)status);
        return KOR_AQ_COMMAND_FAILED;
    }
    for (uint32_t& level : config->ModuleLevels) {
        level = KOR_PARVOX_FWLOG_LEVEL_UNCHANGED;
    }
    uint32_t count = 0;
    // Only the entries the firmware filled: the rest of the record is zeroes, not module 0.
    for (uint32_t i = 0; i < cfg.module_count && i < PARVOX_FWLOG_MODULE_COUNT; i++) {
        const parvox_fwlog_module_entry& entry = cfg.module_entries[i];
        if (entry.module_id >= PARVOX_FWLOG_MODULE_COUNT) {
            KorDebugPrint(kTraceFwlog, "Invalid FW log module\n");
            continue;
        }
        const uint32_t m = _KorParvoxFwlogCallerModule(entry.module_id);
        if (m < KOR_PARVOX_FWLOG_MODULES) {
            config->ModuleLevels[m] = entry.log_level;
            count++;
        }
    }
    config->ModuleCount = count;
    config->UartOutput = (cfg.options & PARVOX_FWLOG_OPTION_UART_ENA) != 0 ? 1 : 0;
    config->LogResolution = cfg.log_resolution;
    config->AcquisitionMethod = context->FwLogAcquisitionMethod;
    config->EventSelector = context->FwLogEventSelector;
    return KOR_SUCCESS;
}

namespace {

// What start and stop share: the method check and the tools-window refusal. Returns true
// when the caller is to go on with the firmware; otherwise *result holds the answer.
bool _KorParvoxFwlogRegistrationNeeded(KOR_PARVOX_ADAPTER_INTERFACE* context, bool start, KOR_STATUS* result) {
    *result = KOR_SUCCESS;
    if (context->FwLogAcquisitionMethod == KOR_PARVOX_FWLOG_METHOD_POLLING) {
        KorDebugPrint(kTraceFwlog, start ? "Polling mechanism is used - no need to register for FW logging.\n"
                                         : "Polling mechanism is used - no need to unregister from FW logging.\n");
        return false;
    }
    if (context->FwLogAcquisitionMethod != KOR_PARVOX_FWLOG_METHOD_EVENTS) {
        *result = KOR_INVALID_PARAMETER;
        return false;
    }
    if (_KorParvoxOverToolsCsr(context)) {
        KorDebugPrint(kTraceFwlog, "Asynchronous FW log event reception unavailable for Tools ACI.\n");
        *result = KOR_FEATURE_NOT_ENABLED;
        return false;
    }
    return true;
}

}  // namespace

KOR_STATUS _KorParvoxStartFwLogAcquisition(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_STATUS result = KOR_SUCCESS;
    if (!_KorParvoxFwlogRegistrationNeeded(context, true, &result)) {
        return result;
    }
    ToolsAciHold tools(handle);
    if (tools.Status() != KOR_SUCCESS) {
        return tools.Status();
    }
    int status = PARVOX_SUCCESS;
    for (uint32_t attempt = 1; attempt <= kRegisterAttempts; attempt++) {
        status = parvox_fwlog_register(&context->Hw);
        if (status == PARVOX_SUCCESS || status != PARVOX_ERR_ACI_ERROR ||
            context->Hw.aci.last_status != kRegisterBusy) {
            break;
        }
        KorDebugPrint(kTraceFwlog, "Failed to register for FW logging (attempt nr %u)\n", attempt);
        if (attempt < kRegisterAttempts) {
            KorDelayMilliseconds(kRegisterRetryMs);
        }
    }
    if (status != PARVOX_SUCCESS) {
        KorDebugPrint(kTraceFwlog, "Failed to register for FW logging: SC error 0x%X.\n", (uint32_t)status);
        return KOR_AQ_COMMAND_FAILED;
    }
    KorDebugPrint(kTraceFwlog, "Successfully registered for FW logging.\n");
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxStopFwLogAcquisition(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_STATUS result = KOR_SUCCESS;
    if (!_KorParvoxFwlogRegistrationNeeded(context, false, &result)) {
        return result;
    }
    ToolsAciHold tools(handle);
    if (tools.Status() != KOR_SUCCESS) {
        return tools.Status();
    }
    const int status = parvox_fwlog_unregister(&context->Hw);
    if (status != PARVOX_SUCCESS) {
        KorDebugPrint(kTraceFwlog, "Failed to unregister from FW logging: SC error 0x%X.\n", (uint32_t)status);
        return KOR_AQ_COMMAND_FAILED;
    }
    KorDebugPrint(kTraceFwlog, "Successfully unregistered from FW logging.\n");
    return KOR_SUCCESS;
}

namespace {

KOR_STATUS _KorParvoxPollFwLogs(KOR_ADAPTER_HANDLE handle, KOR_PARVOX_ADAPTER_INTERFACE* context, uint8_t* buffer,
                                uint16_t* size) {
    ToolsAciHold tools(handle);
    if (tools.Status() != KOR_SUCCESS) {
        return tools.Status();
    }
    bool last = false;
    const int status = parvox_fwlog_acquire(&context->Hw, context->FwLogEventSelector == 1, buffer, size, &last);
    if (status != PARVOX_SUCCESS) {
        KorDebugPrint(kTraceFwlog, "Failed to acquire FW log data: SC error 0x%X.\n", (uint32_t)status);
        return KOR_AQ_COMMAND_FAILED;
    }
    KorDebugPrint(kTraceFwlog, "FW log data obtained (%d bytes).%s\n", (int)*size, last ? "" : " More data available.");
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxWaitFwLogEvent(KOR_PARVOX_ADAPTER_INTERFACE* context, uint8_t* buffer, uint16_t* size) {
    const uint16_t room = *size;
    uint8_t* scratch = room != 0 ? static_cast<uint8_t*>(KOR_ALLOCATE(room)) : nullptr;
    if (room != 0 && scratch == nullptr) {
        KorDebugPrint(kTraceFwlog, "Failed to allocate event buffer\n");
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    *size = 0;
    const uint8_t kind = context->FwLogEventSelector == 1 ? kEventKindBit : 0;
    const uint64_t perMs = KorGetTimeStampsPerMillisecond();
    const uint64_t deadline = KorGetTimeStamp() + kEventTimeoutMs * perMs;
    KOR_STATUS result = KOR_TIMEOUT_ERROR;
    while (true) {
        parvox_aci_event event = {};
        event.msg_buf = scratch;
        event.buf_len = room;
        const int status = parvox_aci_get_event(&context->Hw, &event, nullptr);
        if (status == PARVOX_SUCCESS) {
            if (event.desc.opcode == PARVOX_ACI_OPC_FWLOG_EVENT &&
                (parvox_desc_get8(&event.desc, 16) & kEventKindBit) == kind) {
                // msg_len never exceeds the buffer the event was fetched into.
                if (event.msg_len != 0) {
                    memcpy(buffer, scratch, event.msg_len);
                }
                *size = event.msg_len;
                KorDebugPrint(kTraceFwlog, "FW log event obtained (%u bytes of data).\n", (uint32_t)event.msg_len);
                result = KOR_SUCCESS;
                break;
            }
            // Another event: dropped.
        } else if (status == PARVOX_ERR_ACI_NO_EVENTS) {
            KorDelayMicroseconds(kEventWaitUs);
        } else {
            KorDebugPrint(kTraceFwlog, "Failed to obtain event: SC error 0x%X.\n", (uint32_t)status);
            result = KOR_AQ_COMMAND_FAILED;
            break;
        }
        if (KorGetTimeStamp() >= deadline) {
            KorDebugPrint(kTraceFwlog, "FW log event acquisition timeout.\n");
            break;
        }
    }
    if (scratch != nullptr) {
        KOR_FREE(scratch);
    }
    return result;
}

}  // namespace

KOR_STATUS _KorParvoxAcquireFwLogs(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint16_t* size) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (buffer == nullptr || size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (context->FwLogAcquisitionMethod == KOR_PARVOX_FWLOG_METHOD_POLLING) {
        return _KorParvoxPollFwLogs(handle, context, buffer, size);
    }
    if (context->FwLogAcquisitionMethod != KOR_PARVOX_FWLOG_METHOD_EVENTS) {
        return KOR_SUCCESS;
    }
    if (_KorParvoxOverToolsCsr(context)) {
        KorDebugPrint(kTraceFwlog, "Asynchronous FW log event reception unavailable for Tools ACI.\n");
        return KOR_FEATURE_NOT_ENABLED;
    }
    return _KorParvoxWaitFwLogEvent(context, buffer, size);
}

KOR_STATUS _KorParvoxResetFwLog(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    ToolsAciHold tools(handle);
    if (tools.Status() != KOR_SUCCESS) {
        return KOR_SUCCESS;
    }
    const int status = parvox_fwlog_clear(&context->Hw, context->FwLogEventSelector == 1);
    if (status != PARVOX_SUCCESS) {
        KorDebugPrint(kTraceFwlog, "Failed to clear FW log: SC error 0x%X.\n", (uint32_t)status);
    }
    return KOR_SUCCESS;
}
