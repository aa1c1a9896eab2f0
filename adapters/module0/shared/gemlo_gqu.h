// The gqu generation (a two-port LAN function of a southbridge): its installer and MAC, NVM and
// PHY initialisers, the software/firmware synchronisation on every resource it shares with the
// manageability firmware (EEPROM, each port's PHY, the MAC-PHY interface), the gqgg PHY's paged
// registers, the MAC-PHY interface behind MAC register 0x0034, reset, hardware initialisation,
// counters, the MAC address, the configuration-done wait, cable length and the NVM bit rule.
#pragma once

#include <cstdint>

#include "gemlo_phy_ids.h"
#include "gemlo_type.h"

constexpr uint16_t GEMLO_SWFW_EEP_SM = 0x0001;
constexpr uint16_t GEMLO_SWFW_PHY0_SM_GQU = 0x0002;
constexpr uint16_t GEMLO_SWFW_PHY1_SM_GQU = 0x0004;
constexpr uint16_t GEMLO_SWFW_CSR_SM = 0x0008;            // the MAC-PHY interface
constexpr uint32_t GEMLO_SWFW_ACQUIRE_ATTEMPTS_GQU = 50;  // 5 ms apart
constexpr uint16_t GEMLO_GQU_SERDES_DEVICE_ID = 0x1098;
// gqgg paging: offset = page << 5 | register; registers 30 and 31 take their page from 29.
constexpr uint32_t GEMLO_GQGG_PAGE_SELECT = 22;
constexpr uint32_t GEMLO_GQGG_PAGE_SELECT_HIGH = 29;
constexpr uint32_t GEMLO_GQGG_PAGE_SELECT_DELAY_US = 200;
// MAC-PHY interface registers the generation uses.
constexpr uint32_t GEMLO_OSTL_FAR_END_LOOPBACK_REG = 9;
constexpr uint16_t GEMLO_OSTL_FAR_END_LOOPBACK_DISABLE = 0x0200;
constexpr uint32_t GEMLO_OSTL_MODE_REG = 31;
constexpr uint16_t GEMLO_OSTL_MODE_MASK = 0x000C;
constexpr uint16_t GEMLO_OSTL_MODE_NO_PAGE_CHECK = 0x0004;

void gemlo_init_function_pointers_gqu(gemlo_hw* hw);
int32_t gemlo_init_mac_params_gqu(gemlo_hw* hw);
int32_t gemlo_init_nvm_params_gqu(gemlo_hw* hw);
int32_t gemlo_init_phy_params_gqu(gemlo_hw* hw);

int32_t gemlo_acquire_swfw_sync_gqu(gemlo_hw* hw, uint16_t mask);
void gemlo_release_swfw_sync_gqu(gemlo_hw* hw, uint16_t mask);
int32_t gemlo_acquire_phy_gqu(gemlo_hw* hw);
void gemlo_release_phy_gqu(gemlo_hw* hw);
int32_t gemlo_acquire_mac_csr_gqu(gemlo_hw* hw);
void gemlo_release_mac_csr_gqu(gemlo_hw* hw);
int32_t gemlo_acquire_nvm_gqu(gemlo_hw* hw);
void gemlo_release_nvm_gqu(gemlo_hw* hw);

int32_t gemlo_read_phy_reg_gqgg_gqu(gemlo_hw* hw, uint32_t offset, uint16_t* data);
int32_t gemlo_write_phy_reg_gqgg_gqu(gemlo_hw* hw, uint32_t offset, uint16_t data);
int32_t gemlo_read_ostl_reg_gqu(gemlo_hw* hw, uint32_t offset, uint16_t* data);
int32_t gemlo_write_ostl_reg_gqu(gemlo_hw* hw, uint32_t offset, uint16_t data);

int32_t gemlo_reset_hw_gqu(gemlo_hw* hw);
void gemlo_initialize_hw_bits_gqu(gemlo_hw* hw);
int32_t gemlo_init_hw_gqu(gemlo_hw* hw);
void gemlo_clear_hw_cntrs_gqu(gemlo_hw* hw);
int32_t gemlo_read_mac_addr_gqu(gemlo_hw* hw);
int32_t gemlo_get_cfg_done_gqu(gemlo_hw* hw);
int32_t gemlo_get_cable_length_gqu(gemlo_hw* hw);
int32_t gemlo_copper_link_setup_gqgg_gqu(gemlo_hw* hw);
int32_t gemlo_setup_copper_link_gqu(gemlo_hw* hw);
int32_t gemlo_get_link_up_info_gqu(gemlo_hw* hw, uint16_t* speed, uint16_t* duplex);
int32_t gemlo_cfg_on_link_up_gqu(gemlo_hw* hw);
int32_t gemlo_phy_force_speed_duplex_gqu(gemlo_hw* hw);
void gemlo_gqu_phy_power_down(gemlo_hw* hw);
int32_t gemlo_cfg_ostl_10_100_gqu(gemlo_hw* hw, uint16_t duplex);
int32_t gemlo_cfg_ostl_1000_gqu(gemlo_hw* hw);
int32_t gemlo_validate_nvm_bits_gqu(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data);
int32_t gemlo_write_nvm_gqu(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data);
