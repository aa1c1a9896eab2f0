// The gqb and gqh generations on their simulated functions: EEPROM kind and size from the
// override, EEPROM control and the size word, the reset (through the control register on
// gqh, reported as not done where only the I/O-port window carries it), the PHY init script,
// initialisation, LEDs, cable length from the gains, the DSP and FFE states on link changes,
// the state accessors and gqh's transmit-FIFO workaround.
#include <gtest/gtest.h>

#include <vector>

#include "shared/gemlo_api.h"
#include "shared/gemlo_gqb.h"
#include "shared/gemlo_nvm.h"
#include "shared/gemlo_phy.h"
#include "shared/gemlo_registers.h"
#include "test_gemlo_fixture.h"
#include "test_gemlo_link_fixture.h"

namespace {

// Drives the shared routines against a simulated function and checks what they leave in its
// registers, in the PHY and in the `hw` record. Open starts the function, has the operations
// filled in and clears the access counts, so counts and logs hold just what the test itself
// causes. A test then adjusts `hw` before the call it checks: `hw.mac.type` to reach types the two
// device ids do not open as, or the PHY and link slots to fix what the hardware reports. These
// changes have to follow Open. Tests that open several functions in a row call Stop between them.
class GemloGqbTest : public gemlotest::GemloTest {
protected:
    void Open(uint16_t deviceId, bool toolDriver = false) {
        // An ASSERT in a helper returns from the helper alone, so callers wrap Open in
        // ASSERT_NO_FATAL_FAILURE; without that a test would run on with a function that failed to
        // start.
        ASSERT_NO_FATAL_FAILURE(Start({.deviceId = deviceId}, toolDriver));
        ASSERT_EQ(gemlo_setup_init_funcs(&hw, true), GEMLO_STATUS_SUCCESS);
        ResetCounts();
    }
    // PHY registers through the record's slots: the simulated PHY behind the paged scheme, or
    // a PHY of the test's own that keeps every register as written (the simulated one derives
    // its gain and idle-error registers from the wire).
    uint16_t Phy(uint32_t offset) {
        uint16_t v = 0;
        // EXPECT is used because gtest's ASSERT macros cannot return from a function with a
        // result. A failed read is still recorded, with the register offset in hex.
        EXPECT_EQ(hw.phy.ops.read_reg(&hw, offset, &v), GEMLO_STATUS_SUCCESS) << std::hex << offset;
        return v;
    }
    void SetPhy(uint32_t offset, uint16_t value) {
        EXPECT_EQ(hw.phy.ops.write_reg(&hw, offset, value), GEMLO_STATUS_SUCCESS) << std::hex << offset;
    }
    // gPhy is shared by all tests that use it, so it is emptied first. Just the read and write
    // slots change; the other PHY operations stay as Open left them and reach this PHY through
    // those two slots.
    void UseOwnPhy() {
        gemlolinktest::gPhy = {};
        hw.phy.ops.read_reg = gemlolinktest::FakePhyRead;
        hw.phy.ops.write_reg = gemlolinktest::FakePhyWrite;
    }
    // Writes one gain index per channel. The index sits from bit 7 upwards, so 10 is stored as
    // 0x0500 and 127 as 0x3F80.
    void SetGains(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
        const uint16_t gains[4] = {a, b, c, d};
        for (int i = 0; i < 4; i++) {
            SetPhy(GEMLO_GQB_GAIN_REGISTERS[i], (uint16_t)(gains[i] << 7));
        }
    }
};

// Stands in for `get_link_up_info`, so the speed the DSP code sees is fixed by the test and does
// not depend on the simulated link.
int32_t LinkAt1000(gemlo_hw*, uint16_t* speed, uint16_t* duplex) {
    *speed = 1000;
    *duplex = 2;
    return GEMLO_STATUS_SUCCESS;
}

int32_t LinkAt100(gemlo_hw*, uint16_t* speed, uint16_t* duplex) {
    *speed = 100;
    *duplex = 2;
    return GEMLO_STATUS_SUCCESS;
}

TEST_F(GemloGqbTest, BothPartsOpenInBothModesWithTheirSpiEepromAndPhy) {
    struct Case {
        uint16_t id;
        uint16_t words;
        uint16_t addressBits;
        uint16_t page;
    };
    const Case cases[] = {{0x1076, 256, 8, 8}, {0x1075, 1024, 16, 32}};
    for (bool toolDriver : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << c.id << (toolDriver ? " tool driver" : " base driver"));
            ASSERT_NO_FATAL_FAILURE(Open(c.id, toolDriver));
            EXPECT_EQ(hw.nvm.type, GEMLO_NVM_EEPROM_SPI);
            EXPECT_EQ(hw.nvm.word_size, c.words);
            EXPECT_EQ(hw.nvm.address_bits, c.addressBits);
            EXPECT_EQ(hw.nvm.page_size, c.page);
            EXPECT_EQ(hw.nvm.opcode_bits, 8);
            EXPECT_EQ(hw.phy.type, GEMLO_PHY_YQP_FIRST);
            EXPECT_EQ(hw.phy.id, GEMLO_GQB_PHY_ID);
            EXPECT_EQ(hw.phy.media_type, GEMLO_MEDIA_COPPER);
            EXPECT_EQ(hw.mac.mng_firmware_present, 1);
            std::vector<uint16_t> words(hw.nvm.word_size);
            ASSERT_EQ(gemlo_read_nvm(&hw, 0, hw.nvm.word_size, words.data()), GEMLO_STATUS_SUCCESS);
            // A step of 37 has no common factor with the page sizes 8 and 32, so the samples fall
            // at varying offsets within a page: 7 samples of 256 words, 28 of 1024.
            for (uint32_t i = 0; i < words.size(); i += 37) {
                EXPECT_EQ(words[i], EepromWord(i)) << i;
            }
            EXPECT_EQ(gemlo_validate_nvm_checksum(&hw), GEMLO_STATUS_SUCCESS);
            Stop();
        }
    }
}

