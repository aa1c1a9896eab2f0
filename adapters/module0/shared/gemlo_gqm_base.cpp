// Base operations the gqm, gqab and gqag classes install in common: the per-port PHY lock on
// the software/firmware synchronisation, the common part of hardware initialisation and the
// receive-FIFO flush of the gqm MAC.
#include "gemlo_gqm.h"

#include "gemlo_mac.h"
#include "gemlo_osdep.h"
#include "gemlo_registers.h"

namespace {

constexpr uint32_t GEMLO_UTA = 0x0A000;
constexpr uint32_t GEMLO_RLPML = 0x05004;
constexpr uint32_t GEMLO_RXDCTL_BASE = 0x02828;  // + 0x100 per queue
constexpr uint32_t GEMLO_RXDCTL_STRIDE = 0x100;
// This is also the length of saved[] in gemlo_rx_fifo_flush_base, so the disable, poll and restore
// loops there all cover the same queues.
constexpr uint32_t GEMLO_RX_QUEUES_FLUSHED = 4;
constexpr uint32_t GEMLO_RXDCTL_QUEUE_ENABLE = 0x02000000;
constexpr uint32_t GEMLO_RFCTL_LEF = 0x00040000;
constexpr uint32_t GEMLO_RFCTL_IPV6_EX_DIS = 0x00010000;
constexpr uint32_t GEMLO_RCTL_EN = 0x00000002;
constexpr uint32_t GEMLO_RCTL_SBP = 0x00000004;
constexpr uint32_t GEMLO_RCTL_LPE = 0x00000020;
constexpr uint32_t GEMLO_ROC = 0x040AC;
constexpr uint32_t GEMLO_RNBC = 0x040A0;
constexpr uint32_t GEMLO_MPC = 0x04010;
// Ten polls bound the wait at about 10 ms. The timeout message spells that figure out, so change
// both together.
constexpr uint32_t GEMLO_QUEUE_DISABLE_POLLS = 10;  // 1 ms apart

// Queue 3, for example, gives 0x02828 + 0x300 = 0x02B28.
uint32_t rxdctl(uint32_t queue) { return GEMLO_RXDCTL_BASE + GEMLO_RXDCTL_STRIDE * queue; }

}  // namespace

// Turns the PCI function number into the semaphore bit of that port's PHY, so ports lock
// independently. Function 0 and any number above 3 both end at the PHY0 bit.
uint16_t gemlo_phy_swfw_mask(const gemlo_hw* hw) {
    switch (hw->bus.func) {
    case 1: return GEMLO_SWFW_PHY1_SM;
    case 2: return GEMLO_SWFW_PHY2_SM;
    case 3: return GEMLO_SWFW_PHY3_SM;
    default: return GEMLO_SWFW_PHY0_SM;
    }
}

// Anything but success means the lock is not held, including the configuration error for a missing
// callback. Pair a successful call with gemlo_release_phy_base, which derives the same mask again
// from bus.func.
int32_t gemlo_acquire_phy_base(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_acquire_phy_base");
    if (hw->mac.ops.acquire_swfw_sync == nullptr) {
        return GEMLO_STATUS_CONFIG_ERROR;
    }
    return hw->mac.ops.acquire_swfw_sync(hw, gemlo_phy_swfw_mask(hw));
}

void gemlo_release_phy_base(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_release_phy_base");
    if (hw->mac.ops.release_swfw_sync != nullptr) {
        hw->mac.ops.release_swfw_sync(hw, gemlo_phy_swfw_mask(hw));
    }
}

// Relies on mac.rar_count and the two table sizes, which gemlo_init_mac_params_gqm fills in, so
// that must have run first.
int32_t gemlo_init_hw_base(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_hw_base");
    gemlo_init_rx_addrs_generic(hw, hw->mac.rar_count);
    gemlo_debug("%s: Zeroing the MTA\n", "gemlo_init_hw_base");
    for (uint32_t i = 0; i < hw->mac.mc_table_size; i++) {
        gemlo_write_reg_array(hw, GEMLO_MTA, i, 0);
    }
    gemlo_debug("%s: Zeroing the UTA\n", "gemlo_init_hw_base");
    // On gqm uc_table_size is 0, so this loop does nothing there.
    for (uint32_t i = 0; i < hw->mac.uc_table_size; i++) {
        gemlo_write_reg_array(hw, GEMLO_UTA, i, 0);
    }
    // The result is held back instead of returned at once, so that the counters are cleared even
    // when link set-up fails or has no callback.
    const int32_t status = hw->mac.ops.setup_link != nullptr ? hw->mac.ops.setup_link(hw) : GEMLO_STATUS_CONFIG_ERROR;
    gemlo_clear_hw_cntrs_base_generic(hw);
    return status;
}

