// Model 2 PHY ports: link speed, transmit timestamp memory, bringing a port's timer up in step
// with the source timer and down again, and the vernier calibration of its offsets. All the
// arithmetic is unsigned 64-bit, products modulo 2^64 and divisions truncating, in order.
#include "vexa_osdep.h"
#include "vexa_ptp.h"

// Rows are indexed directly by the link speed constant that vexa_ptp_read_link_speed returns, so
// row order must match those constants. A clock of 0 marks a register without a count at that
// speed, and _vexa_ptp_write_tus writes 0 for it instead of dividing.
const vexa_ptp_speed_consts VEXA_PTP_SPEED_CONSTS[VEXA_PTP_LNK_SPD_COUNT] = {
    {31250000, 31250000, 125000000, 125000000, 0, 0, 0, 0, 25140, 10000000, 17372},
    {257812500, 257812500, 156250000, 156250000, 0, 0, 0, 0, 6938, 82500000, 6212},
    {644531250, 644531250, 390625000, 390625000, 0, 0, 0, 0, 2778, 206250000, 2491},
    {0, 0, 0, 0, 161132812, 161132812, 97656250, 97656250, 3928, 206250000, 29535},
    {257812500, 257812500, 156250000, 156250000, 0, 156250000, 0, 156250000, 5666, 82500000, 4244},
    {644531250, 644531250, 390625000, 390625000, 0, 195312500, 0, 195312500, 2778, 206250000, 2868},
    {0, 644531250, 0, 644531250, 322265625, 322265625, 644531250, 644531250, 2095, 206250000, 14524},
    {0, 644531250, 0, 644531250, 644531250, 644531250, 644531250, 644531250, 1620, 206250000, 7775},
};

