// The tqb generation of the 10-gigabit shared code: its initialiser, the link-mode register
// pair with its firmware sharing, the pipeline reset, the MAC link set-up and capabilities,
// the MAC reset, the EEPROM reads of its serial EEPROM, its protected NVM blocks, the analog
// core port and the SFP+ module set-up from the init sequence in the EEPROM.
#pragma once

#include <cstdint>

#include "parvox_type.h"

// Link-mode registers of tqb (the link control register is PARVOX_AUTOC).
constexpr uint32_t PARVOX_AUTOC2 = 0x042A8;
constexpr uint32_t PARVOX_AUTOC_LMS_SHIFT = 13;
constexpr uint32_t PARVOX_AUTOC_LMS_MASK = 0x7u << PARVOX_AUTOC_LMS_SHIFT;
constexpr uint32_t PARVOX_AUTOC_LMS_TOGGLE = 0x8000;  // bit 15, toggled to restart the pipeline
constexpr uint32_t PARVOX_AUTOC_1G_PMA_KX = 0x200;    // bit 9
constexpr uint32_t PARVOX_AUTOC_10G_PMA_SHIFT = 7;    // bits 7..8
constexpr uint32_t PARVOX_AUTOC_KR_SUPP = 0x10000;    // bit 16
constexpr uint32_t PARVOX_AUTOC_KX_SUPP = 0x40000000;
constexpr uint32_t PARVOX_AUTOC_KX4_SUPP = 0x80000000;
constexpr uint32_t PARVOX_AUTOC2_10G_SERIAL_PMA_SHIFT = 16;  // bits 16..17
constexpr uint32_t PARVOX_AUTOC2_10G_SFI = 2;
constexpr uint32_t PARVOX_AUTOC2_LINK_DISABLE_MASK = 0x70000000;   // bits 28..30
constexpr uint32_t PARVOX_AUTOC2_LINK_DISABLE_ON_D3 = 0x50000000;  // bits 28 and 30
constexpr uint32_t PARVOX_AUTOC2_UPPER_MASK = 0xFFFF0000;
constexpr uint32_t PARVOX_ANLP1_AN_STATE_MASK = 0x000F0000;  // bits 16..19 of the partner register
constexpr uint32_t PARVOX_CORECTL = 0x014F00;                // analog core register port

// Link modes (bits 13..15 of the link control register).
constexpr uint32_t PARVOX_LMS_1G_NO_AN = 0;
constexpr uint32_t PARVOX_LMS_10G_NO_AN = 1;
constexpr uint32_t PARVOX_LMS_1G_AN = 2;
constexpr uint32_t PARVOX_LMS_10G_SERIAL = 3;
constexpr uint32_t PARVOX_LMS_KX4_KX_KR = 4;
constexpr uint32_t PARVOX_LMS_SGMII_1G_100M = 5;
constexpr uint32_t PARVOX_LMS_KX4_KX_KR_1G_AN = 6;
constexpr uint32_t PARVOX_LMS_KX4_KX_KR_SGMII = 7;

inline uint32_t parvox_autoc_lms(uint32_t autoc) { return (autoc & PARVOX_AUTOC_LMS_MASK) >> PARVOX_AUTOC_LMS_SHIFT; }
inline bool parvox_lms_is_backplane(uint32_t lms) {
    return lms == PARVOX_LMS_KX4_KX_KR || lms == PARVOX_LMS_KX4_KX_KR_1G_AN || lms == PARVOX_LMS_KX4_KX_KR_SGMII;
}

int parvox_init_ops_tqb(parvox_hw* hw);
uint32_t parvox_get_media_type_tqb(parvox_hw* hw);
bool parvox_verify_lesm_fw_enabled_tqb(parvox_hw* hw);
int parvox_prot_autoc_read_tqb(parvox_hw* hw, bool* locked, uint32_t* value);
int parvox_prot_autoc_write_tqb(parvox_hw* hw, uint32_t value, bool locked);
int parvox_reset_pipeline_tqb(parvox_hw* hw);
int parvox_get_link_capabilities_tqb(parvox_hw* hw, uint32_t* speed, bool* autoneg);
int parvox_setup_mac_link_tqb(parvox_hw* hw, uint32_t speed, bool wait);
int parvox_reset_hw_tqb(parvox_hw* hw);
int parvox_start_hw_tqb(parvox_hw* hw);
int parvox_read_eeprom_tqb(parvox_hw* hw, uint16_t offset, uint16_t* data);
int parvox_read_eeprom_buffer_tqb(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data);
int parvox_get_protected_blocks_tqb(parvox_hw* hw, parvox_protected_block* blocks, uint16_t* count, uint32_t kind_mask,
                                    const uint16_t* image, uint32_t image_words);
int parvox_read_analog_reg8_tqb(parvox_hw* hw, uint32_t reg, uint8_t* value);
int parvox_write_analog_reg8_tqb(parvox_hw* hw, uint32_t reg, uint8_t value);
int parvox_enable_rx_dma_tqb(parvox_hw* hw, uint32_t rxctrl);
int parvox_setup_sfp_modules_tqb(parvox_hw* hw);
void parvox_disable_tx_laser_multispeed_fiber_tqb(parvox_hw* hw);
void parvox_enable_tx_laser_multispeed_fiber_tqb(parvox_hw* hw);
void parvox_flap_tx_laser_multispeed_fiber(parvox_hw* hw);
void parvox_set_hard_rate_select_speed(parvox_hw* hw, uint32_t speed);
void parvox_init_mac_link_ops_tqb(parvox_hw* hw);
int parvox_identify_phy_tqb(parvox_hw* hw);
int parvox_init_phy_ops_tqb(parvox_hw* hw);
uint64_t parvox_get_supported_physical_layer_tqb(parvox_hw* hw);
int parvox_verify_fw_version_tqb(parvox_hw* hw);
void parvox_stop_mac_link_on_d3_tqb(parvox_hw* hw);
// Smart speed settings of phy.smart_speed: 0 the default and 1 on take it on backplanes, 2 off.
constexpr uint32_t PARVOX_SMART_SPEED_ON = 1;
// Link start, smart speed, copper link set-up, the start of revision 0, the shared QSFP I2C
// bus and the receive priority map wrapper.
int parvox_start_mac_link_tqb(parvox_hw* hw, bool wait);
int parvox_setup_copper_link_tqb(parvox_hw* hw, uint32_t speed, bool wait);
int parvox_setup_mac_link_smartspeed(parvox_hw* hw, uint32_t speed, bool wait);
int parvox_start_hw_rev_0_tqb(parvox_hw* hw);
int parvox_read_i2c_byte_tqb(parvox_hw* hw, uint8_t offset, uint8_t address, uint8_t* value);
int parvox_write_i2c_byte_tqb(parvox_hw* hw, uint8_t offset, uint8_t address, uint8_t value);
int parvox_call_rx_priority_tc_map(parvox_hw* hw, uint8_t* map);
