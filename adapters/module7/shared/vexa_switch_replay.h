// Replay of the 100-gigabit switch's rules from the software rule lists (after the firmware lost
// them), and the freeing of rule lists.
#pragma once

#include <cstdint>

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
