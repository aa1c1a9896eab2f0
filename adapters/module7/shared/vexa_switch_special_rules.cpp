// Promiscuous and default-VSI rules of the 100-gigabit switch (vexa_switch_special_rules.h).
#include "vexa_switch_special_rules.h"

#include <cstring>

#include "vexa_ddp.h"
#include "vexa_osdep.h"
#include "vexa_switch_vsi.h"

namespace {

constexpr uint32_t VEXA_PROMISC_VLAN_BOTH = VEXA_PROMISC_VLAN_RX | VEXA_PROMISC_VLAN_TX;
constexpr uint32_t VEXA_HIGHEST_PROMISC_BIT = 8;
constexpr uint8_t VEXA_MAC_BROADCAST[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint8_t VEXA_MAC_UNICAST_KIND[6] = {0x02, 0, 0, 0, 0, 0};
constexpr uint8_t VEXA_MAC_MULTICAST_KIND[6] = {0x03, 0, 0, 0, 0, 0};

vexa_fltr_mgmt_list_entry* _vexa_entry(vexa_list_node* node) {
    return reinterpret_cast<vexa_fltr_mgmt_list_entry*>(node);
}

bool _vexa_rule_of_vsi(const vexa_fltr_mgmt_list_entry* e, uint16_t handle) {
    if (e->fltr_info.fltr_act == VEXA_FWD_TO_VSI) {
        return e->fltr_info.vsi_handle == handle;
    }
    return e->fltr_info.fltr_act == VEXA_FWD_TO_VSI_LIST && vexa_vsi_map_has(e->vsi_list_info, handle);
}

int _vexa_get_promisc(vexa_hw* hw, vexa_switch_info* sw, uint32_t recipe_id, uint16_t handle, uint32_t* mask,
                      uint16_t* vlan) {
    if (hw == nullptr || mask == nullptr || vlan == nullptr || !vexa_vsi_handle_valid(hw, handle) || sw == nullptr ||
        sw->recp_list == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_sw_recipe* recipe = &sw->recp_list[recipe_id];
    *mask = 0;
    *vlan = 0;
    vexa_acquire_lock(&recipe->filt_rule_lock);
    for (vexa_list_node* n = recipe->filt_rules.next; n != &recipe->filt_rules; n = n->next) {
        if (_vexa_rule_of_vsi(_vexa_entry(n), handle)) {
            *mask |= vexa_promisc_bits_of_rule(&_vexa_entry(n)->fltr_info) & VEXA_PROMISC_ALL;
        }
    }
    vexa_release_lock(&recipe->filt_rule_lock);
    return VEXA_SUCCESS;
}

uint32_t _vexa_promisc_recipe(uint32_t mask) {
    return (mask & VEXA_PROMISC_VLAN_BOTH) == VEXA_PROMISC_VLAN_BOTH ? VEXA_SW_LKUP_PROMISC_VLAN : VEXA_SW_LKUP_PROMISC;
}

int _vexa_set_vsi_promisc(vexa_hw* hw, uint16_t handle, uint32_t mask, uint16_t vlan, uint8_t lport,
                          vexa_switch_info* sw) {
    vexa_trace(hw, "%s\n", "_vexa_set_vsi_promisc");
    if (!vexa_vsi_handle_valid(hw, handle) || sw == nullptr) {
        return VEXA_ERR_PARAM;
    }
    const uint16_t number = vexa_vsi_number_of_handle(hw, handle);
    const uint32_t recipe = _vexa_promisc_recipe(mask);
    // One filter record for every pass: a pass without a packet kind keeps the MAC the pass
    // before left in it.
    vexa_fltr_info f = {};
    if (recipe == VEXA_SW_LKUP_PROMISC_VLAN) {
        f.vlan_id = vlan;
    }
    while (mask != 0) {
        if ((mask & ((1u << (VEXA_HIGHEST_PROMISC_BIT + 1)) - 1)) == 0) {
            return VEXA_SUCCESS;  // only bits above the highest promiscuous bit are left
        }
        enum Kind { None, Unicast, Multicast, Broadcast } kind = None;
        uint16_t direction = VEXA_FLTR_RX;
        struct Pick {
            uint32_t bit;
            Kind kind;
            uint16_t direction;
        };
        static const Pick kPicks[] = {
            {VEXA_PROMISC_UCAST_RX, Unicast, VEXA_FLTR_RX},        {VEXA_PROMISC_UCAST_TX, Unicast, VEXA_FLTR_TX},
            {VEXA_PROMISC_MCAST_RX, Multicast, VEXA_FLTR_RX},      {VEXA_PROMISC_MCAST_TX, Multicast, VEXA_FLTR_TX},
            {VEXA_PROMISC_BCAST_RX, Broadcast, VEXA_FLTR_RX},      {VEXA_PROMISC_BCAST_TX, Broadcast, VEXA_FLTR_TX},
            {VEXA_PROMISC_UCAST_RX_LB, Unicast, VEXA_FLTR_TX_ONLY}};
        for (const Pick& p : kPicks) {
            if ((mask & p.bit) != 0) {
                mask &= ~p.bit;
                kind = p.kind;
                direction = p.direction;
                break;
            }
        }
        if ((mask & VEXA_PROMISC_VLAN_RX) != 0) {
            mask &= ~VEXA_PROMISC_VLAN_RX;
        } else if ((mask & VEXA_PROMISC_VLAN_TX) != 0) {
            mask &= ~VEXA_PROMISC_VLAN_TX;
            direction = VEXA_FLTR_TX;
        }
        f.lkup_type = recipe;
        f.fltr_act = VEXA_FWD_TO_VSI;
        f.vsi_handle = handle;
        f.fwd_id = number;
        if (kind == Broadcast) {
            memcpy(f.mac, VEXA_MAC_BROADCAST, 6);
        } else if (kind == Unicast) {
            memcpy(f.mac, VEXA_MAC_UNICAST_KIND, 6);
        } else if (kind == Multicast) {
            memcpy(f.mac, VEXA_MAC_MULTICAST_KIND, 6);
        }
        f.flag = direction;
        f.src_id = direction == VEXA_FLTR_RX ? VEXA_SRC_ID_LPORT : VEXA_SRC_ID_VSI;
        f.src = direction == VEXA_FLTR_RX ? lport : number;
        const int status = vexa_install_filter(hw, sw, recipe, lport, &f);
        if (status != VEXA_SUCCESS) {
            return status;
        }
    }
    return VEXA_SUCCESS;
}

int _vexa_clear_vsi_promisc(vexa_hw* hw, uint16_t handle, uint32_t mask, uint16_t vlan, vexa_switch_info* sw) {
    if (hw == nullptr || !vexa_vsi_handle_valid(hw, handle) || sw == nullptr || sw->recp_list == nullptr) {
        return VEXA_ERR_PARAM;
    }
    const uint32_t recipe_id = _vexa_promisc_recipe(mask);
    vexa_sw_recipe* recipe = &sw->recp_list[recipe_id];
    vexa_list_node copies;
    vexa_init_list_head(&copies);
    int status = VEXA_SUCCESS;
    vexa_acquire_lock(&recipe->filt_rule_lock);
    for (vexa_list_node* n = recipe->filt_rules.next; n != &recipe->filt_rules; n = n->next) {
        const vexa_fltr_mgmt_list_entry* e = _vexa_entry(n);
        if (!_vexa_rule_of_vsi(e, handle) || (recipe_id == VEXA_SW_LKUP_PROMISC_VLAN && e->fltr_info.vlan_id != vlan)) {
            continue;
        }
        const uint32_t bits = vexa_promisc_bits_of_rule(&e->fltr_info) & VEXA_PROMISC_ALL;
        if ((bits & ~mask) != 0) {
            continue;
        }
        auto* copy = static_cast<vexa_fltr_list_entry*>(vexa_heap_alloc(hw, sizeof(vexa_fltr_list_entry)));
        if (copy == nullptr) {
            status = VEXA_ERR_NO_MEMORY;
            break;
        }
        memset(copy, 0, sizeof(*copy));
        copy->fltr_info = e->fltr_info;
        copy->fltr_info.vsi_handle = handle;
        vexa_list_append(&copy->list_entry, &copies);
    }
    vexa_release_lock(&recipe->filt_rule_lock);
    if (status == VEXA_SUCCESS) {
        status = vexa_remove_promisc_list(hw, sw, recipe_id, &copies);
    }
    vexa_free_fltr_list(hw, &copies);
    return status;
}

vexa_switch_info* _vexa_switch_of_port(vexa_hw* hw, vexa_port_info* port) {
    if (hw == nullptr || port == nullptr) {
        return nullptr;
    }
    return hw->qrkm_mode ? vexa_find_switch_info(hw, port->lport) : vexa_port0_switch_info(hw);
}

}  // namespace

uint32_t vexa_promisc_bits_of_rule(const vexa_fltr_info* f) {
    const bool broadcast = f->mac[0] == 0xFF && f->mac[1] == 0xFF;
    const bool multicast = (f->mac[0] & 1) != 0;
    uint32_t bits = 0;
    if (f->flag == VEXA_FLTR_TX) {
        bits = broadcast ? VEXA_PROMISC_BCAST_TX : multicast ? VEXA_PROMISC_MCAST_TX : VEXA_PROMISC_UCAST_TX;
        if (f->vlan_id != 0) {
            bits |= VEXA_PROMISC_VLAN_TX;
        }
    } else {
        bits = broadcast                      ? VEXA_PROMISC_BCAST_RX
               : multicast                    ? VEXA_PROMISC_MCAST_RX
               : f->flag == VEXA_FLTR_TX_ONLY ? VEXA_PROMISC_UCAST_RX_LB
                                              : VEXA_PROMISC_UCAST_RX;
        if (f->vlan_id != 0) {
            bits |= VEXA_PROMISC_VLAN_RX;
        }
    }
    return bits;
}

int vexa_get_vsi_promisc(vexa_hw* hw, uint16_t handle, uint32_t* mask, uint16_t* vlan) {
    return _vexa_get_promisc(hw, vexa_port0_switch_info(hw), VEXA_SW_LKUP_PROMISC, handle, mask, vlan);
}
int vexa_get_vsi_promisc_port(vexa_hw* hw, uint16_t handle, uint32_t* mask, uint16_t* vlan, uint8_t lport) {
    return _vexa_get_promisc(hw, vexa_find_switch_info(hw, lport), VEXA_SW_LKUP_PROMISC, handle, mask, vlan);
}
int vexa_read_vsi_vlan_promisc(vexa_hw* hw, uint16_t handle, uint32_t* mask, uint16_t* vlan) {
    return _vexa_get_promisc(hw, vexa_port0_switch_info(hw), VEXA_SW_LKUP_PROMISC_VLAN, handle, mask, vlan);
}
int vexa_read_vsi_vlan_promisc_port(vexa_hw* hw, uint16_t handle, uint32_t* mask, uint16_t* vlan, uint8_t lport) {
    return _vexa_get_promisc(hw, vexa_find_switch_info(hw, lport), VEXA_SW_LKUP_PROMISC_VLAN, handle, mask, vlan);
}

int vexa_set_vsi_promisc(vexa_hw* hw, uint16_t handle, uint32_t mask, uint16_t vlan) {
    if (hw == nullptr) {
        return VEXA_ERR_PARAM;
    }
    return _vexa_set_vsi_promisc(hw, handle, mask, vlan, vexa_port0_lport(hw), vexa_port0_switch_info(hw));
}
int vexa_set_vsi_promisc_port(vexa_hw* hw, uint16_t handle, uint32_t mask, uint16_t vlan, uint8_t lport) {
    if (hw == nullptr) {
        return VEXA_ERR_PARAM;
    }
    return _vexa_set_vsi_promisc(hw, handle, mask, vlan, lport, vexa_find_switch_info(hw, lport));
}
int vexa_clear_vsi_promisc(vexa_hw* hw, uint16_t handle, uint32_t mask, uint16_t vlan) {
    return _vexa_clear_vsi_promisc(hw, handle, mask, vlan, vexa_port0_switch_info(hw));
}
int vexa_clear_vsi_promisc_port(vexa_hw* hw, uint16_t handle, uint32_t mask, uint16_t vlan, uint8_t lport) {
    return _vexa_clear_vsi_promisc(hw, handle, mask, vlan, vexa_find_switch_info(hw, lport));
}

int vexa_remove_promisc_list(vexa_hw* hw, vexa_switch_info* sw, uint32_t recipe_id, vexa_list_node* list) {
    for (vexa_list_node* n = list->next; n != list; n = n->next) {
        vexa_fltr_list_entry* e = reinterpret_cast<vexa_fltr_list_entry*>(n);
        e->status = vexa_uninstall_filter(hw, sw, recipe_id, &e->fltr_info);
        if (e->status != VEXA_SUCCESS) {
            return e->status;
        }
    }
    return VEXA_SUCCESS;
}

int vexa_cfg_dflt_vsi(vexa_hw* hw, vexa_port_info* port, uint16_t handle, bool set, uint16_t direction) {
    if (hw == nullptr || port == nullptr || !vexa_vsi_handle_valid(hw, handle)) {
        return VEXA_ERR_PARAM;
    }
    vexa_switch_info* sw = _vexa_switch_of_port(hw, port);
    if (sw == nullptr) {
        return VEXA_ERR_PARAM;
    }
    const uint16_t number = vexa_vsi_number_of_handle(hw, handle);
    vexa_fltr_info f = {};
    f.lkup_type = VEXA_SW_LKUP_DFLT;
    f.fltr_act = VEXA_FWD_TO_VSI;
    f.flag = direction;
    f.vsi_handle = handle;
    f.fwd_id = number;
    if ((direction & VEXA_FLTR_RX) != 0) {
        f.src_id = VEXA_SRC_ID_LPORT;
        f.src = port->lport;
    } else {
        f.src_id = VEXA_SRC_ID_VSI;
        f.src = number;
    }
    return set ? vexa_install_filter(hw, sw, VEXA_SW_LKUP_DFLT, port->lport, &f)
               : vexa_uninstall_filter(hw, sw, VEXA_SW_LKUP_DFLT, &f);
}

bool vexa_is_default_vsi(vexa_hw* hw, vexa_port_info* port, uint16_t handle, uint8_t* any) {
    vexa_switch_info* sw = _vexa_switch_of_port(hw, port);
    if (sw == nullptr || sw->recp_list == nullptr) {
        return false;
    }
    vexa_sw_recipe* recipe = &sw->recp_list[VEXA_SW_LKUP_DFLT];
    bool found = false;
    vexa_acquire_lock(&recipe->filt_rule_lock);
    if (any != nullptr) {
        *any = vexa_list_is_empty(&recipe->filt_rules) ? 0 : 1;
    }
    for (vexa_list_node* n = recipe->filt_rules.next; n != &recipe->filt_rules && !found; n = n->next) {
        found = _vexa_rule_of_vsi(_vexa_entry(n), handle);
    }
    vexa_release_lock(&recipe->filt_rule_lock);
    return found;
}

// ---- VLAN promiscuous: the promiscuous bits for every VLAN of the VSI ---------------------------
namespace {

int _vexa_apply_vlan_promisc(vexa_hw* hw, uint16_t handle, uint32_t mask, bool remove, uint8_t lport,
                             vexa_switch_info* sw) {
    if (hw == nullptr || !vexa_vsi_handle_valid(hw, handle) || sw == nullptr || sw->recp_list == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_sw_recipe* recipe = &sw->recp_list[VEXA_SW_LKUP_VLAN];
    vexa_list_node vlans;
    vexa_init_list_head(&vlans);
    int status = VEXA_SUCCESS;
    vexa_acquire_lock(&recipe->filt_rule_lock);
    for (vexa_list_node* n = recipe->filt_rules.next; n != &recipe->filt_rules; n = n->next) {
        if (!_vexa_rule_of_vsi(_vexa_entry(n), handle)) {
            continue;
        }
        auto* copy = static_cast<vexa_fltr_list_entry*>(vexa_heap_alloc(hw, sizeof(vexa_fltr_list_entry)));
        if (copy == nullptr) {
            status = VEXA_ERR_NO_MEMORY;
            break;
        }
        memset(copy, 0, sizeof(*copy));
        copy->fltr_info = _vexa_entry(n)->fltr_info;
        vexa_list_append(&copy->list_entry, &vlans);
    }
    vexa_release_lock(&recipe->filt_rule_lock);
    const bool dvm = vexa_is_dvm_enabled(hw);
    for (vexa_list_node* n = vlans.next; n != &vlans && status == VEXA_SUCCESS; n = n->next) {
        const vexa_fltr_info& v = reinterpret_cast<vexa_fltr_list_entry*>(n)->fltr_info;
        if (dvm && v.vlan_tpid == 0) {
            continue;
        }
        status = remove ? _vexa_clear_vsi_promisc(hw, handle, mask, v.vlan_id, sw)
                        : _vexa_set_vsi_promisc(hw, handle, mask, v.vlan_id, lport, sw);
        if (status == VEXA_ERR_ALREADY_EXISTS) {
            status = VEXA_SUCCESS;  // the VLAN had the bits already
        }
    }
    vexa_free_fltr_list(hw, &vlans);
    return status;
}

}  // namespace

int vexa_apply_vlan_promisc(vexa_hw* hw, uint16_t handle, uint32_t mask, bool remove) {
    if (hw == nullptr) {
        return VEXA_ERR_PARAM;
    }
    return _vexa_apply_vlan_promisc(hw, handle, mask, remove, vexa_port0_lport(hw), vexa_port0_switch_info(hw));
}

int vexa_apply_vlan_promisc_port(vexa_hw* hw, uint16_t handle, uint32_t mask, bool remove, uint8_t lport) {
    if (hw == nullptr) {
        return VEXA_ERR_PARAM;
    }
    return _vexa_apply_vlan_promisc(hw, handle, mask, remove, lport, vexa_find_switch_info(hw, lport));
}
