// The 40-gigabit register, EEPROM and shadow-RAM self tests on the simulated adapter: a clean
// model passes and keeps its registers; a register bit that sticks fails the register test
// with the register and pattern named; a commit that does not switch the flash banks fails the
// shadow-RAM test.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "diag/selk_diag_self_tests.h"
#include "kor_debug.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "test_selk_traffic_fixture.h"
#include "support.h"

namespace {

using namespace selktest;

constexpr uint32_t kRegisterTestPassed = 0xFFFFFFFF;

class SelkSelfTests : public SelkTraffic {
protected:
    // Runs `body` with the debug print going to a log file; the log's text.
    template <typename F>
    std::string Logged(F body) {
        lumora_test::TempDir dir;
        const std::string log = dir.str() + "/debug.log";
        const uint32_t mask = KorGetDebugPrintMask();
        EXPECT_EQ(KorOpenDebugLogFile(log.c_str()), KOR_SUCCESS);
        KorSetDebugPrintMask(0xFFFFFFFF);
        body();
        KorSetDebugPrintMask(mask);
        KorCloseDebugLogFile();
        return lumora_test::readFile(log);
    }
    KOR_STATUS RegisterTest(uint32_t* result) {
        volatile uint32_t stop = 0;
        return BrunTestRegisters(node_, result, &stop);
    }
    KOR_STATUS ShadowRamTest() {
        auto slot = reinterpret_cast<KOR_STATUS (*)(BRUN_ADAPTER_NODE*)>(node_->Diagnostics.BrunFuncTestShadowRam);
        return slot(node_);
    }
    selk_hw* Hw() { return &Context(node_->AdapterHandle)->Hw; }
};

TEST_F(SelkSelfTests, CleanModelPassesEveryPartAndKeepsTheRegisters) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    uint32_t result = 0;
    const std::string log = Logged([&] { EXPECT_EQ(RegisterTest(&result), KOR_SUCCESS); });
    EXPECT_EQ(result, kRegisterTestPassed);
    EXPECT_EQ(log.find("failed"), std::string::npos) << log;
    // The admin-queue part ran or said why it did not.
    EXPECT_TRUE(log.find("Entering selk register test via AQ command") != std::string::npos ||
                log.find("Registers test via AQ omitted.") != std::string::npos)
        << log;
    EXPECT_EQ(Run(BRUN_TEST_EEPROM), KOR_SUCCESS);
    // The slot itself (without the reset before it) puts back what the registers held.
    SetDeviceRegister(0x00038080, 0x00000123);
    SetDeviceRegister(0x00035000, 0x00000456);
    volatile uint32_t stop = 0;
    auto slot = reinterpret_cast<KOR_STATUS (*)(BRUN_ADAPTER_NODE*, uint32_t*, volatile uint32_t*)>(
        node_->Diagnostics.BrunFuncTestRegisters);
    EXPECT_EQ(slot(node_, &result, &stop), KOR_SUCCESS);
    EXPECT_EQ(DeviceRegister(0x00038080), 0x00000123u);
    EXPECT_EQ(DeviceRegister(0x00035000), 0x00000456u);
}

// A bit stuck at one in a listed register and the pattern it fails first.
struct StuckBit {
    const char* name;
    uint32_t offset;
    uint32_t ones;
    const char* pattern;  // nullptr: the bit lies outside the register's mask and the test passes
};
void PrintTo(const StuckBit& c, std::ostream* out) { *out << c.name; }

const StuckBit kStuckBits[] = {
    {"FirstRowBit0", 0x00104000, 0x00000001, "0x5a5a5a5a"},
    {"ThirdElementOfRowTwo", 0x00038100, 0x00000800, "0xa5a5a5a5"},
    {"LastRowHighBit", 0x00038800, 0x00020000, "0xa5a5a5a5"},
    {"WholeMaskStuck", 0x00038500, 0x00001FFF, "0x5a5a5a5a"},
    {"OutsideTheMask", 0x00038400, 0x00000001, nullptr},
};

