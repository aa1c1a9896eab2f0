// gqag: the installer and initialisers, MAC, PHY, LED, LPLU and EEE operations, the hardware
// semaphore and SW/FW synchronisation, the shadow-RAM access and checksum, and the flash
// update by the firmware or through the flash software interface.
#include "gemlo_gqag.h"

#include "gemlo_gqab.h"
#include "gemlo_gqm.h"
#include "gemlo_host_interface.h"
#include "gemlo_i2c_bitbang.h"
#include "gemlo_link.h"
#include "gemlo_mac.h"
#include "gemlo_nvm.h"
#include "gemlo_nvm_content.h"
#include "gemlo_osdep.h"
#include "gemlo_phy.h"
#include "gemlo_phy_ids.h"
#include "gemlo_registers.h"

namespace {

constexpr uint32_t kSemaphorePolls = 2000;  // 50 us apart: 0.1 s
constexpr uint32_t kFlswDelayUs = 5;
constexpr uint32_t kCtrlClearedForCopper = 0x00001800;  // bits 11 and 12
constexpr uint32_t kLedBlinkClear = 0x000F0F20;         // bits 5, 8-11, 16-19
constexpr uint32_t kLedBlinkSet = 0x00008000;           // bit 15
constexpr uint32_t kTctlPadShort = 0x00000008;
constexpr uint16_t kAdvertisableSpeeds = 0xAF;
constexpr uint32_t kPhyResetDelayUs = 100;
constexpr uint16_t kLedDefault = 0x0819;

const char* const kSemaphoreStuck[] = {"%s: Driver can't access device -\n", "%s: SMBI bit is set.\n"};

int32_t _gemlo_null_nvm_update(gemlo_hw*) { return GEMLO_STATUS_SUCCESS; }

// Programs one word of the flash at byte `address` through FLSW: a 2-byte burst, the write
// command, then the data.
int32_t _gemlo_flsw_write_word(gemlo_hw* hw, uint32_t address, uint16_t value) {
    int32_t status = gemlo_set_flsw_flash_burst_counter_gqag(hw, 2);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    status = gemlo_write_erase_flash_command_gqag(hw, GEMLO_FLSWCTL_CMD_WRITE, address);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    gemlo_write_reg(hw, GEMLO_FLSWDATA, value);
    status = gemlo_poll_eerd_eewr_done(hw, 0);
    gemlo_delay_us(GEMLO_FLSW_WORD_DELAY_US);
    return status;
}

}  // namespace

void gemlo_init_function_pointers_gqag(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_function_pointers_gqag");
    gemlo_init_mac_ops_generic(hw);
    gemlo_init_phy_ops_generic(hw);
    gemlo_init_nvm_ops_generic(hw);
    hw->mac.ops.init_params = gemlo_init_mac_params_gqag;
    hw->nvm.ops.init_params = gemlo_init_nvm_params_gqag;
    hw->phy.ops.init_params = gemlo_init_phy_params_gqag;
}

