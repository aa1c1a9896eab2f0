// The gigabit reset-value register test: the generation's table (the base rows and their
// adjustments by MAC type), the model's registers coming out of a CTRL reset with those values
// on every generation from MAC type 63 on, and a register with a wrong reset value failing the
// test with its offset named.
#include <gtest/gtest.h>

#include "brun_diagnostics.h"
#include "diag/tremix_diag_reset_values.h"
#include "kor_ops_logic.h"
#include "test_tremix_diag_node_fixture.h"

namespace {

using namespace tremixtest;

// `Test` leaves this in `failed` when no row failed. The callers preset `failed` to 0, so reading
// it back also proves that the test wrote its result.
constexpr uint32_t kNoFailingRegister = 0xFFFFFFFF;

class TremixResetValues : public TremixDiagNode {
protected:
    // A fatal assertion in a helper leaves only the helper, so callers wrap this in
    // ASSERT_NO_FATAL_FAILURE; otherwise they would go on with a node that did not start.
    void Open(uint16_t deviceId, const nlohmann::json& faults = nlohmann::json::object()) {
        ASSERT_NO_FATAL_FAILURE(StartNode({TremixFunction(kBus, deviceId, faults)}));
    }
    // Calls the register test directly rather than through `Run`, which hands back a status but
    // not the failing offset. The stop word stays 0, so the test is never asked to end early.
    KOR_STATUS Test(uint32_t* failed) {
        volatile uint32_t stop = 0;
        return _BrunGqmTestRegisters(node_, failed, &stop);
    }
};

struct ResetGeneration {
    const char* name;
    uint16_t deviceId;
    bool phyTakesWrites;  // false: the model's PHY keeps its advertisement (the PHY test fails)
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct's raw bytes.
void PrintTo(const ResetGeneration& c, std::ostream* out) { *out << c.name; }

const ResetGeneration kResetGenerations[] = {
    {"Gqm", 0x10A7, true},  {"Gqn", 0x10C9, true},  {"Gqs", 0x150E, true},  {"Gqai", 0x1521, true},
    {"Gqaj", 0x1F45, true}, {"Gqab", 0x1533, true}, {"Gqac", 0x1532, true}, {"Gqag", 0x15F2, false},
};

class TremixResetGenerations : public TremixResetValues, public ::testing::WithParamInterface<ResetGeneration> {};

TEST_P(TremixResetGenerations, TheRegistersComeOutOfResetAsTheTableSays) {
    ASSERT_NO_FATAL_FAILURE(Open(GetParam().deviceId));
    // Ties the direct calls below to the slot: this generation must have the reset-value test
    // there, not the pattern test of other generations.
    ASSERT_EQ(node_->Diagnostics.BrunFuncTestRegisters, reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGqmTestRegisters));
    // Values the software leaves behind are gone after the test's reset.
    ASSERT_EQ(KorWriteMacRegister32(node_->AdapterHandle, 0x38, 0x12345678), KOR_SUCCESS);
    uint32_t failed = 0;
    const KOR_STATUS status = Test(&failed);
    EXPECT_EQ(failed, kNoFailingRegister) << "every row read its reset value";
    // Here `failed` alone has shown that the registers are right, and the status must merely not
    // blame them. The early return skips the checks that need a passing PHY.
    if (!GetParam().phyTakesWrites) {
        EXPECT_NE(status, BRUN_STATUS_REGISTER_TEST_FAILED) << "only the PHY test that follows fails";
        return;
    }
    EXPECT_EQ(status, KOR_SUCCESS);
    EXPECT_EQ(Run(BRUN_TEST_REGISTER), KOR_SUCCESS) << "through the dispatcher";
}

INSTANTIATE_TEST_SUITE_P(Generations, TremixResetGenerations, ::testing::ValuesIn(kResetGenerations),
                         [](const ::testing::TestParamInfo<ResetGeneration>& info) {
                             // The name becomes the test's suffix, so each must be unique and hold
                             // only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

struct ResetFault {
    const char* name;
    uint16_t deviceId;
    uint32_t reg;
    // The bits must be set in the register's reset value and covered by its row's compare mask, or
    // losing them would go unnoticed.
    uint32_t bits;
};
void PrintTo(const ResetFault& c, std::ostream* out) { *out << c.name; }

// A register whose reset value loses bits: the test fails and names it.
const ResetFault kResetFaults[] = {
    {"GqmVlanType", 0x10A7, 0x38, 0x100},
    {"GqaiFlowControlAddress", 0x1521, 0x28, 0x1},
    {"GqagTransmitControl", 0x15F2, 0x400, 0x8},
};

class TremixResetFaults : public TremixResetValues, public ::testing::WithParamInterface<ResetFault> {};

TEST_P(TremixResetFaults, AWrongResetValueFailsAndIsNamed) {
    const ResetFault& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open(c.deviceId, {{"stuck_register", c.reg}, {"stuck_bits", c.bits}}));
    uint32_t failed = 0;
    EXPECT_EQ(Test(&failed), BRUN_STATUS_REGISTER_TEST_FAILED);
    EXPECT_EQ(failed, c.reg);
}

INSTANTIATE_TEST_SUITE_P(Knobs, TremixResetFaults, ::testing::ValuesIn(kResetFaults),
                         [](const ::testing::TestParamInfo<ResetFault>& info) { return std::string(info.param.name); });

// Which rows each MAC type reads (bit n: row n), and the values its adjustments change.
TEST(TremixResetValueTable, EachMacTypeReadsItsRows) {
    const struct {
        KOR_MAC_TYPE mac;
        uint16_t deviceId;
        bool flashAbsent;
        uint32_t extraBits;
        // For example, 0x007EF is rows 0 to 10 without row 4, and 0x387FB is rows 0, 1, 3 to 10
        // and 15 to 17. On MAC type 70, rows 12 to 14 need both device 0x1531 and extra bit 0x80,
        // and an absent flash drops row 3.
        uint32_t rowsRead;
        uint32_t ctrlExtMask;
        // Checked even where the row is skipped: MAC type 70 never reads row 2, yet its expected
        // value must still be 0x10.
        uint32_t eecdExpected;
        uint32_t flashAccessMask;
    } cases[] = {
        {63, 0x10A7, false, 0, 0x00FFF, 0xE923B03F, 0x10, 0xFFFFFFB0},
        {66, 0x150E, false, 0, 0x00FFF, 0xE923B03F, 0x10, 0xFFF1FFB0},
        {67, 0x1521, false, 0, 0x00FFF, 0xE823B03F, 0x80010, 0xFFFFFFB0},
        {69, 0x1F45, false, 0, 0x007EF, 0xE823B03F, 0x80010, 0xFFFFFFB0},
        {70, 0x1533, false, 0x80, 0x007FB, 0xE823B03F, 0x10, 0},
        {70, 0x1533, true, 0x80, 0x007F3, 0xE823B03F, 0x10, 0},
        {70, 0x1531, true, 0x80, 0x077F3, 0xE823B03F, 0x10, 0},
        {70, 0x1531, true, 0, 0x007F3, 0xE823B03F, 0x10, 0},
        {71, 0x15F6, false, 0, 0x077F3, 0xE823B03F, 0x10, 0},
        {71, 0x1532, false, 0, 0x007F3, 0xE823B03F, 0x10, 0},
        {72, 0x15F2, false, 0, 0x387FB, 0xE823B03F, 0x4082B40, 0},
    };
    for (const auto& c : cases) {
        // Starts uninitialised, so the builder has to fill every row, including the ones it marks
        // as skipped.
        BRUN_REGISTER_TEST_ENTRY table[BRUN_GQM_RESET_ROWS];
        _BrunGqmResetValueTable(c.mac, c.deviceId, c.flashAbsent, c.extraBits, table);
        uint32_t read = 0;
        for (uint32_t i = 0; i < BRUN_GQM_RESET_ROWS; ++i) {
            // A row is due to be read while `Passed` is 0; the builder presets it nonzero to skip
            // the row.
            read |= table[i].Passed == 0 ? 1u << i : 0;
            EXPECT_EQ(table[i].WriteFirst, 0u) << "no row writes";
        }
        EXPECT_EQ(read, c.rowsRead) << "MAC type " << c.mac << " device " << std::hex << c.deviceId;
        EXPECT_EQ(table[1].CompareMask, c.ctrlExtMask) << "MAC type " << c.mac;
        EXPECT_EQ(table[2].ExpectedValue, c.eecdExpected) << "MAC type " << c.mac;
        EXPECT_EQ(table[4].CompareMask, c.flashAccessMask) << "MAC type " << c.mac;
    }
    // Rows 0 and 3 have no column above, so their MAC type 72 values are checked here. Row 0's
    // mask leaves out bits 7 and 19; row 3 compares just the low two bits and expects both set.
    BRUN_REGISTER_TEST_ENTRY gqag[BRUN_GQM_RESET_ROWS];
    _BrunGqmResetValueTable(72, 0x15F2, false, 0, gqag);
    EXPECT_EQ(gqag[0].CompareMask, 0xFFF7FF7Fu);
    EXPECT_EQ(gqag[0].ExpectedValue, 0x8140641u);
    EXPECT_EQ(gqag[3].CompareMask, 3u);
    EXPECT_EQ(gqag[3].ExpectedValue, 3u);
}

}  // namespace
