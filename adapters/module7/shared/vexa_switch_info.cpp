// Switch information records: allocation, initialisation and release.
#include "vexa_switch_info.h"

#include <cstring>

#include "vexa_osdep.h"

namespace {
// The switch record set-up: the recipe table with an empty rule list per recipe.
int _vexa_setup_switch_record(vexa_hw* hw, vexa_switch_info* sw) {
    // The pointer goes straight into the record, so a failed allocation leaves recp_list null, the
    // value that the release code and vexa_free_switch_info take as "no recipe table".
    sw->recp_list =
        static_cast<vexa_sw_recipe*>(vexa_heap_alloc_array(hw, VEXA_MAX_NUM_RECIPES, sizeof(vexa_sw_recipe)));
    if (sw->recp_list == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    memset(sw->recp_list, 0, VEXA_MAX_NUM_RECIPES * sizeof(vexa_sw_recipe));
    for (uint32_t i = 0; i < VEXA_MAX_NUM_RECIPES; ++i) {
        // The zero fill above would read as result index 0, so "none" has to be written
        // explicitly.
        sw->recp_list[i].chain_idx = 0xFF;
        // The list heads must be set after the memset, which would wipe their links.
        vexa_init_list_head(&sw->recp_list[i].filt_rules);
        vexa_init_list_head(&sw->recp_list[i].replay_rules);
        vexa_init_lock(&sw->recp_list[i].filt_rule_lock);
    }
    return VEXA_SUCCESS;
}

// The recipe table comes last and is the one step that can fail, so a failed record owns no memory
// of its own.
int _vexa_init_switch_record(vexa_hw* hw, vexa_switch_info* sw, uint8_t lport) {
    vexa_init_list_head(&sw->vsi_list_map_head);
    sw->vsi_list_count = 0;
    sw->lport = lport;
    memset(sw->prof_res_bm, 0, sizeof(sw->prof_res_bm));
    sw->prof_res_bm_init = 0;
    return _vexa_setup_switch_record(hw, sw);
}

// Everything one record owns: VSI-list map entries, rules of the rule and replay lists (and
// their lookup data on advanced recipes), recipe root buffers and the recipe table.
void _vexa_release_switch_record(vexa_hw* hw, vexa_switch_info* sw) {
    // A null next means a head that was never initialised; it is treated like an empty list.
    while (sw->vsi_list_map_head.next != nullptr && !vexa_list_is_empty(&sw->vsi_list_map_head)) {
        vexa_list_node* node = sw->vsi_list_map_head.next;
        // Unlinking before the free moves the head on to the following entry, which is what ends
        // the loop.
        vexa_list_unlink(node);
        vexa_heap_free(hw, node);  // the list node is the entry's first member
    }
    if (sw->recp_list != nullptr) {
        for (uint32_t i = 0; i < VEXA_MAX_NUM_RECIPES; ++i) {
            vexa_sw_recipe* recipe = &sw->recp_list[i];
            for (vexa_list_node* list : {&recipe->filt_rules, &recipe->replay_rules}) {
                while (list->next != nullptr && !vexa_list_is_empty(list)) {
                    // Plain recipes may hold entries of another type, such as
                    // vexa_fltr_mgmt_list_entry. The cast works for them because the list node
                    // comes first in both types and lkups is read only when adv_rule is set.
                    vexa_rule_entry* rule = reinterpret_cast<vexa_rule_entry*>(list->next);
                    vexa_list_unlink(&rule->list_entry);
                    if (recipe->adv_rule) {
                        vexa_heap_free(hw, rule->lkups);
                    }
                    vexa_heap_free(hw, rule);
                }
            }
            vexa_heap_free(hw, recipe->root_buf);
            recipe->root_buf = nullptr;
        }
    }
    // The table goes after the walk because the list heads lie inside it.
    vexa_heap_free(hw, sw->recp_list);
    sw->recp_list = nullptr;
}
}  // namespace

// hw->switch_info is written only on success. An earlier pointer there is overwritten without
// being released, so vexa_free_switch_info has to run before a second call.
int vexa_init_port_switch_info(vexa_hw* hw) {
    if (hw == nullptr) {
        return VEXA_ERR_PARAM;
    }
    if (!hw->qrkm_mode) {
        vexa_switch_info* sw = static_cast<vexa_switch_info*>(vexa_heap_alloc(hw, sizeof(vexa_switch_info)));
        if (sw == nullptr) {
            return VEXA_ERR_NO_MEMORY;
        }
        const int status = _vexa_init_switch_record(hw, sw, 0);
        if (status != VEXA_SUCCESS) {
            vexa_heap_free(hw, sw);
            return status;
        }
        hw->switch_info = sw;
        return VEXA_SUCCESS;
    }
    vexa_switch_info* records =
        static_cast<vexa_switch_info*>(vexa_heap_alloc_array(hw, VEXA_MAX_PORTS, sizeof(vexa_switch_info)));
    if (records == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    for (uint32_t port = 0; port < VEXA_MAX_PORTS; ++port) {
        // The array is indexed by logical port and may have gaps: with ena_lports 0x5, records 0
        // and 2 are set up and record 1 is skipped.
        if ((hw->ena_lports & (1u << port)) == 0) {
            continue;
        }
        const int status = _vexa_init_switch_record(hw, &records[port], (uint8_t)port);
        if (status != VEXA_SUCCESS) {
            // Records set up so far go with the array.
            for (uint32_t done = 0; done < port; ++done) {
                _vexa_release_switch_record(hw, &records[done]);
            }
            vexa_heap_free(hw, records);
            return status;
        }
    }
    hw->switch_info = records;
    return VEXA_SUCCESS;
}

// On QRKM devices sw is an element inside the array, so only its contents are released here.
// Otherwise the record itself is freed too, and hw->switch_info still holds the old address until
// the caller clears it.
void vexa_free_port_switch_info(vexa_hw* hw, vexa_switch_info* sw) {
    if (hw == nullptr || sw == nullptr) {
        return;
    }
    _vexa_release_switch_record(hw, sw);
    if (!hw->qrkm_mode) {
        vexa_heap_free(hw, sw);
    }
}

void vexa_free_switch_info(vexa_hw* hw) {
    if (hw == nullptr || hw->switch_info == nullptr) {
        return;
    }
    if (hw->qrkm_mode) {
        vexa_switch_info* records = static_cast<vexa_switch_info*>(hw->switch_info);
        // Every record that was set up is released, whatever the port bitmap says now.
        for (uint32_t port = 0; port < VEXA_MAX_PORTS; ++port) {
            if (records[port].recp_list != nullptr) {
                vexa_free_port_switch_info(hw, &records[port]);
            }
        }
        // The records are part of this one allocation, so it is freed after the last of them is
        // released.
        vexa_heap_free(hw, records);
    } else {
        vexa_free_port_switch_info(hw, static_cast<vexa_switch_info*>(hw->switch_info));
    }
    // Clearing the pointer makes a repeated call return at the check above.
    hw->switch_info = nullptr;
}