int32_t gemlo_init_mac_params_gqag(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_mac_params_gqag");
    gemlo_init_mac_ops_generic(hw);
    gemlo_mac_info& mac = hw->mac;
    mac.mc_table_size = GEMLO_MTA_REGISTERS;
    mac.rar_count = 16;
    hw->phy.media_type = GEMLO_MEDIA_COPPER;
    mac.mng_subsystem_present = 1;
    mac.mng_firmware_present = 1;
    hw->dev_spec.gqag.clear_semaphore_once = 1;
    gemlo_mac_ops& ops = mac.ops;
    ops.set_eee = gemlo_set_eee_gqag;
    ops.reset_hw = gemlo_reset_hw_gqag;
    ops.init_hw = gemlo_init_hw_gqag;
    ops.setup_physical_link = gemlo_setup_copper_link_gqag;
    ops.id_led_init = gemlo_id_led_init_gqag;
    ops.blink_led = gemlo_blink_led_gqag;
    ops.acquire_swfw_sync = gemlo_acquire_swfw_sync_gqag;
    ops.release_swfw_sync = gemlo_release_swfw_sync_gqag;
    ops.setup_link = gemlo_setup_link_generic;
    ops.check_for_link = gemlo_check_for_copper_link_generic;
    ops.get_link_up_info = gemlo_get_speed_and_duplex_copper_generic;
    ops.update_mc_addr_list = gemlo_update_mc_addr_list_generic;
    ops.write_vfta = gemlo_write_vfta_generic;
    ops.cleanup_led = gemlo_cleanup_led_generic;
    ops.get_thermal_sensor_data = gemlo_get_thermal_sensor_data_generic;
    ops.init_thermal_sensor_thresh = gemlo_init_thermal_sensor_thresh_generic;
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_init_phy_params_gqag(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_phy_params_gqag");
    gemlo_phy_info& phy = hw->phy;
    gemlo_phy_ops& ops = phy.ops;
    hw->dev_spec.gqag.phy_flag = 0;
    ops.read_i2c_byte = gemlo_read_i2c_byte_generic;
    ops.write_i2c_byte = gemlo_write_i2c_byte_generic;
    if (phy.media_type != GEMLO_MEDIA_COPPER) {
        phy.type = GEMLO_PHY_NONE;
        return GEMLO_STATUS_SUCCESS;
    }
    phy.reset_delay_us = kPhyResetDelayUs;
    phy.autoneg_mask = kAdvertisableSpeeds;
    ops.power_up = gemlo_copper_phy_power_up;
    ops.power_down = gemlo_power_down_phy_copper_base;
    ops.acquire = gemlo_acquire_phy_base;
    ops.release = gemlo_release_phy_base;
    ops.check_reset_block = gemlo_check_reset_block_generic;
    ops.sw_reset = gemlo_phy_sw_reset_generic;
    ops.hw_reset = gemlo_phy_hw_reset_generic;

    const uint32_t ctrl_ext = gemlo_read_reg(hw, GEMLO_CTRL_EXT);
    int32_t status = ops.hw_reset(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    gemlo_write_reg(hw, GEMLO_CTRL_EXT, ctrl_ext);
    ops.read_reg = gemlo_read_phy_reg_yqg;
    ops.write_reg = gemlo_write_phy_reg_yqg;
    if (phy.addr == 0) {
        phy.addr = 1;
    }
    status = gemlo_get_phy_id(hw);
    phy.id &= ~GEMLO_PHY_REVISION_MASK_GQAG;
    gemlo_debug("%s: PHY ID value = 0x%08x\n", "gemlo_init_phy_params_gqag", phy.id);
    if (phy.id == GEMLO_PHY_ID_2P5G) {
        phy.type = GEMLO_PHY_YQG;
        ops.set_d0_lplu_state = gemlo_set_d0_lplu_state_gqag;
        ops.set_d3_lplu_state = gemlo_set_d3_lplu_state_gqag;
        return status;
    }
    gemlo_delay_ms(100);
    gemlo_debug("%s: Failed to read PHY ID\n", "gemlo_init_phy_params_gqag");
    return GEMLO_STATUS_PHY_ID_MISMATCH;
}

int32_t gemlo_init_nvm_params_gqag(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_nvm_params_gqag");
    gemlo_nvm_info& nvm = hw->nvm;
    gemlo_nvm_ops& ops = nvm.ops;
    const uint32_t eecd = gemlo_read_reg(hw, GEMLO_EECD);
    uint32_t size_ex = ((eecd & GEMLO_EECD_SIZE_EX_MASK) >> GEMLO_EECD_SIZE_EX_SHIFT) + GEMLO_NVM_SIZE_EX_OFFSET;
    if (size_ex > GEMLO_NVM_SIZE_EX_MAX) {
        size_ex = GEMLO_NVM_SIZE_EX_MAX;
    }
    nvm.word_size = (uint16_t)(1u << size_ex);
    nvm.clock_delay_us = 1;
    nvm.opcode_bits = 8;
    const bool large = (eecd & GEMLO_EECD_ADDR_BITS) != 0;
    nvm.address_bits = large ? 16 : 8;
    nvm.page_size = size_ex >= GEMLO_NVM_SIZE_EX_MAX ? 128 : (large ? 32 : 8);
    ops.acquire = gemlo_acquire_nvm_gqag;
    ops.release = gemlo_release_nvm_gqag;
    ops.valid_led_default = gemlo_valid_led_default_gqag;
    if (gemlo_get_flash_presence_gqag(hw)) {
        nvm.type = GEMLO_NVM_FLASH_HW;
        ops.read = gemlo_read_nvm_srrd_gqag;
        ops.write = gemlo_write_nvm_srwr_gqag;
        ops.validate = gemlo_validate_nvm_checksum_gqag;
        ops.update = gemlo_update_nvm_checksum_gqag;
    } else {
        // No NVM to write: a write says so rather than succeeding with nothing written.
        nvm.type = GEMLO_NVM_NONE;
        ops.write = gemlo_write_nvm_invm_gqab;
        ops.validate = _gemlo_null_nvm_update;
        ops.update = _gemlo_null_nvm_update;
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_reset_hw_gqag(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_reset_hw_gqag");
    const char* name = "gemlo_reset_hw_gqag";
    if (gemlo_disable_pcie_primary_generic(hw) != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: PCI-E Primary disable polling has failed.\n", name);
    }
    gemlo_debug("%s: Masking off all interrupts\n", name);
    gemlo_write_reg(hw, GEMLO_IMC, 0xFFFFFFFF);
    gemlo_write_reg(hw, GEMLO_RCTL, 0);
    gemlo_write_reg(hw, GEMLO_TCTL, kTctlPadShort);
    gemlo_write_flush(hw);
    gemlo_delay_ms(10);
    gemlo_debug("%s: Issuing a global reset to MAC\n", name);
    gemlo_write_reg(hw, GEMLO_CTRL, gemlo_read_reg(hw, GEMLO_CTRL) | GEMLO_CTRL_RST);
    if (gemlo_get_auto_rd_done_generic(hw) != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Auto Read Done did not complete\n", name);
    }
    gemlo_write_reg(hw, GEMLO_IMC, 0xFFFFFFFF);
    (void)gemlo_read_reg(hw, GEMLO_ICR);
    return gemlo_check_alt_mac_addr_generic(hw);
}

int32_t gemlo_init_hw_gqag(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_hw_gqag");
    hw->phy.ops.get_cfg_done = gemlo_get_cfg_done_gqag;
    return gemlo_init_hw_base(hw);
}

int32_t gemlo_setup_copper_link_gqag(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_setup_copper_link_gqag");
    const uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    gemlo_write_reg(hw, GEMLO_CTRL, (ctrl | GEMLO_CTRL_SLU) & ~kCtrlClearedForCopper);
    gemlo_write_reg(hw, GEMLO_PHPM, gemlo_read_reg(hw, GEMLO_PHPM) & ~GEMLO_PHPM_SPD_EN);
    return gemlo_setup_copper_link_generic(hw);
}

int32_t gemlo_id_led_init_gqag(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_id_led_init_gqag");
    hw->mac.ledctl_default = gemlo_read_reg(hw, GEMLO_LEDCTL);
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_blink_led_gqag(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_blink_led_gqag");
    (void)gemlo_id_led_init_gqag(hw);
    gemlo_write_reg(hw, GEMLO_LEDCTL, (hw->mac.ledctl_default & ~kLedBlinkClear) | kLedBlinkSet);
    return GEMLO_STATUS_SUCCESS;
}

namespace {
int32_t _gemlo_phpm_bits(gemlo_hw* hw, uint32_t bits, bool active) {
    const uint32_t phpm = gemlo_read_reg(hw, GEMLO_PHPM);
    gemlo_write_reg(hw, GEMLO_PHPM, active ? (phpm | bits) : (phpm & ~bits));
    return GEMLO_STATUS_SUCCESS;
}
}  // namespace

int32_t gemlo_set_d0_lplu_state_gqag(gemlo_hw* hw, bool active) {
    gemlo_trace_entry("gemlo_set_d0_lplu_state_gqag");
    return _gemlo_phpm_bits(hw, GEMLO_PHPM_D0_LPLU, active);
}

int32_t gemlo_set_d3_lplu_state_gqag(gemlo_hw* hw, bool active) {
    gemlo_trace_entry("gemlo_set_d3_lplu_state_gqag");
    return _gemlo_phpm_bits(hw, GEMLO_PHPM_D3_LPLU, active);
}

int32_t gemlo_set_eee_gqag(gemlo_hw* hw, bool adv2_5g, bool adv1g, bool adv100m) {
    gemlo_trace_entry("gemlo_set_eee_gqag");
    if (hw->mac.type != GEMLO_MAC_GQAG || hw->phy.media_type != GEMLO_MEDIA_COPPER) {
        return GEMLO_STATUS_SUCCESS;
    }
    uint32_t ipcnfg = gemlo_read_reg(hw, GEMLO_EEE_IPCNFG);
    uint32_t eeer = gemlo_read_reg(hw, GEMLO_EEE_EEER);
    const uint32_t adv_bits = GEMLO_EEE_ADV_100M | GEMLO_EEE_ADV_1G | GEMLO_EEE_ADV_2_5G;
    if (hw->dev_spec.gqag.eee_disable != 0) {
        ipcnfg &= ~adv_bits;
        eeer &= ~GEMLO_EEE_ENABLE_BITS;
    } else {
        ipcnfg &= ~adv_bits;
        ipcnfg |=
            (adv100m ? GEMLO_EEE_ADV_100M : 0) | (adv1g ? GEMLO_EEE_ADV_1G : 0) | (adv2_5g ? GEMLO_EEE_ADV_2_5G : 0);
        eeer |= GEMLO_EEE_ENABLE_BITS;
        if ((gemlo_read_reg(hw, GEMLO_EEE_EEE_SU) & GEMLO_EEE_LPI_CLOCK_STOP) != 0) {
            gemlo_debug("%s: LPI Clock Stop Bit should not be set!\n", "gemlo_set_eee_gqag");
        }
    }
    gemlo_write_reg(hw, GEMLO_EEE_IPCNFG, ipcnfg);
    gemlo_write_reg(hw, GEMLO_EEE_EEER, eeer);
    (void)gemlo_read_reg(hw, GEMLO_EEE_IPCNFG);
    (void)gemlo_read_reg(hw, GEMLO_EEE_EEER);
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_get_cfg_done_gqag(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_cfg_done_gqag");
    for (uint32_t i = 0; i < GEMLO_CFG_DONE_POLLS; i++) {
        if ((gemlo_read_reg(hw, GEMLO_EEMNGCTL) & GEMLO_NVM_DONE_PORT_0) != 0) {
            return GEMLO_STATUS_SUCCESS;
        }
        gemlo_delay_ms(1);
    }
    gemlo_debug("%s: MNG configuration cycle has not completed.\n", "gemlo_get_cfg_done_gqag");
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_get_hw_semaphore_gqag(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_hw_semaphore_gqag");
    return gemlo_get_hw_semaphore_polled(hw, kSemaphorePolls, &hw->dev_spec.gqag.clear_semaphore_once, kSemaphoreStuck,
                                         2, "gemlo_get_hw_semaphore_gqag");
}

int32_t gemlo_acquire_swfw_sync_gqag(gemlo_hw* hw, uint16_t mask) {
    gemlo_trace_entry("gemlo_acquire_swfw_sync_gqag");
    return gemlo_acquire_swfw_sync_tries(hw, mask, GEMLO_SWFW_ACQUIRE_ATTEMPTS, "gemlo_acquire_swfw_sync_gqag",
                                         gemlo_get_hw_semaphore_gqag);
}

// One failed semaphore would leave the resource marked as ours for every later taker: the
// release retries a bounded number of times and reports when it gave up.
void gemlo_release_swfw_sync_gqag(gemlo_hw* hw, uint16_t mask) {
    gemlo_trace_entry("gemlo_release_swfw_sync_gqag");
    if (!gemlo_release_swfw_sync_bounded(hw, mask, "gemlo_release_swfw_sync_gqag", gemlo_get_hw_semaphore_gqag)) {
        gemlo_debug("%s: Failed to release SW_FW_SYNC.\n", "gemlo_release_swfw_sync_gqag");
    }
}

int32_t gemlo_acquire_nvm_gqag(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_acquire_nvm_gqag");
    return gemlo_acquire_swfw_sync_gqag(hw, GEMLO_SWFW_NVM_SM);
}

void gemlo_release_nvm_gqag(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_release_nvm_gqag");
    gemlo_release_swfw_sync_gqag(hw, GEMLO_SWFW_NVM_SM);
}

int32_t gemlo_read_nvm_srrd_gqag(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data) {
    gemlo_trace_entry("gemlo_read_nvm_srrd_gqag");
    return gemlo_chunked_nvm_access(hw, offset, words, data, gemlo_read_nvm_eerd);
}

int32_t gemlo_write_nvm_srwr_gqag(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data) {
    gemlo_trace_entry("gemlo_write_nvm_srwr_gqag");
    return gemlo_chunked_nvm_access(hw, offset, words, data, __gemlo_write_nvm_srwr);
}

// gqag's one SRWR burst is the same register protocol as gqab's.
int32_t __gemlo_write_nvm_srwr(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data) {
    gemlo_trace_entry("__gemlo_write_nvm_srwr");
    return gemlo_write_nvm_srwr(hw, offset, words, data);
}

int32_t gemlo_validate_nvm_checksum_gqag(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_validate_nvm_checksum_gqag");
    return gemlo_validate_nvm_checksum_eerd(hw);
}

int32_t gemlo_update_nvm_checksum_gqag(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_update_nvm_checksum_gqag");
    const int32_t status = gemlo_write_nvm_checksum_srwr(hw, "gemlo_update_nvm_checksum_gqag");
    return status != GEMLO_STATUS_SUCCESS ? status : gemlo_update_flash_gqag(hw);
}

int32_t gemlo_valid_led_default_gqag(gemlo_hw* hw, uint16_t* data) {
    gemlo_trace_entry("gemlo_valid_led_default_gqag");
    const int32_t status = hw->nvm.ops.read(hw, GEMLO_NVM_LED_WORD, 1, data);
    if (status == GEMLO_STATUS_SUCCESS && *data != 0x0000 && *data != 0xFFFF) {
        return GEMLO_STATUS_SUCCESS;
    }
    *data = kLedDefault;
    return GEMLO_STATUS_SUCCESS;
}

bool gemlo_get_flash_presence_gqag(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_flash_presence_gqag");
    return (gemlo_read_reg(hw, GEMLO_EECD) & GEMLO_EECD_FLASH_DETECTED_GQAB) != 0;
}

int32_t gemlo_pool_flash_update_done_gqag(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_pool_flash_update_done_gqag");
    for (uint32_t i = 0; i < GEMLO_FLUDONE_ATTEMPTS_GQAB; i++) {
        if ((gemlo_read_reg(hw, GEMLO_EECD) & GEMLO_EECD_FLUDONE_GQAB) != 0) {
            return GEMLO_STATUS_SUCCESS;
        }
        gemlo_delay_us(5);
    }
    return GEMLO_STATUS_NVM_ERROR;
}

int32_t gemlo_set_flsw_flash_burst_counter_gqag(gemlo_hw* hw, uint32_t count) {
    gemlo_trace_entry("gemlo_set_flsw_flash_burst_counter_gqag");
    if (count > GEMLO_FLSWCNT_MAX) {
        return GEMLO_STATUS_FLASH_CMD_ERROR;
    }
    gemlo_write_reg(hw, GEMLO_FLSWCNT, count);
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_write_erase_flash_command_gqag(gemlo_hw* hw, uint32_t opcode, uint32_t address) {
    gemlo_trace_entry("gemlo_write_erase_flash_command_gqag");
    uint32_t flswctl = gemlo_read_reg(hw, GEMLO_FLSWCTL);
    for (uint32_t i = 0; i < GEMLO_FLSWCTL_ATTEMPTS; i++) {
        if ((flswctl & GEMLO_FLSWCTL_DONE) != 0) {
            gemlo_write_reg(hw, GEMLO_FLSWCTL, opcode | (address & GEMLO_FLSWCTL_ADDRESS_MASK));
            if ((gemlo_read_reg(hw, GEMLO_FLSWCTL) & GEMLO_FLSWCTL_CMD_VALID) != 0) {
                return GEMLO_STATUS_SUCCESS;
            }
            gemlo_debug("%s: Write flash command failed\n", "gemlo_write_erase_flash_command_gqag");
            return GEMLO_STATUS_FLASH_CMD_ERROR;
        }
        gemlo_delay_us(kFlswDelayUs);
        flswctl = gemlo_read_reg(hw, GEMLO_FLSWCTL);
    }
    gemlo_debug("%s: Flash transaction was not done\n", "gemlo_write_erase_flash_command_gqag");
    return GEMLO_STATUS_NVM_ERROR;
}

// Without valid firmware the software copies the shadow RAM into the sector that is not valid
// at that sector's own addresses, and writes the sector's signature last: a cut before that
// leaves the old sector the valid one. The old sector's signature is then cleared to 00
// (programming only clears bits), so that one sector stays valid.
int32_t gemlo_update_flash_gqag(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_update_flash_gqag");
    const char* name = "gemlo_update_flash_gqag";
    const uint32_t flsecu = gemlo_read_reg(hw, GEMLO_FLSECU);
    if ((gemlo_read_reg(hw, GEMLO_FWSM) & GEMLO_FWSM_FW_VALID) != 0) {
        return gemlo_commit_shadow_ram(hw, gemlo_pool_flash_update_done_gqag, name);
    }
    if ((flsecu & GEMLO_FLSECU_BLK_SW_ACCESS) != 0) {
        gemlo_debug("%s: Software flash writes are blocked; the flash was not updated.\n", name);
        return GEMLO_STATUS_FLASH_WRITE_BLOCKED;
    }
    const bool sector1_valid = (gemlo_read_reg(hw, GEMLO_EECD) & GEMLO_EECD_SEC1VAL_GQAB) != 0;
    const uint32_t target = sector1_valid ? 0 : GEMLO_FLASH_SECTOR_BYTES;
    const uint32_t old = sector1_valid ? GEMLO_FLASH_SECTOR_BYTES : 0;
    int32_t status = gemlo_write_erase_flash_command_gqag(hw, GEMLO_FLSWCTL_CMD_ERASE_SECTOR, target);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Sector erase failed\n", name);
        return status;
    }
    uint16_t signature = 0;
    for (uint16_t w = 0; w < GEMLO_FLASH_SECTOR_WORDS; w++) {
        uint16_t value = 0;
        status = gemlo_read_nvm_eerd(hw, w, 1, &value);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: Failed to read from EEPROM\n", name);
            return status;
        }
        if (w == GEMLO_NVM_SIGNATURE_WORD) {
            signature = (uint16_t)((value & ~GEMLO_NVM_SIGNATURE_MASK) | GEMLO_NVM_SIGNATURE_VALID);
            continue;
        }
        status = _gemlo_flsw_write_word(hw, target + 2u * w, value);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    status = _gemlo_flsw_write_word(hw, target + 2u * GEMLO_NVM_SIGNATURE_WORD, signature);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    return _gemlo_flsw_write_word(hw, old + 2u * GEMLO_NVM_SIGNATURE_WORD, (uint16_t)~GEMLO_NVM_SIGNATURE_MASK);
}
