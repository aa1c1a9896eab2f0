// LLDP and DCB commands of the 40-gigabit adapter that no caller in this system uses.
#pragma once

#include <cstdint>

#include "selk_type.h"

constexpr uint16_t SELK_AQC_SET_DCB_PARAMETERS = 0x0303;
constexpr uint16_t SELK_AQC_LLDP_GET_MIB = 0x0A00;
constexpr uint16_t SELK_AQC_LLDP_MIB_CHANGE_EVENT = 0x0A01;
constexpr uint16_t SELK_AQC_LLDP_ADD_TLV = 0x0A02;
constexpr uint16_t SELK_AQC_LLDP_UPDATE_TLV = 0x0A03;
constexpr uint16_t SELK_AQC_LLDP_DELETE_TLV = 0x0A04;
constexpr uint16_t SELK_AQC_LLDP_START = 0x0A06;
constexpr uint16_t SELK_AQC_GET_CEE_DCB_CONFIG = 0x0A07;
constexpr uint16_t SELK_AQC_LLDP_SET_LOCAL_MIB = 0x0A08;
constexpr uint16_t SELK_AQC_LLDP_STOP_START_DCBX = 0x0A09;
constexpr uint16_t SELK_AQC_LLDP_RESTORE = 0x0A0A;

// Only with capability bit 4 (else -11).
selk_status selk_aq_set_dcb_parameters(selk_hw* hw, bool valid, selk_asq_cmd_details* details);
// The LLDP MIB: size 0 or no buffer -5; local and remote lengths (optional).
selk_status selk_aq_get_lldp_mib(selk_hw* hw, uint8_t bridge_type, uint8_t mib_type, void* buffer, uint16_t size,
                                 uint16_t* local_len, uint16_t* remote_len, selk_asq_cmd_details* details);
selk_status selk_aq_cfg_lldp_mib_change_event(selk_hw* hw, bool enable_update, selk_asq_cmd_details* details);
// TLVs: a length of 0 (and for the update an old or new length or offset of 0) gives -5; the
// resulting MIB length (datalen of the answer) comes back when asked.
selk_status selk_aq_add_lldp_tlv(selk_hw* hw, uint8_t bridge_type, void* buffer, uint16_t size, uint16_t tlv_len,
                                 uint16_t* mib_len, selk_asq_cmd_details* details);
selk_status selk_aq_update_lldp_tlv(selk_hw* hw, uint8_t bridge_type, void* buffer, uint16_t size, uint16_t old_len,
                                    uint16_t new_len, uint16_t offset, uint16_t* mib_len,
                                    selk_asq_cmd_details* details);
selk_status selk_aq_delete_lldp_tlv(selk_hw* hw, uint8_t bridge_type, void* buffer, uint16_t size, uint16_t tlv_len,
                                    uint16_t* mib_len, selk_asq_cmd_details* details);
// Persistence only with capability bit 5 (otherwise logged and sent without it).
selk_status selk_aq_start_lldp(selk_hw* hw, bool persist, selk_asq_cmd_details* details);
selk_status selk_aq_get_cee_dcb_config(selk_hw* hw, void* buffer, uint16_t size, selk_asq_cmd_details* details);
selk_status selk_aq_set_lldp_mib(selk_hw* hw, uint8_t mib_type, void* buffer, uint16_t size,
                                 selk_asq_cmd_details* details);
selk_status selk_aq_start_stop_dcbx(selk_hw* hw, bool start_agent, selk_asq_cmd_details* details);
// Only with capability bit 5 (else -11); bit 0 of the answer byte at 16 comes back.
selk_status selk_aq_restore_lldp(selk_hw* hw, uint8_t* setting, bool restore, selk_asq_cmd_details* details);
