// Data-centre bridging of the 100-gigabit shared code: the LLDP agent's MIB and agent
// commands, the DCB commands, the DCB configuration record with its parse from an LLDP MIB
// and its build into one, the conversion of the firmware's CEE answer and the DCB start-up.
// The DCB records of a port are kept beside its port record (vexa_dcb_port).
#pragma once

#include <cstdint>

#include "vexa_type.h"

constexpr uint16_t VEXA_AQC_READ_LLDP_MIB = 0x0A00;
constexpr uint16_t VEXA_AQC_LLDP_MIB_EVENTS = 0x0A01;
constexpr uint16_t VEXA_AQC_ADD_LLDP_TLV = 0x0A02;
constexpr uint16_t VEXA_AQC_REPLACE_LLDP_TLV = 0x0A03;
constexpr uint16_t VEXA_AQC_DELETE_LLDP_TLV = 0x0A04;
constexpr uint16_t VEXA_AQC_START_LLDP = 0x0A06;
constexpr uint16_t VEXA_AQC_READ_CEE_CONFIG = 0x0A07;
constexpr uint16_t VEXA_AQC_DCBX_AGENT = 0x0A09;
constexpr uint16_t VEXA_AQC_SET_TC_BITMAP = 0x0301;
constexpr uint16_t VEXA_AQC_QUERY_DCB_MODE = 0x0302;
constexpr uint16_t VEXA_AQC_SET_DCB_MODE = 0x0303;
constexpr uint16_t VEXA_AQC_SET_DCB_PARAMS = 0x0306;

constexpr uint32_t VEXA_AQ_RC_ENOENT = 2;           // the firmware has no such entry
constexpr uint32_t VEXA_REG_DCBX_STATUS = 0x83020;  // bits 2:0 the DCBX status
constexpr uint8_t VEXA_DCBX_STATUS_MASK = 0x07;
constexpr uint8_t VEXA_DCBX_STATUS_FIRST_NO_READ = 3;  // statuses from here on: no configuration read
constexpr uint8_t VEXA_DCBX_STATUS_NOT_READY = 7;
constexpr uint8_t VEXA_DCB_STATUS_NO_MIB_EVENTS = 0x08;  // port DCB status bit 3

constexpr uint32_t VEXA_LLDPDU_MAX = 1500;
constexpr uint32_t VEXA_LLDP_ETH_HEADER = 14;  // a MIB read from the firmware starts with it
constexpr uint32_t VEXA_CEE_ANSWER_SIZE = 32;
constexpr uint32_t VEXA_DCB_MAX_TCS = 8;
constexpr uint32_t VEXA_DCB_MAX_APPS = 64;
constexpr uint32_t VEXA_DCB_PRIVATE_TABLE = 64;
constexpr uint8_t VEXA_DCB_MAX_MODE = 2;

constexpr uint8_t VEXA_DCBX_MODE_CEE = 1;
constexpr uint8_t VEXA_DCBX_MODE_IEEE = 2;
constexpr uint8_t VEXA_MIB_TYPE_LOCAL = 0;
constexpr uint8_t VEXA_MIB_TYPE_REMOTE = 1;
constexpr uint8_t VEXA_MIB_TYPE_LOCAL_APP = 2;  // the local MIB set while the APP mode is 1
constexpr uint8_t VEXA_BRIDGE_NEAREST = 0;

constexpr uint8_t VEXA_TSA_STRICT = 0;
constexpr uint8_t VEXA_TSA_ETS = 2;
constexpr uint8_t VEXA_APP_SEL_ETHERTYPE = 1;
constexpr uint8_t VEXA_APP_SEL_TCP = 2;
constexpr uint16_t VEXA_APP_PROT_FCOE = 0x8906;
constexpr uint16_t VEXA_APP_PROT_FIP = 0x8914;
constexpr uint16_t VEXA_APP_PROT_ISCSI = 3260;
constexpr uint16_t VEXA_APP_PROT_ISCSI_ALT = 860;

struct vexa_dcb_ets {
    uint8_t willing;
    uint8_t cbs;  // credit-based shaper
    uint8_t maxtcs;
    uint8_t prio_table[VEXA_DCB_MAX_TCS];  // priority -> traffic class
    uint8_t tcbw_table[VEXA_DCB_MAX_TCS];  // percent per traffic class
    uint8_t tsa_table[VEXA_DCB_MAX_TCS];   // VEXA_TSA_*
};

struct vexa_dcb_pfc {
    uint8_t willing;
    uint8_t mbc;  // MACsec bypass capability
    uint8_t pfccap;
    uint8_t pfcena;  // priority bitmap
};

