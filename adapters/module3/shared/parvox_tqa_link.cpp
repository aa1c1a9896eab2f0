// The tqa generation's flow control (per-class registers of the first form), its
// physical-layer flags, the copper link set-up and the module EEPROM read through the NL
// PHY's own I2C engine.
#include "parvox_api.h"
#include "parvox_eeprom.h"
#include "parvox_link.h"
#include "parvox_mac.h"
#include "parvox_osdep.h"
#include "parvox_phy.h"
#include "parvox_registers.h"
#include "parvox_sfp.h"
#include "parvox_tqa.h"
#include "parvox_tqb.h"

namespace {

constexpr uint32_t FC_CLASSES = 8;
constexpr uint32_t FC_LOW_WATER = 0x03220;   // + 8 x class
constexpr uint32_t FC_HIGH_WATER = 0x03260;  // + 8 x class
constexpr uint32_t FC_WATER_SHIFT = 10;
// Set in both water mark registers of a class that takes part in transmit pause; a class without
// it gets zero in both.
constexpr uint32_t FC_WATER_ENABLE = 0x80000000;  // bit 31
constexpr uint32_t FC_PAUSE_TIME = 0x03200;       // + 4 x n: classes 2n and 2n + 1
constexpr uint32_t FC_PAUSE_TIME_REGISTERS = 4;
constexpr uint32_t FC_REFRESH_THRESHOLD = 0x032A0;
constexpr uint32_t FC_TX_ENABLES = 0x03D00;
constexpr uint32_t FC_TX_8023X = 0x8;              // bit 3
constexpr uint32_t FC_TX_PRIORITY = 0x10;          // bit 4
constexpr uint32_t FCTRL_DISCARD_PAUSE = 0x2000;   // bit 13
constexpr uint32_t FCTRL_PRIORITY_PAUSE = 0x4000;  // bit 14
constexpr uint32_t FCTRL_RX_PAUSE = 0x8000;        // bit 15

constexpr uint32_t PHY_ABILITIES = 0x000B;
constexpr uint32_t NL_I2C_COMMAND = 0xC30A;
constexpr uint32_t NL_I2C_DATA = 0xC30B;
constexpr uint32_t NL_I2C_STATUS = 0xC30C;
constexpr uint16_t NL_I2C_STATUS_MASK = 0x3;
// Both status bits set mean the transfer is still running. Of the finished states only 1 is a
// success; 0 and 2 count as failures.
constexpr uint16_t NL_I2C_BUSY = 0x3;
constexpr uint16_t NL_I2C_PASS = 0x1;
constexpr uint32_t NL_I2C_POLLS = 100;  // 10 ms after each busy read
constexpr uint8_t I2C_EEPROM_DEVICE = 0xA0;
constexpr uint8_t I2C_SFF8472_DEVICE = 0xA2;

// Physical-layer flags of the tqa generation.
constexpr uint64_t LAYER_10GBASE_T = 0x1;
constexpr uint64_t LAYER_1000BASE_T = 0x2;
constexpr uint64_t LAYER_100BASE_TX = 0x4;
constexpr uint64_t LAYER_SFP_PLUS_CU = 0x8;
constexpr uint64_t LAYER_10GBASE_LR = 0x10;
constexpr uint64_t LAYER_10GBASE_SR = 0x40;
constexpr uint64_t LAYER_10GBASE_KX4 = 0x80;
constexpr uint64_t LAYER_10GBASE_CX4 = 0x100;
constexpr uint64_t LAYER_1000BASE_KX = 0x200;
constexpr uint64_t LAYER_1000BASE_BX = 0x400;

// Water marks matter only when this side sends pause frames, so this test guards both their
// validation and their programming.
bool _parvox_tx_pause(uint32_t mode) { return mode == PARVOX_FC_TX_PAUSE || mode == PARVOX_FC_FULL; }

}  // namespace

