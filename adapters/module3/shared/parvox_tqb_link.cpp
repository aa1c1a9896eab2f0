// The tqb generation's link start, smart speed on backplanes, the copper link set-up, the
// start of the first silicon revision, the QSFP I2C bus shared between the ports and the
// receive priority map wrapper.
#include "parvox_api.h"
#include "parvox_i2c.h"
#include "parvox_link.h"
#include "parvox_mac.h"
#include "parvox_osdep.h"
#include "parvox_phy.h"
#include "parvox_registers.h"
#include "parvox_tqb.h"

namespace {

constexpr uint32_t SMART_SPEED_ROUNDS = 3;
constexpr uint32_t SMART_SPEED_CHECKS = 5;         // 100 ms apart
constexpr uint32_t SMART_SPEED_ACTIVE_CHECKS = 6;  // 100 ms apart, with smart speed on
constexpr uint32_t LINK_CHECK_MS = 100;
constexpr uint32_t LINK_SETTLE_MS = 50;
constexpr uint32_t AN_POLLS = 45;                // 100 ms apart
constexpr uint32_t REV0_DMA_REGISTER = 0x02F08;  // written 0 at the start of revision 0
constexpr uint32_t PCI_DEVICE_CONTROL_2 = 0xC8;
constexpr uint16_t PCI_TIMEOUT_RANGE = 0x5;  // bits 0 and 2
constexpr uint32_t SDP_I2C_REQUEST = 0x1;    // bit 0
constexpr uint32_t SDP_I2C_GRANT = 0x2;      // bit 1
constexpr uint32_t I2C_GRANT_POLLS = 200;    // 5 ms apart

bool _parvox_backplane_mode(parvox_hw* hw) {
    return parvox_lms_is_backplane(parvox_autoc_lms(parvox_read_reg(hw, PARVOX_AUTOC)));
}

// Checks the link `count` times, 100 ms before each; a failed check is returned.
int _parvox_wait_link(parvox_hw* hw, uint32_t count, uint32_t* speed, bool* link_up) {
    *link_up = false;
    for (uint32_t i = 0; i < count; ++i) {
        parvox_delay_ms(LINK_CHECK_MS);
        const int status = hw->mac.ops.check_link(hw, speed, link_up, false);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
        if (*link_up) {
            break;
        }
    }
    return PARVOX_SUCCESS;
}

// Takes the shared QSFP bus for this port: request, then wait for the grant.
int _parvox_take_i2c_bus_tqb(parvox_hw* hw) {
    parvox_write_reg(hw, PARVOX_SDP_CONTROL, parvox_read_reg(hw, PARVOX_SDP_CONTROL) | SDP_I2C_REQUEST);
    parvox_write_flush(hw);
    for (uint32_t i = 0; i < I2C_GRANT_POLLS; ++i) {
        if ((parvox_read_reg(hw, PARVOX_SDP_CONTROL) & SDP_I2C_GRANT) != 0) {
            return PARVOX_SUCCESS;
        }
        parvox_delay_ms(5);
    }
    parvox_debug("%s: Driver can't access resource, acquiring I2C bus timeout.\n", __func__);
    return PARVOX_ERR_I2C;
}

void _parvox_give_i2c_bus_tqb(parvox_hw* hw) {
    parvox_write_reg(hw, PARVOX_SDP_CONTROL, parvox_read_reg(hw, PARVOX_SDP_CONTROL) & ~SDP_I2C_REQUEST);
    parvox_write_flush(hw);
}

}  // namespace

// ---- Link start and set-up ------------------------------------------------------------------------------------
int parvox_start_mac_link_tqb(parvox_hw* hw, bool wait) {
    const bool lesm = parvox_verify_lesm_fw_enabled_tqb(hw);
    if (lesm && hw->mac.ops.acquire_swfw_sync(hw, PARVOX_SWFW_LINK_CONTROL) != PARVOX_SUCCESS) {
        return PARVOX_ERR_SWFW_SYNC;
    }
    (void)parvox_reset_pipeline_tqb(hw);
    if (lesm) {
        hw->mac.ops.release_swfw_sync(hw, PARVOX_SWFW_LINK_CONTROL);
    }
    int status = PARVOX_SUCCESS;
    if (wait && _parvox_backplane_mode(hw)) {
        status = PARVOX_ERR_AUTONEG_NOT_COMPLETE;
        for (uint32_t i = 0; i < AN_POLLS; ++i) {
            if ((parvox_read_reg(hw, PARVOX_LINKS) & PARVOX_LINKS_AN_COMPLETE) != 0) {
                status = PARVOX_SUCCESS;
                break;
            }
            parvox_delay_ms(100);
        }
        if (status != PARVOX_SUCCESS) {
            parvox_debug("%s: Autoneg did not complete.\n", __func__);
        }
    }
    parvox_delay_ms(LINK_SETTLE_MS);
    return status;
}

int parvox_setup_copper_link_tqb(parvox_hw* hw, uint32_t speed, bool wait) {
    const int status =
        hw->phy.ops.setup_link_speed != nullptr ? hw->phy.ops.setup_link_speed(hw, speed, wait) : PARVOX_SUCCESS;
    (void)parvox_start_mac_link_tqb(hw, wait);
    return status;
}

