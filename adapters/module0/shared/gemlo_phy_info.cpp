// PHY resets (software reset through register 0, the reset line through the MAC's control
// register, the DSP reset), power up and down, the cable length per PHY kind, the link facts of
// a running link (polarity, crossover, receivers) and the yqp third revision's init script.
#include <iterator>

#include "gemlo_phy_ids.h"
#include "gemlo_link.h"
#include "gemlo_osdep.h"
#include "gemlo_registers.h"

const uint16_t gemlo_m88_cable_length_table[GEMLO_M88_CABLE_LENGTH_ENTRIES] = {0, 50, 80, 110, 140, 140, 255};

const uint16_t gemlo_yqp2_cable_length_table[GEMLO_YQP2_CABLE_LENGTH_ENTRIES] = {
    0,   0,   0,   0,   0,  0,  0,  0,   3,   5,   8,   11,  13,  16,  18,  21,  0,   0,   0,   3,   6,   10,  13,
    16,  19,  23,  26,  29, 32, 35, 38,  41,  6,   10,  14,  18,  22,  26,  30,  33,  37,  41,  44,  48,  51,  54,
    58,  61,  21,  26,  31, 35, 40, 44,  49,  53,  57,  61,  65,  68,  72,  75,  79,  82,  40,  45,  51,  56,  61,
    66,  70,  75,  79,  83, 87, 91, 94,  98,  101, 104, 60,  66,  72,  77,  82,  87,  92,  96,  100, 104, 108, 111,
    114, 117, 119, 121, 83, 89, 95, 100, 105, 109, 113, 116, 119, 122, 124, 104, 109, 114, 118, 121, 124,
};

