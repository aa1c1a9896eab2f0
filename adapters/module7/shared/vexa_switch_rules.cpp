// Switch rules and VSI lists of the 100-gigabit embedded switch (vexa_switch_rules.h).
#include "vexa_switch_rules.h"

#include <cstring>

#include "vexa_common.h"
#include "vexa_controlq.h"
#include "vexa_osdep.h"
#include "vexa_switch_vsi.h"

namespace {

constexpr uint16_t VEXA_RULE_LKUP_RX = 0;
constexpr uint16_t VEXA_RULE_LKUP_TX = 1;
constexpr uint16_t VEXA_RULE_VSI_LIST_SET = 3;
constexpr uint16_t VEXA_RULE_VSI_LIST_CLEAR = 4;
constexpr uint16_t VEXA_RULE_PRUNE_LIST_SET = 5;
constexpr uint16_t VEXA_RULE_PRUNE_LIST_CLEAR = 6;
constexpr uint32_t VEXA_RULE_HDR = 16;
constexpr uint32_t VEXA_ACT_QUEUE = 1u << 0;
constexpr uint32_t VEXA_ACT_VLAN = 0x18002;
constexpr uint32_t VEXA_ACT_LB_EN = 1u << 2;
constexpr uint32_t VEXA_ACT_LAN_EN = 1u << 3;
constexpr uint32_t VEXA_ACT_ID_SHIFT = 4;
constexpr uint32_t VEXA_ACT_VSI_MASK = 0x3FF;
constexpr uint32_t VEXA_ACT_QUEUE_MASK = 0x7FF;
constexpr uint32_t VEXA_ACT_TO_LIST = 1u << 14;
constexpr uint32_t VEXA_ACT_QGRP_SHIFT = 15;
constexpr uint32_t VEXA_ACT_FWD = 1u << 17;
constexpr uint32_t VEXA_ACT_DROP = 0x60000;
constexpr uint16_t VEXA_MAX_VLAN_ID = 4095;
constexpr uint8_t VEXA_HDR_TEMPLATE[16] = {0x02, 0, 0, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0x81, 0x00, 0x00, 0x00};

void _vexa_put_be16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

bool _vexa_lan_en_type(uint32_t lkup) {
    return lkup == VEXA_SW_LKUP_ETHERTYPE || lkup == VEXA_SW_LKUP_PROMISC || lkup == VEXA_SW_LKUP_VLAN ||
           lkup == VEXA_SW_LKUP_DFLT || lkup == VEXA_SW_LKUP_ETHERTYPE_MAC || lkup == VEXA_SW_LKUP_PROMISC_VLAN;
}

uint8_t _vexa_highest_bit(uint8_t v) {
    uint8_t bit = 0;
    while (v > 1) {
        v >>= 1;
        ++bit;
    }
    return bit;
}

}  // namespace

int vexa_aq_sw_rules(vexa_hw* hw, void* rules, uint16_t length, uint8_t count, uint16_t opcode) {
    vexa_trace(hw, "%s\n", "vexa_aq_sw_rules");
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, opcode);
    desc.flags |= VEXA_AQ_FLAG_RD;
    vexa_desc_put16(&desc, 16, count);
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, rules, length, nullptr);
    if (status != VEXA_SUCCESS && opcode != VEXA_AQC_ADD_SW_RULES && hw->adminq.last_fw_status == 2) {
        return VEXA_ERR_DOES_NOT_EXIST;
    }
    return status;
}

