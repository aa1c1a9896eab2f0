// The admin-queue slots of the 40-gigabit module (start, stop, send, clean, receive, the wait
// for a given event), the send route every shared-code command takes (base driver, or the
// rings with the recovery from a critical queue error), the firmware version text and the
// firmware API check.
#include <cstring>

#include "kor_ops_logic.h"
#include "kor_os_host.h"
#include "selk_i.h"
#include "selk_i_internal.h"
#include "shared/selk_adminq.h"
#include "shared/selk_caps.h"
#include "shared/selk_nvm.h"

namespace {

constexpr uint16_t kOpcodeGetVersion = 0x0001;
constexpr uint16_t kOpcodeSetPfContext = 0x0004;
constexpr uint16_t kOpcodeRequestResource = 0x0008;
constexpr uint16_t kOpcodeNvmErase = 0x0702;
constexpr uint16_t kOpcodeNvmUpdate = 0x0703;
constexpr uint32_t kCriticalRecoveries = 4;
constexpr uint32_t kEventBufferSize = 4096;
// The API the module was written for: 1.15 on shared-code MAC type 1, 1.12 otherwise.
constexpr uint16_t kApiMajor = 1;
constexpr uint16_t kApiMinorType1 = 15;
constexpr uint16_t kApiMinorOther = 12;
constexpr uint16_t kApiMinorOldest = 4;

// The debug print mask the API texts are printed with (the user-visible class).
constexpr uint32_t kApiTextMask = 1;

bool _KorSelkAdminQReady(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE** context) {
    *context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    return *context != nullptr;
}

// The critical-error recovery of the tools queue, one round: the EMP reset wait, the queue
// taken again (or its registers re-programmed) and a probe command. False ends the recovery.
bool _KorSelkRecoverToolsQueue(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE* context, uint16_t opcode,
                               bool* probeFailed) {
    selk_hw* hw = &context->Hw;
    KorDelayMilliseconds(500);
    _KorSelkWaitForEmpReset(adapter);
    if (hw->aq_initialized) {
        const int32_t count = context->ToolsQRefCount;
        _KorSelkReleaseToolsAq(adapter);
        const KOR_STATUS again = _KorSelkAcquireToolsAq(adapter, opcode != kOpcodeSetPfContext);
        context->ToolsQRefCount = count;
        if (again != KOR_SUCCESS) {
            return false;
        }
    } else {
        const uint32_t length = _KorSelkReadOr(adapter, SELK_TOOLS_SQ_LEN, 0);
        const uint64_t base = ((uint64_t)_KorSelkReadOr(adapter, SELK_TOOLS_SQ_BASE_HI, 0) << 32) |
                              _KorSelkReadOr(adapter, SELK_TOOLS_SQ_BASE_LO, 0);
        if (length > SELK_AQ_LEN_CONFIGURED && base != hw->aq.asq.desc_mem.pa) {
            return false;
        }
        selk_resume_aq(hw);
    }
    selk_aq_desc probe;
    selk_fill_default_direct_desc(&probe, kOpcodeGetVersion);
    *probeFailed = selk_asq_send_command(hw, &probe, nullptr, 0, nullptr) != SELK_SUCCESS;
    if (*probeFailed) {
        return true;
    }
    if (opcode == kOpcodeRequestResource) {
        KorReleaseFlashOwnership(adapter);
    } else if (adapter->FlashInfo.ReadOwnershipHeld != 0 || adapter->FlashInfo.WriteOwnershipHeld != 0) {
        const uint32_t write = adapter->FlashInfo.WriteOwnershipHeld != 0 ? 1 : 0;
        KorReleaseFlashOwnership(adapter);
        KorAcquireFlashOwnership(adapter, write);
    }
    return true;
}

}  // namespace

// ---- Status mapping -------------------------------------------------------------------------------

KOR_STATUS _KorSelkMapStatus(selk_status status, bool send) {
    switch (status) {
    case SELK_SUCCESS: return KOR_SUCCESS;
    case SELK_ERR_AQ_TIMEOUT: return KOR_AQ_TIMEOUT;
    case SELK_ERR_AQ_ERROR: return KOR_AQ_COMMAND_FAILED;
    case SELK_ERR_AQ_CRITICAL: return KOR_SELK_AQ_CRITICAL;
    case SELK_ERR_AQ_NO_WORK: return KOR_NO_RECEIVE_PENDING;
    default: return send ? KOR_AQ_SEND_FAILED : KOR_AQ_COMMAND_FAILED;
    }
}

const char* _KorSelkGetStatusString(selk_status status) { return selk_status_text(status); }

// ---- The send route ---------------------------------------------------------------------------------

