// The engine's 5-tuple, flow-director and RSS tests on the simulated 10-gigabit adapters: the
// module programs the filters and the redirection table from what the engine installs, and the
// simulated MAC steers each received frame to the queue they name. Each test passes over the
// clean wire and fails under the knob that makes the MAC pass over what it checks.
#include <gtest/gtest.h>

#include "brun_diagnostics.h"
#include "test_parvox_offload_fixture.h"

namespace parvoxitest {
namespace {

constexpr uint32_t kTupleOffloads = 0x4000000;
constexpr uint32_t kRssOffload = 0x1000000;
constexpr uint32_t kFlowDirectorOffloads = 0x2000000;

class ParvoxSteering : public ParvoxOffloadTests {
protected:
    // The test of `slot` with its offloads, on a clean adapter and on one with `knob` set.
    void CleanAndBroken(uint16_t deviceId, BRUN_DIAGNOSTIC_SLOT BRUN_DIAGNOSTIC_FUNCTIONS::*slot, uint32_t offloads,
                        const char* knob, KOR_STATUS broken) {
        ASSERT_NO_FATAL_FAILURE(Open(deviceId));
        p_.EnableOffloads = offloads;
        EXPECT_EQ(Run(node_->Diagnostics.*slot), KOR_SUCCESS);
        EXPECT_EQ(KorGetOffloadMode(node_->AdapterHandle), 0u) << "the test switches its offload off again";
        Close();
        ASSERT_NO_FATAL_FAILURE(Open(deviceId, {{knob, 1}}));
        p_.EnableOffloads = offloads;
        EXPECT_EQ(Run(node_->Diagnostics.*slot), broken) << knob;
    }
};

struct SteeringCase {
    const char* name;
    uint16_t deviceId;
};
std::string CaseName(const ::testing::TestParamInfo<SteeringCase>& info) { return info.param.name; }

// ---- 5-tuple filters: tqb and Tqd ------------------------------------------------------------

class ParvoxTupleFilters : public ParvoxSteering, public ::testing::WithParamInterface<SteeringCase> {};

TEST_P(ParvoxTupleFilters, EachFiltersFrameReachesItsQueueAndAnIgnoredTableFailsTheTest) {
    CleanAndBroken(GetParam().deviceId, &BRUN_DIAGNOSTIC_FUNCTIONS::BrunFuncTestTupleOffload, kTupleOffloads,
                   "tuple_filter_ignored", BRUN_STATUS_PACKET_NOT_RECEIVED);
}

INSTANTIATE_TEST_SUITE_P(Generations, ParvoxTupleFilters,
                         ::testing::Values(SteeringCase{"tqb", 0x10FB}, SteeringCase{"Tqd", 0x1528}), CaseName);

// ---- Flow director: tqb and later ------------------------------------------------------------

class ParvoxFlowDirector : public ParvoxSteering, public ::testing::WithParamInterface<SteeringCase> {};

TEST_P(ParvoxFlowDirector, EachFiltersFrameReachesItsQueueAndAnIgnoredTableFailsTheTest) {
    CleanAndBroken(GetParam().deviceId, &BRUN_DIAGNOSTIC_FUNCTIONS::BrunFuncTestFlowDirectorOffload,
                   kFlowDirectorOffloads, "fdir_ignored", BRUN_STATUS_PACKET_NOT_RECEIVED);
}

INSTANTIATE_TEST_SUITE_P(Generations, ParvoxFlowDirector,
                         ::testing::Values(SteeringCase{"tqb", 0x10FB}, SteeringCase{"Vqh", 0x126F}), CaseName);

// ---- RSS: tqb and later ----------------------------------------------------------------------

class ParvoxRss : public ParvoxSteering, public ::testing::WithParamInterface<SteeringCase> {};

TEST_P(ParvoxRss, ThePublishedVectorsLandOnTheirQueuesWithTheirHashAndAWrongHashFailsTheTest) {
    CleanAndBroken(GetParam().deviceId, &BRUN_DIAGNOSTIC_FUNCTIONS::BrunFuncTestRssOffload, kRssOffload, "bad_rss_hash",
                   BRUN_STATUS_PACKET_FAILED_VALIDATION);
}

INSTANTIATE_TEST_SUITE_P(Generations, ParvoxRss,
                         ::testing::Values(SteeringCase{"tqb", 0x10FB}, SteeringCase{"Tqe", 0x1563}), CaseName);

// The table names the steering tests by generation: none on tqa, the 5-tuple test on tqb and
// Tqd only.
TEST_F(ParvoxSteering, TheTableInstallsTheTestsWhereItNamesThem) {
    struct Row {
        uint16_t deviceId;
        bool tuple, others;
    };
    for (const Row r : {Row{0x10C8, false, false}, Row{0x10FB, true, true}, Row{0x1528, true, true},
                        Row{0x1563, false, true}, Row{0x57B0, false, true}}) {
        ASSERT_NO_FATAL_FAILURE(Open(r.deviceId));
        const BRUN_DIAGNOSTIC_FUNCTIONS& s = node_->Diagnostics;
        EXPECT_EQ(s.BrunFuncSetupTupleFilter != nullptr, r.tuple) << std::hex << r.deviceId;
        EXPECT_EQ(s.BrunFuncTestTupleOffload != nullptr, r.tuple) << std::hex << r.deviceId;
        EXPECT_EQ(s.BrunFuncTestFlowDirectorOffload != nullptr, r.others) << std::hex << r.deviceId;
        EXPECT_EQ(s.BrunFuncTestRssOffload != nullptr, r.others) << std::hex << r.deviceId;
        Close();
    }
}

}  // namespace
}  // namespace parvoxitest
