// The MAC type from the PCI identity, the dispatch to the generation initialisers and the
// wrappers of the operation slots.
#include "parvox_api.h"

#include "parvox_eeprom.h"
#include "parvox_generations.h"
#include "parvox_osdep.h"
#include "parvox_register_maps.h"
#include "parvox_tqa.h"
#include "parvox_tqb.h"
#include "parvox_vf.h"

namespace {

// Calls a slot with the record and the arguments, or answers `empty` when the slot is empty.
template <typename Result, typename... Params, typename... Args>
Result _parvox_call(Result (*slot)(parvox_hw*, Params...), Result empty, parvox_hw* hw, Args... args) {
    return slot != nullptr ? slot(hw, args...) : empty;
}
template <typename... Params, typename... Args>
void _parvox_call_void(void (*slot)(parvox_hw*, Params...), parvox_hw* hw, Args... args) {
    if (slot != nullptr) {
        slot(hw, args...);
    }
}

// The generation initialisers by MAC type; the virtual-function types share one. A type
// whose entry is empty is refused with -11, as an unknown type is.
constexpr parvox_initialiser kInitialisers[PARVOX_MAC_TYPE_LAST + 1] = {
    nullptr,                // 0 unknown: never an initialiser
    parvox_init_ops_tqa,    // 1 tqa
    parvox_init_ops_tqb,    // 2 tqb
    parvox_init_ops_vf,     // 3 tqb VF
    parvox_init_ops_Tqd,    // 4 Tqd
    parvox_init_ops_vf,     // 5 Tqd VF
    parvox_init_ops_Tqe,    // 6 Tqe
    parvox_init_ops_TQF_x,  // 7 TQF_x
    parvox_init_ops_TQF_a,  // 8 TQF_a
    parvox_init_ops_vf,     // 9 Tqe VF
    parvox_init_ops_vf,     // 10 TQF_x VF
    parvox_init_ops_vf,     // 11 TQF_a VF
    parvox_init_ops_Tqk,    // 12 Tqk
    parvox_init_ops_vf,     // 13 Tqk VF
    parvox_init_ops_Vqh,    // 14 Vqh
    parvox_init_ops_vf,     // 15 Vqh VF
};

}  // namespace

int parvox_set_mac_type(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    if (hw->vendor_id != KOR_MAKER_VENDOR_ID) {
        parvox_debug("%s: Unsupported vendor id: %x\n", __func__, hw->vendor_id);
        return PARVOX_ERR_DEVICE_NOT_SUPPORTED;
    }
    hw->reg_map = parvox_register_map_number(1);
    const parvox_device_id_entry* entry = parvox_find_device_id(hw->device_id);
    if (entry == nullptr) {
        parvox_debug("%s: Unsupported device id: %x\n", __func__, hw->device_id);
        return PARVOX_ERR_DEVICE_NOT_SUPPORTED;
    }
    hw->mac.type = entry->mac_type;
    hw->reg_map = parvox_register_map_number(entry->map_number);
    return PARVOX_SUCCESS;
}

parvox_initialiser parvox_initialiser_for(uint32_t mac_type) {
    return mac_type <= PARVOX_MAC_TYPE_LAST ? kInitialisers[mac_type] : nullptr;
}

int parvox_init_shared_code(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    // The decision rests on the MAC type alone: a type set before survives an unknown id.
    (void)parvox_set_mac_type(hw);
    const parvox_initialiser initialiser = parvox_initialiser_for(hw->mac.type);
    const int status = initialiser != nullptr ? initialiser(hw) : PARVOX_ERR_DEVICE_NOT_SUPPORTED;
    hw->mac.max_link_up_time = PARVOX_MAX_LINK_UP_TIME;
    return status;
}

// ---- Accessors ------------------------------------------------------------------------------------------
uint32_t parvox_get_num_of_tx_queues(parvox_hw* hw) { return hw->mac.tx_queue_count; }
uint32_t parvox_get_num_of_rx_queues(parvox_hw* hw) { return hw->mac.rx_queue_count; }
uint32_t parvox_get_num_rx_addrs(parvox_hw* hw) { return hw->mac.rar_count; }
int parvox_read_pba_num(parvox_hw* hw, uint32_t* pba_num) { return parvox_read_pba_num_generic(hw, pba_num); }

