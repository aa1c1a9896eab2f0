// The generic MAC bring-up and stop, PCIe primary disable, counters, LEDs, bus identity,
// relaxed ordering, receive enable and the security receive path.
#include "parvox_mac.h"

#include "parvox_api.h"
#include "parvox_eeprom.h"
#include "parvox_osdep.h"
#include "parvox_registers.h"

namespace {

// Brings a port up, stops it and runs its small board services by reading and writing device
// registers and PCI configuration words. parvox_init_hw_generic resets the device and then starts
// it; parvox_stop_adapter_generic turns receive off, masks interrupts, stops the queues and
// disables the PCIe primary last. These paths share state in hw: adapter_stopped, the
// reset-requested flag that a timed-out primary disable sets and parvox_clear_tx_pending tests,
// and rx_loopback_was_on, which carries the loopback setting from receive disable to receive
// enable. Small helpers turn a queue number into a register address, because the receive registers
// are split into separate banks.
uint32_t _parvox_rx_queue_control(uint32_t q) {
    return q < 64 ? PARVOX_RX_QUEUE_CONTROL_LOW + PARVOX_QUEUE_STRIDE * q
                  : PARVOX_RX_QUEUE_CONTROL_HIGH + PARVOX_QUEUE_STRIDE * (q - 64);
}
// Receive DMA control has three banks: queues 0 to 15 sit 4 bytes apart, 16 to 63 use the low bank
// and 64 upward the high bank. The low bank is indexed by the full queue number, while the high
// bank counts from 0 again, so queue 70 is PARVOX_RX_DMA_CONTROL_HIGH plus 6 strides.
uint32_t _parvox_rx_dma_control(uint32_t q) {
    if (q < 16) {
        return PARVOX_RX_DMA_CONTROL_SMALL + 4 * q;
    }
    return q < 64 ? PARVOX_RX_DMA_CONTROL_LOW + PARVOX_QUEUE_STRIDE * q
                  : PARVOX_RX_DMA_CONTROL_HIGH + PARVOX_QUEUE_STRIDE * (q - 64);
}
uint32_t _parvox_tx_dma_control(uint32_t q) { return PARVOX_TX_DMA_CONTROL + PARVOX_QUEUE_STRIDE * q; }

// Pending-transaction polls by completion time-out range 6..14.
constexpr uint32_t kPendingPollBase[9] = {1300, 800, 800, 5200, 20000, 800, 800, 80000, 34000};

bool _parvox_link_status_at_0x82(uint32_t mac_type) { return mac_type == PARVOX_MAC_TQK || mac_type == PARVOX_MAC_VQH; }

// Statistics registers cleared by reading: (first register, count, stride), by MAC type.
struct parvox_counter_run {
    uint32_t first;
    uint32_t count;
    // Distance in bytes between neighbours: the run {0x4000, 3, 4} reads 0x4000, 0x4004 and
    // 0x4008.
    uint32_t stride;
    uint8_t types;  // 0 every type, 1 only type 1, 2 only above 1
};
constexpr uint8_t kAll = 0;
constexpr uint8_t kOldest = 1;
constexpr uint8_t kLater = 2;
constexpr parvox_counter_run kCounters[] = {
    {0x4000, 3, 4, kAll},    {0x4010, 1, 4, kAll},   {0x3FA0, 8, 4, kAll},   {0x4034, 2, 4, kAll},
    {0x4040, 1, 4, kAll},    {0x3F60, 1, 4, kAll},   {0x3F68, 1, 4, kAll},   {0xCF60, 1, 4, kOldest},
    {0xCF68, 1, 4, kOldest}, {0x41A4, 1, 4, kLater}, {0x41A8, 1, 4, kLater},
};
// Read after the per-traffic-class loop of parvox_clear_hw_cntrs_generic, with the same tagging by
// MAC type as the table above.
constexpr parvox_counter_run kCountersAfterClasses[] = {
    {0x3240, 8, 4, kLater}, {0x405C, 10, 4, kAll}, {0x4088, 4, 4, kAll}, {0x3FC0, 8, 4, kOldest},
    {0x40A4, 6, 4, kAll},   {0xCF90, 1, 4, kAll},  {0x40C0, 2, 4, kAll}, {0x40D0, 10, 4, kAll},
};

// Reads the registers of the runs that apply to this MAC type and drops the values, since the read
// itself does the clearing. A run tagged for the other generation is skipped whole, so its
// addresses are not touched.
void _parvox_read_counters(parvox_hw* hw, const parvox_counter_run* runs, uint32_t count) {
    const bool oldest = hw->mac.type < PARVOX_MAC_TQB;
    for (uint32_t r = 0; r < count; ++r) {
        const parvox_counter_run& run = runs[r];
        if ((run.types == kOldest && !oldest) || (run.types == kLater && oldest)) {
            continue;
        }
        for (uint32_t i = 0; i < run.count; ++i) {
            (void)parvox_read_reg(hw, run.first + run.stride * i);
        }
    }
}

// The PHY registers whose counters the copper generations clear by reading (device 3).
constexpr uint32_t kPhyCounterDevice = 3;
constexpr uint32_t kPhyCounters[] = {59408, 59409, 59424, 59425};

}  // namespace

