// The gigabit shared code's API: the shared MAC type of a device id, the set-up of the four
// operation tables, the four parameter initialisers and the wrappers through which the module
// calls the tables.
#pragma once

#include <cstdint>

#include "gemlo_type.h"

int32_t gemlo_set_mac_type(gemlo_hw* hw);
// The shared MAC type of a device id, or 0 for an id of no gigabit generation.
gemlo_mac_type gemlo_mac_type_for_device_id(uint16_t device_id);
// Whether the installer of a shared MAC type's generation is built.
bool gemlo_has_installer(gemlo_mac_type type);
int32_t gemlo_setup_init_funcs(gemlo_hw* hw, bool init_device);
int32_t gemlo_init_mac_params(gemlo_hw* hw);
int32_t gemlo_init_nvm_params(gemlo_hw* hw);
int32_t gemlo_init_phy_params(gemlo_hw* hw);
int32_t gemlo_init_mbx_params(gemlo_hw* hw);

int32_t gemlo_get_bus_info(gemlo_hw* hw);
void gemlo_clear_vfta(gemlo_hw* hw);
void gemlo_write_vfta(gemlo_hw* hw, uint32_t offset, uint32_t value);
void gemlo_update_mc_addr_list(gemlo_hw* hw, const uint8_t* list, uint32_t count);
int32_t gemlo_check_for_link(gemlo_hw* hw);
bool gemlo_check_mng_mode(gemlo_hw* hw);
int32_t gemlo_reset_hw(gemlo_hw* hw);
int32_t gemlo_init_hw(gemlo_hw* hw);
int32_t gemlo_setup_link(gemlo_hw* hw);
int32_t gemlo_get_speed_and_duplex(gemlo_hw* hw, uint16_t* speed, uint16_t* duplex);
int32_t gemlo_setup_led(gemlo_hw* hw);
int32_t gemlo_cleanup_led(gemlo_hw* hw);
int32_t gemlo_blink_led(gemlo_hw* hw);
int32_t gemlo_id_led_init(gemlo_hw* hw);
int32_t gemlo_led_on(gemlo_hw* hw);
int32_t gemlo_led_off(gemlo_hw* hw);
void gemlo_reset_adaptive(gemlo_hw* hw);
void gemlo_update_adaptive(gemlo_hw* hw);
int32_t gemlo_disable_pcie_primary(gemlo_hw* hw);
void gemlo_config_collision_dist(gemlo_hw* hw);
int32_t gemlo_rar_set(gemlo_hw* hw, const uint8_t* addr, uint32_t index);
int32_t gemlo_validate_mdi_setting(gemlo_hw* hw);
uint32_t gemlo_hash_mc_addr(gemlo_hw* hw, const uint8_t* addr);
void gemlo_get_mac_addr(gemlo_hw* hw, uint8_t* addr);
void gemlo_clear_hw_cntrs(gemlo_hw* hw);
int32_t gemlo_check_polarity(gemlo_hw* hw);
int32_t gemlo_set_obff_timer(gemlo_hw* hw, uint32_t timer);
int32_t gemlo_check_reset_block(gemlo_hw* hw);
int32_t gemlo_read_phy_reg(gemlo_hw* hw, uint32_t offset, uint16_t* data);
int32_t gemlo_write_phy_reg(gemlo_hw* hw, uint32_t offset, uint16_t data);
void gemlo_release_phy(gemlo_hw* hw);
int32_t gemlo_acquire_phy(gemlo_hw* hw);
int32_t gemlo_cfg_on_link_up(gemlo_hw* hw);
int32_t gemlo_read_ostl_reg(gemlo_hw* hw, uint32_t offset, uint16_t* data);
int32_t gemlo_write_ostl_reg(gemlo_hw* hw, uint32_t offset, uint16_t data);
int32_t gemlo_get_cable_length(gemlo_hw* hw);
int32_t gemlo_get_phy_info(gemlo_hw* hw);
int32_t gemlo_phy_hw_reset(gemlo_hw* hw);
int32_t gemlo_phy_sw_reset(gemlo_hw* hw);
int32_t gemlo_set_d0_lplu_state(gemlo_hw* hw, uint8_t active);
int32_t gemlo_set_d3_lplu_state(gemlo_hw* hw, uint8_t active);
int32_t gemlo_read_mac_addr(gemlo_hw* hw);
int32_t gemlo_read_pba_string(gemlo_hw* hw, uint8_t* pba, uint32_t pba_size);
int32_t gemlo_read_pba_length(gemlo_hw* hw, uint32_t* pba_size);
int32_t gemlo_read_pba_num(gemlo_hw* hw, uint32_t* pba_num);
int32_t gemlo_validate_nvm_checksum(gemlo_hw* hw);
int32_t gemlo_update_nvm_checksum(gemlo_hw* hw);
void gemlo_reload_nvm(gemlo_hw* hw);
int32_t gemlo_read_nvm(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data);
int32_t gemlo_write_nvm(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data);
int32_t gemlo_get_protected_block_size(gemlo_hw* hw, gemlo_nvm_protected_block* block, uint16_t* image,
                                       uint32_t image_words);
int32_t gemlo_get_protected_blocks(gemlo_hw* hw, gemlo_nvm_protected_block* blocks, uint16_t* count, uint32_t mask,
                                   uint16_t* image, uint32_t image_words);
int32_t gemlo_read_protected_blocks(gemlo_hw* hw, gemlo_nvm_protected_block* blocks, uint16_t count, uint16_t* buffer,
                                    uint32_t buffer_words);
int32_t gemlo_write_protected_blocks(gemlo_hw* hw, gemlo_nvm_protected_block* blocks, uint16_t count, uint16_t* buffer,
                                     uint32_t buffer_words);
int32_t gemlo_write_8bit_ctrl_reg(gemlo_hw* hw, uint32_t reg, uint32_t offset, uint8_t data);
int32_t gemlo_power_up_phy(gemlo_hw* hw);
void gemlo_power_down_phy(gemlo_hw* hw);
void gemlo_power_up_serdes(gemlo_hw* hw);
void gemlo_shutdown_serdes(gemlo_hw* hw);
int32_t gemlo_get_thermal_sensor_data(gemlo_hw* hw);
int32_t gemlo_init_thermal_sensor_thresh(gemlo_hw* hw);
int32_t gemlo_set_eee(gemlo_hw* hw, uint8_t adv2p5g, uint8_t adv1g, uint8_t adv100m);
