// Flow control of the TQF_a ports by media: the backplane ports' pause advertisement in the
// internal PHY and its resolution from the negotiated pages, the firmware-driven copper
// ports' (0x15E4, 0x15E5) through the firmware's link set-up and link information, and the
// fibre ports, which negotiate nothing. Also the firmware-driven ports' EEE switch.
#include "parvox_api.h"
#include "parvox_generations.h"
#include "parvox_host_interface.h"
#include "parvox_link.h"
#include "parvox_osdep.h"
#include "parvox_phy.h"
#include "parvox_tqf_link.h"

namespace {

constexpr uint32_t kSidebandKrPhy = 0;
constexpr uint32_t kPort1Offset = 0x4000;
constexpr uint32_t kLinkStatus1 = 0x4200;
constexpr uint32_t kAutonegComplete = 1u << 28;
constexpr uint32_t kAnControl1 = 0x422C;
constexpr uint32_t kPauseSymmetric = 1u << 28;
constexpr uint32_t kPauseAsymmetric = 1u << 29;
constexpr uint32_t kPartnerBasePage = 0x436C;
constexpr uint32_t kPartnerSymmetric = 1u << 10;
constexpr uint32_t kPartnerAsymmetric = 1u << 11;
// The firmware's link information, word 0.
constexpr uint32_t kFwAutonegComplete = 1u << 24;
constexpr uint32_t kFwLocalTxPause = 1u << 20;
constexpr uint32_t kFwLocalRxPause = 1u << 21;
constexpr uint32_t kFwPartnerTxPause = 1u << 28;
constexpr uint32_t kFwPartnerRxPause = 1u << 29;

uint32_t PortReg(const parvox_hw* hw, uint32_t port0) { return hw->bus.lan_id != 0 ? port0 + kPort1Offset : port0; }

// The strict-IEEE check and the default mode of every set-up here.
int CheckRequestedMode(parvox_hw* hw, const char* function) {
    if (hw->fc.strict_pause_rules != 0 && hw->fc.requested_mode == PARVOX_FC_RX_PAUSE) {
        parvox_debug("%s: parvox_fc_rx_pause not valid in strict IEEE mode\n\n", function);
        return PARVOX_ERR_INVALID_LINK_SETTINGS;
    }
    if (hw->fc.requested_mode == PARVOX_FC_DEFAULT) {
        hw->fc.requested_mode = PARVOX_FC_FULL;
    }
    return PARVOX_SUCCESS;
}

// What every resolution ends with: the negotiated mode, or the requested one.
void SettleResolution(parvox_hw* hw, int status) {
    if (status == PARVOX_SUCCESS) {
        hw->fc.fc_from_autoneg = 1;
    } else {
        hw->fc.fc_from_autoneg = 0;
        hw->fc.current_mode = hw->fc.requested_mode;
    }
}

bool LinkUp(parvox_hw* hw) {
    uint32_t speed = 0;
    bool up = false;
    return parvox_check_link(hw, &speed, &up, false) == PARVOX_SUCCESS && up;
}

}  // namespace

int parvox_setup_fc_backplane_tqf_a(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    int status = CheckRequestedMode(hw, __func__);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    uint32_t value = 0;
    status = parvox_read_qrhb_sb_reg(hw, PortReg(hw, kAnControl1), kSidebandKrPhy, &value);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Auto-Negotiation did not complete\n", __func__);
        return status;
    }
    switch (hw->fc.requested_mode) {
    case PARVOX_FC_NONE: value &= ~(kPauseSymmetric | kPauseAsymmetric); break;
    case PARVOX_FC_RX_PAUSE:
    case PARVOX_FC_FULL: value |= kPauseSymmetric | kPauseAsymmetric; break;
    case PARVOX_FC_TX_PAUSE: value = (value & ~kPauseSymmetric) | kPauseAsymmetric; break;
    default: parvox_debug("%s: Flow control param set incorrectly\n\n", __func__); return PARVOX_ERR_CONFIG;
    }
    (void)parvox_write_qrhb_sb_reg(hw, PortReg(hw, kAnControl1), kSidebandKrPhy, value);
    return parvox_restart_an_internal_phy_tqf(hw);
}

void parvox_fc_autoneg_backplane_tqf_a(parvox_hw* hw) {
    int status = PARVOX_ERR_FC_NOT_NEGOTIATED;
    uint32_t linkStatus = 0;
    uint32_t local = 0;
    uint32_t partner = 0;
    if (hw->fc.fc_autoneg_off) {
        parvox_debug("%s: Flow control autoneg is disabled\n", __func__);
    } else if (!LinkUp(hw)) {
        parvox_debug("%s: The link is down\n", __func__);
    } else if (parvox_read_qrhb_sb_reg(hw, PortReg(hw, kLinkStatus1), kSidebandKrPhy, &linkStatus) != PARVOX_SUCCESS ||
               (linkStatus & kAutonegComplete) == 0 ||
               parvox_read_qrhb_sb_reg(hw, PortReg(hw, kAnControl1), kSidebandKrPhy, &local) != PARVOX_SUCCESS ||
               parvox_read_qrhb_sb_reg(hw, PortReg(hw, kPartnerBasePage), kSidebandKrPhy, &partner) != PARVOX_SUCCESS) {
        parvox_debug("%s: Auto-Negotiation did not complete\n", __func__);
    } else {
        status = parvox_negotiate_fc(hw, local, partner, kPauseSymmetric, kPauseAsymmetric, kPartnerSymmetric,
                                     kPartnerAsymmetric);
    }
    SettleResolution(hw, status);
}

void parvox_fc_autoneg_sgmii_tqf_a(parvox_hw* hw) {
    int status = PARVOX_ERR_FC_NOT_NEGOTIATED;
    uint32_t data[PARVOX_FW_PHY_DATA_WORDS] = {};
    if (hw->fc.fc_autoneg_off) {
        parvox_debug("%s: Flow control autoneg is disabled\n", __func__);
    } else if (!LinkUp(hw)) {
        parvox_debug("%s: The link is down\n", __func__);
    } else if (parvox_fw_phy_activity(hw, PARVOX_FW_PHY_ACT_GET_LINK_INFO, &data) != PARVOX_SUCCESS ||
               (data[0] & kFwAutonegComplete) == 0) {
        parvox_debug("%s: Auto-Negotiation did not complete\n", __func__);
    } else {
        status = parvox_negotiate_fc(hw, data[0], data[0], kFwLocalRxPause, kFwLocalTxPause, kFwPartnerRxPause,
                                     kFwPartnerTxPause);
    }
    SettleResolution(hw, status);
}

void parvox_fc_autoneg_fiber_tqf_a(parvox_hw* hw) { SettleResolution(hw, PARVOX_ERR_FC_NOT_NEGOTIATED); }

int parvox_fc_autoneg_fw(parvox_hw* hw) {
    if (hw->fc.requested_mode == PARVOX_FC_DEFAULT) {
        hw->fc.requested_mode = PARVOX_FC_FULL;
    }
    return parvox_setup_fw_link(hw);
}

int parvox_setup_eee_fw(parvox_hw* hw, bool on) {
    if (on == (hw->phy.eee_speeds_advertised != 0)) {
        return PARVOX_SUCCESS;
    }
    hw->phy.eee_speeds_advertised = on ? hw->phy.eee_speeds_supported : 0;
    return parvox_setup_phy_link(hw);
}
