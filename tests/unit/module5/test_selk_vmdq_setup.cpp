// The 40-gigabit VMDq set-up on the simulated adapter: the enable leaves ten pool filters in the
// firmware and the engine's counts set, the disable takes them away and goes back to queue 0;
// a refused filter command fails with 0xC86B7024 and the message that says which. The engine's
// VMDq test on the 40G table: each pool's frames arrive on the pool's queue, which the model's
// filters steer them to; when the model lands every frame on queue 0 the test fails.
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

struct VmdqTrafficCase {
    const char* name;
    const char* knob;  // nullptr: a clean model
    KOR_STATUS expected;
};
void PrintTo(const VmdqTrafficCase& c, std::ostream* out) { *out << c.name; }

const VmdqTrafficCase kVmdqTraffic[] = {
    {"Clean", nullptr, KOR_SUCCESS},
    {"SteeringIgnored", "mac_filter_queue_ignored", BRUN_STATUS_PACKET_FAILED_VALIDATION},
};

class SelkVmdqTraffic : public SelkVmdqSetUp, public ::testing::WithParamInterface<VmdqTrafficCase> {};

TEST_P(SelkVmdqTraffic, EachPoolsFramesArriveOnItsQueue) {
    const VmdqTrafficCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode());
    const auto slot = reinterpret_cast<FeatureTest>(node_->Diagnostics.BrunFuncTestVmdq);
    ASSERT_NE(slot, nullptr);
    if (c.knob != nullptr) {
        SetFault(c.knob, 1);
    }
    const size_t filters = Filters();
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketSize = 128;
    std::string log;
    const KOR_STATUS status = RunThroughMacLoopback(slot, &p, &log);
    EXPECT_EQ(status, c.expected) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    if (c.expected == KOR_SUCCESS) {
        EXPECT_NE(log.find("VMDq support test passed."), std::string::npos);
    } else {
        EXPECT_NE(log.find("Packet was not received or bad packet on expected queue in VMDq test."),
                  std::string::npos);
    }
    // The pools' filters are gone again and the engine's queue records with them; a second run
    // takes no more DMA memory than it gives back.
    EXPECT_EQ(Filters(), filters);
    const size_t blocks = DmaBlocks();
    std::string again;
    EXPECT_EQ(RunThroughMacLoopback(slot, &p, &again), c.expected);
    EXPECT_EQ(DmaBlocks(), blocks);
    EXPECT_EQ(node_->WorkerContexts, nullptr);
    EXPECT_EQ(KorGetCurrentRxQueue(node_->AdapterHandle), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SelkVmdqTraffic, ::testing::ValuesIn(kVmdqTraffic),
                         [](const ::testing::TestParamInfo<VmdqTrafficCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