namespace {

constexpr uint32_t GEMLO_PHY_REG_16 = 16;
constexpr uint32_t GEMLO_PHY_REG_17 = 17;
constexpr uint32_t GEMLO_PHY_REG_21 = 21;
constexpr uint32_t GEMLO_PHY_REG_24 = 24;
constexpr uint32_t GEMLO_PHY_REG_26 = 26;
constexpr uint32_t GEMLO_PHY_REG_28 = 28;
constexpr uint32_t GEMLO_PHY_REG_31 = 31;
constexpr uint32_t GEMLO_M88_PAGE_SELECT = 22;
constexpr uint32_t GEMLO_PHY_DSP_RESET = 30;
constexpr uint16_t GEMLO_DSP_RESET_START = 0x00C1;
constexpr uint32_t GEMLO_GQAG_PHY_STATUS = 0x00E14;  // bit 8: the PHY is out of reset
constexpr uint32_t GEMLO_GQAG_PHY_READY = 0x00000100;
constexpr uint32_t GEMLO_GQAG_PHY_POLLS = 10000;  // 1 us apart
constexpr uint16_t GEMLO_M88_CD0_LED_SETTING = 0x4104;
constexpr uint32_t GEMLO_M88_CABLE_SHIFT = 7;
constexpr uint16_t GEMLO_M88_CABLE_MASK = 0x0380;
constexpr uint16_t GEMLO_M88_CABLE_INDEX_MAX = 5;
constexpr uint16_t GEMLO_M88_LENGTH_IN_METRES = 0x0400;
constexpr uint32_t GEMLO_M88_C00_LENGTH = 0x70010;  // + the PHY address
constexpr uint32_t GEMLO_M88_C00_LENGTH_UNIT = 0x70015;
constexpr uint16_t GEMLO_M88_CABLE_PAGE = 5;
constexpr uint16_t GEMLO_M88_LENGTH_PAGE = 7;
// The four gain registers of the yqp second revision, one per pair.
constexpr uint32_t kGemloYqp2GainRegisters[] = {0x11B1, 0x12B1, 0x14B1, 0x18B1};
constexpr uint32_t GEMLO_YQP2_GAIN_SHIFT = 9;
constexpr uint16_t GEMLO_YQP2_GAIN_MAX = 112;
constexpr int32_t GEMLO_YQP2_LENGTH_SPREAD = 15;
constexpr uint16_t GEMLO_GQO_CABLE_NONE = 255;

struct GemloScriptStep {
    uint32_t offset;
    uint16_t value;
};
constexpr GemloScriptStep kGemloYqp3InitScript[] = {
    {0x2F5B, 0x9018}, {0x2F52, 0x0000}, {0x2FB1, 0x8B24}, {0x2FB2, 0xF8F0}, {0x2010, 0x10B0}, {0x2011, 0x0000},
    {0x20DD, 0x249A}, {0x20DE, 0x00D3}, {0x28B4, 0x04CE}, {0x2F70, 0x29E4}, {0x0000, 0x0140}, {0x1F30, 0x1606},
    {0x1F31, 0xB814}, {0x1F35, 0x002A}, {0x1F3E, 0x0067}, {0x1F54, 0x0065}, {0x1F55, 0x002A}, {0x1F56, 0x002A},
    {0x1F72, 0x3FB0}, {0x1F76, 0xC0FF}, {0x1F77, 0x1DEC}, {0x1F78, 0xF9EF}, {0x1F79, 0x0210}, {0x1895, 0x0003},
    {0x1796, 0x0008}, {0x1798, 0xD008}, {0x1898, 0xD918}, {0x187A, 0x0800}, {0x0019, 0x008D}, {0x001B, 0x2080},
    {0x0014, 0x0045}, {0x0000, 0x1340},
};
static_assert(std::size(kGemloYqp3InitScript) == 32, "32 writes");

void _gemlo_set_cable_length(gemlo_hw* hw, uint16_t min, uint16_t max) {
    hw->phy.cable_length_min = min;
    hw->phy.cable_length_max = max;
    hw->phy.cable_length = (uint16_t)((min + max) / 2);
}

// The m88 table's range for an index of register 17 (or 26) bits 7-9.
int32_t _gemlo_m88_length_from_index(gemlo_hw* hw, uint16_t value) {
    const uint16_t index = (uint16_t)((value & GEMLO_M88_CABLE_MASK) >> GEMLO_M88_CABLE_SHIFT);
    if (index > GEMLO_M88_CABLE_INDEX_MAX) {
        return GEMLO_STATUS_PHY_ERROR;
    }
    _gemlo_set_cable_length(hw, gemlo_m88_cable_length_table[index], gemlo_m88_cable_length_table[index + 1]);
    return GEMLO_STATUS_SUCCESS;
}

// A length reported in centimetres unless the unit register says metres.
void _gemlo_set_measured_length(gemlo_hw* hw, uint16_t length, uint16_t unit) {
    if ((unit & GEMLO_M88_LENGTH_IN_METRES) == 0) {
        length = (uint16_t)(length / 100);
    }
    hw->phy.cable_length_min = hw->phy.cable_length_max = hw->phy.cable_length = length;
}

// Reads on one page of an m88 PHY with the page register put back on every road out, so that a
// failed access does not leave the next one on that page.
struct GemloPagedRead {
    gemlo_hw* hw;
    uint16_t saved = 0;
    bool selected = false;

