// The oldest gigabit generation, gqc (MAC type 1): its register-offset translation and its
// operations.
#pragma once

#include <cstdint>

#include "gemlo_type.h"

// The gqc offset of a register the shared code addresses by the later layout; offsets not in
// the table come back unchanged.
uint32_t gemlo_translate_register_gqc(uint32_t reg);

void gemlo_init_function_pointers_gqc(gemlo_hw* hw);
int32_t gemlo_init_mac_params_gqc(gemlo_hw* hw);
int32_t gemlo_init_nvm_params_gqc(gemlo_hw* hw);
int32_t gemlo_init_phy_params_gqc(gemlo_hw* hw);
int32_t gemlo_get_bus_info_gqc(gemlo_hw* hw);
int32_t gemlo_read_mac_addr_gqc(gemlo_hw* hw);
int32_t gemlo_reset_hw_gqc(gemlo_hw* hw);
int32_t gemlo_init_hw_gqc(gemlo_hw* hw);
int32_t gemlo_setup_link_gqc(gemlo_hw* hw);
int32_t gemlo_led_on_gqc(gemlo_hw* hw);
int32_t gemlo_led_off_gqc(gemlo_hw* hw);
int32_t gemlo_rar_set_gqc(gemlo_hw* hw, const uint8_t* addr, uint32_t index);
void gemlo_clear_hw_cntrs_gqc(gemlo_hw* hw);
