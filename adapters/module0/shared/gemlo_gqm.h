// The gqm class of server gigabit generations (gqm, gqn, gqs, gqai, gqaj) and the base
// operations it shares with gqab and gqag: the software/firmware synchronisation register, the
// class's NVM parameters and access under it, the per-port checksum areas, the LED default, the
// per-port PHY lock, the common hardware initialisation and the receive-FIFO flush.
#pragma once

#include <cstdint>

#include "gemlo_phy_ids.h"
#include "gemlo_type.h"

// Software/firmware synchronisation: bits 0-15 software owners, bits 16-31 firmware owners of
// the same sixteen resources; changed only under the hardware semaphore.
constexpr uint32_t GEMLO_SW_FW_SYNC = 0x05B5C;
constexpr uint16_t GEMLO_SWFW_NVM_SM = 0x0001;
constexpr uint16_t GEMLO_SWFW_PHY0_SM = 0x0002;  // also the bit-banged I2C bus
constexpr uint16_t GEMLO_SWFW_PHY1_SM = 0x0004;
constexpr uint16_t GEMLO_SWFW_PHY2_SM = 0x0020;
constexpr uint16_t GEMLO_SWFW_PHY3_SM = 0x0040;
constexpr uint32_t GEMLO_SWFW_ACQUIRE_ATTEMPTS = 200;  // 5 ms apart
constexpr uint32_t GEMLO_SWFW_ACQUIRE_DELAY_MS = 5;
// Attempts of the release to take the hardware semaphore (each up to 0.1 s) before it gives up
// and says so.
constexpr uint32_t GEMLO_SWFW_RELEASE_ATTEMPTS = 10;

// gqm-class EEPROM control bits.
constexpr uint32_t GEMLO_EECD_GQS_ACCESS_ERROR = 0x00008000;    // cleared by writing it as 1
constexpr uint32_t GEMLO_EECD_GQAI_ACCESS_ERRORS = 0x00038000;  // cleared by GEMLO_EECD_WRITE_ERROR_CLEAR

// The checksum areas: laid out as the first 64 words (the last word balancing the sum), port
// n > 0 at 0x40 + 0x40 n. Word 3 bit 15 on gqs says all four areas carry checksums.
constexpr uint16_t GEMLO_NVM_COMPAT_WORD = 0x0003;
constexpr uint16_t GEMLO_NVM_COMPAT_ALL_AREAS = 0x8000;
constexpr uint16_t GEMLO_NVM_LED_WORD = 0x0004;
constexpr uint16_t GEMLO_LED_DEFAULT_SERDES = 0x1118;
constexpr uint16_t GEMLO_LED_DEFAULT = 0x8911;

// The first word of port n's checksum area (n = 0..3).
uint16_t gemlo_nvm_area_start(uint16_t port);

int32_t gemlo_init_nvm_params_gqm(gemlo_hw* hw);
// SW_FW_SYNC taken in `attempts` tries 5 ms apart, and released with a bounded semaphore
// retry; `caller` names the generation's routine in the messages. `semaphore` is the
// generation's hardware semaphore (nullptr: the generic one); it is given back generically.
typedef int32_t (*gemlo_hw_semaphore_fn)(gemlo_hw*);
int32_t gemlo_acquire_swfw_sync_tries(gemlo_hw* hw, uint16_t mask, uint32_t attempts, const char* caller,
                                      gemlo_hw_semaphore_fn semaphore = nullptr);
// Returns false when the semaphore never came (the bits stay set, and the message says so).
bool gemlo_release_swfw_sync_bounded(gemlo_hw* hw, uint16_t mask, const char* caller,
                                     gemlo_hw_semaphore_fn semaphore = nullptr);
