// The DCE arbiter and VMDq tests on the simulated 10-gigabit adapters: with the eight-class
// FIFO layout each VLAN priority's frames arrive on their traffic class's queues, with the
// receive pools each pool's frames on the pool's queue, and a MAC that passes over the classes
// or the pools fails the test.
#include <gtest/gtest.h>

#include "brun_diagnostics.h"
#include "diag/parvox_diag_queue_tests.h"
#include "test_parvox_offload_fixture.h"

namespace parvoxitest {
namespace {

struct DceCase {
    const char* name;
    uint16_t deviceId;
};

class ParvoxDceArbiters : public ParvoxOffloadTests, public ::testing::WithParamInterface<DceCase> {};

TEST_P(ParvoxDceArbiters, EachPrioritysFramesArriveOnItsClassQueueAndIgnoredClassesFailTheTest) {
    ASSERT_NO_FATAL_FAILURE(Open(GetParam().deviceId));
    EXPECT_EQ(Run(node_->Diagnostics.BrunFuncTestDceArbiters), KOR_SUCCESS);
    EXPECT_EQ(node_->TestStatistics.PacketsReceived, 500u * 8) << "every round's frame of every class came back";
    // The FIFOs and queues are back to one buffer and queue 0.
    EXPECT_EQ(KorGetCurrentRxQueue(node_->AdapterHandle), 0u);
    EXPECT_EQ(DeviceRegister(0x5818, LocationText(kBus, 0)) & 0x2, 0u);
    Close();
    ASSERT_NO_FATAL_FAILURE(Open(GetParam().deviceId, {{"traffic_class_ignored", 1}}));
    EXPECT_EQ(Run(node_->Diagnostics.BrunFuncTestDceArbiters), BRUN_STATUS_PACKET_FAILED_VALIDATION);
}

// tqa runs the engine's DCE test, which sends each frame confirmed whatever the caller's record
// asks: a transmitter that never reports a frame done fails it at the first frame.
TEST_F(ParvoxOffloadTests, EnginesDceTestOnTqaWaitsForEachFrameToBeConfirmed) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqa, {{"tx_status_withheld", 1}}));
    p_.ConfirmEveryTransmit = 0;
    EXPECT_NE(Run(node_->Diagnostics.BrunFuncTestDceArbiters), KOR_SUCCESS);
    EXPECT_EQ(node_->TestStatistics.PacketsReceived, 0u) << "no frame is received after an unconfirmed send";
    EXPECT_EQ(p_.ConfirmEveryTransmit, 0u);
}

INSTANTIATE_TEST_SUITE_P(Generations, ParvoxDceArbiters,
                         ::testing::Values(DceCase{"tqa", kTqa}, DceCase{"tqb", kTqb}, DceCase{"Tqe", kTqe}),
                         [](const ::testing::TestParamInfo<DceCase>& info) { return info.param.name; });

// The engine's VMDq test: each pool's frames, to its own receive address, arrive on the pool's
// queue; a MAC that passes over the pools fails it.
class ParvoxVmdq : public ParvoxOffloadTests, public ::testing::WithParamInterface<DceCase> {};

TEST_P(ParvoxVmdq, EachPoolsFramesArriveOnItsQueueAndIgnoredPoolsFailTheTest) {
    ASSERT_NO_FATAL_FAILURE(Open(GetParam().deviceId));
    EXPECT_EQ(Run(node_->Diagnostics.BrunFuncTestVmdq), KOR_SUCCESS);
    EXPECT_EQ(DeviceRegister(0x51B0, LocationText(kBus, 0)), 0u) << "the pools are switched off again";
    Close();
    ASSERT_NO_FATAL_FAILURE(Open(GetParam().deviceId, {{"pool_steering_ignored", 1}}));
    EXPECT_EQ(Run(node_->Diagnostics.BrunFuncTestVmdq), BRUN_STATUS_PACKET_FAILED_VALIDATION);
}