class SelkStuckRegisterBit : public SelkSelfTests, public ::testing::WithParamInterface<StuckBit> {};

TEST_P(SelkStuckRegisterBit, FailsNamingTheRegisterAndPattern) {
    const StuckBit& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode());
    SetFault("reg_stuck_offset", c.offset);
    SetFault("reg_stuck_ones", c.ones);
    uint32_t result = 0;
    KOR_STATUS status = KOR_SUCCESS;
    const std::string log = Logged([&] { status = RegisterTest(&result); });
    if (c.pattern == nullptr) {
        EXPECT_EQ(status, KOR_SUCCESS) << log;
        EXPECT_EQ(result, kRegisterTestPassed);
        return;
    }
    EXPECT_EQ(status, BRUN_STATUS_REGISTER_TEST_FAILED);
    EXPECT_NE(result, kRegisterTestPassed);
    char line[160];
    snprintf(line, sizeof(line), "selk_diag_reg_pattern_test: reg pattern test failed - reg 0x%08x pat %s", c.offset,
             c.pattern);
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_NE(log.find("Registers test via mapped BAR failed."), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Bits, SelkStuckRegisterBit, ::testing::ValuesIn(kStuckBits),
                         [](const ::testing::TestParamInfo<StuckBit>& info) { return std::string(info.param.name); });

// The element counts of the queue and vector rows follow the PF's capabilities: the last
// element tested fails on a stuck bit, the one past it is never touched.
struct CountCase {
    const char* name;
    uint32_t txQueuePairs;
    uint32_t msixVectors;
    uint32_t lastTested;
    uint32_t firstUntested;
};
void PrintTo(const CountCase& c, std::ostream* out) { *out << c.name; }

const CountCase kCounts[] = {
    {"SixteenVectorsTestFifteen", 1, 16, 0x00030000 + 14 * 4, 0x00030000 + 15 * 4},
    {"SixteenVectorsLastRow", 1, 16, 0x0003A000 + 14 * 4, 0x0003A000 + 15 * 4},
    {"NoVectorsTestOne", 1, 0, 0x00031000, 0x00031004},
    {"FourQueuePairs", 4, 2, 0x00104000 + 3 * 4, 0x00104000 + 4 * 4},
    {"NoQueuePairsTestOne", 0, 2, 0x00104000, 0x00104004},
};

class SelkRegisterCounts : public SelkSelfTests, public ::testing::WithParamInterface<CountCase> {};

TEST_P(SelkRegisterCounts, FollowThePfCapabilities) {
    const CountCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode());
    selk_hw* hw = Hw();
    const selk_hw_capabilities saved = hw->func_caps;
    hw->func_caps.tx_queue_pairs = c.txQueuePairs;
    hw->func_caps.msix_vectors = c.msixVectors;
    SetFault("reg_stuck_ones", 0x1);
    SetFault("reg_stuck_offset", c.lastTested);
    EXPECT_EQ(selk_diag_reg_pattern_test(hw), SELK_ERR_DIAG_TEST_FAILED);
    SetFault("reg_stuck_offset", c.firstUntested);
    EXPECT_EQ(selk_diag_reg_pattern_test(hw), 0);
    hw->func_caps = saved;
}

