// Switch rules of the 100-gigabit embedded switch: the rule buffers of the add, update and
// remove switch-rule commands (0x02A0-0x02A2), the lookup rule filled from a filter, VSI
// lists (their resources and the rules that set and clear their VSIs), and the adding and
// removing of one rule.
#pragma once

#include <cstdint>

#include "vexa_type.h"

constexpr uint16_t VEXA_AQC_ADD_SW_RULES = 0x02A0;
constexpr uint16_t VEXA_AQC_UPDATE_SW_RULES = 0x02A1;
constexpr uint16_t VEXA_AQC_REMOVE_SW_RULES = 0x02A2;
constexpr uint32_t VEXA_SW_RULE_LOOKUP_SIZE = 32;
constexpr uint32_t VEXA_SW_RULE_REMOVE_SIZE = 16;
constexpr uint32_t VEXA_SW_RULE_HEADER_LEN = 16;
constexpr uint16_t VEXA_SW_RES_VSI_LIST = 0x0003;
constexpr uint16_t VEXA_SW_RES_VSI_LIST_PRUNE = 0x0004;
constexpr uint16_t VEXA_TPID_VLAN = 0x8100;  // the VLAN TPID a rule assumes without its own

enum vexa_sw_lkup_type : uint32_t {
    VEXA_SW_LKUP_ETHERTYPE = 0,
    VEXA_SW_LKUP_MAC = 1,
    VEXA_SW_LKUP_MAC_VLAN = 2,
    VEXA_SW_LKUP_PROMISC = 3,
    VEXA_SW_LKUP_VLAN = 4,
    VEXA_SW_LKUP_DFLT = 5,
    VEXA_SW_LKUP_ETHERTYPE_MAC = 8,
    VEXA_SW_LKUP_PROMISC_VLAN = 9,
    VEXA_SW_LKUP_LPORT_PRUNE = 10,
    VEXA_SW_LKUP_LAST = 11,
};

enum vexa_sw_fltr_act : uint32_t {
    VEXA_FWD_TO_VSI = 0,
    VEXA_FWD_TO_VSI_LIST = 1,
    VEXA_FWD_TO_Q = 2,
    VEXA_FWD_TO_QGRP = 3,
    VEXA_DROP_PACKET = 4,
};

constexpr uint16_t VEXA_FLTR_RX = 0x1;
constexpr uint16_t VEXA_FLTR_TX = 0x2;
constexpr uint16_t VEXA_FLTR_TX_ONLY = 0x4;
constexpr uint32_t VEXA_SRC_ID_VSI = 1;
constexpr uint32_t VEXA_SRC_ID_LPORT = 3;

struct vexa_fltr_info {
    uint32_t lkup_type;
    uint32_t fltr_act;
    uint16_t fltr_rule_id;
    uint16_t flag;
    uint16_t src;
    uint32_t src_id;
    // Lookup data by type: MAC (6 bytes) then VLAN id; VLAN: id, TPID, TPID-valid;
    // ethertype: the ethertype, then for ethertype MAC the MAC.
    uint8_t mac[6];
    uint16_t vlan_id;
    uint16_t vlan_tpid;
    uint8_t tpid_valid;
    uint16_t ethertype;
    uint16_t fwd_id;
    uint16_t vsi_handle;
    uint8_t qgrp_size;
    uint8_t lb_en;
    uint8_t lan_en;
    uint16_t recipe_id;     // the rule's recipe when use_recipe_id is set
    uint8_t use_recipe_id;  // clear: the recipe is the lookup type
};

int vexa_aq_sw_rules(vexa_hw* hw, void* rules, uint16_t length, uint8_t count, uint16_t opcode);
// Fills a 32-byte lookup rule for the opcode; false for an action the rule cannot carry.
bool vexa_build_lookup_rule(vexa_hw* hw, vexa_fltr_info* filter, uint8_t* rule, uint16_t opcode);
// Adds one lookup rule forwarding as the filter says; the firmware's rule index goes into
// the filter.
int vexa_add_lookup_rule(vexa_hw* hw, vexa_fltr_info* filter);
// Changes a rule's forwarding to what the filter now says.
int vexa_update_lookup_rule(vexa_hw* hw, vexa_fltr_info* filter);
int vexa_remove_rule(vexa_hw* hw, uint16_t rule_id);
// Allocates (0x0208) or frees (0x0209) a VSI-list resource for the lookup type.
int vexa_alloc_free_vsi_list_res(vexa_hw* hw, uint16_t* list_id, uint32_t lkup_type, uint16_t opcode);
// Sets or clears the VSIs of the handles in a VSI list.
int vexa_send_vsi_list_rule(vexa_hw* hw, const uint16_t* handles, uint16_t count, uint16_t list_id, bool remove,
                            uint16_t opcode, uint32_t lkup_type);
