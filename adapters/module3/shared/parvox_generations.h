// The initialisers of the Tqd, Tqe, Tqk and Vqh generations and the operations they store:
// the Tqd SW/FW synchronisation and register semaphore, the Tqd MAC, link and EEPROM-word
// operations, and the operations of the generation with the admin command interface (reset,
// start, link capabilities, receive stop, firmware mode, PFA TLV lookup and PBA string).
#pragma once

#include <cstdint>

#include "parvox_type.h"

// ---- Tqd ----------------------------------------------------------------------------------------
constexpr uint32_t PARVOX_SWFW_REGSMP = 0x80000000;
constexpr uint32_t PARVOX_SWFW_FLASH_BUSY = 0x10;
constexpr uint32_t PARVOX_SWFW_SW_MNG = 0x400;
constexpr uint32_t PARVOX_SWFW_I2C_MASK = 0x1800;
constexpr uint32_t PARVOX_SWFW_ALL_I2C = 0x1C0F;
constexpr uint32_t PARVOX_SWFW_ALL = 0x40F;
constexpr uint32_t PARVOX_SWFW_ATTEMPTS_EARLY = 200;
constexpr uint32_t PARVOX_SWFW_ATTEMPTS = 1000;  // Tqe and later
constexpr uint32_t PARVOX_SWFW_RETRY_MS = 5;
constexpr uint16_t PARVOX_DEV_ID_TQD_FPGA = 0xF0C2;
constexpr uint16_t PARVOX_DEV_ID_TQE_FPGA = 0xF0C6;

int parvox_init_ops_Tqd(parvox_hw* hw);
int parvox_get_swfw_sync_semaphore(parvox_hw* hw);
void parvox_release_swfw_sync_semaphore(parvox_hw* hw);
int parvox_acquire_swfw_sync_Tqd(parvox_hw* hw, uint32_t mask);
void parvox_release_swfw_sync_Tqd(parvox_hw* hw, uint32_t mask);
void parvox_init_swfw_sync_Tqd(parvox_hw* hw);
// The pool and SAN-address slots tqb and the later register-access generations share.
void parvox_init_mac_pool_ops_generic(parvox_mac_operations* mac);
int parvox_init_eeprom_params_Tqd(parvox_hw* hw);
int parvox_read_eerd_Tqd(parvox_hw* hw, uint16_t offset, uint16_t* data);
int parvox_read_eerd_buffer_Tqd(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data);
int parvox_write_eewr_Tqd(parvox_hw* hw, uint16_t offset, uint16_t data);
int parvox_write_eewr_buffer_Tqd(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data);
int parvox_reset_hw_Tqd(parvox_hw* hw);
int parvox_start_hw_Tqd(parvox_hw* hw);
uint32_t parvox_get_media_type_Tqd(parvox_hw* hw);
uint64_t parvox_get_supported_physical_layer_Tqd(parvox_hw* hw);
int parvox_get_link_capabilities_Tqd(parvox_hw* hw, uint32_t* speed, bool* autoneg);
int parvox_setup_mac_link_Tqd(parvox_hw* hw, uint32_t speed, bool wait);
int parvox_blink_led_start_Tqd(parvox_hw* hw, uint32_t index);
int parvox_blink_led_stop_Tqd(parvox_hw* hw, uint32_t index);
// Steps 4 to 8 of a MAC reset shared by the generations: the reset bit under the PHY's
// SW/FW bits, its poll, the settle time, and the second reset when the MAC flags ask for it.
// 0, -15 when the bit did not clear, -16 when the sync bits were not granted.
int parvox_mac_reset_cycle(parvox_hw* hw);
// The same with the reset bit chosen before each reset (the device reset bit 26 without one).
int parvox_mac_reset_cycle_with(parvox_hw* hw, uint32_t (*reset_bit)(parvox_hw*));

// ---- Tqe ----------------------------------------------------------------------------------------
int parvox_init_ops_Tqe(parvox_hw* hw);
// The shadow RAM over the host interface (Tqe and the embedded generations).
int parvox_init_eeprom_params_Tqe(parvox_hw* hw);
int parvox_read_ee_hostif_Tqe(parvox_hw* hw, uint16_t offset, uint16_t* data);
int parvox_read_ee_hostif_buffer_Tqe(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data);
int parvox_write_ee_hostif_data_Tqe(parvox_hw* hw, uint16_t offset, uint16_t data);  // the caller holds 0x1
int parvox_write_ee_hostif_Tqe(parvox_hw* hw, uint16_t offset, uint16_t data);
int parvox_write_ee_hostif_buffer_Tqe(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data);
// The checksum an image (or, without one, the device) calls for: 0..0xFFFF, or a negative status.
int parvox_calc_checksum_Tqe(parvox_hw* hw, const uint16_t* image, uint32_t image_words);
int parvox_calc_eeprom_checksum_Tqe(parvox_hw* hw);
// Adds one pointer section (`size` words, or 0: its length word says) to the running sum.
int parvox_checksum_ptr_tqe(parvox_hw* hw, uint16_t pointer, uint16_t size, uint16_t* checksum, const uint16_t* image,
                            uint32_t image_words);
