// Whether an activation of the Tqk/Vqh NVM, option ROM or netlist is pending, as the firmware's
// device capabilities tell it.
#include "parvox_i_internal.h"
#include "parvox_i_tqk_nvm.h"
#include "shared/parvox_aci_caps.h"
#include "shared/parvox_type.h"

KOR_STATUS _KorTqkIsPendingUpdate(KOR_ADAPTER_HANDLE handle, uint32_t* pending) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (pending == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    ToolsAciHold hold(handle);
    if (hold.Status() != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Could not acquire Tools ACI\n");
        return hold.Status();
    }
    parvox_hw_common_caps& caps = context->Hw.dev_caps.common_cap;
    caps.update_pending_nvm = false;
    caps.update_pending_orom = false;
    caps.update_pending_netlist = false;
    if (parvox_discover_caps(&context->Hw) != PARVOX_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Can't get device capabilities \n");
        return KOR_AQ_COMMAND_FAILED;
    }
    *pending |= (caps.update_pending_nvm ? KOR_TQK_PENDING_NVM : 0) |
                (caps.update_pending_orom ? KOR_TQK_PENDING_OROM : 0) |
                (caps.update_pending_netlist ? KOR_TQK_PENDING_NETLIST : 0);
    return KOR_SUCCESS;
}