int32_t gemlo_acquire_swfw_sync_gqm(gemlo_hw* hw, uint16_t mask);
void gemlo_release_swfw_sync_gqm(gemlo_hw* hw, uint16_t mask);
int32_t gemlo_acquire_nvm_gqm(gemlo_hw* hw);
void gemlo_release_nvm_gqm(gemlo_hw* hw);
int32_t gemlo_valid_led_default_gqm(gemlo_hw* hw, uint16_t* data);
int32_t gemlo_validate_nvm_checksum_with_offset(gemlo_hw* hw, uint16_t start);
int32_t gemlo_update_nvm_checksum_with_offset(gemlo_hw* hw, uint16_t start);
int32_t gemlo_validate_nvm_checksum_gqs(gemlo_hw* hw);
int32_t gemlo_update_nvm_checksum_gqs(gemlo_hw* hw);
int32_t gemlo_validate_nvm_checksum_gqai(gemlo_hw* hw);
int32_t gemlo_update_nvm_checksum_gqai(gemlo_hw* hw);

// Base operations of the gqm, gqab and gqag classes.
uint16_t gemlo_phy_swfw_mask(const gemlo_hw* hw);
int32_t gemlo_acquire_phy_base(gemlo_hw* hw);
void gemlo_release_phy_base(gemlo_hw* hw);
int32_t gemlo_init_hw_base(gemlo_hw* hw);
void gemlo_rx_fifo_flush_base(gemlo_hw* hw);

// MAC operations of the class.
constexpr uint32_t GEMLO_CTRL_EXT_LINK_MODE_MASK = 0x00C00000;
constexpr uint32_t GEMLO_CTRL_EXT_LINK_MODE_KX = 0x00400000;
constexpr uint32_t GEMLO_CTRL_EXT_LINK_MODE_SGMII = 0x00800000;
constexpr uint32_t GEMLO_CTRL_EXT_LINK_MODE_SERDES = 0x00C00000;
// The dual-medium M88 PHY's strapped mode: page 2 register 16 bits 7-9.
constexpr uint16_t GEMLO_M88_MEDIA_SELECT_MASK = 0x0380;
constexpr uint16_t GEMLO_M88_MEDIA_SELECT_SHIFT = 7;
constexpr uint32_t GEMLO_CTRL_EXT_SDP3_DATA = 0x00000080;  // cleared: the SerDes/I2C side powered
constexpr uint32_t GEMLO_CTRL_EXT_I2C_ENABLE = 0x02000000;
constexpr uint32_t GEMLO_MDICNFG = 0x00E04;
constexpr uint32_t GEMLO_MDICNFG_EXT_MDIO = 0x80000000;
constexpr uint32_t GEMLO_MDICNFG_COM_MDIO = 0x40000000;

void gemlo_init_function_pointers_gqm(gemlo_hw* hw);
int32_t gemlo_init_mac_params_gqm(gemlo_hw* hw);
int32_t gemlo_get_media_type_gqm(gemlo_hw* hw);
int32_t gemlo_set_sfp_media_type_gqm(gemlo_hw* hw);
bool gemlo_sgmii_uses_mdio_gqm(gemlo_hw* hw);
int32_t gemlo_reset_mdicnfg_gqs(gemlo_hw* hw);
int32_t gemlo_reset_hw_gqm(gemlo_hw* hw);
int32_t gemlo_reset_hw_gqs(gemlo_hw* hw);
int32_t gemlo_init_hw_gqm(gemlo_hw* hw);
int32_t gemlo_get_pcs_speed_and_duplex_gqm(gemlo_hw* hw, uint16_t* speed, uint16_t* duplex);
void gemlo_config_collision_dist_gqm(gemlo_hw* hw);
void gemlo_write_vfta_gqai(gemlo_hw* hw, uint32_t offset, uint32_t value);
void gemlo_clear_vfta_gqai(gemlo_hw* hw);
void gemlo_clear_hw_cntrs_gqm(gemlo_hw* hw);
int32_t gemlo_read_mac_addr_gqm(gemlo_hw* hw);
int32_t gemlo_get_cfg_done_gqm(gemlo_hw* hw);
uint16_t gemlo_rx_buffer_size_gqs(uint16_t index);
void gemlo_power_up_serdes_link_gqm(gemlo_hw* hw);
void gemlo_shutdown_serdes_link_gqm(gemlo_hw* hw);
void gemlo_set_vmdq_anti_spoofing_gqm(gemlo_hw* hw, bool on, uint32_t pool);
void gemlo_set_vmdq_loopback_gqm(gemlo_hw* hw, bool on);
void gemlo_set_vmdq_replication_gqm(gemlo_hw* hw, bool on);

