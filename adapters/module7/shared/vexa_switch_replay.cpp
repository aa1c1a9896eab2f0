// Replay and freeing of the switch's rule lists (vexa_switch_replay.h).
#include "vexa_switch_replay.h"

#include "vexa_osdep.h"
#include "vexa_switch_adv_rules.h"
#include "vexa_switch_filters.h"
#include "vexa_switch_info.h"
#include "vexa_switch_rules.h"
#include "vexa_switch_vsi.h"

namespace {

// The entry's VSI-list map loses one rule; the last rule takes it away.
void _vexa_drop_map_ref(vexa_hw* hw, vexa_vsi_list_map_entry*& map_of_entry) {
    vexa_vsi_list_map_entry* map = map_of_entry;
    map_of_entry = nullptr;
    if (map == nullptr) {
        return;
    }
    if (map->ref_cnt > 1) {
        map->ref_cnt--;
        return;
    }
    vexa_list_unlink(&map->list_entry);
    vexa_heap_free(hw, map);
}

// Adds one rule of the list taken aside again.
int _vexa_replay_entry(vexa_hw* hw, vexa_switch_info* sw, uint32_t recipe_id, uint8_t lport,
                       const vexa_fltr_mgmt_list_entry* e) {
    if (e->vsi_count < 2 && recipe_id != VEXA_SW_LKUP_VLAN) {
        vexa_fltr_info f = e->fltr_info;
        return vexa_install_filter(hw, sw, recipe_id, lport, &f);
    }
    for (uint16_t handle = 0; handle < VEXA_MAX_VSI; ++handle) {
        if (!vexa_vsi_map_has(e->vsi_list_info, handle)) {
            continue;
        }
        if (!vexa_vsi_handle_valid(hw, handle)) {
            break;
        }
        vexa_fltr_info f = e->fltr_info;
        f.fltr_act = VEXA_FWD_TO_VSI;
        f.vsi_handle = handle;
        f.fwd_id = vexa_vsi_number_of_handle(hw, handle);
        const int status = recipe_id == VEXA_SW_LKUP_VLAN ? vexa_install_vlan_filter(hw, sw, &f)
                                                          : vexa_install_filter(hw, sw, recipe_id, lport, &f);
        if (status != VEXA_SUCCESS) {
            return status;
        }
    }
    return VEXA_SUCCESS;
}

}  // namespace

void vexa_free_rule_list(vexa_hw* hw, vexa_list_node* list) {
    while (list != nullptr && !vexa_list_is_empty(list)) {
        auto* e = reinterpret_cast<vexa_fltr_mgmt_list_entry*>(list->next);
        vexa_list_unlink(&e->list_entry);
        _vexa_drop_map_ref(hw, e->vsi_list_info);
        vexa_heap_free(hw, e);
    }
}

void vexa_free_adv_rule_list(vexa_hw* hw, vexa_list_node* list) {
    while (list != nullptr && !vexa_list_is_empty(list)) {
        auto* rule = reinterpret_cast<vexa_rule_entry*>(list->next);
        vexa_list_unlink(&rule->list_entry);
        _vexa_drop_map_ref(hw, rule->vsi_list_info);
        if (rule->lkups != nullptr) {
            vexa_heap_free(hw, rule->lkups);
        }
        vexa_heap_free(hw, rule);
    }
}

void vexa_free_all_rule_lists(vexa_hw* hw) {
    vexa_switch_info* sw = vexa_port0_switch_info(hw);
    if (sw == nullptr || sw->recp_list == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < VEXA_MAX_NUM_RECIPES; ++i) {
        vexa_sw_recipe* recipe = &sw->recp_list[i];
        vexa_acquire_lock(&recipe->filt_rule_lock);
        if (recipe->adv_rule != 0) {
            vexa_free_adv_rule_list(hw, &recipe->filt_rules);
        } else {
            vexa_free_rule_list(hw, &recipe->filt_rules);
        }
        if (vexa_list_is_empty(&recipe->filt_rules)) {
            recipe->adv_rule = 0;
        }
        vexa_release_lock(&recipe->filt_rule_lock);
    }
}

