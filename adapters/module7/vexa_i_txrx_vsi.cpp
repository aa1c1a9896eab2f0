// The VSI that the 100-gigabit module's test-traffic queues belong to: the firmware's
// default VSI, read from the switch configuration, its parameters read, entered in the
// shared code's VSI table under its number, written back with the switch settings the test
// traffic needs and made the port's default VSI; the teardown takes the default-VSI rules
// back and drops the table entry and its queue contexts. The promiscuous-mode slot sets the
// VSI's promiscuous rules; the VLAN-filtering slots switch the port's VLAN filter and the
// VSI's VLAN settings together.
#include "kor_debug.h"
#include "kor_status.h"
#include "shared/vexa_port.h"
#include "shared/vexa_sched.h"
#include "shared/vexa_switch_special_rules.h"
#include "shared/vexa_switch_vsi.h"
#include "vexa_i_internal.h"
#include "vexa_i_txrx.h"

namespace {

constexpr KOR_STATUS kVsiFailed = 0xC86A0A02;
constexpr uint16_t kTestValidSections = 0x0005;
constexpr uint8_t kTestSwitchFlags = 0xE0;
constexpr uint8_t kTestSwitchFlags2 = 0x10;
constexpr uint8_t kTestVlanFlags = 0x1B;
// VLAN filtering: the port's filter bit, the VSI sections it changes, the VSI's VLAN mode and
// the security flag that lets every VLAN id through.
constexpr uint32_t kRegVlanFilterControl = 0x286000;
constexpr uint32_t kVlanFilterOn = 0x800000;
constexpr uint16_t kVlanValidSections = 0x0007;
constexpr uint8_t kVlanFilterVlanFlags = 0x03;
constexpr uint8_t kSecurityAnyVlan = 0x10;
constexpr uint16_t kHighestVlanId = 4095;

// Makes the VSI the port's default VSI, or takes that back: for transmit and receive, or for
// transmit only on a device of several ports.
KOR_STATUS _KorVexaConfigureDefaultVsi(KOR_VEXA_ADAPTER_INTERFACE* context, bool set) {
    vexa_hw* hw = &context->Hw;
    if (vexa_cfg_dflt_vsi(hw, hw->port_info, context->VsiHandle, set, VEXA_FLTR_TX) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, set ? "ERROR: vexa_cfg_dflt_vsi FAILED for TX .\n"
                                                : "ERROR: vexa_cfg_dflt_vsi for TX failed while deinitializing Vsi.\n");
        return kVsiFailed;
    }
    if (!hw->qrkm_mode && vexa_cfg_dflt_vsi(hw, hw->port_info, context->VsiHandle, set, VEXA_FLTR_RX) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, set ? "ERROR: vexa_cfg_dflt_vsi FAILED for RX.\n"
                                                : "ERROR: vexa_cfg_dflt_vsi RX failed while deinitializing Vsi.\n");
        if (set) {
            (void)vexa_cfg_dflt_vsi(hw, hw->port_info, context->VsiHandle, false, VEXA_FLTR_TX);
        }
        return kVsiFailed;
    }
    return KOR_SUCCESS;
}

// The shared code's promiscuous bits of a mode: bits 2 and 1 give 7 (unicast both ways and
// multicast receive), bit 2 alone 5 (unicast and multicast receive), bit 1 alone 3 (unicast
// both ways), else bit 0 of the mode (unicast receive).
uint32_t _KorVexaPromiscuousBits(uint32_t mode) {
    const bool multicast = (mode & 0x4) != 0;
    const bool unicast = (mode & 0x2) != 0;
    if (multicast && unicast) {
        return VEXA_PROMISC_UCAST_RX | VEXA_PROMISC_UCAST_TX | VEXA_PROMISC_MCAST_RX;
    }
    if (multicast) {
        return VEXA_PROMISC_UCAST_RX | VEXA_PROMISC_MCAST_RX;
    }
    if (unicast) {
        return VEXA_PROMISC_UCAST_RX | VEXA_PROMISC_UCAST_TX;
    }
    return mode & VEXA_PROMISC_UCAST_RX;
}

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
    // The VSI's scheduler subtree in traffic class 0, room for every transmit queue.
    uint16_t maxQueues[VEXA_MAX_TRAFFIC_CLASS] = {};
    maxQueues[0] = (uint16_t)context->TxQueueCount;
    if (vexa_cfg_vsi_lan(hw->port_info, context->VsiHandle, 0x01, maxQueues) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not set config for Vsi lan.\n");
        (void)vexa_rm_vsi_lan_cfg(hw->port_info, context->VsiHandle);
        vexa_drop_vsi_ctx(hw, context->VsiHandle);
        return kVsiFailed;
    }
    if (_KorVexaConfigureDefaultVsi(context, true) != KOR_SUCCESS) {
        (void)vexa_rm_vsi_lan_cfg(hw->port_info, context->VsiHandle);
        vexa_drop_vsi_ctx(hw, context->VsiHandle);
        return kVsiFailed;
    }
    return KOR_SUCCESS;
}

