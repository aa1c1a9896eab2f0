// Marker and counter actions on MAC rules of the 100-gigabit switch (a large action the MAC
// rule points to), and the logical-port pruning rule (lookup type 10) with its pruning VSI list.
#pragma once

#include <cstdint>

#include "vexa_switch_filters.h"
#include "vexa_type.h"

constexpr uint16_t VEXA_SW_RES_COUNTER = 0x0001;
// The large-action resource type by action count 1..4.
constexpr uint16_t VEXA_SW_RES_LG_ACT[4] = {0x000A, 0x000B, 0x000C, 0x000C};
constexpr uint16_t VEXA_SW_RULE_LG_ACT = 2;

// Allocates a large action for 1..4 actions (-1 for another count).
int vexa_alloc_large_action_res(vexa_hw* hw, uint16_t* index, uint16_t actions);
int vexa_free_large_action_res(vexa_hw* hw, uint16_t index, uint16_t actions);
int vexa_counter_alloc(vexa_hw* hw, uint16_t* counter);
int vexa_counter_free(vexa_hw* hw, uint16_t counter);

// Points the MAC rule of the entry at a new large action: forward, then the marker.
int vexa_add_marker_action(vexa_hw* hw, vexa_fltr_mgmt_list_entry* entry, uint16_t marker_id, uint16_t lg_act_idx);
// Adds the MAC (transmit) with a marker or with a counter; a MAC that was added here goes again
// on a later failure, and the counter and large action allocated for it are freed.
int vexa_add_mac_with_marker(vexa_hw* hw, vexa_fltr_info* filter, uint16_t marker_id);
int vexa_add_counted_mac(vexa_hw* hw, vexa_fltr_info* filter);

// The port's pruning rule: -5 for a null port record; nothing when there is one already (add)
// or none (remove).
int vexa_add_lport_prune_rule(vexa_hw* hw, vexa_port_info* port);
int vexa_remove_lport_prune_rule(vexa_hw* hw, vexa_port_info* port);
// Sets or clears the VSI in the port's pruning list: -12 when the port has no pruning rule.
int vexa_add_vsi_to_lport_prune(vexa_hw* hw, uint16_t handle, vexa_port_info* port);
int vexa_remove_vsi_from_lport_prune(vexa_hw* hw, uint16_t handle, vexa_port_info* port);
