// The chipset-hub LAN generations (shared MAC types 19 to 30): their NVM in two banks of the
// platform's serial flash behind a flash controller of one of two layouts, the software flag
// they share with the platform firmware, their MAC and PHY operations, and the link-time
// workarounds (K1, EEE, latency reporting, jumbo frames).
#pragma once

#include <cstdint>

#include "gemlo_host_interface.h"
#include "gemlo_registers.h"
#include "gemlo_type.h"

// ---- Generations --------------------------------------------------------------------------------
constexpr gemlo_mac_type GEMLO_MAC_GQY = 19;
constexpr gemlo_mac_type GEMLO_MAC_GQZ = 20;
constexpr gemlo_mac_type GEMLO_MAC_GQAA = 21;
constexpr gemlo_mac_type GEMLO_MAC_GQHS = 25;  // 25 to 30: the newer flash-controller layout
constexpr gemlo_mac_type GEMLO_MAC_GQY_27 = 27;
constexpr gemlo_mac_type GEMLO_MAC_GQY_28 = 28;
constexpr gemlo_mac_type GEMLO_MAC_GQY_29 = 29;

// ---- Flash controller (offsets from the flash register base) -------------------------------------
constexpr uint32_t GEMLO_FLASH_WINDOW_GQHS = 0x0E000;  // the controller inside BAR0 on types 25 to 30
constexpr uint32_t GEMLO_FLREGION = 0x00;
constexpr uint32_t GEMLO_FLSTS = 0x04;
constexpr uint32_t GEMLO_FLCTL = 0x06;
constexpr uint32_t GEMLO_FLADDR = 0x08;
constexpr uint32_t GEMLO_FLDATA = 0x10;
constexpr uint32_t GEMLO_FLREGION_FIRST_MASK = 0x1FFF;
constexpr uint32_t GEMLO_FLREGION_LAST_SHIFT = 16;
constexpr uint16_t GEMLO_FLSTS_DONE = 0x0001;
constexpr uint16_t GEMLO_FLSTS_ERROR = 0x0002;
constexpr uint16_t GEMLO_FLSTS_ACCESS_ERROR = 0x0004;
constexpr uint16_t GEMLO_FLSTS_BLOCK_SIZE_MASK = 0x0018;
constexpr uint32_t GEMLO_FLSTS_BLOCK_SIZE_SHIFT = 3;
constexpr uint16_t GEMLO_FLSTS_IN_PROGRESS = 0x0020;
constexpr uint16_t GEMLO_FLSTS_DESCRIPTOR_VALID = 0x4000;
constexpr uint16_t GEMLO_FLCTL_GO = 0x0001;
constexpr uint16_t GEMLO_FLCTL_CYCLE_MASK = 0x0006;
constexpr uint16_t GEMLO_FLCTL_CYCLE_READ = 0x0000;
constexpr uint16_t GEMLO_FLCTL_CYCLE_WRITE = 0x0004;
constexpr uint16_t GEMLO_FLCTL_CYCLE_ERASE = 0x0006;
constexpr uint16_t GEMLO_FLCTL_COUNT_MASK = 0x0300;
constexpr uint32_t GEMLO_FLCTL_COUNT_SHIFT = 8;
constexpr uint32_t GEMLO_FLASH_CYCLE_POLLS = 10000000;  // 1 us apart
constexpr uint32_t GEMLO_FLASH_CYCLE_ATTEMPTS = 11;
constexpr uint32_t GEMLO_FLASH_ERASE_ATTEMPTS = 10;
constexpr uint32_t GEMLO_FLASH_WRITE_RETRIES = 100;
constexpr uint32_t GEMLO_FLASH_MAX_OFFSET = 0xFFFFFF;
constexpr uint16_t GEMLO_GQY_NVM_SIGNATURE_WORD = 0x13;
constexpr uint32_t GEMLO_GQY_NVM_SIGNATURE_BYTE = 0x27;
constexpr uint16_t GEMLO_GQY_NVM_SIGNATURE_MASK = 0xC000;
constexpr uint16_t GEMLO_GQY_NVM_SIGNATURE_VALID = 0x8000;
constexpr uint16_t GEMLO_GQY_NVM_SIGNATURE_FILLING = 0xC000;
constexpr uint32_t GEMLO_NVM_WORDS_GQY = 2048;

