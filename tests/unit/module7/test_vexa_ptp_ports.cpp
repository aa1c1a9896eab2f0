// The PHY side of the timing code: the PHY model of each MAC type, sideband addresses of the
// per-port and per-quad registers, timer command values, the wide-register checks, and the
// vernier calibration of a port whose registers a simulated adapter's sideband keeps.
#include <gtest/gtest.h>

#include <vector>

#include "kor_ops_logic.h"
#include "private/vexa_i_internal.h"
#include "shared/vexa_ptp.h"
#include "test_vexa_bringup_fixture.h"

namespace {

using namespace vexatest;

TEST(VexaPtpAddresses, ModelPortAndQuadMapping) {
    vexa_hw hw = {};
    const struct {
        uint32_t mac;
        uint32_t model;
    } models[] = {{VEXA_MAC_1, 2}, {VEXA_MAC_2, 1}, {VEXA_MAC_3, 3}, {VEXA_MAC_4, 2}, {VEXA_MAC_6, 2}};
    // The loop leaves hw with the last row's MAC type, which is model 2, and the address checks
    // below rely on that model and on the port count of 20.
    for (const auto& m : models) {
        hw.mac_type = m.mac;
        vexa_ptp_pick_phy_model(&hw);
        EXPECT_EQ(hw.ptp_phy_model, m.model) << m.mac;
        EXPECT_EQ(hw.ptp_num_lports, 20);
        EXPECT_EQ(hw.ptp_ports_per_phy, 20);
    }

    // Eight ports share one destination, 2 + port / 8. Within such a group, ports 0 to 3 count up
    // from 0x80000 in steps of 0x2000, and ports 4 to 7 count down to 0x100000. Port 13 is number
    // 5 of its group: destination 3, address 0x100000 + 2 * 0x2000 = 0x104000.
    const struct {
        uint8_t port;
        uint8_t dest;
        uint32_t addr;
    } ports[] = {{0, 2, 0x80000}, {3, 2, 0x86000},   {4, 2, 0x106000}, {7, 2, 0x100000},
                 {8, 3, 0x80000}, {13, 3, 0x104000}, {16, 4, 0x80000}, {19, 4, 0x86000}};
    for (const auto& p : ports) {
        // Cleared for each row, so a result left from the row before cannot pass for this one.
        uint8_t dest = 0;
        uint32_t addr = 0;
        ASSERT_EQ(vexa_ptp_port_msg_addr(&hw, p.port, 0x408, &dest, &addr), VEXA_SUCCESS) << (int)p.port;
        EXPECT_EQ(dest, p.dest) << (int)p.port;
        EXPECT_EQ(addr, p.addr + 0x408) << (int)p.port;
    }
    uint8_t dest = 0;
    uint32_t addr = 0;
    EXPECT_EQ(vexa_ptp_port_msg_addr(&hw, 20, 0x408, &dest, &addr), VEXA_ERR_PARAM);

    // Even quads sit at 0x94000 and odd ones at 0x114000, plus the register offset. The
    // destination is 2 + quad / 2 only when switchMode is 1 and qrkm is 0: quad 3 gives 3, quad 4
    // gives 4. In the other rows it stays 2, whatever the quad.
    const struct {
        uint8_t switchMode, qrkm, quad, dest;
        uint32_t addr;
    } quads[] = {{0, 0, 1, 2, 0x114618}, {0, 0, 4, 2, 0x94618}, {1, 0, 1, 2, 0x114618}, {1, 0, 2, 3, 0x94618},
                 {1, 0, 3, 3, 0x114618}, {1, 0, 4, 4, 0x94618}, {1, 1, 4, 2, 0x94618}};
    for (const auto& q : quads) {
        hw.switch_mode = q.switchMode;
        hw.qrkm_mode = q.qrkm;
        ASSERT_EQ(vexa_ptp_quad_msg_addr(&hw, q.quad, 0x618, &dest, &addr), VEXA_SUCCESS);
        EXPECT_EQ(dest, q.dest) << (int)q.quad << " switch " << (int)q.switchMode;
        EXPECT_EQ(addr, q.addr) << (int)q.quad;
    }
    // Twenty ports in groups of four make quads 0 to 4, so 5 is the first one refused.
    EXPECT_EQ(vexa_ptp_quad_msg_addr(&hw, 5, 0x618, &dest, &addr), VEXA_ERR_PARAM);
}

TEST(VexaPtpAddresses, TimerCommandValues) {
    vexa_hw hw = {};
    // Indexed by command number. Commands 4 and 5 share the source value 0x80 but differ on the
    // port side, 7 against 0, so the two tables cannot be derived from each other.
    const uint32_t source[] = {0x01, 0x02, 0x04, 0x0C, 0x80, 0x80, 0x00};
    const uint32_t port[] = {1, 2, 3, 5, 7, 0, 0};
    for (uint8_t timer = 0; timer < 2; ++timer) {
        hw.func_caps.ts_func_info.tmr_index_owned = timer;
        for (uint32_t cmd = 0; cmd < 7; ++cmd) {
            // The index of the owned timer goes in bit 8 of the source command and in bit 3 of the
            // port command. Command 3 on timer 1 gives 0x0C | 0x100 = 0x10C and 5 | 8 = 0xD. The
            // shift binds tighter than the OR.
            EXPECT_EQ(vexa_ptp_src_cmd_value(&hw, cmd), source[cmd] | (uint32_t)timer << 8) << cmd;
            EXPECT_EQ(vexa_ptp_port_cmd_value(&hw, cmd), port[cmd] | (uint32_t)timer << 3) << cmd;
        }
    }
    // Without a model, the model-dependent operations are not supported.
    uint64_t v = 0;
    // This hw was zeroed and no model was picked for it, so these calls are refused before they
    // would need an adapter behind it.
    EXPECT_EQ(vexa_ptp_set_time(&hw, 1, true), VEXA_ERR_NOT_SUPPORTED);
    EXPECT_EQ(vexa_ptp_shift_time(&hw, 1, true), VEXA_ERR_NOT_SUPPORTED);
    EXPECT_EQ(vexa_ptp_get_tstamp(&hw, 0, 0, &v), VEXA_ERR_NOT_SUPPORTED);
    EXPECT_EQ(vexa_ptp_issue_tmr_cmd(&hw, VEXA_PTP_READ_TIME, true), VEXA_ERR_NOT_SUPPORTED);
}

TEST(VexaPtpAddresses, ExtendingATimestampTakesTheNearestTime) {
    const uint64_t base = 0x1234ull << 32;
    // The time stamp carries the low 32 bits of the time above eight fraction bits, which are
    // dropped: 900 << 8 | 0x7F is 900. The upper half comes from phc, corrected by one when the
    // low word wrapped in between. At base + 5, a stamp of 0xFFFFFFF0 lies 0x15 back, at base -
    // 0x10, and not almost 2^32 ahead.
    const struct {
        uint64_t phc, ts, expected;
    } cases[] = {
        {base + 1000, (uint64_t)1000 << 8, base + 1000},
        {base + 1000, (uint64_t)900 << 8 | 0x7F, base + 900},
        {base + 5, (uint64_t)0xFFFFFFF0 << 8, base - 0x10},  // just before a wrap of the low word
        {base - 5, (uint64_t)3 << 8, base + 3},              // just after one
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vexa_ptp_extend_tstamp(c.phc, c.ts), c.expected);
    }
}