// ---- Bring-up and stop -----------------------------------------------------------------------------------------
int parvox_init_hw_generic(parvox_hw* hw) {
    // A missing optical module does not stop bring-up: PARVOX_ERR_SFP_NOT_PRESENT from the reset
    // falls through to the start, whose status then replaces it. The caller therefore sees success
    // if the start works, even with an empty cage.
    parvox_trace_entry(__func__);
    int status = parvox_reset_hw(hw);
    if (status != PARVOX_SUCCESS && status != PARVOX_ERR_SFP_NOT_PRESENT) {
        // The LED hook runs on the failed-reset path too, and below it runs before the start's
        // status is tested, so a port that fails to come up still gets its LED set-up. The hook is
        // optional and its result is ignored.
        if (hw->mac.ops.init_led_link_activity != nullptr) {
            hw->mac.ops.init_led_link_activity(hw);
        }
        parvox_debug("%s: Failed to initialize HW, STATUS = %d\n", __func__, status);
        return status;
    }
    status = parvox_start_hw(hw);
    if (hw->mac.ops.init_led_link_activity != nullptr) {
        hw->mac.ops.init_led_link_activity(hw);
    }
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Failed to initialize HW, STATUS = %d\n", __func__, status);
        return status;
    }
    return PARVOX_SUCCESS;
}

// Common start after a reset: clears the VLAN filter table and the counters, marks the driver as
// started, sets up flow control and decides on the crosstalk fix. Only a flow-control failure ends
// it early.
int parvox_start_hw_generic(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    hw->phy.media_type = parvox_get_media_type(hw);
    parvox_clear_vfta(hw);
    parvox_clear_hw_cntrs(hw);
    parvox_write_reg(hw, PARVOX_CTRL_EXT, parvox_read_reg(hw, PARVOX_CTRL_EXT) | PARVOX_CTRL_EXT_STARTED);
    parvox_write_flush(hw);
    const int status = parvox_setup_fc(hw);
    // A device without a flow-control operation is acceptable, so PARVOX_NOT_IMPLEMENTED does not
    // abort the start.
    if (status != PARVOX_SUCCESS && status != PARVOX_NOT_IMPLEMENTED) {
        parvox_debug("%s: Flow control setup failed, returning %d\n", __func__, status);
        return status;
    }
    const uint32_t type = hw->mac.type;
    if (type == PARVOX_MAC_TQB || type == PARVOX_MAC_TQF_X || type == PARVOX_MAC_TQF_A) {
        uint16_t caps = 0;
        parvox_get_device_caps(hw, &caps);
        // The fix is needed when capability bit 0x80 is clear. The result of the read above is not
        // tested; caps starts at 0, so if nothing is stored there the fix is switched on.
        hw->need_crosstalk_fix = (caps & 0x80) == 0 ? 1 : 0;
    } else {
        hw->need_crosstalk_fix = 0;
    }
    // Cleared last, so a start that failed at flow control leaves the flag as it was, which after
    // parvox_stop_adapter_generic means still stopped.
    hw->adapter_stopped = 0;
    return PARVOX_SUCCESS;
}

