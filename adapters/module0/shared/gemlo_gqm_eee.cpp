// Energy-efficient Ethernet of the gqm class: the MAC's EEE registers on gqai (and the later
// gqm-class types), the M88 PHY's advertisement and status on gqaj, and the PHY's indirect
// (EMI) register access.
#include "gemlo_gqm.h"
#include "gemlo_osdep.h"
#include "gemlo_phy.h"

namespace {

constexpr uint32_t GEMLO_IPCNFG = 0x00E38;  // EEE per speed
constexpr uint32_t GEMLO_IPCNFG_EEE_100M_AN = 0x00000004;
constexpr uint32_t GEMLO_IPCNFG_EEE_1G_AN = 0x00000008;
constexpr uint32_t GEMLO_EEER = 0x00E30;  // low-power idle
constexpr uint32_t GEMLO_EEER_TX_LPI_EN = 0x00010000;
constexpr uint32_t GEMLO_EEER_RX_LPI_EN = 0x00020000;
constexpr uint32_t GEMLO_EEER_LPI_FC = 0x00040000;
// The three bits together are 0x00070000; gemlo_set_eee_gqai sets or clears them as one group.
constexpr uint32_t GEMLO_EEER_LPI_ALL = GEMLO_EEER_TX_LPI_EN | GEMLO_EEER_RX_LPI_EN | GEMLO_EEER_LPI_FC;
constexpr uint32_t GEMLO_EEE_SU = 0x00E34;
constexpr uint32_t GEMLO_EEE_SU_LPI_CLK_STP = 0x00800000;

// The M88 PHY's EEE: page 18 register 0 bit 0 turns it on; MMD 7.60 the advertisement,
// MMD 3.1 the PCS status with the low-power indications.
constexpr uint32_t GEMLO_M88_PAGE_SELECT = 22;
constexpr uint16_t GEMLO_M88_EEE_PAGE = 18;
constexpr uint32_t GEMLO_M88_EEE_CONTROL = 0;
constexpr uint16_t GEMLO_M88_EEE_ENABLE = 0x0001;
constexpr uint16_t GEMLO_MMD_EEE_ADV_REG = 60;
constexpr uint8_t GEMLO_MMD_EEE_ADV_DEV = 7;
constexpr uint16_t GEMLO_EEE_ADV_100M = 0x0002;
constexpr uint16_t GEMLO_EEE_ADV_1G = 0x0004;
constexpr uint16_t GEMLO_MMD_PCS_STATUS_REG = 1;
constexpr uint8_t GEMLO_MMD_PCS_STATUS_DEV = 3;
constexpr uint16_t GEMLO_PCS_STATUS_LPI = 0x0C00;  // transmit (bit 11) or receive (bit 10) LPI

constexpr uint32_t GEMLO_EMI_ADDRESS = 16;
constexpr uint32_t GEMLO_EMI_DATA = 17;

// Guards both gqaj functions. It tests the medium and the PHY identifier, not the MAC type, so a
// fiber port with one of these PHYs is left alone.
bool m88_eee_phy(const gemlo_hw* hw) {
    return hw->phy.media_type == GEMLO_MEDIA_COPPER &&
           (hw->phy.id == GEMLO_PHY_ID_M88E1543 || hw->phy.id == GEMLO_PHY_ID_M88E1512);
}

}  // namespace

// Writes the EEE choice to MAC registers only. When eee_disable is set, it overrides both
// arguments.
int32_t gemlo_set_eee_gqai(gemlo_hw* hw, bool adv1g, bool adv100m) {
    const char* name = "gemlo_set_eee_gqai";
    gemlo_trace_entry(name);
    // The comparison relies on the order of the MAC type enumeration: gqs and the types before it
    // are skipped, and being skipped counts as success.
    if (hw->mac.type <= GEMLO_MAC_GQS || hw->phy.media_type != GEMLO_MEDIA_COPPER) {
        return GEMLO_STATUS_SUCCESS;
    }
    uint32_t ipcnfg = gemlo_read_reg(hw, GEMLO_IPCNFG);
    uint32_t eeer = gemlo_read_reg(hw, GEMLO_EEER);
    if (hw->dev_spec.gqm.eee_disable != 0) {
        ipcnfg &= ~(GEMLO_IPCNFG_EEE_100M_AN | GEMLO_IPCNFG_EEE_1G_AN);
        eeer &= ~GEMLO_EEER_LPI_ALL;
    } else {
        // Each speed is set or cleared by its own argument, so an earlier choice does not linger.
        // With 0x4 already set, adv1g true and adv100m false, the field goes from 0x4 to 0x0 and
        // then to 0x8.
        ipcnfg = adv100m ? ipcnfg | GEMLO_IPCNFG_EEE_100M_AN : ipcnfg & ~GEMLO_IPCNFG_EEE_100M_AN;
        ipcnfg = adv1g ? ipcnfg | GEMLO_IPCNFG_EEE_1G_AN : ipcnfg & ~GEMLO_IPCNFG_EEE_1G_AN;
        // Low-power idle is enabled here whatever the two speed arguments say; they affect only
        // the IPCNFG bits.
        eeer |= GEMLO_EEER_LPI_ALL;
        if ((gemlo_read_reg(hw, GEMLO_EEE_SU) & GEMLO_EEE_SU_LPI_CLK_STP) != 0) {
            gemlo_debug("%s: LPI Clock Stop Bit should not be set!\n", name);
        }
    }
    // Both registers are read back after the writes, which pushes posted writes out to the device
    // before the function returns.
    gemlo_write_reg(hw, GEMLO_IPCNFG, ipcnfg);
    gemlo_write_reg(hw, GEMLO_EEER, eeer);
    (void)gemlo_read_reg(hw, GEMLO_IPCNFG);
    (void)gemlo_read_reg(hw, GEMLO_EEER);
    return GEMLO_STATUS_SUCCESS;
}

