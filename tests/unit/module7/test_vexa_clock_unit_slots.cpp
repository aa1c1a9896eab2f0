// The clock-unit operations of the module on a simulated board with a CGU and the SMA
// connectors' GPIO expander: SMA settings through the expander, recovered clock outputs, the
// CGU's records, input and output configuration round trips, reference priorities and the
// DPLL status, and the GNSS presence the expander reports.
#include <gtest/gtest.h>

#include <cstring>

#include "kor_ops_logic.h"
#include "private/vexa_i_clock_unit.h"
#include "private/vexa_i_internal.h"
#include "shared/vexa_cgu.h"
#include "shared/vexa_ptp_sma.h"
#include "test_vexa_timing_board.h"

namespace {

using namespace vexatest;

// Opening the board is left to Open rather than SetUp, because a test must be able to choose the
// board's knobs before the simulated adapter starts.
class VexaClockUnitSlots : public VexaTimingBoard {
protected:
    // The defaults describe a board with the expander and clock unit 0x24. Entries of extra are
    // assigned over them, so {"netlist_gpio_expander", 0} replaces the 1 and leaves the clock unit
    // in place. Callers wrap the call in ASSERT_NO_FATAL_FAILURE, since a fatal failure in a
    // helper returns from the helper but not from the test.
    void Open(const std::map<std::string, int64_t>& extra = {}) {
        std::map<std::string, int64_t> board = {{"netlist_gpio_expander", 1}, {"netlist_clock_unit", 0x24}};
        for (const auto& [knob, value] : extra) {
            board[knob] = value;
        }
        OpenBoard(board);
    }
};

TEST_F(VexaClockUnitSlots, SmaSettingsRoundTripThroughTheExpander) {
    ASSERT_NO_FATAL_FAILURE(Open());
    KOR_VEXA_SMA_CONFIGURATION got = {};
    ASSERT_EQ(ops_->GetSmaConfiguration(handle_, &got), KOR_SUCCESS);
    EXPECT_EQ(got.Sma1, 3u) << "pins high at power-on: pattern 0";
    EXPECT_EQ(got.Sma2, KOR_VEXA_SMA_INVALID) << "pattern 0 is no SMA2 setting";
    // Writing every pair and reading it back shows that neither connector's setting disturbs the
    // other. The loops end on the pair 3 and 4, which the checks after the refused settings rely
    // on.
    for (uint32_t sma1 = 0; sma1 <= KOR_VEXA_SMA1_MAX; ++sma1) {
        for (uint32_t sma2 = 0; sma2 <= KOR_VEXA_SMA2_MAX; ++sma2) {
            const KOR_VEXA_SMA_CONFIGURATION set = {sma1, sma2};
            ASSERT_EQ(ops_->SetSmaConfiguration(handle_, &set), KOR_SUCCESS);
            ASSERT_EQ(ops_->GetSmaConfiguration(handle_, &got), KOR_SUCCESS);
            EXPECT_EQ(got.Sma1, sma1);
            EXPECT_EQ(got.Sma2, sma2);
        }
    }
    // Each pair has one value just past its maximum and one valid value, so the two range checks
    // are tested separately.
    const KOR_VEXA_SMA_CONFIGURATION bad[] = {{4, 0}, {0, 5}};
    for (const auto& b : bad) {
        EXPECT_EQ(ops_->SetSmaConfiguration(handle_, &b), KOR_INVALID_PARAMETER);
    }
    ASSERT_EQ(ops_->GetSmaConfiguration(handle_, &got), KOR_SUCCESS);
    EXPECT_EQ(got.Sma1, 3u) << "a refused setting changes nothing";
    EXPECT_EQ(got.Sma2, 4u);
    // The set kept the expander's I/O map bits 2:0 only.
    vexa_hw* hw = &_KorVexaGetContext(handle_)->Hw;
    // The shared code is called directly here, so the test takes the tools admin queue itself. The
    // checks up to the release are EXPECTs, which do not return, so a failed read still reaches
    // the release.
    ASSERT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
    uint8_t map = 0;
    EXPECT_EQ(vexa_read_expander_reg(hw, VEXA_EXPANDER_REG_IO_MAP, &map), VEXA_SUCCESS);
    EXPECT_EQ(map, 0x07);
    _KorVexaReleaseToolsAq(handle_);
    EXPECT_EQ(ops_->GetSmaConfiguration(handle_, nullptr), KOR_INVALID_PARAMETER);
}

TEST_F(VexaClockUnitSlots, ABoardWithoutTheExpanderFailsTheSmaOperations) {
    ASSERT_NO_FATAL_FAILURE(Open({{"netlist_gpio_expander", 0}}));
    KOR_VEXA_SMA_CONFIGURATION got = {};
    EXPECT_EQ(ops_->GetSmaConfiguration(handle_, &got), KOR_AQ_COMMAND_FAILED);
    const KOR_VEXA_SMA_CONFIGURATION set = {1, 1};
    EXPECT_EQ(ops_->SetSmaConfiguration(handle_, &set), KOR_AQ_COMMAND_FAILED);
}

TEST_F(VexaClockUnitSlots, CguRecordsAndConfigurationRoundTrips) {
    ASSERT_NO_FATAL_FAILURE(Open());
    uint8_t abilities[KOR_VEXA_CGU_ABILITIES_SIZE] = {};
    ASSERT_EQ(ops_->GetCguAbilities(handle_, abilities), KOR_SUCCESS);
    // 0x24 is the value Open gave the netlist_clock_unit knob, so the part number comes from the
    // board's description.
    EXPECT_EQ(abilities[20], 0x24) << "the part number";
    KOR_VEXA_CGU_INFO info = {};
    ASSERT_EQ(ops_->GetCguInfo(handle_, &info), KOR_SUCCESS);
    EXPECT_EQ(info.Id, 0x24u);
    EXPECT_EQ(info.ConfigVersion, 0x04030201u) << "byte-swapped";
    EXPECT_EQ(info.FirmwareVersion, 0x00050007u);

    KOR_VEXA_CGU_INPUT_CONFIG in = {};
    in.Frequency = 10000000;
    // A negative delay shows that the sign survives the trip through the command and back.
    in.PhaseDelay = -1234;
    in.Flags2[0] = 1;
    in.Flags2[1] = 1;
    ASSERT_EQ(ops_->SetCguInputConfig(handle_, 6, &in), KOR_SUCCESS);
    KOR_VEXA_CGU_INPUT_CONFIG inGot = {};
    ASSERT_EQ(ops_->GetCguInputConfig(handle_, 6, &inGot), KOR_SUCCESS);
    EXPECT_EQ(inGot.Frequency, 10000000u);
    EXPECT_EQ(inGot.PhaseDelay, -1234);
    EXPECT_EQ(inGot.Flags2[0], 1);
    EXPECT_EQ(inGot.Flags2[1], 1);
    // Inputs count from 0, so index 10 is one past the last, 9. The firmware refuses it, which
    // gives a failed command and not an invalid parameter.
    EXPECT_EQ(ops_->GetCguInputConfig(handle_, 10, &inGot), KOR_AQ_COMMAND_FAILED) << "no input 10";

    KOR_VEXA_CGU_OUTPUT_CONFIG out = {};
    out.Flags[0] = 1;
    out.Source = 6;
    out.Frequency = 25000000;
    out.PhaseDelay = 777;
    ASSERT_EQ(ops_->SetCguOutputConfig(handle_, 3, &out), KOR_SUCCESS);
    KOR_VEXA_CGU_OUTPUT_CONFIG outGot = {};
    ASSERT_EQ(ops_->GetCguOutputConfig(handle_, 3, &outGot), KOR_SUCCESS);
    EXPECT_EQ(outGot.Flags[0], 1);
    EXPECT_EQ(outGot.Source, 6);
    EXPECT_EQ(outGot.Frequency, 25000000u);
    EXPECT_EQ(outGot.PhaseDelay, 777) << "the phase delay is the same word both ways";
    uint8_t exFlags = 0x04;  // the source only
    out.Source = 2;
    ASSERT_EQ(ops_->SetCguOutputConfigEx(handle_, 3, &out, &exFlags), KOR_SUCCESS);
    ASSERT_EQ(ops_->GetCguOutputConfig(handle_, 3, &outGot), KOR_SUCCESS);
    EXPECT_EQ(outGot.Source, 2);
    EXPECT_EQ(outGot.Frequency, 25000000u) << "not asked to change";

    ASSERT_EQ(ops_->SetCguReferencePriority(handle_, 1, 4, 9), KOR_SUCCESS);
    // Starting from 0 means that the 9 checked below must have been written by the call.
    uint32_t priority = 0;
    ASSERT_EQ(ops_->GetCguReferencePriority(handle_, 1, 4, &priority), KOR_SUCCESS);
    EXPECT_EQ(priority, 9u);
    EXPECT_EQ(ops_->GetCguReferencePriority(handle_, 1, 4, nullptr), KOR_INVALID_PARAMETER);

    ASSERT_EQ(ops_->SetPhyRecoveredClockOutput(handle_, 1, 1), KOR_SUCCESS);
    bool enabled = false;
    ASSERT_EQ(ops_->GetPhyRecoveredClockOutput(handle_, 1, &enabled), KOR_SUCCESS);
    EXPECT_TRUE(enabled);
    // The output is switched off again because enabled is still true from the last read: the false
    // that follows has to come from the device.
    ASSERT_EQ(ops_->SetPhyRecoveredClockOutput(handle_, 1, 0), KOR_SUCCESS);
    ASSERT_EQ(ops_->GetPhyRecoveredClockOutput(handle_, 1, &enabled), KOR_SUCCESS);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(ops_->SetPhyRecoveredClockOutput(handle_, 2, 1), KOR_AQ_COMMAND_FAILED) << "two outputs";
}

TEST_F(VexaClockUnitSlots, DpllStatusRecord) {
    ASSERT_NO_FATAL_FAILURE(Open());
    KOR_VEXA_DPLL_STATUS status = {};
    ASSERT_EQ(ops_->GetCguDpllStatus(handle_, 0, &status), KOR_SUCCESS);
    // The state the simulated DPLL starts in is not fixed here; the test asks only that it is one
    // of the defined values and not the 255 used for an unknown one.
    EXPECT_LE(status.State, 4u);
    EXPECT_EQ(ops_->GetCguDpllStatus(handle_, 2, &status), KOR_AQ_COMMAND_FAILED);

    // One raw status and the fields it must turn into. The conversion takes plain values, so the
    // table can hold combinations whatever state the simulated DPLL is in.
    struct Case {
        uint8_t reference;
        uint16_t state;
        int64_t offset;
        uint8_t mode;
        uint32_t expectState, expectMode, ref;
        int32_t whole;
        uint32_t fraction;
    };
    // The state is the top three bits of the word and the reference the five below: 0x4305 gives
    // state 2 and reference 3, while 0xA001 gives 5, which is unknown and becomes 255. Modes 10,
    // 11 and 15 become 0, 1 and 2, and 14 becomes 255. The offset is divided by 100000 for the
    // whole part, and the remainder by 100 for the fraction: 123456789 gives 1234 and 567. The
    // fraction is unsigned, so -12345678 gives -123 and 456.
    const Case cases[] = {
        {0x7F, 0x4305, -250, 10, 2, 0, 3, 0, 2},
        {0x01, 0xA001, 123456789, 11, 255, 1, 0, 1234, 567},
        {0x00, 0x2000, -12345678, 15, 1, 2, 0, -123, 456},
        {0x00, 0x8000, 0, 14, 4, 255, 0, 0, 0},
    };
    for (const Case& c : cases) {
        KOR_VEXA_DPLL_STATUS s = {};
        _KorVexaFillDpllStatus(c.reference, c.state, c.offset, c.mode, &s);
        EXPECT_EQ(s.State, c.expectState) << std::hex << c.state;
        EXPECT_EQ(s.Mode, c.expectMode);
        EXPECT_EQ(s.Reference, c.ref);
        EXPECT_EQ(s.PhaseOffsetWhole, c.whole) << c.offset;
        EXPECT_EQ(s.PhaseOffsetFraction, c.fraction) << c.offset;
        // The flag arrays hold one bit per element, lowest bit first: reference 0x7F has bit 6 set
        // and 0x01 does not.
        EXPECT_EQ(s.ReferenceFlags[6], c.reference >> 6 & 1);
        EXPECT_EQ(s.StateFlags[0], c.state & 1);
    }
}

TEST_F(VexaClockUnitSlots, GpsPresenceNeedsTheNetlistNodeAndTheExpanderBit) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // Set to true beforehand, so that the false below proves the call wrote its answer.
    bool present = true;
    ASSERT_EQ(ops_->IsGpsPresent(handle_, &present), KOR_SUCCESS);
    EXPECT_FALSE(present) << "no receiver in the netlist";
    EXPECT_EQ(ops_->IsGpsPresent(handle_, nullptr), KOR_INVALID_PARAMETER);
}

}  // namespace

