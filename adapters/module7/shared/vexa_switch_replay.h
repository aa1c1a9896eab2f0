// Replay of the 100-gigabit switch's rules from the software rule lists (after the firmware lost
// them): all of port 0's rules at once, or VSI by VSI from the replay lists that the replay
// preparation filled; and the freeing of rule and replay lists.
#pragma once

#include <cstdint>

#include "vexa_switch_info.h"
#include "vexa_type.h"

// Re-adds every rule of port 0's recipes: each rule list is taken aside and its rules added
// again (a rule shared by several VSIs once per VSI, in ascending handle order). The first
// failure ends the replay and is the result; the rules taken aside are freed either way.
int vexa_reprogram_all_rules(vexa_hw* hw);

// Frees the entries of a simple (filter) or an advanced rule list; the list ends empty.
void vexa_free_rule_list(vexa_hw* hw, vexa_list_node* list);
void vexa_free_adv_rule_list(vexa_hw* hw, vexa_list_node* list);
// Frees the rule lists of port 0's recipes; a recipe left without rules is no longer advanced.
void vexa_free_all_rule_lists(vexa_hw* hw);

// The replay preparation's part for the rules: the port's old replay lists are freed and each
// recipe's rule list becomes its replay list (the rule lists fill again as rules are re-added).
void vexa_move_rules_to_replay(vexa_hw* hw, vexa_switch_info* sw);
// Re-adds, from the replay lists of the port's switch information (QRKM: the port record's
// logical port, -1 when it has none), the rules that belong to the VSI of `handle`: those that
// forward to it alone (outside the VLAN recipe) or whose VSI map holds it, each as a rule for
// that VSI with its current VSI number; an advanced recipe's rules of the VSI are added again
// through their recipe (read back from the firmware, or programmed anew when it lost them). The
// replay lists keep their entries; the first failure is the result.
int vexa_reprogram_vsi_rules(vexa_hw* hw, vexa_port_info* pi, uint16_t handle);
// Frees every entry of the 64 replay lists of one switch information, or of every port's.
void vexa_free_port_replay_rules(vexa_hw* hw, vexa_switch_info* sw);
void vexa_free_all_replay_rules(vexa_hw* hw);