namespace {

// Indexed by the function's clk_freq capability; read it through vexa_ptp_clock_freq, which does
// the bounds check.
constexpr uint64_t kClockFreq[VEXA_PTP_CLK_FREQ_COUNT] = {823437500, 783360000, 796875000,
                                                          816000000, 830078125, 783360000};
constexpr uint64_t kUixDivisor = 390625000;
constexpr uint64_t kUix10G40G = 640;
constexpr uint64_t kUix25G100G = 256;
// The fixed delays are scaled by 10^11 in total, split into 10^4 before the multiplication and
// 10^7 after it. The split keeps the intermediate product within 64 bits.
constexpr uint64_t kOffsetScale = 10000;
constexpr uint64_t kDelayScale = 10000000;
constexpr uint64_t kPmdStep = 125;
constexpr uint32_t kTxMemSpeedBit = 1u << 0;
constexpr uint32_t kTxMemIntrEnable = 1u << 15;
constexpr uint32_t kTxMemThresholdShift = 9;
constexpr uint32_t kTxMemThresholdMask = 0x3F;
// The cleared bits 15:9 are exactly the interrupt enable and the 6-bit threshold, so the speed bit
// set by vexa_ptp_set_tx_mem_cfg survives a change of the interrupt settings.
constexpr uint32_t kTxMemKeepMask = 0xFFFF01FFu;  // bits 31:16, 8 and 7:0

// Product of clock frequency and source increment, from which the port's clock counts and offsets
// are derived by division. It is 0 when clk_freq is out of range, and the values computed from it
// are then 0 too.
uint64_t _vexa_ptp_p(vexa_hw* hw) {
    return vexa_ptp_clock_freq(hw->func_caps.ts_func_info.clk_freq) * vexa_ptp_read_src_incval(hw);
}

// Changes bits in the caller's copy of the PS register and writes the whole copy back. The caller
// must have read the register into `value` first and pass the same variable through a sequence, so
// each step builds on the last. Set is applied before clear, so a bit given in both ends up
// cleared.
int _vexa_ptp_ps(vexa_hw* hw, uint8_t port, uint32_t* value, uint32_t set, uint32_t clear) {
    *value = (*value | set) & ~clear;
    return vexa_ptp_write_port_reg(hw, port, VEXA_P_PS, *value, true);
}

// Writes each 40-bit clock-count register of the port: F x I over the speed's clock (0 where
// the clock is 0).
int _vexa_ptp_write_tus(vexa_hw* hw, uint8_t port, const vexa_ptp_speed_consts& c, uint64_t p) {
    // Pairs each register with its clock. Each register must also be in the 40-bit list of the
    // register layer, or the write returns VEXA_ERR_PARAM.
    const struct {
        uint16_t reg;
        uint64_t clock;
    } regs[] = {{VEXA_P_PAR_TX_TUS, c.tx_par_clk},           {VEXA_P_PAR_RX_TUS, c.rx_par_clk},
                {VEXA_P_PCS_TX_TUS, c.tx_pcs_clk},           {VEXA_P_PCS_RX_TUS, c.rx_pcs_clk},
                {VEXA_P_DESK_PAR_TX_TUS, c.tx_desk_par_clk}, {VEXA_P_DESK_PAR_RX_TUS, c.rx_desk_par_clk},
                {VEXA_P_DESK_PCS_TX_TUS, c.tx_desk_pcs_clk}, {VEXA_P_DESK_PCS_RX_TUS, c.rx_desk_pcs_clk}};
    for (const auto& r : regs) {
        // With a frequency of 823437500 and an increment of 2^32, a clock of 31250000 gives 26.35
        // x 2^32, truncated to 113172388249, which fits in 40 bits. The test for 0 prevents a
        // division by zero.
        const int status = vexa_ptp_write_port_reg40(hw, port, r.reg, r.clock == 0 ? 0 : p / r.clock);
        if (status != VEXA_SUCCESS) {
            return status;
        }
    }
    return VEXA_SUCCESS;
}

// Source command `source` and port command `cmd` to `port` (no-op to the others), then run.
int _vexa_ptp_port_cmd_run(vexa_hw* hw, uint8_t port, uint32_t cmd, uint32_t source) {
    // The port is prepared first; if that fails, neither the source command is written nor
    // anything run, so the source timer is not commanded without its port.
    const int status = vexa_ptp_cmd_one_port(hw, port, cmd, true);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    vexa_ptp_write_src_cmd(hw, source);
    vexa_ptp_run_tmr_cmd(hw);
    return VEXA_SUCCESS;
}

// Captures the source and the port time; `port_time` is the Tx capture.
int _vexa_ptp_capture(vexa_hw* hw, uint8_t port, uint64_t* clock_time, uint64_t* port_time) {
    int status = _vexa_ptp_port_cmd_run(hw, port, VEXA_PTP_READ_TIME, VEXA_PTP_READ_TIME);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    // Masking keeps the index at 0 or 1, choosing the register set of the timer this function
    // owns. In the value built from it, SHTIME_L supplies the upper 32 bits and SHTIME_0 the lower
    // 32.
    const uint32_t t = hw->func_caps.ts_func_info.tmr_index_owned & 1;
    *clock_time = (uint64_t)vexa_rd32(hw, VEXA_GLTSYN_SHTIME_L(t)) << 32 | vexa_rd32(hw, VEXA_GLTSYN_SHTIME_0(t));
    uint64_t tx = 0, rx = 0;
    status = vexa_ptp_read_captures_model2(hw, port, &tx, &rx);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    // A mismatch is only traced: the call still succeeds and hands back the Tx value.
    if (tx != rx) {
        vexa_trace(hw, "PHY port %u Tx and Rx timers do not match, tx_time 0x%016llX, rx_time 0x%016llX\n", port,
                   (unsigned long long)tx, (unsigned long long)rx);
    }
    *port_time = tx;
    return VEXA_SUCCESS;
}

// Measures the distance between source and port, loads it as an adjustment and lets the port apply
// it. vexa_ptp_bring_up_port calls this with the PTP semaphore held, which spans both captures and
// the adjustment between them.
int _vexa_ptp_sync_port(vexa_hw* hw, uint8_t port) {
    uint64_t clock_time = 0, port_time = 0;
    int status = _vexa_ptp_capture(hw, port, &clock_time, &port_time);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    // The subtraction wraps modulo 2^64, so a port that is ahead gets a negative step in two's
    // complement: source 100 and port 130 give 0xFFFFFFFFFFFFFFE2, which is -30.
    const uint64_t adjust = clock_time - port_time;
    // Tx and Rx get the same adjustment, derived from the Tx capture. Both registers have to be
    // loaded before ADJ_TIME runs, since that command makes use of them.
    status = vexa_ptp_write_port_reg64(hw, port, VEXA_P_TX_TIMER_INC_PRE, adjust);
    if (status == VEXA_SUCCESS) {
        status = vexa_ptp_write_port_reg64(hw, port, VEXA_P_RX_TIMER_INC_PRE, adjust);
    }
    if (status == VEXA_SUCCESS) {
        // The source gets a NOP, so only the port's time moves towards the source.
        status = _vexa_ptp_port_cmd_run(hw, port, VEXA_PTP_ADJ_TIME, VEXA_PTP_NOP);
    }
    if (status == VEXA_SUCCESS) {
        // The second capture supplies the values for the trace message, but a failure in it still
        // becomes the result of the call.
        status = _vexa_ptp_capture(hw, port, &clock_time, &port_time);
    }
    if (status == VEXA_SUCCESS) {
        vexa_trace(hw, "Port %u PHY time synced to PHC: 0x%016llX, 0x%016llX\n", port, (unsigned long long)port_time,
                   (unsigned long long)clock_time);
    }
    return status;
}

}  // namespace