INSTANTIATE_TEST_SUITE_P(Rows, SelkRegisterCounts, ::testing::ValuesIn(kCounts),
                         [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

// The bank control word is read from the chip through the flash window: the firmware's own
// flash reads answer the first 64 KB with its shadow-RAM view, where no switch shows.
TEST_F(SelkSelfTests, ShadowRamTestPassesOnlyWhenBothCommitsSwitchTheBank) {
    ASSERT_NO_FATAL_FAILURE(StartNode(0x1572, {{"flash_bar_exposed", 1}}));
    uint16_t before = 0, after = 0;
    ASSERT_TRUE(Model().flash().read(0, &before, 2));
    ASSERT_EQ(ShadowRamTest(), KOR_SUCCESS);
    // Two switches bring the first bank back into force.
    ASSERT_TRUE(Model().flash().read(0, &after, 2));
    EXPECT_EQ(before & 0xC0, 0x40);
    EXPECT_EQ(after & 0xC0, 0x40);
    SetFault("commit_same_bank", 1);
    KOR_STATUS status = KOR_SUCCESS;
    const std::string log = Logged([&] { status = ShadowRamTest(); });
    EXPECT_EQ(status, BRUN_STATUS_FLASH_TEST_FAILED);
    EXPECT_NE(log.find("Shadow RAM test failed: ShadowRAM commit failed!"), std::string::npos) << log;
    // The checksum update itself went through: the failure is the bank that did not switch.
    EXPECT_EQ(log.find("Update SW XSum failed"), std::string::npos) << log;
    SetFault("commit_same_bank", 0);
    EXPECT_EQ(ShadowRamTest(), KOR_SUCCESS);
}

// A power cut in either commit fails the test, and after the power cycle the bank in force
// holds the shadow RAM as it was, the MAC words and the checksum included.
TEST_F(SelkSelfTests, ShadowRamTestCutByPowerLossFailsAndKeepsTheContent) {
    constexpr uint32_t kBankBytes = 0x10000;
    constexpr uint32_t kStepsOfTwoCommits = 8;
    for (uint32_t cut = 1; cut <= kStepsOfTwoCommits; ++cut) {
        SCOPED_TRACE("cut at step " + std::to_string(cut));
        ASSERT_NO_FATAL_FAILURE(StartNode(0x1572, {{"flash_bar_exposed", 1}}));
        uint32_t bank = 0;
        ASSERT_TRUE(Model().firmware().validBank(&bank));
        std::vector<uint16_t> before(kBankBytes / 2), after(kBankBytes / 2);
        ASSERT_TRUE(Model().flash().read(bank, before.data(), kBankBytes));
        SetFault("power_loss_after", cut);
        EXPECT_EQ(ShadowRamTest(), BRUN_STATUS_FLASH_TEST_FAILED);
        BrunFreeAdapterList(&list_);
        nodes_.clear();
        Model().powerCycle();
        ASSERT_TRUE(Model().firmware().validBank(&bank));
        ASSERT_TRUE(Model().flash().read(bank, after.data(), kBankBytes));
        // The control word's bank mark aside, every word is as it was.
        EXPECT_EQ(after[0] & 0xFF3F, before[0] & 0xFF3F);
        EXPECT_TRUE(std::equal(before.begin() + 1, before.end(), after.begin() + 1));
        SetFault("power_loss_after", 0);
        TearDown();
    }
}

// NVM word 0 as the firmware's shadow-RAM view holds it, and the EEPROM test's verdict: the
// valid mark is looked at before the checksum, and a word the checksum covers spoils it.
struct EepromCase {
    const char* name;
    uint32_t word;
    uint16_t xorMask;
    KOR_STATUS expected;
};
void PrintTo(const EepromCase& c, std::ostream* out) { *out << c.name; }

const EepromCase kEepromCases[] = {
    {"Untouched", 0, 0, KOR_SUCCESS},
    {"MarkOfTheSecondKind", 0, 0x00C0, BRUN_STATUS_EEPROM_TEST_FAILED},
    {"NoMark", 0, 0x0040, BRUN_STATUS_EEPROM_TEST_FAILED},
    {"WordUnderTheChecksum", 0x0010, 0x0001, BRUN_STATUS_EEPROM_TEST_FAILED},
};

class SelkEepromTest : public SelkSelfTests, public ::testing::WithParamInterface<EepromCase> {};

TEST_P(SelkEepromTest, ChecksTheMarkThenTheChecksum) {
    const EepromCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode());
    Model().ram().state().shadowRam[c.word] ^= c.xorMask;
    EXPECT_EQ(Run(BRUN_TEST_EEPROM), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Words, SelkEepromTest, ::testing::ValuesIn(kEepromCases),
                         [](const ::testing::TestParamInfo<EepromCase>& info) { return std::string(info.param.name); });

}  // namespace