void gemlo_rx_fifo_flush_base(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_rx_fifo_flush_base");
    const uint32_t rfctl = gemlo_read_reg(hw, GEMLO_RFCTL) | GEMLO_RFCTL_IPV6_EX_DIS;
    gemlo_write_reg(hw, GEMLO_RFCTL, rfctl);
    // Other MAC types, and a gqm whose manageability receive bit is clear, leave with just the
    // RFCTL change above.
    if (hw->mac.type != GEMLO_MAC_GQM || (gemlo_read_reg(hw, GEMLO_MANC) & GEMLO_MANC_RCV_TCO_EN) == 0) {
        return;
    }
    uint32_t saved[GEMLO_RX_QUEUES_FLUSHED];
    for (uint32_t q = 0; q < GEMLO_RX_QUEUES_FLUSHED; q++) {
        // The whole register is kept, so the restore also leaves a queue disabled if it was
        // disabled on entry.
        saved[q] = gemlo_read_reg(hw, rxdctl(q));
        gemlo_write_reg(hw, rxdctl(q), saved[q] & ~GEMLO_RXDCTL_QUEUE_ENABLE);
    }
    bool disabled = false;
    for (uint32_t poll = 0; poll < GEMLO_QUEUE_DISABLE_POLLS && !disabled; poll++) {
        gemlo_delay_ms(1);
        uint32_t enabled = 0;
        for (uint32_t q = 0; q < GEMLO_RX_QUEUES_FLUSHED; q++) {
            // The values are ORed together, so one queue that still shows its enable bit keeps the
            // poll going.
            enabled |= gemlo_read_reg(hw, rxdctl(q));
        }
        disabled = (enabled & GEMLO_RXDCTL_QUEUE_ENABLE) == 0;
    }
    // A timeout is only logged. The flush and the restore below still run, so the caller gets its
    // register settings back either way.
    if (!disabled) {
        gemlo_debug("%s: Queue disable timed out after 10ms\n", "gemlo_rx_fifo_flush_base");
    }
    gemlo_write_reg(hw, GEMLO_RFCTL, rfctl & ~GEMLO_RFCTL_LEF);
    const uint32_t rlpml = gemlo_read_reg(hw, GEMLO_RLPML);
    // With the length limit at 0 and LPE set below, frames that arrive during the flush are
    // dropped as oversize instead of being kept.
    gemlo_write_reg(hw, GEMLO_RLPML, 0);
    const uint32_t rctl = gemlo_read_reg(hw, GEMLO_RCTL);
    const uint32_t flushing = (rctl & ~(GEMLO_RCTL_EN | GEMLO_RCTL_SBP)) | GEMLO_RCTL_LPE;
    // The new settings are written with EN clear first and then again with EN set, so the receiver
    // starts with them already in force.
    gemlo_write_reg(hw, GEMLO_RCTL, flushing);
    gemlo_write_reg(hw, GEMLO_RCTL, flushing | GEMLO_RCTL_EN);
    gemlo_write_flush(hw);
    gemlo_delay_ms(2);
    for (uint32_t q = 0; q < GEMLO_RX_QUEUES_FLUSHED; q++) {
        // The restore works from the saved copies: queues first, then RCTL with its original
        // enable state, then the length limit and RFCTL. That last value still carries the IPv6
        // bit set at the top.
        gemlo_write_reg(hw, rxdctl(q), saved[q]);
    }
    gemlo_write_reg(hw, GEMLO_RCTL, rctl);
    gemlo_write_flush(hw);
    gemlo_write_reg(hw, GEMLO_RLPML, rlpml);
    gemlo_write_reg(hw, GEMLO_RFCTL, rfctl);
    // The flush counts dropped and oversize frames; reading the counters clears them.
    (void)gemlo_read_reg(hw, GEMLO_ROC);
    (void)gemlo_read_reg(hw, GEMLO_RNBC);
    (void)gemlo_read_reg(hw, GEMLO_MPC);
}