// ---- MAC registers of the class -------------------------------------------------------------------
constexpr uint32_t GEMLO_STRAP = 0x0000C;         // bank size (25 to 30), SMBus address and frequency
constexpr uint32_t GEMLO_FEXTNVM = 0x00028;       // software LCD configuration allowed
constexpr uint32_t GEMLO_LANPHYPC = 0x0003C;      // bits 27..26: the LANPHYPC toggle
constexpr uint32_t GEMLO_EXTCNF_SIZE = 0x00F08;   // bits 23..16: extended configuration size
constexpr uint32_t GEMLO_SHRA_BASE = 0x05430;     // shared receive addresses, 8 bytes apart
constexpr uint32_t GEMLO_K1_EXIT_CTRL = 0x05BC0;  // K1 exit time-out of types 29 and 30
constexpr uint32_t GEMLO_EECD_BANK_GQY = 0x00400000;
constexpr uint32_t GEMLO_EECD_BANK_KNOWN_GQY = 0x00000300;
constexpr uint32_t GEMLO_EXTCNF_CTRL_GATE_PHY_CFG = 0x00000080;
constexpr uint32_t GEMLO_EXTCNF_CTRL_POINTER_MASK = 0x0FFF0000;
constexpr uint32_t GEMLO_EXTCNF_CTRL_POINTER_SHIFT = 16;
constexpr uint32_t GEMLO_EXTCNF_CTRL_OEM_WRITE_ENABLE = 0x00000008;
constexpr uint32_t GEMLO_EXTCNF_CTRL_LCD_WRITE_ENABLE = 0x00000001;
constexpr uint32_t GEMLO_FWSM_RSPCIPHY = 0x00000040;  // set while the PHY may be reset
constexpr uint32_t GEMLO_FWSM_WLOCK_MAC_MASK = 0x00000380;
constexpr uint32_t GEMLO_FWSM_WLOCK_MAC_SHIFT = 7;
constexpr uint32_t GEMLO_STATUS_LAN_INIT_DONE = 0x00000200;
constexpr uint32_t GEMLO_STATUS_PHYRA = 0x00000400;
constexpr uint32_t GEMLO_CTRL_LANPHYPC_OVERRIDE = 0x00010000;
constexpr uint32_t GEMLO_CTRL_LANPHYPC_VALUE = 0x00020000;
constexpr uint32_t GEMLO_CTRL_EXT_LPCD = 0x00000004;
constexpr uint32_t GEMLO_CTRL_EXT_FORCE_SMBUS = 0x00000800;
constexpr uint32_t GEMLO_PCI_LTR_SNOOP = 0xA8;  // configuration words with the platform's maximum latencies
constexpr uint32_t GEMLO_PCI_LTR_NOSNOOP = 0xAA;

// ---- PHY registers (page << 5 | register) -------------------------------------------------------
constexpr uint32_t gemlo_phy_reg(uint32_t page, uint32_t reg) { return (page << 5) | reg; }
constexpr uint32_t GEMLO_EMI_ADDRESS_REG = 0x10;
constexpr uint32_t GEMLO_EMI_DATA_REG = 0x11;
constexpr uint32_t GEMLO_BM_WUC_PAGE = 800;
// A register of the wake-up page: registers of 32 and above carry their upper bits from bit 21.
constexpr uint32_t gemlo_wakeup_reg(uint32_t reg) {
    return gemlo_phy_reg(GEMLO_BM_WUC_PAGE, reg & 0x1F) | ((reg >> 5) << 21);
}

