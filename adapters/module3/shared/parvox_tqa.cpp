// The tqa generation: initialiser, resets, link capabilities and set-up, analog port (flow
// control, physical layer and the module EEPROM in parvox_tqa_link.cpp).
#include "parvox_tqa.h"

#include "parvox_api.h"
#include "parvox_eeprom.h"
#include "parvox_filters.h"
#include "parvox_link.h"
#include "parvox_mac.h"
#include "parvox_osdep.h"
#include "parvox_phy.h"
#include "parvox_registers.h"
#include "parvox_sfp.h"
#include "parvox_tqb.h"

namespace {

constexpr uint32_t CTRL_DEVICE_RESET = 0x04000000;  // bit 26
constexpr uint32_t RESET_POLLS = 10;                // 1 us before each
constexpr uint32_t RESET_SETTLE_MS = 50;
// With 45 polls 100 ms apart, a waiting caller is held for about 4.5 seconds before
// autonegotiation is given up.
constexpr uint32_t AN_POLLS = 45;  // 100 ms apart
// Goes into the port command of a read; a write command leaves this bit clear, which is what tells
// the two apart.
constexpr uint32_t ANALOG_WRITE_READ = 0x10000;
constexpr uint8_t ANALOG_RESET_STATUS = 0x24;
constexpr uint8_t ANALOG_RESET_PENDING = 0x10;
constexpr uint8_t ANALOG_LANE_REGISTERS[] = {0x0B, 0x0C, 0x0D};
constexpr uint32_t AUTOC_10G_ADVERTISED = 0x80000000;  // bit 31
constexpr uint32_t AUTOC_1G_ADVERTISED = 0x40000000;   // bit 30

// One reset of the MAC through bit 26 with its poll; false when the bit did not clear.
bool _parvox_reset_once_tqa(parvox_hw* hw, const char* caller) {
    // Only bit 26 is added to the value read, so the other control bits go back unchanged. The
    // flush pushes the write out to the device before the first delay starts; without it the polls
    // could run ahead of the reset.
    parvox_write_reg(hw, PARVOX_CTRL, parvox_read_reg(hw, PARVOX_CTRL) | CTRL_DEVICE_RESET);
    parvox_write_flush(hw);
    for (uint32_t i = 0; i < RESET_POLLS; i++) {
        parvox_delay_us(1);
        if ((parvox_read_reg(hw, PARVOX_CTRL) & CTRL_DEVICE_RESET) == 0) {
            return true;
        }
    }
    parvox_debug("%s: Reset polling failed to complete.\n", caller);
    return false;
}

// Steps after the reset: error-check bits, the link control register kept across resets.
void _parvox_after_reset_tqa(parvox_hw* hw) {
    const uint32_t check = parvox_read_reg(hw, PARVOX_ERROR_CHECK_CONTROL_TQA);
    parvox_write_reg(hw, PARVOX_ERROR_CHECK_CONTROL_TQA, check & ~PARVOX_ERROR_CHECK_CLEARED_TQA);
    const uint32_t autoc = parvox_read_reg(hw, PARVOX_AUTOC);
    // The first reset captures the link control register; later resets compare with that copy and
    // write it back if the value differs. Advertisement bits narrowed by parvox_setup_mac_link_tqa
    // are therefore undone by the next reset.
    if (!hw->mac.link_settings_saved) {
        hw->mac.saved_link_control = autoc;
        hw->mac.link_settings_saved = 1;
    } else if (autoc != hw->mac.saved_link_control) {
        parvox_write_reg(hw, PARVOX_AUTOC, hw->mac.saved_link_control);
    }
}

}  // namespace

