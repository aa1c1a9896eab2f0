// Ownership of the tools admin queue (reference counted; the CSR owner word with its time
// stamp, or the ring-address check in queue mode) and the control-queue operation slots.
#include <cstring>

#include "kor_debug.h"
#include "kor_os.h"
#include "shared/vexa_common.h"
#include "shared/vexa_controlq.h"
#include "shared/vexa_osdep.h"
#include "vexa_i.h"
#include "vexa_i_internal.h"
#include "vexa_i_verify.h"

namespace {

constexpr uint32_t kQueueTopBits = 0xF0000000;
constexpr uint32_t kQueueEnable = 0x80000000;
constexpr uint32_t kControlQueueKinds[8] = {1, 2, 4, 5, 6, 7, 8, 9};
constexpr uint32_t kEventBufferSize = 4096;

bool _KorVexaBlankFlashMode(KOR_ADAPTER_HANDLE handle) {
    const uint32_t mode = _KorVexaGetFlashAccessMode(handle);
    return mode == 4 || mode == 5;
}

uint32_t _KorVexaNow() { return (uint32_t)KorGetTime(); }

// The control-queue record of an access-layer selector (1..8), or null.
vexa_ctl_q_info* _KorVexaSelectorRecord(vexa_hw* hw, uint32_t selector) {
    if (selector < 1 || selector > 8) {
        return nullptr;
    }
    return vexa_ctl_q_record(hw, kControlQueueKinds[selector - 1]);
}

bool _KorVexaSelectorRunning(const KOR_VEXA_ADAPTER_INTERFACE* context, uint32_t selector) {
    if (selector == 1 || selector == 3) {
        return context->AdminQReady != 0;
    }
    return selector < 9 && context->ControlQRunning[selector] != 0;
}

void _KorVexaSetSelectorRunning(KOR_VEXA_ADAPTER_INTERFACE* context, uint32_t selector, bool running) {
    if (selector == 1 || selector == 3) {
        context->AdminQReady = running ? 1 : 0;
    } else if (selector < 9) {
        context->ControlQRunning[selector] = running ? 1 : 0;
    }
}

// Programs one ring's registers: head, tail, length with the enable bit, then the base
// address; the base low word is read back to see that the adapter took it.
bool _KorVexaProgramRing(KorAdapter* adapter, const vexa_cq_ring* ring) {
    const uint32_t low = (uint32_t)ring->ring_mem.pa;
    _KorVexaWrite(adapter, ring->reg_head, 0);
    _KorVexaWrite(adapter, ring->reg_tail, 0);
    _KorVexaWrite(adapter, ring->reg_len, ring->entries | ring->enable_bit);
    _KorVexaWrite(adapter, ring->reg_base_lo, low);
    _KorVexaWrite(adapter, ring->reg_base_hi, (uint32_t)(ring->ring_mem.pa >> 32));
    uint32_t readBack = 0;
    return _KorVexaRead(adapter, ring->reg_base_lo, &readBack) == KOR_SUCCESS && readBack == low;
}

// Programs the send and then the receive registers of a queue again after the queue was
// reset below us. Only a successfully programmed receive ring gets its tail at the ring
// length - 1, which hands all receive slots to the firmware. False on a read-back mismatch.
bool _KorVexaReprogramQueue(KorAdapter* adapter, vexa_ctl_q_info* cq) {
    // Both rings start again at slot 0, where the registers now point: positions kept from
    // before would hand out old receive slots as events.
    vexa_restart_rings(cq);
    if (cq->sq.reg_len != 0 && !_KorVexaProgramRing(adapter, &cq->sq)) {
        return false;
    }
    if (cq->rq.reg_len != 0) {
        if (!_KorVexaProgramRing(adapter, &cq->rq)) {
            return false;
        }
        if (cq->rq.entries > 0) {
            _KorVexaWrite(adapter, cq->rq.reg_tail, cq->rq.entries - 1u);
        }
    }
    return true;
}

uint32_t _KorVexaToolsSqLenRegister(const vexa_hw* hw) {
    return hw->adminq.sq.reg_len != 0 ? hw->adminq.sq.reg_len : VEXA_REG_TOOLS_SQ_LEN;
}

// True when the send-ring base registers hold this module's ring.
bool _KorVexaOwnRing(KorAdapter* adapter, const vexa_hw* hw) {
    const uint32_t lo =
        _KorVexaReadOr(adapter, hw->adminq.sq.reg_base_lo ? hw->adminq.sq.reg_base_lo : VEXA_REG_TOOLS_SQ_BASE_LO, 0);
    const uint32_t hi =
        _KorVexaReadOr(adapter, hw->adminq.sq.reg_base_hi ? hw->adminq.sq.reg_base_hi : VEXA_REG_TOOLS_SQ_BASE_HI, 0);
    return (((uint64_t)hi << 32) | lo) == hw->adminq.sq.ring_mem.pa;
}

}  // namespace

