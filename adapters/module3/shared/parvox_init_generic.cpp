// The generic table initialiser: the MAC and EEPROM slots every generation starts from.
#include "parvox_eeprom.h"
#include "parvox_filters.h"
#include "parvox_generations.h"
#include "parvox_link.h"
#include "parvox_mac.h"
#include "parvox_osdep.h"
#include "parvox_registers.h"

int parvox_init_ops_generic(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    parvox_eeprom_operations& eeprom = hw->eeprom.ops;
    eeprom.init_params = parvox_init_eeprom_params_generic;
    // The register interface reads where the part answers it; otherwise bit-bang.
    if ((parvox_read_reg(hw, parvox_map(hw, PARVOX_MAP_EEC)) & PARVOX_EEC_PRESENT) != 0) {
        eeprom.read = parvox_read_eerd_generic;
        eeprom.read_buffer = parvox_read_eerd_buffer_generic;
    } else {
        eeprom.read = parvox_read_eeprom_bit_bang_generic;
        eeprom.read_buffer = parvox_read_eeprom_buffer_bit_bang_generic;
    }
    eeprom.write = parvox_write_eeprom_generic;
    eeprom.write_buffer = parvox_write_eeprom_buffer_bit_bang_generic;
    eeprom.validate_checksum = parvox_validate_eeprom_checksum_generic;
    eeprom.update_checksum = parvox_update_eeprom_checksum_generic;
    eeprom.calc_checksum = parvox_calc_eeprom_checksum_generic;
    eeprom.get_protected_block_size = parvox_get_protected_block_size_generic;
    eeprom.read_protected_blocks = parvox_read_protected_blocks_generic;
    eeprom.write_protected_blocks = parvox_write_protected_blocks_generic;
    eeprom.read_pba_string = parvox_read_pba_string_generic;

    parvox_mac_operations& mac = hw->mac.ops;
    mac.init_hw = parvox_init_hw_generic;
    mac.reset_hw = nullptr;
    mac.start_hw = parvox_start_hw_generic;
    mac.clear_hw_cntrs = parvox_clear_hw_cntrs_generic;
    mac.get_media_type = nullptr;
    mac.get_supported_physical_layer = nullptr;
    mac.get_mac_addr = parvox_get_mac_addr_generic;
    mac.stop_adapter = parvox_stop_adapter_generic;
    mac.get_bus_info = parvox_get_bus_info_generic;
    mac.set_lan_id = parvox_set_lan_id_multi_port_pcie;
    mac.enable_rx_dma = parvox_enable_rx_dma_generic;
    mac.acquire_swfw_sync = parvox_acquire_swfw_sync;
    mac.release_swfw_sync = parvox_release_swfw_sync;
    mac.read_autoc = parvox_read_autoc_generic;
    mac.write_autoc = parvox_write_autoc_generic;
    mac.setup_link = nullptr;
    mac.check_link = nullptr;
    mac.get_link_capabilities = nullptr;
    mac.led_on = parvox_led_on_generic;
    mac.led_off = parvox_led_off_generic;
    mac.blink_led_start = parvox_blink_led_start_generic;
    mac.blink_led_stop = parvox_blink_led_stop_generic;
    mac.init_led_link_activity = parvox_init_led_link_activity_generic;
    mac.set_rar = parvox_set_rar_generic;
    mac.clear_rar = parvox_clear_rar_generic;
    mac.insert_mac_addr = nullptr;
    mac.set_vmdq = nullptr;
    mac.clear_vmdq = nullptr;
    mac.init_rx_addrs = parvox_init_rx_addrs_generic;
    mac.update_uc_addr_list = parvox_update_uc_addr_list_generic;
    mac.update_mc_addr_list = parvox_update_mc_addr_list_generic;
    mac.enable_mc = parvox_enable_mc_generic;
    mac.disable_mc = parvox_disable_mc_generic;
    mac.clear_vfta = nullptr;
    mac.set_vfta = nullptr;
    mac.set_vlvf = nullptr;
    mac.init_uta_tables = nullptr;
    mac.flush_pool_tx_queues = parvox_flush_pool_tx_queues_generic;
    mac.fc_enable = parvox_fc_enable_generic;
    mac.setup_fc = parvox_setup_fc_generic;
    mac.fc_autoneg = parvox_fc_autoneg;
    mac.disable_rx = parvox_disable_rx_generic;
    mac.enable_rx = parvox_enable_rx_generic;
    mac.dmac_config = nullptr;
    mac.dmac_update_tcs = nullptr;
    mac.dmac_config_tcs = nullptr;
    return PARVOX_SUCCESS;
}

// The SAN address, device capability, security path, pool, VLAN-table, anti-spoofing and
// packet-buffer slots that tqb and the later register-access generations take alike.
void parvox_init_mac_pool_ops_generic(parvox_mac_operations* mac) {
    mac->get_san_mac_addr = parvox_get_san_mac_addr_generic;
    mac->set_san_mac_addr = parvox_set_san_mac_addr_generic;
    mac->get_device_caps = parvox_get_device_caps_generic;
    mac->get_wwn_prefix = parvox_get_wwn_prefix_generic;
    mac->get_fcoe_boot_status = parvox_get_fcoe_boot_status_generic;
    mac->disable_sec_rx_path = parvox_disable_sec_rx_path_generic;
    mac->enable_sec_rx_path = parvox_enable_sec_rx_path_generic;
    mac->insert_mac_addr = parvox_insert_mac_addr_generic;
    mac->set_vmdq = parvox_set_vmdq_generic;
    mac->set_vmdq_san_mac = parvox_set_vmdq_san_mac_generic;
    mac->clear_vmdq = parvox_clear_vmdq_generic;
    mac->clear_vfta = parvox_clear_vfta_generic;
    mac->set_vfta = parvox_set_vfta_generic;
    mac->set_vlvf = parvox_set_vlvf_generic;
    mac->init_uta_tables = parvox_init_uta_tables_generic;
    mac->set_mac_anti_spoofing = parvox_set_mac_anti_spoofing;
    mac->set_vlan_anti_spoofing = parvox_set_vlan_anti_spoofing;
    mac->setup_rx_packet_buffers = parvox_setup_rx_packet_buffers;
}