bool vexa_build_lookup_rule(vexa_hw* hw, vexa_fltr_info* f, uint8_t* rule, uint16_t opcode) {
    memset(rule, 0, VEXA_SW_RULE_LOOKUP_SIZE);
    uint8_t* header = rule + VEXA_RULE_HDR;
    memcpy(header, VEXA_HDR_TEMPLATE, sizeof(VEXA_HDR_TEMPLATE));
    f->lb_en = 0;
    f->lan_en = 0;
    const bool forwards = f->fltr_act <= VEXA_FWD_TO_QGRP;
    if ((f->flag & VEXA_FLTR_TX) != 0 && forwards) {
        f->lb_en = f->lkup_type != VEXA_SW_LKUP_VLAN ? 1 : 0;
        const bool local = hw->port_info != nullptr && hw->port_info->local_switching != 0;
        const bool multicast = (f->mac[0] & 1) != 0;
        const bool mac_type = f->lkup_type == VEXA_SW_LKUP_MAC || f->lkup_type == VEXA_SW_LKUP_MAC_VLAN;
        if (!local || _vexa_lan_en_type(f->lkup_type) || (mac_type && multicast)) {
            f->lan_en = 1;
        }
    }
    if ((f->flag & VEXA_FLTR_TX_ONLY) != 0) {
        f->lb_en = 0;
        f->lan_en = 1;
    }
    uint32_t act = 0;
    switch (f->fltr_act) {
    case VEXA_FWD_TO_VSI:
    case VEXA_FWD_TO_VSI_LIST:
        act = (uint32_t)(f->fwd_id & VEXA_ACT_VSI_MASK) << VEXA_ACT_ID_SHIFT;
        act |= f->lkup_type == VEXA_SW_LKUP_VLAN ? VEXA_ACT_VLAN : VEXA_ACT_FWD;
        if (f->fltr_act == VEXA_FWD_TO_VSI_LIST) {
            act |= VEXA_ACT_TO_LIST;
        }
        break;
    case VEXA_FWD_TO_Q:
    case VEXA_FWD_TO_QGRP:
        act = VEXA_ACT_QUEUE | (uint32_t)(f->fwd_id & VEXA_ACT_QUEUE_MASK) << VEXA_ACT_ID_SHIFT;
        if (f->fltr_act == VEXA_FWD_TO_QGRP && f->qgrp_size != 0) {
            act |= (uint32_t)_vexa_highest_bit(f->qgrp_size) << VEXA_ACT_QGRP_SHIFT;
        }
        break;
    case VEXA_DROP_PACKET: act = VEXA_ACT_DROP; break;
    default: return false;
    }
    if (f->lb_en != 0) {
        act |= VEXA_ACT_LB_EN;
    }
    if (f->lan_en != 0) {
        act |= VEXA_ACT_LAN_EN;
    }
    vexa_put_le16(rule, (f->flag & VEXA_FLTR_RX) != 0 ? VEXA_RULE_LKUP_RX : VEXA_RULE_LKUP_TX);
    vexa_put_le16(rule + 4, f->use_recipe_id != 0 ? f->recipe_id : (uint16_t)f->lkup_type);
    vexa_put_le16(rule + 6, f->src);
    vexa_put_le32(rule + 8, act);
    bool vlan = false;
    switch (f->lkup_type) {
    case VEXA_SW_LKUP_ETHERTYPE: _vexa_put_be16(header + 12, f->ethertype); break;
    case VEXA_SW_LKUP_ETHERTYPE_MAC:
        _vexa_put_be16(header + 12, f->ethertype);
        memcpy(header, f->mac, sizeof(f->mac));
        break;
    case VEXA_SW_LKUP_MAC:
    case VEXA_SW_LKUP_PROMISC: memcpy(header, f->mac, sizeof(f->mac)); break;
    case VEXA_SW_LKUP_MAC_VLAN:
    case VEXA_SW_LKUP_PROMISC_VLAN:
        memcpy(header, f->mac, sizeof(f->mac));
        vlan = true;
        break;
    case VEXA_SW_LKUP_VLAN: vlan = true; break;
    default: break;
    }
    if (vlan && f->vlan_id <= VEXA_MAX_VLAN_ID) {
        _vexa_put_be16(header + 14, f->vlan_id);
        if (f->lkup_type == VEXA_SW_LKUP_VLAN) {
            _vexa_put_be16(header + 12, f->tpid_valid != 0 ? f->vlan_tpid : VEXA_TPID_VLAN);
        }
    }
    vexa_put_le16(rule + 14, opcode == VEXA_AQC_UPDATE_SW_RULES ? 0 : (uint16_t)VEXA_SW_RULE_HEADER_LEN);
    return true;
}

