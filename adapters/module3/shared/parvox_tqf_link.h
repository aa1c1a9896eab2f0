// The link hardware of the embedded generations (TQF_x, TQF_a) beside the MAC: the internal
// KR/KX PHY set-ups through the sideband, the retimer and port expander of the TQF_x SFP board,
// the token-protected and clause-22 PHY register access, the module check of these ports,
// the copper PHY's internal link and alarms, the PHY the firmware drives, and the MAC-level
// operations built on them (MAC reset, PHY initialiser, link-slot choice by media, SFP set-up,
// physical layer, copper link check and set-up).
#pragma once

#include <cstdint>

#include "parvox_type.h"

// Port expander on the TQF_x SFP board's I2C bus; bit 1 of its pins drives the retimer's reset.
constexpr uint8_t PARVOX_PORT_EXPANDER_I2C_ADDRESS = 0xE0;

// ---- Internal PHY through the sideband ------------------------------------------------------
int parvox_restart_an_internal_phy_tqf(parvox_hw* hw);
int parvox_setup_kr_speed_tqf(parvox_hw* hw, uint32_t speed);
int parvox_setup_kr_tqf(parvox_hw* hw);
int parvox_setup_kx4_tqf(parvox_hw* hw);
int parvox_setup_sgmii_tqf(parvox_hw* hw, uint32_t speed, bool wait);
int parvox_setup_sgmii_fw_tqf(parvox_hw* hw, uint32_t speed, bool wait);
int parvox_setup_ixfi_tqf(parvox_hw* hw, uint32_t speed);
int parvox_setup_sfi_tqg(parvox_hw* hw, uint32_t speed);
// No caller in the tools: a bring-up aid.
int parvox_setup_phy_loopback_tqf(parvox_hw* hw);

// ---- Retimer and port expander (0x15AC) -----------------------------------------------------
int parvox_read_cs4227(parvox_hw* hw, uint16_t reg, uint16_t* value);
int parvox_write_cs4227(parvox_hw* hw, uint16_t reg, uint16_t value);
int parvox_read_pe(parvox_hw* hw, uint8_t reg, uint8_t* value);
int parvox_write_pe(parvox_hw* hw, uint8_t reg, uint8_t value);
int parvox_reset_cs4227(parvox_hw* hw);
void parvox_check_cs4227(parvox_hw* hw);
// The combined 16-bit I2C transfers as the TQF_x link slots, with and without the I2C resource.
int parvox_read_link_tqf(parvox_hw* hw, uint8_t address, uint16_t reg, uint16_t* value);
int parvox_read_link_unlocked_tqf(parvox_hw* hw, uint8_t address, uint16_t reg, uint16_t* value);
int parvox_write_link_tqf(parvox_hw* hw, uint8_t address, uint16_t reg, uint16_t value);
int parvox_write_link_unlocked_tqf(parvox_hw* hw, uint8_t address, uint16_t reg, uint16_t value);

// ---- PHY register access --------------------------------------------------------------------
int parvox_read_phy_reg_tqg(parvox_hw* hw, uint32_t reg, uint32_t device, uint16_t* value);
int parvox_write_phy_reg_tqg(parvox_hw* hw, uint32_t reg, uint32_t device, uint16_t value);
int parvox_read_phy_reg_mdi_22(parvox_hw* hw, uint32_t reg, uint32_t device, uint16_t* value);
int parvox_write_phy_reg_mdi_22(parvox_hw* hw, uint32_t reg, uint32_t device, uint16_t value);
// The internal PHYs have no MDIO registers: always 0x7FFFFFFF.
int parvox_read_phy_reg_not_implemented_tqf(parvox_hw* hw, uint32_t reg, uint32_t device, uint16_t* value);
int parvox_write_phy_reg_not_implemented_tqf(parvox_hw* hw, uint32_t reg, uint32_t device, uint16_t value);

// ---- Modules and SFP link set-up ------------------------------------------------------------
// 0 for a tested module (`linear` set for a direct-attach cable), -20 none, -19 others.
int parvox_supported_sfp_modules_Tqf(parvox_hw* hw, bool* linear);
int parvox_identify_sfp_module_Tqf(parvox_hw* hw);
int parvox_setup_mac_link_sfp_tqf(parvox_hw* hw, uint32_t speed, bool wait);
int parvox_setup_mac_link_sfp_tqg(parvox_hw* hw, uint32_t speed, bool wait);

// ---- The external copper PHY ----------------------------------------------------------------
int parvox_ext_phy_t_get_link_tqf(parvox_hw* hw, bool* link_up);
int parvox_setup_internal_phy_t_tqf(parvox_hw* hw);
int parvox_read_phy_alarm_Tqf(parvox_hw* hw, bool* link_status_change);
int parvox_handle_alarm_ext_t_tqf(parvox_hw* hw);
int parvox_enable_alarm_ext_t_tqf(parvox_hw* hw);
int parvox_reset_phy_t_tqf(parvox_hw* hw);
// The TQF_x silicon revision from the fuse register (0 the first).
uint32_t parvox_tqf_x_silicon_revision(parvox_hw* hw);
// The lowest speed both sides of the copper link have (0: none the port may use).
int parvox_get_lcd_t_tqf(parvox_hw* hw, uint32_t* speed);
int parvox_enter_lplu_t_tqf(parvox_hw* hw);

// ---- The PHY the firmware drives (0x15E4, 0x15E5) -------------------------------------------
int parvox_identify_phy_fw(parvox_hw* hw);
int parvox_setup_fw_link(parvox_hw* hw);
int parvox_reset_phy_fw(parvox_hw* hw);
int parvox_check_overtemp_fw(parvox_hw* hw);
int parvox_shutdown_fw_phy(parvox_hw* hw);

// ---- Flow control of TQF_a and the firmware-driven ports' EEE ------------------------------
int parvox_setup_fc_backplane_tqf_a(parvox_hw* hw);
void parvox_fc_autoneg_backplane_tqf_a(parvox_hw* hw);
void parvox_fc_autoneg_sgmii_tqf_a(parvox_hw* hw);
void parvox_fc_autoneg_fiber_tqf_a(parvox_hw* hw);
int parvox_fc_autoneg_fw(parvox_hw* hw);
int parvox_setup_eee_fw(parvox_hw* hw, bool on);

// ---- MAC operations -------------------------------------------------------------------------
void parvox_set_mdio_speed_tqf(parvox_hw* hw);
int parvox_init_ext_t_tqf(parvox_hw* hw);
void parvox_setup_mux_ctl_tqf(parvox_hw* hw);
int parvox_reset_hw_Tqf(parvox_hw* hw);
int parvox_init_phy_ops_Tqf(parvox_hw* hw);
void parvox_init_mac_link_ops_Tqf(parvox_hw* hw);
int parvox_setup_sfp_modules_Tqf(parvox_hw* hw);
uint64_t parvox_get_supported_physical_layer_Tqf(parvox_hw* hw);
int parvox_check_link_t_Tqf(parvox_hw* hw, uint32_t* speed, bool* link_up, bool wait);
int parvox_setup_mac_link_t_Tqf(parvox_hw* hw, uint32_t speed, bool wait);
