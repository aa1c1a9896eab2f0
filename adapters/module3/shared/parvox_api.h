// The entry points of the 10-gigabit shared code: the MAC type from the PCI identity, the
// dispatch to the generation's initialiser, and the wrappers that call an operation slot or
// answer PARVOX_NOT_IMPLEMENTED (or the value named beside them) when it is empty.
#pragma once

#include <cstdint>

#include "parvox_type.h"

int parvox_set_mac_type(parvox_hw* hw);
int parvox_init_shared_code(parvox_hw* hw);

// The generation initialiser run for a MAC type, or nullptr while none is built for it.
using parvox_initialiser = int (*)(parvox_hw* hw);
parvox_initialiser parvox_initialiser_for(uint32_t mac_type);

constexpr uint32_t PARVOX_MAX_LINK_UP_TIME = 90;  // in 100-ms steps

// ---- Accessors that call no slot -------------------------------------------------------------------
uint32_t parvox_get_num_of_tx_queues(parvox_hw* hw);
uint32_t parvox_get_num_of_rx_queues(parvox_hw* hw);
uint32_t parvox_get_num_rx_addrs(parvox_hw* hw);
int parvox_read_pba_num(parvox_hw* hw, uint32_t* pba_num);

// ---- MAC wrappers -----------------------------------------------------------------------------------
int parvox_init_hw(parvox_hw* hw);
int parvox_reset_hw(parvox_hw* hw);
int parvox_start_hw(parvox_hw* hw);
void parvox_enable_relaxed_ordering(parvox_hw* hw);  // empty slot: nothing
int parvox_clear_hw_cntrs(parvox_hw* hw);
uint32_t parvox_get_media_type(parvox_hw* hw);  // empty slot: 0 (unknown)
int parvox_get_mac_addr(parvox_hw* hw, uint8_t* addr);
int parvox_get_san_mac_addr(parvox_hw* hw, uint8_t* addr);
int parvox_set_san_mac_addr(parvox_hw* hw, const uint8_t* addr);
int parvox_get_device_caps(parvox_hw* hw, uint16_t* caps);
int parvox_get_wwn_prefix(parvox_hw* hw, uint16_t* node, uint16_t* port);
int parvox_get_fcoe_boot_status(parvox_hw* hw, uint16_t* status);
int parvox_get_bus_info(parvox_hw* hw);
int parvox_stop_adapter(parvox_hw* hw);
int parvox_check_link(parvox_hw* hw, uint32_t* speed, bool* link_up, bool wait);
void parvox_disable_tx_laser(parvox_hw* hw);
void parvox_enable_tx_laser(parvox_hw* hw);
void parvox_flap_tx_laser(parvox_hw* hw);
int parvox_setup_link(parvox_hw* hw, uint32_t speed, bool wait);
int parvox_setup_mac_link(parvox_hw* hw, uint32_t speed, bool wait);
int parvox_get_link_capabilities(parvox_hw* hw, uint32_t* speed, bool* autoneg);
int parvox_led_on(parvox_hw* hw, uint32_t index);
int parvox_led_off(parvox_hw* hw, uint32_t index);
int parvox_blink_led_start(parvox_hw* hw, uint32_t index);
int parvox_blink_led_stop(parvox_hw* hw, uint32_t index);
int parvox_insert_mac_addr(parvox_hw* hw, const uint8_t* addr, uint32_t pool);
int parvox_set_rar(parvox_hw* hw, uint32_t index, const uint8_t* addr, uint32_t pool, uint32_t enable);
int parvox_clear_rar(parvox_hw* hw, uint32_t index);
int parvox_set_vmdq(parvox_hw* hw, uint32_t rar, uint32_t pool);
int parvox_set_vmdq_san_mac(parvox_hw* hw, uint32_t pool);
int parvox_clear_vmdq(parvox_hw* hw, uint32_t rar, uint32_t pool);
int parvox_init_rx_addrs(parvox_hw* hw);
int parvox_update_uc_addr_list(parvox_hw* hw, uint8_t* list, uint32_t count, parvox_addr_iterator next);
int parvox_update_mc_addr_list(parvox_hw* hw, uint8_t* list, uint32_t count, parvox_addr_iterator next, bool clear);
int parvox_enable_mc(parvox_hw* hw);
int parvox_disable_mc(parvox_hw* hw);
int parvox_clear_vfta(parvox_hw* hw);
int parvox_set_vfta(parvox_hw* hw, uint32_t vlan, uint32_t pool, bool on, bool bypass);
int parvox_set_vlvf(parvox_hw* hw, uint32_t vlan, uint32_t pool, bool on, uint32_t* vfta_change, uint32_t new_vfta,
                    bool bypass);
