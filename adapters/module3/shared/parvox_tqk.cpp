// The generation with the admin command interface (Tqk, and Vqh on the same tables): its
// initialisers, the PHY-table initialiser, MAC reset and start, link set-up and capabilities,
// the receive-unit stop, the firmware mode flag, and the preserved-field-array TLV lookup
// with the part-number string reader.
#include "parvox_aci_caps.h"
#include "parvox_aci_nvm.h"
#include "parvox_aci_phy.h"
#include "parvox_aci_topology.h"
#include "parvox_api.h"
#include "parvox_generations.h"
#include "parvox_mac.h"
#include "parvox_osdep.h"
#include "parvox_registers.h"

namespace {
constexpr uint32_t PARVOX_RX_PB0_DEFAULT = 0x60000;
constexpr uint32_t PARVOX_RAR_COUNT = 128;
}  // namespace

int parvox_init_ops_Tqk(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    const int status = parvox_init_ops_Tqe(hw);
    if (hw->device_id == PARVOX_DEV_ID_TQK_SPECIAL) {
        hw->mac.special_device = 1;
    }
    parvox_mac_operations* mac = &hw->mac.ops;
    mac->reset_hw = parvox_reset_hw_Tqk;
    mac->start_hw = parvox_start_hw_Tqk;
    mac->get_media_type = parvox_get_media_type_Tqk;
    mac->get_supported_physical_layer = parvox_get_supported_physical_layer_Tqk;
    mac->get_san_mac_addr = nullptr;
    mac->set_san_mac_addr = nullptr;
    mac->get_wwn_prefix = nullptr;
    mac->setup_link = parvox_setup_link_Tqk;
    mac->check_link = parvox_check_link_Tqk;
    mac->get_link_capabilities = parvox_get_link_capabilities_Tqk;
    mac->setup_fc = parvox_setup_fc_Tqk;
    mac->fc_autoneg = parvox_fc_autoneg_Tqk;
    mac->set_fw_drv_ver = parvox_set_fw_drv_ver_Tqk;
    mac->get_thermal_sensor_data = nullptr;
    mac->init_thermal_sensor_thresh = nullptr;
    mac->disable_rx = parvox_disable_rx_Tqk;
    mac->setup_eee = parvox_setup_eee_Tqk;
    mac->get_fw_mode_flag = parvox_get_fw_mode_flag_Tqk;
    mac->get_fw_version = parvox_aci_get_fw_ver;
    mac->get_nvm_version = parvox_get_nvm_ver_active;

    hw->phy.ops.identify = parvox_identify_phy_Tqk;
    hw->phy.ops.init = parvox_init_phy_ops_Tqk;

    parvox_eeprom_operations* eeprom = &hw->eeprom.ops;
    eeprom->init_params = parvox_init_eeprom_params_Tqk;
    eeprom->read = parvox_read_ee_aci_Tqk;
    eeprom->read_buffer = parvox_read_ee_aci_buffer_Tqk;
    eeprom->write = parvox_write_ee_aci_Tqk;
    eeprom->write_buffer = parvox_write_ee_aci_buffer_Tqk;
    eeprom->validate_checksum = parvox_validate_eeprom_checksum_Tqk;
    eeprom->update_checksum = parvox_update_eeprom_checksum_Tqk;
    eeprom->calc_checksum = parvox_calc_eeprom_checksum_Tqk;
    eeprom->read_pba_string = parvox_read_pba_string_Tqk;

    const uint32_t eee = hw->device_id == PARVOX_DEV_ID_TQK_2_5G ? PARVOX_TQK_2_5G_EEE_SPEEDS : PARVOX_TQK_EEE_SPEEDS;
    hw->phy.eee_speeds_supported = eee;
    hw->phy.eee_speeds_advertised = eee;
    if (mac->set_lan_id != nullptr) {
        mac->set_lan_id(hw);
    }
    return status;
}

int parvox_init_ops_Vqh(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    const int status = parvox_init_ops_Tqk(hw);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    uint32_t eee = 0;
    if (hw->device_id == 0x126A || (hw->device_id >= 0x126C && hw->device_id <= 0x126F)) {
        eee = PARVOX_TQK_EEE_SPEEDS;
    } else if (hw->device_id == PARVOX_DEV_ID_VQH_FULL_RANGE) {
        eee = PARVOX_VQH_FULL_EEE_SPEEDS;
    }
    hw->phy.eee_speeds_supported = eee;
    hw->phy.eee_speeds_advertised = eee;
    return PARVOX_SUCCESS;
}

