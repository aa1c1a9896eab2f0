// The gqb and gqh generations (shared MAC types 9 to 12): single-port copper parts with the
// first-revision `yqp` PHY and an SPI or Microwire EEPROM, with their PHY workarounds: the
// init script after resets, the DSP and FFE adjustments on 1000 Mb/s link changes, and gqh's
// transmit-FIFO wrap workaround.
#pragma once

#include <cstdint>

#include "gemlo_type.h"

constexpr uint32_t GEMLO_GQB_PHY_ID = 0x02A80380;
// The `yqp` registers the workarounds use (page << 5 | register).
constexpr uint32_t GEMLO_GQB_DSP_REGISTERS[4] = {0x1171, 0x1271, 0x1471, 0x1871};
constexpr uint32_t GEMLO_GQB_GAIN_REGISTERS[4] = {0x1172, 0x1272, 0x1472, 0x1872};
constexpr uint32_t GEMLO_GQB_PHY_TEST = 0x2F5B;
constexpr uint32_t GEMLO_GQB_FFE = 0x1F35;
constexpr uint32_t GEMLO_GQB_TTL = 0x1F33;
constexpr uint32_t GEMLO_GQB_DSP_DISABLED = 0;
constexpr uint32_t GEMLO_GQB_DSP_ENABLED = 1;
constexpr uint32_t GEMLO_GQB_DSP_ACTIVATED = 2;
constexpr uint32_t GEMLO_GQB_FFE_ENABLED = 0;
constexpr uint32_t GEMLO_GQB_FFE_ACTIVE = 1;

void gemlo_init_function_pointers_gqb(gemlo_hw* hw);
int32_t gemlo_init_mac_params_gqb(gemlo_hw* hw);
int32_t gemlo_init_nvm_params_gqb(gemlo_hw* hw);
int32_t gemlo_init_phy_params_gqb(gemlo_hw* hw);
int32_t gemlo_reset_hw_gqb(gemlo_hw* hw);
int32_t gemlo_init_hw_gqb(gemlo_hw* hw);
void gemlo_clear_hw_cntrs_gqb(gemlo_hw* hw);
int32_t gemlo_setup_led_gqb(gemlo_hw* hw);
int32_t gemlo_cleanup_led_gqb(gemlo_hw* hw);
int32_t gemlo_phy_init_script_gqb(gemlo_hw* hw);
int32_t gemlo_phy_hw_reset_gqb(gemlo_hw* hw);
// The D3 low-power link-up: the generic one on types 9 and 11, PHY register 20 bit 4 on 10 and 12.
int32_t gemlo_set_d3_lplu_state_gqb(gemlo_hw* hw, bool active);
void gemlo_gqb_phy_power_down(gemlo_hw* hw);
int32_t gemlo_setup_copper_link_gqb(gemlo_hw* hw);
int32_t gemlo_check_for_link_gqb(gemlo_hw* hw);
int32_t gemlo_get_link_up_info_gqb(gemlo_hw* hw, uint16_t* speed, uint16_t* duplex);
int32_t gemlo_yqp_ttl_workaround_gqh(gemlo_hw* hw);
int32_t gemlo_config_dsp_after_link_change_gqb(gemlo_hw* hw, bool link_up);
int32_t gemlo_get_cable_length_yqp_gqb(gemlo_hw* hw);
// The cable length in metres of a gain-table index (0 to 127).
uint16_t gemlo_gqb_cable_length_of_index(uint32_t index);

void gemlo_init_script_state_gqb(gemlo_hw* hw, bool state);
int32_t gemlo_get_dsp_config_gqb(gemlo_hw* hw, uint32_t* state);
int32_t gemlo_set_dsp_config_gqb(gemlo_hw* hw, uint32_t state);
int32_t gemlo_get_ffe_config_gqb(gemlo_hw* hw, uint32_t* state);
int32_t gemlo_set_ffe_config_gqb(gemlo_hw* hw, uint32_t state);
void gemlo_set_ttl_workaround_state_gqb(gemlo_hw* hw, bool state);
bool gemlo_ttl_workaround_enabled_gqb(gemlo_hw* hw);
int32_t gemlo_fifo_workaround_gqh(gemlo_hw* hw, uint32_t length);
int32_t gemlo_update_tx_fifo_head_gqh(gemlo_hw* hw, uint32_t length);