int parvox_setup_mac_link_smartspeed(parvox_hw* hw, uint32_t speed, bool wait) {
    const uint32_t autoc = parvox_read_reg(hw, PARVOX_AUTOC);
    hw->phy.autoneg_advertised =
        speed & (PARVOX_LINK_SPEED_10GB_FULL | PARVOX_LINK_SPEED_1GB_FULL | PARVOX_LINK_SPEED_100_FULL);
    uint32_t link_speed = PARVOX_LINK_SPEED_UNKNOWN;
    bool link_up = false;
    int status = PARVOX_SUCCESS;
    // First with every speed the port advertises.
    hw->phy.smart_speed_active = 0;
    for (uint32_t round = 0; round < SMART_SPEED_ROUNDS && !link_up; ++round) {
        status = parvox_setup_mac_link_tqb(hw, speed, wait);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
        status = _parvox_wait_link(hw, SMART_SPEED_CHECKS, &link_speed, &link_up);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
    }
    // Then without KR, on a port that offers it beside KX or KX4; and back if that fails too.
    if (!link_up && (autoc & PARVOX_AUTOC_KR_SUPP) != 0 &&
        (autoc & (PARVOX_AUTOC_KX_SUPP | PARVOX_AUTOC_KX4_SUPP)) != 0) {
        hw->phy.smart_speed_active = 1;
        status = parvox_setup_mac_link_tqb(hw, speed, wait);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
        status = _parvox_wait_link(hw, SMART_SPEED_ACTIVE_CHECKS, &link_speed, &link_up);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
        if (!link_up) {
            hw->phy.smart_speed_active = 0;
            status = parvox_setup_mac_link_tqb(hw, speed, wait);
        }
    }
    if (link_up && link_speed == PARVOX_LINK_SPEED_1GB_FULL) {
        parvox_debug("%s: Smartspeed has downgraded the link speed from the maximum advertised\n", __func__);
    }
    return status;
}

// ---- Start of revision 0 ---------------------------------------------------------------------------------------
int parvox_start_hw_rev_0_tqb(parvox_hw* hw) {
    hw->phy.media_type = hw->mac.ops.get_media_type(hw);
    if (hw->phy.ops.identify != nullptr) {
        (void)hw->phy.ops.identify(hw);
    }
    (void)hw->mac.ops.init_rx_addrs(hw);
    (void)hw->mac.ops.clear_vfta(hw);
    if (hw->mac.ops.clear_hw_cntrs != nullptr) {
        (void)hw->mac.ops.clear_hw_cntrs(hw);
    }
    parvox_write_reg(hw, PARVOX_CTRL_EXT, parvox_read_reg(hw, PARVOX_CTRL_EXT) | PARVOX_CTRL_EXT_STARTED);
    parvox_write_flush(hw);
    parvox_write_reg(hw, REV0_DMA_REGISTER, 0);
    parvox_write_flush(hw);
    for (uint32_t i = 0; i < hw->mac.tx_queue_count; ++i) {
        parvox_write_reg(hw, PARVOX_TX_QUEUE_SELECT, i);
        parvox_write_reg(hw, PARVOX_TX_RATE_LIMITER, 0);
    }
    parvox_write_flush(hw);
    const uint16_t range = parvox_read_pci_cfg_word(hw, PCI_DEVICE_CONTROL_2);
    parvox_write_pci_cfg_word(hw, PCI_DEVICE_CONTROL_2, (uint16_t)(range | PCI_TIMEOUT_RANGE));
    hw->adapter_stopped = 0;
    return PARVOX_SUCCESS;
}

// ---- The shared QSFP I2C bus ------------------------------------------------------------------------------------
int parvox_read_i2c_byte_tqb(parvox_hw* hw, uint8_t offset, uint8_t address, uint8_t* value) {
    if (!hw->phy.qsfp_i2c_shared) {
        return parvox_read_i2c_byte_generic(hw, offset, address, value);
    }
    int status = _parvox_take_i2c_bus_tqb(hw);
    if (status == PARVOX_SUCCESS) {
        status = parvox_read_i2c_byte_generic(hw, offset, address, value);
    }
    _parvox_give_i2c_bus_tqb(hw);
    return status;
}

int parvox_write_i2c_byte_tqb(parvox_hw* hw, uint8_t offset, uint8_t address, uint8_t value) {
    if (!hw->phy.qsfp_i2c_shared) {
        return parvox_write_i2c_byte_generic(hw, offset, address, value);
    }
    int status = _parvox_take_i2c_bus_tqb(hw);
    if (status == PARVOX_SUCCESS) {
        status = parvox_write_i2c_byte_generic(hw, offset, address, value);
    }
    _parvox_give_i2c_bus_tqb(hw);
    return status;
}

// ---- Receive priority map --------------------------------------------------------------------------------------
int parvox_call_rx_priority_tc_map(parvox_hw* hw, uint8_t* map) {
    if (hw->mac.ops.get_rx_priority_tc_map != nullptr) {
        hw->mac.ops.get_rx_priority_tc_map(hw, map);
    }
    return PARVOX_SUCCESS;
}