uint64_t vexa_ptp_clock_freq(uint8_t clk_freq) { return clk_freq < VEXA_PTP_CLK_FREQ_COUNT ? kClockFreq[clk_freq] : 0; }

// Decodes the serdes register into a speed constant that can index VEXA_PTP_SPEED_CONSTS. On an
// error `speed` is left as it was, so callers must check the status before using it.
int vexa_ptp_read_link_speed(vexa_hw* hw, uint8_t port, int32_t* speed, uint32_t* fec_mode) {
    uint32_t serdes = 0;
    const int status = vexa_ptp_read_port_reg(hw, port, VEXA_P_SERDES, &serdes, true);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to read serdes info\n");
        return status;
    }
    // The speed code is in bits 2:0 and the FEC mode in bits 4:3: a value of 0x0C gives code 4 and
    // FEC mode 1.
    const uint32_t code = serdes & 0x7;
    const uint32_t fec = serdes >> 3 & 0x3;
    // Callers that need only the speed pass null. The mode is stored before the speed code is
    // checked, so it is filled in even when VEXA_ERR_OUT_OF_RANGE follows.
    if (fec_mode != nullptr) {
        *fec_mode = fec;
    }
    // The position in this table is the hardware speed code, 0 to 4, used when the FEC mode is not
    // RS.
    static const int32_t kPlain[] = {VEXA_PTP_LNK_SPD_1G, VEXA_PTP_LNK_SPD_10G, VEXA_PTP_LNK_SPD_25G,
                                     VEXA_PTP_LNK_SPD_40G, VEXA_PTP_LNK_SPD_50G};
    if (fec != VEXA_PTP_FEC_RS) {
        if (code > 4) {
            return VEXA_ERR_OUT_OF_RANGE;
        }
        *speed = kPlain[code];
        return VEXA_SUCCESS;
    }
    // With RS only codes 2, 4 and 5 have a speed constant; the same code 2 or 4 therefore means a
    // different table row than it does without RS.
    switch (code) {
    case 2: *speed = VEXA_PTP_LNK_SPD_25G_RS; return VEXA_SUCCESS;
    case 4: *speed = VEXA_PTP_LNK_SPD_50G_RS; return VEXA_SUCCESS;
    case 5: *speed = VEXA_PTP_LNK_SPD_100G_RS; return VEXA_SUCCESS;
    default: return VEXA_ERR_OUT_OF_RANGE;
    }
}

int vexa_ptp_set_tx_mem_cfg(vexa_hw* hw, uint8_t port) {
    int32_t speed = 0;
    int status = vexa_ptp_read_link_speed(hw, port, &speed, nullptr);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to get PHY link speed, err %d\n", status);
        return status;
    }
    // The configuration register belongs to a quad, not to a port, so the bit written below
    // applies to the whole quad that contains this port.
    const uint8_t quad = port / VEXA_PTP_PORTS_PER_QUAD;
    uint32_t cfg = 0;
    status = vexa_ptp_read_quad_reg(hw, quad, VEXA_Q_TX_MEM_GLB_CFG, &cfg);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to read TX_MEM_GLB_CFG, err %d\n", status);
        return status;
    }
    // The comparison relies on the numeric order of the speed constants: those up to 25G_RS set
    // the bit, later ones clear it. The other bits, among them the interrupt settings, are written
    // back as read.
    cfg = speed <= VEXA_PTP_LNK_SPD_25G_RS ? cfg | kTxMemSpeedBit : cfg & ~kTxMemSpeedBit;
    status = vexa_ptp_write_quad_reg(hw, quad, VEXA_Q_TX_MEM_GLB_CFG, cfg);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to write back TX_MEM_GBL_CFG, err %d\n", status);
    }
    return status;
}