// Model 2 port registers on a simulated adapter, whose sideband keeps what is written.
class VexaPtpPorts : public VexaHost {
protected:
    void SetUp() override {
        VexaHost::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({RingFunction(0xAF, 0)}));
        ASSERT_EQ(KorInitializeAdapter(Location(0xAF, 0), nullptr, &handle_, kUpdateFlags), KOR_SUCCESS);
        // Held for the whole test, since the helpers below reach the port registers through the
        // adapter without taking the queue themselves. TearDown gives it back.
        ASSERT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
        hw_ = &_KorVexaGetContext(handle_)->Hw;
        // A MAC type of the per-port PHY that has no sideband queue of its own.
        savedMacType_ = hw_->mac_type;
        hw_->mac_type = VEXA_MAC_1;
        // Has to follow the change of the MAC type, as the model is derived from it; the model
        // picked during initialization belongs to the adapter's own type.
        vexa_ptp_pick_phy_model(hw_);
        // Ports 0 and 1 are enabled. Operations that go over all ports use this mask, which is why
        // port 2 can serve as the one left alone.
        hw_->ena_lports = 0x3;
    }
    void TearDown() override {
        if (handle_ != nullptr) {
            // The adapter's own MAC type goes back first, so that releasing the queue and the
            // adapter runs with the type they were set up with.
            hw_->mac_type = savedMacType_;
            _KorVexaReleaseToolsAq(handle_);
            EXPECT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
        }
        VexaHost::TearDown();
    }
    // A failed read is recorded as a test failure and the helper still returns a value, 0 if the
    // read stored nothing. A check for 0 therefore means something only together with that record.
    uint32_t Reg(uint8_t port, uint16_t reg) {
        uint32_t v = 0;
        EXPECT_EQ(vexa_ptp_read_port_reg(hw_, port, reg, &v, true), VEXA_SUCCESS);
        return v;
    }
    // Works for 64-bit registers only; a 40-bit one such as VEXA_P_TIMETUS is refused with
    // VEXA_ERR_PARAM and has to be read in two halves or through the increment's own function.
    uint64_t Reg64(uint8_t port, uint16_t reg) {
        uint64_t v = 0;
        EXPECT_EQ(vexa_ptp_read_port_reg64(hw_, port, reg, &v), VEXA_SUCCESS);
        return v;
    }
    KOR_ADAPTER_HANDLE handle_ = nullptr;
    vexa_hw* hw_ = nullptr;
    uint32_t savedMacType_ = 0;
};

