// The Tqd initialiser and the Tqd operations that later generations keep: the register
// semaphore and SW/FW synchronisation, the EEPROM parameters and word access under the
// EEPROM resource, the MAC reset and start, media, physical layer, link capabilities, link
// set-up and the LED blink.
#include "parvox_api.h"
#include "parvox_eeprom.h"
#include "parvox_filters.h"
#include "parvox_generations.h"
#include "parvox_link.h"
#include "parvox_mac.h"
#include "parvox_osdep.h"
#include "parvox_phy.h"
#include "parvox_registers.h"
#include "parvox_tqd_nvm.h"

namespace {
constexpr uint32_t PARVOX_CTRL_RESET = 0x04000000;       // bit 26
constexpr uint32_t PARVOX_CTRL_RESET_MASK = 0x04000008;  // bits 26 and 3 clear when done
constexpr uint32_t PARVOX_RESET_POLLS = 10;              // 1 us apart
constexpr uint32_t PARVOX_RESET_SETTLE_MS = 100;
constexpr uint32_t PARVOX_SPECIAL_RESET_MS = 1000;
constexpr uint32_t PARVOX_RX_PB0_DEFAULT = 0x60000;
constexpr uint32_t PARVOX_RAR_COUNT = 128;
constexpr uint32_t PARVOX_MAC_CONTROL = 0x04330;
constexpr uint32_t PARVOX_MAC_FORCE_LINK_UP = 0x70001;
}  // namespace

// ---- Register semaphore and SW/FW synchronisation --------------------------------------------------
int parvox_get_swfw_sync_semaphore(parvox_hw* hw) {
    if (!hw->mac.skip_eeprom_semaphore) {
        bool granted = false;
        for (uint32_t i = 0; i < PARVOX_SEMAPHORE_POLLS; i++) {
            if ((parvox_read_reg(hw, parvox_map(hw, PARVOX_MAP_SWSM)) & PARVOX_SWSM_SMBI) == 0) {
                granted = true;
                break;
            }
            parvox_delay_us(50);
        }
        if (!granted) {
            parvox_debug("%s: Software semaphore SMBI between device drivers not granted.\n\n", __func__);
            return -1;
        }
    }
    for (uint32_t i = 0; i < PARVOX_SEMAPHORE_POLLS; i++) {
        if ((parvox_read_reg(hw, parvox_map(hw, PARVOX_MAP_SW_FW_SYNC)) & PARVOX_SWFW_REGSMP) == 0) {
            return PARVOX_SUCCESS;
        }
        parvox_delay_us(50);
    }
    parvox_debug("%s: REGSMP Software NVM semaphore not granted.\n\n", __func__);
    parvox_release_swfw_sync_semaphore(hw);
    return -1;
}

void parvox_release_swfw_sync_semaphore(parvox_hw* hw) {
    const uint32_t sync = parvox_map(hw, PARVOX_MAP_SW_FW_SYNC);
    parvox_write_reg(hw, sync, parvox_read_reg(hw, sync) & ~PARVOX_SWFW_REGSMP);
    if (!hw->mac.skip_eeprom_semaphore) {
        const uint32_t swsm = parvox_map(hw, PARVOX_MAP_SWSM);
        parvox_write_reg(hw, swsm, parvox_read_reg(hw, swsm) & ~PARVOX_SWSM_SMBI);
    }
    parvox_write_flush(hw);
}

