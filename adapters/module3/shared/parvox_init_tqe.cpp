// The Tqe initialiser (the base of the later generations' initialisers) and the physical-
// function mailbox parameters that the Tqd initialiser stores in every mailbox record.
#include "parvox_generations.h"
#include "parvox_host_interface.h"
#include "parvox_osdep.h"

namespace {
constexpr uint16_t PARVOX_DEV_ID_NO_LEDS = 0x15AE;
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
    hw->mac.ops.set_fw_drv_ver = parvox_set_fw_drv_ver_generic;
    // The generation's DMA-coalescing, EEE, pruning, anti-spoofing, MDD, receive-stop
    // operations and the external-PHY LEDs come with those operations; the tables keep what
    // the Tqd initialiser stored until then.
    if (hw->device_id == PARVOX_DEV_ID_NO_LEDS) {
        hw->mac.ops.led_on = nullptr;
        hw->mac.ops.led_off = nullptr;
    }
    return status;
}

int parvox_init_mbx_params_pf(parvox_hw* hw) {
    switch (hw->mac.type) {
    case PARVOX_MAC_TQB:
    case PARVOX_MAC_TQD:
    case PARVOX_MAC_TQE:
    case PARVOX_MAC_TQF_X:
    case PARVOX_MAC_TQF_A:
    case PARVOX_MAC_TQK:
    case PARVOX_MAC_VQH: break;
    default: return PARVOX_SUCCESS;
    }
    hw->mbx.size = PARVOX_MBX_SIZE;
    for (uint32_t& counter : hw->mbx.stats) {
        counter = 0;
    }
    hw->mbx.timeout = PARVOX_MBX_TIMEOUT;
    hw->mbx.usec_delay = PARVOX_MBX_USEC_DELAY;
    // The legacy physical-function message operations of each record arrive with the mailbox.
    return PARVOX_SUCCESS;
}