// ---- Flow control ---------------------------------------------------------------------------------------------
int parvox_fc_enable_tqa(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    // A pause time of zero is refused before anything is read or written.
    if (hw->fc.pause_time == 0) {
        return PARVOX_ERR_INVALID_LINK_SETTINGS;
    }
    if (_parvox_tx_pause(hw->fc.current_mode)) {
        for (uint32_t i = 0; i < FC_CLASSES; ++i) {
            // A high mark of zero means the class is unused and is not checked. Otherwise the low
            // mark must be above zero and below the high one: 32 with 64 passes, 64 with 64 is
            // refused.
            if (hw->fc.high_water[i] != 0 &&
                (hw->fc.low_water[i] == 0 || hw->fc.low_water[i] >= hw->fc.high_water[i])) {
                parvox_debug("%s: Invalid water mark configuration\n", __func__);
                return PARVOX_ERR_INVALID_LINK_SETTINGS;
            }
        }
    }
    // At 1 Gb/s the link has no receive pause of its own to offer.
    uint32_t speed = 0;
    bool link_up = false;
    (void)hw->mac.ops.check_link(hw, &speed, &link_up, false);
    // Receive pause is taken out of the request: full becomes transmit only, and receive only
    // becomes none. The lowered request is stored in hw->fc, so it remains after this call, and it
    // must be in place before parvox_fc_autoneg runs.
    if (link_up && speed == PARVOX_LINK_SPEED_1GB_FULL) {
        if (hw->fc.requested_mode == PARVOX_FC_RX_PAUSE) {
            hw->fc.requested_mode = PARVOX_FC_NONE;
        } else if (hw->fc.requested_mode == PARVOX_FC_FULL) {
            hw->fc.requested_mode = PARVOX_FC_TX_PAUSE;
        }
    }
    parvox_fc_autoneg(hw);

    // All four mode bits are cleared in the local copies first, so the switch only has to add what
    // the mode needs and nothing of an earlier mode survives.
    uint32_t fctrl = parvox_read_reg(hw, PARVOX_FILTER_CONTROL) & ~(FCTRL_PRIORITY_PAUSE | FCTRL_RX_PAUSE);
    uint32_t enables = parvox_read_reg(hw, FC_TX_ENABLES) & ~(FC_TX_8023X | FC_TX_PRIORITY);
    switch (hw->fc.current_mode) {
    case PARVOX_FC_NONE: break;
    case PARVOX_FC_RX_PAUSE: fctrl |= FCTRL_RX_PAUSE; break;
    case PARVOX_FC_TX_PAUSE: enables |= FC_TX_8023X; break;
    case PARVOX_FC_FULL:
        fctrl |= FCTRL_RX_PAUSE;
        enables |= FC_TX_8023X;
        break;
    // Leaves before the first flow control register is written, so an unknown mode keeps the
    // previous hardware settings.
    default: parvox_debug("%s: Flow control param set incorrectly\n", __func__); return PARVOX_ERR_CONFIG;
    }
    // The discard bit is set in every mode, including the one without flow control.
    parvox_write_reg(hw, PARVOX_FILTER_CONTROL, fctrl | FCTRL_DISCARD_PAUSE);
    parvox_write_reg(hw, FC_TX_ENABLES, enables);

    const bool tx_pause = _parvox_tx_pause(hw->fc.current_mode);
    for (uint32_t i = 0; i < FC_CLASSES; ++i) {
        if (tx_pause && hw->fc.high_water[i] != 0) {
            // The shift by 10 turns kilobytes into bytes: a mark of 64 becomes 0x10000, and with
            // the enable bit 0x80010000 is written.
            parvox_write_reg(hw, FC_LOW_WATER + 8 * i, hw->fc.low_water[i] << FC_WATER_SHIFT | FC_WATER_ENABLE);
            parvox_write_reg(hw, FC_HIGH_WATER + 8 * i, hw->fc.high_water[i] << FC_WATER_SHIFT | FC_WATER_ENABLE);
        } else {
            parvox_write_reg(hw, FC_LOW_WATER + 8 * i, 0);
            parvox_write_reg(hw, FC_HIGH_WATER + 8 * i, 0);
        }
    }
    const uint32_t pause = hw->fc.pause_time;
    for (uint32_t n = 0; n < FC_PAUSE_TIME_REGISTERS; ++n) {
        // Each register serves two classes, so the value is placed in both halves: 0x680 becomes
        // 0x06800680. This needs a pause time that fits in 16 bits.
        parvox_write_reg(hw, FC_PAUSE_TIME + 4 * n, pause | pause << 16);
    }
    // At half the pause time a renewed pause frame can reach the partner before the previous one
    // expires.
    parvox_write_reg(hw, FC_REFRESH_THRESHOLD, pause / 2);
    return PARVOX_SUCCESS;
}