// Zeroes the transmit rate limiters and turns relaxed ordering off for the queues in use.
// parvox_enable_relaxed_ordering_gen2 sets the same DMA bits, so it only has a lasting effect when
// called after this.
void parvox_start_hw_gen2(parvox_hw* hw) {
    for (uint32_t i = 0; i < hw->mac.tx_queue_count; ++i) {
        // One rate-limiter register serves the queues, and the select register chooses which queue
        // the next write reaches. The two writes must stay paired and in this order.
        parvox_write_reg(hw, PARVOX_TX_QUEUE_SELECT, i);
        parvox_write_reg(hw, PARVOX_TX_RATE_LIMITER, 0);
    }
    parvox_write_flush(hw);
    for (uint32_t i = 0; i < hw->mac.tx_queue_count; ++i) {
        const uint32_t reg = _parvox_tx_dma_control(i);
        parvox_write_reg(hw, reg, parvox_read_reg(hw, reg) & ~PARVOX_TX_DMA_RELAXED);
    }
    for (uint32_t i = 0; i < hw->mac.rx_queue_count; ++i) {
        const uint32_t reg = _parvox_rx_dma_control(i);
        parvox_write_reg(hw, reg, parvox_read_reg(hw, reg) & ~PARVOX_RX_DMA_RELAXED);
    }
}

// Clears the statistics by reading them: the fixed runs, the traffic-class registers, 16 queues
// and, on some copper types, PHY counters. Values are discarded, so a caller that wants the old
// totals must collect them before this.
int parvox_clear_hw_cntrs_generic(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    const bool oldest = hw->mac.type < PARVOX_MAC_TQB;
    _parvox_read_counters(hw, kCounters, sizeof(kCounters) / sizeof(kCounters[0]));
    for (uint32_t c = 0; c < PARVOX_TC_COUNT; ++c) {
        (void)parvox_read_reg(hw, 0x3F00 + 4 * c);
        (void)parvox_read_reg(hw, 0x3F20 + 4 * c);
        (void)parvox_read_reg(hw, (oldest ? 0xCF00 : 0x4140) + 4 * c);
        (void)parvox_read_reg(hw, (oldest ? 0xCF20 : 0x4160) + 4 * c);
    }
    _parvox_read_counters(hw, kCountersAfterClasses, sizeof(kCountersAfterClasses) / sizeof(kCountersAfterClasses[0]));
    for (uint32_t q = 0; q < 16; ++q) {
        (void)parvox_read_reg(hw, 0x1030 + PARVOX_QUEUE_STRIDE * q);
        (void)parvox_read_reg(hw, 0x6030 + PARVOX_QUEUE_STRIDE * q);
        (void)parvox_read_reg(hw, 0x1034 + PARVOX_QUEUE_STRIDE * q);
        // The per-queue registers differ by generation: the oldest type has one more at 0x6034,
        // while later types have four others instead.
        if (oldest) {
            (void)parvox_read_reg(hw, 0x6034 + PARVOX_QUEUE_STRIDE * q);
        } else {
            (void)parvox_read_reg(hw, 0x1038 + PARVOX_QUEUE_STRIDE * q);
            (void)parvox_read_reg(hw, 0x8700 + 8 * q);
            (void)parvox_read_reg(hw, 0x8704 + 8 * q);
            (void)parvox_read_reg(hw, 0x1430 + PARVOX_QUEUE_STRIDE * q);
        }
    }
    const uint32_t type = hw->mac.type;
    if (hw->mac.special_device == 0 &&
        (type == PARVOX_MAC_TQD || type == PARVOX_MAC_TQE || type == PARVOX_MAC_TQK || type == PARVOX_MAC_VQH)) {
        // An id of 0 is taken as not yet identified, so the PHY is identified before its registers
        // are used. PARVOX_MAC_TQK and PARVOX_MAC_VQH get this step but not the counter reads
        // below.
        if (hw->phy.id == 0) {
            parvox_identify_phy(hw);
        }
        if (type == PARVOX_MAC_TQD || type == PARVOX_MAC_TQE) {
            uint16_t value = 0;
            for (uint32_t reg : kPhyCounters) {
                if (hw->phy.ops.read_reg != nullptr) {
                    hw->phy.ops.read_reg(hw, reg, kPhyCounterDevice, &value);
                }
            }
        }
    }
    return PARVOX_SUCCESS;
}