// Read-modify-write of the quad's interrupt fields. Disabling also zeroes the threshold, because
// both fields are cleared before the enable branch.
int vexa_ptp_set_quad_ts_intr(vexa_hw* hw, uint8_t quad, bool enable, uint8_t threshold) {
    uint32_t cfg = 0;
    int status = vexa_ptp_read_quad_reg(hw, quad, VEXA_Q_TX_MEM_GLB_CFG, &cfg);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    cfg &= kTxMemKeepMask;
    if (enable) {
        // Only the low six bits of the threshold are used, placed in bits 14:9. A threshold of 1
        // yields 0x8000 | 0x200 = 0x8200; 65 would be stored as 1.
        cfg |= kTxMemIntrEnable | (uint32_t)(threshold & kTxMemThresholdMask) << kTxMemThresholdShift;
    }
    return vexa_ptp_write_quad_reg(hw, quad, VEXA_Q_TX_MEM_GLB_CFG, cfg);
}

// Stops the port in a fixed order: offsets marked not ready, START cleared, then the clock
// disabled. Each step runs only if the previous ones succeeded, so an error can leave the port
// partly stopped. Clearing the ready registers also matters later, because calibration skips a
// side whose ready register is not 0.
int vexa_ptp_bring_down_port(vexa_hw* hw, uint8_t port, bool soft_reset) {
    int status = vexa_ptp_write_port_reg(hw, port, VEXA_P_TX_OR, 0, true);
    if (status == VEXA_SUCCESS) {
        status = vexa_ptp_write_port_reg(hw, port, VEXA_P_RX_OR, 0, true);
    }
    uint32_t ps = 0;
    if (status == VEXA_SUCCESS) {
        status = vexa_ptp_read_port_reg(hw, port, VEXA_P_PS, &ps, true);
    }
    if (status == VEXA_SUCCESS) {
        status = _vexa_ptp_ps(hw, port, &ps, 0, VEXA_P_PS_START);
    }
    if (status == VEXA_SUCCESS) {
        status = _vexa_ptp_ps(hw, port, &ps, 0, VEXA_P_PS_ENA_CLK);
    }
    if (status == VEXA_SUCCESS && soft_reset) {
        // The reset bit stays set on return; the start sequence of vexa_ptp_bring_up_port is what
        // clears it again.
        status = _vexa_ptp_ps(hw, port, &ps, VEXA_P_PS_SFT_RESET, 0);
    }
    if (status == VEXA_SUCCESS) {
        vexa_trace(hw, "Disabled clock on PHY port %u\n", port);
    }
    return status;
}