TEST_F(GemloGqbTest, EepromKindAndSizeFromOverrideControlAndSizeWord) {
    struct Case {
        uint16_t id;
        uint32_t override;
        uint16_t sizeWord;  // word 0x12
        gemlo_nvm_type type;
        uint16_t addressBits;
        uint16_t page;
        uint16_t words;
    };
    // For SPI the size comes from bit 10 of the size word upwards, as 128 shifted left by that
    // field: 0x0400 gives 1 and 256 words, 0x0C00 gives 3 and 1024, 0x1800 gives 6 and 8192. Zero
    // is the exception, with 64 and not 128. The Microwire rows show the size word being ignored:
    // 0x0400 and 0x0C00 go with 64 and 256 words there.
    const Case cases[] = {
        {0x1076, 1, 0x0400, GEMLO_NVM_EEPROM_SPI, 8, 8, 256},
        {0x1076, 1, 0x0000, GEMLO_NVM_EEPROM_SPI, 8, 8, 64},  // no size: 64 words
        {0x1075, 2, 0x0C00, GEMLO_NVM_EEPROM_SPI, 16, 32, 1024},
        {0x1075, 0, 0x1800, GEMLO_NVM_EEPROM_SPI, 16, 32, 8192},
        {0x1076, 3, 0x0400, GEMLO_NVM_EEPROM_MICROWIRE, 6, 0, 64},   // control bit 10 clear
        {0x1075, 4, 0x0C00, GEMLO_NVM_EEPROM_MICROWIRE, 8, 0, 256},  // control bit 10 set
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Start({.deviceId = c.id}));
        // The size word and the override are inputs of the parameter set-up, so both must be in
        // place before it runs. That is why this test uses Start and calls the NVM routine
        // directly instead of going through Open.
        SetEepromWord(0x12, c.sizeWord);
        hw.nvm.override = c.override;
        hw.nvm.page_size = 0;
        ASSERT_EQ(gemlo_init_nvm_params_gqb(&hw), GEMLO_STATUS_SUCCESS);
        SCOPED_TRACE(testing::Message() << std::hex << c.id << " override " << c.override);
        EXPECT_EQ(hw.nvm.type, c.type);
        EXPECT_EQ(hw.nvm.address_bits, c.addressBits);
        EXPECT_EQ(hw.nvm.page_size, c.page);
        EXPECT_EQ(hw.nvm.word_size, c.words);
        EXPECT_EQ(hw.nvm.clock_delay_us, c.type == GEMLO_NVM_EEPROM_SPI ? 1 : 50);
        EXPECT_EQ(hw.nvm.ops.read, c.type == GEMLO_NVM_EEPROM_SPI ? gemlo_read_nvm_spi : gemlo_read_nvm_microwire);
        Stop();
    }
}