int parvox_validate_eeprom_checksum_Tqe(parvox_hw* hw, uint16_t* checksum);
int parvox_update_eeprom_checksum_Tqe(parvox_hw* hw);
int parvox_update_flash_Tqe(parvox_hw* hw);

// ---- TQF_x and TQF_a ---------------------------------------------------------------------------
constexpr uint8_t PARVOX_RETIMER_I2C_ADDRESS = 0xBE;

int parvox_init_ops_TQF(parvox_hw* hw);
int parvox_init_ops_TQF_x(parvox_hw* hw);
int parvox_init_ops_TQF_a(parvox_hw* hw);
uint32_t parvox_get_media_type_Tqf(parvox_hw* hw);
int parvox_get_bus_info_Tqf(parvox_hw* hw);
int parvox_get_link_capabilities_Tqf(parvox_hw* hw, uint32_t* speed, bool* autoneg);
// Reads the network manageability interface select into the PHY record (always 0).
int parvox_read_mng_if_sel_tqf(parvox_hw* hw);
int parvox_identify_phy_Tqf(parvox_hw* hw);
// Pause advertisement of the internal KR PHY (0x15AB, 0x15C2, 0x15C3) through the sideband.
int parvox_setup_fc_Tqf(parvox_hw* hw);
// The QRHB sideband to the internal PHY: 0, or -3 on a time-out or an error answer.
int parvox_qrhb_wait(parvox_hw* hw, uint32_t* control);
int parvox_read_qrhb_sb_reg_tqe(parvox_hw* hw, uint32_t reg, uint32_t target, uint32_t* value);
int parvox_write_qrhb_sb_reg_tqe(parvox_hw* hw, uint32_t reg, uint32_t target, uint32_t value);
// The TQF_x SW/FW sync: the Tqd's, with the I2C multiplexer switched to port 1 while held.
void parvox_set_mux_tqf(parvox_hw* hw, bool on);
int parvox_acquire_swfw_sync_Tqf(parvox_hw* hw, uint32_t mask);
void parvox_release_swfw_sync_Tqf(parvox_hw* hw, uint32_t mask);

// ---- PF mailbox parameters ------------------------------------------------------------------------
constexpr uint16_t PARVOX_MBX_SIZE = 16;
constexpr uint32_t PARVOX_MBX_TIMEOUT = 2000;
constexpr uint32_t PARVOX_MBX_USEC_DELAY = 500;
int parvox_init_mbx_params_pf(parvox_hw* hw);

// ---- Tqk and Vqh --------------------------------------------------------------------------------
constexpr uint16_t PARVOX_DEV_ID_TQK_SPECIAL = 0x57AC;
constexpr uint16_t PARVOX_DEV_ID_TQK_2_5G = 0x57B1;
constexpr uint16_t PARVOX_DEV_ID_VQH_FULL_RANGE = 0x1271;
constexpr uint32_t PARVOX_TQK_EEE_SPEEDS = 0x0C80;       // 10, 5 and 2.5 Gb/s
constexpr uint32_t PARVOX_TQK_2_5G_EEE_SPEEDS = 0x0400;  // 2.5 Gb/s
constexpr uint32_t PARVOX_VQH_FULL_EEE_SPEEDS = 0x0CAA;  // 10 Mb/s to 10 Gb/s
constexpr uint16_t PARVOX_PBA_BLOCK_TLV = 0x16;
constexpr uint32_t PARVOX_FW_MODE_REGISTER = 0x15F74;

int parvox_init_ops_Tqk(parvox_hw* hw);
int parvox_init_ops_Vqh(parvox_hw* hw);
int parvox_init_phy_ops_Tqk(parvox_hw* hw);
int parvox_reset_hw_Tqk(parvox_hw* hw);
int parvox_start_hw_Tqk(parvox_hw* hw);
int parvox_setup_link_Tqk(parvox_hw* hw, uint32_t speed, bool wait);
int parvox_get_link_capabilities_Tqk(parvox_hw* hw, uint32_t* speed, bool* autoneg);
void parvox_disable_rx_Tqk(parvox_hw* hw);
uint32_t parvox_get_fw_mode_flag_Tqk(parvox_hw* hw);
int parvox_get_pfa_module_tlv(parvox_hw* hw, uint16_t* tlv_offset, uint16_t* tlv_length, uint16_t tlv_type);
int parvox_read_pba_string_Tqk(parvox_hw* hw, uint8_t* text, uint32_t size);