// Restarts the port from a stopped state: loads its clock counts and increment, pulses the reset,
// enables the clock and finally aligns its time to the source. With `bypass` the offsets are fixed
// values and ready at once; without it they stay not ready until the two calibration functions
// succeed.
int vexa_ptp_bring_up_port(vexa_hw* hw, uint8_t port, bool bypass) {
    if (hw->ptp_phy_model != VEXA_PTP_MODEL_2) {
        return VEXA_ERR_NOT_SUPPORTED;
    }
    // No soft reset is requested here because the start sequence below performs its own.
    int status = vexa_ptp_bring_down_port(hw, port, false);
    if (status == VEXA_SUCCESS) {
        status = vexa_ptp_set_tx_mem_cfg(hw, port);
    }
    if (status != VEXA_SUCCESS) {
        return status;
    }
    const uint64_t incval = vexa_ptp_read_src_incval(hw);
    const uint64_t p = _vexa_ptp_p(hw);
    // Shifting right by 8 before multiplying keeps the product in 64 bits. With a frequency of
    // 823437500 and an increment of 2^32, p x 640 would wrap, while (p >> 8) x 640 is about 8.8 x
    // 10^18 and the result is 22634477649.
    status = vexa_ptp_write_port_reg64(hw, port, VEXA_P_UIX66_10G_40G, (p >> 8) * kUix10G40G / kUixDivisor);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to write UIX66_10G_40G, err %d\n", status);
        return status;
    }
    status = vexa_ptp_write_port_reg64(hw, port, VEXA_P_UIX66_25G_100G, (p >> 8) * kUix25G100G / kUixDivisor);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to write UIX66_25G_100G, err %d\n", status);
        return status;
    }
    int32_t speed = 0;
    status = vexa_ptp_read_link_speed(hw, port, &speed, nullptr);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    // The index is in range because vexa_ptp_read_link_speed succeeds only with one of the listed
    // speed constants.
    const vexa_ptp_speed_consts& c = VEXA_PTP_SPEED_CONSTS[speed];
    status = _vexa_ptp_write_tus(hw, port, c, p);
    if (status == VEXA_SUCCESS) {
        // The increment must be in TIMETUS before INIT_INCVAL is run on the port. The source is
        // given a NOP, so its own increment is not reloaded.
        status = vexa_ptp_write_port_reg40(hw, port, VEXA_P_TIMETUS, incval);
    }
    if (status == VEXA_SUCCESS) {
        status = _vexa_ptp_port_cmd_run(hw, port, VEXA_PTP_INIT_INCVAL, VEXA_PTP_NOP);
    }
    uint32_t ps = 0;
    if (status == VEXA_SUCCESS) {
        // Read once here; the PS steps that follow work on this copy, so nothing else may change
        // the register in between or the change is overwritten.
        status = vexa_ptp_read_port_reg(hw, port, VEXA_P_PS, &ps, true);
    }
    // Pairs of set and clear masks: assert the reset, set START while it is held, then release it.
    // The order of the rows is the order of the writes.
    const uint32_t start[][2] = {{VEXA_P_PS_SFT_RESET, 0}, {VEXA_P_PS_START, 0}, {0, VEXA_P_PS_SFT_RESET}};
    for (const auto& step : start) {
        if (status == VEXA_SUCCESS) {
            status = _vexa_ptp_ps(hw, port, &ps, step[0], step[1]);
        }
    }
    if (status == VEXA_SUCCESS) {
        // The increment command is given to the port again now that the reset has been released,
        // and takes effect with the run below.
        status = vexa_ptp_cmd_one_port(hw, port, VEXA_PTP_INIT_INCVAL, true);
    }
    if (status != VEXA_SUCCESS) {
        return status;
    }
    vexa_ptp_run_tmr_cmd(hw);
    // Bypass uses the table's fixed delays as total offsets, without the measured vernier terms.
    // As the ready registers are set here, later calls to the calibration functions return success
    // without changing anything.
    if (bypass) {
        status = _vexa_ptp_ps(hw, port, &ps, VEXA_P_PS_BYPASS, 0);
        if (status == VEXA_SUCCESS) {
            status = _vexa_ptp_ps(hw, port, &ps, VEXA_P_PS_ENA_CLK, 0);
        }
        if (status == VEXA_SUCCESS) {
            // Dividing by 10^4 first avoids wrapping: with p = 823437500 x 2^32 and a delay of
            // 25140, the product is about 8.9 x 10^18 and the offset 889110575185. Multiplying p
            // directly would exceed 64 bits.
            status = vexa_ptp_write_port_reg64(hw, port, VEXA_P_TX_TOTAL_OFFSET,
                                               p / kOffsetScale * c.tx_fixed_delay / kDelayScale);
        }
        if (status == VEXA_SUCCESS) {
            // Ready is set only after the total offset has been written, so it never announces a
            // value that is not there yet. The Rx side follows the same order.
            status = vexa_ptp_write_port_reg(hw, port, VEXA_P_TX_OR, 1, true);
        }
        if (status == VEXA_SUCCESS) {
            status = vexa_ptp_write_port_reg64(hw, port, VEXA_P_RX_TOTAL_OFFSET,
                                               p / kOffsetScale * c.rx_fixed_delay / kDelayScale);
        }
        if (status == VEXA_SUCCESS) {
            status = vexa_ptp_write_port_reg(hw, port, VEXA_P_RX_OR, 1, true);
        }
    } else {
        // Without bypass the clock is enabled first and LOAD_OFFSET set after it. The ready
        // registers remain 0 from the bring-down, which lets the calibration functions do their
        // work.
        status = _vexa_ptp_ps(hw, port, &ps, VEXA_P_PS_ENA_CLK, 0);
        if (status == VEXA_SUCCESS) {
            status = _vexa_ptp_ps(hw, port, &ps, VEXA_P_PS_LOAD_OFFSET, 0);
        }
    }
    if (status != VEXA_SUCCESS) {
        return status;
    }
    vexa_ptp_run_tmr_cmd(hw);
    // When the semaphore is not obtained, the port has already been started with its clock
    // enabled, but its time has not been aligned to the source.
    if (!vexa_ptp_lock(hw)) {
        vexa_trace(hw, "Failed to acquire PTP semaphore\n");
        return VEXA_ERR_NOT_READY;
    }
    status = _vexa_ptp_sync_port(hw, port);
    // Released before the status is examined, so a failed sync does not keep the semaphore.
    vexa_ptp_unlock(hw);
    if (status == VEXA_SUCCESS) {
        vexa_trace(hw, "Enabled clock on PHY port %u\n", port);
    }
    return status;
}