namespace {

// The same pin number has different meanings on different parts: INT_PPS_OUT is pin 1 on 0x24 but
// pin 7 on 0x25. A pin past the part's last one and a part without a table both give "invalid",
// never a null pointer, so the result can be printed directly.
TEST(VexaCguNames, PinAndStateNames) {
    const struct {
        uint8_t part;
        uint32_t pin;
        const char* name;
    } pins[] = {{0x24, 1, "INT_PPS_OUT"}, {0x24, 9, "OCXO"},    {0x24, 10, "invalid"}, {0x25, 4, "EXT_CLK_SYNC"},
                {0x25, 7, "INT_PPS_OUT"}, {0x25, 8, "invalid"}, {0x26, 0, "invalid"}};
    for (const auto& p : pins) {
        EXPECT_STREQ(vexa_get_cgu_pin_name(p.part, p.pin), p.name) << (int)p.part << " pin " << p.pin;
    }
    EXPECT_STREQ(vexa_get_cgu_input_pin_name(10), "invalid");
    const char* states[] = {"invalid", "freerun", "locked", "locked_ho_acq", "holdover", "unknown"};
    // Index 5 lies past the last state and gives "unknown", which differs from the "invalid" of
    // state 0.
    for (uint32_t s = 0; s < 6; ++s) {
        EXPECT_STREQ(vexa_dpll_state_name(s), states[s]);
    }
}

// The DPLL state follows the lock bit; losing it leads to holdover only from a state that had
// acquired holdover.
TEST_F(VexaClockUnitSlots, DpllStateFollowsTheLockAndThePreviousState) {
    ASSERT_NO_FATAL_FAILURE(Open());
    vexa_hw* hw = &_KorVexaGetContext(handle_)->Hw;
    ASSERT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
    EXPECT_TRUE(vexa_find_cgu_part(hw));
    EXPECT_EQ(hw->cgu_part_number, 0x24);
    uint8_t pin = 0xFF;
    int64_t offset = 1;
    const uint8_t free1 = vexa_get_dpll_state(hw, 0, &pin, &offset, VEXA_DPLL_FREERUN);
    // Whether the DPLL is locked at this point is left open. Holdover is excluded, because the
    // previous state passed in is free-running.
    EXPECT_TRUE(free1 == VEXA_DPLL_FREERUN || free1 == VEXA_DPLL_LOCKED || free1 == VEXA_DPLL_LOCKED_HO_ACQ);
    // DPLL 2 does not exist, so the answer is invalid even though the previous state given was
    // locked.
    EXPECT_EQ(vexa_get_dpll_state(hw, 2, &pin, &offset, VEXA_DPLL_LOCKED), VEXA_DPLL_INVALID);
    // Free-running mode drops the lock: the previous state decides what follows.
    ASSERT_EQ(vexa_aq_set_dpll_config(hw, 0, 0x2, 0, 15), VEXA_SUCCESS);
    // The previous state is an argument, so all four cases can run against the same unlocked DPLL.
    // A plain lock that is lost falls back to free-running, because no holdover had been acquired.
    const struct {
        uint8_t previous, expected;
    } cases[] = {{VEXA_DPLL_LOCKED_HO_ACQ, VEXA_DPLL_HOLDOVER},
                 {VEXA_DPLL_HOLDOVER, VEXA_DPLL_HOLDOVER},
                 {VEXA_DPLL_LOCKED, VEXA_DPLL_FREERUN},
                 {VEXA_DPLL_FREERUN, VEXA_DPLL_FREERUN}};
    for (const auto& c : cases) {
        EXPECT_EQ(vexa_get_dpll_state(hw, 0, &pin, &offset, c.previous), c.expected) << (int)c.previous;
    }
    _KorVexaReleaseToolsAq(handle_);
}

}  // namespace