// The PHY kind is tested before the device id, so it wins: id 0x10C6 with a TNX PHY reports
// copper, not fiber. The answer depends on phy.type, which is why the PHY initialisation
// identifies the PHY before it asks for the media.
uint32_t parvox_get_media_type_tqa(parvox_hw* hw) {
    if (hw->phy.type == PARVOX_PHY_TNX || hw->phy.type == PARVOX_PHY_UNKNOWN_COPPER) {
        return PARVOX_MEDIA_COPPER;
    }
    switch (hw->device_id) {
    case 0x10B6:
    case 0x1508: return PARVOX_MEDIA_BACKPLANE;
    case 0x10C6:
    case 0x10C7:
    case 0x10DB:
    case 0x10E1:
    case 0x10F1:
    case 0x10F4: return PARVOX_MEDIA_FIBER;
    case 0x10C8:
    case 0x150B: return PARVOX_MEDIA_COPPER;
    case 0x10DD:
    case 0x10EC: return 6;  // CX4
    default: return PARVOX_MEDIA_UNKNOWN;
    }
}

// Returns at once if the adapter can't be stopped, before the analog port, the PHY or the MAC is
// touched. Results of the analog and PHY steps are dropped; a reset poll that fails is remembered
// in status while the remaining steps still run.
int parvox_reset_hw_tqa(parvox_hw* hw) {
    int status = hw->mac.ops.stop_adapter(hw);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    uint8_t analog = 0;
    (void)hw->mac.ops.read_analog_reg8(hw, ANALOG_RESET_STATUS, &analog);
    // When the pending bit is set it is cleared first, then each lane register keeps only its low
    // four bits. A lane value of 0xF3, for example, is written back as 0x03.
    if ((analog & ANALOG_RESET_PENDING) != 0) {
        (void)hw->mac.ops.write_analog_reg8(hw, ANALOG_RESET_STATUS, (uint8_t)(analog & ~ANALOG_RESET_PENDING));
        for (uint8_t reg : ANALOG_LANE_REGISTERS) {
            (void)hw->mac.ops.read_analog_reg8(hw, reg, &analog);
            (void)hw->mac.ops.write_analog_reg8(hw, reg, (uint8_t)(analog & 0x0F));
        }
    }
    // The init operation has to run before the reset pointer is tested, because
    // parvox_init_phy_ops_tqa may install parvox_reset_phy_nl there. With reset_disable set, both
    // steps are skipped and the PHY keeps its state.
    if (!hw->phy.reset_disable) {
        if (hw->phy.ops.init != nullptr) {
            (void)hw->phy.ops.init(hw);
        }
        if (hw->phy.ops.reset != nullptr) {
            (void)hw->phy.ops.reset(hw);
        }
    }
    // Runs at least once and repeats while a further reset is requested through the flag. The flag
    // is cleared before the repeat, so one request causes one more round, and each round ends with
    // its own 50 ms settling time.
    for (;;) {
        if (!_parvox_reset_once_tqa(hw, __func__)) {
            status = PARVOX_ERR_RESET_FAILED;
        }
        parvox_delay_ms(RESET_SETTLE_MS);
        if ((hw->mac.flags & PARVOX_MAC_FLAG_RESET_REQUESTED) == 0) {
            break;
        }
        hw->mac.flags &= (uint8_t)~PARVOX_MAC_FLAG_RESET_REQUESTED;
    }
    _parvox_after_reset_tqa(hw);
    hw->mac.ops.get_mac_addr(hw, hw->mac.perm_addr);
    hw->mac.ops.init_rx_addrs(hw);
    return status;
}

// The revision 0 form leaves out the analog lane step, the PHY init operation and the receive
// address set-up of the other form, and it resets the PHY without looking at reset_disable.
int parvox_reset_hw_rev_0_tqa(parvox_hw* hw) {
    int status = hw->mac.ops.stop_adapter(hw);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    if (hw->phy.ops.reset != nullptr) {
        (void)hw->phy.ops.reset(hw);
    }
    // The resets follow each other without the settling time, and PCIe primary access is disabled
    // anew before each of them. A poll that fails doesn't end the series.
    for (uint32_t i = 0; i < PARVOX_REV0_RESETS; i++) {
        (void)parvox_disable_pcie_primary(hw);
        if (!_parvox_reset_once_tqa(hw, __func__)) {
            status = PARVOX_ERR_RESET_FAILED;
        }
    }
    parvox_delay_ms(RESET_SETTLE_MS);
    while ((hw->mac.flags & PARVOX_MAC_FLAG_RESET_REQUESTED) != 0) {
        hw->mac.flags &= (uint8_t)~PARVOX_MAC_FLAG_RESET_REQUESTED;
        if (!_parvox_reset_once_tqa(hw, __func__)) {
            status = PARVOX_ERR_RESET_FAILED;
        }
        parvox_delay_ms(RESET_SETTLE_MS);
    }
    _parvox_after_reset_tqa(hw);
    hw->mac.ops.get_mac_addr(hw, hw->mac.perm_addr);
    return status;
}

