// The gqi class of gigabit generations (gqi, gqj, gqk, gql, gqt): the installer and its MAC and
// PHY initialisers, reset, hardware initialisation, the SerDes link state machine, counters, the
// VLAN filter, the locally administered address of gqi, PHY identification and low-power link;
// and the class's NVM (SPI EEPROM, or a flash behind the EEPROM registers committed by a
// hardware update cycle) with the three hardware semaphores by which the class shares the NVM,
// the PHY and the MAC reset with the manageability firmware and the other port.
#pragma once

#include <cstdint>

#include "gemlo_type.h"

// EEPROM control bits of the class.
constexpr uint32_t GEMLO_EECD_FLASH_DETECTED = 0x00018000;  // bits 15 and 16: a flash part
constexpr uint32_t GEMLO_EECD_FLUPD = 0x00080000;           // flash update: set to start, cleared when done
constexpr uint32_t GEMLO_EECD_SEC1VAL = 0x00100000;         // cleared at set-up on flash parts
constexpr uint16_t GEMLO_FLASH_WORDS = 2048;
constexpr uint32_t GEMLO_FLOP = 0x0103C;
constexpr uint32_t GEMLO_FLOP_FIRMWARE_MASK = 0x0000FF00;
constexpr uint32_t GEMLO_FLOP_FIRMWARE_RESET = 0x0000DB00;  // the firmware must be reset before a commit
constexpr uint32_t GEMLO_FLASH_UPDATE_POLLS = 2000;         // 1 ms apart
constexpr uint32_t GEMLO_SWSM_POLL_US = 50;
constexpr uint32_t GEMLO_SMBI_SLOW_TIMEOUTS = 3;  // full-length SMBI waits before the short one
constexpr uint32_t GEMLO_EXTCNF_ATTEMPTS = 10;    // 2 ms apart
constexpr uint32_t GEMLO_GQI_PORT_FLAG = 0x05B58;
constexpr uint32_t GEMLO_GQI_PORT_FLAG_SET = 0x00000002;

// NVM words the class's bit rule and repair touch.
constexpr uint16_t GEMLO_NVM_GQI_CFG_WORD_19 = 0x0019;
constexpr uint16_t GEMLO_NVM_GQI_CFG_WORD_1B = 0x001B;
constexpr uint16_t GEMLO_NVM_GQI_CFG_WORD_4A = 0x004A;
constexpr uint16_t GEMLO_NVM_GQI_REPAIR_GUARD_WORD = 0x0010;  // bit 4 set: no repair
constexpr uint16_t GEMLO_NVM_GQI_REPAIR_GUARD_BIT = 0x0010;
constexpr uint16_t GEMLO_NVM_GQI_REPAIR_WORD = 0x0023;  // bit 15 wanted on flash parts
constexpr uint16_t GEMLO_NVM_GQI_REPAIR_BIT = 0x8000;
constexpr uint16_t GEMLO_LED_DEFAULT_GQK_OLD = 0xF746;
constexpr uint16_t GEMLO_LED_DEFAULT_GQK = 0x1811;

// SerDes link states.
constexpr uint32_t GEMLO_SERDES_LINK_DOWN = 0;
constexpr uint32_t GEMLO_SERDES_LINK_AN_PROG = 1;
constexpr uint32_t GEMLO_SERDES_LINK_AN_UP = 2;
constexpr uint32_t GEMLO_SERDES_LINK_FORCED_UP = 3;

// The NVM and the semaphores.
int32_t gemlo_init_nvm_params_gqi(gemlo_hw* hw);
int32_t gemlo_get_hw_semaphore_gqi(gemlo_hw* hw);
void gemlo_put_hw_semaphore_gqi(gemlo_hw* hw);
int32_t gemlo_get_hw_semaphore_gqk(gemlo_hw* hw);
void gemlo_put_hw_semaphore_gqk(gemlo_hw* hw);
int32_t gemlo_get_hw_semaphore_gql(gemlo_hw* hw);
void gemlo_put_hw_semaphore_gql(gemlo_hw* hw);
int32_t gemlo_acquire_nvm_gqi(gemlo_hw* hw);
void gemlo_release_nvm_gqi(gemlo_hw* hw);
int32_t gemlo_validate_nvm_bits_gqi(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data);
int32_t gemlo_write_nvm_gqi(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data);
int32_t gemlo_write_nvm_eewr_gqi(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data);
int32_t gemlo_update_nvm_checksum_gqi(gemlo_hw* hw);
int32_t gemlo_fix_nvm_checksum_gqi(gemlo_hw* hw);
int32_t gemlo_validate_nvm_checksum_gqi(gemlo_hw* hw);
int32_t gemlo_valid_led_default_gqi(gemlo_hw* hw, uint16_t* data);

// The MAC and PHY side.
void gemlo_init_function_pointers_gqi(gemlo_hw* hw);
int32_t gemlo_init_mac_params_gqi(gemlo_hw* hw);
int32_t gemlo_init_phy_params_gqi(gemlo_hw* hw);
int32_t gemlo_get_phy_id_gqi(gemlo_hw* hw);
int32_t gemlo_check_for_serdes_link_gqi(gemlo_hw* hw);
int32_t gemlo_setup_link_gqi(gemlo_hw* hw);
int32_t gemlo_setup_copper_link_gqi(gemlo_hw* hw);
int32_t gemlo_setup_fiber_serdes_link_gqi(gemlo_hw* hw);
void gemlo_gqi_phy_power_down(gemlo_hw* hw);
int32_t gemlo_reset_hw_gqi(gemlo_hw* hw);
void gemlo_initialize_hw_bits_gqi(gemlo_hw* hw);
int32_t gemlo_init_hw_gqi(gemlo_hw* hw);
void gemlo_clear_hw_cntrs_gqi(gemlo_hw* hw);
void gemlo_clear_vfta_gqi(gemlo_hw* hw);
int32_t gemlo_read_mac_addr_gqi(gemlo_hw* hw);
bool gemlo_get_laa_state_gqi(gemlo_hw* hw);
void gemlo_set_laa_state_gqi(gemlo_hw* hw, bool state);
int32_t gemlo_led_on_gql(gemlo_hw* hw);
int32_t gemlo_set_d0_lplu_state_gqi(gemlo_hw* hw, bool active);
int32_t gemlo_set_d0_lplu_state_gql(gemlo_hw* hw, bool active);
int32_t gemlo_set_d3_lplu_state_gql(gemlo_hw* hw, bool active);
bool gemlo_check_mng_mode_gql(gemlo_hw* hw);
int32_t gemlo_get_cfg_done_gqi(gemlo_hw* hw);
bool gemlo_check_phy_gql(gemlo_hw* hw);