selk_status _KorSelkOsdepSendAqCmd(selk_hw* hw, selk_aq_desc* desc, void* buffer, uint16_t size,
                                   selk_asq_cmd_details* details) {
    KorAdapter* adapter = static_cast<KorAdapter*>(hw->adapter);
    if (KorIsDriverlessMode()) {
        uint32_t length = buffer != nullptr ? size : 0;
        const bool nvmWrite = desc->opcode == kOpcodeNvmErase || desc->opcode == kOpcodeNvmUpdate;
        return _KorSelkBaseDriverExecuteAqCommand(adapter, desc, buffer, &length, nvmWrite) == KOR_SUCCESS
                   ? SELK_SUCCESS
                   : SELK_ERR_AQ_ERROR;
    }
    if (!hw->use_tools_queue) {
        return selk_asq_send_command(hw, desc, buffer, size, details);
    }
    KOR_SELK_ADAPTER_INTERFACE* context = reinterpret_cast<KOR_SELK_ADAPTER_INTERFACE*>(hw);
    // The descriptor as the caller built it: the ring writes its answer over it.
    const selk_aq_desc request = *desc;
    selk_status result = selk_asq_send_command(hw, desc, buffer, size, details);
    uint32_t tries = 0;
    while (result == SELK_ERR_AQ_CRITICAL && tries < kCriticalRecoveries) {
        ++tries;
        bool probeFailed = false;
        if (!_KorSelkRecoverToolsQueue(adapter, context, request.opcode, &probeFailed)) {
            return SELK_ERR_AQ_CRITICAL;
        }
        if (probeFailed) {
            continue;
        }
        *desc = request;
        result = selk_asq_send_command(hw, desc, buffer, size, details);
    }
    return result;
}

// ---- Admin-queue slots --------------------------------------------------------------------------------

KOR_STATUS _KorSelkInitializeAdminQ(KOR_ADAPTER_HANDLE handle, uint32_t entries) {
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Entering %s\n", __func__);
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    selk_hw* hw = &context->Hw;
    if (hw->aq_initialized) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to initialize AQ - AQ is already running\n");
        return KOR_AQ_ALREADY_INITIALIZED;
    }
    if (adapter->InitFlags < KOR_INIT_FLAG_NVM_ON_ADMIN_QUEUE || KorIsDriverlessMode()) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR,
                      "ERROR: Failed to initialize AQ - adapter is in ZERO init or Driver Less mode\n");
        return KOR_AQ_INIT_FAILED;
    }
    if (hw->use_tools_queue) {
        if (_KorSelkReadOr(adapter, SELK_TOOLS_SQ_LEN, 0) > SELK_AQ_LEN_CONFIGURED) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to initialize Tools AQ - AQ is in use\n");
            return KOR_TOOLS_AQ_INIT_FAILED;
        }
        const uint32_t owner = _KorSelkReadOr(adapter, SELK_REG_TOOLS_PF, 0);
        _KorSelkWrite(adapter, SELK_REG_TOOLS_PF, (owner & ~0xFu) | (hw->pf_id & 0xFu));
    }
    hw->aq.num_arq_entries = (uint16_t)entries;
    hw->aq.num_asq_entries = (uint16_t)entries;
    const selk_status status = selk_init_adminq(hw);
    if (status != SELK_SUCCESS) {
        _KorSelkWrite(adapter, SELK_TOOLS_SQ_LEN, 0);
        _KorSelkWrite(adapter, SELK_TOOLS_RQ_LEN, 0);
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to initialize Admin Queue (HW status: 0x%x)\n", status);
        return status == SELK_ERR_FW_API_VERSION ? KOR_AQ_API_NOT_SUPPORTED : KOR_AQ_INIT_FAILED;
    }
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Admin Queue initialized successfully\n");
    hw->aq_initialized = true;
    hw->aq_initialized_by_init = true;
    if (hw->use_tools_queue) {
        // Nobody holds the queue yet: its registers are cleared until the first acquire.
        _KorSelkReleaseToolsAq(adapter);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkShutdownAdminQ(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->ToolsQRefCount > 0) {
        context->ToolsQRefCount = 1;
        _KorSelkReleaseToolsAq(adapter);
    }
    if (!context->Hw.aq_initialized) {
        return KOR_SUCCESS;
    }
    if (selk_shutdown_adminq(&context->Hw) != SELK_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Failed to stop Admin Queue\n");
        return KOR_AQ_COMMAND_FAILED;
    }
    context->Hw.aq_initialized = false;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkSendAdminQCmd(KOR_ADAPTER_HANDLE handle, void* desc, uint32_t descSize, void* buffer,
                                 uint32_t bufferSize, uint8_t useCookie) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    selk_hw* hw = &context->Hw;
    const bool tools = hw->use_tools_queue;
    uint32_t length = 0;
    if (tools) {
        const KOR_STATUS owned = _KorSelkAcquireToolsAq(adapter, true);
        if (owned != KOR_SUCCESS) {
            return owned;
        }
        length = _KorSelkReadOr(adapter, SELK_TOOLS_SQ_LEN, 0);
    } else {
        length = _KorSelkReadOr(adapter, SELK_PF_SQ_LEN, 0);
    }
    KOR_STATUS result = KOR_SUCCESS;
    const bool baseDriver = _KorSelkBaseDriverRoute(adapter);
    if (descSize != sizeof(selk_aq_desc) || (buffer == nullptr) != (bufferSize == 0) || bufferSize > 0xFFFF) {
        result = KOR_INVALID_PARAMETER;
    } else if (!baseDriver && (!hw->aq_initialized || (length & SELK_AQ_LEN_ENABLE) == 0)) {
        result = tools ? KOR_SUCCESS : KOR_FEATURE_NOT_ENABLED;
    } else {
        selk_aq_desc* d = static_cast<selk_aq_desc*>(desc);
        selk_asq_cmd_details details = {};
        selk_asq_cmd_details* withDetails = nullptr;
        if (useCookie != 0) {
            details.cookie = ((uint64_t)d->cookie_high << 32) | d->cookie_low;
            details.async = true;
            details.postpone = true;
            withDetails = &details;
        }
        const selk_status status = _KorSelkOsdepSendAqCmd(hw, d, buffer, (uint16_t)bufferSize, withDetails);
        switch (status) {
        case SELK_SUCCESS: break;
        case SELK_ERR_AQ_TIMEOUT: KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Send Admin Queue timeout\n"); break;
        case SELK_ERR_AQ_ERROR:
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Admin Queue command failed (AQ retval: 0x%X)\n", d->retval);
            break;
        case SELK_ERR_AQ_CRITICAL:
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Admin Queue critical error (AQ retval: 0x%X)\n", d->retval);
            break;
        default:
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Send Admin Queue command failed (HW error 0x%X)\n", status);
            break;
        }
        result = _KorSelkMapStatus(status, true);
    }
    if (tools) {
        _KorSelkReleaseToolsAq(adapter);
    }
    return result;
}

