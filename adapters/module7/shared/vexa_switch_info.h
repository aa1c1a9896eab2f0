// Switch information records of the 100-gigabit shared code: one record for the function,
// or one per logical port (0-20) on QRKM devices, each with its VSI-list map and the rule
// lists of its 64 recipes. `vexa_hw.switch_info` points at the single record or at the array.
#pragma once

#include <cstdint>

#include "vexa_type.h"

constexpr uint32_t VEXA_MAX_NUM_RECIPES = 64;

// One entry of a VSI-list map: the VSI handles of one VSI-list resource, and how many rules
// forward to the list.
constexpr uint32_t VEXA_VSI_MAP_WORDS = VEXA_MAX_VSI / 64;
struct vexa_vsi_list_map_entry {
    vexa_list_node list_entry;
    uint64_t vsi_map[VEXA_VSI_MAP_WORDS];
    uint16_t vsi_list_id;
    uint16_t ref_cnt;
};

// One rule of a recipe; advanced recipes also own the rule's lookup data.
struct vexa_rule_entry {
    vexa_list_node list_entry;
    void* lkups;
    uint16_t lkups_cnt;
};

struct vexa_sw_recipe {
    vexa_list_node filt_rules;
    vexa_list_node replay_rules;  // the rule list the replay preparation took aside
    vexa_lock filt_rule_lock;  // around every walk and change of the rule list
    uint8_t adv_rule;
    uint8_t is_root;
    void* root_buf;
};

struct vexa_switch_info {
    vexa_list_node vsi_list_map_head;
    uint32_t vsi_list_count;
    vexa_sw_recipe* recp_list;  // VEXA_MAX_NUM_RECIPES records; null while not initialised
    uint8_t lport;
};

int vexa_init_port_switch_info(vexa_hw* hw);
void vexa_free_port_switch_info(vexa_hw* hw, vexa_switch_info* sw);
void vexa_free_switch_info(vexa_hw* hw);