// Thermal sensors (gqai, first port).
int32_t gemlo_init_thermal_sensor_thresh_generic(gemlo_hw* hw);
int32_t gemlo_get_thermal_sensor_data_generic(gemlo_hw* hw);

// The class's link (gemlo_gqm_link.cpp): copper and SerDes/PCS set-up, the link check (with
// the media swap of a dual-media PHY) and the link facts.
int32_t gemlo_setup_copper_link_gqm(gemlo_hw* hw);
int32_t gemlo_setup_serdes_link_gqm(gemlo_hw* hw);
int32_t gemlo_check_for_link_gqm(gemlo_hw* hw);
int32_t gemlo_get_link_up_info_gqm(gemlo_hw* hw, uint16_t* speed, uint16_t* duplex);
int32_t gemlo_check_for_link_media_swap(gemlo_hw* hw);

// The class's PHY side (gemlo_gqm_phy.cpp): the PHY initialiser, the PHY access over SGMII or
// MDIO, the SGMII PHY's reset, the M88 sequences and the low-power link-up.
int32_t gemlo_init_phy_params_gqm(gemlo_hw* hw);
int32_t gemlo_get_phy_id_gqm(gemlo_hw* hw);
int32_t gemlo_read_phy_reg_sgmii_gqm(gemlo_hw* hw, uint32_t offset, uint16_t* data);
int32_t gemlo_write_phy_reg_sgmii_gqm(gemlo_hw* hw, uint32_t offset, uint16_t data);
int32_t gemlo_read_phy_reg_gqs(gemlo_hw* hw, uint32_t offset, uint16_t* data);
int32_t gemlo_write_phy_reg_gqs(gemlo_hw* hw, uint32_t offset, uint16_t data);
int32_t gemlo_phy_hw_reset_sgmii_gqm(gemlo_hw* hw);
int32_t gemlo_initialize_M88E1512_phy(gemlo_hw* hw);
int32_t gemlo_initialize_M88E1543_phy(gemlo_hw* hw);
int32_t gemlo_set_d0_lplu_state_gqm(gemlo_hw* hw, bool active);
int32_t gemlo_set_d0_lplu_state_gqs(gemlo_hw* hw, bool active);
int32_t gemlo_set_d3_lplu_state_gqs(gemlo_hw* hw, bool active);
// The PHY `power_down` slot of the gqm, gqab and gqag classes: leaves the PHY up while
// manageability passes traffic through it or while its reset is blocked.
void gemlo_power_down_phy_copper_base(gemlo_hw* hw);

// Energy-efficient Ethernet (gemlo_gqm_eee.cpp): the MAC's EEE registers on gqai and the M88
// PHY's on gqaj, and the PHY's indirect (EMI) registers.
int32_t gemlo_set_eee_gqai(gemlo_hw* hw, bool adv1g, bool adv100m);
int32_t gemlo_set_eee_gqaj(gemlo_hw* hw, bool adv1g, bool adv100m);
int32_t gemlo_get_eee_status_gqaj(gemlo_hw* hw, bool* status);
int32_t __gemlo_access_emi_reg(gemlo_hw* hw, uint16_t address, uint16_t* data, bool read);
int32_t gemlo_read_emi_reg(gemlo_hw* hw, uint16_t address, uint16_t* data);
