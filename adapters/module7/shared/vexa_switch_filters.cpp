// Filter bookkeeping of the 100-gigabit embedded switch (vexa_switch_filters.h).
#include "vexa_switch_filters.h"

#include <cstring>

#include "vexa_common.h"
#include "vexa_osdep.h"
#include "vexa_switch_special_rules.h"
#include "vexa_switch_vsi.h"

namespace {

// The low 10 bits of fwd_id hold the VSI number when a rule forwards to a VSI. The bits above them
// are left alone by _vexa_set_vsi_number.
constexpr uint16_t VEXA_FWD_VSI_MASK = 0x3FF;
// The highest value a 12-bit VLAN id can take. The check in vexa_install_vlan_filter is inclusive,
// so 4095 itself is accepted.
constexpr uint16_t VEXA_MAX_VLAN = 4095;
// The lookup types whose rules a VSI's removal visits, in order.
constexpr uint32_t VEXA_REMOVAL_ORDER[] = {VEXA_SW_LKUP_MAC,         VEXA_SW_LKUP_MAC_VLAN,  VEXA_SW_LKUP_PROMISC,
                                           VEXA_SW_LKUP_VLAN,        VEXA_SW_LKUP_ETHERTYPE, VEXA_SW_LKUP_ETHERTYPE_MAC,
                                           VEXA_SW_LKUP_PROMISC_VLAN};

// The cast turns a list node into its entry without any offset, so list_entry must stay the first
// member of vexa_fltr_mgmt_list_entry. The same holds for _vexa_element and vexa_fltr_list_entry.
vexa_fltr_mgmt_list_entry* _vexa_entry(vexa_list_node* node) {
    return reinterpret_cast<vexa_fltr_mgmt_list_entry*>(node);
}
vexa_fltr_list_entry* _vexa_element(vexa_list_node* node) { return reinterpret_cast<vexa_fltr_list_entry*>(node); }

// Returns null for a missing switch record, a record without recipes or an id out of range. The
// callers turn that null into VEXA_ERR_PARAM, so they need no check of their own on sw.
vexa_sw_recipe* _vexa_recipe(vexa_switch_info* sw, uint32_t recipe_id) {
    if (sw == nullptr || sw->recp_list == nullptr || recipe_id >= VEXA_MAX_NUM_RECIPES) {
        return nullptr;
    }
    return &sw->recp_list[recipe_id];
}

// The lowest bit of the first byte marks a group address: 01:00:5e:00:00:01 gives 1,
// 02:00:00:00:00:01 gives 0. Broadcast (ff in every byte) counts as multicast here too.
bool _vexa_is_multicast(const uint8_t* mac) { return (mac[0] & 1) != 0; }
bool _vexa_is_zero_mac(const uint8_t* mac) {
    static const uint8_t zero[6] = {};
    return memcmp(mac, zero, sizeof(zero)) == 0;
}

// The lookup data of a filter's type, as the rule matches it.
bool _vexa_same_lookup(const vexa_fltr_info& a, const vexa_fltr_info& b) {
    // Only the type of `a` chooses the fields compared, and the type of `b` is not looked at, so a
    // filter must be searched for among the rules of its own lookup type.
    switch (a.lkup_type) {
    case VEXA_SW_LKUP_ETHERTYPE: return a.ethertype == b.ethertype;
    case VEXA_SW_LKUP_ETHERTYPE_MAC: return a.ethertype == b.ethertype && memcmp(a.mac, b.mac, 6) == 0;
    case VEXA_SW_LKUP_VLAN: return a.vlan_id == b.vlan_id && a.vlan_tpid == b.vlan_tpid && a.tpid_valid == b.tpid_valid;
    // The remaining types compare both the MAC and the VLAN id, also those that use just one of
    // them. The unused field must therefore hold the same value when a filter is added and when it
    // is looked up again.
    default: return memcmp(a.mac, b.mac, 6) == 0 && a.vlan_id == b.vlan_id;
    }
}

void _vexa_set_vsi_number(vexa_hw* hw, vexa_fltr_info* f) {
    // Replaces the low 10 bits and keeps the upper six: fwd_id 0xFC05 with VSI number 0x012
    // becomes 0xFC12. The number itself is not masked, so it has to fit in 10 bits. Handles are
    // the driver's index of a VSI; the rule needs the hardware number.
    f->fwd_id = (uint16_t)((f->fwd_id & ~VEXA_FWD_VSI_MASK) | vexa_vsi_number_of_handle(hw, f->vsi_handle));
}

void _vexa_map_set(vexa_vsi_list_map_entry* map, uint16_t handle, bool on) {
    // Handle 70 is bit 6 of word 1 (70 / 64 = 1, 70 % 64 = 6). There is no range check here, so
    // callers pass only handles that fit the map.
    const uint64_t bit = 1ull << (handle % 64);
    if (on) {
        map->vsi_map[handle / 64] |= bit;
    } else {
        map->vsi_map[handle / 64] &= ~bit;
    }
}

// A direct forward names its VSI in the filter, while a list rule is answered from its map,
// because the filter's vsi_handle names just one of the list's VSIs. Rules with other actions,
// such as a queue, give false.
bool _vexa_uses_vsi(const vexa_fltr_mgmt_list_entry* e, uint16_t handle) {
    if (e->fltr_info.fltr_act == VEXA_FWD_TO_VSI) {
        return e->fltr_info.vsi_handle == handle;
    }
    return e->fltr_info.fltr_act == VEXA_FWD_TO_VSI_LIST && vexa_vsi_map_has(e->vsi_list_info, handle);
}

// Removes the rule from the firmware and, on success, its entry.
int _vexa_remove_rule_entry(vexa_hw* hw, vexa_fltr_mgmt_list_entry* entry) {
    // On failure the entry stays linked, so the bookkeeping still mirrors the firmware and a later
    // call can try again. On success `entry` is freed, and the caller must not touch it
    // afterwards.
    const int status = vexa_remove_rule(hw, entry->fltr_info.fltr_rule_id);
    if (status == VEXA_SUCCESS) {
        vexa_list_unlink(&entry->list_entry);
        vexa_heap_free(hw, entry);
    }
    return status;
}

// Frees the entry's VSI-list resource and map; the rule goes too once no VSI uses it.
int _vexa_free_entry_list(vexa_hw* hw, vexa_fltr_mgmt_list_entry* entry) {
    // The entry must have a map; it is read without a check. When this method fails, vsi_list_info
    // tells how far it got: still set means the list was not released and nothing changed, null
    // means the list is gone but the rule could not be removed. _vexa_leave_list relies on that
    // difference.
    vexa_vsi_list_map_entry* map = entry->vsi_list_info;
    // The resource call takes the id by pointer, so it gets a copy and the map's own id stays
    // intact if the release fails.
    uint16_t list_id = map->vsi_list_id;
    const int status = vexa_alloc_free_vsi_list_res(hw, &list_id, entry->fltr_info.lkup_type, VEXA_AQC_FREE_RES);
    if (status != VEXA_SUCCESS) {
        vexa_trace_masked(hw, VEXA_DBG_SW, "Failed to remove VSI list %d, error %d\n", list_id, status);
        return status;
    }
    vexa_list_unlink(&map->list_entry);
    vexa_heap_free(hw, map);
    entry->vsi_list_info = nullptr;
    // With a VSI count of 1 only the list goes and the rule lives on, which is how
    // _vexa_leave_list hands a rule back to its last VSI. With 0 the entry itself may be freed
    // here.
    return entry->vsi_count == 0 ? _vexa_remove_rule_entry(hw, entry) : VEXA_SUCCESS;
}

vexa_fltr_mgmt_list_entry* _vexa_new_entry(vexa_hw* hw, const vexa_fltr_info* filter) {
    auto* entry = static_cast<vexa_fltr_mgmt_list_entry*>(vexa_heap_alloc(hw, sizeof(vexa_fltr_mgmt_list_entry)));
    if (entry == nullptr) {
        return nullptr;
    }
    memset(entry, 0, sizeof(*entry));
    entry->fltr_info = *filter;
    // A new rule counts one VSI, also when it forwards to a list. The entry is not linked yet and
    // has no map; the caller links it once the firmware has taken the rule.
    entry->vsi_count = 1;
    entry->lg_act_idx = VEXA_INVAL_LG_ACT_INDEX;
    entry->sw_marker_id = VEXA_INVAL_SW_MARKER_ID;
    entry->counter_index = VEXA_INVAL_COUNTER_ID;
    return entry;
}

}  // namespace

