// The gigabit pattern register test on a node of the adapter list: every generation's table
// passes on the simulated MAC (whose registers keep only their writable bits), and a register
// with a stuck bit fails the test with that register named.
#include <gtest/gtest.h>

#include "diag/tremix_diag_registers.h"
#include "test_tremix_diag_node_fixture.h"

namespace {

using namespace tremixtest;

class TremixDiagRegisters : public TremixDiagNode {
protected:
    KOR_STATUS RunSlot(uint32_t* failed) {
        volatile uint32_t stop = 0;
        return _BrunTremixTestRegisters(node_, failed, &stop);
    }
};

struct RegisterCase {
    const char* name;
    uint16_t deviceId;
    uint32_t stuckRegister;  // as the device places it (0: a sound device)
    uint32_t stuckBits;
    uint32_t failingRow;  // the row's first register, which the test names
};

class TremixRegisterCases : public TremixDiagRegisters, public ::testing::WithParamInterface<RegisterCase> {};

TEST_P(TremixRegisterCases, TheTablePassesOrNamesTheStuckRegister) {
    const RegisterCase& c = GetParam();
    nlohmann::json faults = nlohmann::json::object();
    if (c.stuckRegister != 0) {
        faults["stuck_register"] = c.stuckRegister;
        faults["stuck_bits"] = c.stuckBits;
    }
    ASSERT_NO_FATAL_FAILURE(TremixDiagNode::StartNode({TremixFunction(kBus, c.deviceId, faults)}));
    ASSERT_NE(node_->Diagnostics.BrunFuncTestRegisters, nullptr);
    uint32_t failed = 0;
    if (c.stuckRegister == 0) {
        EXPECT_EQ(RunSlot(&failed), KOR_SUCCESS);
        EXPECT_EQ(failed, 0xFFFFFFFFu);
        EXPECT_EQ(Run(BRUN_TEST_REGISTER), KOR_SUCCESS) << "through the dispatcher";
    } else {
        EXPECT_EQ(RunSlot(&failed), BRUN_STATUS_REGISTER_TEST_FAILED);
        EXPECT_EQ(failed, c.failingRow) << "the failing row names its first register";
        EXPECT_EQ(Run(BRUN_TEST_REGISTER), BRUN_STATUS_REGISTER_TEST_FAILED);
    }
    EXPECT_NE(Context(node_->AdapterHandle)->Stopped, 0) << "the adapter is left stopped";
}

const RegisterCase kRegisterCases[] = {
    {"Gqi", 0x105E, 0, 0, 0},
    {"Gql", 0x10D3, 0, 0, 0},
    {"Gqc", 0x1000, 0, 0, 0},
    {"Gqa", 0x100E, 0, 0, 0},
    {"Gqz", 0x10BD, 0, 0, 0},
    {"GqiStuckInterGapBit", 0x105E, 0x0410, 0x00010000, 0x0410},
    {"GqiStuckMulticastEntry", 0x105E, 0x5200 + 4 * 77, 0x80000000, 0x5200},
    {"GqcStuckRingBase", 0x1000, 0x0138, 0x00001000, 0x2900},  // the oldest layout's place of 0x2900
    {"GqzStuckTransmitDelay", 0x10BD, 0x3820, 0x00000001, 0x3820},
};

INSTANTIATE_TEST_SUITE_P(Generations, TremixRegisterCases, ::testing::ValuesIn(kRegisterCases),
                         [](const ::testing::TestParamInfo<RegisterCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