// Reads the Tx and Rx times latched by an earlier READ_TIME command; it starts no capture itself.
// If the Rx read fails, `tx_time` has already been overwritten.
int vexa_ptp_read_captures_model2(vexa_hw* hw, uint8_t port, uint64_t* tx_time, uint64_t* rx_time) {
    if (hw->ptp_phy_model != VEXA_PTP_MODEL_2) {
        return VEXA_ERR_NOT_SUPPORTED;
    }
    int status = vexa_ptp_read_port_reg64(hw, port, VEXA_P_TX_CAPTURE, tx_time);
    if (status == VEXA_SUCCESS) {
        status = vexa_ptp_read_port_reg64(hw, port, VEXA_P_RX_CAPTURE, rx_time);
    }
    if (status == VEXA_SUCCESS) {
        vexa_trace(hw, "tx_init = 0x%016llx\n", (unsigned long long)*tx_time);
        vexa_trace(hw, "rx_init = 0x%016llx\n", (unsigned long long)*rx_time);
    }
    return status;
}

// Reads back the increment that bring-up stored in TIMETUS, reversing the split made by
// vexa_ptp_write_port_reg40.
int vexa_ptp_read_incval_model2(vexa_hw* hw, uint8_t port, uint64_t* incval) {
    if (hw->ptp_phy_model != VEXA_PTP_MODEL_2) {
        return VEXA_ERR_NOT_SUPPORTED;
    }
    // The first register holds the low 8 bits and the next one, 4 bytes on, the upper 32: 0x9A and
    // 0x12345678 combine to 0x123456789A.
    uint32_t low = 0, high = 0;
    int status = vexa_ptp_read_port_reg(hw, port, VEXA_P_TIMETUS, &low, true);
    if (status == VEXA_SUCCESS) {
        status = vexa_ptp_read_port_reg(hw, port, (uint16_t)(VEXA_P_TIMETUS + 4), &high, true);
    }
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to read TIMETUS_L, err %d\n", status);
        return status;
    }
    *incval = (uint64_t)high << 8 | (low & 0xFF);
    vexa_trace(hw, "read INCVAL = 0x%016llx\n", (unsigned long long)*incval);
    return VEXA_SUCCESS;
}

// Makes calibration due again on the model 2 ports. Models 1 and 3 report success with no register
// access, and any other model is rejected.
int vexa_ptp_clear_offset_ready(vexa_hw* hw) {
    if (hw->ptp_phy_model != VEXA_PTP_MODEL_2) {
        return hw->ptp_phy_model == VEXA_PTP_MODEL_1 || hw->ptp_phy_model == VEXA_PTP_MODEL_3 ? VEXA_SUCCESS
                                                                                              : VEXA_ERR_NOT_SUPPORTED;
    }
    // Covers every logical port, whether enabled or not, and stops at the first failure, leaving
    // the ports after it unchanged.
    for (uint8_t port = 0; port < hw->ptp_num_lports; ++port) {
        int status = vexa_ptp_write_port_reg(hw, port, VEXA_P_TX_OR, 0, true);
        if (status != VEXA_SUCCESS) {
            vexa_trace_info(hw, "Failed to clear PHY TX_OFFSET_READY register\n");
            return status;
        }
        status = vexa_ptp_write_port_reg(hw, port, VEXA_P_RX_OR, 0, true);
        if (status != VEXA_SUCCESS) {
            vexa_trace_info(hw, "Failed to clear PHY RX_OFFSET_READY register\n");
            return status;
        }
    }
    return VEXA_SUCCESS;
}

// ---- Vernier calibration -----------------------------------------------------------------------

namespace {
// 0: go on; 1: already calibrated; <0 a failure or not valid yet.
int _vexa_ptp_calibration_due(vexa_hw* hw, uint8_t port, uint16_t ready_reg, uint16_t status_reg, const char* side) {
    // Ready is read before the valid bit, so a port that is already calibrated reports 1 even if
    // its status bit is not set.
    uint32_t ready = 0, valid = 0;
    int status = vexa_ptp_read_port_reg(hw, port, ready_reg, &ready, true);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to read %s_OR for port %u, err %d\n", side, port, status);
        return status;
    }
    if (ready != 0) {
        return 1;
    }
    status = vexa_ptp_read_port_reg(hw, port, status_reg, &valid, true);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to read %s_OV_STATUS for port %u, err %d\n", side, port, status);
        return status;
    }
    // Only bit 0 of the status register tells whether the measured offset is valid.
    // VEXA_ERR_NOT_READY changes nothing, so the caller can try again later.
    return (valid & 1) == 0 ? VEXA_ERR_NOT_READY : 0;
}