bool _KorVexaIsInRecoveryMode(KOR_ADAPTER_HANDLE handle) {
    uint32_t mode = 0;
    if (_KorVexaGetFirmwareMode(handle, &mode) != KOR_SUCCESS) {
        return false;
    }
    return mode != 0 && mode != 5;
}

KOR_STATUS _KorVexaRefreshToolsAqCsrStamp(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t now = _KorVexaNow();
    uint32_t stamp = 0;
    const KOR_STATUS read = _KorVexaRead(adapter, VEXA_CSR_OWNER_STAMP, &stamp);
    if (read != KOR_SUCCESS) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    if (stamp != 0) {
        if (stamp != context->ToolsQCsrTimestamp) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Cannot update CSR mechanism (timestamp overwrite).\n");
            return KOR_RESOURCE_UNAVAILABLE;
        }
        if ((uint32_t)(now - stamp) > KOR_VEXA_CSR_REFRESH_WINDOW) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Cannot update CSR mechanism (Tools AQ time-out).\n");
            return KOR_RESOURCE_UNAVAILABLE;
        }
    }
    _KorVexaWrite(adapter, VEXA_CSR_OWNER_STAMP, now);
    context->ToolsQCsrTimestamp = now;
    return KOR_SUCCESS;
}

namespace {

// The acquisition itself; the public operation traces its entry and every exit around it.
KOR_STATUS _KorVexaAcquireToolsAqSteps(KOR_ADAPTER_HANDLE handle, KorAdapter* adapter,
                                       KOR_VEXA_ADAPTER_INTERFACE* context) {
    vexa_hw* hw = &context->Hw;
    if (_KorVexaBlankFlashMode(handle)) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Blank flash mode detected - ToolsAq ownership is not required\n");
        if (hw->tools_aq_nvm != 0) {
            context->ToolsQRefCount++;
        }
        return KOR_SUCCESS;
    }
    if (hw->tools_aq_nvm == 0) {
        return KOR_SUCCESS;
    }
    if (_KorVexaIsInRecoveryMode(handle) && hw->pf_id != 0) {
        return KOR_RECOVERY_PF_NOT_ZERO;
    }
    KOR_STATUS status = KOR_SUCCESS;
    if (hw->tools_q_in_csr == 0) {
        if (context->AdminQReady == 0) {
            status = KorInitializeAdminQ(handle, hw->adminq.send_entry_count);
            if (status == KOR_TOOLS_AQ_INIT_FAILED) {
                return KOR_RESOURCE_UNAVAILABLE;
            }
            if (status != KOR_SUCCESS) {
                return status;
            }
        }
        const uint32_t length = _KorVexaReadOr(adapter, _KorVexaToolsSqLenRegister(hw), 0);
        if ((length & kQueueTopBits) != 0) {
            if (!_KorVexaOwnRing(adapter, hw)) {
                return KOR_RESOURCE_UNAVAILABLE;
            }
            if ((length & kQueueEnable) != 0) {
                context->ToolsQRefCount++;
                return KOR_SUCCESS;
            }
        }
        if (!_KorVexaReprogramQueue(adapter, &hw->adminq)) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Tools Admin Queue registers did not take the ring address\n");
            return KOR_RESOURCE_UNAVAILABLE;
        }
        context->ToolsQRefCount++;
    } else {
        if (context->ToolsQRefCount != 0) {
            status = _KorVexaRefreshToolsAqCsrStamp(handle);
            if (status == KOR_SUCCESS) {
                context->ToolsQRefCount++;
            }
            return status;
        }
        if ((_KorVexaReadOr(adapter, VEXA_CSR_ENABLE, 0) & 0x1) == 0) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "CSR mechanism is not enabled \n");
            return KOR_RESOURCE_UNAVAILABLE;
        }
        // A control word that cannot be read counts as a command in flight.
        if ((_KorVexaReadOr(adapter, VEXA_CSR_CTRL, 0x2) & 0x2) != 0) {
            return KOR_RESOURCE_UNAVAILABLE;
        }
        const uint32_t now = _KorVexaNow();
        // An owner word that cannot be read is not known to be free: it counts as busy.
        uint32_t owner = 0;
        const bool ownerRead = _KorVexaRead(adapter, VEXA_CSR_DESC, &owner) == KOR_SUCCESS;
        bool takeable = ownerRead && ((owner >> 16) == 0 || (owner >> 16) == 0xFFFF);
        if (ownerRead && !takeable) {
            const uint32_t stamp = _KorVexaReadOr(adapter, VEXA_CSR_OWNER_STAMP, 0);
            takeable = stamp != 0 && (uint32_t)(now - stamp + 5) > KOR_VEXA_CSR_STEAL_WINDOW + 5;
        }
        if (!takeable) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "CSR mechanism is busy\n");
            return KOR_RESOURCE_UNAVAILABLE;
        }
        _KorVexaWrite(adapter, VEXA_CSR_DESC, KOR_VEXA_CSR_OWNER_MARKER);
        _KorVexaWrite(adapter, VEXA_CSR_OWNER_STAMP, now);
        context->ToolsQCsrTimestamp = now;
        context->ToolsQRefCount++;
    }
    if (vexa_aq_set_pf_context(hw, hw->pf_id) != VEXA_SUCCESS) {
        _KorVexaReleaseToolsAq(handle);
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to set PF context for TOOLS AQ for vexa device\n");
        status = KOR_AQ_COMMAND_FAILED;
    }
    return status;
}

}  // namespace

