// Advanced switch rules of the 100-gigabit family: a rule names the headers to match (lookup
// elements) and an action; the words to match become one recipe, or a chain of sub-recipes
// with a root, programmed into the firmware and mapped to the package's profiles that hold
// those words, and the rule is added with a sample packet carrying the match values as its
// header. All of it works on port 0's switch information.
//
// Status codes: -1 invalid parameter or no match, -2 action combination not supported, -11 no
// memory, -12 wrong configuration, -13 out of range, -14 already exists, -15 does not exist,
// -17 limit (words, sub-recipes, result indexes).
#pragma once

#include <cstdint>

#include "vexa_switch_adv_samples.h"
#include "vexa_switch_info.h"
#include "vexa_type.h"

constexpr uint16_t VEXA_ADV_NO_RECIPE = 64;           // what a failed recipe search gives
constexpr uint32_t VEXA_ADV_WORDS_PER_RECIPE = 4;     // lookup words of one sub-recipe
constexpr uint32_t VEXA_ADV_MAX_CHAIN = 4;            // sub-recipes one chain may join
constexpr uint32_t VEXA_ADV_RESULT_INDEXES = 48;      // result indexes 0..47
constexpr uint16_t VEXA_RES_TYPE_RECIPE_SHARED = 0xC005;  // a share of a named recipe

// The ids an added rule is known by.
struct vexa_adv_rule_ids {
    uint16_t rid;       // root recipe
    uint16_t rule_id;
    uint16_t vsi_handle;
};

// The words of the lookups (and the metadata words of the rule) into `ext`.
int vexa_fill_lookup_words(const vexa_adv_lkup_elem* lkups, uint16_t count, vexa_lkup_ext* ext);
int vexa_append_metadata_words(vexa_hw* hw, const vexa_adv_rule_info* rinfo, vexa_lkup_ext* ext);
// The first recipe of port 0 holding exactly the record's words, VEXA_ADV_NO_RECIPE when none.
uint16_t vexa_match_recipe(vexa_hw* hw, const vexa_lkup_ext* ext);
// Finds or programs the recipe (chain) for the lookups; its root id into `rid`.
int vexa_build_recipe_chain(vexa_hw* hw, const vexa_adv_lkup_elem* lkups, uint16_t count,
                            const vexa_adv_rule_info* rinfo, uint16_t* rid);

int vexa_install_adv_rule(vexa_hw* hw, const vexa_adv_lkup_elem* lkups, uint16_t count, vexa_adv_rule_info* rinfo,
                          vexa_adv_rule_ids* added);
int vexa_uninstall_adv_rule(vexa_hw* hw, const vexa_adv_lkup_elem* lkups, uint16_t count,
                            const vexa_adv_rule_info* rinfo);
int vexa_uninstall_adv_rule_by_id(vexa_hw* hw, const vexa_adv_rule_ids* ids);
int vexa_uninstall_adv_rules_of_vsi(vexa_hw* hw, uint16_t vsi_handle);

// The rule of the recipe with the same lookups, direction, tunnel type and TPID, or null.
vexa_rule_entry* vexa_lookup_adv_rule(vexa_sw_recipe* recipe, const vexa_adv_lkup_elem* lkups, uint16_t count,
                                      const vexa_adv_rule_info* rinfo);
int vexa_adv_add_vsi_to_list(vexa_hw* hw, vexa_rule_entry* entry, const vexa_adv_rule_info* rinfo);
int vexa_adv_remove_vsi_from_list(vexa_hw* hw, vexa_rule_entry* entry, uint16_t vsi_handle);

// Forgets the process-wide profile-to-recipe maps (they are read again from the firmware).
void vexa_reset_recipe_profile_maps();
