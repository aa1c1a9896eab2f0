// Filter bookkeeping of the 100-gigabit embedded switch: per port and per recipe, the software
// list of the rules programmed into the firmware, so that a rule is found again by its lookup
// data, several VSIs share one rule through a VSI list (the rule turns into a list rule as a
// second VSI joins and back as the last but one leaves), and every rule of a VSI can be
// removed. The lists of MAC, MAC VLAN, VLAN and ethertype filters callers pass are added and
// removed element by element, each element getting its own status.
//
// Status codes: -1 invalid parameter, -2 action combination not supported, -11 no memory,
// -12 wrong configuration, -13 out of range, -14 already exists, -15 does not exist.
#pragma once

#include <cstdint>

#include "vexa_switch_info.h"
#include "vexa_switch_rules.h"
#include "vexa_type.h"

constexpr uint64_t VEXA_DBG_SW = 0x2000;  // the switch code's trace mask
constexpr uint16_t VEXA_INVAL_LG_ACT_INDEX = 0xFFFF;
constexpr uint16_t VEXA_INVAL_SW_MARKER_ID = 0xFFFF;
constexpr uint8_t VEXA_INVAL_COUNTER_ID = 0xFF;
// Unicast MAC rules sent in one add command at the most.
constexpr uint32_t VEXA_MAX_LOOKUP_RULES_PER_COMMAND = 128;

// One programmed rule of a recipe's rule list.
struct vexa_fltr_mgmt_list_entry {
    vexa_list_node list_entry;               // first: the switch record's release frees the entry by it
    vexa_vsi_list_map_entry* vsi_list_info;  // none while the rule forwards to one VSI
    uint16_t vsi_count;                      // VSIs that use the rule
    uint16_t lg_act_idx;
    uint16_t sw_marker_id;
    vexa_fltr_info fltr_info;  // the rule as programmed
    uint8_t counter_index;
};

// An element of a caller's filter list.
struct vexa_fltr_list_entry {
    vexa_list_node list_entry;
    int status;  // the element's own result
    vexa_fltr_info fltr_info;
};

// ---- Records ---------------------------------------------------------------------------------
// Port 0's switch record, or the record of the port with the logical port number (null when
// there is none).
vexa_switch_info* vexa_port0_switch_info(vexa_hw* hw);
vexa_switch_info* vexa_find_switch_info(vexa_hw* hw, uint8_t lport);
// The logical port number of port 0.
uint8_t vexa_port0_lport(const vexa_hw* hw);

bool vexa_vsi_map_has(const vexa_vsi_list_map_entry* map, uint16_t handle);
// The first handle of the map, VEXA_MAX_VSI when it holds none.
uint16_t vexa_vsi_map_first(const vexa_vsi_list_map_entry* map);

// ---- VSI lists ------------------------------------------------------------------------------
// Allocates a VSI-list resource and sets the handles' VSIs in it (0x02A0).
int vexa_new_vsi_list(vexa_hw* hw, const uint16_t* handles, uint16_t count, uint16_t* list_id, uint32_t lkup_type);
// A map with the handles, the list id and reference count 1 at the head of the record's list.
vexa_vsi_list_map_entry* vexa_new_vsi_list_map(vexa_hw* hw, vexa_switch_info* sw, const uint16_t* handles,
                                               uint16_t count, uint16_t list_id);
// Among the recipe's rules used by one VSI (any rule of an advanced recipe), the first whose
// map holds the handle.
vexa_vsi_list_map_entry* vexa_find_vsi_list_of_vsi(vexa_sw_recipe* recipe, uint16_t handle, uint16_t* list_id);

// ---- One rule ---------------------------------------------------------------------------------
// The first entry whose lookup data and direction equal the filter's.
vexa_fltr_mgmt_list_entry* vexa_lookup_rule_entry(vexa_list_node* rules, const vexa_fltr_info* filter);
// Adds a new rule (0x02A0) and its entry; the firmware's rule index goes into the filter.
int vexa_program_new_rule(vexa_hw* hw, vexa_sw_recipe* recipe, vexa_fltr_info* filter,
                          vexa_fltr_mgmt_list_entry** created);