// ---- MAC wrappers -----------------------------------------------------------------------------------------
constexpr int NI = PARVOX_NOT_IMPLEMENTED;

int parvox_init_hw(parvox_hw* hw) { return _parvox_call(hw->mac.ops.init_hw, NI, hw); }
int parvox_reset_hw(parvox_hw* hw) { return _parvox_call(hw->mac.ops.reset_hw, NI, hw); }
int parvox_start_hw(parvox_hw* hw) { return _parvox_call(hw->mac.ops.start_hw, NI, hw); }
void parvox_enable_relaxed_ordering(parvox_hw* hw) { _parvox_call_void(hw->mac.ops.enable_relaxed_ordering, hw); }
int parvox_clear_hw_cntrs(parvox_hw* hw) { return _parvox_call(hw->mac.ops.clear_hw_cntrs, NI, hw); }
uint32_t parvox_get_media_type(parvox_hw* hw) {
    return _parvox_call(hw->mac.ops.get_media_type, (uint32_t)PARVOX_MEDIA_UNKNOWN, hw);
}
int parvox_get_mac_addr(parvox_hw* hw, uint8_t* addr) { return _parvox_call(hw->mac.ops.get_mac_addr, NI, hw, addr); }
int parvox_get_san_mac_addr(parvox_hw* hw, uint8_t* addr) {
    return _parvox_call(hw->mac.ops.get_san_mac_addr, NI, hw, addr);
}
int parvox_set_san_mac_addr(parvox_hw* hw, const uint8_t* addr) {
    return _parvox_call(hw->mac.ops.set_san_mac_addr, NI, hw, addr);
}
int parvox_get_device_caps(parvox_hw* hw, uint16_t* caps) {
    return _parvox_call(hw->mac.ops.get_device_caps, NI, hw, caps);
}
int parvox_get_wwn_prefix(parvox_hw* hw, uint16_t* node, uint16_t* port) {
    return _parvox_call(hw->mac.ops.get_wwn_prefix, NI, hw, node, port);
}
int parvox_get_fcoe_boot_status(parvox_hw* hw, uint16_t* status) {
    return _parvox_call(hw->mac.ops.get_fcoe_boot_status, NI, hw, status);
}
int parvox_get_bus_info(parvox_hw* hw) { return _parvox_call(hw->mac.ops.get_bus_info, NI, hw); }
int parvox_stop_adapter(parvox_hw* hw) { return _parvox_call(hw->mac.ops.stop_adapter, NI, hw); }
int parvox_check_link(parvox_hw* hw, uint32_t* speed, bool* link_up, bool wait) {
    return _parvox_call(hw->mac.ops.check_link, NI, hw, speed, link_up, wait);
}
void parvox_disable_tx_laser(parvox_hw* hw) { _parvox_call_void(hw->mac.ops.disable_tx_laser, hw); }
void parvox_enable_tx_laser(parvox_hw* hw) { _parvox_call_void(hw->mac.ops.enable_tx_laser, hw); }
void parvox_flap_tx_laser(parvox_hw* hw) { _parvox_call_void(hw->mac.ops.flap_tx_laser, hw); }
int parvox_setup_link(parvox_hw* hw, uint32_t speed, bool wait) {
    return _parvox_call(hw->mac.ops.setup_link, NI, hw, speed, wait);
}
int parvox_setup_mac_link(parvox_hw* hw, uint32_t speed, bool wait) {
    return _parvox_call(hw->mac.ops.setup_mac_link, NI, hw, speed, wait);
}
int parvox_get_link_capabilities(parvox_hw* hw, uint32_t* speed, bool* autoneg) {
    return _parvox_call(hw->mac.ops.get_link_capabilities, NI, hw, speed, autoneg);
}
int parvox_led_on(parvox_hw* hw, uint32_t index) { return _parvox_call(hw->mac.ops.led_on, NI, hw, index); }
int parvox_led_off(parvox_hw* hw, uint32_t index) { return _parvox_call(hw->mac.ops.led_off, NI, hw, index); }
int parvox_blink_led_start(parvox_hw* hw, uint32_t index) {
    return _parvox_call(hw->mac.ops.blink_led_start, NI, hw, index);
}
int parvox_blink_led_stop(parvox_hw* hw, uint32_t index) {
    return _parvox_call(hw->mac.ops.blink_led_stop, NI, hw, index);
}
int parvox_insert_mac_addr(parvox_hw* hw, const uint8_t* addr, uint32_t pool) {
    return _parvox_call(hw->mac.ops.insert_mac_addr, NI, hw, addr, pool);
}
int parvox_set_rar(parvox_hw* hw, uint32_t index, const uint8_t* addr, uint32_t pool, uint32_t enable) {
    return _parvox_call(hw->mac.ops.set_rar, NI, hw, index, addr, pool, enable);
}
int parvox_clear_rar(parvox_hw* hw, uint32_t index) { return _parvox_call(hw->mac.ops.clear_rar, NI, hw, index); }
int parvox_set_vmdq(parvox_hw* hw, uint32_t rar, uint32_t pool) {
    return _parvox_call(hw->mac.ops.set_vmdq, NI, hw, rar, pool);
}
int parvox_set_vmdq_san_mac(parvox_hw* hw, uint32_t pool) {
    return _parvox_call(hw->mac.ops.set_vmdq_san_mac, NI, hw, pool);
}
int parvox_clear_vmdq(parvox_hw* hw, uint32_t rar, uint32_t pool) {
    return _parvox_call(hw->mac.ops.clear_vmdq, NI, hw, rar, pool);
}
int parvox_init_rx_addrs(parvox_hw* hw) { return _parvox_call(hw->mac.ops.init_rx_addrs, NI, hw); }
int parvox_update_uc_addr_list(parvox_hw* hw, uint8_t* list, uint32_t count, parvox_addr_iterator next) {
    return _parvox_call(hw->mac.ops.update_uc_addr_list, NI, hw, list, count, next);
}
int parvox_update_mc_addr_list(parvox_hw* hw, uint8_t* list, uint32_t count, parvox_addr_iterator next, bool clear) {
    return _parvox_call(hw->mac.ops.update_mc_addr_list, NI, hw, list, count, next, clear);
}
int parvox_enable_mc(parvox_hw* hw) { return _parvox_call(hw->mac.ops.enable_mc, NI, hw); }
int parvox_disable_mc(parvox_hw* hw) { return _parvox_call(hw->mac.ops.disable_mc, NI, hw); }
int parvox_clear_vfta(parvox_hw* hw) { return _parvox_call(hw->mac.ops.clear_vfta, NI, hw); }
int parvox_set_vfta(parvox_hw* hw, uint32_t vlan, uint32_t pool, bool on, bool bypass) {
    return _parvox_call(hw->mac.ops.set_vfta, NI, hw, vlan, pool, on, bypass);
}
int parvox_set_vlvf(parvox_hw* hw, uint32_t vlan, uint32_t pool, bool on, uint32_t* vfta_change, uint32_t new_vfta,
                    bool bypass) {
    return _parvox_call(hw->mac.ops.set_vlvf, NI, hw, vlan, pool, on, vfta_change, new_vfta, bypass);
}
int parvox_flush_pool_tx_queues(parvox_hw* hw, uint32_t pool) {
    return _parvox_call(hw->mac.ops.flush_pool_tx_queues, NI, hw, pool);
}
int parvox_fc_enable(parvox_hw* hw) { return _parvox_call(hw->mac.ops.fc_enable, NI, hw); }
int parvox_setup_fc(parvox_hw* hw) { return _parvox_call(hw->mac.ops.setup_fc, NI, hw); }
int parvox_set_fw_drv_ver(parvox_hw* hw, uint8_t major, uint8_t minor, uint8_t build, uint8_t sub, uint16_t length,
                          const char* text) {
    return _parvox_call(hw->mac.ops.set_fw_drv_ver, NI, hw, major, minor, build, sub, length, text);
}
uint32_t parvox_get_fw_mode_flag(parvox_hw* hw) { return _parvox_call(hw->mac.ops.get_fw_mode_flag, 0u, hw); }
int parvox_get_thermal_sensor_data(parvox_hw* hw) { return _parvox_call(hw->mac.ops.get_thermal_sensor_data, NI, hw); }
int parvox_init_thermal_sensor_thresh(parvox_hw* hw) {
    return _parvox_call(hw->mac.ops.init_thermal_sensor_thresh, NI, hw);
}
int parvox_dmac_config(parvox_hw* hw) { return _parvox_call(hw->mac.ops.dmac_config, NI, hw); }
int parvox_dmac_update_tcs(parvox_hw* hw) { return _parvox_call(hw->mac.ops.dmac_update_tcs, NI, hw); }
int parvox_dmac_config_tcs(parvox_hw* hw) { return _parvox_call(hw->mac.ops.dmac_config_tcs, NI, hw); }
int parvox_setup_eee(parvox_hw* hw, bool on) { return _parvox_call(hw->mac.ops.setup_eee, NI, hw, on); }
void parvox_set_pool_mask_bit(parvox_hw* hw, bool on, uint32_t pool) {
    _parvox_call_void(hw->mac.ops.set_pool_mask_bit, hw, on, pool);
}
void parvox_set_ethertype_anti_spoofing(parvox_hw* hw, bool on, uint32_t vf) {
    _parvox_call_void(hw->mac.ops.set_ethertype_anti_spoofing, hw, on, vf);
}
int parvox_read_qrhb_sb_reg(parvox_hw* hw, uint32_t reg, uint32_t target, uint32_t* value) {
    return _parvox_call(hw->mac.ops.read_qrhb_sb_reg, NI, hw, reg, target, value);
}
int parvox_write_qrhb_sb_reg(parvox_hw* hw, uint32_t reg, uint32_t target, uint32_t value) {
    return _parvox_call(hw->mac.ops.write_qrhb_sb_reg, NI, hw, reg, target, value);
}
void parvox_disable_mdd(parvox_hw* hw) { _parvox_call_void(hw->mac.ops.disable_mdd, hw); }
void parvox_enable_mdd(parvox_hw* hw) { _parvox_call_void(hw->mac.ops.enable_mdd, hw); }
void parvox_mdd_event(parvox_hw* hw, uint32_t* vf_bitmap) { _parvox_call_void(hw->mac.ops.mdd_event, hw, vf_bitmap); }
void parvox_restore_mdd_vf(parvox_hw* hw, uint32_t vf) { _parvox_call_void(hw->mac.ops.restore_mdd_vf, hw, vf); }
int parvox_bypass_rw(parvox_hw* hw, uint32_t cmd, uint32_t* status) {
    return _parvox_call(hw->mac.ops.bypass_rw, NI, hw, cmd, status);
}
bool parvox_bypass_check_read(parvox_hw* hw, uint32_t in, uint32_t out) {
    return hw->mac.ops.bypass_check_read != nullptr ? hw->mac.ops.bypass_check_read(in, out) : true;
}
int parvox_bypass_set(parvox_hw* hw, uint32_t cmd, uint32_t event, uint32_t action) {
    return _parvox_call(hw->mac.ops.bypass_set, NI, hw, cmd, event, action);
}
int parvox_bypass_rd_eep(parvox_hw* hw, uint32_t address, uint8_t* value) {
    return _parvox_call(hw->mac.ops.bypass_rd_eep, NI, hw, address, value);
}
int parvox_read_analog_reg8(parvox_hw* hw, uint32_t reg, uint8_t* value) {
    return _parvox_call(hw->mac.ops.read_analog_reg8, NI, hw, reg, value);
}
int parvox_write_analog_reg8(parvox_hw* hw, uint32_t reg, uint8_t value) {
    return _parvox_call(hw->mac.ops.write_analog_reg8, NI, hw, reg, value);
}
int parvox_init_uta_tables(parvox_hw* hw) { return _parvox_call(hw->mac.ops.init_uta_tables, NI, hw); }
uint64_t parvox_get_supported_physical_layer(parvox_hw* hw) {
    return _parvox_call(hw->mac.ops.get_supported_physical_layer, (uint64_t)0, hw);
}
int parvox_enable_rx_dma(parvox_hw* hw, uint32_t rxctrl) {
    return _parvox_call(hw->mac.ops.enable_rx_dma, NI, hw, rxctrl);
}
int parvox_disable_sec_rx_path(parvox_hw* hw) { return _parvox_call(hw->mac.ops.disable_sec_rx_path, NI, hw); }
int parvox_enable_sec_rx_path(parvox_hw* hw) { return _parvox_call(hw->mac.ops.enable_sec_rx_path, NI, hw); }
int parvox_acquire_swfw_semaphore(parvox_hw* hw, uint32_t mask) {
    return _parvox_call(hw->mac.ops.acquire_swfw_sync, NI, hw, mask);
}
void parvox_release_swfw_semaphore(parvox_hw* hw, uint32_t mask) {
    _parvox_call_void(hw->mac.ops.release_swfw_sync, hw, mask);
}
void parvox_init_swfw_semaphore(parvox_hw* hw) { _parvox_call_void(hw->mac.ops.init_swfw_sync, hw); }
void parvox_disable_rx(parvox_hw* hw) { _parvox_call_void(hw->mac.ops.disable_rx, hw); }
void parvox_enable_rx(parvox_hw* hw) { _parvox_call_void(hw->mac.ops.enable_rx, hw); }
void parvox_set_rate_select_speed(parvox_hw* hw, uint32_t speed) {
    _parvox_call_void(hw->mac.ops.set_rate_select_speed, hw, speed);
}
int parvox_get_fw_version(parvox_hw* hw) { return _parvox_call(hw->mac.ops.get_fw_version, NI, hw); }
int parvox_call_get_nvm_version(parvox_hw* hw, void* version) {
    return _parvox_call(hw->mac.ops.get_nvm_version, NI, hw, version);
}