void _KorVexaDeinitializeVsi(KOR_ADAPTER_HANDLE handle) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context != nullptr && vexa_vsi_handle_valid(&context->Hw, context->VsiHandle)) {
        (void)_KorVexaConfigureDefaultVsi(context, false);
        if (vexa_rm_vsi_lan_cfg(context->Hw.port_info, context->VsiHandle) != VEXA_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: vexa_rm_vsi_lan_cfg failed while deinitializing Vsi.\n");
        }
        vexa_drop_vsi_ctx(&context->Hw, context->VsiHandle);
    }
}

KOR_STATUS _KorVexaSetPromiscuousMode(KOR_ADAPTER_HANDLE handle, uint32_t mode) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    vexa_hw* hw = &context->Hw;
    const uint32_t wanted = _KorVexaPromiscuousBits(mode);
    uint32_t current = 0;
    uint16_t vlan = 0;
    int status = vexa_get_vsi_promisc(hw, context->VsiHandle, &current, &vlan);
    if (status != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not get promiscuous mode - HW Status %d\n", status);
        return kVsiFailed;
    }
    if ((current & ~wanted) != 0) {
        status = vexa_clear_vsi_promisc(hw, context->VsiHandle, current & ~wanted, 0);
        if (status != VEXA_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not clear promiscuous mode - HW Status %d\n", status);
            return kVsiFailed;
        }
    }
    if ((wanted & ~current) != 0) {
        status = vexa_set_vsi_promisc(hw, context->VsiHandle, wanted & ~current, 0);
        if (status != VEXA_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not set promiscuous mode - HW Status %d\n", status);
            return kVsiFailed;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaSetupVlanFiltering(KOR_ADAPTER_HANDLE handle, bool enable) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid handle.\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (!enable && context->VlanFilteringEnabled == 0) {
        return KOR_SUCCESS;
    }
    vexa_hw* hw = &context->Hw;
    vexa_vsi_ctx vsi = {};
    vsi.vsi_num = context->VsiHandle;
    if (vexa_aq_get_vsi_params(hw, &vsi) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not get Vsi parameters context.\n");
        return kVsiFailed;
    }
    const uint32_t control = _KorVexaReadOr(adapter, kRegVlanFilterControl, 0);
    (void)_KorVexaWrite(adapter, kRegVlanFilterControl, enable ? (control | kVlanFilterOn) : (control & ~kVlanFilterOn));
    vexa_put_le16(vsi.info + VEXA_VSI_PROP_VALID_SECTIONS, kVlanValidSections);
    vsi.info[VEXA_VSI_PROP_VLAN_FLAGS] = kVlanFilterVlanFlags;
    vsi.info[VEXA_VSI_PROP_SEC_FLAGS] =
        enable ? (uint8_t)(vsi.info[VEXA_VSI_PROP_SEC_FLAGS] & ~kSecurityAnyVlan) : kSecurityAnyVlan;
    // A refused enable puts the port's filter bit back: the flag stays clear, and a filter the
    // module does not know of would go on dropping frames.
    if (vexa_aq_update_vsi(hw, &vsi) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not update Vsi parameters context.\n");
        (void)_KorVexaWrite(adapter, kRegVlanFilterControl, control);
        return kVsiFailed;
    }
    if (vexa_aq_set_port_params(hw->port_info, 0, false, false, enable, nullptr) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: vexa_aq_set_port_params failed.\n");
        (void)_KorVexaWrite(adapter, kRegVlanFilterControl, control);
        return kVsiFailed;
    }
    context->VlanFilteringEnabled = enable ? 1 : 0;
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, enable ? "VLAN filtering enabled.\n" : "VLAN filtering disabled.\n");
    return KOR_SUCCESS;
}

bool _KorVexaGetVlanFilterSupport(KOR_ADAPTER_HANDLE handle, uint16_t vlan) {
    const KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    return context != nullptr && vlan >= 1 && vlan <= kHighestVlanId && context->VlanFilteringEnabled != 0;
}