// Lets the filter's VSI share an existing rule.
int vexa_add_vsi_to_rule_list(vexa_hw* hw, vexa_switch_info* sw, vexa_fltr_mgmt_list_entry* entry,
                              const vexa_fltr_info* filter);
// Adds the filter to the recipe (every lookup type but VLAN): a new rule, or the VSI joins the
// rule with the same lookup data and direction.
int vexa_install_filter(vexa_hw* hw, vexa_switch_info* sw, uint32_t recipe_id, uint8_t lport, vexa_fltr_info* filter);
// Adds a VLAN filter: VLAN rules always forward to a VSI list.
int vexa_install_vlan_filter(vexa_hw* hw, vexa_switch_info* sw, vexa_fltr_info* filter);
// Takes the filter's VSI off its rule of the recipe; the rule goes with its last VSI.
int vexa_uninstall_filter(vexa_hw* hw, vexa_switch_info* sw, uint32_t recipe_id, vexa_fltr_info* filter);

// ---- Filter lists (the first failure ends the walk and is the result) -------------------------
int vexa_add_mac_filters(vexa_hw* hw, vexa_list_node* list);
int vexa_add_mac_filters_dir(vexa_hw* hw, vexa_list_node* list, uint16_t direction);
int vexa_add_mac_filters_port(vexa_hw* hw, vexa_list_node* list, uint8_t lport);
int vexa_add_vlan_filters(vexa_hw* hw, vexa_list_node* list);
int vexa_add_vlan_filters_port(vexa_hw* hw, vexa_list_node* list, uint8_t lport);
int vexa_add_mac_vlan_filters(vexa_hw* hw, vexa_list_node* list);
int vexa_add_mac_vlan_filters_port(vexa_hw* hw, vexa_list_node* list, uint8_t lport);
int vexa_add_ethertype_filters(vexa_hw* hw, vexa_list_node* list);
int vexa_add_ethertype_filters_port(vexa_hw* hw, vexa_list_node* list, uint8_t lport);
int vexa_remove_mac_filters(vexa_hw* hw, vexa_list_node* list);
int vexa_remove_mac_filters_port(vexa_hw* hw, vexa_list_node* list, uint8_t lport);
int vexa_remove_vlan_filters(vexa_hw* hw, vexa_list_node* list);
int vexa_remove_vlan_filters_port(vexa_hw* hw, vexa_list_node* list, uint8_t lport);
int vexa_remove_mac_vlan_filters(vexa_hw* hw, vexa_list_node* list);
int vexa_remove_mac_vlan_filters_port(vexa_hw* hw, vexa_list_node* list, uint8_t lport);
int vexa_remove_ethertype_filters(vexa_hw* hw, vexa_list_node* list);
int vexa_remove_ethertype_filters_port(vexa_hw* hw, vexa_list_node* list, uint8_t lport);

// Removes every filter of a VSI, lookup type by lookup type (MAC, MAC VLAN, promiscuous, VLAN,
// ethertype, ethertype MAC, promiscuous VLAN); the results are not kept.
void vexa_remove_vsi_fltr_rule(vexa_hw* hw, uint16_t handle);
void vexa_remove_vsi_filters_port(vexa_hw* hw, uint16_t handle, uint8_t lport);
// Re-sends (0x02A1) every transmit rule of a unicast MAC that forwards to a VSI, a list or
// queues, on the port's MAC recipe.
int vexa_update_unicast_tx_rules(vexa_hw* hw, uint8_t port_index);

// Frees a caller's (or a temporary) filter list.
void vexa_free_fltr_list(vexa_hw* hw, vexa_list_node* list);