TEST_F(VexaPtpPorts, WideRegistersAreCheckedAndSplit) {
    // A 40-bit value is split after its low eight bits, not after 32: 0x12345678AB puts 0xAB in
    // the first register and 0x12345678 in the one four bytes above.
    EXPECT_EQ(vexa_ptp_write_port_reg40(hw_, 1, VEXA_P_TIMETUS, 0x12345678ABull), VEXA_SUCCESS);
    EXPECT_EQ(Reg(1, 0x410), 0xABu);
    EXPECT_EQ(Reg(1, 0x414), 0x12345678u);
    uint64_t incval = 0;
    ASSERT_EQ(vexa_ptp_read_incval_model2(hw_, 1, &incval), VEXA_SUCCESS);
    EXPECT_EQ(incval, 0x12345678ABull);
    uint64_t v = 0;
    // The two layouts split a value at different places, so access with the wrong width would
    // scramble it; both directions are refused by register.
    EXPECT_EQ(vexa_ptp_read_port_reg64(hw_, 1, VEXA_P_TIMETUS, &v), VEXA_ERR_PARAM) << "a 40-bit register";
    EXPECT_EQ(vexa_ptp_write_port_reg40(hw_, 1, VEXA_P_TX_TOTAL_OFFSET, 1), VEXA_ERR_PARAM) << "a 64-bit register";
    EXPECT_EQ(vexa_ptp_write_port_reg64(hw_, 1, VEXA_P_TX_TOTAL_OFFSET, 0x1122334455667788ull), VEXA_SUCCESS);
    EXPECT_EQ(Reg64(1, VEXA_P_TX_TOTAL_OFFSET), 0x1122334455667788ull);
    EXPECT_EQ(Reg(0, 0x440), 0u) << "another port's register";
}