// Prefers the saved link control value over the live register. After a caller has narrowed the
// link to 1 Gb/s, the live register advertises only that speed, while the saved copy still shows
// 10 Gb/s, so a later request for the higher speed isn't refused.
int parvox_get_link_capabilities_tqa(parvox_hw* hw, uint32_t* speed, bool* autoneg) {
    const uint32_t autoc = hw->mac.link_settings_saved ? hw->mac.saved_link_control : parvox_read_reg(hw, PARVOX_AUTOC);
    switch (parvox_autoc_lms(autoc)) {
    case PARVOX_LMS_1G_NO_AN:
        *speed = PARVOX_LINK_SPEED_1GB_FULL;
        *autoneg = false;
        return PARVOX_SUCCESS;
    case PARVOX_LMS_10G_NO_AN:
        *speed = PARVOX_LINK_SPEED_10GB_FULL;
        *autoneg = false;
        return PARVOX_SUCCESS;
    case PARVOX_LMS_1G_AN:
        *speed = PARVOX_LINK_SPEED_1GB_FULL;
        *autoneg = true;
        return PARVOX_SUCCESS;
    case PARVOX_LMS_KX4_KX_KR:
    case PARVOX_LMS_KX4_KX_KR_1G_AN:
        *speed = PARVOX_LINK_SPEED_UNKNOWN;
        // In the backplane modes the two top bits decide the speeds: 0xC at the top of the
        // register gives both, 0x8 only 10 Gb/s. With neither bit set the speed stays unknown
        // although success is returned.
        if ((autoc & AUTOC_10G_ADVERTISED) != 0) {
            *speed |= PARVOX_LINK_SPEED_10GB_FULL;
        }
        if ((autoc & AUTOC_1G_ADVERTISED) != 0) {
            *speed |= PARVOX_LINK_SPEED_1GB_FULL;
        }
        *autoneg = true;
        return PARVOX_SUCCESS;
    default: return PARVOX_ERR_LINK_SETUP;  // 3, 5 and 7 are not used on this generation
    }
}

// Waiting has an effect only in the two KX4/KX/KR modes; in the others the restart is written and
// the call returns after 50 ms. Each way out includes that 50 ms delay.
int parvox_start_mac_link_tqa(parvox_hw* hw, bool wait) {
    const uint32_t autoc = parvox_read_reg(hw, PARVOX_AUTOC) | PARVOX_AUTOC_AN_RESTART;
    parvox_write_reg(hw, PARVOX_AUTOC, autoc);
    const uint32_t lms = parvox_autoc_lms(autoc);
    if (wait && (lms == PARVOX_LMS_KX4_KX_KR || lms == PARVOX_LMS_KX4_KX_KR_1G_AN)) {
        for (uint32_t i = 0; i < AN_POLLS; i++) {
            if ((parvox_read_reg(hw, PARVOX_LINKS) & PARVOX_LINKS_AN_COMPLETE) != 0) {
                parvox_delay_ms(50);
                return PARVOX_SUCCESS;
            }
            parvox_delay_ms(100);
        }
        parvox_debug("%s: Autonegotiation did not complete.\n", __func__);
        parvox_delay_ms(50);
        return PARVOX_ERR_AUTONEG_NOT_COMPLETE;
    }
    parvox_delay_ms(50);
    return PARVOX_SUCCESS;
}