int vexa_reprogram_all_rules(vexa_hw* hw) {
    vexa_switch_info* sw = vexa_port0_switch_info(hw);
    if (sw == nullptr || sw->recp_list == nullptr) {
        return VEXA_ERR_PARAM;
    }
    const uint8_t lport = vexa_port0_lport(hw);
    for (uint32_t i = 0; i < VEXA_MAX_NUM_RECIPES; ++i) {
        vexa_sw_recipe* recipe = &sw->recp_list[i];
        if (vexa_list_is_empty(&recipe->filt_rules)) {
            continue;
        }
        // The rules are taken aside: the recipe's list fills again as they are added.
        vexa_list_node moved;
        vexa_init_list_head(&moved);
        vexa_acquire_lock(&recipe->filt_rule_lock);
        while (!vexa_list_is_empty(&recipe->filt_rules)) {
            vexa_list_node* n = recipe->filt_rules.next;
            vexa_list_unlink(n);
            vexa_list_append(n, &moved);
        }
        vexa_release_lock(&recipe->filt_rule_lock);
        int status = VEXA_SUCCESS;
        for (vexa_list_node* n = moved.next; n != &moved && status == VEXA_SUCCESS; n = n->next) {
            status = _vexa_replay_entry(hw, sw, i, lport, reinterpret_cast<const vexa_fltr_mgmt_list_entry*>(n));
        }
        vexa_free_rule_list(hw, &moved);
        if (status != VEXA_SUCCESS) {
            return status;
        }
    }
    return VEXA_SUCCESS;
}

namespace {

// The switch information of a port: the single record, or on QRKM devices the record of the
// port's logical port (none when it was never set up).
vexa_switch_info* _vexa_switch_info_of(vexa_hw* hw, const vexa_port_info* pi) {
    if (hw == nullptr || hw->switch_info == nullptr) {
        return nullptr;
    }
    if (!hw->qrkm_mode) {
        return vexa_port0_switch_info(hw);
    }
    if (pi == nullptr || pi->lport >= VEXA_MAX_PORTS) {
        return nullptr;
    }
    vexa_switch_info* sw = &static_cast<vexa_switch_info*>(hw->switch_info)[pi->lport];
    return sw->recp_list != nullptr ? sw : nullptr;
}

// Whether a simple rule belongs to the VSI of `handle`.
bool _vexa_rule_of_vsi(uint32_t recipe_id, const vexa_fltr_mgmt_list_entry* e, uint16_t handle) {
    if (e->vsi_count <= 1 && recipe_id != VEXA_SW_LKUP_VLAN && e->fltr_info.fltr_act == VEXA_FWD_TO_VSI) {
        return e->fltr_info.vsi_handle == handle;
    }
    return vexa_vsi_map_has(e->vsi_list_info, handle);
}

// Re-adds the advanced rules of a replay list that belong to the VSI of `handle`. The firmware
// may have lost the recipes with the rules: they are read back (or programmed again) as the
// rules go in.
int _vexa_replay_adv_rules(vexa_hw* hw, vexa_switch_info* sw, vexa_sw_recipe* recipe, uint16_t handle) {
    for (uint32_t i = 0; i < VEXA_MAX_NUM_RECIPES; ++i) {
        vexa_sw_recipe* r = &sw->recp_list[i];
        if (r->recp_created != 0 && vexa_list_is_empty(&r->filt_rules)) {
            vexa_heap_free(hw, r->root_buf);
            r->root_buf = nullptr;
            r->recp_created = 0;
        }
    }
    for (vexa_list_node* n = recipe->replay_rules.next; n != &recipe->replay_rules; n = n->next) {
        const auto* e = reinterpret_cast<const vexa_rule_entry*>(n);
        const bool own = e->rule_info.fltr_act != VEXA_FWD_TO_VSI_LIST && e->rule_info.vsi_handle == handle;
        if (!own && !vexa_vsi_map_has(e->vsi_list_info, handle)) {
            continue;
        }
        vexa_adv_rule_info rinfo = e->rule_info;
        rinfo.vsi_handle = handle;
        if (rinfo.fltr_act == VEXA_FWD_TO_VSI_LIST) {
            rinfo.fltr_act = VEXA_FWD_TO_VSI;
        }
        vexa_adv_rule_ids ids;
        const int status = vexa_install_adv_rule(hw, e->lkups, e->lkups_cnt, &rinfo, &ids);
        if (status != VEXA_SUCCESS) {
            return status;
        }
    }
    return VEXA_SUCCESS;
}

void _vexa_free_recipe_replay(vexa_hw* hw, vexa_sw_recipe* recipe) {
    if (recipe->adv_rule != 0) {
        vexa_free_adv_rule_list(hw, &recipe->replay_rules);
    } else {
        vexa_free_rule_list(hw, &recipe->replay_rules);
    }
}

}  // namespace

