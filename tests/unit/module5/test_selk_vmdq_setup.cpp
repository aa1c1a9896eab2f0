// The 40-gigabit VMDq set-up on the simulated adapter: the enable leaves ten pool filters in the
// firmware and the engine's counts set, the disable takes them away and goes back to queue 0;
// a refused filter command fails with 0xC86B7024 and the message that says which.
#include <gtest/gtest.h>

#include <string>

#include "diag/selk_diag_vmdq.h"
#include "kor_adapter.h"
#include "kor_ops_logic.h"
#include "test_selk_debug_log.h"
#include "test_selk_traffic_fixture.h"

namespace {

using namespace selktest;

class SelkVmdqSetUp : public SelkTraffic {
protected:
    // The node brought up with its data path started, as the engine's VMDq test has it.
    void StartDataPath() {
        ASSERT_NO_FATAL_FAILURE(StartNode());
        ASSERT_EQ(KorStartAdapter(node_->AdapterHandle), KOR_SUCCESS);
    }
    size_t Filters() { return Model().dataPath().macFilters(); }
};

TEST_F(SelkVmdqSetUp, EnableAddsTenPoolsAndDisableTakesThemAway) {
    ASSERT_NO_FATAL_FAILURE(StartDataPath());
    const size_t before = Filters();
    uint32_t pools = 0, queues = 0, flags = 0;
    uint8_t byte = 0;
    KOR_STATUS enabled = KOR_SUCCESS;
    const std::string log =
        CaptureDebugLog([&] { enabled = _BrunSelkSetupVMDqForTest(node_, &pools, &queues, &flags, &byte, 1); });
    ASSERT_EQ(enabled, KOR_SUCCESS) << log;
    EXPECT_EQ(pools, 10u);
    EXPECT_EQ(queues, 10u);
    EXPECT_EQ(flags, 1u);
    EXPECT_EQ(byte, 1);
    EXPECT_EQ(Filters(), before + 10);
    EXPECT_EQ(KorGetCurrentRxQueue(node_->AdapterHandle), 9u);
    ASSERT_EQ(_BrunSelkSetupVMDqForTest(node_, &pools, &queues, &flags, &byte, 0), KOR_SUCCESS);
    EXPECT_EQ(Filters(), before);
    EXPECT_EQ(KorGetCurrentRxQueue(node_->AdapterHandle), 0u);
    EXPECT_EQ(KorGetCurrentTxQueue(node_->AdapterHandle), 0u);
}

struct RefusedCase {
    const char* name;
    uint16_t opcode;
    uint8_t enable;
    const char* line;
};
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

const RefusedCase kRefused[] = {
    {"AddRefused", 0x0250, 1, "Unable to create MAC/VLAN filters"},
    {"RemoveRefused", 0x0251, 0, "Unable to remove MAC/VLAN filters"},
};

class SelkVmdqRefused : public SelkVmdqSetUp, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(SelkVmdqRefused, FailsSayingWhichCommand) {
    const RefusedCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartDataPath());
    uint32_t pools = 0, queues = 0, flags = 0;
    uint8_t byte = 0;
    if (c.enable == 0) {
        ASSERT_EQ(_BrunSelkSetupVMDqForTest(node_, &pools, &queues, &flags, &byte, 1), KOR_SUCCESS);
    }
    SetFault("fw_fail_opcode", c.opcode);
    KOR_STATUS status = KOR_SUCCESS;
    const std::string log =
        CaptureDebugLog([&] { status = _BrunSelkSetupVMDqForTest(node_, &pools, &queues, &flags, &byte, c.enable); });
    EXPECT_EQ(status, BRUN_STATUS_HW_CONFIGURATION_FAILURE) << log;
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Commands, SelkVmdqRefused, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