// Quiesces the device. Receive goes off first so that no new frames arrive while the queues are
// being stopped, and the PCIe primary is disabled last; the result is that of the last step alone.
int parvox_stop_adapter_generic(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    hw->adapter_stopped = 1;
    parvox_disable_rx(hw);
    parvox_write_reg(hw, PARVOX_INTERRUPT_MASK_CLEAR, 0xFFFFFFFF);
    (void)parvox_read_reg(hw, PARVOX_INTERRUPT_CAUSE);
    for (uint32_t i = 0; i < hw->mac.tx_queue_count; ++i) {
        parvox_write_reg(hw, PARVOX_TX_QUEUE_CONTROL + PARVOX_QUEUE_STRIDE * i, PARVOX_TX_QUEUE_STOP);
    }
    for (uint32_t i = 0; i < hw->mac.rx_queue_count; ++i) {
        const uint32_t reg = _parvox_rx_queue_control(i);
        uint32_t value = parvox_read_reg(hw, reg);
        // The enable bit is dropped and the stop bit set in one write, which keeps the other
        // settings of the queue.
        value &= ~PARVOX_QUEUE_ENABLE;
        value |= PARVOX_RX_QUEUE_STOP;
        parvox_write_reg(hw, reg, value);
    }
    // The flush pushes the posted queue writes out to the device, so the 2 ms wait starts after
    // they arrive. Without it part of the wait could pass before the queues were told to stop.
    parvox_write_flush(hw);
    parvox_delay_ms(2);
    return parvox_disable_pcie_primary(hw);
}

// Asks the device to stop issuing PCIe requests and waits for outstanding ones, at most 801 polls
// 100 us apart, about 80 ms. On a time-out it requests a reset through hw->mac.flags, then on
// older types also watches the transaction-pending bit in configuration space.
int parvox_disable_pcie_primary(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    parvox_write_reg(hw, PARVOX_CTRL, PARVOX_CTRL_PRIMARY_DISABLE);
    for (uint32_t i = 0; i < PARVOX_PRIMARY_DISABLE_POLLS; ++i) {
        if ((parvox_read_reg(hw, PARVOX_STATUS) & PARVOX_STATUS_PRIMARY_PENDING) == 0) {
            return PARVOX_SUCCESS;
        }
        parvox_delay_us(100);
    }
    parvox_debug("%s: GIO Primary Disable bit didn't clear - requesting resets\n", __func__);
    hw->mac.flags |= PARVOX_MAC_FLAG_RESET_REQUESTED;
    // Types above PARVOX_MAC_TQD_VF skip the configuration-space check and report success,
    // although the flag set above still records the time-out. Callers that care must look at the
    // flag as well as the status.
    if (hw->mac.type > PARVOX_MAC_TQD_VF) {
        return PARVOX_SUCCESS;
    }
    const uint32_t polls = parvox_pcie_timeout_poll(hw);
    for (uint32_t i = 0; i < polls; ++i) {
        parvox_delay_us(100);
        if ((parvox_read_pci_cfg_word(hw, PARVOX_PCI_DEVICE_STATUS) & PARVOX_PCI_TRANSACTION_PENDING) == 0) {
            return PARVOX_SUCCESS;
        }
    }
    parvox_debug("%s: PCIe transaction pending bit also did not clear.\n\n", __func__);
    return PARVOX_ERR_PCIE_PENDING;
}

// Turns the completion time-out range in the low four bits into a poll count with a 10 percent
// margin. Ranges 6 to 14 index the table from 0: range 6 gives 1300 * 11 / 10 = 1430 polls, or 143
// ms at 100 us each. Other ranges get the default of 880.
uint32_t parvox_pcie_pending_polls(uint16_t device_control_2) {
    const uint32_t range = device_control_2 & PARVOX_PCI_COMPLETION_TIMEOUT_MASK;
    if (range < 6 || range > 14) {
        return PARVOX_PENDING_POLLS_DEFAULT;
    }
    return kPendingPollBase[range - 6] * 11 / 10;
}

uint32_t parvox_pcie_timeout_poll(parvox_hw* hw) {
    return parvox_pcie_pending_polls(parvox_read_pci_cfg_word(hw, PARVOX_PCI_DEVICE_CONTROL_2));
}