void vexa_free_port_replay_rules(vexa_hw* hw, vexa_switch_info* sw) {
    if (hw == nullptr || sw == nullptr || sw->recp_list == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < VEXA_MAX_NUM_RECIPES; ++i) {
        _vexa_free_recipe_replay(hw, &sw->recp_list[i]);
    }
}

void vexa_free_all_replay_rules(vexa_hw* hw) {
    if (hw == nullptr || hw->switch_info == nullptr) {
        return;
    }
    if (!hw->qrkm_mode) {
        vexa_free_port_replay_rules(hw, vexa_port0_switch_info(hw));
        return;
    }
    vexa_switch_info* records = static_cast<vexa_switch_info*>(hw->switch_info);
    for (uint32_t port = 0; port < VEXA_MAX_PORTS; ++port) {
        if ((hw->ena_lports & (1u << port)) != 0) {
            vexa_free_port_replay_rules(hw, &records[port]);
        }
    }
}

void vexa_move_rules_to_replay(vexa_hw* hw, vexa_switch_info* sw) {
    if (hw == nullptr || sw == nullptr || sw->recp_list == nullptr) {
        return;
    }
    vexa_free_port_replay_rules(hw, sw);
    for (uint32_t i = 0; i < VEXA_MAX_NUM_RECIPES; ++i) {
        vexa_sw_recipe* recipe = &sw->recp_list[i];
        vexa_acquire_lock(&recipe->filt_rule_lock);
        while (!vexa_list_is_empty(&recipe->filt_rules)) {
            vexa_list_node* n = recipe->filt_rules.next;
            vexa_list_unlink(n);
            vexa_list_append(n, &recipe->replay_rules);
        }
        vexa_release_lock(&recipe->filt_rule_lock);
    }
}

int vexa_reprogram_vsi_rules(vexa_hw* hw, vexa_port_info* pi, uint16_t handle) {
    vexa_switch_info* sw = _vexa_switch_info_of(hw, pi);
    if (sw == nullptr || !vexa_vsi_handle_valid(hw, handle)) {
        return VEXA_ERR_PARAM;
    }
    const uint8_t lport = hw->qrkm_mode ? sw->lport : vexa_port0_lport(hw);
    const uint16_t number = vexa_vsi_number_of_handle(hw, handle);
    for (uint32_t i = 0; i < VEXA_MAX_NUM_RECIPES; ++i) {
        vexa_sw_recipe* recipe = &sw->recp_list[i];
        if (vexa_list_is_empty(&recipe->replay_rules)) {
            continue;
        }
        if (recipe->adv_rule != 0) {
            const int status = _vexa_replay_adv_rules(hw, sw, recipe, handle);
            if (status != VEXA_SUCCESS) {
                return status;
            }
            continue;
        }
        for (vexa_list_node* n = recipe->replay_rules.next; n != &recipe->replay_rules; n = n->next) {
            const auto* e = reinterpret_cast<const vexa_fltr_mgmt_list_entry*>(n);
            if (!_vexa_rule_of_vsi(i, e, handle)) {
                continue;
            }
            vexa_fltr_info f = e->fltr_info;
            f.fltr_act = VEXA_FWD_TO_VSI;
            f.vsi_handle = handle;
            f.fwd_id = number;
            if (f.src_id == VEXA_SRC_ID_VSI) {
                f.src = number;
            }
            const int status = i == VEXA_SW_LKUP_VLAN ? vexa_install_vlan_filter(hw, sw, &f)
                                                      : vexa_install_filter(hw, sw, i, lport, &f);
            if (status != VEXA_SUCCESS) {
                return status;
            }
        }
    }
    return VEXA_SUCCESS;
}
