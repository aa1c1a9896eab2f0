// Port-level admin commands of the 100-gigabit shared code: port parameters, port options,
// the RSS key and lookup table, disabling transmit queues, flow control and the board
// topology mode.
#pragma once

#include <cstdint>

#include "vexa_type.h"

constexpr uint16_t VEXA_AQC_SET_PORT_PARAMS = 0x0203;
constexpr uint16_t VEXA_AQC_GET_PORT_OPTIONS = 0x06EA;
constexpr uint16_t VEXA_AQC_SET_PORT_OPTION = 0x06EB;
constexpr uint16_t VEXA_AQC_SET_RSS_KEY = 0x0B02;
constexpr uint16_t VEXA_AQC_SET_RSS_LUT = 0x0B03;
constexpr uint16_t VEXA_AQC_GET_RSS_KEY = 0x0B04;
constexpr uint16_t VEXA_AQC_GET_RSS_LUT = 0x0B05;

// ---- Port parameters ------------------------------------------------------------------------
constexpr uint16_t VEXA_PORT_PARAM_SAVE_BAD_PAC = 0x0001;
constexpr uint16_t VEXA_PORT_PARAM_PAD_SHORT_PAC = 0x0002;
constexpr uint16_t VEXA_PORT_PARAM_DOUBLE_VLAN = 0x0004;

// Sets the port parameters of the port record's logical port. On QRKM devices an in/out
// value (at most 255) travels with the port number and the firmware's answer comes back in it.
int vexa_aq_set_port_params(vexa_port_info* pi, uint16_t bad_frame_vsi, bool save_bad_pac, bool pad_short_pac,
                            bool double_vlan, uint16_t* value);

// ---- Port options ---------------------------------------------------------------------------
constexpr uint32_t VEXA_PORT_OPTION_ENTRY_SIZE = 8;
constexpr uint8_t VEXA_PORT_OPTIONS_MAX = 15;  // a get needs room for this many entries
constexpr uint8_t VEXA_PORT_OPTION_MAX_INDEX = 14;

// Reads the port options into `options` (count x 8 bytes; count at least 15 on entry, the
// number of options on return) with the active and the pending option index.
int vexa_aq_get_port_options(vexa_hw* hw, uint8_t* options, uint8_t* option_count, uint8_t lport, bool lport_valid,
                             uint8_t* active_idx, bool* active_valid, uint8_t* pending_idx, bool* pending_valid);
int vexa_aq_set_port_option(vexa_hw* hw, uint8_t lport, bool lport_valid, uint8_t option_index);

// ---- RSS ------------------------------------------------------------------------------------
constexpr uint32_t VEXA_RSS_KEY_SIZE = 52;
constexpr uint16_t VEXA_RSS_VSI_VALID = 0x8000;

enum vexa_rss_lut_type : uint8_t {
    VEXA_RSS_LUT_VSI = 0,
    VEXA_RSS_LUT_PF = 1,
    VEXA_RSS_LUT_GLOBAL = 2,
};

struct vexa_rss_lut_request {
    uint16_t vsi_num;
    uint8_t lut_type;       // vexa_rss_lut_type
    uint8_t global_lut_id;  // global tables only
    uint8_t* lut;           // one byte per entry
    uint16_t lut_size;      // number of entries
};

int vexa_aq_rss_key(vexa_hw* hw, uint16_t vsi_num, uint8_t* key, bool set);
int vexa_aq_rss_lut(vexa_hw* hw, vexa_rss_lut_request* request, bool set);

// ---- Flow control ---------------------------------------------------------------------------
enum vexa_fc_mode : uint8_t {
    VEXA_FC_NONE = 0,
    VEXA_FC_RX_PAUSE = 1,
    VEXA_FC_TX_PAUSE = 2,
    VEXA_FC_FULL = 3,
    VEXA_FC_AUTO = 4,  // what the media reports
};
// Which step of vexa_set_fc failed.
enum vexa_fc_failure : uint8_t {
    VEXA_SET_FC_AQ_FAIL_NONE = 0,
    VEXA_SET_FC_AQ_FAIL_GET = 1,
    VEXA_SET_FC_AQ_FAIL_SET = 2,
    VEXA_SET_FC_AQ_FAIL_UPDATE = 3,
};
constexpr uint8_t VEXA_PHY_CAPS_PAUSE_MASK = 0x03;
constexpr uint8_t VEXA_PHY_CFG_AUTO_LINK_UPDATE = 0x20;
constexpr uint32_t VEXA_SET_FC_LINK_TRIES = 10;
constexpr uint32_t VEXA_SET_FC_LINK_DELAY_MS = 100;

// Applies the port's requested flow-control mode (`fc_req_mode`) to the PHY configuration.
int vexa_set_fc(vexa_port_info* pi, uint8_t* failure, bool auto_link_update);

// ---- Board topology mode --------------------------------------------------------------------
int vexa_get_board_topo_mode(vexa_hw* hw, uint8_t* mode);
bool vexa_has_board_topo_mode(vexa_hw* hw);