int vexa_add_lookup_rule(vexa_hw* hw, vexa_fltr_info* filter) {
    uint8_t rule[VEXA_SW_RULE_LOOKUP_SIZE];
    if (!vexa_build_lookup_rule(hw, filter, rule, VEXA_AQC_ADD_SW_RULES)) {
        return VEXA_ERR_PARAM;
    }
    const int status = vexa_aq_sw_rules(hw, rule, sizeof(rule), 1, VEXA_AQC_ADD_SW_RULES);
    if (status == VEXA_SUCCESS) {
        filter->fltr_rule_id = vexa_le16(rule + 12);
    }
    return status;
}

int vexa_update_lookup_rule(vexa_hw* hw, vexa_fltr_info* filter) {
    uint8_t rule[VEXA_SW_RULE_LOOKUP_SIZE];
    if (!vexa_build_lookup_rule(hw, filter, rule, VEXA_AQC_UPDATE_SW_RULES)) {
        return VEXA_ERR_PARAM;
    }
    vexa_put_le16(rule + 12, filter->fltr_rule_id);
    return vexa_aq_sw_rules(hw, rule, sizeof(rule), 1, VEXA_AQC_UPDATE_SW_RULES);
}

int vexa_remove_rule(vexa_hw* hw, uint16_t rule_id) {
    uint8_t element[VEXA_SW_RULE_REMOVE_SIZE] = {};
    vexa_put_le16(element + 12, rule_id);
    return vexa_aq_sw_rules(hw, element, sizeof(element), 1, VEXA_AQC_REMOVE_SW_RULES);
}

namespace {

bool _vexa_list_type_ok(uint32_t lkup) { return lkup < VEXA_SW_LKUP_LAST + 1 && lkup != 6 && lkup != 7; }

bool _vexa_pruning(uint32_t lkup) { return lkup == VEXA_SW_LKUP_VLAN || lkup == VEXA_SW_LKUP_LPORT_PRUNE; }

}  // namespace

int vexa_alloc_free_vsi_list_res(vexa_hw* hw, uint16_t* list_id, uint32_t lkup_type, uint16_t opcode) {
    if (list_id == nullptr || !_vexa_list_type_ok(lkup_type)) {
        return VEXA_ERR_PARAM;
    }
    uint8_t element[6] = {};
    vexa_put_le16(element, _vexa_pruning(lkup_type) ? VEXA_SW_RES_VSI_LIST_PRUNE : VEXA_SW_RES_VSI_LIST);
    vexa_put_le16(element + 2, 1);
    if (opcode == VEXA_AQC_FREE_RES) {
        vexa_put_le16(element + 4, *list_id);
    }
    const int status = vexa_aq_alloc_free_res(hw, 1, element, sizeof(element), opcode);
    if (status == VEXA_SUCCESS && opcode == VEXA_AQC_ALLOC_RES) {
        *list_id = vexa_le16(element + 4);
    }
    return status;
}

int vexa_send_vsi_list_rule(vexa_hw* hw, const uint16_t* handles, uint16_t count, uint16_t list_id, bool remove,
                            uint16_t opcode, uint32_t lkup_type) {
    if (handles == nullptr || count == 0 || !_vexa_list_type_ok(lkup_type)) {
        return VEXA_ERR_PARAM;
    }
    for (uint16_t i = 0; i < count; ++i) {
        if (!vexa_vsi_handle_valid(hw, handles[i])) {
            return VEXA_ERR_PARAM;
        }
    }
    uint16_t type = remove ? VEXA_RULE_VSI_LIST_CLEAR : VEXA_RULE_VSI_LIST_SET;
    if (_vexa_pruning(lkup_type)) {
        type = remove ? VEXA_RULE_PRUNE_LIST_CLEAR : VEXA_RULE_PRUNE_LIST_SET;
    }
    const uint32_t size = 8u + 2u * count;
    auto* rule = static_cast<uint8_t*>(vexa_heap_alloc(hw, size));
    if (rule == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    memset(rule, 0, size);
    vexa_put_le16(rule, type);
    vexa_put_le16(rule + 4, list_id);
    vexa_put_le16(rule + 6, count);
    for (uint16_t i = 0; i < count; ++i) {
        vexa_put_le16(rule + 8 + 2 * i, vexa_vsi_number_of_handle(hw, handles[i]));
    }
    const int status = vexa_aq_sw_rules(hw, rule, (uint16_t)size, 1, opcode);
    vexa_heap_free(hw, rule);
    return status;
}