// Works on the live register for the current mode but takes the permitted speeds through the
// operations table. The requested speed is a mask and may hold several speeds at once.
int parvox_setup_mac_link_tqa(parvox_hw* hw, uint32_t speed, bool wait) {
    const uint32_t current = parvox_read_reg(hw, PARVOX_AUTOC);
    uint32_t capabilities = 0;
    bool autoneg = false;
    const int status = hw->mac.ops.get_link_capabilities(hw, &capabilities, &autoneg);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    speed &= capabilities;
    // After the masking, an unknown speed means that no requested speed is supported. Nothing has
    // been written by then, so the running link is left alone.
    if (speed == PARVOX_LINK_SPEED_UNKNOWN) {
        return PARVOX_ERR_LINK_SETUP;
    }
    // Only the KX4/KX/KR modes choose a speed by advertisement. In a fixed mode the register isn't
    // changed here and the link is simply restarted.
    const uint32_t lms = parvox_autoc_lms(current);
    if (lms == PARVOX_LMS_KX4_KX_KR || lms == PARVOX_LMS_KX4_KX_KR_1G_AN) {
        uint32_t autoc = current & ~(AUTOC_10G_ADVERTISED | AUTOC_1G_ADVERTISED);
        if ((speed & PARVOX_LINK_SPEED_10GB_FULL) != 0) {
            autoc |= AUTOC_10G_ADVERTISED;
        }
        if ((speed & PARVOX_LINK_SPEED_1GB_FULL) != 0) {
            autoc |= AUTOC_1G_ADVERTISED;
        }
        // An unchanged value needs no write here, since parvox_start_mac_link_tqa reads the
        // register again and writes it with the restart bit in either case.
        if (autoc != current) {
            parvox_write_reg(hw, PARVOX_AUTOC, autoc);
        }
    }
    return parvox_start_mac_link_tqa(hw, wait);
}

// The port is written with the register number in bits 8-15 and read back after 10 us: register
// 0x24 gives the command 0x12400. The low byte of the answer is the value.
int parvox_read_analog_reg8_tqa(parvox_hw* hw, uint32_t reg, uint8_t* value) {
    parvox_write_reg(hw, PARVOX_ANALOG_PORT_TQA, ANALOG_WRITE_READ | reg << 8);
    parvox_write_flush(hw);
    parvox_delay_us(10);
    *value = (uint8_t)(parvox_read_reg(hw, PARVOX_ANALOG_PORT_TQA) & 0xFF);
    return PARVOX_SUCCESS;
}

// Register and value share one word: 0x03 for register 0x24 is sent as 0x2403. The register number
// must stay below 0x100, since a larger one would run into bit 16 and turn the write into a read.
int parvox_write_analog_reg8_tqa(parvox_hw* hw, uint32_t reg, uint8_t value) {
    parvox_write_reg(hw, PARVOX_ANALOG_PORT_TQA, reg << 8 | value);
    parvox_write_flush(hw);
    parvox_delay_us(10);
    return PARVOX_SUCCESS;
}

// Replaces the whole receive control register, so the caller must pass all the bits it wants kept.
int parvox_enable_rx_dma_tqa(parvox_hw* hw, uint32_t rxctrl) {
    parvox_write_reg(hw, PARVOX_RX_CONTROL, rxctrl);
    return PARVOX_SUCCESS;
}