int parvox_init_phy_ops_Tqk(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    parvox_phy_operations* phy = &hw->phy.ops;
    phy->identify_module = parvox_identify_module_Tqk;
    phy->reset = parvox_reset_phy_Tqk;
    phy->setup_link = parvox_phy_setup_link_Tqk;
    phy->get_firmware_version = parvox_get_phy_firmware_version_Tqk;
    phy->read_i2c_sff8472 = parvox_read_i2c_sff8472_Tqk;
    phy->read_i2c_eeprom = parvox_read_i2c_eeprom_Tqk;
    phy->write_i2c_eeprom = parvox_write_i2c_eeprom_Tqk;
    phy->check_overtemp = parvox_check_overtemp_Tqk;
    phy->set_phy_power = parvox_get_media_type(hw) == PARVOX_MEDIA_COPPER ? parvox_set_phy_power_Tqk : nullptr;
    phy->apply_phy_cfg_flag = parvox_enable_low_power_an_Tqk;
    phy->read_reg = nullptr;
    phy->write_reg = nullptr;
    phy->read_reg_mdi = nullptr;
    phy->write_reg_mdi = nullptr;
    phy->read_i2c_byte = nullptr;
    phy->write_i2c_byte = nullptr;
    phy->i2c_bus_clear = nullptr;
    phy->handle_link_alarm = nullptr;
    phy->read_i2c_byte_unlocked = nullptr;
    phy->write_i2c_byte_unlocked = nullptr;
    return phy->identify != nullptr ? phy->identify(hw) : PARVOX_NOT_IMPLEMENTED;
}

int parvox_reset_hw_Tqk(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    int status = hw->mac.ops.stop_adapter(hw);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    parvox_clear_tx_pending(hw);
    const int phy = hw->phy.ops.init != nullptr ? hw->phy.ops.init(hw) : PARVOX_SUCCESS;
    if (phy != PARVOX_SUCCESS) {
        parvox_debug("%s: Failed to initialize PHY ops, STATUS = %d\n", __func__, phy);
    }
    status = parvox_mac_reset_cycle(hw);
    if (status == PARVOX_ERR_SWFW_SYNC) {
        return status;
    }
    parvox_write_reg(hw, PARVOX_RX_PB_SIZE, PARVOX_RX_PB0_DEFAULT);
    hw->mac.ops.get_mac_addr(hw, hw->mac.perm_addr);
    hw->mac.rar_count = PARVOX_RAR_COUNT;
    hw->mac.ops.init_rx_addrs(hw);
    if ((parvox_read_reg(hw, parvox_map(hw, PARVOX_MAP_FWSM)) & 0x1) != 0) {
        hw->mac.mng_fw_present = 1;
    }
    return status;
}

int parvox_start_hw_Tqk(parvox_hw* hw) {
    int status = hw->mac.ops.get_fw_version(hw);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    (void)parvox_set_phy_power(hw, true);
    status = parvox_start_hw_generic(hw);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    parvox_start_hw_gen2(hw);
    return PARVOX_SUCCESS;
}

int parvox_setup_link_Tqk(parvox_hw* hw, uint32_t speed, bool wait) {
    if (hw->mac.special_device) {
        return PARVOX_SUCCESS;
    }
    return parvox_setup_phy_link_speed(hw, speed, wait);
}

