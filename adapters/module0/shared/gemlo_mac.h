// Generic MAC operations of the gigabit shared code: the MAC table's defaults, receive
// addresses, the multicast and VLAN tables, LEDs, bus information and LAN function, counters,
// the hardware semaphore, the PCI Express primary disable, adaptive IFS, the 8-bit control
// register write, and the flow-control defaults the generations' link set-up starts from.
#pragma once

#include <cstdint>

#include "gemlo_type.h"

void gemlo_init_mac_ops_generic(gemlo_hw* hw);
bool gemlo_null_mng_mode(gemlo_hw* hw);
void gemlo_null_mac_generic(gemlo_hw* hw);
int32_t gemlo_null_link_info(gemlo_hw* hw, uint16_t* speed, uint16_t* duplex);
void gemlo_null_update_mc(gemlo_hw* hw, const uint8_t* list, uint32_t count);
void gemlo_null_write_vfta(gemlo_hw* hw, uint32_t offset, uint32_t value);
int32_t gemlo_null_rar_set(gemlo_hw* hw, const uint8_t* addr, uint32_t index);
int32_t gemlo_null_set_obff_timer(gemlo_hw* hw, uint32_t timer);

void gemlo_set_lan_id_from_status(gemlo_hw* hw);
void gemlo_set_lan_id_pci_multifunction(gemlo_hw* hw);
void gemlo_set_lan_id_zero(gemlo_hw* hw);
int32_t gemlo_get_bus_info_pci_generic(gemlo_hw* hw);

int32_t gemlo_rar_set_generic(gemlo_hw* hw, const uint8_t* addr, uint32_t index);
void gemlo_init_rx_addrs_generic(gemlo_hw* hw, uint16_t rar_count);
int32_t gemlo_read_mac_addr_from_rar(gemlo_hw* hw);
void gemlo_get_mac_addr_generic(gemlo_hw* hw, uint8_t* addr);
int32_t gemlo_check_alt_mac_addr_generic(gemlo_hw* hw);

uint32_t gemlo_hash_mc_addr_generic(gemlo_hw* hw, const uint8_t* addr);
void gemlo_update_mc_addr_list_generic(gemlo_hw* hw, const uint8_t* list, uint32_t count);
void gemlo_clear_vfta_generic(gemlo_hw* hw);
void gemlo_write_vfta_generic(gemlo_hw* hw, uint32_t offset, uint32_t value);
void gemlo_config_collision_dist_generic(gemlo_hw* hw);
int32_t gemlo_validate_mdi_setting_generic(gemlo_hw* hw);
int32_t gemlo_validate_mdi_setting_crossover_generic(gemlo_hw* hw);

int32_t gemlo_valid_led_default_generic(gemlo_hw* hw, uint16_t* data);
int32_t gemlo_id_led_init_generic(gemlo_hw* hw);
int32_t gemlo_setup_led_generic(gemlo_hw* hw);
int32_t gemlo_cleanup_led_generic(gemlo_hw* hw);
int32_t gemlo_blink_led_generic(gemlo_hw* hw);
int32_t gemlo_led_on_generic(gemlo_hw* hw);
int32_t gemlo_led_off_generic(gemlo_hw* hw);

void gemlo_clear_hw_cntrs_base_generic(gemlo_hw* hw);
void gemlo_pcix_mmrbc_workaround_generic(gemlo_hw* hw);
void gemlo_set_pcie_no_snoop_generic(gemlo_hw* hw, uint32_t no_snoop);
int32_t gemlo_disable_pcie_primary_generic(gemlo_hw* hw);
int32_t gemlo_enable_pcie_primary_generic(gemlo_hw* hw);
int32_t gemlo_get_hw_semaphore_generic(gemlo_hw* hw);
void gemlo_put_hw_semaphore_generic(gemlo_hw* hw);
int32_t gemlo_get_auto_rd_done_generic(gemlo_hw* hw);
void gemlo_reset_adaptive_generic(gemlo_hw* hw);
void gemlo_update_adaptive_generic(gemlo_hw* hw);
int32_t gemlo_write_8bit_ctrl_reg_generic(gemlo_hw* hw, uint32_t reg, uint32_t offset, uint8_t data);
void gemlo_stop_adapter(gemlo_hw* hw, bool* stopped);

// Flow control: the mode the NVM configures, and the pause thresholds.
int32_t gemlo_set_default_fc_generic(gemlo_hw* hw);
int32_t gemlo_set_fc_watermarks_generic(gemlo_hw* hw);