// ---- PHY and link wrappers ------------------------------------------------------------------------------
int parvox_identify_phy(parvox_hw* hw) {
    if (hw->phy.type != PARVOX_PHY_UNKNOWN) {
        return PARVOX_SUCCESS;
    }
    return _parvox_call(hw->phy.ops.identify, NI, hw);
}
int parvox_reset_phy(parvox_hw* hw) {
    if (hw->phy.type == PARVOX_PHY_UNKNOWN && parvox_identify_phy(hw) != PARVOX_SUCCESS) {
        return PARVOX_ERR_PHY;
    }
    return _parvox_call(hw->phy.ops.reset, NI, hw);
}
int parvox_get_phy_firmware_version(parvox_hw* hw, uint16_t* version) {
    return _parvox_call(hw->phy.ops.get_firmware_version, NI, hw, version);
}
int parvox_read_phy_reg(parvox_hw* hw, uint32_t reg, uint32_t device, uint16_t* value) {
    if (hw->phy.id == 0) {
        (void)parvox_identify_phy(hw);
    }
    return _parvox_call(hw->phy.ops.read_reg, NI, hw, reg, device, value);
}
int parvox_write_phy_reg(parvox_hw* hw, uint32_t reg, uint32_t device, uint16_t value) {
    if (hw->phy.id == 0) {
        (void)parvox_identify_phy(hw);
    }
    return _parvox_call(hw->phy.ops.write_reg, NI, hw, reg, device, value);
}
int parvox_setup_phy_link(parvox_hw* hw) { return _parvox_call(hw->phy.ops.setup_link, NI, hw); }
int parvox_setup_internal_phy_link(parvox_hw* hw) { return _parvox_call(hw->phy.ops.setup_internal_link, 0, hw); }
int parvox_check_phy_link(parvox_hw* hw, uint32_t* speed, bool* link_up) {
    return _parvox_call(hw->phy.ops.check_link, NI, hw, speed, link_up);
}
int parvox_setup_phy_link_speed(parvox_hw* hw, uint32_t speed, bool wait) {
    return _parvox_call(hw->phy.ops.setup_link_speed, NI, hw, speed, wait);
}
int parvox_set_phy_power(parvox_hw* hw, bool on) { return _parvox_call(hw->phy.ops.set_phy_power, NI, hw, on); }
int parvox_apply_phy_cfg_flag(parvox_hw* hw) { return _parvox_call(hw->phy.ops.apply_phy_cfg_flag, NI, hw); }
int parvox_handle_link_alarm(parvox_hw* hw) { return _parvox_call(hw->phy.ops.handle_link_alarm, NI, hw); }
int parvox_read_i2c_byte(parvox_hw* hw, uint8_t offset, uint8_t address, uint8_t* value) {
    return _parvox_call(hw->phy.ops.read_i2c_byte, NI, hw, offset, address, value);
}
int parvox_read_i2c_byte_unlocked(parvox_hw* hw, uint8_t offset, uint8_t address, uint8_t* value) {
    return _parvox_call(hw->phy.ops.read_i2c_byte_unlocked, NI, hw, offset, address, value);
}
int parvox_write_i2c_byte(parvox_hw* hw, uint8_t offset, uint8_t address, uint8_t value) {
    return _parvox_call(hw->phy.ops.write_i2c_byte, NI, hw, offset, address, value);
}
int parvox_write_i2c_byte_unlocked(parvox_hw* hw, uint8_t offset, uint8_t address, uint8_t value) {
    return _parvox_call(hw->phy.ops.write_i2c_byte_unlocked, NI, hw, offset, address, value);
}
int parvox_read_i2c_eeprom(parvox_hw* hw, uint8_t offset, uint8_t* value) {
    return _parvox_call(hw->phy.ops.read_i2c_eeprom, NI, hw, offset, value);
}
int parvox_write_i2c_eeprom(parvox_hw* hw, uint8_t offset, uint8_t value) {
    return _parvox_call(hw->phy.ops.write_i2c_eeprom, NI, hw, offset, value);
}
int parvox_read_link(parvox_hw* hw, uint8_t address, uint16_t reg, uint16_t* value) {
    return _parvox_call(hw->link.ops.read_link, NI, hw, address, reg, value);
}
int parvox_read_link_unlocked(parvox_hw* hw, uint8_t address, uint16_t reg, uint16_t* value) {
    return _parvox_call(hw->link.ops.read_link_unlocked, NI, hw, address, reg, value);
}
int parvox_write_link(parvox_hw* hw, uint8_t address, uint16_t reg, uint16_t value) {
    return _parvox_call(hw->link.ops.write_link, NI, hw, address, reg, value);
}
int parvox_write_link_unlocked(parvox_hw* hw, uint8_t address, uint16_t reg, uint16_t value) {
    return _parvox_call(hw->link.ops.write_link_unlocked, NI, hw, address, reg, value);
}

