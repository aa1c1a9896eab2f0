// The VSI that the 100-gigabit module's test-traffic queues belong to: the firmware's
// default VSI, read from the switch configuration, its parameters read, entered in the
// shared code's VSI table under its number and written back with the switch settings the
// test traffic needs; the teardown drops the table entry and its queue contexts.
#include "kor_debug.h"
#include "kor_status.h"
#include "shared/vexa_switch_vsi.h"
#include "vexa_i_internal.h"
#include "vexa_i_txrx.h"

namespace {

constexpr KOR_STATUS kVsiFailed = 0xC86A0A02;
constexpr uint16_t kTestValidSections = 0x0005;
constexpr uint8_t kTestSwitchFlags = 0xE0;
constexpr uint8_t kTestSwitchFlags2 = 0x10;
constexpr uint8_t kTestVlanFlags = 0x1B;

}  // namespace

KOR_STATUS _KorVexaInitializeVsi(KOR_ADAPTER_HANDLE handle) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    vexa_hw* hw = &context->Hw;
    if (hw->fw_vsi_num == VEXA_NO_DEFAULT_VSI) {
        const int status = vexa_load_switch_config(hw);
        if (status != VEXA_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not read the switch configuration: %s\n",
                          _KorVexaGetStatusString(status));
            return kVsiFailed;
        }
    }
    context->VsiHandle = hw->fw_vsi_num;
    vexa_vsi_ctx vsi = {};
    vsi.vsi_num = context->VsiHandle;
    if (vexa_aq_get_vsi_params(hw, &vsi) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not retrieve Vsi parameters context.\n");
        return kVsiFailed;
    }
    context->VsiNumber = vsi.vsi_num;
    if (vexa_vsi_store_ctx(hw, context->VsiHandle, &vsi) != VEXA_SUCCESS) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    const uint16_t sections = (uint16_t)(vexa_le16(vsi.info + VEXA_VSI_PROP_VALID_SECTIONS) | kTestValidSections);
    vexa_put_le16(vsi.info + VEXA_VSI_PROP_VALID_SECTIONS, sections);
    vsi.info[VEXA_VSI_PROP_SW_ID] = hw->port_info != nullptr ? (uint8_t)hw->port_info->sw_id : 0;
    vsi.info[VEXA_VSI_PROP_SW_FLAGS] = kTestSwitchFlags;
    vsi.info[VEXA_VSI_PROP_SW_FLAGS2] = kTestSwitchFlags2;
    vsi.info[VEXA_VSI_PROP_VLAN_FLAGS] = kTestVlanFlags;
    if (vexa_vsi_update_handle(hw, context->VsiHandle, &vsi) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not setup Vsi Parameters Context.\n");
        vexa_drop_vsi_ctx(hw, context->VsiHandle);
        return kVsiFailed;
    }
    return KOR_SUCCESS;
}

void _KorVexaDeinitializeVsi(KOR_ADAPTER_HANDLE handle) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context != nullptr) {
        vexa_drop_vsi_ctx(&context->Hw, context->VsiHandle);
    }
}
