// PHY register access: transports, paged schemes, identification.
#include "gemlo_phy.h"

#include "gemlo_nvm.h"
#include "gemlo_osdep.h"
#include "gemlo_registers.h"

namespace {

constexpr uint32_t GEMLO_MDIC_POLLS = 1920;
constexpr uint32_t GEMLO_MDIC_POLL_DELAY_US = 50;
constexpr uint32_t GEMLO_MDIC_RETRY_DELAY_MS = 10;
constexpr uint32_t GEMLO_I2CCMD_POLLS = 200;
constexpr uint32_t GEMLO_I2C_ADDR_MIN = 1;
constexpr uint32_t GEMLO_I2C_ADDR_MAX = 7;
constexpr uint16_t GEMLO_SFP_OFFSET_MAX = 0x1FF;
constexpr uint32_t GEMLO_PHY_ID_DELAY_US = 20;
constexpr uint32_t GEMLO_DETECT_ADDRESSES = 8;
constexpr uint32_t GEMLO_DETECT_TRIES = 10;
constexpr uint32_t GEMLO_MPHY_READY_READS = 2;
constexpr uint32_t GEMLO_MPHY_BUSY_DELAY_US = 20;
constexpr uint32_t GEMLO_OSTL_REG_MASK = 0x001F0000;
constexpr uint32_t GEMLO_OSTL_READ_ENABLE = 0x00200000;
constexpr uint16_t GEMLO_WAKEUP_ENABLE_MASK = 0xFFCF;
constexpr uint16_t GEMLO_WAKEUP_ENABLE_BIT = 0x0004;
constexpr uint32_t GEMLO_YQH_DEBUG_ADDR_PORT_TYPE9 = 0x1D;
constexpr uint32_t GEMLO_YQH_DEBUG_DATA_PORT_TYPE9 = 0x1E;
constexpr uint32_t GEMLO_YQH_DEBUG_ADDR_PORT = 0x10;
constexpr uint32_t GEMLO_YQH_DEBUG_DATA_PORT = 0x11;
constexpr uint32_t GEMLO_YQH_DEBUG_K1_REG = 0x43;
constexpr uint16_t GEMLO_YQH_DEBUG_K1_VALUE = 0x7EFF;
constexpr uint16_t GEMLO_PHY_CTRL_POWER_DOWN_BIT = 0x0800;
constexpr uint16_t GEMLO_MMD_FUNC_DATA = 0x4000;

struct GemloPhyIdType {
    uint32_t id;
    gemlo_phy_type type;
};

constexpr GemloPhyIdType kGemloPhyIds[] = {
    {0x01410C20, GEMLO_PHY_M88},
    {0x01410C30, GEMLO_PHY_M88},
    {0x01410C50, GEMLO_PHY_M88},
    {0x01410C90, GEMLO_PHY_M88},
    {0x01410CC0, GEMLO_PHY_M88},
    {0x01410CD0, GEMLO_PHY_M88},
    {0x01410DC0, GEMLO_PHY_M88},
    {0x01410DD0, GEMLO_PHY_M88},
    {0x01410DF0, GEMLO_PHY_M88},
    {0x01410EA0, GEMLO_PHY_M88},
    {0x02A80380, GEMLO_PHY_YQP},
    {0x01410CA0, GEMLO_PHY_GQGG},
    {0x02A80390, GEMLO_PHY_YQP_THIRD},
    {0x02A80310, GEMLO_PHY_YQF},
    {0x02A80320, GEMLO_PHY_YQF},
    {0x02A80330, GEMLO_PHY_YQF},
    {0x001378E0, GEMLO_PHY_YQF},
    {0x01410CB0, GEMLO_PHY_YQB},
    {0x01410CB1, GEMLO_PHY_YQB},
    {0x004DD040, GEMLO_PHY_YQH},
    {0x004DD041, GEMLO_PHY_YQH},
    {0x004DD042, GEMLO_PHY_YQH},
    {0x004DD3A0, GEMLO_PHY_YQH},
    {0x01540050, GEMLO_PHY_HUB_A},
    {0x01540051, GEMLO_PHY_HUB_A},
    {0x01540052, GEMLO_PHY_HUB_A},
    {0x01540053, GEMLO_PHY_HUB_A},
    {0x01540090, GEMLO_PHY_HUB_B},
    {0x015400A0, GEMLO_PHY_HUB_C},
    {0x015403A0, GEMLO_PHY_HUB_D},
    {0x01410C00, GEMLO_PHY_M88_INTEGRATED},
    {0x67C9DC00, GEMLO_PHY_YQG},
};

// One MDIC attempt; true when it succeeded.
bool _gemlo_mdic_attempt(gemlo_hw* hw, uint32_t offset, uint16_t* data, bool write, const char* function) {
    uint32_t mdic = (offset << GEMLO_MDIC_REG_SHIFT) | (hw->phy.addr << GEMLO_MDIC_PHY_SHIFT);
    mdic |= write ? (GEMLO_MDIC_OP_WRITE | *data) : GEMLO_MDIC_OP_READ;
    gemlo_write_reg(hw, GEMLO_MDIC, mdic);
    if (hw->phy.type == GEMLO_PHY_HUB_A && hw->revision_id <= 2) {
        gemlo_delay_ms(10);
    }
    bool ready = false;
    for (uint32_t poll = 0; poll < GEMLO_MDIC_POLLS; poll++) {
        gemlo_delay_us(GEMLO_MDIC_POLL_DELAY_US);
        mdic = gemlo_read_reg(hw, GEMLO_MDIC);
        if ((mdic & GEMLO_MDIC_READY) != 0) {
            ready = true;
            break;
        }
    }
    if (!ready) {
        gemlo_debug(write ? "%s: MDI Write did not complete\n" : "%s: MDI Read did not complete\n", function);
    }
    const uint32_t returned = (mdic & GEMLO_MDIC_REG_MASK) >> GEMLO_MDIC_REG_SHIFT;
    bool failed = !ready;
    if ((mdic & GEMLO_MDIC_ERROR) != 0) {
        gemlo_debug("%s: MDI Error\n", function);
        failed = true;
    }
    if (returned != offset) {
        gemlo_debug(write ? "%s: MDI Write offset error - requested %d, returned %d\n"
                          : "%s: MDI Read offset error - requested %d, returned %d\n",
                    function, offset, returned);
        failed = true;
    }
    if (hw->mac.type == GEMLO_MAC_GQHB2LAN) {
        gemlo_delay_us(100);
    }
    if (failed) {
        return false;
    }
    if (!write) {
        *data = (uint16_t)(mdic & GEMLO_MDIC_DATA_MASK);
    }
    return true;
}

// A register or address outside the MDIC fields would spill into the neighbouring field (a
// register above 31 into the PHY address, an address above 31 into the opcode): refused.
int32_t _gemlo_mdic(gemlo_hw* hw, uint32_t offset, uint16_t* data, bool write, const char* function) {
    gemlo_trace_entry(function);
    if (offset > GEMLO_MAX_PHY_REG_ADDRESS || hw->phy.addr > GEMLO_MAX_PHY_ADDR) {
        gemlo_debug("%s: PHY register %u at address %u out of range\n", function, offset, hw->phy.addr);
        return GEMLO_STATUS_PARAM_ERROR;
    }
    for (int32_t attempt = 0;; attempt++) {
        if (_gemlo_mdic_attempt(hw, offset, data, write, function)) {
            return GEMLO_STATUS_SUCCESS;
        }
        if (attempt >= hw->phy.mdic_retries) {
            return GEMLO_STATUS_PHY_ERROR;
        }
        gemlo_debug("%s: Perform retry on PHY transaction...\n", function);
        gemlo_delay_ms(GEMLO_MDIC_RETRY_DELAY_MS);
    }
}

int32_t _gemlo_poll_i2ccmd(gemlo_hw* hw, uint32_t* value) {
    for (uint32_t poll = 0; poll < GEMLO_I2CCMD_POLLS; poll++) {
        gemlo_delay_us(50);
        *value = gemlo_read_reg(hw, GEMLO_I2CCMD);
        if ((*value & GEMLO_I2CCMD_READY) != 0) {
            return GEMLO_STATUS_SUCCESS;
        }
    }
    return GEMLO_STATUS_PHY_ERROR;
}

uint16_t _gemlo_swap16(uint32_t value) { return (uint16_t)(((value & 0xFF) << 8) | ((value >> 8) & 0xFF)); }

int32_t _gemlo_acquire(gemlo_hw* hw) { return hw->phy.ops.acquire(hw); }
void _gemlo_release(gemlo_hw* hw) {
    if (hw->phy.ops.release != nullptr) {
        hw->phy.ops.release(hw);
    }
}

// A page select left behind by a failed access would steer the next caller's plain register
// numbers to the wrong page: page 0 is selected again, and the access's failure returned.
void _gemlo_restore_page(gemlo_hw* hw, uint32_t page_register) {
    uint16_t zero = 0;
    (void)_gemlo_mdic(hw, page_register, &zero, true, "gemlo_restore_phy_page");
}

int32_t _gemlo_paged_yqp(gemlo_hw* hw, uint32_t offset, uint16_t* data, bool write, bool locked) {
    if (!locked) {
        if (hw->phy.ops.acquire == nullptr) {
            return GEMLO_STATUS_SUCCESS;
        }
        const int32_t status = _gemlo_acquire(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    const char* name = write ? "__gemlo_write_phy_reg_yqp" : "__gemlo_read_phy_reg_yqp";
    int32_t status = GEMLO_STATUS_SUCCESS;
    bool paged = false;
    if (offset > 15) {
        uint16_t page = (uint16_t)offset;
        status = _gemlo_mdic(hw, GEMLO_YQP_PAGE_SELECT, &page, true, name);
        paged = status == GEMLO_STATUS_SUCCESS;
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        status = _gemlo_mdic(hw, offset & GEMLO_PHY_REG_MASK, data, write, name);
        if (status != GEMLO_STATUS_SUCCESS && paged) {
            _gemlo_restore_page(hw, GEMLO_YQP_PAGE_SELECT);
        }
    }
    if (!locked) {
        _gemlo_release(hw);
    }
    return status;
}

int32_t _gemlo_ostl(gemlo_hw* hw, uint32_t offset, uint16_t* data, bool write, bool locked) {
    if (!locked) {
        if (hw->phy.ops.acquire == nullptr) {
            return GEMLO_STATUS_SUCCESS;
        }
        const int32_t status = _gemlo_acquire(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    const uint32_t field = (offset << 16) & GEMLO_OSTL_REG_MASK;
    if (write) {
        gemlo_write_reg(hw, GEMLO_OSTL_CTRL, field | *data);
        gemlo_write_flush(hw);
        gemlo_delay_us(2);
    } else {
        gemlo_write_reg(hw, GEMLO_OSTL_CTRL, field | GEMLO_OSTL_READ_ENABLE);
        gemlo_write_flush(hw);
        gemlo_delay_us(2);
        *data = (uint16_t)gemlo_read_reg(hw, GEMLO_OSTL_CTRL);
    }
    if (!locked) {
        _gemlo_release(hw);
    }
    return GEMLO_STATUS_SUCCESS;
}

// yqb and yqb2: the page goes to register 31 (page << 5) at address 1, to register 22 at 2.
int32_t _gemlo_paged_yqb(gemlo_hw* hw, uint32_t offset, uint16_t* data, bool write, bool second_form) {
    const char* name = write ? (second_form ? "gemlo_write_phy_reg_yqb2" : "gemlo_write_phy_reg_yqb")
                             : (second_form ? "gemlo_read_phy_reg_yqb2" : "gemlo_read_phy_reg_yqb");
    gemlo_trace_entry(name);
    int32_t status = _gemlo_acquire(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    const uint32_t page = offset >> GEMLO_PHY_PAGE_SHIFT;
    if (page == GEMLO_WAKEUP_PAGE) {
        status = gemlo_access_phy_wakeup_reg_yqb(hw, offset, data, !write, false);
        _gemlo_release(hw);
        return status;
    }
    hw->phy.addr = second_form ? 1 : gemlo_yqb_page_address(page, offset);
    uint32_t page_register = 0;
    if (offset > 15) {
        uint16_t value = 0;
        if (hw->phy.addr == 1 && !second_form) {
            page_register = GEMLO_YQP_PAGE_SELECT;
            value = (uint16_t)(page << GEMLO_PHY_PAGE_SHIFT);
        } else {
            page_register = GEMLO_YQB_PAGE_SELECT;
            value = (uint16_t)page;
        }
        status = _gemlo_mdic(hw, page_register, &value, true, name);
        if (status != GEMLO_STATUS_SUCCESS) {
            _gemlo_release(hw);
            return status;
        }
    }
    status = _gemlo_mdic(hw, offset & GEMLO_PHY_REG_MASK, data, write, name);
    if (status != GEMLO_STATUS_SUCCESS && page_register != 0) {
        _gemlo_restore_page(hw, page_register);
    }
    _gemlo_release(hw);
    return status;
}

int32_t _gemlo_paged_yqh(gemlo_hw* hw, uint32_t offset, uint16_t* data, bool write, bool locked, bool page_set) {
    const char* name = write ? "__gemlo_write_phy_reg_yqh" : "__gemlo_read_phy_reg_yqh";
    gemlo_trace_entry(name);
    const uint32_t page = (offset >> GEMLO_PHY_PAGE_SHIFT) & 0xFFFF;
    const uint32_t address = gemlo_yqh_page_address(page);
    hw->phy.addr = address;
    if (!locked) {
        const int32_t status = _gemlo_acquire(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    int32_t status = GEMLO_STATUS_SUCCESS;
    if (page == GEMLO_WAKEUP_PAGE) {
        status = gemlo_access_phy_wakeup_reg_yqb(hw, offset, data, !write, page_set);
    } else if (page > 0 && page < GEMLO_PHY_HIGH_PAGE) {
        status = gemlo_access_phy_debug_regs_yqh(hw, offset, data, !write);
    } else {
        const uint32_t reg = (offset & GEMLO_PHY_REG_MASK) | ((offset >> 16) & ~GEMLO_PHY_REG_MASK);
        const uint32_t shown_page = page == GEMLO_PHY_HIGH_PAGE ? 0 : page;
        bool paged = false;
        if (!page_set) {
            if (write && hw->phy.type == GEMLO_PHY_YQH && hw->phy.revision != 0 && hw->phy.addr == 2 &&
                (offset & GEMLO_PHY_REG_MASK) == 0 && (*data & GEMLO_PHY_CTRL_POWER_DOWN_BIT) != 0) {
                uint16_t k1 = GEMLO_YQH_DEBUG_K1_VALUE;
                status = gemlo_access_phy_debug_regs_yqh(hw, GEMLO_YQH_DEBUG_K1_REG, &k1, false);
            }
            if (status == GEMLO_STATUS_SUCCESS && reg > 15) {
                status = gemlo_set_page_yqp(hw, (uint16_t)(shown_page << GEMLO_PHY_PAGE_SHIFT));
                hw->phy.addr = address;
                paged = status == GEMLO_STATUS_SUCCESS;
            }
        }
        if (status == GEMLO_STATUS_SUCCESS) {
            if (write) {
                gemlo_debug("%s: writing PHY page %d reg %d value 0x%04x\n", name, shown_page, reg, *data);
            }
            status = _gemlo_mdic(hw, offset & GEMLO_PHY_REG_MASK, data, write, name);
            if (!write && status == GEMLO_STATUS_SUCCESS) {
                gemlo_debug("%s: read PHY page %d reg %d value 0x%04x\n", name, shown_page, reg, *data);
            }
            if (status != GEMLO_STATUS_SUCCESS && paged) {
                hw->phy.addr = 1;
                _gemlo_restore_page(hw, GEMLO_YQP_PAGE_SELECT);
                hw->phy.addr = address;
            }
        }
    }
    if (!locked) {
        _gemlo_release(hw);
    }
    return status;
}

int32_t _gemlo_yqsg(gemlo_hw* hw, uint32_t offset, uint16_t* data, bool write) {
    const char* name = write ? "gemlo_write_phy_reg_yqsg" : "gemlo_read_phy_reg_yqsg";
    gemlo_trace_entry(name);
    int32_t status = _gemlo_acquire(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    uint16_t page = (uint16_t)(offset >> 16);
    status = _gemlo_mdic(hw, GEMLO_YQB_PAGE_SELECT, &page, true, name);
    if (status == GEMLO_STATUS_SUCCESS) {
        status = _gemlo_mdic(hw, offset & 0xFFFF, data, write, name);
        if (status != GEMLO_STATUS_SUCCESS && page != 0) {
            _gemlo_restore_page(hw, GEMLO_YQB_PAGE_SELECT);
        }
    }
    _gemlo_release(hw);
    return status;
}

int32_t _gemlo_yqg(gemlo_hw* hw, uint32_t offset, uint16_t* data, bool write) {
    gemlo_trace_entry(write ? "gemlo_write_phy_reg_yqg" : "gemlo_read_phy_reg_yqg");
    const uint8_t device = (uint8_t)((offset >> 16) & 0xFF);
    if (device != 0) {
        return write ? gemlo_write_xmdio_reg(hw, (uint16_t)(offset & 0xFFFF), device, *data)
                     : gemlo_read_xmdio_reg(hw, (uint16_t)(offset & 0xFFFF), device, data);
    }
    int32_t status = _gemlo_acquire(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    status =
        _gemlo_mdic(hw, offset & 0xFFFF, data, write, write ? "gemlo_write_phy_reg_yqg" : "gemlo_read_phy_reg_yqg");
    _gemlo_release(hw);
    return status;
}

int32_t _gemlo_mphy(gemlo_hw* hw, uint16_t address, uint32_t* data, bool write, bool line_override) {
    gemlo_trace_entry(write ? "gemlo_write_phy_reg_mphy" : "gemlo_read_phy_reg_mphy");
    if (!gemlo_is_mphy_ready(hw)) {
        return GEMLO_STATUS_PHY_ERROR;
    }
    uint32_t control = gemlo_read_reg(hw, GEMLO_MPHY_ADDR_CTRL);
    bool enabled_here = false;
    if ((control & GEMLO_MPHY_DIS_ACCESS) != 0) {
        if (!gemlo_is_mphy_ready(hw)) {
            return GEMLO_STATUS_PHY_ERROR;
        }
        control |= GEMLO_MPHY_EN_ACCESS;
        gemlo_write_reg(hw, GEMLO_MPHY_ADDR_CTRL, control);
        enabled_here = true;
    }
    if (!gemlo_is_mphy_ready(hw)) {
        return GEMLO_STATUS_PHY_ERROR;
    }
    control = (control & ~GEMLO_MPHY_ADDRESS_MASK) | address;
    if (write && line_override) {
        control |= GEMLO_MPHY_ADDRESS_FNC_OVERRIDE;
    } else {
        control &= ~GEMLO_MPHY_ADDRESS_FNC_OVERRIDE;
    }
    gemlo_write_reg(hw, GEMLO_MPHY_ADDR_CTRL, control);
    if (!gemlo_is_mphy_ready(hw)) {
        return GEMLO_STATUS_PHY_ERROR;
    }
    if (write) {
        gemlo_write_reg(hw, GEMLO_MPHY_DATA, *data);
    } else {
        *data = gemlo_read_reg(hw, GEMLO_MPHY_DATA);
    }
    if (enabled_here && !gemlo_is_mphy_ready(hw)) {
        return GEMLO_STATUS_PHY_ERROR;
    }
    gemlo_write_reg(hw, GEMLO_MPHY_ADDR_CTRL, GEMLO_MPHY_DIS_ACCESS);
    return GEMLO_STATUS_SUCCESS;
}

}  // namespace

int32_t gemlo_null_set_page(gemlo_hw*, uint16_t) {
    gemlo_trace_entry("gemlo_null_set_page");
    return GEMLO_STATUS_SUCCESS;
}
int32_t gemlo_null_read_reg(gemlo_hw*, uint32_t, uint16_t*) {
    gemlo_trace_entry("gemlo_null_read_reg");
    return GEMLO_STATUS_SUCCESS;
}
int32_t gemlo_null_write_reg(gemlo_hw*, uint32_t, uint16_t) {
    gemlo_trace_entry("gemlo_null_write_reg");
    return GEMLO_STATUS_SUCCESS;
}
void gemlo_null_phy_generic(gemlo_hw*) { gemlo_trace_entry("gemlo_null_phy_generic"); }
int32_t gemlo_null_lplu_state(gemlo_hw*, bool) {
    gemlo_trace_entry("gemlo_null_lplu_state");
    return GEMLO_STATUS_SUCCESS;
}
int32_t gemlo_read_i2c_byte_null(gemlo_hw*, uint8_t, uint8_t, uint8_t*) {
    gemlo_trace_entry("gemlo_read_i2c_byte_null");
    return GEMLO_STATUS_SUCCESS;
}
int32_t gemlo_write_i2c_byte_null(gemlo_hw*, uint8_t, uint8_t, uint8_t) {
    gemlo_trace_entry("gemlo_write_i2c_byte_null");
    return GEMLO_STATUS_SUCCESS;
}

void gemlo_init_phy_ops_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_phy_ops_generic");
    gemlo_phy_ops& ops = hw->phy.ops;
    ops.init_params = gemlo_null_ops_generic;
    ops.acquire = gemlo_null_ops_generic;
    ops.cfg_on_link_up = gemlo_null_ops_generic;
    ops.check_polarity = gemlo_null_ops_generic;
    ops.check_reset_block = gemlo_null_ops_generic;
    ops.sw_reset = gemlo_null_ops_generic;
    ops.force_speed_duplex = gemlo_null_ops_generic;
    ops.get_cfg_done = gemlo_null_ops_generic;
    ops.get_cable_length = gemlo_null_ops_generic;
    ops.get_info = gemlo_null_ops_generic;
    ops.set_page = gemlo_null_set_page;
    ops.read_reg = gemlo_null_read_reg;
    ops.read_reg_locked = gemlo_null_read_reg;
    ops.read_reg_page = gemlo_null_read_reg;
    ops.release = gemlo_null_phy_generic;
    ops.hw_reset = gemlo_null_ops_generic;
    ops.set_d0_lplu_state = gemlo_null_lplu_state;
    ops.set_d3_lplu_state = gemlo_null_lplu_state;
    ops.write_reg = gemlo_null_write_reg;
    ops.write_reg_locked = gemlo_null_write_reg;
    ops.write_reg_page = gemlo_null_write_reg;
    ops.power_up = gemlo_null_phy_generic;
    ops.power_down = gemlo_null_phy_generic;
    ops.read_i2c_byte = gemlo_read_i2c_byte_null;
    ops.write_i2c_byte = gemlo_write_i2c_byte_null;
}

int32_t gemlo_read_phy_reg_mdic(gemlo_hw* hw, uint32_t offset, uint16_t* data) {
    return _gemlo_mdic(hw, offset, data, false, "gemlo_read_phy_reg_mdic");
}

int32_t gemlo_write_phy_reg_mdic(gemlo_hw* hw, uint32_t offset, uint16_t data) {
    return _gemlo_mdic(hw, offset, &data, true, "gemlo_write_phy_reg_mdic");
}

int32_t gemlo_read_phy_reg_i2c(gemlo_hw* hw, uint32_t offset, uint16_t* data) {
    gemlo_trace_entry("gemlo_read_phy_reg_i2c");
    gemlo_write_reg(hw, GEMLO_I2CCMD,
                    (offset << GEMLO_I2CCMD_REG_SHIFT) | (hw->phy.addr << GEMLO_I2CCMD_PHY_SHIFT) |
                        GEMLO_I2CCMD_OPCODE_READ);
    uint32_t value = 0;
    if (_gemlo_poll_i2ccmd(hw, &value) != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: I2CCMD Read did not complete\n", "gemlo_read_phy_reg_i2c");
        return GEMLO_STATUS_PHY_ERROR;
    }
    if ((value & GEMLO_I2CCMD_ERROR) != 0) {
        gemlo_debug("%s: I2CCMD Error bit set\n", "gemlo_read_phy_reg_i2c");
        return GEMLO_STATUS_PHY_ERROR;
    }
    *data = _gemlo_swap16(value);
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_write_phy_reg_i2c(gemlo_hw* hw, uint32_t offset, uint16_t data) {
    gemlo_trace_entry("gemlo_write_phy_reg_i2c");
    if (hw->phy.addr < GEMLO_I2C_ADDR_MIN || hw->phy.addr > GEMLO_I2C_ADDR_MAX) {
        gemlo_debug("%s: PHY I2C Address %d is out of range.\n", "gemlo_write_phy_reg_i2c", hw->phy.addr);
        return GEMLO_STATUS_CONFIG_ERROR;
    }
    gemlo_write_reg(hw, GEMLO_I2CCMD,
                    (offset << GEMLO_I2CCMD_REG_SHIFT) | (hw->phy.addr << GEMLO_I2CCMD_PHY_SHIFT) |
                        _gemlo_swap16(data));
    uint32_t value = 0;
    if (_gemlo_poll_i2ccmd(hw, &value) != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: I2CCMD Write did not complete\n", "gemlo_write_phy_reg_i2c");
        return GEMLO_STATUS_PHY_ERROR;
    }
    if ((value & GEMLO_I2CCMD_ERROR) != 0) {
        gemlo_debug("%s: I2CCMD Error bit set\n", "gemlo_write_phy_reg_i2c");
        return GEMLO_STATUS_PHY_ERROR;
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_read_sfp_data_byte(gemlo_hw* hw, uint16_t offset, uint8_t* data) {
    gemlo_trace_entry("gemlo_read_sfp_data_byte");
    if (offset > GEMLO_SFP_OFFSET_MAX) {
        gemlo_debug("%s: I2CCMD command address exceeds upper limit\n", "gemlo_read_sfp_data_byte");
        return GEMLO_STATUS_PHY_ERROR;
    }
    gemlo_write_reg(hw, GEMLO_I2CCMD, ((uint32_t)offset << GEMLO_I2CCMD_REG_SHIFT) | GEMLO_I2CCMD_OPCODE_READ);
    uint32_t value = 0;
    if (_gemlo_poll_i2ccmd(hw, &value) != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: I2CCMD Read did not complete\n", "gemlo_read_sfp_data_byte");
        return GEMLO_STATUS_PHY_ERROR;
    }
    if ((value & GEMLO_I2CCMD_ERROR) != 0) {
        gemlo_debug("%s: I2CCMD Error bit set\n", "gemlo_read_sfp_data_byte");
        return GEMLO_STATUS_PHY_ERROR;
    }
    *data = (uint8_t)(value & 0xFF);
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_write_sfp_data_byte(gemlo_hw* hw, uint16_t offset, uint8_t data) {
    gemlo_trace_entry("gemlo_write_sfp_data_byte");
    if (offset > GEMLO_SFP_OFFSET_MAX) {
        gemlo_debug("%s: I2CCMD command address exceeds upper limit\n", "gemlo_write_sfp_data_byte");
        return GEMLO_STATUS_PHY_ERROR;
    }
    gemlo_write_reg(hw, GEMLO_I2CCMD, ((uint32_t)offset << GEMLO_I2CCMD_REG_SHIFT) | GEMLO_I2CCMD_OPCODE_READ);
    for (uint32_t poll = 0; poll < GEMLO_I2CCMD_POLLS; poll++) {
        gemlo_delay_us(50);
        const uint32_t value = gemlo_read_reg(hw, GEMLO_I2CCMD);
        if ((value & GEMLO_I2CCMD_READY) == 0) {
            continue;
        }
        if ((value & GEMLO_I2CCMD_OPCODE_READ) != 0) {
            // The read half finished: write the byte back with its neighbour unchanged.
            gemlo_write_reg(hw, GEMLO_I2CCMD,
                            (value & 0x0000FF00) | ((uint32_t)offset << GEMLO_I2CCMD_REG_SHIFT) | data);
            continue;
        }
        if ((value & GEMLO_I2CCMD_ERROR) != 0) {
            gemlo_debug("%s: I2CCMD Error bit set\n", "gemlo_write_sfp_data_byte");
            return GEMLO_STATUS_PHY_ERROR;
        }
        return GEMLO_STATUS_SUCCESS;
    }
    gemlo_debug("%s: I2CCMD Write did not complete\n", "gemlo_write_sfp_data_byte");
    return GEMLO_STATUS_PHY_ERROR;
}

int32_t gemlo_read_phy_reg_m88(gemlo_hw* hw, uint32_t offset, uint16_t* data) {
    gemlo_trace_entry("gemlo_read_phy_reg_m88");
    if (hw->phy.ops.acquire == nullptr) {
        return GEMLO_STATUS_SUCCESS;
    }
    int32_t status = _gemlo_acquire(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    status = _gemlo_mdic(hw, offset & GEMLO_PHY_REG_MASK, data, false, "gemlo_read_phy_reg_m88");
    _gemlo_release(hw);
    return status;
}

int32_t gemlo_write_phy_reg_m88(gemlo_hw* hw, uint32_t offset, uint16_t data) {
    gemlo_trace_entry("gemlo_write_phy_reg_m88");
    if (hw->phy.ops.acquire == nullptr) {
        return GEMLO_STATUS_SUCCESS;
    }
    int32_t status = _gemlo_acquire(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    status = _gemlo_mdic(hw, offset & GEMLO_PHY_REG_MASK, &data, true, "gemlo_write_phy_reg_m88");
    _gemlo_release(hw);
    return status;
}

int32_t gemlo_set_page_yqp(gemlo_hw* hw, uint16_t page) {
    gemlo_trace_entry("gemlo_set_page_yqp");
    gemlo_debug("%s: Setting page %d (0x%x)\n", "gemlo_set_page_yqp", page >> GEMLO_PHY_PAGE_SHIFT, page);
    hw->phy.addr = 1;
    return _gemlo_mdic(hw, GEMLO_YQP_PAGE_SELECT, &page, true, "gemlo_set_page_yqp");
}

int32_t __gemlo_read_phy_reg_yqp(gemlo_hw* hw, uint32_t offset, uint16_t* data, bool locked) {
    gemlo_trace_entry("__gemlo_read_phy_reg_yqp");
    return _gemlo_paged_yqp(hw, offset, data, false, locked);
}
int32_t __gemlo_write_phy_reg_yqp(gemlo_hw* hw, uint32_t offset, uint16_t data, bool locked) {
    gemlo_trace_entry("__gemlo_write_phy_reg_yqp");
    return _gemlo_paged_yqp(hw, offset, &data, true, locked);
}
int32_t gemlo_yqp_read_phy_reg(gemlo_hw* hw, uint32_t offset, uint16_t* data) {
    return __gemlo_read_phy_reg_yqp(hw, offset, data, false);
}
int32_t gemlo_yqp_read_phy_reg_lock_held(gemlo_hw* hw, uint32_t offset, uint16_t* data) {
    return __gemlo_read_phy_reg_yqp(hw, offset, data, true);
}
int32_t gemlo_yqp_write_phy_reg(gemlo_hw* hw, uint32_t offset, uint16_t data) {
    return __gemlo_write_phy_reg_yqp(hw, offset, data, false);
}
int32_t gemlo_yqp_write_phy_reg_lock_held(gemlo_hw* hw, uint32_t offset, uint16_t data) {
    return __gemlo_write_phy_reg_yqp(hw, offset, data, true);
}

int32_t __gemlo_read_ostl_reg(gemlo_hw* hw, uint32_t offset, uint16_t* data, bool locked) {
    gemlo_trace_entry("__gemlo_read_ostl_reg");
    return _gemlo_ostl(hw, offset, data, false, locked);
}
int32_t __gemlo_write_ostl_reg(gemlo_hw* hw, uint32_t offset, uint16_t data, bool locked) {
    gemlo_trace_entry("__gemlo_write_ostl_reg");
    return _gemlo_ostl(hw, offset, &data, true, locked);
}
int32_t gemlo_ostl_read_reg(gemlo_hw* hw, uint32_t offset, uint16_t* data) {
    return __gemlo_read_ostl_reg(hw, offset, data, false);
}
int32_t gemlo_ostl_read_reg_lock_held(gemlo_hw* hw, uint32_t offset, uint16_t* data) {
    return __gemlo_read_ostl_reg(hw, offset, data, true);
}
int32_t gemlo_ostl_write_reg(gemlo_hw* hw, uint32_t offset, uint16_t data) {
    return __gemlo_write_ostl_reg(hw, offset, data, false);
}
int32_t gemlo_ostl_write_reg_lock_held(gemlo_hw* hw, uint32_t offset, uint16_t data) {
    return __gemlo_write_ostl_reg(hw, offset, data, true);
}

uint32_t gemlo_yqb_page_address(uint32_t page, uint32_t offset) {
    return (page >= GEMLO_PHY_HIGH_PAGE || offset == 25 || offset == 31) ? 1 : 2;
}

uint32_t gemlo_yqh_page_address(uint32_t page) { return page < GEMLO_PHY_HIGH_PAGE ? 2 : 1; }

int32_t gemlo_read_phy_reg_yqb(gemlo_hw* hw, uint32_t offset, uint16_t* data) {
    return _gemlo_paged_yqb(hw, offset, data, false, false);
}
int32_t gemlo_write_phy_reg_yqb(gemlo_hw* hw, uint32_t offset, uint16_t data) {
    return _gemlo_paged_yqb(hw, offset, &data, true, false);
}
int32_t gemlo_read_phy_reg_yqb2(gemlo_hw* hw, uint32_t offset, uint16_t* data) {
    return _gemlo_paged_yqb(hw, offset, data, false, true);
}
int32_t gemlo_write_phy_reg_yqb2(gemlo_hw* hw, uint32_t offset, uint16_t data) {
    return _gemlo_paged_yqb(hw, offset, &data, true, true);
}

int32_t gemlo_enable_phy_wakeup_reg_access_yqb(gemlo_hw* hw, uint16_t* saved) {
    gemlo_trace_entry("gemlo_enable_phy_wakeup_reg_access_yqb");
    if (saved == nullptr) {
        return GEMLO_STATUS_PARAM_ERROR;
    }
    hw->phy.addr = 1;
    int32_t status = gemlo_set_page_yqp(hw, (uint16_t)(GEMLO_PORT_CONTROL_PAGE << GEMLO_PHY_PAGE_SHIFT));
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Could not set Port Control page\n", "gemlo_enable_phy_wakeup_reg_access_yqb");
        return status;
    }
    status = _gemlo_mdic(hw, GEMLO_WAKEUP_ADDRESS_OPCODE, saved, false, "gemlo_enable_phy_wakeup_reg_access_yqb");
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Could not read PHY register %d.%d\n", "gemlo_enable_phy_wakeup_reg_access_yqb",
                    GEMLO_PORT_CONTROL_PAGE, GEMLO_WAKEUP_ADDRESS_OPCODE);
        return status;
    }
    uint16_t enable = (uint16_t)((*saved & GEMLO_WAKEUP_ENABLE_MASK) | GEMLO_WAKEUP_ENABLE_BIT);
    status = _gemlo_mdic(hw, GEMLO_WAKEUP_ADDRESS_OPCODE, &enable, true, "gemlo_enable_phy_wakeup_reg_access_yqb");
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Could not write PHY register %d.%d\n", "gemlo_enable_phy_wakeup_reg_access_yqb",
                    GEMLO_PORT_CONTROL_PAGE, GEMLO_WAKEUP_ADDRESS_OPCODE);
        return status;
    }
    return gemlo_set_page_yqp(hw, (uint16_t)(GEMLO_WAKEUP_PAGE << GEMLO_PHY_PAGE_SHIFT));
}

int32_t gemlo_disable_phy_wakeup_reg_access_yqb(gemlo_hw* hw, uint16_t* saved) {
    gemlo_trace_entry("gemlo_disable_phy_wakeup_reg_access_yqb");
    if (saved == nullptr) {
        return GEMLO_STATUS_PARAM_ERROR;
    }
    int32_t status = gemlo_set_page_yqp(hw, (uint16_t)(GEMLO_PORT_CONTROL_PAGE << GEMLO_PHY_PAGE_SHIFT));
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Could not set Port Control page\n", "gemlo_disable_phy_wakeup_reg_access_yqb");
        return status;
    }
    status = _gemlo_mdic(hw, GEMLO_WAKEUP_ADDRESS_OPCODE, saved, true, "gemlo_disable_phy_wakeup_reg_access_yqb");
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Could not restore PHY register %d.%d\n", "gemlo_disable_phy_wakeup_reg_access_yqb",
                    GEMLO_PORT_CONTROL_PAGE, GEMLO_WAKEUP_ADDRESS_OPCODE);
    }
    return status;
}

// A data access that fails still closes the wake-up page it opened, so that the port
// control register gets its saved value back; the access's failure is returned.
int32_t gemlo_access_phy_wakeup_reg_yqb(gemlo_hw* hw, uint32_t offset, uint16_t* data, bool read, bool page_set) {
    gemlo_trace_entry("gemlo_access_phy_wakeup_reg_yqb");
    const uint32_t page = (offset >> GEMLO_PHY_PAGE_SHIFT) & 0xFFFF;
    const uint16_t reg = (uint16_t)((offset & GEMLO_PHY_REG_MASK) | ((offset >> 16) & ~GEMLO_PHY_REG_MASK));
    if (hw->mac.type == GEMLO_MAC_GQHBLAN && (gemlo_read_reg(hw, GEMLO_PHY_CTRL) & GEMLO_PHY_CTRL_GBE_DISABLE) == 0) {
        gemlo_debug("%s: Attempting to access page %d while gig enabled.\n", "gemlo_access_phy_wakeup_reg_yqb", page);
    }
    uint16_t saved = 0;
    int32_t status = GEMLO_STATUS_SUCCESS;
    if (!page_set) {
        status = gemlo_enable_phy_wakeup_reg_access_yqb(hw, &saved);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: Could not enable PHY wakeup reg access\n", "gemlo_access_phy_wakeup_reg_yqb");
            return status;
        }
    }
    uint16_t address = reg;
    status = _gemlo_mdic(hw, GEMLO_WAKEUP_ADDRESS_OPCODE, &address, true, "gemlo_access_phy_wakeup_reg_yqb");
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Could not write address opcode to page %d\n", "gemlo_access_phy_wakeup_reg_yqb", page);
    } else {
        status = _gemlo_mdic(hw, GEMLO_WAKEUP_DATA_OPCODE, data, !read, "gemlo_access_phy_wakeup_reg_yqb");
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: Could not access PHY reg %d.%d\n", "gemlo_access_phy_wakeup_reg_yqb", page, reg);
        } else {
            gemlo_debug(read ? "%s: Read PHY page %d reg %d value 0x%04x\n"
                             : "%s: Wrote PHY page %d reg %d value 0x%04x\n",
                        "gemlo_access_phy_wakeup_reg_yqb", page, reg, *data);
        }
    }
    if (!page_set) {
        const int32_t closed = gemlo_disable_phy_wakeup_reg_access_yqb(hw, &saved);
        if (status == GEMLO_STATUS_SUCCESS) {
            status = closed;
        }
    }
    return status;
}

int32_t gemlo_access_phy_debug_regs_yqh(gemlo_hw* hw, uint32_t offset, uint16_t* data, bool read) {
    gemlo_trace_entry("gemlo_access_phy_debug_regs_yqh");
    hw->phy.addr = 2;
    const bool type9 = hw->phy.type == GEMLO_PHY_YQH;
    const uint32_t address_port = type9 ? GEMLO_YQH_DEBUG_ADDR_PORT_TYPE9 : GEMLO_YQH_DEBUG_ADDR_PORT;
    const uint32_t data_port = type9 ? GEMLO_YQH_DEBUG_DATA_PORT_TYPE9 : GEMLO_YQH_DEBUG_DATA_PORT;
    uint16_t address = (uint16_t)(offset & 0x3F);
    int32_t status = _gemlo_mdic(hw, address_port, &address, true, "gemlo_access_phy_debug_regs_yqh");
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Could not write the Address Offset port register\n", "gemlo_access_phy_debug_regs_yqh");
        return status;
    }
    status = _gemlo_mdic(hw, data_port, data, !read, "gemlo_access_phy_debug_regs_yqh");
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Could not access the Data port register\n", "gemlo_access_phy_debug_regs_yqh");
    }
    return status;
}

int32_t __gemlo_read_phy_reg_yqh(gemlo_hw* hw, uint32_t offset, uint16_t* data, bool locked, bool page_set) {
    return _gemlo_paged_yqh(hw, offset, data, false, locked, page_set);
}
int32_t __gemlo_write_phy_reg_yqh(gemlo_hw* hw, uint32_t offset, uint16_t data, bool locked, bool page_set) {
    return _gemlo_paged_yqh(hw, offset, &data, true, locked, page_set);
}
int32_t gemlo_yqh_read_phy_reg(gemlo_hw* hw, uint32_t offset, uint16_t* data) {
    return __gemlo_read_phy_reg_yqh(hw, offset, data, false, false);
}
int32_t gemlo_yqh_read_phy_reg_lock_held(gemlo_hw* hw, uint32_t offset, uint16_t* data) {
    return __gemlo_read_phy_reg_yqh(hw, offset, data, true, false);
}
int32_t gemlo_yqh_read_phy_reg_page_set(gemlo_hw* hw, uint32_t offset, uint16_t* data) {
    return __gemlo_read_phy_reg_yqh(hw, offset, data, true, true);
}
int32_t gemlo_yqh_write_phy_reg(gemlo_hw* hw, uint32_t offset, uint16_t data) {
    return __gemlo_write_phy_reg_yqh(hw, offset, data, false, false);
}
int32_t gemlo_yqh_write_phy_reg_lock_held(gemlo_hw* hw, uint32_t offset, uint16_t data) {
    return __gemlo_write_phy_reg_yqh(hw, offset, data, true, false);
}
int32_t gemlo_yqh_write_phy_reg_page_set(gemlo_hw* hw, uint32_t offset, uint16_t data) {
    return __gemlo_write_phy_reg_yqh(hw, offset, data, true, true);
}

int32_t gemlo_read_phy_reg_yqsg(gemlo_hw* hw, uint32_t offset, uint16_t* data) {
    return _gemlo_yqsg(hw, offset, data, false);
}
int32_t gemlo_write_phy_reg_yqsg(gemlo_hw* hw, uint32_t offset, uint16_t data) {
    return _gemlo_yqsg(hw, offset, &data, true);
}
int32_t gemlo_read_phy_reg_yqg(gemlo_hw* hw, uint32_t offset, uint16_t* data) {
    return _gemlo_yqg(hw, offset, data, false);
}
int32_t gemlo_write_phy_reg_yqg(gemlo_hw* hw, uint32_t offset, uint16_t data) {
    return _gemlo_yqg(hw, offset, &data, true);
}

int32_t __gemlo_access_xmdio_reg(gemlo_hw* hw, uint16_t reg, uint8_t dev_addr, uint16_t* data, bool read) {
    gemlo_trace_entry("__gemlo_access_xmdio_reg");
    int32_t status = hw->phy.ops.write_reg(hw, GEMLO_MMD_CTRL, dev_addr);
    if (status == GEMLO_STATUS_SUCCESS) {
        status = hw->phy.ops.write_reg(hw, GEMLO_MMD_DATA, reg);
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        status = hw->phy.ops.write_reg(hw, GEMLO_MMD_CTRL, (uint16_t)(GEMLO_MMD_FUNC_DATA | dev_addr));
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        status =
            read ? hw->phy.ops.read_reg(hw, GEMLO_MMD_DATA, data) : hw->phy.ops.write_reg(hw, GEMLO_MMD_DATA, *data);
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        status = hw->phy.ops.write_reg(hw, GEMLO_MMD_CTRL, 0);
    }
    return status;
}

int32_t gemlo_read_xmdio_reg(gemlo_hw* hw, uint16_t reg, uint8_t dev_addr, uint16_t* data) {
    return __gemlo_access_xmdio_reg(hw, reg, dev_addr, data, true);
}

int32_t gemlo_write_xmdio_reg(gemlo_hw* hw, uint16_t reg, uint8_t dev_addr, uint16_t data) {
    return __gemlo_access_xmdio_reg(hw, reg, dev_addr, &data, false);
}

bool gemlo_is_mphy_ready(gemlo_hw* hw) {
    for (uint32_t read = 0; read < GEMLO_MPHY_READY_READS; read++) {
        if ((gemlo_read_reg(hw, GEMLO_MPHY_ADDR_CTRL) & GEMLO_MPHY_BUSY) == 0) {
            return true;
        }
        gemlo_delay_us(GEMLO_MPHY_BUSY_DELAY_US);
    }
    gemlo_debug("%s: ERROR READING mPHY control register, phy is busy.\n", "gemlo_is_mphy_ready");
    return false;
}

int32_t gemlo_read_phy_reg_mphy(gemlo_hw* hw, uint16_t address, uint32_t* data) {
    return _gemlo_mphy(hw, address, data, false, false);
}

int32_t gemlo_write_phy_reg_mphy(gemlo_hw* hw, uint16_t address, uint32_t data, bool line_override) {
    return _gemlo_mphy(hw, address, &data, true, line_override);
}

int32_t gemlo_get_phy_id(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_phy_id");
    if (hw->phy.ops.read_reg == nullptr) {
        return GEMLO_STATUS_SUCCESS;
    }
    for (uint32_t pass = 0; pass < 2; pass++) {
        uint16_t word = 0;
        int32_t status = hw->phy.ops.read_reg(hw, GEMLO_PHY_ID1, &word);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        hw->phy.id = (uint32_t)word << 16;
        gemlo_delay_us(GEMLO_PHY_ID_DELAY_US);
        status = hw->phy.ops.read_reg(hw, GEMLO_PHY_ID2, &word);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        hw->phy.id |= (uint32_t)(word & 0xFFF0);
        hw->phy.revision = word & 0xF;
        if (hw->phy.id != 0 && hw->phy.id != 0xFFFFFFF0) {
            break;
        }
    }
    return GEMLO_STATUS_SUCCESS;
}

gemlo_phy_type gemlo_phy_type_for_id(uint32_t phy_id) {
    for (const GemloPhyIdType& entry : kGemloPhyIds) {
        if (entry.id == phy_id) {
            return entry.type;
        }
    }
    return GEMLO_PHY_UNKNOWN;
}

int32_t gemlo_detect_phy_address(gemlo_hw* hw) {
    hw->phy.id = 0;
    for (uint32_t address = 0; address < GEMLO_DETECT_ADDRESSES; address++) {
        hw->phy.addr = address;
        for (uint32_t attempt = 0; attempt < GEMLO_DETECT_TRIES; attempt++) {
            (void)gemlo_get_phy_id(hw);
            if (gemlo_phy_type_for_id(hw->phy.id) != GEMLO_PHY_UNKNOWN) {
                return GEMLO_STATUS_SUCCESS;
            }
            gemlo_delay_ms(1);
        }
    }
    return GEMLO_STATUS_NO_PHY;
}

int32_t gemlo_check_reset_block_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_check_reset_block_generic");
    return (gemlo_read_reg(hw, GEMLO_MANC) & GEMLO_MANC_BLK_PHY_RST_ON_IDE) != 0 ? GEMLO_STATUS_BLK_PHY_RESET
                                                                                 : GEMLO_STATUS_SUCCESS;
}

void gemlo_disable_phy_retry_mechanism(gemlo_hw* hw, int32_t* saved) {
    gemlo_trace_entry("gemlo_disable_phy_retry_mechanism");
    *saved = hw->phy.mdic_retries;
    hw->phy.mdic_retries = 0;
}

void gemlo_enable_phy_retry_mechanism(gemlo_hw* hw, int32_t count) {
    gemlo_trace_entry("gemlo_enable_phy_retry_mechanism");
    hw->phy.mdic_retries = count;
}