INSTANTIATE_TEST_SUITE_P(Generations, ParvoxVmdq,
                         ::testing::Values(DceCase{"tqa", kTqa}, DceCase{"tqb", kTqb}, DceCase{"Tqe", kTqe}),
                         [](const ::testing::TestParamInfo<DceCase>& info) { return info.param.name; });

// VMDq with RSS (tqb on): two RSS queues inside each pool; each tuple's frame arrives on its
// pool's queue plus its hash's redirection entry; a wrong hash or ignored pools fail the test.
class ParvoxVmdqAndRss : public ParvoxOffloadTests, public ::testing::WithParamInterface<DceCase> {};

TEST_P(ParvoxVmdqAndRss, EachTuplesFrameArrivesInItsPoolOnItsHashesQueueAndBrokenSteeringFails) {
    for (const char* knob : {"", "pool_steering_ignored", "bad_rss_hash"}) {
        SCOPED_TRACE(knob);
        ASSERT_NO_FATAL_FAILURE(
            Open(GetParam().deviceId, *knob != 0 ? nlohmann::json{{knob, 1}} : nlohmann::json::object()));
        EXPECT_EQ(Run(node_->Diagnostics.BrunFuncTestMultipleRxQueues),
                  *knob != 0 ? BRUN_STATUS_PACKET_FAILED_VALIDATION : KOR_SUCCESS);
        EXPECT_EQ(KorGetOffloadMode(node_->AdapterHandle), 0u);
        Close();
    }
}

// tqa's multiple-receive-queue test: each address block's frames of each priority arrive on
// queue 8 class + block; a MAC that passes over the pools or the classes fails it.
TEST_F(ParvoxOffloadTests, TqaFramesArriveOnTheirClassAndAddressBlocksQueue) {
    for (const char* knob : {"", "pool_steering_ignored", "traffic_class_ignored"}) {
        SCOPED_TRACE(knob);
        ASSERT_NO_FATAL_FAILURE(Open(kTqa, *knob != 0 ? nlohmann::json{{knob, 1}} : nlohmann::json::object()));
        EXPECT_EQ(Run(node_->Diagnostics.BrunFuncTestMultipleRxQueues),
                  *knob != 0 ? BRUN_STATUS_PACKET_FAILED_VALIDATION : KOR_SUCCESS);
        EXPECT_EQ(DeviceRegister(0x50A0, LocationText(kBus, 0)) >> 31, 0u) << "the class layout is off again";
        EXPECT_EQ(KorGetCurrentRxQueue(node_->AdapterHandle), 0u);
        Close();
    }
}

// Without receive pools there is nothing to spread over: refused, never divided by.
TEST_F(ParvoxOffloadTests, VmdqAndRssWithoutPoolsIsRefused) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqb));
    _KorGetAdapterFromHandle(node_->AdapterHandle)->Operations.GetVirtualDeviceCount = [](KOR_ADAPTER_HANDLE) {
        return 0u;
    };
    EXPECT_EQ(Run(node_->Diagnostics.BrunFuncTestMultipleRxQueues), (KOR_STATUS)0xC86B7010);
}

INSTANTIATE_TEST_SUITE_P(Generations, ParvoxVmdqAndRss,
                         ::testing::Values(DceCase{"tqb", kTqb}, DceCase{"Tqe", kTqe}),
                         [](const ::testing::TestParamInfo<DceCase>& info) { return info.param.name; });

// The family's layout: classes 0 and 1 on queues 32 apart, 2 and 3 16 apart, then 8 apart.
TEST(ParvoxDceLayout, TheClassesTransmitQueuesAreThoseOfTheEightClassLayout) {
    const uint32_t expected[] = {0, 32, 64, 80, 96, 104, 112, 120};
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(_BrunParvoxDceTransmitQueue(i), expected[i]) << i;
    }
}

}  // namespace
}  // namespace parvoxitest
