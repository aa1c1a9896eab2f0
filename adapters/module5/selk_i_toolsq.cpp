// Ownership of the tools admin queue: the rings stay allocated for the adapter's life, but the
// tools register set is programmed only while this module owns the queue and is cleared when
// the last owner lets go, so that other software can use it between operations. There is no
// lock in the device: whoever programmed the registers owns the queue.
#include "selk_i.h"
#include "selk_i_internal.h"
#include "shared/selk_adminq.h"
#include "shared/selk_caps.h"
#include "shared/selk_nvm.h"

namespace {

uint64_t _KorSelkToolsSendBase(KorAdapter* adapter) {
    const uint64_t low = _KorSelkReadOr(adapter, SELK_TOOLS_SQ_BASE_LO, 0);
    const uint64_t high = _KorSelkReadOr(adapter, SELK_TOOLS_SQ_BASE_HI, 0);
    return (high << 32) | low;
}

// True when the tools send ring's registers hold this adapter's ring and are enabled.
bool _KorSelkToolsRegistersAreOurs(KorAdapter* adapter, const selk_hw* hw) {
    const uint32_t length = _KorSelkReadOr(adapter, SELK_TOOLS_SQ_LEN, 0);
    return length > SELK_AQ_LEN_CONFIGURED && (length & SELK_AQ_LEN_ENABLE) != 0 &&
           _KorSelkToolsSendBase(adapter) == hw->aq.asq.desc_mem.pa;
}

}  // namespace

KOR_STATUS _KorSelkAcquireToolsAq(KorAdapter* adapter, bool setPfContext) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    selk_hw* hw = &context->Hw;
    if (_KorSelkBaseDriverRoute(adapter)) {
        if (hw->use_tools_queue) {
            ++context->ToolsQRefCount;
        }
        return KOR_SUCCESS;
    }
    if (!hw->use_tools_queue) {
        return KOR_SUCCESS;
    }
    if (!hw->aq_initialized) {
        const KOR_STATUS status = KorInitializeAdminQ(adapter, hw->aq.num_arq_entries);
        if (status == KOR_TOOLS_AQ_INIT_FAILED) {
            return KOR_RESOURCE_UNAVAILABLE;
        }
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    const uint32_t length = _KorSelkReadOr(adapter, SELK_TOOLS_SQ_LEN, 0);
    bool program = true;
    if (length > SELK_AQ_LEN_CONFIGURED) {
        if (_KorSelkToolsSendBase(adapter) != hw->aq.asq.desc_mem.pa) {
            // Another agent holds the queue; its registers are left as they are.
            return KOR_RESOURCE_UNAVAILABLE;
        }
        // Enabled at this adapter's ring: already ours, a nested call only counts.
        program = (length & SELK_AQ_LEN_ENABLE) == 0;
    }
    if (program) {
        selk_resume_aq(hw);
        const uint32_t owner = _KorSelkReadOr(adapter, SELK_REG_TOOLS_PF, 0);
        _KorSelkWrite(adapter, SELK_REG_TOOLS_PF, (owner & ~0xFu) | (hw->pf_id & 0xFu));
        // Checking and programming are two steps with nothing atomic between them: another
        // agent may have programmed the registers meanwhile. Its values are never cleared.
        if (!_KorSelkToolsRegistersAreOurs(adapter, hw)) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Tools AQ taken by another agent while it was programmed\n");
            return KOR_RESOURCE_UNAVAILABLE;
        }
        if (setPfContext && selk_aq_set_pf_context(hw, hw->pf_id, nullptr) != SELK_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_SHARED, "ERROR: Failed to set PF context for TOOLS AQ\n");
        }
    }
    ++context->ToolsQRefCount;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkReleaseToolsAq(KorAdapter* adapter) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    selk_hw* hw = &context->Hw;
    if (_KorSelkBaseDriverRoute(adapter)) {
        if (context->ToolsQRefCount > 0) {
            --context->ToolsQRefCount;
        }
        return KOR_SUCCESS;
    }
    if (!hw->aq_initialized || !hw->use_tools_queue) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    const uint32_t length = _KorSelkReadOr(adapter, SELK_TOOLS_SQ_LEN, 0);
    if (_KorSelkToolsSendBase(adapter) != hw->aq.asq.desc_mem.pa || length < 0x10000000) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    if (context->ToolsQRefCount <= 1) {
        context->ToolsQRefCount = 0;
        _KorSelkWrite(adapter, SELK_TOOLS_RQ_LEN, 0);
        _KorSelkWrite(adapter, SELK_TOOLS_RQ_TAIL, 0);
        _KorSelkWrite(adapter, SELK_TOOLS_RQ_HEAD, 0);
        _KorSelkWrite(adapter, SELK_TOOLS_SQ_LEN, 0);
        _KorSelkWrite(adapter, SELK_TOOLS_SQ_TAIL, 0);
        _KorSelkWrite(adapter, SELK_TOOLS_SQ_HEAD, 0);
    } else {
        --context->ToolsQRefCount;
    }
    return KOR_SUCCESS;
}
