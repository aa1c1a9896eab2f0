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

// ---- Advanced rules: header words of the loaded package matched through recipes ----------
constexpr uint32_t VEXA_ADV_MAX_WORDS = 20;      // words one rule may match
constexpr uint32_t VEXA_ADV_HDR_BYTES = 40;      // header values of one lookup element
constexpr uint32_t VEXA_SW_PROFILES = 256;       // profiles the switch's recipes map to

// One header of an advanced rule: its protocol type, the header's values as they stand in the
// frame (network byte order), and one mask per 16-bit header word (non-zero: the word is matched).
struct vexa_adv_lkup_elem {
    uint32_t type;
    uint8_t h_u[VEXA_ADV_HDR_BYTES];
    uint16_t m_u[VEXA_ADV_MAX_WORDS];
};

// What an advanced rule does with the frames it matches.
struct vexa_adv_rule_info {
    uint32_t tun_type;
    uint16_t src_vsi;
    uint16_t flags_dir;  // bit 1: transmit
    uint32_t fltr_act;   // vexa_sw_fltr_act; forward-to-list only through a VSI list
    uint16_t fwd_id;     // VSI number, queue, queue group or VSI list id
    uint16_t vsi_handle;
    uint8_t qgrp_size;
    uint8_t priority;
    uint8_t rx;          // matches received frames
    uint8_t tun_md;      // adds the metadata word of tunnel type 1
    uint16_t rule_id;    // the firmware's rule index, filled on add
    uint16_t tpid;       // matched in double VLAN mode when not 0
    uint32_t act_override;  // bits 2 and 3 replace the loopback and LAN bits
    uint8_t act_override_valid;
};

// A word a recipe matches: the protocol id of its header and its byte offset there.
struct vexa_adv_word {
    uint8_t prot_id;
    uint16_t off;
};

// The words of one request, with their masks, and the ones already placed in sub-recipes.
struct vexa_lkup_ext {
    uint8_t n_val_words;
    uint16_t field_mask[VEXA_ADV_MAX_WORDS];
    vexa_adv_word fv_words[VEXA_ADV_MAX_WORDS];
    uint32_t done;
};

// One rule of a recipe. The switch record's release frees an advanced entry's lookup data.
struct vexa_rule_entry {
    vexa_list_node list_entry;
    vexa_adv_lkup_elem* lkups;
    uint16_t lkups_cnt;
    vexa_adv_rule_info rule_info;
    vexa_vsi_list_map_entry* vsi_list_info;  // none while the rule forwards to one VSI
    uint16_t vsi_count;
};

struct vexa_sw_recipe {
    vexa_list_node filt_rules;
    vexa_list_node replay_rules;  // the rule list the replay preparation took aside
    vexa_lock filt_rule_lock;  // around every walk and change of the rule list
    uint8_t adv_rule;
    uint8_t is_root;
    void* root_buf;  // the recipe's elements as the firmware gave them back
    uint16_t root_buf_count;
    // The recipe as programmed (advanced recipes): made here or read back from the firmware.
    uint8_t recp_created;
    uint8_t chained;
    uint8_t chain_idx;     // its result index in a chain, 0xFF when none
    uint8_t n_grp_count;   // recipes of its chain
    uint8_t priority;
    uint16_t root_rid;
    uint64_t r_bitmap;     // the recipes of its chain
    uint64_t res_idxs;     // result indexes the chain uses
    vexa_lkup_ext lkup_exts;
};

struct vexa_switch_info {
    vexa_list_node vsi_list_map_head;
    uint32_t vsi_list_count;
    vexa_sw_recipe* recp_list;  // VEXA_MAX_NUM_RECIPES records; null while not initialised
    uint8_t lport;
    // Per profile the result indexes still free (bit per field-vector word), filled from the
    // package the first time an advanced rule is added.
    uint64_t prof_res_bm[VEXA_SW_PROFILES];
    uint8_t prof_res_bm_init;
};

int vexa_init_port_switch_info(vexa_hw* hw);
void vexa_free_port_switch_info(vexa_hw* hw, vexa_switch_info* sw);
void vexa_free_switch_info(vexa_hw* hw);