TEST_F(GemloGqbTest, ResetByTypeAndTheIoWindowCase) {
    // gqh (type 12): the control register carries the reset.
    ASSERT_NO_FATAL_FAILURE(Open(0x1075));
    // MANC bit 13 is set so that its clearing shows, and the receive address gets a marker that a
    // real reset replaces. The non-zero FIFO head checks that the software copy goes back to 0
    // together with the hardware.
    SetReg(GEMLO_MANC, 0x00002001);
    SetReg(GEMLO_RAL_BASE, 0x11111111);
    hw.dev_spec.gqb.tx_fifo_head = 512;
    uint64_t before = NowUs();
    ASSERT_EQ(gemlo_reset_hw(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_GE(NowUs() - before, 30000u);
    EXPECT_NE(Reg(GEMLO_RAL_BASE), 0x11111111u);
    EXPECT_EQ(Reg(GEMLO_MANC) & 0x00002000u, 0u);
    EXPECT_EQ(counts().writesOf[GEMLO_MANC], 1u);
    EXPECT_EQ(hw.dev_spec.gqb.tx_fifo_head, 0u);
    Stop();
    // gqb (type 10): only the I/O-port window carries it: not reset, and reported.
    ASSERT_NO_FATAL_FAILURE(Open(0x1076));
    SetReg(GEMLO_RAL_BASE, 0x11111111);
    // Logging the control register proves that the routine does not fall back to writing the reset
    // bit there: the log stays empty and the marker survives.
    counts().logged = GEMLO_CTRL;
    EXPECT_EQ(gemlo_reset_hw(&hw), GEMLO_STATUS_IO_RESET_UNREACHED);
    EXPECT_TRUE(counts().log.empty());
    EXPECT_EQ(Reg(GEMLO_RAL_BASE), 0x11111111u);
    Stop();
    // Type 11: the PHY is reset first and the LED mode set after.
    ASSERT_NO_FATAL_FAILURE(Open(0x1075));
    hw.mac.type = 11;
    SetReg(GEMLO_LEDCTL, 0x00000F0F);
    counts().logged = GEMLO_CTRL;
    ASSERT_EQ(gemlo_reset_hw(&hw), GEMLO_STATUS_SUCCESS);
    // The log keeps the order of the writes: bit 31, the PHY reset, has to come in the first and
    // the MAC reset bit in the second.
    ASSERT_EQ(counts().log.size(), 2u);
    EXPECT_NE(counts().log[0] & 0x80000000u, 0u);
    EXPECT_NE(counts().log[1] & GEMLO_CTRL_RST, 0u);
    // The mask picks two four-bit LED fields: bits 8 to 11 must read 3 and bits 24 to 27 must read
    // 7. The other bits are not compared.
    EXPECT_EQ(Reg(GEMLO_LEDCTL) & 0x0F000F00u, 0x07000300u);
}

TEST_F(GemloGqbTest, InitScriptByStepping) {
    struct Case {
        gemlo_mac_type type;
        bool enabled;
        uint16_t trim;     // 0x20D0 before
        uint16_t trimmed;  // 0x20DC after (type 11 only; 0: untouched)
    };
    // The two trim values take different adjustments: 0x1F50 drops by 0x90 to 0x1EC0, while 0x0F40
    // drops by 0x500 to 0x0A40. The last row has the script switched off and expects no writes.
    const Case cases[] = {
        {9, true, 0, 0}, {10, true, 0, 0}, {11, true, 0x1F50, 0x1EC0}, {11, true, 0x0F40, 0x0A40}, {9, false, 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Open(0x1075));
        hw.mac.type = c.type;
        gemlo_init_script_state_gqb(&hw, c.enabled);
        SetPhy(GEMLO_GQB_PHY_TEST, 0x0042);
        SetPhy(0x20D0, c.trim);
        SCOPED_TRACE(testing::Message() << "type " << c.type << " " << std::hex << c.trim);
        ASSERT_EQ(gemlo_phy_init_script_gqb(&hw), GEMLO_STATUS_SUCCESS);
        // Types 9 and 11 share one register sequence, recognised by 0x1F71 and 0x2010, and type 10
        // has another, recognised by 0x1F73. Checking all three registers in every row also shows
        // that the wrong sequence did not run.
        const bool first = c.enabled && (c.type == 9 || c.type == 11);
        EXPECT_EQ(Phy(0x1F71), first ? 0xBD21 : 0);
        EXPECT_EQ(Phy(0x2010), first ? 0x0008 : 0);
        EXPECT_EQ(Phy(0x1F73), c.enabled && !first ? 0x0099 : 0);
        EXPECT_EQ(Phy(GEMLO_GQB_PHY_TEST), 0x0042);  // restored
        EXPECT_EQ(Phy(0x20DC), c.trimmed);
        EXPECT_EQ(Phy(0x20DE), c.trimmed != 0 ? 2 : 0);
        Stop();
    }
}

TEST_F(GemloGqbTest, InitialisationReadsTheFifoSplitAndLedRegister) {
    ASSERT_NO_FATAL_FAILURE(Open(0x1076));
    SetPhy(20, 0x0103);
    SetReg(GEMLO_MTA + 4 * 3, 0xFFFFFFFF);
    ASSERT_EQ(gemlo_init_hw(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.dev_spec.gqb.saved_led_reg, 0x0103);
    // The two values are scaled differently: the start is 0x30 << 7 = 0x1800, the size 0x10 * 1024
    // = 16384 bytes. TransmitFifoWrapWorkaround sets the same pair by hand.
    EXPECT_EQ(hw.dev_spec.gqb.tx_fifo_start, 0x0030u << 7);
    EXPECT_EQ(hw.dev_spec.gqb.tx_fifo_size, 0x0010u * 1024);
    EXPECT_EQ(Reg(GEMLO_MTA + 4 * 3), 0u);
    EXPECT_EQ(counts().readsOf[0x040BC], 1u);
    // LEDs: set-up clears the blink bit and saves the register, clean-up restores both.
    hw.mac.ledctl_mode1 = 0x11111111;
    hw.mac.ledctl_default = 0x22222222;
    SetPhy(20, 0x0103 | 0x0020);
    ASSERT_EQ(gemlo_setup_led(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Phy(20), 0x0103);
    EXPECT_EQ(Reg(GEMLO_LEDCTL), 0x11111111u);
    ASSERT_EQ(gemlo_cleanup_led(&hw), GEMLO_STATUS_SUCCESS);
    // Initialisation saved 0x0103, so getting 0x0123 back proves that set-up saved the register
    // afresh before clearing bit 5.
    EXPECT_EQ(Phy(20), 0x0103 | 0x0020);
    EXPECT_EQ(Reg(GEMLO_LEDCTL), 0x22222222u);
}

TEST_F(GemloGqbTest, CableLengthFromTheFourGains) {
    struct Case {
        uint16_t gains[4];
        int32_t status;
        uint16_t min, max, length;
    };
    // Below a sum of about 200 the smallest gain is dropped and three are averaged: 40, 50, 60 and
    // 49 make 199. The row with 210 averages all four. The range is the table length plus and
    // minus 10 m, with the minimum held at 0, and the length is its middle in whole metres: 5 m
    // gives 0 to 15, hence 7.
    const Case cases[] = {
        {{10, 10, 10, 10}, GEMLO_STATUS_SUCCESS, 0, 15, 7},           // index 10: 5 m
        {{126, 126, 126, 126}, GEMLO_STATUS_SUCCESS, 110, 130, 120},  // index 126: 120 m
        {{40, 50, 60, 49}, GEMLO_STATUS_SUCCESS, 40, 60, 50},         // (199 - 40) / 3 = 53: 50 m
        {{60, 50, 50, 50}, GEMLO_STATUS_SUCCESS, 40, 60, 50},         // 210 / 4 = 52: 50 m
        {{30, 20, 20, 20}, GEMLO_STATUS_SUCCESS, 0, 20, 10},          // (90 - 20) / 3 = 23: 10 m
        {{0, 10, 10, 10}, GEMLO_STATUS_PHY_ERROR, 0, 0, 0},
        {{10, 10, 127, 10}, GEMLO_STATUS_PHY_ERROR, 0, 0, 0},
    };
    ASSERT_NO_FATAL_FAILURE(Open(0x1076));
    UseOwnPhy();
    for (const Case& c : cases) {
        SetGains(c.gains[0], c.gains[1], c.gains[2], c.gains[3]);
        // Zeroed before each call, so the two failing rows also show that an error leaves the
        // three lengths unwritten.
        hw.phy.cable_length_min = hw.phy.cable_length_max = hw.phy.cable_length = 0;
        EXPECT_EQ(gemlo_get_cable_length(&hw), c.status) << c.gains[0] << "," << c.gains[2];
        EXPECT_EQ(hw.phy.cable_length_min, c.min);
        EXPECT_EQ(hw.phy.cable_length_max, c.max);
        EXPECT_EQ(hw.phy.cable_length, c.length);
    }
    // The runs of the table end where they should.
    const std::pair<uint32_t, uint16_t> edges[] = {{0, 5},   {16, 5},   {17, 10},   {64, 60},
                                                   {65, 70}, {99, 100}, {100, 110}, {127, 120}};
    // The pairs sit on both sides of the steps, such as 16 and 17. Indexes 0 and 127 have table
    // entries although the same values are refused as gains above.
    for (const auto& [index, metres] : edges) {
        EXPECT_EQ(gemlo_gqb_cable_length_of_index(index), metres) << index;
    }
}

TEST_F(GemloGqbTest, DspAndFfeStatesFollowLinkChanges) {
    struct Case {
        uint16_t gains;       // all four
        uint16_t idleErrors;  // register 10
        uint32_t dspAfter;
        uint32_t ffeAfter;
    };
    // Minimum cable length 49 or less: the idle-error count; 50 or more: the DSP registers.
    const Case cases[] = {
        {10, 0, GEMLO_GQB_DSP_ENABLED, GEMLO_GQB_FFE_ENABLED},
        {10, 2, GEMLO_GQB_DSP_ENABLED, GEMLO_GQB_FFE_ACTIVE},
        {60, 2, GEMLO_GQB_DSP_ACTIVATED, GEMLO_GQB_FFE_ENABLED},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Open(0x1076));
        UseOwnPhy();
        hw.mac.ops.get_link_up_info = LinkAt1000;
        hw.dev_spec.gqb.dsp_config_state = GEMLO_GQB_DSP_ENABLED;
        hw.dev_spec.gqb.ffe_config_state = GEMLO_GQB_FFE_ENABLED;
        SetGains(c.gains, c.gains, c.gains, c.gains);
        SetPhy(10, c.idleErrors);
        for (uint32_t reg : GEMLO_GQB_DSP_REGISTERS) {
            // Bits 14 and 15 start set so that each step shows: activation clears both, giving
            // 0x0123, and link down sets bit 15 alone, giving 0x8123. A register still at 0xC123
            // was not changed.
            SetPhy(reg, 0xC123);
        }
        SCOPED_TRACE(testing::Message() << "gains " << c.gains << " idle " << c.idleErrors);
        const uint64_t before = NowUs();
        ASSERT_EQ(gemlo_config_dsp_after_link_change_gqb(&hw, true), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(hw.dev_spec.gqb.dsp_config_state, c.dspAfter);
        EXPECT_EQ(hw.dev_spec.gqb.ffe_config_state, c.ffeAfter);
        const bool dsp = c.dspAfter == GEMLO_GQB_DSP_ACTIVATED;
        for (uint32_t reg : GEMLO_GQB_DSP_REGISTERS) {
            EXPECT_EQ(Phy(reg), dsp ? 0x0123 : 0xC123);
        }
        // The own PHY starts out all zero, so 0 here means that the FFE register was never
        // written.
        EXPECT_EQ(Phy(GEMLO_GQB_FFE), c.ffeAfter == GEMLO_GQB_FFE_ACTIVE ? 0x0069 : 0);
        if (!dsp && c.idleErrors == 0) {
            EXPECT_GE(NowUs() - before, 20000u);  // 20 polls of 1 ms
        }
        // Link down takes both back.
        SetPhy(GEMLO_GQB_PHY_TEST, 0x0007);
        ASSERT_EQ(gemlo_config_dsp_after_link_change_gqb(&hw, false), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(hw.dev_spec.gqb.dsp_config_state, GEMLO_GQB_DSP_ENABLED);
        EXPECT_EQ(hw.dev_spec.gqb.ffe_config_state, GEMLO_GQB_FFE_ENABLED);
        for (uint32_t reg : GEMLO_GQB_DSP_REGISTERS) {
            EXPECT_EQ(Phy(reg), dsp ? 0x8123 : 0xC123);
        }
        EXPECT_EQ(Phy(GEMLO_GQB_FFE), c.ffeAfter == GEMLO_GQB_FFE_ACTIVE ? 0x002A : 0);
        EXPECT_EQ(Phy(GEMLO_GQB_PHY_TEST), 0x0007);
        Stop();
    }
    // Below 1000 Mb/s nothing changes.
    ASSERT_NO_FATAL_FAILURE(Open(0x1076));
    UseOwnPhy();
    hw.mac.ops.get_link_up_info = LinkAt100;
    hw.dev_spec.gqb.dsp_config_state = GEMLO_GQB_DSP_ENABLED;
    // These gains would activate the DSP at 1000 Mb/s, so the unchanged state is due to the speed
    // alone.
    SetGains(60, 60, 60, 60);
    ASSERT_EQ(gemlo_config_dsp_after_link_change_gqb(&hw, true), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.dev_spec.gqb.dsp_config_state, GEMLO_GQB_DSP_ENABLED);
    // A bad gain stops it with the cable-length failure.
    hw.mac.ops.get_link_up_info = LinkAt1000;
    SetGains(0, 60, 60, 60);
    EXPECT_EQ(gemlo_config_dsp_after_link_change_gqb(&hw, true), GEMLO_STATUS_PHY_ERROR);
}

TEST_F(GemloGqbTest, StateAccessorsOnlyForTheFirstRevisionPhy) {
    ASSERT_NO_FATAL_FAILURE(Open(0x1076));
    uint32_t state = 9;
    ASSERT_EQ(gemlo_set_dsp_config_gqb(&hw, GEMLO_GQB_DSP_ACTIVATED), GEMLO_STATUS_SUCCESS);
    ASSERT_EQ(gemlo_get_dsp_config_gqb(&hw, &state), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(state, GEMLO_GQB_DSP_ACTIVATED);
    ASSERT_EQ(gemlo_set_ffe_config_gqb(&hw, GEMLO_GQB_FFE_ACTIVE), GEMLO_STATUS_SUCCESS);
    ASSERT_EQ(gemlo_get_ffe_config_gqb(&hw, &state), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(state, GEMLO_GQB_FFE_ACTIVE);
    hw.phy.type = GEMLO_PHY_YQP;
    // A marker value: the failing read below must leave the caller's variable as it was.
    state = 9;
    EXPECT_NE(gemlo_set_dsp_config_gqb(&hw, GEMLO_GQB_DSP_DISABLED), GEMLO_STATUS_SUCCESS);
    EXPECT_NE(gemlo_get_dsp_config_gqb(&hw, &state), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(state, 9u);
    EXPECT_EQ(hw.dev_spec.gqb.dsp_config_state, GEMLO_GQB_DSP_ACTIVATED);
    gemlo_init_script_state_gqb(&hw, true);
    EXPECT_EQ(hw.dev_spec.gqb.init_script_enabled, 0);
    // The TTL workaround's switch exists on types 9 and 11 only.
    for (gemlo_mac_type type : {9u, 10u, 11u, 12u}) {
        hw.mac.type = type;
        gemlo_set_ttl_workaround_state_gqb(&hw, true);
        EXPECT_EQ(gemlo_ttl_workaround_enabled_gqb(&hw), type == 9 || type == 11) << type;
        // Cleared by hand so that a switch left on by one type cannot make the next one look
        // enabled.
        hw.dev_spec.gqb.ttl_workaround_enabled = 0;
    }
}

TEST_F(GemloGqbTest, TransmitFifoWrapWorkaround) {
    ASSERT_NO_FATAL_FAILURE(Open(0x1075));
    hw.mac.type = 11;
    auto& gqb = hw.dev_spec.gqb;
    gqb.tx_fifo_size = 16384;
    gqb.tx_fifo_start = 0x1800;
    // The head moves by the padded length and wraps at the size.
    gqb.tx_fifo_head = 16000;
    // A frame of 993 bytes takes 1024 bytes of the FIFO, so the head goes from 16000 past the end
    // at 16384 to 640.
    ASSERT_EQ(gemlo_update_tx_fifo_head_gqh(&hw, 993), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(gqb.tx_fifo_head, 16000u + 1024 - 16384);
    // A small frame, or one that fits before the wrap, needs nothing.
    gqb.tx_fifo_head = 16384;
    // With the tail at 5 the ring is not idle. Both calls that follow still succeed, which shows
    // that they return before the idle check. Lengths 977 and 993 lie on either side of the limit
    // with no room left before the wrap.
    SetReg(GEMLO_TDT_LEGACY, 5);
    EXPECT_EQ(gemlo_fifo_workaround_gqh(&hw, 977), GEMLO_STATUS_SUCCESS);
    gqb.tx_fifo_head = 100;
    EXPECT_EQ(gemlo_fifo_workaround_gqh(&hw, 993), GEMLO_STATUS_SUCCESS);
    // A large frame near the wrap: the FIFO must be idle.
    gqb.tx_fifo_head = 16384;
    EXPECT_EQ(gemlo_fifo_workaround_gqh(&hw, 993), GEMLO_STATUS_FIFO_BUSY);
    SetReg(GEMLO_TDT_LEGACY, 0);
    SetReg(GEMLO_TCTL, 0x0000000A);
    counts().logged = GEMLO_TCTL;
    ASSERT_EQ(gemlo_fifo_workaround_gqh(&hw, 993), GEMLO_STATUS_SUCCESS);
    for (uint32_t reg : {GEMLO_TDFH, GEMLO_TDFT, GEMLO_TDFHS, GEMLO_TDFTS}) {
        EXPECT_EQ(Reg(reg), 0x1800u) << std::hex << reg;
    }
    // Bit 1 enables the transmitter: it is switched off and then the earlier control value is
    // written back. The four FIFO pointers end at the start address and the software head at 0, so
    // both sides agree again.
    EXPECT_EQ(counts().log, (std::vector<uint32_t>{0x00000008, 0x0000000A}));
    EXPECT_EQ(gqb.tx_fifo_head, 0u);
    // Other types do nothing.
    hw.mac.type = 12;
    gqb.tx_fifo_head = 16384;
    EXPECT_EQ(gemlo_fifo_workaround_gqh(&hw, 1500), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(gqb.tx_fifo_head, 16384u);
}

TEST_F(GemloGqbTest, D3LowPowerLinkUpUsesRegister20OnTheLaterTypes) {
    ASSERT_NO_FATAL_FAILURE(Open(0x1076));
    EXPECT_EQ(hw.phy.ops.set_d3_lplu_state, gemlo_set_d3_lplu_state_gqb);
    UseOwnPhy();
    struct Case {
        gemlo_mac_type type;
        uint32_t reg;  // where the low-power bit lives
        uint16_t bit;
        uint32_t untouched;
    };
    // Types 9 and 11 keep the bit in register 25, types 10 and 12 in register 20. Each row also
    // names the other register, which must come through unchanged.
    const Case cases[] = {{9, 25, 0x0004, 20}, {11, 25, 0x0004, 20}, {10, 20, 0x0010, 25}, {12, 20, 0x0010, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        gemlolinktest::gPhy = {};
        hw.mac.type = c.type;
        hw.phy.autoneg_advertised = 0x2F;
        gemlolinktest::gPhy.registers[20] = 0x0020;  // the LED blink bit stays
        gemlolinktest::gPhy.registers[25] = 0x0100;
        gemlolinktest::gPhy.registers[16] = 0x0080;  // SmartSpeed on
        const uint16_t before = gemlolinktest::gPhy.registers[c.untouched];
        ASSERT_EQ(gemlo_set_d3_lplu_state(&hw, 1), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(gemlolinktest::gPhy.registers[c.reg] & c.bit, c.bit);
        EXPECT_EQ(gemlolinktest::gPhy.registers[16] & 0x0080, 0);
        EXPECT_EQ(gemlolinktest::gPhy.registers[c.untouched], before);
        ASSERT_EQ(gemlo_set_d3_lplu_state(&hw, 0), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(gemlolinktest::gPhy.registers[c.reg] & c.bit, 0);
        EXPECT_EQ(gemlolinktest::gPhy.registers[20] & 0x0020, 0x0020);
        // Advertising 1000 full alone leaves nothing to fall back on: no write.
        hw.phy.autoneg_advertised = 0x20;
        // Emptied so that the log holds the last call alone; reads are allowed there, writes are
        // not.
        gemlolinktest::gPhy.log.clear();
        ASSERT_EQ(gemlo_set_d3_lplu_state(&hw, 1), GEMLO_STATUS_SUCCESS);
        for (const auto& access : gemlolinktest::gPhy.log) {
            EXPECT_FALSE(access.write) << access.offset;
        }
    }
}

}  // namespace
