// The compliance test modes on a simulated 40-gigabit adapter: the serial-lane modes program
// the lane pattern generator behind the indirect window and the model shows the signal with
// the MAC's link down; the stop clears the generator and the link comes back; a mode the
// adapter has no routine for answers its status and changes nothing; the lane link modes write
// the lane register and the lane blocks' mode words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brun_ieee_test_modes_10g40g.h"
#include "test_selk_traffic_fixture.h"

namespace {

using namespace selktest;

constexpr uint32_t kSignalRegister = 0xC100;  // function 0's signal register

class SelkIeee : public SelkTraffic {
protected:
    nlohmann::json Shown() {
        nlohmann::json state;
        Model().addToShow(state);
        return state["test_mode"];
    }
    bool LinkUp() { return Model().phys().macLinkUp(); }
    uint32_t Block(uint32_t address) {
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(_IeeeTobriReadField(node_->AdapterHandle, address, 31, 0, &value), KOR_SUCCESS);
        return value;
    }
    void SetBlock(uint32_t address, uint32_t value) {
        ASSERT_EQ(_IeeeTobriWriteField(node_->AdapterHandle, address, 31, 0, value), KOR_SUCCESS);
    }
    uint32_t Mac(uint32_t reg) {
        uint32_t value = 0;
        EXPECT_EQ(KorReadMacRegister32(node_->AdapterHandle, reg, &value), KOR_SUCCESS);
        return value;
    }
    // The generator's registers, the lane blocks' and the lane registers.
    std::vector<uint32_t> Snapshot() {
        std::vector<uint32_t> values;
        for (uint32_t a = 0x9808; a <= 0x9838; a += 4) {
            values.push_back(Block(a));
        }
        for (uint32_t a : {0x989Cu, 0x98A0u, kSignalRegister, 0xC004u, 0xC00Cu}) {
            values.push_back(Block(a));
        }
        for (uint32_t i = 0; i < 8; i++) {
            values.push_back(Block(i * 0x1000 + 0xA04));
            values.push_back(Block(i * 0x1000 + 0x814));
        }
        for (uint32_t lane = 0; lane < 4; lane++) {
            values.push_back(Mac(0x8C260 + 4 * lane));
        }
        return values;
    }
};

// What each serial-lane mode shows.
struct LaneCase {
    uint32_t mode;
    const char* shown;
    uint32_t select;                 // PRBS select
    std::vector<std::string> words;  // the user pattern's words
};

const std::vector<LaneCase>& LaneCases() {
    const std::string f = "0xFFFFFFFF", z = "0x0";
    static const std::vector<LaneCase> cases = {
        {53, "lane square wave", 0, {}},
        {54, "lane low-frequency pattern", 0, {}},
        {55, "lane user pattern", 0, {"0x7C1F07C", "0x1F07C1F0", "0x7C1F07C1", "0xF07C1F07", "0xC1F07C1F"}},
        {56, "lane user pattern", 0, {"0xAAAAAAAA", "0xAAAAAAAA"}},
        {57, "lane user pattern", 0, {"0xFF00FF00", "0xFF00FF00"}},
        {58, "lane PRBS", 7, {}},
        {59, "lane PRBS", 0, {}},
        {60, "lane PRBS", 1, {}},
        {61, "lane PRBS", 2, {}},
        {62, "lane PRBS", 3, {}},
        {63, "lane PRBS", 4, {}},
        {64, "lane user pattern", 0, {f, f}},
        {65, "lane user pattern", 0, {z, z}},
        {66, "lane user pattern", 0, {"0x3F333815", "0x553F3338", "0x15553F33", "0x3815553F", "0x33381555"}},
        {67, "lane user pattern", 0, {"0xFAC14FAC", "0x14FAC14F", "0xAC14FAC1", "0x4FAC14FA", "0xC14FAC14"}},
        {68, "lane user pattern", 0, {"0x1111", "0x2222", "0x3333"}},
        {69, "normal", 0, {}},
        {70, "normal", 0, {}},
        {71, "normal", 0, {}},
        {72, "lane user pattern", 0, {f, f, z, z}},
        {73, "lane user pattern", 0, {f, f, f, f, z, z, z, z}},
    };
    return cases;
}

TEST_F(SelkIeee, EachLaneModeProgramsTheGeneratorAndTheStopClearsIt) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    ASSERT_EQ(Shown()["mode"], "normal");
    ASSERT_TRUE(LinkUp());
    for (const LaneCase& c : LaneCases()) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        IEEE_TEST_RECORD record = {};
        record.PatternWord1 = 0x1111;
        record.PatternWord2 = 0x2222;
        record.PatternWord3 = 0x3333;
        record.PatternWord4 = 0x4444;
        record.PatternCount = 0x103;  // the low byte counts
        EXPECT_EQ(IeeeSetupTest(node_, c.mode, &record), KOR_SUCCESS);
        const nlohmann::json shown = Shown();
        EXPECT_EQ(shown["mode"], c.shown);
        if (std::string(c.shown) == "lane PRBS") {
            EXPECT_EQ(shown["select"], c.select);
        }
        if (!c.words.empty()) {
            EXPECT_EQ(shown["words"], nlohmann::json(c.words));
            EXPECT_EQ(shown["count"], c.words.size());
        }
        if (shown.contains("lanes")) {
            EXPECT_EQ(shown["lanes"], "0xFF") << "lanes 0-7 of a non-XAUI interface";
        }
        EXPECT_EQ(LinkUp(), std::string(c.shown) == "normal");
        EXPECT_EQ(IeeeStopTest(node_), KOR_SUCCESS);
        EXPECT_EQ(Shown()["mode"], "normal");
        EXPECT_TRUE(LinkUp());
        EXPECT_EQ(Block(0x9808) & 0xFFFFFF, 0u);
        EXPECT_EQ(Block(0x989C) & 0xF000, 0u);
    }
}