// Sets the PHY's EEE advertisement by read-modify-write, so bits for other speeds survive. The
// disable path withdraws the two advertised speeds and does not touch the enable bit on page 18.
int32_t gemlo_set_eee_gqaj(gemlo_hw* hw, bool adv1g, bool adv100m) {
    gemlo_trace_entry("gemlo_set_eee_gqaj");
    if (!m88_eee_phy(hw)) {
        return GEMLO_STATUS_SUCCESS;
    }
    uint16_t adv = 0;
    int32_t status = GEMLO_STATUS_SUCCESS;
    if (hw->dev_spec.gqm.eee_disable != 0) {
        status = gemlo_read_xmdio_reg(hw, GEMLO_MMD_EEE_ADV_REG, GEMLO_MMD_EEE_ADV_DEV, &adv);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        adv = (uint16_t)(adv & ~(GEMLO_EEE_ADV_100M | GEMLO_EEE_ADV_1G));
    } else {
        // The page register decides which bank register 0 belongs to, so page 18 must be selected
        // before the control read below.
        status = hw->phy.ops.write_reg(hw, GEMLO_M88_PAGE_SELECT, GEMLO_M88_EEE_PAGE);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        uint16_t control = 0;
        status = hw->phy.ops.read_reg(hw, GEMLO_M88_EEE_CONTROL, &control);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        status = hw->phy.ops.write_reg(hw, GEMLO_M88_EEE_CONTROL, (uint16_t)(control | GEMLO_M88_EEE_ENABLE));
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        // Page 0 goes back before the advertisement is handled, because other code expects the
        // ordinary register bank.
        status = hw->phy.ops.write_reg(hw, GEMLO_M88_PAGE_SELECT, 0);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        status = gemlo_read_xmdio_reg(hw, GEMLO_MMD_EEE_ADV_REG, GEMLO_MMD_EEE_ADV_DEV, &adv);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        // For example, an advertisement of 0x0006 with only adv1g true becomes 0x0004 here, and
        // the next line keeps it so.
        adv = adv100m ? (uint16_t)(adv | GEMLO_EEE_ADV_100M) : (uint16_t)(adv & ~GEMLO_EEE_ADV_100M);
        adv = adv1g ? (uint16_t)(adv | GEMLO_EEE_ADV_1G) : (uint16_t)(adv & ~GEMLO_EEE_ADV_1G);
    }
    return gemlo_write_xmdio_reg(hw, GEMLO_MMD_EEE_ADV_REG, GEMLO_MMD_EEE_ADV_DEV, adv);
}

// On a PHY that m88_eee_phy rejects, or when the read fails, *status_out is not written, so the
// caller should initialise it.
int32_t gemlo_get_eee_status_gqaj(gemlo_hw* hw, bool* status_out) {
    gemlo_trace_entry("gemlo_get_eee_status_gqaj");
    if (!m88_eee_phy(hw)) {
        return GEMLO_STATUS_SUCCESS;
    }
    uint16_t pcs = 0;
    // Either indication is enough for true: a status of 0x0400, receive only, already gives a
    // nonzero result under the 0x0C00 mask.
    const int32_t status = gemlo_read_xmdio_reg(hw, GEMLO_MMD_PCS_STATUS_REG, GEMLO_MMD_PCS_STATUS_DEV, &pcs);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    *status_out = (pcs & GEMLO_PCS_STATUS_LPI) != 0;
    return GEMLO_STATUS_SUCCESS;
}

// Indirect access in two steps: register 16 takes the address, then register 17 moves the data.
// The data access uses whatever address was written last, so no other indirect access may come
// between the two.
int32_t __gemlo_access_emi_reg(gemlo_hw* hw, uint16_t address, uint16_t* data, bool read) {
    gemlo_trace_entry("__gemlo_access_emi_reg");
    const int32_t status = hw->phy.ops.write_reg(hw, GEMLO_EMI_ADDRESS, address);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // For a write, *data is the input, so the pointer must be valid in both directions.
    return read ? hw->phy.ops.read_reg(hw, GEMLO_EMI_DATA, data) : hw->phy.ops.write_reg(hw, GEMLO_EMI_DATA, *data);
}

int32_t gemlo_read_emi_reg(gemlo_hw* hw, uint16_t address, uint16_t* data) {
    gemlo_trace_entry("gemlo_read_emi_reg");
    return __gemlo_access_emi_reg(hw, address, data, true);
}
