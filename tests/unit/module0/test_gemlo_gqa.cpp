// The gqa, gqf and gqg generations on their simulated functions: parameters from the size
// override and EEPROM control, media by device id, the address with the second port's bit,
// the reset (through the duplicate register, or reported as not done where only the I/O-port
// window carries it), initialisation, and the PHY-mode, amplitude and VCO adjustments.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shared/gemlo_api.h"
#include "shared/gemlo_gqa.h"
#include "shared/gemlo_nvm.h"
#include "shared/gemlo_registers.h"
#include "test_gemlo_fixture.h"

namespace {

using gemlotest::MdioTransaction;

class GemloGqaTest : public gemlotest::GemloTest {
protected:
    void Open(uint16_t deviceId, nlohmann::json faults = nlohmann::json::object(), bool toolDriver = false) {
        ASSERT_NO_FATAL_FAILURE(Start({.deviceId = deviceId, .faults = faults}, toolDriver));
        ASSERT_EQ(gemlo_setup_init_funcs(&hw, true), GEMLO_STATUS_SUCCESS);
        ResetCounts();
    }
};

TEST_F(GemloGqaTest, EveryPartOpensInBothModesWithItsMediaEepromAndPhy) {
    struct Case {
        uint16_t id;
        uint32_t media;
        gemlo_phy_type phy;
        uint16_t words;
    };
    const Case cases[] = {
        {0x100E, GEMLO_MEDIA_COPPER, GEMLO_PHY_M88, 256},
        {0x1079, GEMLO_MEDIA_COPPER, GEMLO_PHY_M88, 64},
        {0x107A, GEMLO_MEDIA_FIBER, GEMLO_PHY_M88, 64},
        {0x107B, GEMLO_MEDIA_SERDES, GEMLO_PHY_M88, 64},
    };
    for (bool toolDriver : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << c.id << (toolDriver ? " tool driver" : " base driver"));
            ASSERT_NO_FATAL_FAILURE(Open(c.id, nlohmann::json::object(), toolDriver));
            EXPECT_EQ(hw.phy.media_type, c.media);
            EXPECT_EQ(hw.phy.type, c.phy);
            EXPECT_EQ(hw.nvm.type, GEMLO_NVM_EEPROM_MICROWIRE);
            EXPECT_EQ(hw.nvm.word_size, c.words);
            EXPECT_EQ(hw.mac.rar_count, 15);
            EXPECT_EQ(hw.mac.ops.reset_hw, gemlo_reset_hw_gqa);
            if (c.phy == GEMLO_PHY_M88) {
                EXPECT_EQ(hw.phy.id, GEMLO_GQA_PHY_ID);
                EXPECT_EQ(hw.phy.autoneg_mask, 0x2F);
            }
            // The whole EEPROM reads through the Microwire pins, and its checksum holds.
            std::vector<uint16_t> words(hw.nvm.word_size);
            ASSERT_EQ(gemlo_read_nvm(&hw, 0, hw.nvm.word_size, words.data()), GEMLO_STATUS_SUCCESS);
            for (uint32_t i = 0; i < words.size(); i += 17) {
                EXPECT_EQ(words[i], EepromWord(i)) << i;
            }
            EXPECT_EQ(gemlo_validate_nvm_checksum(&hw), GEMLO_STATUS_SUCCESS);
            Stop();
        }
    }
}