// Flushes transactions left pending by a primary disable that timed out; without the
// reset-requested flag it does nothing. The flag is only tested here, not cleared.
void parvox_clear_tx_pending(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    if ((hw->mac.flags & PARVOX_MAC_FLAG_RESET_REQUESTED) == 0) {
        return;
    }
    // Both PCIe control values are kept so that they can be written back at the end; the added
    // bits are wanted only during the clean-up.
    const uint32_t pcie_control = parvox_read_reg(hw, PARVOX_PCIE_CONTROL);
    parvox_write_reg(hw, PARVOX_PCIE_CONTROL, pcie_control | PARVOX_PCIE_CONTROL_PENDING_CLEAR);
    parvox_write_flush(hw);
    parvox_delay_ms(3);
    const uint32_t polls = parvox_pcie_timeout_poll(hw);
    // Running out of polls is not an error here: the clean-up goes on either way, and the function
    // has no result to report it.
    for (uint32_t i = 0; i < polls; ++i) {
        parvox_delay_us(100);
        if ((parvox_read_pci_cfg_word(hw, PARVOX_PCI_DEVICE_STATUS) & PARVOX_PCI_TRANSACTION_PENDING) == 0) {
            break;
        }
    }
    // The clear bits are pulsed: set, held for 20 us after a flush, then removed by restoring the
    // saved value.
    const uint32_t ext = parvox_read_reg(hw, PARVOX_PCIE_EXT_CONTROL);
    parvox_write_reg(hw, PARVOX_PCIE_EXT_CONTROL, ext | PARVOX_PCIE_EXT_CONTROL_CLEAR);
    parvox_write_flush(hw);
    parvox_delay_us(20);
    parvox_write_reg(hw, PARVOX_PCIE_EXT_CONTROL, ext);
    parvox_write_reg(hw, PARVOX_PCIE_CONTROL, pcie_control);
}

// ---- LEDs -----------------------------------------------------------------------------------------------------------
namespace {

// Each LED owns one byte of the control register, so LED 2 has its field at bits 16 to 23.
uint32_t _parvox_led_shift(uint32_t index) { return 8 * index; }

// Sets the LED's mode nibble (and the blink bit when asked) in the LED control register.
int _parvox_led_mode(parvox_hw* hw, uint32_t index, uint32_t mode) {
    // The range check has to come before the shift: an index of 4 would shift a 32-bit value by
    // 32, which is undefined.
    if (index >= PARVOX_LED_COUNT) {
        return PARVOX_ERR_PARAM;
    }
    uint32_t led = parvox_read_reg(hw, PARVOX_LEDCTL);
    led &= ~(PARVOX_LED_MODE_MASK << _parvox_led_shift(index));
    led |= mode << _parvox_led_shift(index);
    parvox_write_reg(hw, PARVOX_LEDCTL, led);
    parvox_write_flush(hw);
    return PARVOX_SUCCESS;
}

}  // namespace

int parvox_led_on_generic(parvox_hw* hw, uint32_t index) {
    parvox_trace_entry(__func__);
    return _parvox_led_mode(hw, index, PARVOX_LED_ON);
}

int parvox_led_off_generic(parvox_hw* hw, uint32_t index) {
    parvox_trace_entry(__func__);
    return _parvox_led_mode(hw, index, PARVOX_LED_OFF);
}