// The calibration waits for a valid measurement, then writes the offsets the formulas give;
// the PMD correction follows the alignment and the cycle counts.
TEST_F(VexaPtpPorts, VernierCalibration) {
    const uint64_t incval = 0x1357924680ull;
    vexa_ptp_set_incval(hw_, incval, true);
    // The calibration computes from the increment in the source timer, so the expected values
    // below hold only if exactly this one is stored there.
    ASSERT_EQ(vexa_ptp_read_src_incval(hw_), incval);
    // The expected values repeat the integer divisions in the order of the formulas. Results are
    // compared exactly, and dividing in another order would truncate differently.
    const uint64_t p = vexa_ptp_clock_freq(0) * incval;
    const uint64_t v = p / 125;
    struct Case {
        uint32_t serdes;  // speed code | FEC << 3
        uint32_t align, cycles25, cycles50;
        int32_t speed;
        uint64_t extraRx;  // 0x4F0 term, for speeds 4..7
        int64_t pmd;       // the correction, signed as it is applied
    };
    // Speed 0 counts alignment 7 as 3 and 4 as 10, which fits (align + 6) % 10 with 10 in place of
    // 0. With FEC code 2, alignment 10 counts as 50 while 17 and 30 count as they are, and the
    // cycle count adds 80 or 40. Each term has its own division, as a merged one could round
    // differently. Without FEC the correction is subtracted, with it added.
    const Case cases[] = {
        {0, 4, 0, 0, 0, 0, (int64_t)(v * 10 / 10000000) * -1},
        {0, 7, 0, 0, 0, 0, (int64_t)(v * 3 / 10000000) * -1},
        {1, 0, 0, 0, 1, 0, 0},
        {2, 65, 0, 0, 2, 0, 0},
        {3, 20, 0, 0, 4, 77, -(int64_t)(20 * v / 82500000)},
        {2 | 2 << 3, 10, 2, 0, 3, 0, (int64_t)(50 * v / 206250000 + 80 * v / 206250000)},
        {4 | 2 << 3, 30, 0, 1, 6, 9, (int64_t)(30 * v / 206250000 + 40 * v / 206250000)},
        {5 | 2 << 3, 17, 0, 0, 7, 5, (int64_t)(17 * v / 206250000)},
    };
    for (const Case& c : cases) {
        const uint8_t port = 1;
        ASSERT_EQ(vexa_ptp_write_port_reg(hw_, port, VEXA_P_SERDES, c.serdes, true), VEXA_SUCCESS);
        ASSERT_EQ(vexa_ptp_write_port_reg(hw_, port, VEXA_P_PMD_ALIGNMENT, c.align, true), VEXA_SUCCESS);
        ASSERT_EQ(vexa_ptp_write_port_reg(hw_, port, VEXA_P_RX_25G_RS_CYCLES, c.cycles25, true), VEXA_SUCCESS);
        ASSERT_EQ(vexa_ptp_write_port_reg(hw_, port, VEXA_P_RX_50G_RS_CYCLES, c.cycles50, true), VEXA_SUCCESS);
        ASSERT_EQ(vexa_ptp_write_port_reg64(hw_, port, VEXA_P_TX_OFFSET_LOW, 11), VEXA_SUCCESS);
        ASSERT_EQ(vexa_ptp_write_port_reg64(hw_, port, VEXA_P_TX_OFFSET_HIGH, 13), VEXA_SUCCESS);
        ASSERT_EQ(vexa_ptp_write_port_reg64(hw_, port, VEXA_P_RX_OFFSET_TERM, 1000), VEXA_SUCCESS);
        ASSERT_EQ(vexa_ptp_write_port_reg64(hw_, port, VEXA_P_RX_OFFSET_HIGH, c.extraRx), VEXA_SUCCESS);
        // The row before left the port marked as done, and a calibration of a finished port
        // returns success without computing. The marks have to go before this row's inputs can
        // count.
        ASSERT_EQ(vexa_ptp_clear_offset_ready(hw_), VEXA_SUCCESS);
        ASSERT_EQ(vexa_ptp_write_port_reg(hw_, port, VEXA_P_TX_OV_STATUS, 0, true), VEXA_SUCCESS);
        ASSERT_EQ(vexa_ptp_write_port_reg(hw_, port, VEXA_P_RX_OV_STATUS, 0, true), VEXA_SUCCESS);
        // Not ready is an answer to try again later, and it leaves the port unmarked; the same
        // call succeeds below once the status registers are set.
        EXPECT_EQ(vexa_ptp_calibrate_tx_offset(hw_, port), VEXA_ERR_NOT_READY) << "no valid measurement yet";
        EXPECT_EQ(vexa_ptp_calibrate_rx_offset(hw_, port), VEXA_ERR_NOT_READY);
        EXPECT_EQ(Reg(port, VEXA_P_TX_OR), 0u);

        int32_t speed = -1;
        ASSERT_EQ(vexa_ptp_read_link_speed(hw_, port, &speed, nullptr), VEXA_SUCCESS);
        // The speed index is not the register's speed code: code 2 alone is index 2, with FEC code
        // 2 it is index 3, and code 3 is index 4. The constants table is read by index, so using
        // the code would pick a wrong row.
        EXPECT_EQ(speed, c.speed);
        const vexa_ptp_speed_consts& k = VEXA_PTP_SPEED_CONSTS[speed];
        ASSERT_EQ(vexa_ptp_write_port_reg(hw_, port, VEXA_P_TX_OV_STATUS, 1, true), VEXA_SUCCESS);
        ASSERT_EQ(vexa_ptp_write_port_reg(hw_, port, VEXA_P_RX_OV_STATUS, 1, true), VEXA_SUCCESS);
        ASSERT_EQ(vexa_ptp_calibrate_tx_offset(hw_, port), VEXA_SUCCESS);
        ASSERT_EQ(vexa_ptp_calibrate_rx_offset(hw_, port), VEXA_SUCCESS);
        // The low and high terms are 11 and 13 so that the sum tells which register was read: the
        // low one up to speed 5, the high one from 6 on.
        const uint64_t tx = k.tx_fixed_delay * (p / 10000) / 10000000 + (speed < 6 ? 11 : 13);
        const uint64_t rx = k.rx_fixed_delay * (p / 10000) / 10000000 + 1000 + (speed >= 4 ? c.extraRx : 0);
        EXPECT_EQ(Reg64(port, VEXA_P_TX_TOTAL_OFFSET), tx) << "speed " << speed;
        // The cast makes a negative correction wrap modulo 2^64, so the unsigned addition
        // subtracts it, as the register arithmetic does.
        EXPECT_EQ(Reg64(port, VEXA_P_RX_TOTAL_OFFSET), rx + (uint64_t)c.pmd) << "speed " << speed;
        EXPECT_EQ(Reg(port, VEXA_P_TX_OR), 1u);
        EXPECT_EQ(Reg(port, VEXA_P_RX_OR), 1u);
        // Once done, a second calibration changes nothing.
        ASSERT_EQ(vexa_ptp_write_port_reg64(hw_, port, VEXA_P_TX_TOTAL_OFFSET, 5), VEXA_SUCCESS);
        EXPECT_EQ(vexa_ptp_calibrate_tx_offset(hw_, port), VEXA_SUCCESS);
        EXPECT_EQ(Reg64(port, VEXA_P_TX_TOTAL_OFFSET), 5u);
    }
    // The rows above go up to speed code 5; 6 is the first that maps to no speed.
    ASSERT_EQ(vexa_ptp_write_port_reg(hw_, 1, VEXA_P_SERDES, 6, true), VEXA_SUCCESS);
    int32_t speed = 0;
    EXPECT_EQ(vexa_ptp_read_link_speed(hw_, 1, &speed, nullptr), VEXA_ERR_OUT_OF_RANGE);
}

