// Dumps of the switch's rule lists (vexa_switch_rule_dumps.h).
#include "vexa_switch_rule_dumps.h"

#include <cstdio>

#include "vexa_osdep.h"
#include "vexa_switch_filters.h"
#include "vexa_switch_rules.h"

namespace {

constexpr uint16_t VEXA_DUMP_LIST_ID_MASK = 0x3FF;
constexpr uint8_t VEXA_DUMP_ZERO_MAC[6] = {};

// The heading of a lookup type whose rules print with their MAC, null for the others.
const char* _vexa_mac_heading(uint32_t lkup_type) {
    switch (lkup_type) {
    case VEXA_SW_LKUP_MAC: return "\tDump MAC hash list of lookup type %d\n";
    case VEXA_SW_LKUP_MAC_VLAN: return "\tDump MAC VLAN hash list of lookup type %d\n";
    case VEXA_SW_LKUP_PROMISC: return "\tDump Promisc/Promisc VLAN mode hash list of lookup type %d\n";
    case VEXA_SW_LKUP_DFLT: return "\tDump Default VSI's VLAN mode hash list of lookup type %d\n";
    case VEXA_SW_LKUP_ETHERTYPE_MAC: return "\tDump Ethertype MAC hash list of lookup type %d\n";
    default: return nullptr;
    }
}

void _vexa_print_entry(vexa_hw* hw, uint32_t lkup_type, const vexa_fltr_mgmt_list_entry* e) {
    const vexa_fltr_info& f = e->fltr_info;
    if (lkup_type == VEXA_SW_LKUP_ETHERTYPE) {
        vexa_trace_info(hw,
                        "\tethertype = %d, vsi_count = %d, fw_act_flag = %d, lb_en = %d, lan_en = %d, filt_act = %d, "
                        "filt_rule_id = %d\n",
                        f.ethertype, e->vsi_count, f.fltr_act, f.lb_en, f.lan_en, f.fltr_act, f.fltr_rule_id);
        return;
    }
    if (lkup_type == VEXA_SW_LKUP_VLAN) {
        const uint16_t list_id = e->vsi_list_info != nullptr ? e->vsi_list_info->vsi_list_id : 0;
        vexa_trace_info(hw,
                        "\tvlan_id = %d, vlan_tpid = 0x%04x, vsi_count = %d, vsi_list_id = %d, fw_act_flag = %d, "
                        "filt_act = %d, lb_en = %d, lan_en = %d, filt_rule_id = %d\n",
                        f.vlan_id, f.tpid_valid != 0 ? f.vlan_tpid : VEXA_TPID_VLAN, e->vsi_count,
                        list_id & VEXA_DUMP_LIST_ID_MASK, f.fltr_act, f.fltr_act, f.lb_en, f.lan_en, f.fltr_rule_id);
        return;
    }
    const uint8_t* mac = lkup_type == VEXA_SW_LKUP_DFLT ? VEXA_DUMP_ZERO_MAC : f.mac;
    char extra[32] = "";
    if (lkup_type == VEXA_SW_LKUP_MAC_VLAN) {
        snprintf(extra, sizeof(extra), "vlan_id = %u", (unsigned)f.vlan_id);
    } else if (lkup_type == VEXA_SW_LKUP_ETHERTYPE_MAC) {
        snprintf(extra, sizeof(extra), "ethertype = %u", (unsigned)f.ethertype);
    }
    vexa_trace_info(hw,
                    "\tmac: %02x:%02x:%02x:%02x:%02x:%02x, vsi_count = %d, fw_act_flag = %d, lb_en = %d, lan_en = %d, "
                    "filt_act = %d, filt_rule_id = %d %s\n",
                    mac[0], mac[1], mac[2], mac[3], mac[4], mac[5], e->vsi_count, f.fltr_act, f.lb_en, f.lan_en,
                    f.fltr_act, f.fltr_rule_id, extra);
}

void _vexa_print_recipe(vexa_hw* hw, vexa_switch_info* sw, uint32_t lkup_type) {
    if (lkup_type >= VEXA_SW_LKUP_LAST || lkup_type == 6 || lkup_type == 7 || lkup_type == VEXA_SW_LKUP_PROMISC_VLAN) {
        vexa_trace_info(hw, "\tDump for this lookup type hasn't been implemented yet\n");
        return;
    }
    if (lkup_type == VEXA_SW_LKUP_LPORT_PRUNE) {
        vexa_trace_info(hw, "\tDump of lport pruning rules not supported\n");
        return;
    }
    if (lkup_type == VEXA_SW_LKUP_ETHERTYPE) {
        vexa_trace_info(hw, "\tDump Ethertype hash list of lookup type %d\n", (int)lkup_type);
    } else if (lkup_type == VEXA_SW_LKUP_VLAN) {
        vexa_trace_info(hw, "\tDump VLAN hash list of lookup type %d\n", (int)lkup_type);
    } else if (const char* heading = _vexa_mac_heading(lkup_type)) {
        vexa_trace_info(hw, heading, (int)lkup_type);
        if (lkup_type == VEXA_SW_LKUP_PROMISC) {
            vexa_trace_info(hw, "\tNote: Ignore VLAN in case of Promisc only lookup type & ignore MAC in case of "
                                "Promisc VLAN lookup type\n");
        }
    }
    if (sw == nullptr || sw->recp_list == nullptr) {
        return;
    }
    vexa_sw_recipe* recipe = &sw->recp_list[lkup_type];
    vexa_acquire_lock(&recipe->filt_rule_lock);
    for (vexa_list_node* n = recipe->filt_rules.next; n != &recipe->filt_rules; n = n->next) {
        _vexa_print_entry(hw, lkup_type, reinterpret_cast<const vexa_fltr_mgmt_list_entry*>(n));
    }
    vexa_release_lock(&recipe->filt_rule_lock);
}

}  // namespace

void vexa_print_switch_rules(vexa_hw* hw, uint32_t lkup_type) {
    if (hw == nullptr || hw->switch_info == nullptr) {
        return;
    }
    if (!hw->qrkm_mode) {
        _vexa_print_recipe(hw, vexa_port0_switch_info(hw), lkup_type);
        return;
    }
    auto* records = static_cast<vexa_switch_info*>(hw->switch_info);
    for (uint32_t port = 0; port < VEXA_MAX_PORTS; ++port) {
        if (records[port].recp_list != nullptr) {
            vexa_trace_info(hw, "Dump switch rules for port %d\n", records[port].lport);
            _vexa_print_recipe(hw, &records[port], lkup_type);
        }
    }
}
