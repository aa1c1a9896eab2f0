// The Tqe initialiser (the base of the later generations' initialisers) and the physical-
// function mailbox parameters that the Tqd initialiser stores in every mailbox record.
#include "parvox_generations.h"
#include "parvox_host_interface.h"
#include "parvox_osdep.h"
#include "parvox_tqe_mac.h"

namespace {
constexpr uint16_t PARVOX_DEV_ID_NO_LEDS = 0x15AE;
// The copper ports whose LEDs the external PHY drives beside the MAC.
constexpr uint16_t PARVOX_DEV_ID_PHY_LEDS_X = 0x15AD;
constexpr uint16_t PARVOX_DEV_ID_PHY_LEDS_A = 0x15C8;
}  // namespace

int parvox_init_ops_Tqe(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    const int status = parvox_init_ops_Tqd(hw);
    if (hw->device_id == PARVOX_DEV_ID_TQE_FPGA) {
        hw->mac.special_device = 1;
    }
    // The shadow RAM belongs to the firmware: every access is a host-interface command.
    parvox_eeprom_operations* eeprom = &hw->eeprom.ops;
    eeprom->init_params = parvox_init_eeprom_params_Tqe;
    eeprom->read = parvox_read_ee_hostif_Tqe;
    eeprom->read_buffer = parvox_read_ee_hostif_buffer_Tqe;
    eeprom->write = parvox_write_ee_hostif_Tqe;
    eeprom->write_buffer = parvox_write_ee_hostif_buffer_Tqe;
    eeprom->validate_checksum = parvox_validate_eeprom_checksum_Tqe;
    eeprom->update_checksum = parvox_update_eeprom_checksum_Tqe;
    eeprom->calc_checksum = parvox_calc_eeprom_checksum_Tqe;
    parvox_mac_operations* mac = &hw->mac.ops;
    mac->dmac_config = parvox_dmac_config_Tqe;
    mac->dmac_update_tcs = parvox_dmac_update_tcs_Tqe;
    mac->dmac_config_tcs = parvox_dmac_config_tcs_Tqe;
    mac->setup_eee = parvox_setup_eee_Tqe;
    mac->set_pool_mask_bit = parvox_set_source_address_pruning_Tqe;
    mac->set_ethertype_anti_spoofing = parvox_set_ethertype_anti_spoofing_Tqe;
    mac->disable_mdd = parvox_disable_mdd_Tqe;
    mac->enable_mdd = parvox_enable_mdd_Tqe;
    mac->mdd_event = parvox_mdd_event_Tqe;
    mac->restore_mdd_vf = parvox_restore_mdd_vf_Tqe;
    mac->disable_rx = parvox_disable_rx_tqe;
    mac->set_fw_drv_ver = parvox_set_fw_drv_ver_tqe;
    if (hw->device_id == PARVOX_DEV_ID_PHY_LEDS_X || hw->device_id == PARVOX_DEV_ID_PHY_LEDS_A) {
        mac->led_on = parvox_led_on_t_Tqf;
        mac->led_off = parvox_led_off_t_Tqf;
    } else if (hw->device_id == PARVOX_DEV_ID_NO_LEDS) {
        mac->led_on = nullptr;
        mac->led_off = nullptr;
    }
    return status;
}
