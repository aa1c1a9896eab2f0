// The tqa generation of the 10-gigabit shared code: its initialiser, the MAC reset (with the
// revision-0 form), start, media, link capabilities and set-up, the analog register port and
// the PHY initialisation of its NL PHY.
#pragma once

#include <cstdint>

#include "parvox_type.h"

constexpr uint32_t PARVOX_ANALOG_PORT_TQA = 0x04800;
constexpr uint32_t PARVOX_ERROR_CHECK_CONTROL_TQA = 0x110B0;
constexpr uint32_t PARVOX_ERROR_CHECK_CLEARED_TQA = 0x00240240;  // bits 6, 9, 18 and 21
constexpr uint32_t PARVOX_REV0_RESETS = 10;

int parvox_init_ops_tqa(parvox_hw* hw);
int parvox_init_phy_ops_tqa(parvox_hw* hw);
uint32_t parvox_get_media_type_tqa(parvox_hw* hw);
int parvox_reset_hw_tqa(parvox_hw* hw);
int parvox_reset_hw_rev_0_tqa(parvox_hw* hw);
int parvox_get_link_capabilities_tqa(parvox_hw* hw, uint32_t* speed, bool* autoneg);
int parvox_setup_mac_link_tqa(parvox_hw* hw, uint32_t speed, bool wait);
int parvox_start_mac_link_tqa(parvox_hw* hw, bool wait);
int parvox_read_analog_reg8_tqa(parvox_hw* hw, uint32_t reg, uint8_t* value);
int parvox_write_analog_reg8_tqa(parvox_hw* hw, uint32_t reg, uint8_t value);
int parvox_enable_rx_dma_tqa(parvox_hw* hw, uint32_t rxctrl);
constexpr uint32_t PARVOX_LINKS_SPEED_10G_TQA = 0x20000000;  // bit 29 of the link status
int parvox_set_vmdq_tqa(parvox_hw* hw, uint32_t rar, uint32_t pool);
int parvox_clear_vmdq_tqa(parvox_hw* hw, uint32_t rar, uint32_t pool);
int parvox_set_vfta_tqa(parvox_hw* hw, uint32_t vlan, uint32_t pool, bool on, bool bypass);
int parvox_clear_vfta_tqa(parvox_hw* hw);
void parvox_setup_rx_packet_buffers_tqa(parvox_hw* hw, uint32_t buffers, uint32_t headroom, int strategy);
void parvox_enable_relaxed_ordering_tqa(parvox_hw* hw);
int parvox_start_hw_tqa(parvox_hw* hw);
void parvox_set_lan_id_multi_port_pcie_tqa(parvox_hw* hw);
int parvox_check_mac_link_tqa(parvox_hw* hw, uint32_t* speed, bool* link_up, bool wait);
// Flow control, physical layer, copper link set-up and the module EEPROM through the NL PHY.
int parvox_fc_enable_tqa(parvox_hw* hw);
uint64_t parvox_get_supported_physical_layer_tqa(parvox_hw* hw);
int parvox_setup_copper_link_tqa(parvox_hw* hw, uint32_t speed, bool wait);
int parvox_read_i2c_phy_tqa(parvox_hw* hw, uint8_t address, uint8_t offset, uint8_t* value);
int parvox_read_i2c_eeprom_tqa(parvox_hw* hw, uint8_t offset, uint8_t* value);
int parvox_read_i2c_sff8472_tqa(parvox_hw* hw, uint8_t offset, uint8_t* value);