int parvox_get_link_capabilities_Tqk(parvox_hw* hw, uint32_t* speed, bool* autoneg) {
    parvox_trace_entry(__func__);
    if (speed == nullptr || autoneg == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    if (hw->mac.special_device) {
        *speed = PARVOX_LINK_SPEED_1GB_FULL;
        *autoneg = false;
    } else {
        *autoneg = true;
        *speed = hw->phy.speeds_supported;
    }
    return PARVOX_SUCCESS;
}

void parvox_disable_rx_Tqk(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    if ((parvox_read_reg(hw, PARVOX_RX_CONTROL) & PARVOX_RX_CONTROL_ENABLE) == 0) {
        return;
    }
    const uint32_t loopback = parvox_read_reg(hw, PARVOX_VM_LOOPBACK_CONTROL);
    if ((loopback & PARVOX_VM_LOOPBACK_ENABLE) != 0) {
        parvox_write_reg(hw, PARVOX_VM_LOOPBACK_CONTROL, loopback & ~PARVOX_VM_LOOPBACK_ENABLE);
        hw->mac.rx_loopback_was_on = 1;
    } else {
        hw->mac.rx_loopback_was_on = 0;
    }
    if (parvox_aci_disable_rx(hw) != PARVOX_SUCCESS) {
        const uint32_t control = parvox_read_reg(hw, PARVOX_RX_CONTROL);
        if ((control & PARVOX_RX_CONTROL_ENABLE) != 0) {
            parvox_write_reg(hw, PARVOX_RX_CONTROL, control & ~PARVOX_RX_CONTROL_ENABLE);
        }
    }
}

uint32_t parvox_get_fw_mode_flag_Tqk(parvox_hw* hw) { return parvox_read_reg(hw, PARVOX_FW_MODE_REGISTER) & 0x1; }

// ---- Preserved-field array and part number ----------------------------------------------------------
int parvox_get_pfa_module_tlv(parvox_hw* hw, uint16_t* tlv_offset, uint16_t* tlv_length, uint16_t tlv_type) {
    static const char* const kName = "parvox_get_pfa_module_tlv";
    parvox_trace_entry(kName);
    uint16_t pfa = 0;
    int status = parvox_read_ee_aci_Tqk(hw, PARVOX_SR_PFA_PTR, &pfa);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Preserved Field Array pointer.\n", kName);
        return status;
    }
    uint16_t pfa_length = 0;
    status = parvox_read_ee_aci_Tqk(hw, pfa, &pfa_length);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Failed to read PFA length.\n", kName);
        return status;
    }
    // The array's lengths are outside input: the walk never leaves the array or the shadow
    // RAM, and a TLV whose length would carry it past them ends the walk.
    uint32_t end = (uint32_t)pfa + pfa_length;
    if (end > hw->eeprom.word_size) {
        end = hw->eeprom.word_size;
    }
    uint32_t position = (uint32_t)pfa + 1;
    while (position + 1 < end) {
        uint16_t type = 0;
        uint16_t length = 0;
        if (parvox_read_ee_aci_Tqk(hw, (uint16_t)position, &type) != PARVOX_SUCCESS) {
            parvox_debug("%s: Failed to read TLV type.\n", kName);
            return PARVOX_ERR_TLV_NOT_FOUND;
        }
        if (parvox_read_ee_aci_Tqk(hw, (uint16_t)(position + 1), &length) != PARVOX_SUCCESS) {
            parvox_debug("%s: Failed to read TLV length.\n", kName);
            return PARVOX_ERR_TLV_NOT_FOUND;
        }
        if (position + 2 + length > end) {
            parvox_debug("%s: TLV length passes the Preserved Field Array.\n", kName);
            return PARVOX_ERR_TLV_NOT_FOUND;
        }
        if (type == tlv_type) {
            if (length == 0) {
                return PARVOX_ERR_TLV_EMPTY;
            }
            *tlv_offset = (uint16_t)position;
            *tlv_length = length;
            return PARVOX_SUCCESS;
        }
        position += (uint32_t)length + 2;
    }
    return PARVOX_ERR_TLV_NOT_FOUND;
}

int parvox_read_pba_string_Tqk(parvox_hw* hw, uint8_t* text, uint32_t size) {
    static const char* const kName = "parvox_read_pba_string_Tqk";
    parvox_trace_entry(kName);
    uint16_t tlv = 0;
    uint16_t tlv_length = 0;
    int status = parvox_get_pfa_module_tlv(hw, &tlv, &tlv_length, PARVOX_PBA_BLOCK_TLV);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Failed to read PBA Block TLV.\n", kName);
        return status;
    }
    uint16_t section = 0;
    status = parvox_read_ee_aci_Tqk(hw, (uint16_t)(tlv + 2), &section);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Failed to read PBA Section size.\n", kName);
        return status;
    }
    // A section of 0 words cannot hold its own size word.
    if (tlv_length < section || section == 0) {
        parvox_debug("%s: Invalid PBA Block TLV size.\n", kName);
        return PARVOX_ERR_TLV_EMPTY;
    }
    const uint32_t words = section - 1u;
    if (text == nullptr || size < 2 * words + 1) {
        parvox_debug("%s: Buffer too small for PBA data.\n", kName);
        return PARVOX_ERR_PARAM;
    }
    for (uint32_t i = 0; i < words; i++) {
        uint16_t word = 0;
        status = parvox_read_ee_aci_Tqk(hw, (uint16_t)(tlv + 3 + i), &word);
        if (status != PARVOX_SUCCESS) {
            parvox_debug("%s: Failed to read PBA Block word %d.\n", kName, i);
            return status;
        }
        text[2 * i] = (uint8_t)(word >> 8);
        text[2 * i + 1] = (uint8_t)word;
    }
    text[2 * words] = 0;
    return PARVOX_SUCCESS;
}