int parvox_flush_pool_tx_queues(parvox_hw* hw, uint32_t pool);
int parvox_fc_enable(parvox_hw* hw);
int parvox_setup_fc(parvox_hw* hw);
int parvox_set_fw_drv_ver(parvox_hw* hw, uint8_t major, uint8_t minor, uint8_t build, uint8_t sub, uint16_t length,
                          const char* text);
uint32_t parvox_get_fw_mode_flag(parvox_hw* hw);  // empty slot: 0
int parvox_get_thermal_sensor_data(parvox_hw* hw);
int parvox_init_thermal_sensor_thresh(parvox_hw* hw);
int parvox_dmac_config(parvox_hw* hw);
int parvox_dmac_update_tcs(parvox_hw* hw);
int parvox_dmac_config_tcs(parvox_hw* hw);
int parvox_setup_eee(parvox_hw* hw, bool on);
void parvox_set_pool_mask_bit(parvox_hw* hw, bool on, uint32_t pool);  // empty slot: nothing
void parvox_set_ethertype_anti_spoofing(parvox_hw* hw, bool on, uint32_t vf);
int parvox_read_qrhb_sb_reg(parvox_hw* hw, uint32_t reg, uint32_t target, uint32_t* value);
int parvox_write_qrhb_sb_reg(parvox_hw* hw, uint32_t reg, uint32_t target, uint32_t value);
void parvox_disable_mdd(parvox_hw* hw);
void parvox_enable_mdd(parvox_hw* hw);
void parvox_mdd_event(parvox_hw* hw, uint32_t* vf_bitmap);
void parvox_restore_mdd_vf(parvox_hw* hw, uint32_t vf);
int parvox_bypass_rw(parvox_hw* hw, uint32_t cmd, uint32_t* status);
bool parvox_bypass_check_read(parvox_hw* hw, uint32_t in, uint32_t out);  // empty slot: true
int parvox_bypass_set(parvox_hw* hw, uint32_t cmd, uint32_t event, uint32_t action);
int parvox_bypass_rd_eep(parvox_hw* hw, uint32_t address, uint8_t* value);
int parvox_read_analog_reg8(parvox_hw* hw, uint32_t reg, uint8_t* value);
int parvox_write_analog_reg8(parvox_hw* hw, uint32_t reg, uint8_t value);
int parvox_init_uta_tables(parvox_hw* hw);
uint64_t parvox_get_supported_physical_layer(parvox_hw* hw);  // empty slot: 0
int parvox_enable_rx_dma(parvox_hw* hw, uint32_t rxctrl);
int parvox_disable_sec_rx_path(parvox_hw* hw);
int parvox_enable_sec_rx_path(parvox_hw* hw);
int parvox_acquire_swfw_semaphore(parvox_hw* hw, uint32_t mask);
void parvox_release_swfw_semaphore(parvox_hw* hw, uint32_t mask);  // empty slot: nothing
void parvox_init_swfw_semaphore(parvox_hw* hw);                    // empty slot: nothing
void parvox_disable_rx(parvox_hw* hw);                             // empty slot: nothing
void parvox_enable_rx(parvox_hw* hw);                              // empty slot: nothing
void parvox_set_rate_select_speed(parvox_hw* hw, uint32_t speed);  // empty slot: nothing
int parvox_get_fw_version(parvox_hw* hw);
int parvox_call_get_nvm_version(parvox_hw* hw, void* version);