// ---- Records -----------------------------------------------------------------------------------

uint8_t vexa_port0_lport(const vexa_hw* hw) { return hw->port_info != nullptr ? hw->port_info->lport : 0; }

// Works in both modes, since the first element of the per-port array has the same address as a
// single record.
vexa_switch_info* vexa_port0_switch_info(vexa_hw* hw) {
    if (hw == nullptr || hw->switch_info == nullptr) {
        return nullptr;
    }
    return static_cast<vexa_switch_info*>(hw->switch_info);  // the single record, or port 0's of the array
}

vexa_switch_info* vexa_find_switch_info(vexa_hw* hw, uint8_t lport) {
    if (hw == nullptr || hw->switch_info == nullptr) {
        return nullptr;
    }
    auto* records = static_cast<vexa_switch_info*>(hw->switch_info);
    // Outside qrkm_mode switch_info points to one record, so only port 0's logical port can match
    // and the array must not be indexed.
    if (!hw->qrkm_mode) {
        if (vexa_port0_lport(hw) == lport) {
            return records;
        }
    } else {
        for (uint32_t port = 0; port < VEXA_MAX_PORTS; ++port) {
            // A record without recipes is passed over, so that its lport value cannot produce a
            // match for a port that has no rules to manage.
            if (records[port].recp_list != nullptr && records[port].lport == lport) {
                return &records[port];
            }
        }
    }
    vexa_trace(hw, "Port Info not found for port_num=%d\n", lport);
    return nullptr;
}

bool vexa_vsi_map_has(const vexa_vsi_list_map_entry* map, uint16_t handle) {
    // The order of the tests matters: the map pointer and the range are checked before the word is
    // read, so a null map or a handle past the end just gives false.
    return map != nullptr && handle < VEXA_MAX_VSI && (map->vsi_map[handle / 64] & (1ull << (handle % 64))) != 0;
}

uint16_t vexa_vsi_map_first(const vexa_vsi_list_map_entry* map) {
    for (uint16_t handle = 0; map != nullptr && handle < VEXA_MAX_VSI; ++handle) {
        if (vexa_vsi_map_has(map, handle)) {
            return handle;
        }
    }
    // An empty or null map gives VEXA_MAX_VSI, one past the last handle. Code that uses the result
    // as a handle has to check it first, as _vexa_leave_list does.
    return VEXA_MAX_VSI;
}

// ---- VSI lists ----------------------------------------------------------------------------------

int vexa_new_vsi_list(vexa_hw* hw, const uint16_t* handles, uint16_t count, uint16_t* list_id, uint32_t lkup_type) {
    // The resource is allocated first because the list rule is addressed by the id this call
    // returns. On success the caller owns that resource and has to release it if a later step of
    // its own fails.
    int status = vexa_alloc_free_vsi_list_res(hw, list_id, lkup_type, VEXA_AQC_ALLOC_RES);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    status = vexa_send_vsi_list_rule(hw, handles, count, *list_id, false, VEXA_AQC_ADD_SW_RULES, lkup_type);
    if (status != VEXA_SUCCESS) {
        // The resource that holds no VSI goes back at once.
        (void)vexa_alloc_free_vsi_list_res(hw, list_id, lkup_type, VEXA_AQC_FREE_RES);
    }
    return status;
}

vexa_vsi_list_map_entry* vexa_new_vsi_list_map(vexa_hw* hw, vexa_switch_info* sw, const uint16_t* handles,
                                               uint16_t count, uint16_t list_id) {
    auto* map = static_cast<vexa_vsi_list_map_entry*>(vexa_heap_alloc(hw, sizeof(vexa_vsi_list_map_entry)));
    if (map == nullptr) {
        return nullptr;
    }
    memset(map, 0, sizeof(*map));
    for (uint16_t i = 0; i < count; ++i) {
        // Handles outside the map are skipped, not reported. This method records the list in
        // memory only; the firmware's list was filled by vexa_new_vsi_list.
        if (handles[i] < VEXA_MAX_VSI) {
            _vexa_map_set(map, handles[i], true);
        }
    }
    map->vsi_list_id = list_id;
    // The first reference belongs to the rule the list is made for. Only _vexa_new_vlan_rule
    // raises the count, when another rule starts to use the same list.
    map->ref_cnt = 1;
    vexa_list_push_front(&map->list_entry, &sw->vsi_list_map_head);
    return map;
}

vexa_vsi_list_map_entry* vexa_find_vsi_list_of_vsi(vexa_sw_recipe* recipe, uint16_t handle, uint16_t* list_id) {
    if (recipe == nullptr || recipe->adv_rule) {
        return nullptr;  // advanced rules keep no VSI-list maps of their own here
    }
    for (vexa_list_node* n = recipe->filt_rules.next; n != &recipe->filt_rules; n = n->next) {
        vexa_fltr_mgmt_list_entry* e = _vexa_entry(n);
        // A count of 1 together with the handle's bit means the list holds this VSI and no other,
        // so a second rule can forward to it without reaching further VSIs. The reference count is
        // not raised here; the caller does that once its rule exists.
        if (e->vsi_count == 1 && vexa_vsi_map_has(e->vsi_list_info, handle)) {
            *list_id = e->vsi_list_info->vsi_list_id;
            return e->vsi_list_info;
        }
    }
    return nullptr;
}

// ---- One rule -----------------------------------------------------------------------------------

vexa_fltr_mgmt_list_entry* vexa_lookup_rule_entry(vexa_list_node* rules, const vexa_fltr_info* filter) {
    // The caller holds the recipe's filt_rule_lock while the list is walked and for as long as it
    // uses the entry returned.
    for (vexa_list_node* n = rules->next; n != rules; n = n->next) {
        vexa_fltr_mgmt_list_entry* e = _vexa_entry(n);
        // The direction flag has to be equal as a whole, so a receive and a transmit rule for the
        // same address are two separate entries.
        if (e->fltr_info.flag == filter->flag && _vexa_same_lookup(e->fltr_info, *filter)) {
            return e;
        }
    }
    return nullptr;
}