// Adds a 64-bit register to `sum`, modulo 2^64. On a failed read `v` is still 0, so the sum keeps
// its value.
int _vexa_ptp_add_reg64(vexa_hw* hw, uint8_t port, uint16_t reg, uint64_t* sum) {
    uint64_t v = 0;
    const int status = vexa_ptp_read_port_reg64(hw, port, reg, &v);
    *sum += v;
    return status;
}

// The PMD correction of the Rx offset.
int _vexa_ptp_pmd_adjust(vexa_hw* hw, uint8_t port, int32_t speed, uint32_t fec, uint64_t p, uint64_t* m) {
    // Turns the PMD alignment into time units in `m`. The result is always a magnitude:
    // vexa_ptp_calibrate_rx_offset decides from the FEC mode whether to add or subtract it.
    uint32_t raw = 0;
    int status = vexa_ptp_read_port_reg(hw, port, VEXA_P_PMD_ALIGNMENT, &raw, true);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to read PMD alignment, err %d\n", status);
        return status;
    }
    const uint64_t a = raw & 0xFF;
    const uint64_t v = p / kPmdStep;
    // A speed outside the table falls back to row 0, which only keeps this lookup in bounds; the
    // default case below then leaves the correction at 0.
    const uint64_t divisor =
        VEXA_PTP_SPEED_CONSTS[speed < 0 || speed >= VEXA_PTP_LNK_SPD_COUNT ? 0 : speed].pmd_adj_divisor;
    *m = 0;
    switch (speed) {
    // The factor runs from 1 to 10: alignment 5 gives (5 + 6) % 10 = 1 and 3 gives 9. Alignment 4
    // would give 0 by that formula, so it is handled separately as 10.
    case VEXA_PTP_LNK_SPD_1G:
        *m = a == 4 ? v * 10 / kDelayScale : v * ((a + 6) % 10) / kDelayScale;
        return VEXA_SUCCESS;
    case VEXA_PTP_LNK_SPD_10G:
    case VEXA_PTP_LNK_SPD_25G:
    case VEXA_PTP_LNK_SPD_40G:
    case VEXA_PTP_LNK_SPD_50G:
        // Alignment 0 needs no correction, and neither does 65 unless the FEC mode is 1.
        if (!(a == 0 || (a == 65 && fec != 1))) {
            *m = a * v / divisor;
        }
        return VEXA_SUCCESS;
    case VEXA_PTP_LNK_SPD_25G_RS:
    case VEXA_PTP_LNK_SPD_50G_RS:
    case VEXA_PTP_LNK_SPD_100G_RS: {
        // Alignments up to 16 are moved up by 40, so 10 counts as 50 while 17 stays 17.
        const uint64_t aa = a <= 16 ? a + 40 : a;
        *m = aa * v / divisor;
        uint32_t cycles = 0;
        if (speed == VEXA_PTP_LNK_SPD_25G_RS) {
            status = vexa_ptp_read_port_reg(hw, port, VEXA_P_RX_25G_RS_CYCLES, &cycles, true);
            if (status != VEXA_SUCCESS) {
                vexa_trace(hw, "Failed to read 25G-RS Rx cycle count, err %d\n", status);
                return status;
            }
            // The two-bit cycle count adds a falling amount: 1 adds 120, 2 adds 80 and 3 adds 40
            // units. A count of 0 must be skipped, since the formula would otherwise add 160.
            const uint64_t c = cycles & 0x3;
            if (c > 0) {
                *m += (160 - 40 * c) * v / divisor;
            }
        } else if (speed == VEXA_PTP_LNK_SPD_50G_RS) {
            status = vexa_ptp_read_port_reg(hw, port, VEXA_P_RX_50G_RS_CYCLES, &cycles, true);
            if (status != VEXA_SUCCESS) {
                vexa_trace(hw, "Failed to read 50G-RS Rx cycle count, err %d\n", status);
                return status;
            }
            // Here a single bit matters, worth 40 units when set.
            if ((cycles & 1) != 0) {
                *m += 40 * v / divisor;
            }
        }
        return VEXA_SUCCESS;
    }
    // An unknown speed is not an error; `m` stays 0 and the offset is used uncorrected.
    default: vexa_trace(hw, "Unknown link speed %d, skipping PMD adjustment\n", speed); return VEXA_SUCCESS;
    }
}
}  // namespace