// ---- EEPROM wrappers ---------------------------------------------------------------------------------------
int parvox_init_eeprom_params(parvox_hw* hw) { return _parvox_call(hw->eeprom.ops.init_params, NI, hw); }
int parvox_read_eeprom(parvox_hw* hw, uint16_t offset, uint16_t* data) {
    return _parvox_call(hw->eeprom.ops.read, NI, hw, offset, data);
}
int parvox_read_eeprom_buffer(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data) {
    return _parvox_call(hw->eeprom.ops.read_buffer, NI, hw, offset, count, data);
}
int parvox_write_eeprom(parvox_hw* hw, uint16_t offset, uint16_t data) {
    return _parvox_call(hw->eeprom.ops.write, NI, hw, offset, data);
}
int parvox_write_eeprom_buffer(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data) {
    return _parvox_call(hw->eeprom.ops.write_buffer, NI, hw, offset, count, data);
}
int parvox_validate_eeprom_checksum(parvox_hw* hw, uint16_t* checksum) {
    return _parvox_call(hw->eeprom.ops.validate_checksum, NI, hw, checksum);
}
int parvox_update_eeprom_checksum(parvox_hw* hw) { return _parvox_call(hw->eeprom.ops.update_checksum, NI, hw); }
int parvox_read_pba_string(parvox_hw* hw, uint8_t* text, uint32_t size) {
    return _parvox_call(hw->eeprom.ops.read_pba_string, NI, hw, text, size);
}
int parvox_get_protected_block_size(parvox_hw* hw, parvox_protected_block* block, const uint16_t* image,
                                    uint32_t image_words) {
    return _parvox_call(hw->eeprom.ops.get_protected_block_size, NI, hw, block, image, image_words);
}
int parvox_get_protected_blocks(parvox_hw* hw, parvox_protected_block* blocks, uint16_t* count, uint32_t kind_mask,
                                const uint16_t* image, uint32_t image_words) {
    return _parvox_call(hw->eeprom.ops.get_protected_blocks, NI, hw, blocks, count, kind_mask, image, image_words);
}
int parvox_read_protected_blocks(parvox_hw* hw, parvox_protected_block* blocks, uint16_t count, const uint16_t* image,
                                 uint32_t image_words) {
    return _parvox_call(hw->eeprom.ops.read_protected_blocks, NI, hw, blocks, count, image, image_words);
}
int parvox_write_protected_blocks(parvox_hw* hw, parvox_protected_block* blocks, uint16_t count, uint16_t* image,
                                  uint32_t image_words) {
    return _parvox_call(hw->eeprom.ops.write_protected_blocks, NI, hw, blocks, count, image, image_words);
}