struct vexa_dcb_app {
    uint16_t prot_id;
    uint8_t priority;
    uint8_t selector;
};

struct vexa_dcbx_cfg {
    uint32_t numapps;
    uint32_t tlv_status;
    vexa_dcb_ets etscfg;
    vexa_dcb_ets etsrec;
    vexa_dcb_pfc pfc;
    uint8_t pfc_ena_var1;
    uint8_t pfc_ena_var2;
    uint8_t private_mode;
    vexa_dcb_app app[VEXA_DCB_MAX_APPS];
    uint8_t private_table[VEXA_DCB_PRIVATE_TABLE];
    uint8_t dcbx_mode;
    uint8_t app_mode;
};

// The DCB state of one port: its three configurations and the DCB status byte (bits 2:0 the
// DCBX status, bit 3 set while MIB change events are not in use).
struct vexa_dcb_port {
    vexa_hw* hw;
    vexa_port_info* pi;
    vexa_dcbx_cfg local;
    vexa_dcbx_cfg desired;
    vexa_dcbx_cfg remote;
    uint8_t dcb_status;
};

// ---- LLDP agent commands (0x0A00-0x0A09) -------------------------------------------------------
int vexa_aq_read_lldp_mib(vexa_hw* hw, uint8_t mib_type, uint8_t bridge_type, void* buffer, uint16_t length,
                          uint16_t* local_len, uint16_t* remote_len);
int vexa_aq_lldp_mib_events(vexa_hw* hw, bool enable);
int vexa_aq_lldp_tlv_add_delete(vexa_hw* hw, uint8_t bridge_type, bool add, void* buffer, uint16_t buffer_len,
                                uint16_t tlv_len, uint16_t* mib_len);
int vexa_aq_replace_lldp_tlv(vexa_hw* hw, uint8_t bridge_type, void* buffer, uint16_t buffer_len, uint16_t first,
                             uint16_t second, uint16_t third, uint16_t* mib_len);
int vexa_aq_start_lldp(vexa_hw* hw, bool persist);
int vexa_aq_read_cee_config(vexa_hw* hw, uint8_t* answer, uint16_t length);
int vexa_aq_dcbx_agent(vexa_hw* hw, bool start, bool* running);

// ---- DCB commands (0x0301-0x0306) ---------------------------------------------------------------
int vexa_aq_set_tc_bitmap(vexa_hw* hw, uint8_t bitmap, bool set, uint8_t* out_bitmap);
int vexa_aq_query_dcb_mode(vexa_hw* hw, uint8_t* mode);
int vexa_aq_set_dcb_mode(vexa_hw* hw, uint8_t mode);
int vexa_aq_set_dcb_params(vexa_hw* hw, bool enable);

uint8_t vexa_read_dcbx_status(vexa_hw* hw);

// Parses a MIB as the firmware hands it (Ethernet header first) of `length` bytes into `cfg`.
// Every TLV must lie inside the buffer: one that runs past its end gives VEXA_ERR_INVAL_SIZE
// and leaves `cfg` as it was; a DCB TLV too short for its fields is skipped.
int vexa_parse_lldp_mib(const uint8_t* mib, uint32_t length, vexa_dcbx_cfg* cfg);
// Builds the MIB (TLVs only) of variant 0, 1 or 2 into `buffer`; its length in `mib_len`.
// A buffer shorter than the TLVs gives VEXA_ERR_BUF_TOO_SHORT.
int vexa_build_lldp_mib(const vexa_dcbx_cfg* cfg, uint8_t variant, uint8_t* buffer, uint32_t size, uint16_t* mib_len);
// The 32-byte CEE answer into the local configuration (APP entries looked up as the APP mode says).
void vexa_apply_cee_answer(vexa_dcb_port* port, const uint8_t* answer);

int vexa_read_dcb_mib(vexa_hw* hw, uint8_t mib_type, uint8_t bridge_type, vexa_dcbx_cfg* cfg);
int vexa_read_dcb_mibs(vexa_dcb_port* port, uint8_t dcbx_mode);
int vexa_read_dcb_config(vexa_dcb_port* port);
int vexa_dcb_start(vexa_dcb_port* port, bool enable_mib_change);
int vexa_lldp_mib_events(vexa_dcb_port* port, bool enable);
int vexa_program_dcb_mib(vexa_dcb_port* port);
// A MIB change event: descriptor byte 16 the MIB type, the event's buffer the MIB or CEE answer.
int vexa_dcb_mib_change_event(vexa_dcb_port* port, const vexa_cq_event* event);