// A port brought up in bypass gets its clock counts, increment and fixed offsets from the
// formulas, starts with its clock enabled, and leaves the PTP semaphore free; brought down
// with a soft reset it stops and forgets its offsets.
TEST_F(VexaPtpPorts, BringUpAndDownOfAPort) {
    const uint64_t incval = 0x1357924680ull;
    ASSERT_EQ(vexa_ptp_start_phc(hw_), VEXA_SUCCESS);
    EXPECT_EQ(Reg(0, VEXA_P_WL), VEXA_P_WL_LENGTH);
    EXPECT_EQ(Reg(1, VEXA_P_WL), VEXA_P_WL_LENGTH);
    EXPECT_EQ(Reg(2, VEXA_P_WL), 0u) << "not an enabled port";
    // The increment and the link speed have to be in place before the bring-up, which derives the
    // port's clock counts and offsets from both.
    ASSERT_EQ(vexa_ptp_set_incval(hw_, incval, true), VEXA_SUCCESS);
    ASSERT_EQ(vexa_ptp_write_port_reg(hw_, 1, VEXA_P_SERDES, 2, true), VEXA_SUCCESS);  // 25G
    ASSERT_EQ(vexa_ptp_bring_up_port(hw_, 1, true), VEXA_SUCCESS);

    const uint64_t p = vexa_ptp_clock_freq(0) * incval;
    const vexa_ptp_speed_consts& k = VEXA_PTP_SPEED_CONSTS[VEXA_PTP_LNK_SPD_25G];
    EXPECT_EQ(Reg64(1, VEXA_P_UIX66_10G_40G), (p >> 8) * 640 / 390625000);
    EXPECT_EQ(Reg64(1, VEXA_P_UIX66_25G_100G), (p >> 8) * 256 / 390625000);
    const struct {
        uint16_t reg;
        uint64_t clock;
    } counts[] = {{VEXA_P_PAR_TX_TUS, k.tx_par_clk}, {VEXA_P_PCS_RX_TUS, k.rx_pcs_clk}, {VEXA_P_DESK_PAR_TX_TUS, 0}};
    for (const auto& c : counts) {
        // The counts use the 40-bit layout with the low eight bits in the first register and the
        // rest four bytes above. The cast is there because adding to a uint16_t yields an int.
        const uint64_t value = (uint64_t)Reg(1, (uint16_t)(c.reg + 4)) << 8 | (Reg(1, c.reg) & 0xFF);
        // A clock of 0 means this speed does not use the count; 0 is expected in the register, and
        // no division takes place.
        EXPECT_EQ(value, c.clock == 0 ? 0 : p / c.clock) << std::hex << c.reg;
    }
    uint64_t timetus = 0;
    ASSERT_EQ(vexa_ptp_read_incval_model2(hw_, 1, &timetus), VEXA_SUCCESS);
    EXPECT_EQ(timetus, incval);
    EXPECT_EQ(Reg(1, VEXA_P_PS), VEXA_P_PS_START | VEXA_P_PS_BYPASS | VEXA_P_PS_ENA_CLK);
    // In bypass only the fixed delay is written, with none of the measured terms that the vernier
    // calibration adds, so no valid measurement is needed.
    EXPECT_EQ(Reg64(1, VEXA_P_TX_TOTAL_OFFSET), p / 10000 * k.tx_fixed_delay / 10000000);
    EXPECT_EQ(Reg64(1, VEXA_P_RX_TOTAL_OFFSET), p / 10000 * k.rx_fixed_delay / 10000000);
    EXPECT_EQ(Reg(1, VEXA_P_TX_OR), 1u);
    EXPECT_EQ(Reg(1, VEXA_P_RX_OR), 1u);
    EXPECT_EQ(Reg(1, VEXA_P_TX_TMR_CMD), vexa_ptp_port_cmd_value(hw_, VEXA_PTP_READ_TIME))
        << "the capture after the sync came last";
    EXPECT_EQ(Reg(1, VEXA_P_RX_TMR_CMD), vexa_ptp_port_cmd_value(hw_, VEXA_PTP_READ_TIME) | VEXA_P_RX_TMR_CMD_EXTRA);
    // Port 0 is enabled too, but a command meant for one port must leave the others on the idle
    // command, or their timers would act on the same sync.
    EXPECT_EQ(Reg(0, VEXA_P_TX_TMR_CMD), vexa_ptp_port_cmd_value(hw_, VEXA_PTP_NOP)) << "the other port idled";
    ASSERT_TRUE(vexa_ptp_lock(hw_)) << "the semaphore was given back";
    // Released again at once, so that the second bring-up below finds the semaphore free.
    vexa_ptp_unlock(hw_);

    ASSERT_EQ(vexa_ptp_bring_down_port(hw_, 1, true), VEXA_SUCCESS);
    EXPECT_EQ(Reg(1, VEXA_P_PS), VEXA_P_PS_BYPASS | VEXA_P_PS_SFT_RESET);
    EXPECT_EQ(Reg(1, VEXA_P_TX_OR), 0u);
    EXPECT_EQ(Reg(1, VEXA_P_RX_OR), 0u);

    // Without bypass the port loads its offsets itself; a speed the port cannot report stops
    // the bring-up before the port starts.
    ASSERT_EQ(vexa_ptp_bring_up_port(hw_, 1, false), VEXA_SUCCESS);
    // Compared as a whole, so it also shows that the soft reset bit from the bring-down is gone.
    EXPECT_EQ(Reg(1, VEXA_P_PS), VEXA_P_PS_START | VEXA_P_PS_ENA_CLK | VEXA_P_PS_LOAD_OFFSET | VEXA_P_PS_BYPASS);
    ASSERT_EQ(vexa_ptp_write_port_reg(hw_, 0, VEXA_P_SERDES, 7, true), VEXA_SUCCESS);
    EXPECT_EQ(vexa_ptp_bring_up_port(hw_, 0, true), VEXA_ERR_OUT_OF_RANGE);
    // Only the start bit is looked at, since the refused bring-up may have touched other bits;
    // what counts is that the port does not run with offsets for an unknown speed.
    EXPECT_EQ(Reg(0, VEXA_P_PS) & VEXA_P_PS_START, 0u);
}

}  // namespace