// Identification comes first because the operations installed below are chosen by PHY kind and
// media. On copper they replace the MAC link operations that parvox_init_ops_tqa has set, so this
// must run after that function.
int parvox_init_phy_ops_tqa(parvox_hw* hw) {
    (void)parvox_identify_phy(hw);
    if (parvox_get_media_type(hw) == PARVOX_MEDIA_COPPER) {
        hw->mac.ops.setup_link = parvox_setup_copper_link_tqa;
        hw->mac.ops.get_link_capabilities = parvox_get_copper_link_capabilities_generic;
    }
    if (hw->phy.type == PARVOX_PHY_TNX) {
        hw->phy.ops.setup_link = parvox_setup_phy_link_tnx;
        hw->phy.ops.check_link = parvox_check_phy_link_tnx;
        hw->phy.ops.get_firmware_version = parvox_get_phy_firmware_version_tnx;
    }
    if (hw->phy.type == PARVOX_PHY_NL) {
        // The reset operation is installed before the module is examined and therefore stays in
        // place even when the module is absent or refused below.
        hw->phy.ops.reset = parvox_reset_phy_nl;
        const int status = parvox_identify_module_generic(hw);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
        // The offsets are thrown away; the lookup only proves that the adapter EEPROM holds an
        // initialisation sequence for this module. An unknown module kind is refused without a
        // lookup.
        uint16_t listOffset = 0;
        uint16_t dataOffset = 0;
        if (hw->phy.sfp_type == PARVOX_SFP_TYPE_UNKNOWN ||
            parvox_get_sfp_init_sequence_offsets(hw, &listOffset, &dataOffset) != PARVOX_SUCCESS) {
            return PARVOX_ERR_SFP_NOT_SUPPORTED;
        }
    }
    return PARVOX_SUCCESS;
}

// The generic initialisers fill the tables first and the assignments below overwrite entries in
// them; the other way round the generic versions would win. The status comes from the generic MAC
// initialiser, but the overrides are installed whatever it says.
int parvox_init_ops_tqa(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    (void)parvox_init_phy_ops_generic(hw);
    const int status = parvox_init_ops_generic(hw);
    hw->phy.ops.init = parvox_init_phy_ops_tqa;
    hw->phy.ops.read_i2c_eeprom = parvox_read_i2c_eeprom_tqa;
    hw->phy.ops.read_i2c_sff8472 = parvox_read_i2c_sff8472_tqa;

    parvox_mac_operations* mac = &hw->mac.ops;
    // The reset form is fixed here from the revision, so revision_id must be filled in before this
    // call.
    mac->reset_hw = hw->revision_id == 0 ? parvox_reset_hw_rev_0_tqa : parvox_reset_hw_tqa;
    mac->get_media_type = parvox_get_media_type_tqa;
    mac->get_supported_physical_layer = parvox_get_supported_physical_layer_tqa;
    mac->fc_enable = parvox_fc_enable_tqa;
    mac->read_analog_reg8 = parvox_read_analog_reg8_tqa;
    mac->write_analog_reg8 = parvox_write_analog_reg8_tqa;
    mac->enable_rx_dma = parvox_enable_rx_dma_tqa;
    mac->start_hw = parvox_start_hw_tqa;
    mac->enable_relaxed_ordering = parvox_enable_relaxed_ordering_tqa;
    mac->set_lan_id = parvox_set_lan_id_multi_port_pcie_tqa;
    mac->set_vmdq = parvox_set_vmdq_tqa;
    mac->clear_vmdq = parvox_clear_vmdq_tqa;
    mac->set_vfta = parvox_set_vfta_tqa;
    mac->clear_vfta = parvox_clear_vfta_tqa;
    mac->setup_rx_packet_buffers = parvox_setup_rx_packet_buffers_tqa;
    mac->setup_link = parvox_setup_mac_link_tqa;
    mac->check_link = parvox_check_mac_link_tqa;
    mac->get_link_capabilities = parvox_get_link_capabilities_tqa;
    // Cleared after the generic initialiser, so that nothing it may have put in these entries
    // stays in use.
    mac->set_vlvf = nullptr;
    mac->flap_tx_laser = nullptr;
    mac->set_fw_drv_ver = nullptr;
    mac->get_rx_priority_tc_map = nullptr;

    hw->mac.mc_table_size = 128;
    // 128 words of 32 bits cover the 4096 VLAN ids. These sizes also bound loops and index checks
    // elsewhere, such as the RAR checks and parvox_clear_vfta_tqa.
    hw->mac.vlan_table_size = 128;
    hw->mac.rar_count = 16;
    hw->mac.rx_pb_size = 512;
    hw->mac.tx_queue_count = 32;
    hw->mac.rx_queue_count = 64;
    hw->mac.msix_vector_count = parvox_get_pcie_msix_count_generic(hw);
    return status;
}
