// The compliance test modes of the 40-gigabit adapters of MAC type 0x50003 whose lanes are
// driven by the on-chip PHY behind the sideband fabric: each mode leaves in the fabric's
// registers what it writes (after clearing what an earlier pattern left), the bank and fabric
// port follow the PCI function, and the stop clears the pattern registers again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brun_ieee_test_modes.h"
#include "test_selk_test_modes_fixture.h"

namespace {

using namespace selktest;

constexpr uint16_t kSidebandBoard = 0x37CE;  // MAC type 0x50003, no external serial PHY
constexpr uint32_t kPatternControl = 0x4E50;
constexpr uint32_t kTestSelect = 0x4E3C;
constexpr uint32_t kTestSignal = 0x4E08;
constexpr uint32_t kLaneControl = 0x420C;
constexpr uint32_t kLaneApply = 0x4224;
constexpr uint32_t kFirstPattern = 0x4EA8;
constexpr uint32_t kPatternWords = 11;

class SelkSidebandModes : public SelkTestModes {
protected:
    uint32_t Sb(uint32_t reg, uint32_t destination = 0, BRUN_ADAPTER_NODE* node = nullptr) {
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(KorReadSbQrhbRegister((node != nullptr ? node : node_)->AdapterHandle, reg, destination, &value),
                  KOR_SUCCESS);
        return value;
    }
    void SetSb(uint32_t reg, uint32_t value) {
        ASSERT_EQ(KorWriteSbQrhbRegister(node_->AdapterHandle, reg, 0, value), KOR_SUCCESS);
    }
    std::vector<uint32_t> Patterns() {
        std::vector<uint32_t> words;
        for (uint32_t i = 0; i < kPatternWords; i++) {
            words.push_back(Sb(kFirstPattern + 4 * i));
        }
        return words;
    }
    // What an earlier signal left behind, for the set-up to clear.
    void Leftovers() {
        SetSb(kPatternControl, 0x2917);
        SetSb(kTestSelect, 0x17F);
        SetSb(kTestSignal, 0x01000001);
        for (uint32_t i = 0; i < kPatternWords; i++) {
            SetSb(kFirstPattern + 4 * i, 0x5A5A5A5A);
        }
    }
};

TEST_F(SelkSidebandModes, EachModeWritesItsPatternAndTheStopClearsIt) {
    ASSERT_NO_FATAL_FAILURE(StartNode(kSidebandBoard));
    const std::vector<uint32_t> none(kPatternWords, 0);
    std::vector<uint32_t> lowFrequency = none;
    const uint32_t words[] = {0x07C1F07C, 0x1F07C1F0, 0x7C1F07C1, 0xF07C1F07, 0xC1F07C1F};
    std::copy(std::begin(words), std::end(words), lowFrequency.begin());
    std::vector<uint32_t> alternating = none;
    alternating[0] = 0xAAAAAAAA;
    const struct {
        uint32_t mode;
        uint32_t control, select, signal;
        std::vector<uint32_t> patterns;
    } cases[] = {
        {55, 0x2903, 0x100, 0x00000001, lowFrequency}, {56, 0x2903, 0x100, 0x00000001, alternating},
        {57, 0x2803, 0x008, 0x01000001, none},         {58, 0x2803, 0x100, 0x00000001, none},  // only the clearing
        {59, 0x2810, 0x100, 0x00000001, none},         {60, 0x2811, 0x100, 0x00000001, none},
        {61, 0x2803, 0x100, 0x00000001, none},  // only the clearing
        {62, 0x2813, 0x100, 0x00000001, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        ASSERT_NO_FATAL_FAILURE(Leftovers());
        IEEE_TEST_RECORD record = {};
        EXPECT_EQ(IeeeSetupTest(node_, c.mode, &record), KOR_SUCCESS);
        EXPECT_EQ(Sb(kLaneControl), 0x40048400u);
        EXPECT_EQ(Sb(kLaneApply) & 0x400000, 0x400000u);
        EXPECT_EQ(Sb(kPatternControl), c.control);
        EXPECT_EQ(Sb(kTestSelect), c.select);
        EXPECT_EQ(Sb(kTestSignal), c.signal);
        EXPECT_EQ(Patterns(), c.patterns);
        EXPECT_EQ(IeeeStopTest(node_), KOR_SUCCESS);
        EXPECT_EQ(Patterns(), none);
        EXPECT_EQ(Sb(kPatternControl) & 0x2917, 0u) << "every bit a set-up turns on is off";
        EXPECT_EQ(Sb(kTestSelect) & 0x7F, 0u);
        EXPECT_EQ(Sb(kTestSignal) & 0x01000000, 0u);
    }
}

// Functions 1 and 3 use the high bank, 2 and 3 fabric port 1; the other bank stays untouched.
TEST_F(SelkSidebandModes, TheBankAndPortFollowThePciFunction) {
    std::vector<nlohmann::json> functions;
    for (uint8_t f = 0; f < 4; f++) {
        functions.push_back(SelkFunction(kBus, f, kSidebandBoard, {}));
    }
    ASSERT_NO_FATAL_FAILURE(StartNodes(functions));
    for (uint32_t f = 0; f < 4; f++) {
        SCOPED_TRACE("function " + std::to_string(f));
        BRUN_ADAPTER_NODE* node = nodes_[f];
        const uint32_t port = (f & 2) != 0 ? 1 : 0;
        const uint32_t own = (f & 1) != 0 ? 0x8EA8 : 0x4EA8;
        const uint32_t other = (f & 1) != 0 ? 0x4EA8 : 0x8EA8;
        IEEE_TEST_RECORD record = {};
        EXPECT_EQ(IeeeSetupTest(node, 56, &record), KOR_SUCCESS);
        EXPECT_EQ(Sb(own, port, node), 0xAAAAAAAAu);
        EXPECT_EQ(Sb(other, port, node), 0u);
        EXPECT_EQ(Sb(own, 1 - port, node), 0u) << "the other fabric port";
        EXPECT_EQ(IeeeStopTest(node), KOR_SUCCESS);
        EXPECT_EQ(Sb(own, port, node), 0u);
    }
}

// The devices whose stop is the external serial PHY's: without that PHY on the bus the stop
// answers 0xC86A0003, and the on-chip PHY's patterns are still cleared after it.
TEST_F(SelkSidebandModes, TheSerialPhyStopWithoutThePhyStillClearsTheOnChipPatterns) {
    ASSERT_NO_FATAL_FAILURE(StartNode(0x37D0));
    IEEE_TEST_RECORD record = {};
    ASSERT_EQ(IeeeSetupTest(node_, 56, &record), KOR_SUCCESS);
    ASSERT_EQ(Sb(kFirstPattern), 0xAAAAAAAAu);
    EXPECT_EQ(IeeeStopTest(node_), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(Patterns(), std::vector<uint32_t>(kPatternWords, 0));
    EXPECT_EQ(Sb(kPatternControl) & 0x0900, 0u);
}

}  // namespace