    int32_t select(uint16_t page) {
        int32_t status = hw->phy.ops.read_reg(hw, GEMLO_M88_PAGE_SELECT, &saved);
        if (status == GEMLO_STATUS_SUCCESS) {
            status = hw->phy.ops.write_reg(hw, GEMLO_M88_PAGE_SELECT, page);
            selected = true;  // a failed select may still have reached the PHY
        }
        return status;
    }
    // The result of the page's work, or the restore's failure when the work succeeded.
    int32_t restore(int32_t status) {
        if (!selected) {
            return status;
        }
        const int32_t restored = hw->phy.ops.write_reg(hw, GEMLO_M88_PAGE_SELECT, saved);
        return status != GEMLO_STATUS_SUCCESS ? status : restored;
    }
};

// The speed-independent part of the information readers: link required.
int32_t _gemlo_phy_info_link(gemlo_hw* hw, const char* name) {
    bool link = false;
    const int32_t status = gemlo_phy_has_link_generic(hw, 1, 0, &link);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    if (!link) {
        gemlo_debug("%s: Phy info is only valid if link is up\n", name);
        return GEMLO_STATUS_CONFIG_ERROR;
    }
    return GEMLO_STATUS_SUCCESS;
}

// The speed-dependent part: the cable and the receivers at 1000 Mb/s, undefined below.
int32_t _gemlo_phy_info_speed(gemlo_hw* hw, bool gigabit) {
    gemlo_phy_info& phy = hw->phy;
    if (!gigabit) {
        phy.cable_length = GEMLO_CABLE_LENGTH_UNDEFINED;
        phy.local_rx = phy.remote_rx = GEMLO_RECEIVER_UNDEFINED;
        return GEMLO_STATUS_SUCCESS;
    }
    int32_t status = phy.ops.get_cable_length(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    uint16_t value = 0;
    status = phy.ops.read_reg(hw, GEMLO_PHY_1000T_STATUS, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    phy.remote_rx = (value & 0x1000) != 0 ? 1 : 0;
    phy.local_rx = (value & 0x2000) != 0 ? 1 : 0;
    return GEMLO_STATUS_SUCCESS;
}

}  // namespace

int32_t gemlo_phy_sw_reset_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_phy_sw_reset_generic");
    if (hw->phy.ops.read_reg == nullptr) {
        return GEMLO_STATUS_SUCCESS;
    }
    uint16_t control = 0;
    int32_t status = hw->phy.ops.read_reg(hw, GEMLO_PHY_CONTROL, &control);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    status = hw->phy.ops.write_reg(hw, GEMLO_PHY_CONTROL, (uint16_t)(control | GEMLO_MII_CR_RESET));
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    gemlo_delay_us(1);
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_phy_hw_reset_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_phy_hw_reset_generic");
    gemlo_phy_info& phy = hw->phy;
    if (phy.ops.check_reset_block != nullptr && phy.ops.check_reset_block(hw) != GEMLO_STATUS_SUCCESS) {
        return GEMLO_STATUS_SUCCESS;  // manageability keeps the PHY: reported as done
    }
    if (phy.ops.acquire != nullptr) {
        const int32_t status = phy.ops.acquire(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    const bool gqag = hw->mac.type == GEMLO_MAC_GQAG;
    if (gqag) {
        (void)gemlo_read_reg(hw, GEMLO_GQAG_PHY_STATUS);
    }
    const uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    gemlo_write_reg(hw, GEMLO_CTRL, ctrl | GEMLO_CTRL_PHY_RST);
    gemlo_write_flush(hw);
    gemlo_delay_us(phy.reset_delay_us);
    gemlo_write_reg(hw, GEMLO_CTRL, ctrl);
    gemlo_write_flush(hw);
    if (gqag) {
        gemlo_delay_us(100);
        for (uint32_t i = 0; i < GEMLO_GQAG_PHY_POLLS; i++) {
            if ((gemlo_read_reg(hw, GEMLO_GQAG_PHY_STATUS) & GEMLO_GQAG_PHY_READY) != 0) {
                break;
            }
            gemlo_delay_us(1);
        }
    }
    gemlo_delay_us(150);
    if (phy.ops.release != nullptr) {
        phy.ops.release(hw);
    }
    const int32_t status = phy.ops.get_cfg_done(hw);
    if (hw->mac.special_device != 0 && phy.id == GEMLO_PHY_ID_M88_CD0) {
        (void)phy.ops.write_reg(hw, GEMLO_PHY_REG_24, GEMLO_M88_CD0_LED_SETTING);
    }
    return status;
}

int32_t gemlo_get_cfg_done_generic(gemlo_hw*) {
    gemlo_trace_entry("gemlo_get_cfg_done_generic");
    gemlo_delay_ms(10);
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_phy_reset_dsp_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_phy_reset_dsp_generic");
    if (hw->phy.ops.write_reg == nullptr) {
        return GEMLO_STATUS_SUCCESS;
    }
    const int32_t status = hw->phy.ops.write_reg(hw, GEMLO_PHY_DSP_RESET, GEMLO_DSP_RESET_START);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    return hw->phy.ops.write_reg(hw, GEMLO_PHY_DSP_RESET, 0);
}

void gemlo_copper_phy_power_up(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_copper_phy_power_up");
    uint16_t control = 0;
    (void)hw->phy.ops.read_reg(hw, GEMLO_PHY_CONTROL, &control);
    (void)hw->phy.ops.write_reg(hw, GEMLO_PHY_CONTROL, (uint16_t)(control & ~GEMLO_MII_CR_POWER_DOWN));
    gemlo_delay_us(300);
}

void gemlo_copper_phy_power_down(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_copper_phy_power_down");
    uint16_t control = 0;
    (void)hw->phy.ops.read_reg(hw, GEMLO_PHY_CONTROL, &control);
    (void)hw->phy.ops.write_reg(hw, GEMLO_PHY_CONTROL, (uint16_t)(control | GEMLO_MII_CR_POWER_DOWN));
    gemlo_delay_ms(1);
}

int32_t gemlo_get_cable_length_m88(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_cable_length_m88");
    uint16_t value = 0;
    const int32_t status = hw->phy.ops.read_reg(hw, GEMLO_PHY_REG_17, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    return _gemlo_m88_length_from_index(hw, value);
}

int32_t gemlo_get_cable_length_m88_gen2(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_cable_length_m88_gen2");
    gemlo_phy_info& phy = hw->phy;
    uint16_t length = 0;
    uint16_t unit = 0;
    switch (phy.id) {
    case 0x01410C00: {
        int32_t status = phy.ops.read_reg(hw, GEMLO_M88_C00_LENGTH + phy.addr, &length);
        if (status == GEMLO_STATUS_SUCCESS) {
            status = phy.ops.read_reg(hw, GEMLO_M88_C00_LENGTH_UNIT, &unit);
        }
        if (status == GEMLO_STATUS_SUCCESS) {
            _gemlo_set_measured_length(hw, length, unit);
        }
        return status;
    }
    case 0x01410C90: {
        GemloPagedRead paged{hw};
        int32_t status = paged.select(GEMLO_M88_CABLE_PAGE);
        uint16_t value = 0;
        if (status == GEMLO_STATUS_SUCCESS) {
            status = phy.ops.read_reg(hw, GEMLO_PHY_REG_26, &value);
        }
        if (status == GEMLO_STATUS_SUCCESS) {
            status = _gemlo_m88_length_from_index(hw, value);
        }
        return paged.restore(status);
    }
    case 0x01410DC0:
    case GEMLO_PHY_ID_M88E1512:
    case 0x01410DF0:
    case GEMLO_PHY_ID_M88E1543: {
        GemloPagedRead paged{hw};
        int32_t status = paged.select(GEMLO_M88_LENGTH_PAGE);
        if (status == GEMLO_STATUS_SUCCESS) {
            status = phy.ops.read_reg(hw, GEMLO_PHY_REG_16 + phy.addr, &length);
        }
        if (status == GEMLO_STATUS_SUCCESS) {
            status = phy.ops.read_reg(hw, GEMLO_PHY_REG_21, &unit);
        }
        if (status == GEMLO_STATUS_SUCCESS) {
            _gemlo_set_measured_length(hw, length, unit);
        }
        return paged.restore(status);
    }
    case GEMLO_PHY_ID_2P5G: return GEMLO_STATUS_SUCCESS;
    default: return GEMLO_STATUS_PHY_ERROR;
    }
}

int32_t gemlo_get_cable_length_yqp_2(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_cable_length_yqp_2");
    uint32_t sum = 0;
    uint16_t min_index = GEMLO_YQP2_GAIN_MAX;
    uint16_t max_index = 0;
    for (uint32_t reg : kGemloYqp2GainRegisters) {
        uint16_t value = 0;
        const int32_t status = hw->phy.ops.read_reg(hw, reg, &value);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        const uint16_t gain = (uint16_t)(value >> GEMLO_YQP2_GAIN_SHIFT);
        if (gain == 0 || gain > GEMLO_YQP2_GAIN_MAX) {
            return GEMLO_STATUS_PHY_ERROR;
        }
        const uint16_t length = gemlo_yqp2_cable_length_table[gain];
        sum += length;
        if (length < gemlo_yqp2_cable_length_table[min_index]) {
            min_index = gain;
        }
        if (length > gemlo_yqp2_cable_length_table[max_index]) {
            max_index = gain;
        }
    }
    // The two pairs that agree least are left out.
    sum -= gemlo_yqp2_cable_length_table[min_index] + gemlo_yqp2_cable_length_table[max_index];
    const int32_t average = (int32_t)(sum / 2);
    const int32_t low = average - GEMLO_YQP2_LENGTH_SPREAD;
    _gemlo_set_cable_length(hw, (uint16_t)(low < 0 ? 0 : low), (uint16_t)(average + GEMLO_YQP2_LENGTH_SPREAD));
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_get_cable_length_gqo(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_cable_length_gqo");
    uint16_t value = 0;
    const int32_t status = hw->phy.ops.read_reg(hw, GEMLO_PHY_REG_31, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    const uint16_t length = (uint16_t)((value >> 2) & 0xFF);
    if (length == GEMLO_GQO_CABLE_NONE) {
        return GEMLO_STATUS_PHY_ERROR;
    }
    hw->phy.cable_length = length;
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_get_phy_info_m88(gemlo_hw* hw) {
    const char* name = "gemlo_get_phy_info_m88";
    gemlo_trace_entry(name);
    gemlo_phy_info& phy = hw->phy;
    if (phy.media_type != GEMLO_MEDIA_COPPER) {
        gemlo_debug("%s: Phy info is only valid for copper media\n", name);
        return GEMLO_STATUS_CONFIG_ERROR;
    }
    int32_t status = _gemlo_phy_info_link(hw, name);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    uint16_t value = 0;
    status = phy.ops.read_reg(hw, GEMLO_PHY_REG_16, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    phy.polarity_correction = (value & 0x0002) != 0;
    status = gemlo_check_polarity_m88(hw);
    if (status == GEMLO_STATUS_SUCCESS) {
        status = phy.ops.read_reg(hw, GEMLO_PHY_REG_17, &value);
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    phy.is_mdix = (value & 0x0040) != 0;
    return _gemlo_phy_info_speed(hw, (value & 0xC000) == 0x8000);
}

namespace {

// The PHY information of the PHYs that always correct polarity: link, polarity check, then
// the crossover bit and the gigabit speed code of their status register `reg`.
int32_t _gemlo_phy_info_corrected(gemlo_hw* hw, const char* name, int32_t (*check_polarity)(gemlo_hw*), uint32_t reg,
                                  uint16_t mdix_bit, uint16_t speed_mask, uint16_t speed_1000) {
    gemlo_trace_entry(name);
    gemlo_phy_info& phy = hw->phy;
    int32_t status = _gemlo_phy_info_link(hw, name);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    phy.polarity_correction = 1;
    status = check_polarity(hw);
    uint16_t value = 0;
    if (status == GEMLO_STATUS_SUCCESS) {
        status = phy.ops.read_reg(hw, reg, &value);
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    phy.is_mdix = (value & mdix_bit) != 0;
    return _gemlo_phy_info_speed(hw, (value & speed_mask) == speed_1000);
}

}  // namespace

int32_t gemlo_get_phy_info_yqp(gemlo_hw* hw) {
    return _gemlo_phy_info_corrected(hw, "gemlo_get_phy_info_yqp", gemlo_check_polarity_yqp, GEMLO_PHY_REG_17, 0x0800,
                                     0xC000, 0xC000);
}

int32_t gemlo_get_phy_info_gqo(gemlo_hw* hw) {
    return _gemlo_phy_info_corrected(hw, "gemlo_get_phy_info_gqo", gemlo_check_polarity_gqo, GEMLO_PHY_REG_26, 0x0800,
                                     0x0300, 0x0200);
}

int32_t gemlo_get_phy_info_yqf(gemlo_hw* hw) {
    const char* name = "gemlo_get_phy_info_yqf";
    gemlo_trace_entry(name);
    gemlo_phy_info& phy = hw->phy;
    int32_t status = _gemlo_phy_info_link(hw, name);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    uint16_t value = 0;
    status = phy.ops.read_reg(hw, GEMLO_PHY_REG_17, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    phy.polarity_correction = (value & 0x0010) == 0;
    if ((value & 0x0010) != 0) {
        phy.cable_polarity = (value & 0x0020) != 0 ? 1 : 0;
    } else {
        status = gemlo_check_polarity_yqf(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    status = phy.ops.read_reg(hw, GEMLO_PHY_REG_28, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    phy.is_mdix = (value & 0x0020) != 0;
    return _gemlo_phy_info_speed(hw, false);  // the kind reports no 1000 Mb/s facts
}

int32_t gemlo_phy_init_script_yqp3(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_phy_init_script_yqp3");
    gemlo_debug("%s: Running YQP 3 PHY init script\n", "gemlo_phy_init_script_yqp3");
    // The script's writes are not checked: a PHY that misses one still runs.
    for (const GemloScriptStep& step : kGemloYqp3InitScript) {
        (void)hw->phy.ops.write_reg(hw, step.offset, step.value);
    }
    return GEMLO_STATUS_SUCCESS;
}