// ---- Flash primitives and the NVM ------------------------------------------------------------------
int32_t gemlo_init_nvm_params_gqy(gemlo_hw* hw);
int32_t gemlo_acquire_nvm_gqy(gemlo_hw* hw);
void gemlo_release_nvm_gqy(gemlo_hw* hw);
int32_t gemlo_flash_cycle_init_gqy(gemlo_hw* hw);
int32_t gemlo_flash_cycle_gqy(gemlo_hw* hw, uint32_t timeout);
int32_t gemlo_read_flash_data_gqy(gemlo_hw* hw, uint32_t offset, uint8_t size, uint16_t* data);
int32_t gemlo_read_flash_data32_gqy(gemlo_hw* hw, uint32_t offset, uint32_t* data);
int32_t gemlo_read_flash_word_gqy(gemlo_hw* hw, uint32_t offset, uint16_t* data);
int32_t gemlo_read_flash_byte_gqy(gemlo_hw* hw, uint32_t offset, uint8_t* data);
int32_t gemlo_read_flash_dword_gqy(gemlo_hw* hw, uint32_t offset, uint32_t* data);
int32_t gemlo_write_flash_data_gqy(gemlo_hw* hw, uint32_t offset, uint8_t size, uint16_t data);
int32_t gemlo_write_flash_data32_gqy(gemlo_hw* hw, uint32_t offset, uint32_t data);
int32_t gemlo_write_flash_byte_gqy(gemlo_hw* hw, uint32_t offset, uint8_t data);
int32_t gemlo_write_flash_word_gqy(gemlo_hw* hw, uint32_t offset, uint16_t data);
int32_t gemlo_retry_write_flash_byte_gqy(gemlo_hw* hw, uint32_t offset, uint8_t byte);
int32_t gemlo_retry_write_flash_dword_gqy(gemlo_hw* hw, uint32_t offset, uint32_t dword);
int32_t gemlo_erase_flash_bank_gqy(gemlo_hw* hw, uint32_t bank);
int32_t gemlo_valid_nvm_bank_detect_gqy(gemlo_hw* hw, uint32_t* bank);
int32_t gemlo_read_nvm_gqy(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data);
int32_t gemlo_read_nvm_gqhs(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data);
int32_t gemlo_write_nvm_gqy(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data);
int32_t gemlo_validate_nvm_checksum_gqy(gemlo_hw* hw);
int32_t gemlo_update_nvm_checksum_gqy(gemlo_hw* hw);
int32_t gemlo_update_nvm_checksum_gqhs(gemlo_hw* hw);
int32_t gemlo_acquire_swflag_gqy(gemlo_hw* hw);
void gemlo_release_swflag_gqy(gemlo_hw* hw);

// ---- MAC ---------------------------------------------------------------------------------------------
void gemlo_init_function_pointers_gqy(gemlo_hw* hw);
int32_t gemlo_init_mac_params_gqy(gemlo_hw* hw);
bool gemlo_check_mng_mode_gqy(gemlo_hw* hw);
bool gemlo_check_mng_mode_gqhblan(gemlo_hw* hw);
int32_t gemlo_check_reset_block_gqy(gemlo_hw* hw);
int32_t gemlo_get_cfg_done_gqy(gemlo_hw* hw);
void gemlo_lan_init_done_gqy(gemlo_hw* hw);
int32_t gemlo_reset_hw_gqy(gemlo_hw* hw);
void gemlo_initialize_hw_bits_gqy(gemlo_hw* hw);
int32_t gemlo_init_hw_gqy(gemlo_hw* hw);
int32_t gemlo_setup_link_gqy(gemlo_hw* hw);
int32_t gemlo_setup_copper_link_gqy(gemlo_hw* hw);
int32_t gemlo_setup_copper_link_gqhb_gqhl(gemlo_hw* hw);
int32_t gemlo_get_link_up_info_gqy(gemlo_hw* hw, uint16_t* speed, uint16_t* duplex);
int32_t gemlo_get_bus_info_gqy(gemlo_hw* hw);
void gemlo_clear_hw_cntrs_gqy(gemlo_hw* hw);
int32_t gemlo_valid_led_default_gqy(gemlo_hw* hw, uint16_t* data);
int32_t gemlo_id_led_init_gqhblan(gemlo_hw* hw);
int32_t gemlo_setup_led_gqhblan(gemlo_hw* hw);
int32_t gemlo_cleanup_led_gqhblan(gemlo_hw* hw);
int32_t gemlo_led_on_gqhblan(gemlo_hw* hw);
int32_t gemlo_led_off_gqhblan(gemlo_hw* hw);
int32_t gemlo_cleanup_led_gqy(gemlo_hw* hw);
int32_t gemlo_led_on_gqy(gemlo_hw* hw);
int32_t gemlo_led_off_gqy(gemlo_hw* hw);
int32_t gemlo_rar_set_gqhb2lan(gemlo_hw* hw, const uint8_t* addr, uint32_t index);
int32_t gemlo_rar_set_gqhb_gqhl(gemlo_hw* hw, const uint8_t* addr, uint32_t index);
void gemlo_update_mc_addr_list_gqhb2lan(gemlo_hw* hw, const uint8_t* list, uint32_t count);
int32_t gemlo_set_obff_timer_gqhb_gqhl(gemlo_hw* hw, uint32_t itr);