KOR_STATUS _KorVexaAcquireToolsAq(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s %s\n", __func__, context->AdminQReady ? "(AQ)" : "(NO AQ)");
    const KOR_STATUS status = _KorVexaAcquireToolsAqSteps(handle, adapter, context);
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Exiting %s with status 0x%X\n", __func__, status);
    return status;
}

KOR_STATUS _KorVexaReleaseToolsAq(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    vexa_hw* hw = &context->Hw;
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s %s\n", __func__, context->AdminQReady ? "(AQ)" : "(NO AQ)");
    if (_KorVexaBlankFlashMode(handle)) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Blank flash mode detected - ToolsAq ownership is not required\n");
        return KOR_SUCCESS;
    }
    if (hw->tools_aq_nvm == 0) {
        return KOR_SUCCESS;
    }
    if (hw->tools_q_in_csr != 0) {
        if (context->ToolsQRefCount == 1) {
            if ((_KorVexaReadOr(adapter, VEXA_CSR_ENABLE, 0) & 0x1) == 0) {
                KorDebugPrint(KOR_VEXA_TRACE_ERROR, "CSR mechanism is not enabled \n");
                return KOR_RESOURCE_UNAVAILABLE;
            }
            if ((_KorVexaReadOr(adapter, VEXA_CSR_CTRL, 0) & 0x2) != 0) {
                return KOR_RESOURCE_UNAVAILABLE;
            }
            _KorVexaWrite(adapter, VEXA_CSR_DESC, 0xFFFFFFFF);
        }
        if (context->ToolsQRefCount > 0) {
            context->ToolsQRefCount--;
        }
        return KOR_SUCCESS;
    }
    if (context->AdminQReady == 0) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    const uint32_t length = _KorVexaReadOr(adapter, _KorVexaToolsSqLenRegister(hw), 0);
    if (!_KorVexaOwnRing(adapter, hw) || (length & kQueueTopBits) == 0) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    if (context->ToolsQRefCount - 1 > 0) {
        context->ToolsQRefCount--;
        return KOR_SUCCESS;
    }
    context->ToolsQRefCount = 0;
    vexa_cq_ring* rings[2] = {&hw->adminq.rq, &hw->adminq.sq};
    for (vexa_cq_ring* ring : rings) {
        if (ring->reg_len == 0) {
            continue;
        }
        _KorVexaWrite(adapter, ring->reg_len, 0);
        _KorVexaWrite(adapter, ring->reg_tail, 0);
        _KorVexaWrite(adapter, ring->reg_head, 0);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaMapSendResult(int result, const vexa_aq_desc* desc) {
    switch (result) {
    case VEXA_SUCCESS: return KOR_SUCCESS;
    case VEXA_ERR_AQ_TIMEOUT:
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Send Admin Queue timeout\n");
        return KOR_AQ_TIMEOUT;
    case VEXA_ERR_AQ_ERROR:
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Admin Queue command failed (AQ retval: 0x%X)\n",
                      desc != nullptr ? (uint32_t)desc->retval : 0u);
        return KOR_AQ_COMMAND_FAILED;
    default:
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Send Admin Queue command failed (HW error 0x%X)\n",
                      (uint32_t)result);
        return KOR_AQ_SEND_FAILED;
    }
}