// ---- Physical layer ---------------------------------------------------------------------------------------------
uint64_t parvox_get_supported_physical_layer_tqa(parvox_hw* hw) {
    (void)parvox_identify_phy(hw);
    uint64_t layer = 0;
    const uint32_t type = hw->phy.type;
    if (type == PARVOX_PHY_TNX || type == PARVOX_PHY_UNKNOWN_COPPER) {
        uint16_t abilities = 0;
        (void)parvox_read_phy_reg(hw, PHY_ABILITIES, 1, &abilities);
        // Each ability bit maps to its own flag and they combine: abilities of 0x24 give 10GBASE-T
        // and 1000BASE-T, that is 0x3.
        return ((abilities & 0x04) != 0 ? LAYER_10GBASE_T : 0) | ((abilities & 0x20) != 0 ? LAYER_1000BASE_T : 0) |
               ((abilities & 0x80) != 0 ? LAYER_100BASE_TX : 0);
    }
    const uint32_t autoc = parvox_read_reg(hw, PARVOX_AUTOC);
    switch (parvox_autoc_lms(autoc)) {
    case PARVOX_LMS_10G_NO_AN: {
        const uint32_t pma = (autoc >> PARVOX_AUTOC_10G_PMA_SHIFT) & 3;
        layer = pma == 2 ? LAYER_10GBASE_CX4 : pma == 1 ? LAYER_10GBASE_KX4 : 0;
        break;
    }
    case PARVOX_LMS_KX4_KX_KR:
    case PARVOX_LMS_KX4_KX_KR_1G_AN:
        layer = ((autoc & PARVOX_AUTOC_KX_SUPP) != 0 ? LAYER_1000BASE_KX : 0) |
                ((autoc & PARVOX_AUTOC_KX4_SUPP) != 0 ? LAYER_10GBASE_KX4 : 0);
        break;
    case PARVOX_LMS_1G_NO_AN:
    case PARVOX_LMS_1G_AN: layer = (autoc & PARVOX_AUTOC_1G_PMA_KX) != 0 ? LAYER_1000BASE_KX : LAYER_1000BASE_BX; break;
    default: layer = 0; break;  // 3, 5 and 7
    }
    // For the NL PHY the module alone determines the medium. The result from link control is
    // dropped, and a module of any other kind, or none, leaves no flag.
    if (type == PARVOX_PHY_NL) {
        (void)parvox_identify_module_generic(hw);
        switch (hw->phy.sfp_type) {
        case PARVOX_SFP_DA_CU: layer = LAYER_SFP_PLUS_CU; break;
        case PARVOX_SFP_SR: layer = LAYER_10GBASE_SR; break;
        case PARVOX_SFP_LR: layer = LAYER_10GBASE_LR; break;
        default: layer = 0; break;
        }
    }
    // These boards have a fixed medium, so the id overrides even what the module reported.
    switch (hw->device_id) {
    case 0x10C6:
    case 0x10C7:
    case 0x10E1: layer = LAYER_10GBASE_SR; break;
    case 0x10F1: layer = LAYER_SFP_PLUS_CU; break;
    case 0x10F4: layer = LAYER_10GBASE_LR; break;
    default: break;
    }
    return layer;
}