int parvox_acquire_swfw_sync_Tqd(parvox_hw* hw, uint32_t mask) {
    const uint32_t software = (mask & 0xF) | (mask & PARVOX_SWFW_SW_MNG) | (mask & PARVOX_SWFW_I2C_MASK);
    uint32_t busy = ((mask & 0xF) << PARVOX_SWFW_FW_SHIFT) | ((mask & PARVOX_SWFW_I2C_MASK) << 2);
    if ((mask & PARVOX_SWFW_EEPROM) != 0) {
        busy |= PARVOX_SWFW_FLASH_BUSY;
    }
    const uint32_t attempts = hw->mac.type < PARVOX_MAC_TQE ? PARVOX_SWFW_ATTEMPTS_EARLY : PARVOX_SWFW_ATTEMPTS;
    const uint32_t sync = parvox_map(hw, PARVOX_MAP_SW_FW_SYNC);
    for (uint32_t i = 0; i < attempts; i++) {
        if (parvox_get_swfw_sync_semaphore(hw) != PARVOX_SUCCESS) {
            parvox_debug("%s: Failed to get NVM access and register semaphore, returning PARVOX_ERR_SWFW_SYNC\n",
                         __func__);
            return PARVOX_ERR_SWFW_SYNC;
        }
        const uint32_t value = parvox_read_reg(hw, sync);
        if ((value & (software | busy)) == 0) {
            parvox_write_reg(hw, sync, value | software);
            parvox_release_swfw_sync_semaphore(hw);
            return PARVOX_SUCCESS;
        }
        parvox_release_swfw_sync_semaphore(hw);
        parvox_delay_ms(PARVOX_SWFW_RETRY_MS);
    }
    // Still held after the last attempt: give up. The resource is neither taken from the
    // firmware or hardware that holds it nor freed from under another software agent, whose
    // bits stay as they are.
    parvox_debug("%s: Returning error PARVOX_ERR_SWFW_SYNC\n", __func__);
    return PARVOX_ERR_SWFW_SYNC;
}

void parvox_release_swfw_sync_Tqd(parvox_hw* hw, uint32_t mask) {
    const uint32_t clear = (mask & PARVOX_SWFW_I2C_MASK) != 0 ? mask & PARVOX_SWFW_ALL_I2C : mask & PARVOX_SWFW_ALL;
    (void)parvox_get_swfw_sync_semaphore(hw);
    const uint32_t sync = parvox_map(hw, PARVOX_MAP_SW_FW_SYNC);
    parvox_write_reg(hw, sync, parvox_read_reg(hw, sync) & ~clear);
    parvox_release_swfw_sync_semaphore(hw);
}

void parvox_init_swfw_sync_Tqd(parvox_hw* hw) {
    // Take and give back the register semaphore whatever it answers: a semaphore a dead agent
    // left set is cleared this way.
    (void)parvox_get_swfw_sync_semaphore(hw);
    parvox_release_swfw_sync_semaphore(hw);
    if (hw->mac.ops.acquire_swfw_sync(hw, PARVOX_SWFW_ALL_I2C) == PARVOX_SUCCESS) {
        hw->mac.ops.release_swfw_sync(hw, PARVOX_SWFW_ALL_I2C);
    }
}

// ---- EEPROM parameters and words -------------------------------------------------------------------
int parvox_init_eeprom_params_Tqd(parvox_hw* hw) {
    if (hw->eeprom.type == PARVOX_EEPROM_UNINITIALIZED) {
        hw->eeprom.type = PARVOX_EEPROM_FLASH;
        hw->eeprom.semaphore_delay = 10;
        const uint32_t eec = parvox_read_reg(hw, parvox_map(hw, PARVOX_MAP_EEC));
        hw->eeprom.word_size = 1u << (((eec >> PARVOX_EEC_SIZE_SHIFT) & 0xF) + PARVOX_EEPROM_WORD_SIZE_SHIFT);
        parvox_debug("%s: Eeprom params: type = %d, size = %d\n", __func__, hw->eeprom.type, hw->eeprom.word_size);
    }
    return PARVOX_SUCCESS;
}

namespace {

template <typename Access>
int _parvox_under_eeprom_resource(parvox_hw* hw, Access access) {
    if (hw->mac.ops.acquire_swfw_sync(hw, PARVOX_SWFW_EEPROM) != PARVOX_SUCCESS) {
        return PARVOX_ERR_SWFW_SYNC;
    }
    const int status = access();
    hw->mac.ops.release_swfw_sync(hw, PARVOX_SWFW_EEPROM);
    return status;
}

}  // namespace