int vexa_program_new_rule(vexa_hw* hw, vexa_sw_recipe* recipe, vexa_fltr_info* filter,
                          vexa_fltr_mgmt_list_entry** created) {
    // Both the command buffer and the entry are allocated before the firmware is asked. Once the
    // rule is in the firmware nothing can fail any more, so no rule is left there without an
    // entry. The caller holds the recipe's lock, as the entry is linked here.
    auto* rule = static_cast<uint8_t*>(vexa_heap_alloc(hw, VEXA_SW_RULE_LOOKUP_SIZE));
    if (rule == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    vexa_fltr_mgmt_list_entry* entry = _vexa_new_entry(hw, filter);
    if (entry == nullptr) {
        vexa_heap_free(hw, rule);
        return VEXA_ERR_NO_MEMORY;
    }
    // This value stands when the rule cannot be built, in which case nothing is sent and the entry
    // is freed below.
    int status = VEXA_ERR_PARAM;
    if (vexa_build_lookup_rule(hw, &entry->fltr_info, rule, VEXA_AQC_ADD_SW_RULES)) {
        status = vexa_aq_sw_rules(hw, rule, VEXA_SW_RULE_LOOKUP_SIZE, 1, VEXA_AQC_ADD_SW_RULES);
    }
    if (status == VEXA_SUCCESS) {
        // The firmware writes the id of the new rule into the buffer it was sent, at byte 12. It
        // is needed to update or remove the rule later, so it must be read before the buffer is
        // freed.
        entry->fltr_info.fltr_rule_id = vexa_le16(rule + 12);
        filter->fltr_rule_id = entry->fltr_info.fltr_rule_id;
        vexa_list_push_front(&entry->list_entry, &recipe->filt_rules);
        if (created != nullptr) {
            *created = entry;
        }
    } else {
        vexa_heap_free(hw, entry);
    }
    vexa_heap_free(hw, rule);
    return status;
}

int vexa_add_vsi_to_rule_list(vexa_hw* hw, vexa_switch_info* sw, vexa_fltr_mgmt_list_entry* entry,
                              const vexa_fltr_info* filter) {
    // The first VSI to join turns a direct forward into a list rule; later ones only extend the
    // list. With a rule to VSI 3, adding VSI 5 makes the list {3, 5}, points the rule at it and
    // sets vsi_count to 2. Adding VSI 9 then leaves the rule alone, sends one list update and
    // makes the count 3.
    vexa_fltr_info& cur = entry->fltr_info;
    const bool cur_queue = cur.fltr_act == VEXA_FWD_TO_Q || cur.fltr_act == VEXA_FWD_TO_QGRP;
    const bool new_queue = filter->fltr_act == VEXA_FWD_TO_Q || filter->fltr_act == VEXA_FWD_TO_QGRP;
    const bool cur_vsi = cur.fltr_act == VEXA_FWD_TO_VSI || cur.fltr_act == VEXA_FWD_TO_VSI_LIST;
    // A list holds VSIs only, so a rule to a queue or queue group cannot be widened, nor can a
    // queue filter join a rule that forwards to VSIs.
    if (cur_queue || (new_queue && cur_vsi)) {
        return VEXA_ERR_NOT_IMPL;
    }
    // Two or more VSIs without a map means the entry no longer says which VSIs they are, so
    // nothing is changed.
    if (entry->vsi_count >= 2 && entry->vsi_list_info == nullptr) {
        return VEXA_ERR_CFG;
    }
    if (entry->vsi_list_info == nullptr) {
        if (cur.fltr_act != VEXA_FWD_TO_VSI) {
            // A list rule without its map, or a drop: nothing a second VSI can join.
            return cur.fltr_act == VEXA_FWD_TO_VSI_LIST ? VEXA_ERR_CFG : VEXA_ERR_NOT_IMPL;
        }
        if (cur.vsi_handle == filter->vsi_handle) {
            return VEXA_ERR_ALREADY_EXISTS;
        }
        const uint16_t handles[2] = {cur.vsi_handle, filter->vsi_handle};
        uint16_t list_id = 0;
        int status = vexa_new_vsi_list(hw, handles, 2, &list_id, cur.lkup_type);
        if (status != VEXA_SUCCESS) {
            return status;
        }
        vexa_vsi_list_map_entry* map = vexa_new_vsi_list_map(hw, sw, handles, 2, list_id);
        if (map == nullptr) {
            (void)vexa_alloc_free_vsi_list_res(hw, &list_id, cur.lkup_type, VEXA_AQC_FREE_RES);
            return VEXA_ERR_NO_MEMORY;
        }
        // The change is made on a copy. The entry keeps describing the direct forward until the
        // firmware has accepted the update, so a failure needs no undo on the entry itself.
        vexa_fltr_info to_list = cur;
        to_list.fltr_act = VEXA_FWD_TO_VSI_LIST;
        to_list.fwd_id = list_id;
        status = vexa_update_lookup_rule(hw, &to_list);
        if (status != VEXA_SUCCESS) {
            // The rule still forwards to its one VSI: the new list goes again.
            vexa_list_unlink(&map->list_entry);
            vexa_heap_free(hw, map);
            (void)vexa_alloc_free_vsi_list_res(hw, &list_id, cur.lkup_type, VEXA_AQC_FREE_RES);
            return status;
        }
        cur.fltr_act = VEXA_FWD_TO_VSI_LIST;
        cur.fwd_id = list_id;
        entry->vsi_list_info = map;
        entry->vsi_count++;
        return VEXA_SUCCESS;
    }
    vexa_vsi_list_map_entry* map = entry->vsi_list_info;
    if (vexa_vsi_map_has(map, filter->vsi_handle)) {
        return VEXA_ERR_ALREADY_EXISTS;
    }
    // The firmware's list is updated before the map and the count, so a refused update leaves both
    // as they were. The update command takes just the VSI that joins, not the whole list.
    const int status = vexa_send_vsi_list_rule(hw, &filter->vsi_handle, 1, map->vsi_list_id, false,
                                               VEXA_AQC_UPDATE_SW_RULES, cur.lkup_type);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    _vexa_map_set(map, filter->vsi_handle, true);
    entry->vsi_count++;
    return VEXA_SUCCESS;
}

// The filter is changed in place: its forward id, its source and, for a new rule, its rule id are
// written back to the caller's structure.
int vexa_install_filter(vexa_hw* hw, vexa_switch_info* sw, uint32_t recipe_id, uint8_t lport, vexa_fltr_info* f) {
    vexa_sw_recipe* recipe = _vexa_recipe(sw, recipe_id);
    if (hw == nullptr || f == nullptr || recipe == nullptr || !vexa_vsi_handle_valid(hw, f->vsi_handle)) {
        return VEXA_ERR_PARAM;
    }
    const uint16_t number = vexa_vsi_number_of_handle(hw, f->vsi_handle);
    if (f->fltr_act == VEXA_FWD_TO_VSI) {
        _vexa_set_vsi_number(hw, f);
    }
    // Lookup and insertion share one hold of the lock. If it were dropped between them, two
    // callers could both miss the entry and install the same rule twice.
    vexa_acquire_lock(&recipe->filt_rule_lock);
    // Received packets come from the port, so the source is the logical port; sent packets come
    // from a VSI, so it is that VSI's hardware number. Receive wins if both kinds of flag are set.
    // The source has to be in place before the rule is built from the filter.
    if ((f->flag & VEXA_FLTR_RX) != 0) {
        f->src = lport;
    } else if ((f->flag & (VEXA_FLTR_TX | VEXA_FLTR_TX_ONLY)) != 0) {
        f->src = number;
    }
    vexa_fltr_mgmt_list_entry* entry = vexa_lookup_rule_entry(&recipe->filt_rules, f);
    const int status =
        entry == nullptr ? vexa_program_new_rule(hw, recipe, f, nullptr) : vexa_add_vsi_to_rule_list(hw, sw, entry, f);
    vexa_release_lock(&recipe->filt_rule_lock);
    return status;
}

namespace {

// A VLAN rule shared with other rules' list gets a list of its own with the VSI it had and
// the new one.
int _vexa_vlan_rule_own_list(vexa_hw* hw, vexa_switch_info* sw, vexa_fltr_mgmt_list_entry* entry,
                             const vexa_fltr_info* f) {
    vexa_vsi_list_map_entry* old_map = entry->vsi_list_info;
    // The rule has a single VSI when it has a shared list, so the first handle in the map is the
    // whole content of the old list.
    const uint16_t current = vexa_vsi_map_first(old_map);
    if (current == f->vsi_handle) {
        return VEXA_ERR_ALREADY_EXISTS;
    }
    // Example: VLANs 10 and 20 share a list with VSI 3, and VSI 5 is to join VLAN 20. Extending
    // the shared list would also send VLAN 10 to VSI 5, so VLAN 20 gets a new list {3, 5} and the
    // old one loses a reference, going from 2 to 1.
    const uint16_t handles[2] = {current, f->vsi_handle};
    uint16_t list_id = 0;
    int status = vexa_new_vsi_list(hw, handles, 2, &list_id, VEXA_SW_LKUP_VLAN);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    vexa_vsi_list_map_entry* map = vexa_new_vsi_list_map(hw, sw, handles, 2, list_id);
    if (map == nullptr) {
        (void)vexa_alloc_free_vsi_list_res(hw, &list_id, VEXA_SW_LKUP_VLAN, VEXA_AQC_FREE_RES);
        return VEXA_ERR_NO_MEMORY;
    }
    vexa_fltr_info to_list = entry->fltr_info;
    to_list.fltr_act = VEXA_FWD_TO_VSI_LIST;
    to_list.fwd_id = list_id;
    status = vexa_update_lookup_rule(hw, &to_list);
    if (status != VEXA_SUCCESS) {
        vexa_list_unlink(&map->list_entry);
        vexa_heap_free(hw, map);
        (void)vexa_alloc_free_vsi_list_res(hw, &list_id, VEXA_SW_LKUP_VLAN, VEXA_AQC_FREE_RES);
        return status;
    }
    // The old list is let go only after the firmware has switched the rule, because until then the
    // rule still forwards through it. It is not released here, as other rules may use it.
    if (old_map != nullptr && old_map->ref_cnt > 0) {
        old_map->ref_cnt--;
    }
    entry->fltr_info.fltr_act = VEXA_FWD_TO_VSI_LIST;
    entry->fltr_info.fwd_id = list_id;
    entry->vsi_list_info = map;
    entry->vsi_count++;
    return VEXA_SUCCESS;
}

// A new VLAN rule: it forwards to a list that holds only its VSI, one the recipe has or a new one.
int _vexa_new_vlan_rule(vexa_hw* hw, vexa_switch_info* sw, vexa_sw_recipe* recipe, vexa_fltr_info* f) {
    vexa_vsi_list_map_entry* reused = nullptr;
    bool made_list = false;
    // The filter itself is rewritten to a list forward. A filter that already arrives with a list
    // action skips this block, and its fwd_id is taken as the id of an existing list.
    if (f->fltr_act == VEXA_FWD_TO_VSI) {
        uint16_t list_id = 0;
        reused = vexa_find_vsi_list_of_vsi(recipe, f->vsi_handle, &list_id);
        if (reused == nullptr) {
            const int status = vexa_new_vsi_list(hw, &f->vsi_handle, 1, &list_id, VEXA_SW_LKUP_VLAN);
            if (status != VEXA_SUCCESS) {
                return status;
            }
            // Remembers that the hardware list was allocated in this call. On a later failure only
            // such a list is released, never one that another rule uses or one the caller named.
            made_list = true;
        }
        f->fltr_act = VEXA_FWD_TO_VSI_LIST;
        f->fwd_id = list_id;
    }
    uint16_t list_id = f->fwd_id;
    vexa_vsi_list_map_entry* map = reused;
    if (map == nullptr) {
        map = vexa_new_vsi_list_map(hw, sw, &f->vsi_handle, 1, list_id);
        if (map == nullptr) {
            if (made_list) {
                (void)vexa_alloc_free_vsi_list_res(hw, &list_id, VEXA_SW_LKUP_VLAN, VEXA_AQC_FREE_RES);
            }
            return VEXA_ERR_NO_MEMORY;
        }
    }
    vexa_fltr_mgmt_list_entry* entry = nullptr;
    const int status = vexa_program_new_rule(hw, recipe, f, &entry);
    if (status != VEXA_SUCCESS) {
        // Neither the map nor a list made for the rule outlives it.
        if (map != reused) {
            vexa_list_unlink(&map->list_entry);
            vexa_heap_free(hw, map);
        }
        if (made_list) {
            (void)vexa_alloc_free_vsi_list_res(hw, &list_id, VEXA_SW_LKUP_VLAN, VEXA_AQC_FREE_RES);
        }
        return status;
    }
    // A shared list gains its reference only now that the rule exists, so the failure path above
    // has no count to restore. A new map already starts at 1.
    if (map == reused) {
        map->ref_cnt++;
    }
    // vexa_program_new_rule creates the entry without a map. The caller's lock is still held, so
    // no one can look the entry up before the map is attached.
    entry->vsi_list_info = map;
    return VEXA_SUCCESS;
}

}  // namespace

int vexa_install_vlan_filter(vexa_hw* hw, vexa_switch_info* sw, vexa_fltr_info* f) {
    vexa_sw_recipe* recipe = _vexa_recipe(sw, VEXA_SW_LKUP_VLAN);
    if (hw == nullptr || f == nullptr || recipe == nullptr || !vexa_vsi_handle_valid(hw, f->vsi_handle)) {
        return VEXA_ERR_PARAM;
    }
    if (f->fltr_act == VEXA_FWD_TO_VSI) {
        _vexa_set_vsi_number(hw, f);
    }
    // Only filters whose source is a VSI are accepted, since the source is set to the VSI's
    // hardware number right below.
    if (f->vlan_id > VEXA_MAX_VLAN || f->src_id != VEXA_SRC_ID_VSI) {
        return VEXA_ERR_PARAM;
    }
    f->src = vexa_vsi_number_of_handle(hw, f->vsi_handle);
    vexa_acquire_lock(&recipe->filt_rule_lock);
    int status = VEXA_SUCCESS;
    vexa_fltr_mgmt_list_entry* entry = vexa_lookup_rule_entry(&recipe->filt_rules, f);
    if (entry == nullptr) {
        status = _vexa_new_vlan_rule(hw, sw, recipe, f);
    } else if (entry->vsi_list_info != nullptr && entry->vsi_list_info->ref_cnt == 1) {
        status = vexa_add_vsi_to_rule_list(hw, sw, entry, f);
    } else if (entry->vsi_list_info != nullptr && (entry->vsi_count < 2 || entry->vsi_list_info->ref_cnt == 0)) {
        status = _vexa_vlan_rule_own_list(hw, sw, entry, f);
    } else {
        vexa_trace_masked(hw, VEXA_DBG_SW,
                          "Invalid configuration: Optimization to reuse VSI list with more than one VSI is not "
                          "being done yet\n");
        status = VEXA_ERR_CFG;
    }
    vexa_release_lock(&recipe->filt_rule_lock);
    return status;
}

namespace {

// Takes one VSI off a list rule used by no other rule.
int _vexa_leave_list(vexa_hw* hw, vexa_fltr_mgmt_list_entry* entry, uint16_t handle) {
    vexa_vsi_list_map_entry* map = entry->vsi_list_info;
    const uint32_t type = entry->fltr_info.lkup_type;
    if (entry->vsi_count == 0) {
        return VEXA_ERR_PARAM;
    }
    if (!vexa_vsi_map_has(map, handle)) {
        return VEXA_ERR_DOES_NOT_EXIST;
    }
    // The VSI leaves the firmware's list first; the count and the map follow only on success, so a
    // refused command leaves the entry untouched.
    int status = vexa_send_vsi_list_rule(hw, &handle, 1, map->vsi_list_id, true, VEXA_AQC_UPDATE_SW_RULES, type);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    entry->vsi_count--;
    _vexa_map_set(map, handle, false);
    // Example: the list {3, 5} loses VSI 5. The count drops to 1, VSI 3 is taken out of the list
    // as well, the rule is updated to forward straight to VSI 3, and the list is released. VLAN
    // rules skip this, because they forward to a list even with one VSI.
    if (entry->vsi_count == 1 && type != VEXA_SW_LKUP_VLAN) {
        // The last VSI gets the rule back as a forward to it.
        const uint16_t remaining = vexa_vsi_map_first(map);
        if (!vexa_vsi_handle_valid(hw, remaining)) {
            return VEXA_ERR_OUT_OF_RANGE;
        }
        status = vexa_send_vsi_list_rule(hw, &remaining, 1, map->vsi_list_id, true, VEXA_AQC_UPDATE_SW_RULES, type);
        if (status != VEXA_SUCCESS) {
            return status;
        }
        // As when a list is made, the new forward is prepared on a copy and reaches the entry only
        // after the firmware has accepted it.
        vexa_fltr_info to_vsi = entry->fltr_info;
        to_vsi.fltr_act = VEXA_FWD_TO_VSI;
        to_vsi.vsi_handle = remaining;
        _vexa_set_vsi_number(hw, &to_vsi);
        status = vexa_update_lookup_rule(hw, &to_vsi);
        if (status != VEXA_SUCCESS) {
            vexa_trace_masked(hw, VEXA_DBG_SW, "Failed to update pkt fwd rule to FWD_TO_VSI on HW VSI %d, error %d\n",
                              to_vsi.fwd_id & VEXA_FWD_VSI_MASK, status);
            // The rule still forwards to the list: the remaining VSI goes back into it.
            (void)vexa_send_vsi_list_rule(hw, &remaining, 1, map->vsi_list_id, false, VEXA_AQC_UPDATE_SW_RULES, type);
            return status;
        }
        entry->fltr_info = to_vsi;
        // The count is 1 here, so this releases the list and keeps the rule. If the release fails,
        // the entry forwards directly but still has its map; vexa_uninstall_filter handles that
        // state.
        return _vexa_free_entry_list(hw, entry);
    }
    if (entry->vsi_count == 0) {
        // The list goes before the rule, also for a rule that kept its list with one VSI after
        // a failed hand-back to that VSI. When the list cannot be freed, the entry keeps its
        // VSI, so that a later removal finds the rule again.
        status = _vexa_free_entry_list(hw, entry);
        // The status has to be tested before the entry is read: on success _vexa_free_entry_list
        // has already freed the entry.
        if (status != VEXA_SUCCESS && entry->vsi_list_info != nullptr) {
            entry->vsi_count++;
            _vexa_map_set(map, handle, true);
        } else if (status != VEXA_SUCCESS) {
            // The list is gone and the rule stayed: it is kept as the VSI's own rule.
            entry->vsi_count = 1;
            entry->fltr_info.fltr_act = VEXA_FWD_TO_VSI;
            entry->fltr_info.vsi_handle = handle;
            _vexa_set_vsi_number(hw, &entry->fltr_info);
        }
        return status;
    }
    return VEXA_SUCCESS;
}

}  // namespace

int vexa_uninstall_filter(vexa_hw* hw, vexa_switch_info* sw, uint32_t recipe_id, vexa_fltr_info* f) {
    vexa_sw_recipe* recipe = _vexa_recipe(sw, recipe_id);
    if (hw == nullptr || f == nullptr || recipe == nullptr || !vexa_vsi_handle_valid(hw, f->vsi_handle)) {
        return VEXA_ERR_PARAM;
    }
    _vexa_set_vsi_number(hw, f);
    vexa_acquire_lock(&recipe->filt_rule_lock);
    int status = VEXA_ERR_DOES_NOT_EXIST;
    // The filter's direction flag and lookup data have to equal those it was added with, otherwise
    // the rule is not found.
    vexa_fltr_mgmt_list_entry* entry = vexa_lookup_rule_entry(&recipe->filt_rules, f);
    if (entry == nullptr) {
        status = VEXA_ERR_DOES_NOT_EXIST;
    } else if (entry->fltr_info.fltr_act != VEXA_FWD_TO_VSI_LIST) {
        // A list the rule no longer forwards to (its release failed when the rule was handed
        // back to one VSI) goes first.
        status = entry->vsi_list_info != nullptr ? _vexa_free_entry_list(hw, entry) : VEXA_SUCCESS;
        if (status == VEXA_SUCCESS) {
            status = _vexa_remove_rule_entry(hw, entry);
        }
    } else if (entry->vsi_list_info == nullptr) {
        status = VEXA_ERR_DOES_NOT_EXIST;
    } else if (entry->vsi_list_info->ref_cnt >= 2) {
        // The list stays with the rules that still use it.
        vexa_vsi_list_map_entry* map = entry->vsi_list_info;
        map->ref_cnt--;
        status = _vexa_remove_rule_entry(hw, entry);
        if (status != VEXA_SUCCESS) {
            map->ref_cnt++;
        }
    } else {
        status = _vexa_leave_list(hw, entry, f->vsi_handle);
    }
    vexa_release_lock(&recipe->filt_rule_lock);
    return status;
}

// ---- Filter lists ---------------------------------------------------------------------------------

namespace {

// Checks a MAC element and makes its forward id and source the VSI's.
int _vexa_check_mac_element(vexa_hw* hw, vexa_fltr_info* f) {
    // The handle is checked first because both the forward id and the source are derived from it.
    // An all-zero address is refused, as it names no station.
    if (!vexa_vsi_handle_valid(hw, f->vsi_handle)) {
        return VEXA_ERR_PARAM;
    }
    if (f->fltr_act == VEXA_FWD_TO_VSI) {
        _vexa_set_vsi_number(hw, f);
    }
    if (f->src_id != VEXA_SRC_ID_VSI || f->lkup_type != VEXA_SW_LKUP_MAC || _vexa_is_zero_mac(f->mac)) {
        return VEXA_ERR_PARAM;
    }
    f->src = vexa_vsi_number_of_handle(hw, f->vsi_handle);
    return VEXA_SUCCESS;
}

// Removes the rules of slots [from, to) of a sent buffer from the firmware again.
void _vexa_take_back_rules(vexa_hw* hw, const uint8_t* rules, uint32_t from, uint32_t to) {
    // The range is half-open, so from equal to `to` removes nothing. The ids are read from the
    // buffer at byte 12 of each slot, so this works only for slots whose command has succeeded.
    // Failures are ignored, as the caller is already returning an error.
    for (uint32_t slot = from; slot < to; ++slot) {
        (void)vexa_remove_rule(hw, vexa_le16(rules + slot * VEXA_SW_RULE_LOOKUP_SIZE + 12));
    }
}

// Sends the unicast rules filled in `rules` in commands of at most 128 rules. When a command
// fails, the rules the earlier ones added are taken back, so that no rule is left in the
// firmware without its entry.
int _vexa_send_rule_chunks(vexa_hw* hw, uint8_t* rules, uint32_t count) {
    // With 300 rules and a limit of 128 the commands carry 128, 128 and 44 rules, and `done` goes
    // 0, 128, 256, 300. If the third fails, slots 0 to 255 are taken back. With a count of 0
    // nothing is sent.
    for (uint32_t done = 0; done < count;) {
        const uint32_t n =
            count - done < VEXA_MAX_LOOKUP_RULES_PER_COMMAND ? count - done : VEXA_MAX_LOOKUP_RULES_PER_COMMAND;
        const int status =
            vexa_aq_sw_rules(hw, rules + done * VEXA_SW_RULE_LOOKUP_SIZE, (uint16_t)(n * VEXA_SW_RULE_LOOKUP_SIZE),
                             (uint8_t)n, VEXA_AQC_ADD_SW_RULES);
        if (status != VEXA_SUCCESS) {
            _vexa_take_back_rules(hw, rules, 0, done);
            return status;
        }
        done += n;
    }
    return VEXA_SUCCESS;
}

// Works in two passes. The first checks every element, installs multicast addresses at once and
// counts the unicast ones; the second sends all unicast rules together and then creates their
// entries. An error in the first pass returns before any unicast rule is sent, but multicast rules
// installed up to then stay.
int _vexa_add_mac_list(vexa_hw* hw, vexa_switch_info* sw, uint8_t lport, vexa_list_node* list, uint16_t direction) {
    vexa_sw_recipe* recipe = _vexa_recipe(sw, VEXA_SW_LKUP_MAC);
    if (hw == nullptr || list == nullptr || recipe == nullptr) {
        return VEXA_ERR_PARAM;
    }
    uint32_t unicast = 0;
    for (vexa_list_node* n = list->next; n != list; n = n->next) {
        vexa_fltr_list_entry* e = _vexa_element(n);
        e->fltr_info.flag = direction;
        e->status = _vexa_check_mac_element(hw, &e->fltr_info);
        if (e->status != VEXA_SUCCESS) {
            return e->status;
        }
        if (_vexa_is_multicast(e->fltr_info.mac)) {
            // Multicast goes through vexa_install_filter, which lets several VSIs share one
            // address through a list. A unicast address that already has a rule in this direction
            // is refused below instead. The lock is not held here because vexa_install_filter
            // takes it itself.
            e->status = vexa_install_filter(hw, sw, VEXA_SW_LKUP_MAC, lport, &e->fltr_info);
            if (e->status != VEXA_SUCCESS) {
                return e->status;
            }
            continue;
        }
        vexa_acquire_lock(&recipe->filt_rule_lock);
        const bool known = vexa_lookup_rule_entry(&recipe->filt_rules, &e->fltr_info) != nullptr;
        vexa_release_lock(&recipe->filt_rule_lock);
        if (known) {
            e->status = VEXA_ERR_ALREADY_EXISTS;
            return e->status;
        }
        ++unicast;
    }
    if (unicast == 0) {
        return VEXA_SUCCESS;
    }
    auto* rules = static_cast<uint8_t*>(vexa_heap_alloc_array(hw, unicast, VEXA_SW_RULE_LOOKUP_SIZE));
    if (rules == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    // The slot advances for unicast elements only, in list order. The loop that reads the rule ids
    // back must walk the same way, or entries would get the ids of other rules.
    uint32_t slot = 0;
    for (vexa_list_node* n = list->next; n != list; n = n->next) {
        vexa_fltr_list_entry* e = _vexa_element(n);
        if (!_vexa_is_multicast(e->fltr_info.mac)) {
            (void)vexa_build_lookup_rule(hw, &e->fltr_info, rules + slot++ * VEXA_SW_RULE_LOOKUP_SIZE,
                                         VEXA_AQC_ADD_SW_RULES);
        }
    }
    int status = _vexa_send_rule_chunks(hw, rules, unicast);
    slot = 0;
    vexa_acquire_lock(&recipe->filt_rule_lock);
    for (vexa_list_node* n = list->next; status == VEXA_SUCCESS && n != list; n = n->next) {
        vexa_fltr_list_entry* e = _vexa_element(n);
        if (_vexa_is_multicast(e->fltr_info.mac)) {
            continue;
        }
        e->fltr_info.fltr_act = VEXA_FWD_TO_VSI;
        // The firmware has filled in the id of each rule in its own slot, so the buffer has to
        // live until this loop is done.
        e->fltr_info.fltr_rule_id = vexa_le16(rules + slot++ * VEXA_SW_RULE_LOOKUP_SIZE + 12);
        vexa_fltr_mgmt_list_entry* entry = _vexa_new_entry(hw, &e->fltr_info);
        if (entry == nullptr) {
            // The rules still without an entry go from the firmware again.
            _vexa_take_back_rules(hw, rules, slot - 1, unicast);
            status = VEXA_ERR_NO_MEMORY;
            break;
        }
        vexa_list_push_front(&entry->list_entry, &recipe->filt_rules);
        e->status = VEXA_SUCCESS;
    }
    vexa_release_lock(&recipe->filt_rule_lock);
    vexa_heap_free(hw, rules);
    return status;
}

// Adds each element of the lookup types accepted, on the element's recipe.
int _vexa_add_list(vexa_hw* hw, vexa_switch_info* sw, uint8_t lport, vexa_list_node* list, uint32_t type_a,
                   uint32_t type_b, bool transmit) {
    if (hw == nullptr || list == nullptr || sw == nullptr) {
        return VEXA_ERR_PARAM;
    }
    // Stops at the first element that fails and leaves its error in the element's status. Elements
    // before it stay installed, and those after it are not touched.
    for (vexa_list_node* n = list->next; n != list; n = n->next) {
        vexa_fltr_list_entry* e = _vexa_element(n);
        vexa_fltr_info* f = &e->fltr_info;
        if (f->lkup_type != type_a && f->lkup_type != type_b) {
            e->status = VEXA_ERR_PARAM;
            return e->status;
        }
        // Ethertype filters come with transmit false and keep the direction the caller set; the
        // other users of this method get the transmit flag.
        if (transmit) {
            f->flag = VEXA_FLTR_TX;
        }
        // VLAN rules need their own path because they forward to lists that several rules may
        // share.
        e->status = f->lkup_type == VEXA_SW_LKUP_VLAN ? vexa_install_vlan_filter(hw, sw, f)
                                                      : vexa_install_filter(hw, sw, f->lkup_type, lport, f);
        if (e->status != VEXA_SUCCESS) {
            return e->status;
        }
    }
    return VEXA_SUCCESS;
}

// Removes each element of the lookup types accepted from the element's recipe.
int _vexa_remove_list(vexa_hw* hw, vexa_switch_info* sw, vexa_list_node* list, uint32_t type_a, uint32_t type_b) {
    if (hw == nullptr || list == nullptr || sw == nullptr) {
        return VEXA_ERR_PARAM;
    }
    // The list belongs to the caller and is only read here. Uninstalling frees the rule's entry,
    // not this element, so stepping on from n stays valid.
    for (vexa_list_node* n = list->next; n != list; n = n->next) {
        vexa_fltr_list_entry* e = _vexa_element(n);
        vexa_fltr_info* f = &e->fltr_info;
        if (f->lkup_type != type_a && f->lkup_type != type_b) {
            e->status = VEXA_ERR_PARAM;
            return e->status;
        }
        if (f->lkup_type == VEXA_SW_LKUP_MAC && !_vexa_is_multicast(f->mac)) {
            // A unicast MAC is removed only for a VSI its rule forwards to (directly or through
            // its list) in the direction the rule has.
            vexa_sw_recipe* recipe = _vexa_recipe(sw, VEXA_SW_LKUP_MAC);
            const uint16_t number = vexa_vsi_number_of_handle(hw, f->vsi_handle);
            vexa_fltr_mgmt_list_entry* entry = vexa_lookup_rule_entry(&recipe->filt_rules, f);
            // A list rule is checked by handle in its map. A direct rule is checked by comparing
            // the low 10 bits of its forward id with the VSI's hardware number. Without this check
            // a caller could remove the rule of another VSI that has the same address.
            const bool forwards = entry != nullptr && (entry->fltr_info.fltr_act == VEXA_FWD_TO_VSI_LIST
                                                           ? vexa_vsi_map_has(entry->vsi_list_info, f->vsi_handle)
                                                           : (entry->fltr_info.fwd_id & VEXA_FWD_VSI_MASK) == number);
            if (!forwards) {
                e->status = VEXA_ERR_DOES_NOT_EXIST;
                return e->status;
            }
        }
        e->status = vexa_uninstall_filter(hw, sw, f->lkup_type, f);
        if (e->status != VEXA_SUCCESS) {
            return e->status;
        }
    }
    return VEXA_SUCCESS;
}

}  // namespace

int vexa_add_mac_filters(vexa_hw* hw, vexa_list_node* list) {
    // The null test has to come first, because vexa_port0_lport reads hw without checking it.
    return hw == nullptr ? VEXA_ERR_PARAM
                         : _vexa_add_mac_list(hw, vexa_port0_switch_info(hw), vexa_port0_lport(hw), list, VEXA_FLTR_TX);
}
int vexa_add_mac_filters_dir(vexa_hw* hw, vexa_list_node* list, uint16_t direction) {
    return hw == nullptr ? VEXA_ERR_PARAM
                         : _vexa_add_mac_list(hw, vexa_port0_switch_info(hw), vexa_port0_lport(hw), list, direction);
}
int vexa_add_mac_filters_port(vexa_hw* hw, vexa_list_node* list, uint8_t lport) {
    // An unknown port gives a null record, which _vexa_add_mac_list reports as VEXA_ERR_PARAM. The
    // other port variants behave the same way.
    return _vexa_add_mac_list(hw, vexa_find_switch_info(hw, lport), lport, list, VEXA_FLTR_TX);
}
int vexa_add_vlan_filters(vexa_hw* hw, vexa_list_node* list) {
    return hw == nullptr ? VEXA_ERR_PARAM
                         : _vexa_add_list(hw, vexa_port0_switch_info(hw), vexa_port0_lport(hw), list, VEXA_SW_LKUP_VLAN,
                                          VEXA_SW_LKUP_VLAN, true);
}
int vexa_add_vlan_filters_port(vexa_hw* hw, vexa_list_node* list, uint8_t lport) {
    return _vexa_add_list(hw, vexa_find_switch_info(hw, lport), lport, list, VEXA_SW_LKUP_VLAN, VEXA_SW_LKUP_VLAN,
                          true);
}
int vexa_add_mac_vlan_filters(vexa_hw* hw, vexa_list_node* list) {
    return hw == nullptr ? VEXA_ERR_PARAM
                         : _vexa_add_list(hw, vexa_port0_switch_info(hw), vexa_port0_lport(hw), list,
                                          VEXA_SW_LKUP_MAC_VLAN, VEXA_SW_LKUP_MAC_VLAN, true);
}
int vexa_add_mac_vlan_filters_port(vexa_hw* hw, vexa_list_node* list, uint8_t lport) {
    return _vexa_add_list(hw, vexa_find_switch_info(hw, lport), lport, list, VEXA_SW_LKUP_MAC_VLAN,
                          VEXA_SW_LKUP_MAC_VLAN, true);
}
int vexa_add_ethertype_filters(vexa_hw* hw, vexa_list_node* list) {
    // Accepts both ethertype lookups in one list, with or without a MAC. Each element goes to the
    // recipe of its own type and keeps its own direction flag.
    return hw == nullptr ? VEXA_ERR_PARAM
                         : _vexa_add_list(hw, vexa_port0_switch_info(hw), vexa_port0_lport(hw), list,
                                          VEXA_SW_LKUP_ETHERTYPE, VEXA_SW_LKUP_ETHERTYPE_MAC, false);
}
int vexa_add_ethertype_filters_port(vexa_hw* hw, vexa_list_node* list, uint8_t lport) {
    return _vexa_add_list(hw, vexa_find_switch_info(hw, lport), lport, list, VEXA_SW_LKUP_ETHERTYPE,
                          VEXA_SW_LKUP_ETHERTYPE_MAC, false);
}
int vexa_remove_mac_filters(vexa_hw* hw, vexa_list_node* list) {
    // Needs no null test on hw: vexa_port0_switch_info gives null for it and _vexa_remove_list
    // refuses it.
    return _vexa_remove_list(hw, vexa_port0_switch_info(hw), list, VEXA_SW_LKUP_MAC, VEXA_SW_LKUP_MAC);
}
int vexa_remove_mac_filters_port(vexa_hw* hw, vexa_list_node* list, uint8_t lport) {
    return _vexa_remove_list(hw, vexa_find_switch_info(hw, lport), list, VEXA_SW_LKUP_MAC, VEXA_SW_LKUP_MAC);
}
int vexa_remove_vlan_filters(vexa_hw* hw, vexa_list_node* list) {
    return _vexa_remove_list(hw, vexa_port0_switch_info(hw), list, VEXA_SW_LKUP_VLAN, VEXA_SW_LKUP_VLAN);
}
int vexa_remove_vlan_filters_port(vexa_hw* hw, vexa_list_node* list, uint8_t lport) {
    return _vexa_remove_list(hw, vexa_find_switch_info(hw, lport), list, VEXA_SW_LKUP_VLAN, VEXA_SW_LKUP_VLAN);
}
int vexa_remove_mac_vlan_filters(vexa_hw* hw, vexa_list_node* list) {
    return _vexa_remove_list(hw, vexa_port0_switch_info(hw), list, VEXA_SW_LKUP_MAC_VLAN, VEXA_SW_LKUP_MAC_VLAN);
}
int vexa_remove_mac_vlan_filters_port(vexa_hw* hw, vexa_list_node* list, uint8_t lport) {
    return _vexa_remove_list(hw, vexa_find_switch_info(hw, lport), list, VEXA_SW_LKUP_MAC_VLAN, VEXA_SW_LKUP_MAC_VLAN);
}
int vexa_remove_ethertype_filters(vexa_hw* hw, vexa_list_node* list) {
    return _vexa_remove_list(hw, vexa_port0_switch_info(hw), list, VEXA_SW_LKUP_ETHERTYPE, VEXA_SW_LKUP_ETHERTYPE_MAC);
}
int vexa_remove_ethertype_filters_port(vexa_hw* hw, vexa_list_node* list, uint8_t lport) {
    return _vexa_remove_list(hw, vexa_find_switch_info(hw, lport), list, VEXA_SW_LKUP_ETHERTYPE,
                             VEXA_SW_LKUP_ETHERTYPE_MAC);
}

void vexa_free_fltr_list(vexa_hw* hw, vexa_list_node* list) {
    // A head that is still zeroed has a null next and counts as empty. The node pointer is passed
    // to the heap as the element, so list_entry must be the element's first member, and the
    // elements must come from vexa_heap_alloc.
    while (list->next != nullptr && !vexa_list_is_empty(list)) {
        vexa_list_node* node = list->next;
        vexa_list_unlink(node);
        vexa_heap_free(hw, node);
    }
}

namespace {

void _vexa_remove_vsi_filters(vexa_hw* hw, vexa_switch_info* sw, uint16_t handle) {
    if (hw == nullptr || sw == nullptr || sw->recp_list == nullptr || !vexa_vsi_handle_valid(hw, handle)) {
        return;
    }
    for (const uint32_t type : VEXA_REMOVAL_ORDER) {
        vexa_sw_recipe* recipe = _vexa_recipe(sw, type);
        // The matching filters are copied under the lock and removed after it is released. Removal
        // takes the same lock and frees entries, so doing it during the walk would lock twice and
        // step through freed memory.
        vexa_list_node copies;
        vexa_init_list_head(&copies);
        vexa_acquire_lock(&recipe->filt_rule_lock);
        for (vexa_list_node* n = recipe->filt_rules.next; n != &recipe->filt_rules; n = n->next) {
            vexa_fltr_mgmt_list_entry* entry = _vexa_entry(n);
            if (!_vexa_uses_vsi(entry, handle)) {
                continue;
            }
            auto* copy = static_cast<vexa_fltr_list_entry*>(vexa_heap_alloc(hw, sizeof(vexa_fltr_list_entry)));
            if (copy == nullptr) {
                break;
            }
            memset(copy, 0, sizeof(*copy));
            copy->fltr_info = entry->fltr_info;
            // A list rule's filter may name another of its VSIs, so the copy is given the handle
            // being removed and its hardware number. The direction and lookup data stay as they
            // are, so that the copy finds its rule again.
            copy->fltr_info.vsi_handle = handle;
            _vexa_set_vsi_number(hw, &copy->fltr_info);
            vexa_list_append(&copy->list_entry, &copies);
        }
        vexa_release_lock(&recipe->filt_rule_lock);
        switch (type) {
        case VEXA_SW_LKUP_ETHERTYPE:
        case VEXA_SW_LKUP_ETHERTYPE_MAC:
            (void)_vexa_remove_list(hw, sw, &copies, VEXA_SW_LKUP_ETHERTYPE, VEXA_SW_LKUP_ETHERTYPE_MAC);
            break;
        case VEXA_SW_LKUP_MAC:
        case VEXA_SW_LKUP_MAC_VLAN:
        case VEXA_SW_LKUP_VLAN: (void)_vexa_remove_list(hw, sw, &copies, type, type); break;
        default:
            // Promiscuous rules go from their own recipe on every device.
            (void)vexa_remove_promisc_list(hw, sw, type, &copies);
            break;
        }
        // The copies are freed whatever the removal returned; they are separate from the rules'
        // entries.
        vexa_free_fltr_list(hw, &copies);
    }
}

}  // namespace

void vexa_remove_vsi_fltr_rule(vexa_hw* hw, uint16_t handle) {
    _vexa_remove_vsi_filters(hw, vexa_port0_switch_info(hw), handle);
}

void vexa_remove_vsi_filters_port(vexa_hw* hw, uint16_t handle, uint8_t lport) {
    _vexa_remove_vsi_filters(hw, vexa_find_switch_info(hw, lport), handle);
}

int vexa_update_unicast_tx_rules(vexa_hw* hw, uint8_t port_index) {
    if (hw == nullptr || hw->switch_info == nullptr || port_index >= VEXA_MAX_PORTS) {
        return VEXA_ERR_PARAM;
    }
    auto* records = static_cast<vexa_switch_info*>(hw->switch_info);
    // Outside qrkm_mode there is a single record, so port_index is only checked for its range and
    // then has no effect.
    vexa_sw_recipe* recipe = _vexa_recipe(hw->qrkm_mode ? &records[port_index] : records, VEXA_SW_LKUP_MAC);
    if (recipe == nullptr) {
        return VEXA_ERR_PARAM;
    }
    int status = VEXA_SUCCESS;
    vexa_acquire_lock(&recipe->filt_rule_lock);
    for (vexa_list_node* n = recipe->filt_rules.next; n != &recipe->filt_rules; n = n->next) {
        vexa_fltr_info* f = &_vexa_entry(n)->fltr_info;
        // The comparison takes in each forward action up to the queue group, so it depends on the
        // numeric order of the action constants. Multicast and receive-only rules are passed over.
        if ((f->flag & VEXA_FLTR_TX) != 0 && !_vexa_is_multicast(f->mac) && f->fltr_act <= VEXA_FWD_TO_QGRP) {
            // Sends the rule again from the stored filter, which stays unchanged. The first
            // failure ends the walk; rules updated before it are not reverted.
            status = vexa_update_lookup_rule(hw, f);
            if (status != VEXA_SUCCESS) {
                break;
            }
        }
    }
    vexa_release_lock(&recipe->filt_rule_lock);
    return status;
}