// Total Tx offset = fixed delay + the measured vernier term. It may be called repeatedly: it
// returns VEXA_ERR_NOT_READY until the measurement is valid, and success without any write once
// the port is marked ready.
int vexa_ptp_calibrate_tx_offset(vexa_hw* hw, uint8_t port) {
    int status = _vexa_ptp_calibration_due(hw, port, VEXA_P_TX_OR, VEXA_P_TX_OV_STATUS, "TX");
    if (status != 0) {
        return status > 0 ? VEXA_SUCCESS : status;
    }
    int32_t speed = 0;
    status = vexa_ptp_read_link_speed(hw, port, &speed, nullptr);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    const uint64_t p = _vexa_ptp_p(hw);
    uint64_t offset = VEXA_PTP_SPEED_CONSTS[speed].tx_fixed_delay * (p / kOffsetScale) / kDelayScale;
    // Speeds before 50G_RS in the constants' order take their measured term from the LOW register,
    // the rest from HIGH. Just one of the two is added.
    status = _vexa_ptp_add_reg64(
        hw, port, speed < VEXA_PTP_LNK_SPD_50G_RS ? VEXA_P_TX_OFFSET_LOW : VEXA_P_TX_OFFSET_HIGH, &offset);
    if (status == VEXA_SUCCESS) {
        status = vexa_ptp_write_port_reg64(hw, port, VEXA_P_TX_TOTAL_OFFSET, offset);
    }
    if (status == VEXA_SUCCESS) {
        // Written last, because a ready value of 1 both declares the total offset complete and
        // stops later calls from recalculating it.
        status = vexa_ptp_write_port_reg(hw, port, VEXA_P_TX_OR, 1, true);
    }
    if (status == VEXA_SUCCESS) {
        vexa_trace(hw, "Port=%d Tx vernier offset calibration complete\n", port);
    }
    return status;
}

// Works like the Tx calibration, but with more terms: the fixed delay, one or two measured
// registers and the PMD correction. The FEC mode is fetched with the speed because it affects the
// correction's size and its sign.
int vexa_ptp_calibrate_rx_offset(vexa_hw* hw, uint8_t port) {
    int status = _vexa_ptp_calibration_due(hw, port, VEXA_P_RX_OR, VEXA_P_RX_OV_STATUS, "RX");
    if (status != 0) {
        return status > 0 ? VEXA_SUCCESS : status;
    }
    int32_t speed = 0;
    uint32_t fec = 0;
    status = vexa_ptp_read_link_speed(hw, port, &speed, &fec);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    const uint64_t p = _vexa_ptp_p(hw);
    uint64_t offset = VEXA_PTP_SPEED_CONSTS[speed].rx_fixed_delay * (p / kOffsetScale) / kDelayScale;
    status = _vexa_ptp_add_reg64(hw, port, VEXA_P_RX_OFFSET_TERM, &offset);
    // OFFSET_TERM applies to all speeds; from 40G upwards in the constants' order the HIGH
    // register is added as well.
    if (status == VEXA_SUCCESS && speed >= VEXA_PTP_LNK_SPD_40G) {
        status = _vexa_ptp_add_reg64(hw, port, VEXA_P_RX_OFFSET_HIGH, &offset);
    }
    uint64_t m = 0;
    if (status == VEXA_SUCCESS) {
        status = _vexa_ptp_pmd_adjust(hw, port, speed, fec, p, &m);
    }
    if (status == VEXA_SUCCESS) {
        // The correction is added with RS and subtracted otherwise: an offset of 1000 and a
        // correction of 40 give 1040 or 960.
        status = vexa_ptp_write_port_reg64(hw, port, VEXA_P_RX_TOTAL_OFFSET,
                                           fec == VEXA_PTP_FEC_RS ? offset + m : offset - m);
    }
    if (status == VEXA_SUCCESS) {
        status = vexa_ptp_write_port_reg(hw, port, VEXA_P_RX_OR, 1, true);
    }
    if (status == VEXA_SUCCESS) {
        vexa_trace(hw, "Port=%d Rx vernier offset calibration complete\n", port);
    }
    return status;
}
