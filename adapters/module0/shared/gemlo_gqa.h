// The gqa, gqf and gqg generations (shared MAC types 4 to 8): Microwire EEPROM, an `m88`
// PHY on the copper ports and fibre or SerDes ports chosen by device id.
#pragma once

#include <cstdint>

#include "gemlo_type.h"

constexpr uint32_t GEMLO_GQA_PHY_ID = 0x01410C20;

void gemlo_init_function_pointers_gqa(gemlo_hw* hw);
int32_t gemlo_init_mac_params_gqa(gemlo_hw* hw);
int32_t gemlo_init_nvm_params_gqa(gemlo_hw* hw);
int32_t gemlo_init_phy_params_gqa(gemlo_hw* hw);
int32_t gemlo_read_mac_addr_gqa(gemlo_hw* hw);
int32_t gemlo_reset_hw_gqa(gemlo_hw* hw);
int32_t gemlo_init_hw_gqa(gemlo_hw* hw);
void gemlo_clear_hw_cntrs_gqa(gemlo_hw* hw);
int32_t gemlo_set_phy_mode_gqa(gemlo_hw* hw);
void gemlo_gqa_phy_power_down(gemlo_hw* hw);
int32_t gemlo_setup_copper_link_gqa(gemlo_hw* hw);
int32_t gemlo_setup_fiber_serdes_link_gqa(gemlo_hw* hw);
int32_t gemlo_adjust_serdes_amplitude_gqa(gemlo_hw* hw);
int32_t gemlo_set_vco_speed_gqa(gemlo_hw* hw);

// The counters the legacy generations clear beyond the base set (by reading them); the
// management counters 0x40B4-0x40BC only where `management` is set.
void gemlo_clear_legacy_counters(gemlo_hw* hw, bool management);
// The interrupt mask and the receive and transmit stop every legacy reset begins with.
void gemlo_mask_legacy_interrupts(gemlo_hw* hw, const char* caller);
// Zeroes the multicast table, flushing after each register.
void gemlo_zero_legacy_mta(gemlo_hw* hw, const char* caller);