int parvox_read_eerd_Tqd(parvox_hw* hw, uint16_t offset, uint16_t* data) {
    return _parvox_under_eeprom_resource(hw, [&] { return parvox_read_eerd_generic(hw, offset, data); });
}
int parvox_read_eerd_buffer_Tqd(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data) {
    return _parvox_under_eeprom_resource(hw, [&] { return parvox_read_eerd_buffer_generic(hw, offset, count, data); });
}
int parvox_write_eewr_Tqd(parvox_hw* hw, uint16_t offset, uint16_t data) {
    return _parvox_under_eeprom_resource(hw, [&] { return parvox_write_eewr_generic(hw, offset, data); });
}
int parvox_write_eewr_buffer_Tqd(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data) {
    return _parvox_under_eeprom_resource(hw, [&] { return parvox_write_eewr_buffer_generic(hw, offset, count, data); });
}

// ---- MAC reset and start ------------------------------------------------------------------------------
int parvox_mac_reset_cycle(parvox_hw* hw) { return parvox_mac_reset_cycle_with(hw, nullptr); }

int parvox_mac_reset_cycle_with(parvox_hw* hw, uint32_t (*reset_bit)(parvox_hw*)) {
    int status = PARVOX_SUCCESS;
    for (;;) {
        const uint32_t bit = reset_bit != nullptr ? reset_bit(hw) : PARVOX_CTRL_RESET;
        const int sync = hw->mac.ops.acquire_swfw_sync(hw, hw->phy.phy_sync_mask);
        if (sync != PARVOX_SUCCESS) {
            parvox_debug("%s: semaphore failed with %d\n", "parvox_reset_hw", sync);
            return PARVOX_ERR_SWFW_SYNC;
        }
        parvox_write_reg(hw, PARVOX_CTRL, parvox_read_reg(hw, PARVOX_CTRL) | bit);
        parvox_write_flush(hw);
        hw->mac.ops.release_swfw_sync(hw, hw->phy.phy_sync_mask);
        bool done = false;
        for (uint32_t i = 0; i < PARVOX_RESET_POLLS && !done; i++) {
            parvox_delay_us(1);
            done = (parvox_read_reg(hw, PARVOX_CTRL) & PARVOX_CTRL_RESET_MASK) == 0;
        }
        if (hw->mac.special_device) {
            parvox_delay_ms(PARVOX_SPECIAL_RESET_MS);
        }
        if (!done) {
            parvox_debug("%s: Reset polling failed to complete.\n\n", "parvox_reset_hw");
            status = PARVOX_ERR_RESET_FAILED;
        }
        parvox_delay_ms(PARVOX_RESET_SETTLE_MS);
        if ((hw->mac.flags & PARVOX_MAC_FLAG_RESET_REQUESTED) == 0) {
            return status;
        }
        hw->mac.flags &= (uint8_t)~PARVOX_MAC_FLAG_RESET_REQUESTED;
    }
}

int parvox_reset_hw_Tqd(parvox_hw* hw) {
    int status = hw->mac.ops.stop_adapter(hw);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    parvox_clear_tx_pending(hw);
    status = parvox_mac_reset_cycle(hw);
    if (status == PARVOX_ERR_SWFW_SYNC) {
        return status;
    }
    parvox_write_reg(hw, PARVOX_RX_PB_SIZE, PARVOX_RX_PB0_DEFAULT);
    hw->mac.ops.get_mac_addr(hw, hw->mac.perm_addr);
    hw->mac.rar_count = PARVOX_RAR_COUNT;
    hw->mac.ops.init_rx_addrs(hw);
    if (hw->mac.ops.get_san_mac_addr != nullptr) {
        hw->mac.ops.get_san_mac_addr(hw, hw->mac.san_addr);
        if (parvox_validate_mac_addr(hw->mac.san_addr) == PARVOX_SUCCESS) {
            hw->mac.san_mac_rar_index = (uint8_t)(hw->mac.rar_count - 1);
            hw->mac.ops.set_rar(hw, hw->mac.san_mac_rar_index, hw->mac.san_addr, 0, 0x80000000);
            if (hw->mac.ops.clear_vmdq != nullptr) {
                hw->mac.ops.clear_vmdq(hw, hw->mac.san_mac_rar_index, 0xFFFFFFFF);
            }
            hw->mac.rar_count--;
        }
    }
    if (hw->mac.ops.get_wwn_prefix != nullptr) {
        hw->mac.ops.get_wwn_prefix(hw, &hw->mac.wwn_node_prefix, &hw->mac.wwn_port_prefix);
    }
    if ((parvox_read_reg(hw, parvox_map(hw, PARVOX_MAP_FWSM)) & 0x1) != 0) {
        hw->mac.thermal_sensor_enabled = 1;
    }
    return status;
}

