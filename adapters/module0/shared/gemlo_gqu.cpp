// The gqu generation: installer, initialisers, the software/firmware synchronisation of its
// shared resources, the gqgg PHY's pages, the MAC-PHY interface, reset and initialisation.
// The link and PHY slots take the link layer's generic routines (gemlo_link.h).
#include "gemlo_gqu.h"

#include "gemlo_gqm.h"
#include "gemlo_host_interface.h"
#include "gemlo_link.h"
#include "gemlo_mac.h"
#include "gemlo_nvm.h"
#include "gemlo_nvm_content.h"
#include "gemlo_osdep.h"
#include "gemlo_phy.h"
#include "gemlo_registers.h"

namespace {

constexpr uint32_t GEMLO_GQU_RAR_ENTRIES = 15;
constexpr uint32_t GEMLO_NVM_SIZE_EX_MAX_GQU = 14;
constexpr uint16_t GEMLO_CABLE_LENGTH_REG = 0xBA;  // page 5, register 26
constexpr uint16_t kGqggCableLength[] = {0, 60, 115, 150, 150, 60, 115, 150, 180, 180, 255};
constexpr uint32_t GEMLO_GQGG_CABLE_INDEX_MAX = 5;

// Statistics registers the generation clears beyond the generic ones (read to clear).
constexpr uint32_t kGquCounters[] = {
    0x04004, 0x0400C, 0x04034, 0x0403C, 0x0405C, 0x04060, 0x04064, 0x04068, 0x0406C, 0x04070,
    0x040B4, 0x040B8, 0x040BC, 0x040D8, 0x040DC, 0x040E0, 0x040E4, 0x040E8, 0x040EC, 0x040F8,
    0x040FC, 0x04100, 0x04104, 0x04108, 0x0410C, 0x04110, 0x04118, 0x0411C, 0x04120, 0x04124,
};

bool is_copper(const gemlo_hw* hw) { return hw->phy.media_type == GEMLO_MEDIA_COPPER; }

void set_bits(gemlo_hw* hw, uint32_t reg, uint32_t bits) { gemlo_write_reg(hw, reg, gemlo_read_reg(hw, reg) | bits); }
void clear_bits(gemlo_hw* hw, uint32_t reg, uint32_t bits) {
    gemlo_write_reg(hw, reg, gemlo_read_reg(hw, reg) & ~bits);
}

// Far-end loopback off in the MAC-PHY interface; a failure is only logged.
void disable_far_end_loopback(gemlo_hw* hw, const char* name) {
    uint16_t value = 0;
    int32_t status = gemlo_read_ostl_reg_gqu(hw, GEMLO_OSTL_FAR_END_LOOPBACK_REG, &value);
    if (status == GEMLO_STATUS_SUCCESS) {
        status =
            gemlo_write_ostl_reg_gqu(hw, GEMLO_OSTL_FAR_END_LOOPBACK_REG, value | GEMLO_OSTL_FAR_END_LOOPBACK_DISABLE);
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Error disabling far-end loopback\n", name);
    }
}

int32_t gqgg_access(gemlo_hw* hw, uint32_t offset, uint16_t* data, bool write) {
    int32_t status = gemlo_acquire_phy_gqu(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    const uint32_t reg = offset & GEMLO_PHY_REG_MASK;
    const uint16_t page = (uint16_t)(offset >> GEMLO_PHY_PAGE_SHIFT);
    const uint32_t select = reg == 30 || reg == 31 ? GEMLO_GQGG_PAGE_SELECT_HIGH : GEMLO_GQGG_PAGE_SELECT;
    status = gemlo_write_phy_reg_mdic(hw, select, page);
    if (status == GEMLO_STATUS_SUCCESS) {
        if (hw->dev_spec.gqu.verify_page_select != 0) {
            gemlo_delay_us(GEMLO_GQGG_PAGE_SELECT_DELAY_US);
            uint16_t read_back = page;
            (void)gemlo_read_phy_reg_mdic(hw, select, &read_back);
            if (read_back != page) {
                status = GEMLO_STATUS_PHY_ERROR;
            } else {
                gemlo_delay_us(GEMLO_GQGG_PAGE_SELECT_DELAY_US);
                status = write ? gemlo_write_phy_reg_mdic(hw, reg, *data) : gemlo_read_phy_reg_mdic(hw, reg, data);
                gemlo_delay_us(GEMLO_GQGG_PAGE_SELECT_DELAY_US);
            }
        } else {
            status = write ? gemlo_write_phy_reg_mdic(hw, reg, *data) : gemlo_read_phy_reg_mdic(hw, reg, data);
        }
    }
    gemlo_release_phy_gqu(hw);
    return status;
}

// The register at PHY offset 0x1830 read twice a pass until two reads agree (up to 5 passes).
int32_t stable_read(gemlo_hw* hw, uint32_t offset, uint16_t* value) {
    uint16_t first = 0;
    uint16_t second = 0;
    for (uint32_t pass = 0; pass < 5; pass++) {
        int32_t status = hw->phy.ops.read_reg(hw, offset, &first);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        status = hw->phy.ops.read_reg(hw, offset, &second);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        if (first == second) {
            break;
        }
    }
    *value = second;
    return GEMLO_STATUS_SUCCESS;
}

constexpr uint32_t GEMLO_GQGG_KMRN_DIAG = 0x1830;  // page 193, register 16
constexpr uint16_t GEMLO_GQGG_KMRN_DIAG_HALF_DUPLEX = 0x0800;

int32_t cfg_ostl(gemlo_hw* hw, uint16_t ostl16, uint32_t tipg, bool half_duplex) {
    int32_t status = gemlo_write_ostl_reg_gqu(hw, 16, ostl16);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    gemlo_write_reg(hw, GEMLO_TIPG, (gemlo_read_reg(hw, GEMLO_TIPG) & ~0x3FFu) | tipg);
    uint16_t value = 0;
    status = stable_read(hw, GEMLO_GQGG_KMRN_DIAG, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    if (half_duplex) {
        value |= GEMLO_GQGG_KMRN_DIAG_HALF_DUPLEX;
    } else {
        value &= ~GEMLO_GQGG_KMRN_DIAG_HALF_DUPLEX;
    }
    return hw->phy.ops.write_reg(hw, GEMLO_GQGG_KMRN_DIAG, value);
}

int32_t phy_modify(gemlo_hw* hw, uint32_t offset, uint16_t clear, uint16_t set) {
    uint16_t value = 0;
    int32_t status = hw->phy.ops.read_reg(hw, offset, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    return hw->phy.ops.write_reg(hw, offset, (uint16_t)((value & ~clear) | set));
}

int32_t ostl_modify(gemlo_hw* hw, uint32_t offset, uint16_t set) {
    uint16_t value = 0;
    int32_t status = gemlo_read_ostl_reg_gqu(hw, offset, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    return gemlo_write_ostl_reg_gqu(hw, offset, value | set);
}

}  // namespace

void gemlo_init_function_pointers_gqu(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_function_pointers_gqu");
    hw->mac.ops.init_params = gemlo_init_mac_params_gqu;
    hw->nvm.ops.init_params = gemlo_init_nvm_params_gqu;
    hw->phy.ops.init_params = gemlo_init_phy_params_gqu;
}

int32_t gemlo_init_mac_params_gqu(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_mac_params_gqu");
    gemlo_mac_info& mac = hw->mac;
    gemlo_mac_ops& ops = mac.ops;
    hw->phy.media_type = hw->device_id == GEMLO_GQU_SERDES_DEVICE_ID ? GEMLO_MEDIA_SERDES : GEMLO_MEDIA_COPPER;
    mac.mc_table_size = GEMLO_MTA_REGISTERS;
    mac.rar_count = GEMLO_GQU_RAR_ENTRIES;
    mac.fw_semaphore_present = 1;
    mac.mng_firmware_present = 1;
    mac.mng_subsystem_present = (gemlo_read_reg(hw, GEMLO_FWSM) & GEMLO_FWSM_MODE_MASK) != 0;
    mac.adaptive_ifs = 0;

    ops.id_led_init = gemlo_id_led_init_generic;
    ops.blink_led = gemlo_blink_led_generic;
    ops.check_mng_mode = gemlo_check_mng_mode_generic;
    ops.cleanup_led = gemlo_cleanup_led_generic;
    ops.clear_hw_cntrs = gemlo_clear_hw_cntrs_gqu;
    ops.clear_vfta = gemlo_clear_vfta_generic;
    ops.led_on = gemlo_led_on_generic;
    ops.led_off = gemlo_led_off_generic;
    ops.update_mc_addr_list = gemlo_update_mc_addr_list_generic;
    ops.reset_hw = gemlo_reset_hw_gqu;
    ops.init_hw = gemlo_init_hw_gqu;
    ops.setup_led = gemlo_setup_led_generic;
    ops.write_vfta = gemlo_write_vfta_generic;
    ops.read_mac_addr = gemlo_read_mac_addr_gqu;
    ops.acquire_swfw_sync = gemlo_acquire_swfw_sync_gqu;
    ops.release_swfw_sync = gemlo_release_swfw_sync_gqu;
    const bool serdes = hw->device_id == GEMLO_GQU_SERDES_DEVICE_ID;
    ops.check_for_link = serdes ? gemlo_check_for_serdes_link_generic : gemlo_check_for_copper_link_generic;
    ops.get_link_up_info = gemlo_get_link_up_info_gqu;
    ops.setup_link = gemlo_setup_link_generic;
    ops.setup_physical_link = serdes ? gemlo_setup_fiber_serdes_link_generic : gemlo_setup_copper_link_gqu;
    ops.set_lan_id(hw);
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_init_nvm_params_gqu(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_nvm_params_gqu");
    gemlo_nvm_info& nvm = hw->nvm;
    const uint32_t eecd = gemlo_read_reg(hw, GEMLO_EECD);
    nvm.type = GEMLO_NVM_EEPROM_SPI;
    nvm.opcode_bits = 8;
    nvm.clock_delay_us = 1;
    bool large = (eecd & GEMLO_EECD_ADDR_BITS) != 0;
    if (nvm.override == 1) {
        large = false;
    } else if (nvm.override == 2) {
        large = true;
    }
    nvm.page_size = large ? 32 : 8;
    nvm.address_bits = large ? 16 : 8;
    uint32_t size_ex = ((eecd & GEMLO_EECD_SIZE_EX_MASK) >> GEMLO_EECD_SIZE_EX_SHIFT) + GEMLO_NVM_SIZE_EX_OFFSET;
    if (size_ex > GEMLO_NVM_SIZE_EX_MAX_GQU) {
        size_ex = GEMLO_NVM_SIZE_EX_MAX_GQU;
    }
    nvm.word_size = (uint16_t)(1u << size_ex);

    gemlo_nvm_ops& ops = nvm.ops;
    ops.acquire = gemlo_acquire_nvm_gqu;
    ops.read = gemlo_read_nvm_eerd;
    ops.release = gemlo_release_nvm_gqu;
    ops.update = gemlo_update_nvm_checksum_generic;
    ops.valid_led_default = gemlo_valid_led_default_generic;
    ops.validate = gemlo_validate_nvm_checksum_generic;
    ops.write = gemlo_write_nvm_gqu;
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_init_phy_params_gqu(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_phy_params_gqu");
    gemlo_phy_info& phy = hw->phy;
    if (!is_copper(hw)) {
        phy.type = GEMLO_PHY_NONE;
        return GEMLO_STATUS_SUCCESS;
    }
    phy.addr = 1;
    phy.reset_delay_us = 100;
    phy.type = GEMLO_PHY_GQGG;
    phy.autoneg_mask = 0x2F;
    gemlo_phy_ops& ops = phy.ops;
    ops.acquire = gemlo_acquire_phy_gqu;
    ops.cfg_on_link_up = gemlo_cfg_on_link_up_gqu;
    ops.check_polarity = gemlo_check_polarity_m88;
    ops.sw_reset = gemlo_phy_sw_reset_generic;
    ops.force_speed_duplex = gemlo_phy_force_speed_duplex_gqu;
    ops.get_info = gemlo_get_phy_info_m88;
    ops.hw_reset = gemlo_phy_hw_reset_generic;
    ops.set_d3_lplu_state = gemlo_set_d3_lplu_state_generic;
    ops.power_up = gemlo_copper_phy_power_up;
    ops.power_down = gemlo_gqu_phy_power_down;
    ops.check_reset_block = gemlo_check_reset_block_generic;
    ops.get_cfg_done = gemlo_get_cfg_done_gqu;
    ops.get_cable_length = gemlo_get_cable_length_gqu;
    ops.read_reg = gemlo_read_phy_reg_gqgg_gqu;
    ops.release = gemlo_release_phy_gqu;
    ops.write_reg = gemlo_write_phy_reg_gqgg_gqu;
    const int32_t status = gemlo_get_phy_id(hw);
    return phy.id == GEMLO_PHY_ID_GQGG ? status : GEMLO_STATUS_PHY_ERROR;
}

int32_t gemlo_acquire_swfw_sync_gqu(gemlo_hw* hw, uint16_t mask) {
    gemlo_trace_entry("gemlo_acquire_swfw_sync_gqu");
    return gemlo_acquire_swfw_sync_tries(hw, mask, GEMLO_SWFW_ACQUIRE_ATTEMPTS_GQU, "gemlo_acquire_swfw_sync_gqu");
}

void gemlo_release_swfw_sync_gqu(gemlo_hw* hw, uint16_t mask) {
    gemlo_trace_entry("gemlo_release_swfw_sync_gqu");
    gemlo_release_swfw_sync_bounded(hw, mask, "gemlo_release_swfw_sync_gqu");
}

int32_t gemlo_acquire_phy_gqu(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_acquire_phy_gqu");
    return gemlo_acquire_swfw_sync_gqu(hw, hw->bus.func == 0 ? GEMLO_SWFW_PHY0_SM_GQU : GEMLO_SWFW_PHY1_SM_GQU);
}

void gemlo_release_phy_gqu(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_release_phy_gqu");
    gemlo_release_swfw_sync_gqu(hw, hw->bus.func == 0 ? GEMLO_SWFW_PHY0_SM_GQU : GEMLO_SWFW_PHY1_SM_GQU);
}

int32_t gemlo_acquire_mac_csr_gqu(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_acquire_mac_csr_gqu");
    return gemlo_acquire_swfw_sync_gqu(hw, GEMLO_SWFW_CSR_SM);
}

void gemlo_release_mac_csr_gqu(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_release_mac_csr_gqu");
    gemlo_release_swfw_sync_gqu(hw, GEMLO_SWFW_CSR_SM);
}

int32_t gemlo_acquire_nvm_gqu(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_acquire_nvm_gqu");
    int32_t status = gemlo_acquire_swfw_sync_gqu(hw, GEMLO_SWFW_EEP_SM);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    status = gemlo_acquire_nvm_generic(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_release_swfw_sync_gqu(hw, GEMLO_SWFW_EEP_SM);
    }
    return status;
}

void gemlo_release_nvm_gqu(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_release_nvm_gqu");
    gemlo_release_nvm_generic(hw);
    gemlo_release_swfw_sync_gqu(hw, GEMLO_SWFW_EEP_SM);
}

int32_t gemlo_read_phy_reg_gqgg_gqu(gemlo_hw* hw, uint32_t offset, uint16_t* data) {
    gemlo_trace_entry("gemlo_read_phy_reg_gqgg_gqu");
    return gqgg_access(hw, offset, data, false);
}

int32_t gemlo_write_phy_reg_gqgg_gqu(gemlo_hw* hw, uint32_t offset, uint16_t data) {
    gemlo_trace_entry("gemlo_write_phy_reg_gqgg_gqu");
    return gqgg_access(hw, offset, &data, true);
}

int32_t gemlo_read_ostl_reg_gqu(gemlo_hw* hw, uint32_t offset, uint16_t* data) {
    gemlo_trace_entry("gemlo_read_ostl_reg_gqu");
    const int32_t status = gemlo_acquire_mac_csr_gqu(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    (void)gemlo_ostl_read_reg_lock_held(hw, offset & GEMLO_PHY_REG_MASK, data);
    gemlo_release_mac_csr_gqu(hw);
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_write_ostl_reg_gqu(gemlo_hw* hw, uint32_t offset, uint16_t data) {
    gemlo_trace_entry("gemlo_write_ostl_reg_gqu");
    const int32_t status = gemlo_acquire_mac_csr_gqu(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    (void)gemlo_ostl_write_reg_lock_held(hw, offset & GEMLO_PHY_REG_MASK, data);
    gemlo_release_mac_csr_gqu(hw);
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_reset_hw_gqu(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_reset_hw_gqu");
    const char* name = "gemlo_reset_hw_gqu";
    if (gemlo_disable_pcie_primary_generic(hw) != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: PCI-E Primary disable polling has failed.\n", name);
    }
    gemlo_debug("%s: Masking off all interrupts\n", name);
    gemlo_write_reg(hw, GEMLO_IMC, GEMLO_ICR_ALL);
    gemlo_write_reg(hw, GEMLO_RCTL, 0);
    gemlo_write_reg(hw, GEMLO_TCTL, GEMLO_TCTL_PSP);
    gemlo_write_flush(hw);
    gemlo_delay_ms(10);

    // The global reset is issued while the PHY is ours: the firmware shares it.
    const uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    int32_t status = gemlo_acquire_phy_gqu(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    gemlo_debug("%s: Issuing a global reset to MAC\n", name);
    gemlo_write_reg(hw, GEMLO_CTRL, ctrl | GEMLO_CTRL_RST);
    gemlo_release_phy_gqu(hw);

    disable_far_end_loopback(hw, name);
    status = gemlo_get_auto_rd_done_generic(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    gemlo_write_reg(hw, GEMLO_IMC, GEMLO_ICR_ALL);
    (void)gemlo_read_reg(hw, GEMLO_ICR);
    return gemlo_check_alt_mac_addr_generic(hw);
}

void gemlo_initialize_hw_bits_gqu(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_initialize_hw_bits_gqu");
    set_bits(hw, GEMLO_TXDCTL0, 0x00400000);
    set_bits(hw, GEMLO_TXDCTL1, 0x00400000);
    clear_bits(hw, GEMLO_TARC0, is_copper(hw) ? 0x78000000u : 0x78100000u);
    if ((gemlo_read_reg(hw, GEMLO_TCTL) & GEMLO_TCTL_MULR) != 0) {
        clear_bits(hw, GEMLO_TARC1, 0x10000000);
    } else {
        set_bits(hw, GEMLO_TARC1, 0x10000000);
    }
    set_bits(hw, GEMLO_RFCTL, 0x00030000);
}

int32_t gemlo_init_hw_gqu(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_hw_gqu");
    const char* name = "gemlo_init_hw_gqu";
    gemlo_mac_info& mac = hw->mac;
    gemlo_initialize_hw_bits_gqu(hw);
    if (mac.ops.id_led_init(hw) != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Error initializing identification LED\n", name);
    }
    gemlo_debug("%s: Initializing the IEEE VLAN\n", name);
    mac.ops.clear_vfta(hw);
    gemlo_init_rx_addrs_generic(hw, mac.rar_count);
    gemlo_debug("%s: Zeroing the MTA\n", name);
    for (uint32_t i = 0; i < mac.mc_table_size; i++) {
        gemlo_write_reg_array(hw, GEMLO_MTA, i, 0);
    }
    int32_t status = mac.ops.setup_link(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    disable_far_end_loopback(hw, name);
    for (uint32_t reg : {GEMLO_TXDCTL0, GEMLO_TXDCTL1}) {
        gemlo_write_reg(hw, reg, (gemlo_read_reg(hw, reg) & 0xFE80FFFF) | 0x01410000);
    }
    set_bits(hw, GEMLO_TCTL, 0x01000000);
    gemlo_write_reg(hw, GEMLO_TCTL_EXT, (gemlo_read_reg(hw, GEMLO_TCTL_EXT) & 0xFFF003FF) | 0x00010000);
    gemlo_write_reg(hw, GEMLO_TIPG, (gemlo_read_reg(hw, GEMLO_TIPG) & ~0x3FFu) | 0x008);
    clear_bits(hw, GEMLO_FFLT_DBG, 0x00100000);

    // The page register is checked after each select unless the interface says it need not be.
    hw->dev_spec.gqu.verify_page_select = 1;
    uint16_t mode = 0;
    status = gemlo_read_ostl_reg_gqu(hw, GEMLO_OSTL_MODE_REG, &mode);
    if (status == GEMLO_STATUS_SUCCESS && (mode & GEMLO_OSTL_MODE_MASK) == GEMLO_OSTL_MODE_NO_PAGE_CHECK) {
        hw->dev_spec.gqu.verify_page_select = 0;
    }
    gemlo_clear_hw_cntrs_gqu(hw);
    return status;
}

void gemlo_clear_hw_cntrs_gqu(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_clear_hw_cntrs_gqu");
    gemlo_clear_hw_cntrs_base_generic(hw);
    for (uint32_t reg : kGquCounters) {
        (void)gemlo_read_reg(hw, reg);
    }
}

int32_t gemlo_read_mac_addr_gqu(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_read_mac_addr_gqu");
    const int32_t status = gemlo_check_alt_mac_addr_generic(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    return gemlo_read_mac_addr_from_rar(hw);
}

int32_t gemlo_get_cfg_done_gqu(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_cfg_done_gqu");
    const uint32_t mask = hw->bus.func == 1 ? GEMLO_NVM_DONE_PORT_0 << 1 : GEMLO_NVM_DONE_PORT_0;
    for (uint32_t poll = 0; poll < GEMLO_CFG_DONE_POLLS; poll++) {
        if ((gemlo_read_reg(hw, GEMLO_EEMNGCTL) & mask) != 0) {
            return GEMLO_STATUS_SUCCESS;
        }
        gemlo_delay_ms(1);
    }
    gemlo_debug("%s: MNG configuration cycle has not completed.\n", "gemlo_get_cfg_done_gqu");
    return GEMLO_STATUS_CYCLE_TIMEOUT;
}

int32_t gemlo_get_cable_length_gqu(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_cable_length_gqu");
    if (hw->phy.ops.read_reg == nullptr) {
        return GEMLO_STATUS_SUCCESS;
    }
    uint16_t value = 0;
    const int32_t status = hw->phy.ops.read_reg(hw, GEMLO_CABLE_LENGTH_REG, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    const uint32_t index = value & 0x7;
    if (index > GEMLO_GQGG_CABLE_INDEX_MAX) {
        return GEMLO_STATUS_PHY_ERROR;
    }
    hw->phy.cable_length_min = kGqggCableLength[index];
    hw->phy.cable_length_max = kGqggCableLength[index + 5];
    hw->phy.cable_length = (uint16_t)((hw->phy.cable_length_min + hw->phy.cable_length_max) / 2);
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_copper_link_setup_gqgg_gqu(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_copper_link_setup_gqgg_gqu");
    gemlo_phy_info& phy = hw->phy;
    int32_t status;
    if (!phy.reset_disable) {
        status = phy_modify(hw, 0x55, 0, 0x0017);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        uint16_t value = 0;
        status = phy.ops.read_reg(hw, 16, &value);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        value &= ~0x0060;
        if (phy.mdix == 2) {
            value |= 0x0020;
        } else if (phy.mdix != 1) {
            value |= 0x0060;
        }
        value &= ~0x0002;
        if (phy.disable_polarity_correction) {
            value |= 0x0002;
        }
        status = phy.ops.write_reg(hw, 16, value);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        status = phy.ops.sw_reset != nullptr ? phy.ops.sw_reset(hw) : GEMLO_STATUS_SUCCESS;
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: Error Resetting the PHY\n", "gemlo_copper_link_setup_gqgg_gqu");
            return status;
        }
    }
    status = gemlo_write_ostl_reg_gqu(hw, 0, 0x0808);
    if (status == GEMLO_STATUS_SUCCESS) {
        status = ostl_modify(hw, GEMLO_OSTL_MODE_REG, 0x2000);
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        status = phy_modify(hw, 26, 0x2000, 0);
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    clear_bits(hw, GEMLO_CTRL_EXT, 0x00C00000);
    uint16_t value = 0;
    status = phy.ops.read_reg(hw, 0x1834, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    const bool mng = hw->mac.ops.check_mng_mode != nullptr && hw->mac.ops.check_mng_mode(hw);
    if (!mng) {
        status = phy.ops.write_reg(hw, 0x1834, value | 0x0001);
        if (status == GEMLO_STATUS_SUCCESS) {
            status = phy_modify(hw, 0x1830, 0x0800, 0);
        }
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    return phy_modify(hw, 0x1852, 0, 0x0010);
}

int32_t gemlo_cfg_ostl_10_100_gqu(gemlo_hw* hw, uint16_t duplex) {
    gemlo_trace_entry("gemlo_cfg_ostl_10_100_gqu");
    return cfg_ostl(hw, 0x0004, 9, duplex == GEMLO_HALF_DUPLEX);
}

int32_t gemlo_cfg_ostl_1000_gqu(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_cfg_ostl_1000_gqu");
    return cfg_ostl(hw, 0x0000, 8, false);
}

int32_t gemlo_validate_nvm_bits_gqu(gemlo_hw*, uint16_t offset, uint16_t words, uint16_t* data) {
    gemlo_trace_entry("gemlo_validate_nvm_bits_gqu");
    for (uint32_t i = 0; data != nullptr && i < words; i++) {
        const uint32_t at = (uint32_t)offset + i;
        if (at == 0x19) {
            data[i] |= 0x1000;
        } else if (at == 0x1B) {
            data[i] &= (uint16_t)~0x03C0;
        }
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_write_nvm_gqu(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data) {
    gemlo_trace_entry("gemlo_write_nvm_gqu");
    gemlo_validate_nvm_bits_gqu(hw, offset, words, data);
    return gemlo_write_nvm_spi(hw, offset, words, data);
}

int32_t gemlo_setup_copper_link_gqu(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_setup_copper_link_gqu");
    const uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    gemlo_write_reg(hw, GEMLO_CTRL, (ctrl & ~(GEMLO_CTRL_FRCSPD | GEMLO_CTRL_FRCDPX)) | GEMLO_CTRL_SLU);
    int32_t status = gemlo_write_ostl_reg_gqu(hw, 4, 0xFFFF);
    if (status == GEMLO_STATUS_SUCCESS) {
        status = ostl_modify(hw, GEMLO_OSTL_FAR_END_LOOPBACK_REG, 0x003F);
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        status = ostl_modify(hw, 2, 0x0010);
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        status = gemlo_copper_link_setup_gqgg_gqu(hw);
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    return gemlo_setup_copper_link_generic(hw);
}

int32_t gemlo_get_link_up_info_gqu(gemlo_hw* hw, uint16_t* speed, uint16_t* duplex) {
    gemlo_trace_entry("gemlo_get_link_up_info_gqu");
    if (!is_copper(hw)) {
        return gemlo_get_speed_and_duplex_fiber_serdes_generic(hw, speed, duplex);
    }
    const int32_t status = gemlo_get_speed_and_duplex_copper_generic(hw, speed, duplex);
    if (hw->phy.ops.cfg_on_link_up != nullptr) {
        (void)hw->phy.ops.cfg_on_link_up(hw);
    }
    return status;
}

int32_t gemlo_cfg_on_link_up_gqu(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_cfg_on_link_up_gqu");
    if (!is_copper(hw)) {
        return GEMLO_STATUS_SUCCESS;
    }
    uint16_t speed = 0;
    uint16_t duplex = 0;
    const int32_t status = gemlo_get_speed_and_duplex_copper_generic(hw, &speed, &duplex);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    return speed == 1000 ? gemlo_cfg_ostl_1000_gqu(hw) : gemlo_cfg_ostl_10_100_gqu(hw, duplex);
}

int32_t gemlo_phy_force_speed_duplex_gqu(gemlo_hw* hw) {
    const char* name = "gemlo_phy_force_speed_duplex_gqu";
    gemlo_trace_entry(name);
    gemlo_phy_info& phy = hw->phy;
    if (phy.ops.read_reg == nullptr) {
        return GEMLO_STATUS_SUCCESS;
    }
    uint16_t value = 0;
    int32_t status = phy.ops.read_reg(hw, 16, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    value &= (uint16_t)~0x0060;
    status = phy.ops.write_reg(hw, 16, value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    gemlo_debug("%s: GQGG PSCR: %X\n", name, (unsigned)value);
    status = phy.ops.read_reg(hw, 0, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    (void)gemlo_phy_force_speed_duplex_setup(hw, &value);
    status = phy.ops.write_reg(hw, 0, (uint16_t)(value | 0x8000));
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    gemlo_delay_us(1);
    if (phy.autoneg_wait_to_complete) {
        gemlo_debug("%s: Waiting for forced speed/duplex link on GQGG phy.\n", name);
        bool link = false;
        status = gemlo_phy_has_link_generic(hw, GEMLO_FORCED_LINK_POLLS, GEMLO_FORCED_LINK_INTERVAL_US, &link);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        if (!link) {
            status = gemlo_phy_reset_dsp_generic(hw);
            if (status != GEMLO_STATUS_SUCCESS) {
                return status;
            }
        }
        status = gemlo_phy_has_link_generic(hw, GEMLO_FORCED_LINK_POLLS, GEMLO_FORCED_LINK_INTERVAL_US, &link);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    status = phy.ops.read_reg(hw, 0x55, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    const bool ten = (hw->mac.forced_speed_duplex & GEMLO_FORCED_100) == 0;
    value = (uint16_t)((value & ~0x7) | 0x10 | (ten ? 0x4 : 0x5));
    return phy.ops.write_reg(hw, 0x55, value);
}

// The PHY stays powered while manageability uses it or resets are blocked.
void gemlo_gqu_phy_power_down(gemlo_hw* hw) {
    if (hw->mac.ops.check_mng_mode != nullptr && hw->mac.ops.check_mng_mode(hw)) {
        return;
    }
    if (hw->phy.ops.check_reset_block != nullptr && hw->phy.ops.check_reset_block(hw) != 0) {
        return;
    }
    gemlo_copper_phy_power_down(hw);
}