// ---- Copper link ----------------------------------------------------------------------------------------------------
int parvox_setup_copper_link_tqa(parvox_hw* hw, uint32_t speed, bool wait) {
    // A PHY without a set-up operation counts as success. The MAC link is restarted even if the
    // PHY reported an error, and the PHY's status is what the caller gets, not that of the
    // restart.
    const int status =
        hw->phy.ops.setup_link_speed != nullptr ? hw->phy.ops.setup_link_speed(hw, speed, wait) : PARVOX_SUCCESS;
    (void)parvox_start_mac_link_tqa(hw, wait);
    return status;
}

// ---- Module EEPROM through the NL PHY ----------------------------------------------------------------------------
int parvox_read_i2c_phy_tqa(parvox_hw* hw, uint8_t address, uint8_t offset, uint8_t* value) {
    // Each port has its own PHY semaphore, so the LAN id bit picks the one to take. It is held for
    // the whole transfer, as another user of the PHY could otherwise overwrite the command or the
    // data between the steps.
    const uint32_t mask =
        (parvox_read_reg(hw, PARVOX_STATUS) & PARVOX_STATUS_LAN_ID_1) != 0 ? PARVOX_SWFW_PHY1 : PARVOX_SWFW_PHY0;
    if (hw->mac.ops.acquire_swfw_sync(hw, mask) != PARVOX_SUCCESS) {
        return PARVOX_ERR_SWFW_SYNC;
    }
    // Stands for PHYs other than NL, which have no such engine; they pass straight to the release
    // of the semaphore.
    int status = PARVOX_ERR_PHY;
    if (hw->phy.type == PARVOX_PHY_NL) {
        // The low address bit marks a read, as usual on I2C. Byte 60 of device 0xA0 gives the
        // command 0xA13C.
        const uint16_t command = (uint16_t)((address | 1) << 8 | offset);
        (void)hw->phy.ops.write_reg_mdi(hw, NL_I2C_COMMAND, 1, command);
        // Starting as busy means that a status read which leaves the variable untouched isn't
        // taken for a finished transfer. If the polls run out, about a second later, the state is
        // still busy and ends in the failure branch.
        uint16_t state = NL_I2C_BUSY;
        for (uint32_t i = 0; i < NL_I2C_POLLS; ++i) {
            (void)hw->phy.ops.read_reg_mdi(hw, NL_I2C_STATUS, 1, &state);
            if ((state & NL_I2C_STATUS_MASK) != NL_I2C_BUSY) {
                break;
            }
            parvox_delay_ms(10);
        }
        if ((state & NL_I2C_STATUS_MASK) == NL_I2C_PASS) {
            // The byte arrives in the upper half of the word: 0x0D00 yields 0x0D. The caller's
            // value is written only here, so it keeps its old content after a failure.
            uint16_t data = 0;
            (void)hw->phy.ops.read_reg_mdi(hw, NL_I2C_DATA, 1, &data);
            *value = (uint8_t)(data >> 8);
            status = PARVOX_SUCCESS;
        } else {
            parvox_debug("%s: EEPROM read did not pass.\n", __func__);
            status = PARVOX_ERR_SFP_NOT_PRESENT;
        }
    }
    hw->mac.ops.release_swfw_sync(hw, mask);
    return status;
}

int parvox_read_i2c_eeprom_tqa(parvox_hw* hw, uint8_t offset, uint8_t* value) {
    return parvox_read_i2c_phy_tqa(hw, I2C_EEPROM_DEVICE, offset, value);
}

int parvox_read_i2c_sff8472_tqa(parvox_hw* hw, uint8_t offset, uint8_t* value) {
    return parvox_read_i2c_phy_tqa(hw, I2C_SFF8472_DEVICE, offset, value);
}