int parvox_start_hw_Tqd(parvox_hw* hw) {
    (void)parvox_set_phy_power(hw, true);
    const int status = parvox_start_hw_generic(hw);
    if (status == PARVOX_SUCCESS) {
        parvox_start_hw_gen2(hw);
    }
    return status;
}

// ---- Media, link and LEDs -------------------------------------------------------------------------------
uint32_t parvox_get_media_type_Tqd(parvox_hw*) { return PARVOX_MEDIA_COPPER; }

uint64_t parvox_get_supported_physical_layer_Tqd(parvox_hw* hw) {
    uint16_t abilities = 0;
    if (hw->phy.ops.read_reg != nullptr) {
        (void)hw->phy.ops.read_reg(hw, 0x000B, 1, &abilities);
    }
    uint64_t layer = 0;
    if ((abilities & 0x04) != 0) {
        layer |= 0x1;
    }
    if ((abilities & 0x20) != 0) {
        layer |= 0x2;
    }
    if ((abilities & 0x80) != 0) {
        layer |= 0x4;
    }
    return layer;
}

int parvox_get_link_capabilities_Tqd(parvox_hw* hw, uint32_t* speed, bool* autoneg) {
    if (hw->mac.special_device) {
        *speed = PARVOX_LINK_SPEED_1GB_FULL;
        *autoneg = false;
        return PARVOX_SUCCESS;
    }
    (void)parvox_get_copper_link_capabilities_generic(hw, speed, autoneg);
    return PARVOX_SUCCESS;
}

int parvox_setup_mac_link_Tqd(parvox_hw* hw, uint32_t speed, bool wait) {
    return parvox_setup_phy_link_speed(hw, speed, wait);
}

int parvox_blink_led_start_Tqd(parvox_hw* hw, uint32_t index) {
    if (index >= PARVOX_LED_COUNT) {
        return PARVOX_ERR_PARAM;
    }
    uint32_t speed = 0;
    bool link_up = false;
    if (hw->mac.ops.check_link != nullptr) {
        hw->mac.ops.check_link(hw, &speed, &link_up, false);
    }
    if (!link_up) {
        parvox_write_reg(hw, PARVOX_MAC_CONTROL, parvox_read_reg(hw, PARVOX_MAC_CONTROL) | PARVOX_MAC_FORCE_LINK_UP);
    }
    uint32_t led = parvox_read_reg(hw, PARVOX_LEDCTL);
    led &= ~(PARVOX_LED_MODE_MASK << (8 * index));
    led |= PARVOX_LED_BLINK << (8 * index);
    parvox_write_reg(hw, PARVOX_LEDCTL, led);
    parvox_write_flush(hw);
    return PARVOX_SUCCESS;
}

int parvox_blink_led_stop_Tqd(parvox_hw* hw, uint32_t index) {
    if (index >= PARVOX_LED_COUNT) {
        return PARVOX_ERR_PARAM;
    }
    uint32_t led = parvox_read_reg(hw, PARVOX_LEDCTL);
    led &= ~(PARVOX_LED_MODE_MASK << (8 * index));
    led |= PARVOX_LED_LINK_ACTIVE << (8 * index);
    led &= ~(PARVOX_LED_BLINK << (8 * index));
    parvox_write_reg(hw, PARVOX_LEDCTL, led);
    parvox_write_reg(hw, PARVOX_MAC_CONTROL, parvox_read_reg(hw, PARVOX_MAC_CONTROL) & 0xFFF8FFFE);
    parvox_write_flush(hw);
    return PARVOX_SUCCESS;
}