int parvox_blink_led_start_generic(parvox_hw* hw, uint32_t index) {
    parvox_trace_entry(__func__);
    if (index >= PARVOX_LED_COUNT) {
        return PARVOX_ERR_PARAM;
    }
    uint32_t speed = 0;
    bool link_up = false;
    parvox_check_link(hw, &speed, &link_up, false);
    // With the link already up AUTOC is left alone, so blinking does not disturb a working link.
    // With it down, missing or failing AUTOC hooks end the call before the LED register is
    // touched.
    if (!link_up) {
        // The LED only blinks with a link: force it up while blinking.
        bool locked = false;
        uint32_t autoc = 0;
        int status =
            hw->mac.ops.read_autoc != nullptr ? hw->mac.ops.read_autoc(hw, &locked, &autoc) : PARVOX_NOT_IMPLEMENTED;
        if (status != PARVOX_SUCCESS) {
            return status;
        }
        // The forced link takes effect through an autonegotiation restart, so both bits go in the
        // same write; the flush and 10 ms wait below give it time before the LED is set to blink.
        autoc |= PARVOX_AUTOC_FORCE_LINK_UP | PARVOX_AUTOC_AN_RESTART;
        status =
            hw->mac.ops.write_autoc != nullptr ? hw->mac.ops.write_autoc(hw, autoc, locked) : PARVOX_NOT_IMPLEMENTED;
        if (status != PARVOX_SUCCESS) {
            return status;
        }
        parvox_write_flush(hw);
        parvox_delay_ms(10);
    }
    uint32_t led = parvox_read_reg(hw, PARVOX_LEDCTL);
    led &= ~(PARVOX_LED_MODE_MASK << _parvox_led_shift(index));
    led |= PARVOX_LED_BLINK << _parvox_led_shift(index);
    parvox_write_reg(hw, PARVOX_LEDCTL, led);
    parvox_write_flush(hw);
    return PARVOX_SUCCESS;
}

// Reverses the blink start: drops the forced link, restarts autonegotiation and returns the LED to
// link-active mode. Unlike the start it does not check the link first, so the AUTOC hooks are
// needed and the restart happens even when the link was never forced.
int parvox_blink_led_stop_generic(parvox_hw* hw, uint32_t index) {
    parvox_trace_entry(__func__);
    if (index >= PARVOX_LED_COUNT) {
        return PARVOX_ERR_PARAM;
    }
    bool locked = false;
    uint32_t autoc = 0;
    int status =
        hw->mac.ops.read_autoc != nullptr ? hw->mac.ops.read_autoc(hw, &locked, &autoc) : PARVOX_NOT_IMPLEMENTED;
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    autoc &= ~PARVOX_AUTOC_FORCE_LINK_UP;
    autoc |= PARVOX_AUTOC_AN_RESTART;
    status = hw->mac.ops.write_autoc != nullptr ? hw->mac.ops.write_autoc(hw, autoc, locked) : PARVOX_NOT_IMPLEMENTED;
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    uint32_t led = parvox_read_reg(hw, PARVOX_LEDCTL);
    led &= ~((PARVOX_LED_MODE_MASK | PARVOX_LED_BLINK) << _parvox_led_shift(index));
    led |= PARVOX_LED_LINK_ACTIVE << _parvox_led_shift(index);
    parvox_write_reg(hw, PARVOX_LEDCTL, led);
    parvox_write_flush(hw);
    return PARVOX_SUCCESS;
}

// Records which LED shows link activity by finding the first one already in that mode. If none is,
// it falls back to LED 1 on the two PARVOX_MAC_TQF types and LED 2 on the others.
int parvox_init_led_link_activity_generic(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    const uint32_t led = parvox_read_reg(hw, PARVOX_LEDCTL);
    for (uint32_t i = 0; i < PARVOX_LED_COUNT; ++i) {
        if (((led >> _parvox_led_shift(i)) & PARVOX_LED_MODE_MASK) == PARVOX_LED_LINK_ACTIVE) {
            hw->mac.led_link_act = (uint8_t)i;
            return PARVOX_SUCCESS;
        }
    }
    hw->mac.led_link_act = hw->mac.type == PARVOX_MAC_TQF_X || hw->mac.type == PARVOX_MAC_TQF_A ? 1 : 2;
    return PARVOX_SUCCESS;
}

int parvox_read_autoc_generic(parvox_hw* hw, bool* locked, uint32_t* value) {
    *locked = false;
    *value = parvox_read_reg(hw, PARVOX_AUTOC);
    // This version takes no lock, hence locked is false. Callers still pass the flag back to the
    // write hook, because another implementation may hold a lock between the two calls.
    return PARVOX_SUCCESS;
}

int parvox_write_autoc_generic(parvox_hw* hw, uint32_t value, bool) {
    parvox_write_reg(hw, PARVOX_AUTOC, value);
    return PARVOX_SUCCESS;
}

// ---- Bus and port ---------------------------------------------------------------------------------------------------
int parvox_get_bus_info_generic(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    const uint32_t offset =
        _parvox_link_status_at_0x82(hw->mac.type) ? PARVOX_PCI_LINK_STATUS_TQK : PARVOX_PCI_LINK_STATUS;
    parvox_set_pci_config_data_generic(hw, parvox_read_pci_cfg_word(hw, offset));
    return PARVOX_SUCCESS;
}

