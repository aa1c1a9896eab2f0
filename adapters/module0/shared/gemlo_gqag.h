// gqag (MAC type 38): the generation with the internal 2.5 Gb/s copper PHY (yqg). Its own
// installer and initialisers, its reset, copper link, LED, LPLU and EEE, the hardware
// semaphore and SW/FW synchronisation, the shadow RAM (shared with gqab), and the flash
// update: the firmware commits the shadow RAM, or, without valid firmware, the software
// erases the flash sector that is not valid and copies the shadow RAM into it through the
// flash software interface (FLSW).
#pragma once

#include <cstdint>

#include "gemlo_registers.h"
#include "gemlo_type.h"

constexpr uint32_t GEMLO_PHY_REVISION_MASK_GQAG = 0x000003FF;
constexpr uint32_t GEMLO_PHPM = 0x00E14;             // PHY power management
constexpr uint32_t GEMLO_PHPM_SPD_EN = 0x00000020;   // bit 5
constexpr uint32_t GEMLO_PHPM_D0_LPLU = 0x00000840;  // bits 6 and 11
constexpr uint32_t GEMLO_PHPM_D3_LPLU = 0x00001208;  // bits 3, 9 and 12
constexpr uint32_t GEMLO_EEE_IPCNFG = 0x00E38;
constexpr uint32_t GEMLO_EEE_EEER = 0x00E30;
constexpr uint32_t GEMLO_EEE_EEE_SU = 0x00E34;
constexpr uint32_t GEMLO_EEE_ADV_100M = 0x00000004;        // 0x00E38 bit 2
constexpr uint32_t GEMLO_EEE_ADV_1G = 0x00000008;          // bit 3
constexpr uint32_t GEMLO_EEE_ADV_2_5G = 0x00000010;        // bit 4
constexpr uint32_t GEMLO_EEE_ENABLE_BITS = 0x00070000;     // 0x00E30 bits 16-18
constexpr uint32_t GEMLO_EEE_LPI_CLOCK_STOP = 0x00800000;  // 0x00E34 bit 23

// The flash software interface: control (bits 0-23 address, 24-27 command, 28 accepted,
// 30 ready), data and burst counter; the flash security register.
constexpr uint32_t GEMLO_FLSWCTL = 0x12048;
constexpr uint32_t GEMLO_FLSWDATA = 0x1204C;
constexpr uint32_t GEMLO_FLSWCNT = 0x12050;
constexpr uint32_t GEMLO_FLSECU = 0x12114;
constexpr uint32_t GEMLO_FLSWCTL_CMD_READ = 0x00000000;
constexpr uint32_t GEMLO_FLSWCTL_CMD_WRITE = 0x01000000;
constexpr uint32_t GEMLO_FLSWCTL_CMD_ERASE_SECTOR = 0x02000000;
constexpr uint32_t GEMLO_FLSWCTL_ADDRESS_MASK = 0x00FFFFFF;
constexpr uint32_t GEMLO_FLSWCTL_CMD_VALID = 0x10000000;  // bit 28
constexpr uint32_t GEMLO_FLSWCTL_DONE = 0x40000000;       // bit 30
constexpr uint32_t GEMLO_FLSWCTL_ATTEMPTS = 1000;         // 5 us apart
constexpr uint32_t GEMLO_FLSWCNT_MAX = 4095;
constexpr uint32_t GEMLO_FLSECU_BLK_SW_ACCESS = 0x00000004;  // bit 2: software flash writes blocked
// The two 4 KB flash sectors that hold the NVM words (sector 1 at 0x1000) and the word whose
// bits 15..14 = 01 mark a sector valid (sector size: gemlo_registers.h).
constexpr uint16_t GEMLO_FLASH_SECTOR_WORDS = 0x0800;
constexpr uint16_t GEMLO_NVM_SIGNATURE_WORD = 0x0012;
constexpr uint16_t GEMLO_NVM_SIGNATURE_MASK = 0xC000;
constexpr uint16_t GEMLO_NVM_SIGNATURE_VALID = 0x4000;
constexpr uint32_t GEMLO_FLSW_WORD_DELAY_US = 1000;

void gemlo_init_function_pointers_gqag(gemlo_hw* hw);
int32_t gemlo_init_mac_params_gqag(gemlo_hw* hw);
int32_t gemlo_init_phy_params_gqag(gemlo_hw* hw);
int32_t gemlo_init_nvm_params_gqag(gemlo_hw* hw);
int32_t gemlo_reset_hw_gqag(gemlo_hw* hw);
int32_t gemlo_init_hw_gqag(gemlo_hw* hw);
int32_t gemlo_setup_copper_link_gqag(gemlo_hw* hw);
int32_t gemlo_id_led_init_gqag(gemlo_hw* hw);
int32_t gemlo_blink_led_gqag(gemlo_hw* hw);
int32_t gemlo_set_eee_gqag(gemlo_hw* hw, bool adv2_5g, bool adv1g, bool adv100m);
int32_t gemlo_acquire_swfw_sync_gqag(gemlo_hw* hw, uint16_t mask);
void gemlo_release_swfw_sync_gqag(gemlo_hw* hw, uint16_t mask);
int32_t gemlo_set_d0_lplu_state_gqag(gemlo_hw* hw, bool active);
int32_t gemlo_set_d3_lplu_state_gqag(gemlo_hw* hw, bool active);
int32_t gemlo_get_cfg_done_gqag(gemlo_hw* hw);
int32_t gemlo_acquire_nvm_gqag(gemlo_hw* hw);
void gemlo_release_nvm_gqag(gemlo_hw* hw);
int32_t gemlo_read_nvm_srrd_gqag(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data);
int32_t gemlo_write_nvm_srwr_gqag(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data);
int32_t gemlo_validate_nvm_checksum_gqag(gemlo_hw* hw);
int32_t gemlo_update_nvm_checksum_gqag(gemlo_hw* hw);
int32_t gemlo_valid_led_default_gqag(gemlo_hw* hw, uint16_t* data);
int32_t gemlo_get_hw_semaphore_gqag(gemlo_hw* hw);
int32_t __gemlo_write_nvm_srwr(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data);
bool gemlo_get_flash_presence_gqag(gemlo_hw* hw);
int32_t gemlo_update_flash_gqag(gemlo_hw* hw);
int32_t gemlo_pool_flash_update_done_gqag(gemlo_hw* hw);
int32_t gemlo_write_erase_flash_command_gqag(gemlo_hw* hw, uint32_t opcode, uint32_t address);
int32_t gemlo_set_flsw_flash_burst_counter_gqag(gemlo_hw* hw, uint32_t count);