KOR_STATUS _KorSelkCleanAdminQ(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_STATUS owned = _KorSelkAcquireToolsAq(adapter, true);
    if (owned == KOR_SUCCESS) {
        selk_clean_asq(&context->Hw);
        _KorSelkReleaseToolsAq(adapter);
    }
    return owned;
}

KOR_STATUS _KorSelkReceiveAdminQEvent(KOR_ADAPTER_HANDLE handle, void* desc, uint32_t descSize, void* buffer,
                                      uint32_t bufferSize, uint32_t* pending) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (descSize != sizeof(selk_aq_desc) || desc == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint8_t* message = static_cast<uint8_t*>(KOR_ALLOCATE(kEventBufferSize));
    if (message == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    KOR_STATUS result = _KorSelkAcquireToolsAq(adapter, true);
    if (result == KOR_SUCCESS) {
        selk_arq_event_info event = {};
        event.buf_len = kEventBufferSize;
        event.msg_buf = message;
        uint16_t left = 0;
        const selk_status status = selk_receive_arq_event(&context->Hw, &event, &left);
        if (status == SELK_SUCCESS) {
            memcpy(desc, &event.desc, sizeof(selk_aq_desc));
            if (buffer != nullptr && bufferSize != 0) {
                const uint32_t copy = bufferSize < event.msg_len ? bufferSize : event.msg_len;
                memcpy(buffer, message, copy);
            }
            if (pending != nullptr) {
                *pending = left;
            }
        } else {
            result = status == SELK_ERR_AQ_NO_WORK ? KOR_NO_RECEIVE_PENDING : KOR_AQ_COMMAND_FAILED;
        }
        _KorSelkReleaseToolsAq(adapter);
    }
    KOR_FREE(message);
    return result;
}

KOR_STATUS _KorSelkWaitForAqEvent(KorAdapter* adapter, uint16_t opcode, uint32_t timeoutMs, selk_aq_desc* out,
                                  uint32_t outSize) {
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Entering function %s\n", __func__);
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkAdminQReady(adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint8_t* message = static_cast<uint8_t*>(KOR_ALLOCATE(kEventBufferSize));
    if (message == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    const uint32_t first = timeoutMs != 0 ? timeoutMs : 10;
    const uint64_t perMs = KorGetTimeStampsPerMillisecond();
    const uint64_t start = KorGetTimeStamp();
    auto elapsed = [&]() { return (uint32_t)((KorGetTimeStamp() - start) / (perMs != 0 ? perMs : 1)); };
    KOR_STATUS result = KOR_AQ_TIMEOUT;
    for (;;) {
        selk_arq_event_info event = {};
        event.buf_len = kEventBufferSize;
        event.msg_buf = message;
        uint16_t pending = 0;
        const selk_status status = selk_receive_arq_event(&context->Hw, &event, &pending);
        if (status == SELK_SUCCESS && event.desc.opcode == opcode) {
            if (out != nullptr && outSize >= sizeof(selk_aq_desc)) {
                *out = event.desc;
            }
            result = event.desc.retval != 0 ? KOR_AQ_COMMAND_FAILED : KOR_SUCCESS;
            break;
        }
        if (status == SELK_ERR_AQ_NO_WORK) {
            if (timeoutMs != 0) {
                KorDelayMilliseconds(100);
                if (elapsed() < first) {
                    result = KOR_NO_RECEIVE_PENDING;
                    if (pending != 0) {
                        continue;
                    }
                }
                KorDelayMilliseconds(2);
                if (elapsed() >= timeoutMs) {
                    result = KOR_AQ_TIMEOUT;
                    break;
                }
                continue;
            }
            result = KOR_NO_RECEIVE_PENDING;
            if (elapsed() >= 10 || pending == 0) {
                break;
            }
            continue;
        }
        if (status != SELK_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s - SC error %d on AQ (0x%X) \n", __func__, status,
                          context->Hw.aq.arq_last_status);
            if (event.desc.opcode == opcode) {
                result = KOR_AQ_COMMAND_FAILED;
                break;
            }
        }
        // An unrelated event is dropped.
        if (elapsed() >= first) {
            if (timeoutMs != 0) {
                KorDelayMilliseconds(2);
                result = KOR_AQ_TIMEOUT;
            }
            break;
        }
        if (pending != 0) {
            continue;
        }
        if (timeoutMs == 0) {
            break;
        }
        KorDelayMilliseconds(2);
    }
    KOR_FREE(message);
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Function %s returned status 0x%X\n", __func__, result);
    return result;
}

// ---- Firmware version and API check ---------------------------------------------------------------------

KOR_STATUS _KorSelkGetFirmwareVersion(KOR_ADAPTER_HANDLE handle, char* text) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (text == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    text[0] = '\0';
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_STATUS owned = _KorSelkAcquireToolsAq(adapter, true);
    if (owned != KOR_SUCCESS) {
        return owned;
    }
    selk_hw* hw = &context->Hw;
    const bool debug = (_KorSelkReadOr(adapter, SELK_REG_FW_DEBUG, 0) & 0x1) != 0;
    KOR_STATUS result = KOR_SUCCESS;
    if (selk_aq_get_firmware_version(hw, &hw->aq.fw_major, &hw->aq.fw_minor, &hw->aq.fw_build, &hw->aq.api_major,
                                     &hw->aq.api_minor, nullptr) != SELK_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Failed to fetch firmware version\n");
        result = KOR_AQ_COMMAND_FAILED;
    } else {
        KorPrintStringFormattedSafe(text, KOR_SELK_FW_VERSION_TEXT_SIZE, "FW:%d.%d API:%d.%d %s", hw->aq.fw_major,
                                    hw->aq.fw_minor, hw->aq.api_major, hw->aq.api_minor, debug ? "DBG" : "");
    }
    _KorSelkReleaseToolsAq(adapter);
    return result;
}

KOR_STATUS _KorSelkCheckFwApiSupport(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "Entering %s.\n", __func__);
    KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const selk_hw* hw = &context->Hw;
    const uint16_t major = hw->aq.api_major;
    const uint16_t minor = hw->aq.api_minor;
    const uint16_t supported = hw->mac_type == 1 ? kApiMinorType1 : kApiMinorOther;
    KorDebugPrintDefault("Detected AQ API version: %d.%d, SW supported version: %d.%d.\n", major, minor, kApiMajor,
                         supported);
    const char* older = "The application for the device detected an older version of the NVM image than expected.\n"
                        "Please update the NVM image.\n";
    const char* text = nullptr;
    KOR_STATUS result = KOR_SUCCESS;
    if (major > kApiMajor) {
        text = "The application for the device stopped because the NVM image is newer than the expected.\n"
               "You must install the most recent version of the network software.\n";
        result = KOR_FW_API_NEWER;
    } else if (major == 0) {
        text = older;
        result = KOR_SELK_FW_API_OLDER_MAJOR;
    } else if (minor > supported) {
        text = "The application for the device detected a newer version of the NVM image than expected.\n"
               "Please install the most recent version of the network software.\n";
        result = KOR_SELK_FW_API_NEWER_MINOR;
    } else if (minor < supported && minor < kApiMinorOldest) {
        text = older;
        result = KOR_SELK_FW_API_OLDER_MINOR;
    }
    if (text != nullptr) {
        const uint32_t saved = KorGetDebugPrintMask();
        KorSetDebugPrintMask(kApiTextMask);
        KorDebugPrint(kApiTextMask, "%s", text);
        KorSetDebugPrintMask(saved);
    }
    return result;
}