// ---- PHY ---------------------------------------------------------------------------------------------
int32_t gemlo_init_phy_params_gqy(gemlo_hw* hw);
int32_t gemlo_init_phy_params_gqhblan(gemlo_hw* hw);
int32_t gemlo_init_phy_workarounds_gqhblan(gemlo_hw* hw);
bool gemlo_phy_answers_gqhblan(gemlo_hw* hw);
void gemlo_toggle_lanphypc_gqhb_gqhl(gemlo_hw* hw);
void gemlo_gate_hw_phy_config_gqy(gemlo_hw* hw, bool gate);
int32_t gemlo_phy_hw_reset_gqy(gemlo_hw* hw);
int32_t gemlo_post_phy_reset_gqy(gemlo_hw* hw);
int32_t gemlo_sw_lcd_config_gqy(gemlo_hw* hw);
int32_t gemlo_write_smbus_addr(gemlo_hw* hw);
int32_t gemlo_oem_bits_config_gqy(gemlo_hw* hw, bool d0_state);
int32_t gemlo_set_mdio_slow_mode_yqh(gemlo_hw* hw);
int32_t gemlo_yqh_phy_workarounds_gqy(gemlo_hw* hw);
int32_t gemlo_yqw_phy_workarounds_gqy(gemlo_hw* hw);
int32_t gemlo_yqh_phy_tuning_workaround_gqy(gemlo_hw* hw);
int32_t gemlo_reconfigure_k1_exit_timeout(gemlo_hw* hw);
int32_t gemlo_set_d0_lplu_state_gqy(gemlo_hw* hw, bool active);
int32_t gemlo_set_d3_lplu_state_gqy(gemlo_hw* hw, bool active);
int32_t gemlo_set_lplu_state_gqhblan(gemlo_hw* hw, bool active);
void gemlo_gig_downshift_workaround_gqy(gemlo_hw* hw);
bool gemlo_get_ostl_lock_loss_workaround_gqy(gemlo_hw* hw);
void gemlo_set_ostl_lock_loss_workaround_gqy(gemlo_hw* hw, bool state);
int32_t gemlo_ostl_lock_loss_workaround_gqy(gemlo_hw* hw);
void gemlo_copper_phy_off_gqy(gemlo_hw* hw);

// ---- Link-time workarounds -------------------------------------------------------------------------
int32_t gemlo_check_for_copper_link_gqy(gemlo_hw* hw);
int32_t gemlo_configure_k1_gqy(gemlo_hw* hw, bool k1_enable);
int32_t gemlo_k1_gig_workaround_yqh(gemlo_hw* hw, bool link);
int32_t gemlo_k1_workaround_yqw(gemlo_hw* hw);
int32_t gemlo_k1_low_power_workaround_gqhl(gemlo_hw* hw, bool link);
int32_t gemlo_set_eee_gqhblan(gemlo_hw* hw);
int32_t __gemlo_access_emi_reg_locked(gemlo_hw* hw, uint16_t address, uint16_t* data, bool read);
int32_t gemlo_read_emi_reg_locked(gemlo_hw* hw, uint16_t address, uint16_t* data);
int32_t gemlo_write_emi_reg_locked(gemlo_hw* hw, uint16_t address, uint16_t data);
int32_t gemlo_platform_pm_gqhb_gqhl(gemlo_hw* hw, bool link);
uint64_t gemlo_decode_ltr_value(uint16_t encoded);
int32_t gemlo_yqw_jumbo_workaround_gqy(gemlo_hw* hw, bool enable);
void gemlo_copy_rx_addrs_to_phy_gqy(gemlo_hw* hw);
uint32_t gemlo_calc_rx_da_crc(const uint8_t* address);