// Decodes a PCIe link status word, with speed in bits 0 to 3 and width in bits 4 to 9. For example
// 0x0082 gives width 8 and speed 5000, in megatransfers per second. Values outside the lists, such
// as width 16, are stored as 0.
void parvox_set_pci_config_data_generic(parvox_hw* hw, uint16_t link_status) {
    if (hw->bus.type == 0) {
        hw->bus.type = PARVOX_BUS_TYPE_PCI_EXPRESS;
    }
    const uint32_t width = (link_status >> 4) & 0x3F;
    hw->bus.width = width == 1 || width == 2 || width == 4 || width == 8 ? width : 0;
    static constexpr uint32_t kSpeeds[5] = {0, 2500, 5000, 8000, 16000};
    const uint32_t speed = link_status & 0xF;
    hw->bus.speed = speed <= 4 ? kSpeeds[speed] : 0;
    if (hw->mac.ops.set_lan_id != nullptr) {
        hw->mac.ops.set_lan_id(hw);
    }
}

void parvox_set_lan_id_multi_port_pcie(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    const uint32_t status = parvox_read_reg(hw, PARVOX_STATUS);
    hw->bus.func = (uint16_t)((status & PARVOX_STATUS_LAN_ID_MASK) >> PARVOX_STATUS_LAN_ID_SHIFT);
    // lan_id is taken before the swap test, so it stays the physical port while func follows the
    // swapped numbering: port 0 on a swapped board has lan_id 0 and func 1.
    hw->bus.lan_id = (uint8_t)hw->bus.func;
    if ((parvox_read_reg(hw, parvox_map(hw, PARVOX_MAP_FACTPS)) & PARVOX_FUNCTION_STATUS_SWAPPED) != 0) {
        hw->bus.func ^= 1;
    }
    if (hw->device_id == 0x15CE) {
        uint16_t word = 0;
        // A failed read leaves instance_id as it was and is not reported.
        if (parvox_read_eeprom(hw, 0x45, &word) == PARVOX_SUCCESS) {
            hw->bus.instance_id = (uint16_t)((word >> 4) & 1);
        }
    }
}

// The offset depends on the type: 0xB2 is MSI-X control for the last two types but link status for
// the others, so the offsets cannot be shared. For an unknown type the outputs are not written.
bool parvox_msix_control_of(uint32_t mac_type, uint32_t* offset, uint16_t* limit) {
    switch (mac_type) {
    case PARVOX_MAC_TQA:
        *offset = PARVOX_PCI_MSIX_CONTROL_TQA;
        *limit = PARVOX_MSIX_VECTORS_TQA;
        return true;
    case PARVOX_MAC_TQB:
    case PARVOX_MAC_TQD:
    case PARVOX_MAC_TQE:
    case PARVOX_MAC_TQF_X:
    case PARVOX_MAC_TQF_A:
        *offset = PARVOX_PCI_MSIX_CONTROL;
        *limit = PARVOX_MSIX_VECTORS;
        return true;
    case PARVOX_MAC_TQK:
    case PARVOX_MAC_VQH:
        *offset = PARVOX_PCI_MSIX_CONTROL_TQK;
        *limit = PARVOX_MSIX_VECTORS;
        return true;
    default: return false;
    }
}

uint16_t parvox_get_pcie_msix_count_generic(parvox_hw* hw) {
    uint32_t offset = 0;
    uint16_t limit = 0;
    if (!parvox_msix_control_of(hw->mac.type, &offset, &limit)) {
        // No known MSI-X control means a single vector.
        return 1;
    }
    // The table size field holds the count less one, so a field of 63 means 64 vectors. The result
    // is then capped at the limit for the type.
    const uint16_t count = (uint16_t)((parvox_read_pci_cfg_word(hw, offset) & PARVOX_MSIX_TABLE_SIZE_MASK) + 1);
    return count > limit ? limit : count;
}