// ---- PHY and link wrappers ----------------------------------------------------------------------------
int parvox_identify_phy(parvox_hw* hw);  // 0 at once when the PHY kind is known
int parvox_reset_phy(parvox_hw* hw);     // identifies first; a failed identification gives -3
int parvox_get_phy_firmware_version(parvox_hw* hw, uint16_t* version);
int parvox_read_phy_reg(parvox_hw* hw, uint32_t reg, uint32_t device, uint16_t* value);
int parvox_write_phy_reg(parvox_hw* hw, uint32_t reg, uint32_t device, uint16_t value);
int parvox_setup_phy_link(parvox_hw* hw);
int parvox_setup_internal_phy_link(parvox_hw* hw);  // empty slot: 0
int parvox_check_phy_link(parvox_hw* hw, uint32_t* speed, bool* link_up);
int parvox_setup_phy_link_speed(parvox_hw* hw, uint32_t speed, bool wait);
int parvox_set_phy_power(parvox_hw* hw, bool on);
int parvox_apply_phy_cfg_flag(parvox_hw* hw);
int parvox_handle_link_alarm(parvox_hw* hw);
int parvox_read_i2c_byte(parvox_hw* hw, uint8_t offset, uint8_t address, uint8_t* value);
int parvox_read_i2c_byte_unlocked(parvox_hw* hw, uint8_t offset, uint8_t address, uint8_t* value);
int parvox_write_i2c_byte(parvox_hw* hw, uint8_t offset, uint8_t address, uint8_t value);
int parvox_write_i2c_byte_unlocked(parvox_hw* hw, uint8_t offset, uint8_t address, uint8_t value);
int parvox_read_i2c_eeprom(parvox_hw* hw, uint8_t offset, uint8_t* value);
int parvox_write_i2c_eeprom(parvox_hw* hw, uint8_t offset, uint8_t value);
int parvox_read_link(parvox_hw* hw, uint8_t address, uint16_t reg, uint16_t* value);
int parvox_read_link_unlocked(parvox_hw* hw, uint8_t address, uint16_t reg, uint16_t* value);
int parvox_write_link(parvox_hw* hw, uint8_t address, uint16_t reg, uint16_t value);
int parvox_write_link_unlocked(parvox_hw* hw, uint8_t address, uint16_t reg, uint16_t value);

// ---- EEPROM wrappers -------------------------------------------------------------------------------------
int parvox_init_eeprom_params(parvox_hw* hw);
int parvox_read_eeprom(parvox_hw* hw, uint16_t offset, uint16_t* data);
int parvox_read_eeprom_buffer(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data);
int parvox_write_eeprom(parvox_hw* hw, uint16_t offset, uint16_t data);
int parvox_write_eeprom_buffer(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data);
int parvox_validate_eeprom_checksum(parvox_hw* hw, uint16_t* checksum);
int parvox_update_eeprom_checksum(parvox_hw* hw);
int parvox_read_pba_string(parvox_hw* hw, uint8_t* text, uint32_t size);
int parvox_get_protected_block_size(parvox_hw* hw, parvox_protected_block* block, const uint16_t* image,
                                    uint32_t image_words);
int parvox_get_protected_blocks(parvox_hw* hw, parvox_protected_block* blocks, uint16_t* count, uint32_t kind_mask,
                                const uint16_t* image, uint32_t image_words);
int parvox_read_protected_blocks(parvox_hw* hw, parvox_protected_block* blocks, uint16_t count, const uint16_t* image,
                                 uint32_t image_words);
int parvox_write_protected_blocks(parvox_hw* hw, parvox_protected_block* blocks, uint16_t count, uint16_t* image,
                                  uint32_t image_words);