// The PHY modes (no copper PHY on this adapter), the modes below 10 and those past the lane
// modes answer "not supported" and touch nothing; so does a user pattern of no words beyond
// the generator's clearing, which is what a stopped generator holds.
TEST_F(SelkIeee, AModeWithoutARoutineChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    SetBlock(0x8000, 0x5A5A);  // a register no routine uses, so that the snapshot is not all zeros
    const std::vector<uint32_t> before = Snapshot();
    for (uint32_t mode : {1u, 9u, 10u, 14u, 16u, 19u, 20u, 30u, 31u, 52u, 74u, 0x10000u + 53}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        IEEE_TEST_RECORD record = {};
        EXPECT_EQ(IeeeSetupTest(node_, mode, &record), IEEE_STATUS_MODE_NOT_SUPPORTED);
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(Shown()["mode"], "normal");
    }
    IEEE_TEST_RECORD record = {};
    EXPECT_EQ(IeeeSetupTest(node_, IEEE_MODE_USER_PATTERN, &record), KOR_SUCCESS);  // PatternCount 0
    EXPECT_EQ(Shown()["mode"], "normal");
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Block(0x8000), 0x5A5Au);
    uint8_t flags[4] = {7, 7, 7, 7};
    EXPECT_EQ(IeeeGetTestControlBits(node_, flags), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(std::vector<uint8_t>(flags, flags + 4), (std::vector<uint8_t>{7, 7, 7, 7}));
}

TEST_F(SelkIeee, ARunHoldsTheSignalUntilTheFlagAndGivesTheLinkBack) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    const std::vector<uint32_t> before = Snapshot();
    for (uint32_t mode : {53u, 60u, 66u}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        volatile int32_t stop = 1;
        EXPECT_EQ(IeeeRunTest(node_, mode, &stop), KOR_SUCCESS);
        EXPECT_EQ(Shown()["mode"], "normal");
        EXPECT_TRUE(LinkUp());
        std::vector<uint32_t> after = Snapshot();
        // The pattern words and the PRBS select stay as the mode left them (the generator is
        // off); everything else is as it was.
        for (size_t i = 1; i <= 10; i++) {
            after[i] = before[i];
        }
        after[12] = (after[12] & ~0x1Cu) | (before[12] & 0x1Cu);
        EXPECT_EQ(after, before);
    }
}

// The lane register and the blocks' mode words of an interface type; an unknown type and
// type 0 write nothing.
TEST_F(SelkIeee, TheLaneLinkModeOfEachInterfaceType) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    const struct {
        uint32_t type;
        KOR_STATUS status;
        uint32_t lane;    // from all ones
        uint32_t word;    // each block's mode word (0: untouched)
        bool blockMasks;  // the blocks' lane masks cleared
    } cases[] = {
        {IEEE_INTERFACE_KR, KOR_SUCCESS, 0xDC44DCF3, 0x0484, true},
        {IEEE_INTERFACE_XAUI, KOR_SUCCESS, 0xD840DBCF, 0x0248, false},
        {IEEE_INTERFACE_KR4, KOR_SUCCESS, 0xD848DDFE, 0x20910, false},
        {IEEE_INTERFACE_BX, KOR_NOT_IMPLEMENTED, 0xFFFFFFFF, 0, false},
        {IEEE_INTERFACE_UNKNOWN, KOR_SUCCESS, 0xFFFFFFFF, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        for (uint32_t i = 0; i < 8; i++) {
            SetBlock(i * 0x1000 + 0x814, 0);
            SetBlock(i * 0x1000 + 0xA04, 0);
        }
        SetBlock(0xC004, 0xFF);
        SetBlock(0xC00C, 0xFF);
        ASSERT_EQ(KorWriteMacRegister32(node_->AdapterHandle, 0x8C264, 0xFFFFFFFF), KOR_SUCCESS);
        EXPECT_EQ(_Ieee40GigabitSetLinkMode(node_->AdapterHandle, c.type, 1), c.status);
        EXPECT_EQ(Mac(0x8C264), c.lane);
        for (uint32_t i = 0; i < 8; i++) {
            EXPECT_EQ(Block(i * 0x1000 + 0x814), c.word);
            EXPECT_EQ(Block(i * 0x1000 + 0xA04), c.word != 0 ? 1u : 0u);
        }
        EXPECT_EQ(Block(0xC004), c.blockMasks ? 0xF0u : 0xFFu);
        EXPECT_EQ(Block(0xC00C), c.blockMasks ? 0xF0u : 0xFFu);
    }
    EXPECT_EQ(_Ieee40GigabitSetLinkMode(node_->AdapterHandle, IEEE_INTERFACE_KR, 4), KOR_NOT_IMPLEMENTED);
}

// A narrow field keeps the register's other bits; the read gives the field alone.
TEST_F(SelkIeee, AFieldWriteKeepsTheOtherBits) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    SetBlock(0x9838, 0xFFFF0000);
    ASSERT_EQ(_IeeeTobriWriteField(node_->AdapterHandle, 0x9838, 7, 5, 2), KOR_SUCCESS);
    EXPECT_EQ(Block(0x9838), 0xFFFF0040u);
    uint32_t field = 0;
    ASSERT_EQ(_IeeeTobriReadField(node_->AdapterHandle, 0x9838, 31, 28, &field), KOR_SUCCESS);
    EXPECT_EQ(field, 0xFu);
    EXPECT_EQ(_IeeeTobriWriteField(nullptr, 0x9838, 7, 5, 2), KOR_INVALID_PARAMETER);
}

}  // namespace