void parvox_enable_relaxed_ordering_gen2(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    for (uint32_t i = 0; i < hw->mac.tx_queue_count; ++i) {
        const uint32_t reg = _parvox_tx_dma_control(i);
        parvox_write_reg(hw, reg, parvox_read_reg(hw, reg) | PARVOX_TX_DMA_RELAXED);
    }
    for (uint32_t i = 0; i < hw->mac.rx_queue_count; ++i) {
        const uint32_t reg = _parvox_rx_dma_control(i);
        parvox_write_reg(hw, reg, parvox_read_reg(hw, reg) | PARVOX_RX_DMA_RELAXED);
    }
}

// ---- Receive ---------------------------------------------------------------------------------------------------------
void parvox_disable_rx_generic(parvox_hw* hw) {
    const uint32_t rxctrl = parvox_read_reg(hw, PARVOX_RX_CONTROL);
    // Returning early when receive is already off also protects rx_loopback_was_on: a second
    // disable would find loopback off and forget that it must be restored.
    if ((rxctrl & PARVOX_RX_CONTROL_ENABLE) == 0) {
        return;
    }
    if (hw->mac.type != PARVOX_MAC_TQA) {
        const uint32_t loopback = parvox_read_reg(hw, PARVOX_VM_LOOPBACK_CONTROL);
        if ((loopback & PARVOX_VM_LOOPBACK_ENABLE) != 0) {
            parvox_write_reg(hw, PARVOX_VM_LOOPBACK_CONTROL, loopback & ~PARVOX_VM_LOOPBACK_ENABLE);
            hw->mac.rx_loopback_was_on = 1;
        } else {
            hw->mac.rx_loopback_was_on = 0;
        }
    }
    parvox_write_reg(hw, PARVOX_RX_CONTROL, rxctrl & ~PARVOX_RX_CONTROL_ENABLE);
}

void parvox_enable_rx_generic(parvox_hw* hw) {
    parvox_write_reg(hw, PARVOX_RX_CONTROL, parvox_read_reg(hw, PARVOX_RX_CONTROL) | PARVOX_RX_CONTROL_ENABLE);
    // Loopback is restored only if the disable turned it off, and the note is then cleared so that
    // a later enable does not switch it on again.
    if (hw->mac.type != PARVOX_MAC_TQA && hw->mac.rx_loopback_was_on != 0) {
        parvox_write_reg(hw, PARVOX_VM_LOOPBACK_CONTROL,
                         parvox_read_reg(hw, PARVOX_VM_LOOPBACK_CONTROL) | PARVOX_VM_LOOPBACK_ENABLE);
        hw->mac.rx_loopback_was_on = 0;
    }
}

int parvox_enable_rx_dma_generic(parvox_hw* hw, uint32_t rxctrl) {
    parvox_trace_entry(__func__);
    // Only the enable bit of rxctrl is used; it picks between the two receive operations.
    if ((rxctrl & PARVOX_RX_CONTROL_ENABLE) != 0) {
        parvox_enable_rx(hw);
    } else {
        parvox_disable_rx(hw);
    }
    return PARVOX_SUCCESS;
}

int parvox_disable_sec_rx_path_generic(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    parvox_write_reg(hw, PARVOX_SEC_RX_CONTROL, parvox_read_reg(hw, PARVOX_SEC_RX_CONTROL) | PARVOX_SEC_RX_DISABLE);
    // Waits up to 4000 polls of 10 us, about 40 ms, for the path to drain. A time-out is only
    // logged and the result is still success, so the status does not tell the caller that the path
    // is idle.
    for (uint32_t i = 0; i < PARVOX_SEC_RX_POLLS; ++i) {
        if ((parvox_read_reg(hw, PARVOX_SEC_RX_STATUS) & PARVOX_SEC_RX_READY) != 0) {
            return PARVOX_SUCCESS;
        }
        parvox_delay_us(10);
    }
    parvox_debug("%s: Rx unit being enabled before security path fully disabled.  Continuing with init.\n", __func__);
    return PARVOX_SUCCESS;
}

int parvox_enable_sec_rx_path_generic(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    parvox_write_reg(hw, PARVOX_SEC_RX_CONTROL, parvox_read_reg(hw, PARVOX_SEC_RX_CONTROL) & ~PARVOX_SEC_RX_DISABLE);
    parvox_write_flush(hw);
    return PARVOX_SUCCESS;
}