TEST_F(GemloGqaTest, NvmGeometryFromTheOverrideOrEepromControl) {
    struct Case {
        int64_t addressBitsKnob;  // the part (0: gqa's 256-word part)
        uint32_t override;
        uint16_t words;
        uint16_t addressBits;
    };
    const Case cases[] = {{0, 0, 256, 8}, {6, 0, 64, 6}, {0, 3, 64, 6}, {6, 4, 256, 8}, {0, 7, 256, 8}};
    for (const Case& c : cases) {
        nlohmann::json faults = nlohmann::json::object();
        if (c.addressBitsKnob != 0) {
            faults["eeprom_addr_bits"] = c.addressBitsKnob;
            faults["eeprom_words"] = 64;
        }
        ASSERT_NO_FATAL_FAILURE(Start({.deviceId = 0x100E, .faults = faults}));
        hw.nvm.override = c.override;
        ASSERT_EQ(gemlo_init_nvm_params_gqa(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(hw.nvm.word_size, c.words) << c.addressBitsKnob << "/" << c.override;
        EXPECT_EQ(hw.nvm.address_bits, c.addressBits);
        EXPECT_EQ(hw.nvm.clock_delay_us, 50);
        EXPECT_EQ(hw.nvm.opcode_bits, 3);
        EXPECT_EQ(hw.nvm.ops.read, gemlo_read_nvm_microwire);
        EXPECT_EQ(hw.nvm.ops.write, gemlo_write_nvm_microwire);
        EXPECT_EQ(hw.nvm.ops.acquire, gemlo_acquire_nvm_generic);
        Stop();
    }
}

TEST_F(GemloGqaTest, MediaByDeviceId) {
    ASSERT_NO_FATAL_FAILURE(Open(0x100E));
    const std::pair<uint16_t, uint32_t> cases[] = {
        {0x1011, GEMLO_MEDIA_FIBER},  {0x1012, GEMLO_MEDIA_FIBER},  {0x1027, GEMLO_MEDIA_FIBER},
        {0x107A, GEMLO_MEDIA_FIBER},  {0x109B, GEMLO_MEDIA_FIBER},  {0x1028, GEMLO_MEDIA_SERDES},
        {0x107B, GEMLO_MEDIA_SERDES}, {0x100E, GEMLO_MEDIA_COPPER}, {0x1079, GEMLO_MEDIA_COPPER},
        {0x10B5, GEMLO_MEDIA_COPPER},
    };
    for (const auto& [id, media] : cases) {
        hw.device_id = id;
        ASSERT_EQ(gemlo_init_mac_params_gqa(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(hw.phy.media_type, media) << std::hex << id;
    }
}

TEST_F(GemloGqaTest, SecondPortFlipsBitZeroOfTheLastByte) {
    ASSERT_NO_FATAL_FAILURE(Open(0x100E));
    SetEepromWord(0, 0x1100);
    SetEepromWord(1, 0x3322);
    SetEepromWord(2, 0x5544);
    for (uint16_t func : {0, 1}) {
        hw.bus.func = func;
        ASSERT_EQ(gemlo_read_mac_addr(&hw), GEMLO_STATUS_SUCCESS);
        const uint8_t expected[6] = {0x00, 0x11, 0x22, 0x33, 0x44, (uint8_t)(func == 1 ? 0x54 : 0x55)};
        EXPECT_EQ(0, memcmp(hw.mac.perm_addr, expected, 6)) << func;
        EXPECT_EQ(0, memcmp(hw.mac.addr, expected, 6)) << func;
    }
    hw.nvm.word_size = 1;  // word 1 out of reach: the read fails and is reported
    EXPECT_NE(gemlo_read_mac_addr(&hw), GEMLO_STATUS_SUCCESS);
}

TEST_F(GemloGqaTest, ResetThroughTheDuplicateRegisterOrReportedAsNotDone) {
    // gqf (type 8): the reset goes to 0x0004, which resets the simulated MAC.
    ASSERT_NO_FATAL_FAILURE(Open(0x1079));
    SetReg(GEMLO_MANC, 0x00002001);
    SetReg(GEMLO_RAL_BASE, 0x11111111);
    uint64_t before = NowUs();
    ASSERT_EQ(gemlo_reset_hw(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_GE(NowUs() - before, 15000u);
    EXPECT_EQ(counts().writesOf[GEMLO_CTRL_DUP], 1u);
    EXPECT_NE(Reg(GEMLO_RAL_BASE), 0x11111111u);  // the MAC was reset
    Stop();
    // gqa (type 4): only the I/O-port window carries the reset, and this platform does not
    // reach it: the MAC is not reset, and the reset says so.
    ASSERT_NO_FATAL_FAILURE(Open(0x100E));
    SetReg(GEMLO_MANC, 0x00002001);
    SetReg(GEMLO_RAL_BASE, 0x11111111);
    counts().logged = GEMLO_CTRL;
    before = NowUs();
    EXPECT_EQ(gemlo_reset_hw(&hw), GEMLO_STATUS_IO_RESET_UNREACHED);
    EXPECT_GE(NowUs() - before, 15000u);
    EXPECT_TRUE(counts().log.empty());  // no memory-mapped write of the control register
    EXPECT_EQ(counts().writesOf[GEMLO_CTRL_DUP], 0u);
    EXPECT_EQ(Reg(GEMLO_RAL_BASE), 0x11111111u);
    // The other steps still ran: manageability's ARP bit is cleared, interrupts masked.
    EXPECT_EQ(Reg(GEMLO_MANC), 0x00000001u);
    EXPECT_EQ(counts().writesOf[GEMLO_IMC], 2u);
    EXPECT_EQ(counts().readsOf[GEMLO_ICR], 1u);
}

TEST_F(GemloGqaTest, InitialisationClearsTablesCountersAndSetsTransmitControl) {
    struct Case {
        uint16_t id;
        gemlo_mac_type type;  // as the generation's groups would give it
        bool vet;
        bool relaxedOrdering;
    };
    const Case cases[] = {{0x100E, 4, true, false}, {0x1079, 8, false, false}, {0x1079, 5, true, false}};
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Open(c.id));
        hw.mac.type = c.type;
        SetReg(GEMLO_MTA + 4 * 9, 0xFFFFFFFF);
        SetReg(GEMLO_TXDCTL0, 0xFFFFFFFF);
        ASSERT_EQ(gemlo_init_hw(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(Reg(GEMLO_MTA + 4 * 9), 0u);
        EXPECT_EQ(Reg(GEMLO_TXDCTL0), (0xFFFFFFFFu & 0xFEC0FFFF) | 0x01010000);
        EXPECT_EQ(counts().writesOf[GEMLO_VET], c.vet ? 1u : 0u) << c.type;
        for (uint32_t reg : {0x0405Cu, 0x040ECu, 0x04004u, 0x040FCu, 0x040B4u, 0x040BCu}) {
            EXPECT_GE(counts().readsOf[reg], 1u) << std::hex << reg;
        }
        Stop();
    }
}

TEST_F(GemloGqaTest, PhyModeFollowsNvmWordSevenOnTypeSixOnly) {
    struct Case {
        gemlo_mac_type type;
        uint16_t word;
        bool applied;
    };
    const Case cases[] = {
        {6, 0xFFFF, false}, {6, 0x7FFF, false}, {6, 0x8000, true}, {6, 0xFFFE, true}, {8, 0x8000, false}};
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Open(0x1079));
        hw.mac.type = c.type;
        SetEepromWord(7, c.word);
        hw.phy.reset_disable = 1;
        bus().enabled = true;
        ASSERT_EQ(gemlo_set_phy_mode_gqa(&hw), GEMLO_STATUS_SUCCESS);
        const std::vector<MdioTransaction> applied = {{1, 29, true, 0x000B}, {1, 30, true, 0x8104}};
        EXPECT_EQ(bus().log, c.applied ? applied : std::vector<MdioTransaction>{}) << std::hex << c.word;
        EXPECT_EQ(hw.phy.reset_disable, c.applied ? 0 : 1);
        Stop();
    }
    // A failed PHY write gives -2.
    ASSERT_NO_FATAL_FAILURE(Open(0x1079));
    hw.mac.type = 6;
    SetEepromWord(7, 0x8000);
    bus().enabled = true;
    bus().failAt = {2};
    EXPECT_EQ(gemlo_set_phy_mode_gqa(&hw), GEMLO_STATUS_PHY_ERROR);
}

TEST_F(GemloGqaTest, SerdesAmplitudeAndVcoSpeedSequences) {
    ASSERT_NO_FATAL_FAILURE(Open(0x1079));
    bus().enabled = true;
    bus().registers[1 << 16 | 29] = 0x0003;
    bus().registers[1 << 16 | 30] = 0x0FFF;
    ASSERT_EQ(gemlo_set_vco_speed_gqa(&hw), GEMLO_STATUS_SUCCESS);
    const std::vector<MdioTransaction> vco = {
        {1, 29, false, 0},
        {1, 29, true, 5},
        {1, 30, false, 0},
        {1, 30, true, 0x0FFF & ~0x0100},
        {1, 29, true, 4},
        {1, 30, false, 0},
        {1, 30, true, 0x0EFF | 0x0800},
        {1, 29, true, 0x0003},
    };
    EXPECT_EQ(bus().log, vco);
    // The amplitude: the low nibble of NVM word 6, or nothing when the word is erased.
    for (uint16_t word : {0x1234, 0xFFFF}) {
        bus().log.clear();
        SetEepromWord(6, word);
        ASSERT_EQ(gemlo_adjust_serdes_amplitude_gqa(&hw), GEMLO_STATUS_SUCCESS);
        const std::vector<MdioTransaction> none;
        const std::vector<MdioTransaction> amplitude = {{1, 26, true, 0x0004}};
        EXPECT_EQ(bus().log, word == 0xFFFF ? none : amplitude);
    }
    // A failure stops the VCO sequence at once.
    bus().log.clear();
    bus().failAt = {3};
    EXPECT_NE(gemlo_set_vco_speed_gqa(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(bus().log.size(), 3u);
}

// The identifier is checked on every medium: the fibre and SerDes ports carry the same device.
TEST_F(GemloGqaTest, AnotherPhyIdentifierIsRefused) {
    for (uint16_t id : {0x100E, 0x107A, 0x107B}) {
        SCOPED_TRACE(testing::Message() << std::hex << id);
        ASSERT_NO_FATAL_FAILURE(Start({.deviceId = id, .faults = {{"phy_id", 0x01410C30}}}));
        EXPECT_EQ(gemlo_setup_init_funcs(&hw, true), GEMLO_STATUS_PHY_ERROR);
        Stop();
    }
}

}  // namespace
