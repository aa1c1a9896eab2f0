// Marker and counter actions and the logical-port pruning rule (vexa_switch_actions.h).
#include "vexa_switch_actions.h"

#include <cstring>

#include "vexa_common.h"
#include "vexa_osdep.h"
#include "vexa_switch_rules.h"
#include "vexa_switch_vsi.h"

namespace {

// A MAC filter gets a marker or a counter through a large action, a separate rule that holds the
// forwarding step and the extra step, while the lookup rule is rewritten to point at it. The path
// is to add or find the MAC rule, allocate the resources, send both rules in one update and record
// the result in the list entry; a failure returns the resources and removes a MAC added on the
// way. A second part keeps one prune rule per logical port with a VSI list behind it. The port's
// bitmap mirrors that list, so repeated requests need no command.
constexpr uint32_t VEXA_LG_ACT_HEADER = 8;
constexpr uint32_t VEXA_LG_ACT_FWD = 1u << 16;
constexpr uint32_t VEXA_LG_ACT_FWD_TO_LIST = 1u << 13;
constexpr uint32_t VEXA_LG_ACT_ID_SHIFT = 3;
constexpr uint32_t VEXA_LG_ACT_ID_MASK = 0x3FF;
constexpr uint32_t VEXA_LG_ACT_MARKER_SECOND = 0xD;
constexpr uint32_t VEXA_LG_ACT_MARKER = 0x380005;
constexpr uint32_t VEXA_LG_ACT_COUNTER = 7;
constexpr uint32_t VEXA_LG_ACT_COUNTER_MASK = 0x7F;
constexpr uint32_t VEXA_ACT_LG_ACT = 2;
constexpr uint32_t VEXA_ACT_LG_ACT_INDEX_MASK = 0x1FFF;
constexpr uint32_t VEXA_ACT_LG_ACT_SHIFT = 4;
constexpr uint16_t VEXA_MARKER_ACTIONS = 3;
constexpr uint16_t VEXA_COUNTER_ACTIONS = 2;
constexpr uint32_t VEXA_PRUNE_ACT = 0xC00A;
// Ten bits from bit 4 up hold the list id; they do not overlap the bits set in VEXA_PRUNE_ACT.
constexpr uint32_t VEXA_PRUNE_LIST_ID_MASK = 0x3FF0;
constexpr uint16_t VEXA_RULE_LKUP = 0;
constexpr uint16_t VEXA_RULE_PRUNE_LIST_SET = 5;
constexpr uint16_t VEXA_RULE_PRUNE_LIST_CLEAR = 6;
constexpr uint32_t VEXA_PRUNE_LIST_RULE_SIZE = 10;
constexpr uint32_t VEXA_PRUNE_LIST_CLEAR_SIZE = 8;

// Returns null when the switch info or its recipe list is absent, which the lookup below passes on
// as no entry.
vexa_sw_recipe* _vexa_mac_recipe(vexa_hw* hw) {
    vexa_switch_info* sw = vexa_port0_switch_info(hw);
    return sw != nullptr && sw->recp_list != nullptr ? &sw->recp_list[VEXA_SW_LKUP_MAC] : nullptr;
}

// The lock covers only the search. Callers go on using the returned entry after it is released, so
// the entry must not be removed in the meantime.
vexa_fltr_mgmt_list_entry* _vexa_find_mac(vexa_hw* hw, const vexa_fltr_info* filter) {
    vexa_sw_recipe* recipe = _vexa_mac_recipe(hw);
    if (recipe == nullptr) {
        return nullptr;
    }
    vexa_acquire_lock(&recipe->filt_rule_lock);
    vexa_fltr_mgmt_list_entry* entry = vexa_lookup_rule_entry(&recipe->filt_rules, filter);
    vexa_release_lock(&recipe->filt_rule_lock);
    return entry;
}

// The filter as a one-element list added (transmit) or removed.
int _vexa_mac_element(vexa_hw* hw, vexa_fltr_info* filter, bool add) {
    vexa_fltr_list_entry element = {};
    element.fltr_info = *filter;
    vexa_list_node list;
    vexa_init_list_head(&list);
    vexa_list_append(&element.list_entry, &list);
    const int status = add ? vexa_add_mac_filters(hw, &list) : vexa_remove_mac_filters(hw, &list);
    // Element and list head live on this stack frame, so they are unlinked on success and failure
    // alike. The filter is then copied back, so changes made to the element reach the caller and
    // its next lookup.
    vexa_list_unlink(&element.list_entry);
    *filter = element.fltr_info;
    return status;
}

// Builds the first action of a large action. With id 5 and one VSI it is 5 << 3 | 0x10000 =
// 0x10028; with two or more VSIs the id names a list and the result is 0x12028.
uint32_t _vexa_forward_action(const vexa_fltr_mgmt_list_entry* entry) {
    const uint32_t id = (uint32_t)(entry->fltr_info.fwd_id & VEXA_LG_ACT_ID_MASK) << VEXA_LG_ACT_ID_SHIFT;
    return entry->vsi_count < 2 ? id | VEXA_LG_ACT_FWD : id | VEXA_LG_ACT_FWD | VEXA_LG_ACT_FWD_TO_LIST;
}

// A large-action rule with the actions, then the entry's lookup rule pointing at it, sent as
// one update of two rules.
int _vexa_send_large_action(vexa_hw* hw, vexa_fltr_mgmt_list_entry* entry, uint16_t index, const uint32_t* actions,
                            uint16_t count) {
    // Only MAC entries are accepted, and this is tested before any memory is taken.
    if (entry->fltr_info.lkup_type != VEXA_SW_LKUP_MAC) {
        return VEXA_ERR_PARAM;
    }
    // Three marker actions give 8 + 12 = 20 bytes and two counter actions 16; the lookup rule
    // starts right after them.
    const uint32_t lg_size = VEXA_LG_ACT_HEADER + 4u * count;
    const uint32_t size = lg_size + VEXA_SW_RULE_LOOKUP_SIZE;
    uint8_t* buf = static_cast<uint8_t*>(vexa_heap_alloc(hw, size));
    if (buf == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    memset(buf, 0, size);
    vexa_put_le16(buf, VEXA_SW_RULE_LG_ACT);
    vexa_put_le16(buf + 4, index);
    vexa_put_le16(buf + 6, count);
    for (uint16_t k = 0; k < count; ++k) {
        vexa_put_le32(buf + VEXA_LG_ACT_HEADER + 4 * k, actions[k]);
    }
    uint8_t* rule = buf + lg_size;
    // The builder gets a copy, so the entry's own filter stays as it was.
    vexa_fltr_info f = entry->fltr_info;
    // This result stands if the lookup rule cannot be built; nothing is sent then.
    int status = VEXA_ERR_PARAM;
    if (vexa_build_lookup_rule(hw, &f, rule, VEXA_AQC_UPDATE_SW_RULES)) {
        // Replaces the action the builder wrote with a pointer to the large action: index 5 gives
        // 2 | 5 << 4 = 0x52.
        vexa_put_le32(rule + 8, VEXA_ACT_LG_ACT | (uint32_t)(index & VEXA_ACT_LG_ACT_INDEX_MASK)
                                                      << VEXA_ACT_LG_ACT_SHIFT);
        // The existing rule id makes the update change the entry's present lookup rule.
        vexa_put_le16(rule + 12, entry->fltr_info.fltr_rule_id);
        status = vexa_aq_sw_rules(hw, buf, (uint16_t)size, 2, VEXA_AQC_UPDATE_SW_RULES);
    }
    vexa_heap_free(hw, buf);
    // The entry records the index only once the firmware has taken both rules.
    if (status == VEXA_SUCCESS) {
        entry->lg_act_idx = index;
    }
    return status;
}

// Selects which conflict checks _vexa_mac_for_action applies, because an entry may carry a marker
// or a counter but not both.
enum class Extra { Marker, Counter };

// The MAC rule the action goes on: the one added now (added set) or the one already there.
int _vexa_mac_for_action(vexa_hw* hw, vexa_fltr_info* filter, Extra extra, uint16_t marker_id,
                         vexa_fltr_mgmt_list_entry** entry, bool* added) {
    *added = false;
    // The caller's direction is overwritten: these actions go on transmit filters.
    filter->flag = VEXA_FLTR_TX;
    int status = _vexa_mac_element(hw, filter, true);
    if (status == VEXA_ERR_ALREADY_EXISTS) {
        *entry = _vexa_find_mac(hw, filter);
        // The add reported a duplicate, yet the MAC list has no matching entry to attach the
        // action to.
        if (*entry == nullptr) {
            return extra == Extra::Marker ? VEXA_ERR_ALREADY_EXISTS : VEXA_ERR_BAD_PTR;
        }
        // A counted entry refuses a marker. The same marker again is reported as existing, while a
        // different one succeeds and gets a new action: on an entry with marker 5, asking for 7
        // goes on and asking for 5 stops.
        if (extra == Extra::Marker) {
            if ((*entry)->counter_index != VEXA_INVAL_COUNTER_ID) {
                return VEXA_ERR_PARAM;
            }
            return (*entry)->sw_marker_id == marker_id ? VEXA_ERR_ALREADY_EXISTS : VEXA_SUCCESS;
        }
        // The mirror case: a marked entry refuses a counter, and an entry that already has a
        // counter is reported as existing.
        if ((*entry)->sw_marker_id != VEXA_INVAL_SW_MARKER_ID) {
            return VEXA_ERR_PARAM;
        }
        return (*entry)->counter_index != VEXA_INVAL_COUNTER_ID ? VEXA_ERR_ALREADY_EXISTS : VEXA_SUCCESS;
    }
    if (status != VEXA_SUCCESS) {
        return status;
    }
    *added = true;
    *entry = _vexa_find_mac(hw, filter);
    // A MAC just added must be found in the list without a counter and without a conflicting
    // marker. Otherwise it is removed again and the call fails, with the removal's own error
    // taking precedence.
    const bool fresh = *entry != nullptr && (*entry)->counter_index == VEXA_INVAL_COUNTER_ID &&
                       (extra == Extra::Marker ? (*entry)->sw_marker_id != marker_id
                                               : (*entry)->sw_marker_id == VEXA_INVAL_SW_MARKER_ID);
    if (!fresh) {
        status = _vexa_mac_element(hw, filter, false);
        return status != VEXA_SUCCESS ? status : VEXA_ERR_CFG;
    }
    return VEXA_SUCCESS;
}

// After a failed action: a MAC added for it goes again (the removal's status is the result
// then), one that was there keeps its rule.
int _vexa_undo_mac(vexa_hw* hw, vexa_fltr_info* filter, bool added, int status) {
    if (!added) {
        return status;
    }
    const int removal = _vexa_mac_element(hw, filter, false);
    return removal != VEXA_SUCCESS ? removal : status;
}

// Besides checking, this fills fwd_id with the VSI number behind the handle, so any value the
// caller put there is lost. It must run before the filter is added.
bool _vexa_check_mac_filter(vexa_hw* hw, vexa_fltr_info* filter) {
    if (hw == nullptr || filter == nullptr || filter->fltr_act != VEXA_FWD_TO_VSI ||
        filter->lkup_type != VEXA_SW_LKUP_MAC || !vexa_vsi_handle_valid(hw, filter->vsi_handle)) {
        return false;
    }
    filter->fwd_id = vexa_vsi_number_of_handle(hw, filter->vsi_handle);
    return true;
}

// One bit per VSI handle in 64-bit words: handle 70 is bit 6 of word 1.
void _vexa_map_bit(vexa_port_info* port, uint16_t handle, bool on) {
    const uint64_t bit = 1ull << (handle % 64);
    if (on) {
        port->prune_vsi_map[handle / 64] |= bit;
    } else {
        port->prune_vsi_map[handle / 64] &= ~bit;
    }
}

bool _vexa_map_bit_set(const vexa_port_info* port, uint16_t handle) {
    return (port->prune_vsi_map[handle / 64] >> (handle % 64) & 1) != 0;
}

// Shared body of adding and removing a VSI. It needs the port's prune rule in place, since the
// list id comes from there.
int _vexa_prune_vsi(vexa_hw* hw, uint16_t handle, vexa_port_info* port, bool add) {
    if (hw == nullptr || port == nullptr) {
        return VEXA_ERR_BAD_PTR;
    }
    if (port->prune_rule_added == 0) {
        return VEXA_ERR_CFG;
    }
    // Checked before the bitmap is read, because the handle is used as an index into it.
    if (!vexa_vsi_handle_valid(hw, handle)) {
        return VEXA_ERR_PARAM;
    }
    // The VSI is already in the wanted state, so the call succeeds without a command.
    if (_vexa_map_bit_set(port, handle) == add) {
        return VEXA_SUCCESS;
    }
    uint8_t rule[VEXA_PRUNE_LIST_RULE_SIZE] = {};
    vexa_put_le16(rule, add ? VEXA_RULE_PRUNE_LIST_SET : VEXA_RULE_PRUNE_LIST_CLEAR);
    vexa_put_le16(rule + 4, port->prune_list_id);
    // The list update carries a single VSI, and the entry after the count is its hardware number,
    // not the handle.
    vexa_put_le16(rule + 6, 1);
    vexa_put_le16(rule + 8, vexa_vsi_number_of_handle(hw, handle));
    const int status = vexa_aq_sw_rules(hw, rule, sizeof(rule), 1, VEXA_AQC_UPDATE_SW_RULES);
    // The bitmap changes only after the firmware has accepted the update, so a failed call can be
    // repeated.
    if (status == VEXA_SUCCESS) {
        _vexa_map_bit(port, handle, add);
    }
    return status;
}

}  // namespace

// The number of actions selects the resource type, one type for each size from 1 to 4; three
// actions use table element 2.
int vexa_alloc_large_action_res(vexa_hw* hw, uint16_t* index, uint16_t actions) {
    if (index == nullptr || actions == 0 || actions > 4) {
        return VEXA_ERR_PARAM;
    }
    return vexa_alloc_resources(hw, VEXA_SW_RES_LG_ACT[actions - 1], 1, false, index);
}

// The count must be the one used for the allocation, since it selects the resource type again.
int vexa_free_large_action_res(vexa_hw* hw, uint16_t index, uint16_t actions) {
    if (actions == 0 || actions > 4) {
        return VEXA_ERR_PARAM;
    }
    return vexa_free_resources(hw, VEXA_SW_RES_LG_ACT[actions - 1], 1, &index);
}

int vexa_counter_alloc(vexa_hw* hw, uint16_t* counter) {
    return vexa_alloc_resources(hw, VEXA_SW_RES_COUNTER, 1, false, counter);
}

int vexa_counter_free(vexa_hw* hw, uint16_t counter) {
    return vexa_free_resources(hw, VEXA_SW_RES_COUNTER, 1, &counter);
}

int vexa_add_marker_action(vexa_hw* hw, vexa_fltr_mgmt_list_entry* entry, uint16_t marker_id, uint16_t lg_act_idx) {
    if (hw == nullptr || entry == nullptr) {
        return VEXA_ERR_PARAM;
    }
    // The marker id sits from bit 3 up in the third action: marker 5 gives 0x380005 | 0x28 =
    // 0x38002D. All 16 bits of an id fit below the constant's upper bits.
    const uint32_t actions[VEXA_MARKER_ACTIONS] = {_vexa_forward_action(entry), VEXA_LG_ACT_MARKER_SECOND,
                                                   VEXA_LG_ACT_MARKER | (uint32_t)marker_id << VEXA_LG_ACT_ID_SHIFT};
    const int status = _vexa_send_large_action(hw, entry, lg_act_idx, actions, VEXA_MARKER_ACTIONS);
    // Recorded after success only; later calls compare against this id to detect duplicates and
    // conflicts.
    if (status == VEXA_SUCCESS) {
        entry->sw_marker_id = marker_id;
    }
    return status;
}

int vexa_add_mac_with_marker(vexa_hw* hw, vexa_fltr_info* filter, uint16_t marker_id) {
    // The invalid id means "no marker" in an entry, so it cannot be used as a real one.
    if (marker_id == VEXA_INVAL_SW_MARKER_ID || !_vexa_check_mac_filter(hw, filter)) {
        return VEXA_ERR_PARAM;
    }
    vexa_fltr_mgmt_list_entry* entry = nullptr;
    bool added = false;
    int status = _vexa_mac_for_action(hw, filter, Extra::Marker, marker_id, &entry, &added);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    // Starts as the invalid index, so an allocation that reports success without giving an index
    // is caught below.
    uint16_t index = VEXA_INVAL_LG_ACT_INDEX;
    status = vexa_alloc_large_action_res(hw, &index, VEXA_MARKER_ACTIONS);
    if (status == VEXA_SUCCESS && index == VEXA_INVAL_LG_ACT_INDEX) {
        status = VEXA_ERR_OUT_OF_RANGE;
    } else if (status == VEXA_SUCCESS) {
        status = vexa_add_marker_action(hw, entry, marker_id, index);
        // The index is given back here because the entry does not use it; the MAC itself is undone
        // at the end.
        if (status != VEXA_SUCCESS) {
            (void)vexa_free_large_action_res(hw, index, VEXA_MARKER_ACTIONS);
        }
    }
    return status == VEXA_SUCCESS ? VEXA_SUCCESS : _vexa_undo_mac(hw, filter, added, status);
}

int vexa_add_counted_mac(vexa_hw* hw, vexa_fltr_info* filter) {
    if (!_vexa_check_mac_filter(hw, filter)) {
        return VEXA_ERR_PARAM;
    }
    vexa_fltr_mgmt_list_entry* entry = nullptr;
    bool added = false;
    // The marker argument is a filler, as the counter checks do not read it.
    int status = _vexa_mac_for_action(hw, filter, Extra::Counter, VEXA_INVAL_SW_MARKER_ID, &entry, &added);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    uint16_t counter = 0;
    // The counter comes before the large action because its number is written into the second
    // action.
    status = vexa_counter_alloc(hw, &counter);
    if (status != VEXA_SUCCESS) {
        return _vexa_undo_mac(hw, filter, added, status);
    }
    uint16_t index = VEXA_INVAL_LG_ACT_INDEX;
    status = vexa_alloc_large_action_res(hw, &index, VEXA_COUNTER_ACTIONS);
    if (status == VEXA_SUCCESS && index == VEXA_INVAL_LG_ACT_INDEX) {
        status = VEXA_ERR_OUT_OF_RANGE;
    }
    if (status == VEXA_SUCCESS) {
        // Counter 5 gives 7 | 5 << 3 = 0x2F as the second action.
        const uint32_t actions[VEXA_COUNTER_ACTIONS] = {_vexa_forward_action(entry),
                                                        VEXA_LG_ACT_COUNTER | (counter & VEXA_LG_ACT_COUNTER_MASK)
                                                                                  << VEXA_LG_ACT_ID_SHIFT};
        status = _vexa_send_large_action(hw, entry, index, actions, VEXA_COUNTER_ACTIONS);
        if (status != VEXA_SUCCESS) {
            (void)vexa_free_large_action_res(hw, index, VEXA_COUNTER_ACTIONS);
        }
    }
    if (status != VEXA_SUCCESS) {
        // What was allocated for the action goes back.
        (void)vexa_counter_free(hw, counter);
        return _vexa_undo_mac(hw, filter, added, status);
    }
    // Set last, when nothing can fail any more. From now on the entry counts as counted and
    // refuses a marker.
    entry->counter_index = (uint8_t)counter;
    return VEXA_SUCCESS;
}

int vexa_add_lport_prune_rule(vexa_hw* hw, vexa_port_info* port) {
    if (hw == nullptr || port == nullptr) {
        return VEXA_ERR_BAD_PTR;
    }
    // A second call succeeds without allocating another list.
    if (port->prune_rule_added != 0) {
        return VEXA_SUCCESS;
    }
    // The list must exist before the rule, whose action contains its id. If the rule is refused,
    // the list is freed again.
    uint16_t list_id = 0;
    int status = vexa_alloc_free_vsi_list_res(hw, &list_id, VEXA_SW_LKUP_LPORT_PRUNE, VEXA_AQC_ALLOC_RES);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    uint8_t rule[VEXA_SW_RULE_LOOKUP_SIZE] = {};
    vexa_put_le16(rule, VEXA_RULE_LKUP);
    vexa_put_le16(rule + 4, (uint16_t)VEXA_SW_LKUP_LPORT_PRUNE);
    vexa_put_le16(rule + 6, port->lport);
    // List id 3 gives 0xC00A | 0x30 = 0xC03A.
    vexa_put_le32(rule + 8, VEXA_PRUNE_ACT | ((uint32_t)list_id << 4 & VEXA_PRUNE_LIST_ID_MASK));
    vexa_put_le16(rule + 14, (uint16_t)VEXA_SW_RULE_HEADER_LEN);
    status = vexa_aq_sw_rules(hw, rule, sizeof(rule), 1, VEXA_AQC_ADD_SW_RULES);
    if (status != VEXA_SUCCESS) {
        (void)vexa_alloc_free_vsi_list_res(hw, &list_id, VEXA_SW_LKUP_LPORT_PRUNE, VEXA_AQC_FREE_RES);
        return status;
    }
    port->prune_rule_added = 1;
    // The rule id is read from the same buffer after the command; removal needs it later.
    port->prune_rule_id = vexa_le16(rule + 12);
    port->prune_list_id = list_id;
    // A new list has no members, so old bits must go; a leftover bit would make adding that VSI
    // return success without a command.
    memset(port->prune_vsi_map, 0, sizeof(port->prune_vsi_map));
    return VEXA_SUCCESS;
}

int vexa_remove_lport_prune_rule(vexa_hw* hw, vexa_port_info* port) {
    if (hw == nullptr || port == nullptr) {
        return VEXA_ERR_BAD_PTR;
    }
    if (port->prune_rule_added == 0) {
        return VEXA_SUCCESS;
    }
    // The rule goes before the list it refers to. The later steps run even when an earlier one
    // fails, and the first error is the one returned.
    int status = vexa_remove_rule(hw, port->prune_rule_id);
    uint8_t clear[VEXA_PRUNE_LIST_CLEAR_SIZE] = {};
    // Only the eight-byte header is sent, with a count of zero, to drop the list as a whole.
    vexa_put_le16(clear, VEXA_RULE_PRUNE_LIST_CLEAR);
    vexa_put_le16(clear + 4, port->prune_list_id);
    const int cleared = vexa_aq_sw_rules(hw, clear, sizeof(clear), 1, VEXA_AQC_REMOVE_SW_RULES);
    status = status != VEXA_SUCCESS ? status : cleared;
    uint16_t list_id = port->prune_list_id;
    const int freed = vexa_alloc_free_vsi_list_res(hw, &list_id, VEXA_SW_LKUP_LPORT_PRUNE, VEXA_AQC_FREE_RES);
    status = status != VEXA_SUCCESS ? status : freed;
    // The port's record is cleared whatever the status, so another removal returns at once and a
    // new rule can be added.
    port->prune_rule_added = 0;
    port->prune_rule_id = 0;
    memset(port->prune_vsi_map, 0, sizeof(port->prune_vsi_map));
    return status;
}

// Needs vexa_add_lport_prune_rule first; without a rule on the port the result is VEXA_ERR_CFG.
int vexa_add_vsi_to_lport_prune(vexa_hw* hw, uint16_t handle, vexa_port_info* port) {
    return _vexa_prune_vsi(hw, handle, port, true);
}

int vexa_remove_vsi_from_lport_prune(vexa_hw* hw, uint16_t handle, vexa_port_info* port) {
    return _vexa_prune_vsi(hw, handle, port, false);
}
