// Switch, filter, statistics and bandwidth commands of the 40-gigabit adapter that no caller in
// this system uses, kept with the layouts the firmware expects.
#pragma once

#include <cstdint>

#include "selk_commands.h"
#include "selk_type.h"

constexpr uint16_t SELK_AQC_ADD_STATISTICS = 0x0201;
constexpr uint16_t SELK_AQC_REMOVE_STATISTICS = 0x0202;
constexpr uint16_t SELK_AQC_GET_SWITCH_RESOURCE_ALLOC = 0x0204;
constexpr uint16_t SELK_AQC_SET_SWITCH_CONFIG = 0x0205;
constexpr uint16_t SELK_AQC_ADD_PORT_VIRTUALIZER = 0x0220;
constexpr uint16_t SELK_AQC_ADD_VLAN = 0x0252;
constexpr uint16_t SELK_AQC_REMOVE_VLAN = 0x0253;
constexpr uint16_t SELK_AQC_ADD_CONTROL_PACKET_FILTER = 0x025A;
constexpr uint16_t SELK_AQC_REMOVE_CONTROL_PACKET_FILTER = 0x025B;
constexpr uint16_t SELK_AQC_ADD_MIRROR_RULE = 0x0260;
constexpr uint16_t SELK_AQC_DELETE_MIRROR_RULE = 0x0261;
constexpr uint16_t SELK_AQC_VSI_BW_LIMIT = 0x0400;
constexpr uint16_t SELK_AQC_ELEMENT_BW_LIMIT = 0x0410;
constexpr uint32_t SELK_SWITCH_RESOURCE_ELEMENT_SIZE = 16;
constexpr uint32_t SELK_VLAN_ELEMENT_SIZE = 8;
constexpr uint32_t SELK_CLOUD_FILTER_BIG_SIZE = 128;
constexpr uint16_t SELK_ETHERTYPE_FLOW_CONTROL = 0x8808;
constexpr uint16_t SELK_CONTROL_FILTER_DROP_TX = 0x000B;

// Statistics of a switch element: the index is required (-5 without it or with SEID 0).
selk_status selk_aq_add_statistics(selk_hw* hw, uint16_t seid, uint16_t vlan, uint16_t* stat_index,
                                   selk_asq_cmd_details* details);
selk_status selk_aq_remove_statistics(selk_hw* hw, uint16_t seid, uint16_t vlan, uint16_t stat_index,
                                      selk_asq_cmd_details* details);
// Switch resources: `count` 16-byte entries received; entries_out the number the firmware used.
selk_status selk_aq_get_switch_resource_alloc(selk_hw* hw, uint8_t* entries_out, void* buffer, uint16_t count,
                                              selk_asq_cmd_details* details);
// With capability bit 1 the record's switch tag, first tag and second tag go along.
selk_status selk_aq_set_switch_config(selk_hw* hw, uint16_t flags, uint16_t valid_flags, uint8_t mode,
                                      selk_asq_cmd_details* details);
selk_status selk_aq_add_port_virtualizer(selk_hw* hw, uint16_t flags, uint16_t mac_seid, uint16_t vsi_seid,
                                         uint16_t* pv_seid, selk_asq_cmd_details* details);
// VLAN elements of 8 bytes each.
selk_status selk_aq_add_vlan(selk_hw* hw, uint16_t seid, void* elements, uint8_t count, selk_asq_cmd_details* details);
selk_status selk_aq_remove_vlan(selk_hw* hw, uint16_t seid, void* elements, uint8_t count,
                                selk_asq_cmd_details* details);
// Further forms of the promiscuous command (SEID at 20 in all).
selk_status selk_aq_set_default_vsi(selk_hw* hw, uint16_t seid, selk_asq_cmd_details* details);
selk_status selk_aq_clear_default_vsi(selk_hw* hw, uint16_t seid, selk_asq_cmd_details* details);
selk_status selk_aq_set_vsi_full_promiscuous(selk_hw* hw, uint16_t seid, bool set, selk_asq_cmd_details* details);
selk_status selk_aq_set_vsi_vlan_promiscuous(selk_hw* hw, uint16_t seid, bool enable, selk_asq_cmd_details* details);
selk_status selk_aq_set_vsi_unicast_promiscuous_on_vlan(selk_hw* hw, uint16_t seid, bool enable, uint16_t vlan,
                                                        selk_asq_cmd_details* details);
selk_status selk_aq_set_vsi_multicast_promiscuous_on_vlan(selk_hw* hw, uint16_t seid, bool enable, uint16_t vlan,
                                                          selk_asq_cmd_details* details);
selk_status selk_aq_set_vsi_broadcast_on_vlan(selk_hw* hw, uint16_t seid, bool enable, uint16_t vlan,
                                              selk_asq_cmd_details* details);
// Control-packet filters: the 8 answer bytes at 16 come back as one value (optional).
selk_status selk_aq_add_rem_control_packet_filter(selk_hw* hw, const uint8_t* mac, uint16_t ethertype, uint16_t flags,
                                                  uint16_t vsi_seid, uint16_t queue, bool is_add, uint64_t* stats,
                                                  selk_asq_cmd_details* details);
void selk_add_filter_to_drop_tx_flow_control_frames(selk_hw* hw, uint16_t seid);
// The add and remove MAC/VLAN commands with the firmware's return code passed out.
selk_status selk_aq_add_mac_vlan_filters_status(selk_hw* hw, uint16_t vsi_seid, selk_macvlan_element* elements,
                                                uint16_t count, uint32_t* last_status);
selk_status selk_aq_remove_mac_vlan_filters_status(selk_hw* hw, uint16_t vsi_seid, selk_macvlan_element* elements,
                                                   uint16_t count, uint32_t* last_status);
// Cloud filters of 128 bytes (byte 20 = 1); tenant ids of tunnel type 2 are shifted as for 64.
selk_status selk_aq_add_cloud_filters_big(selk_hw* hw, uint16_t seid, uint8_t* filters128, uint8_t count);
selk_status selk_aq_remove_cloud_filters_big(selk_hw* hw, uint16_t seid, uint8_t* filters128, uint8_t count);
// Mirror rules: entries of 2 bytes; on success or firmware code 16 the rule id and counters.
selk_status selk_aq_add_mirror_rule(selk_hw* hw, uint16_t seid, uint16_t rule_type, uint16_t destination,
                                    uint16_t count, uint16_t* entries, uint16_t* rule_id, uint16_t* rules_used,
                                    uint16_t* rules_free, selk_asq_cmd_details* details);
selk_status selk_aq_delete_mirror_rule(selk_hw* hw, uint16_t seid, uint16_t rule_type, uint16_t rule_id, uint16_t count,
                                       uint16_t* entries, uint16_t* rules_used, uint16_t* rules_free,
                                       selk_asq_cmd_details* details);
// Bandwidth limits of a VSI (0x0400) or a switch element (0x0410).
selk_status selk_aq_config_bw_limit(selk_hw* hw, uint16_t opcode, uint16_t seid, uint16_t credit, uint8_t max_credit,
                                    selk_asq_cmd_details* details);
// Scheduler buffers: opcodes 0x0406, 0x0407, 0x0413-0x0417 send the buffer, 0x0408, 0x040A,
// 0x0418-0x041A receive it; any other opcode gives -5.
selk_status selk_aq_tx_sched_cmd(selk_hw* hw, uint16_t seid, void* buffer, uint16_t size, uint16_t opcode,
                                 selk_asq_cmd_details* details);