KOR_STATUS _KorVexaInitializeControlQ(KOR_ADAPTER_HANDLE handle, uint32_t selector, uint32_t entries) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (_KorVexaSelectorRunning(context, selector)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to initialize ControlQ - Queue is already running\n");
        return KOR_AQ_ALREADY_INITIALIZED;
    }
    if ((adapter->InitFlags & KOR_INIT_FLAG_OPERATION_GROUPS) == 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR,
                      "ERROR: Failed to initialize ControlQ - adapter is in ZERO init or Driver Less mode\n");
        return KOR_AQ_INIT_FAILED;
    }
    vexa_ctl_q_info* cq = _KorVexaSelectorRecord(&context->Hw, selector);
    if (cq == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid Control Queue selected! \n");
        return KOR_AQ_INIT_FAILED;
    }
    if (entries > VEXA_CQ_LEN_MASK) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to initialize ControlQ - %u entries do not fit the ring\n",
                      entries);
        return KOR_INVALID_PARAMETER;
    }
    cq->send_entry_count = (uint16_t)entries;
    cq->recv_entry_count = (uint16_t)entries;
    const int result = vexa_init_ctrlq(&context->Hw, kControlQueueKinds[selector - 1]);
    if (result != VEXA_SUCCESS) {
        if (cq->sq.reg_len != 0) {
            _KorVexaWrite(adapter, cq->sq.reg_len, 0);
        }
        if (cq->rq.reg_len != 0) {
            _KorVexaWrite(adapter, cq->rq.reg_len, 0);
        }
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to initialize Control Queue (HW status: %s (%s))\n",
                      _KorVexaGetStatusString(result), _KorVexaGetLastAqErrorString(handle));
        return result == VEXA_ERR_FW_API_VER ? KOR_AQ_API_NOT_SUPPORTED : KOR_AQ_INIT_FAILED;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Admin Queue %d initialized successfully\n", (int)selector);
    context->AdminQInitDone = 1;
    _KorVexaSetSelectorRunning(context, selector, true);
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaShutdownControlQ(KOR_ADAPTER_HANDLE handle, uint32_t selector) {
    if (!KorIsAdapterHandleValidEx(static_cast<KorAdapter*>(handle), __FILE__, __LINE__)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (!_KorVexaSelectorRunning(context, selector)) {
        return KOR_AQ_INIT_FAILED;
    }
    if (_KorVexaSelectorRecord(&context->Hw, selector) == nullptr) {
        return KOR_CONTROLQ_NOT_INITIALIZED;
    }
    vexa_shutdown_ctrlq(&context->Hw, kControlQueueKinds[selector - 1]);
    _KorVexaSetSelectorRunning(context, selector, false);
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaSendControlQCommand(KOR_ADAPTER_HANDLE handle, uint32_t selector, void* desc, uint32_t descSize,
                                       void* buffer, uint32_t bufferSize) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    vexa_ctl_q_info* cq = _KorVexaSelectorRecord(&context->Hw, selector);
    if (cq == nullptr) {
        return KOR_FEATURE_NOT_ENABLED;
    }
    const uint32_t length = cq->sq.reg_len != 0 ? _KorVexaReadOr(adapter, cq->sq.reg_len, 0) : 0;
    if (descSize != sizeof(vexa_aq_desc) || desc == nullptr || bufferSize > 0xFFFF) {
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorVexaSelectorRunning(context, selector) || (length & cq->sq.enable_bit) == 0) {
        return KOR_CONTROLQ_NOT_INITIALIZED;
    }
    vexa_aq_desc* command = static_cast<vexa_aq_desc*>(desc);
    const int result = vexa_sq_send_cmd(&context->Hw, cq, command, buffer, (uint16_t)bufferSize, command);
    return _KorVexaMapSendResult(result, command);
}

KOR_STATUS _KorVexaCleanControlQ(KOR_ADAPTER_HANDLE handle, uint32_t selector) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    vexa_ctl_q_info* cq = _KorVexaSelectorRecord(&context->Hw, selector);
    if (cq == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    vexa_clean_sq(&context->Hw, cq);
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaReceiveControlQEvent(KOR_ADAPTER_HANDLE handle, uint32_t selector, void* desc, uint32_t descSize,
                                        void* buffer, uint32_t bufferSize, uint32_t* pending) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->Hw.tools_q_in_csr != 0 || desc == nullptr || descSize != sizeof(vexa_aq_desc)) {
        return KOR_INVALID_PARAMETER;
    }
    vexa_ctl_q_info* cq = _KorVexaSelectorRecord(&context->Hw, selector);
    if (cq == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorVexaSelectorRunning(context, selector)) {
        return KOR_CONTROLQ_NOT_INITIALIZED;
    }
    // Events that a completion wait took off the admin ring for another command come first.
    if (cq == &context->Hw.adminq && _KorVexaTakeBackloggedEvent(context, static_cast<vexa_aq_desc*>(desc))) {
        if (pending != nullptr) {
            *pending = context->EventBacklogCount;
        }
        return KOR_SUCCESS;
    }
    uint8_t* eventBuffer = static_cast<uint8_t*>(KOR_ALLOCATE(kEventBufferSize));
    if (eventBuffer == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    vexa_cq_event event = {};
    event.buf_len = (uint16_t)kEventBufferSize;
    event.msg_buf = eventBuffer;
    uint16_t waiting = 0;
    const int result = vexa_receive_cq_event(&context->Hw, cq, &event, &waiting);
    memcpy(desc, &event.desc, sizeof(vexa_aq_desc));
    if (buffer != nullptr && bufferSize != 0) {
        memcpy(buffer, eventBuffer, bufferSize < kEventBufferSize ? bufferSize : kEventBufferSize);
    }
    if (pending != nullptr) {
        *pending = waiting;
    }
    KOR_FREE(eventBuffer);
    if (result == VEXA_ERR_AQ_NO_WORK) {
        return KOR_NO_RECEIVE_PENDING;
    }
    return result == VEXA_SUCCESS ? KOR_SUCCESS : KOR_AQ_COMMAND_FAILED;
}

KOR_STATUS _KorVexaSendAdminQCmd(KOR_ADAPTER_HANDLE handle, void* desc, uint32_t descSize, void* buffer,
                                 uint32_t bufferSize) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    vexa_hw* hw = &context->Hw;
    const bool tools = hw->tools_aq_nvm != 0;
    if (bufferSize > 0xFFFF) {
        return KOR_INVALID_PARAMETER;
    }
    if (tools) {
        const KOR_STATUS acquired = _KorVexaAcquireToolsAq(handle);
        if (acquired != KOR_SUCCESS) {
            return descSize != sizeof(vexa_aq_desc) ? KOR_INVALID_PARAMETER : acquired;
        }
        const bool ready = hw->tools_q_in_csr != 0
                               ? (_KorVexaReadOr(adapter, VEXA_CSR_ENABLE, 0) & 0x1) != 0
                               : (_KorVexaReadOr(adapter, _KorVexaToolsSqLenRegister(hw), 0) & kQueueEnable) != 0;
        if (descSize != sizeof(vexa_aq_desc) || desc == nullptr) {
            _KorVexaReleaseToolsAq(handle);
            return KOR_INVALID_PARAMETER;
        }
        if (!ready || context->AdminQReady == 0) {
            // Nothing is sent; the caller learns that the queue is not usable.
            _KorVexaReleaseToolsAq(handle);
            return KOR_FEATURE_NOT_ENABLED;
        }
    } else {
        if (descSize != sizeof(vexa_aq_desc) || desc == nullptr) {
            return KOR_INVALID_PARAMETER;
        }
        const bool ready = (_KorVexaReadOr(adapter, VEXA_REG_ADMIN_SQ_LEN, 0) & kQueueEnable) != 0;
        if (context->AdminQReady == 0 || !ready) {
            return KOR_FEATURE_NOT_ENABLED;
        }
    }
    vexa_aq_desc* command = static_cast<vexa_aq_desc*>(desc);
    const int result = hw->tools_q_in_csr != 0
                           ? vexa_osdep_send_aq_cmd(hw, command, buffer, (uint16_t)bufferSize, command)
                           : vexa_sq_send_cmd(hw, &hw->adminq, command, buffer, (uint16_t)bufferSize, command);
    const KOR_STATUS status = _KorVexaMapSendResult(result, command);
    if (tools) {
        _KorVexaReleaseToolsAq(handle);
    }
    return status;
}