// ---- The initialiser --------------------------------------------------------------------------------------
int parvox_init_ops_Tqd(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    (void)parvox_init_phy_ops_generic(hw);
    const int status = parvox_init_ops_generic(hw);
    if (hw->device_id == PARVOX_DEV_ID_TQD_FPGA) {
        hw->mac.special_device = 1;
    }
    parvox_phy_operations* phy = &hw->phy.ops;
    phy->reset = nullptr;
    phy->init = parvox_init_phy_ops_generic;
    phy->set_phy_power = parvox_switch_copper_phy_power;

    // This generation has no thermal operations of its own: those slots stay as the generic
    // tables left them.
    parvox_eeprom_operations* eeprom = &hw->eeprom.ops;
    eeprom->init_params = parvox_init_eeprom_params_Tqd;
    eeprom->read = parvox_read_eerd_Tqd;
    eeprom->read_buffer = parvox_read_eerd_buffer_Tqd;
    eeprom->write = parvox_write_eewr_Tqd;
    eeprom->write_buffer = parvox_write_eewr_buffer_Tqd;
    eeprom->validate_checksum = parvox_validate_eeprom_checksum_Tqd;
    eeprom->update_checksum = parvox_update_eeprom_checksum_Tqd;
    eeprom->calc_checksum = parvox_calc_eeprom_checksum_Tqd;
    eeprom->get_protected_blocks = parvox_get_protected_blocks_Tqd;

    parvox_mac_operations* mac = &hw->mac.ops;
    mac->reset_hw = parvox_reset_hw_Tqd;
    mac->start_hw = parvox_start_hw_Tqd;
    mac->get_media_type = parvox_get_media_type_Tqd;
    mac->get_supported_physical_layer = parvox_get_supported_physical_layer_Tqd;
    mac->get_link_capabilities = parvox_get_link_capabilities_Tqd;
    mac->setup_link = hw->mac.special_device ? nullptr : parvox_setup_mac_link_Tqd;
    mac->check_link = parvox_check_mac_link_generic;
    mac->blink_led_start = parvox_blink_led_start_Tqd;
    mac->blink_led_stop = parvox_blink_led_stop_Tqd;
    mac->acquire_swfw_sync = parvox_acquire_swfw_sync_Tqd;
    mac->release_swfw_sync = parvox_release_swfw_sync_Tqd;
    mac->init_swfw_sync = parvox_init_swfw_sync_Tqd;
    mac->read_analog_reg8 = nullptr;
    mac->write_analog_reg8 = nullptr;
    mac->enable_relaxed_ordering = parvox_enable_relaxed_ordering_gen2;
    parvox_init_mac_pool_ops_generic(mac);
    mac->bypass_rw = parvox_bypass_rw_generic;
    mac->bypass_check_read = parvox_bypass_valid_rd;
    mac->bypass_set = parvox_bypass_set_generic;
    mac->bypass_rd_eep = parvox_bypass_rd_eep_generic;
    mac->get_rx_priority_tc_map = parvox_get_rx_priority_tc_map;
    // The host-interface driver-version command arrives with the host interface.

    hw->mac.mc_table_size = 128;
    hw->mac.vlan_table_size = 128;
    hw->mac.rar_count = PARVOX_RAR_COUNT;
    hw->mac.rar_top_index = 1;
    hw->mac.rx_pb_size = 384;
    hw->mac.tx_queue_count = 128;
    hw->mac.rx_queue_count = 128;
    hw->mac.msix_vector_count = parvox_get_pcie_msix_count_generic(hw);
    hw->mac.mng_fw_present = (parvox_read_reg(hw, parvox_map(hw, PARVOX_MAP_FWSM)) & PARVOX_FWSM_MODE_MASK) != 0;
    for (uint32_t id = 0; id < PARVOX_MBX_IDS; id++) {
        hw->mbx.ops[id].init_params = parvox_init_mbx_params_pf;
    }
    return status;
}
