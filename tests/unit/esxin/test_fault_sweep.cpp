// The fault-sweep helper on small scenarios of its own: it finds the scenario's count of
// allocations, fails a leak with the leaked block's origin, and does not pass a scenario the
// fault never reaches.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <string>
#include <vector>

#include "fault_sweep.h"
#include "kor_os.h"

#if defined(KOR_TRACK_ALLOCATIONS)

namespace {

// Takes three blocks and gives them back; the first missing block fails the run. With
// `leakOnSecond`, the run that loses the second block keeps the first (in g_kept).
constexpr KOR_STATUS kRunFailed = 1;  // this scenario's own failure
bool g_leakOnSecond = false;
void* g_kept = nullptr;
int g_allocationLine = 0;
KOR_STATUS ThreeBlocks() {
    void* blocks[3] = {};
    KOR_STATUS status = KOR_SUCCESS;
    for (int i = 0; i < 3 && status == KOR_SUCCESS; ++i) {
        g_allocationLine = __LINE__ + 1;
        blocks[i] = KOR_ALLOCATE(16 * (i + 1));
        if (blocks[i] == nullptr) {
            status = kRunFailed;
        }
    }
    if (g_leakOnSecond && blocks[0] != nullptr && blocks[1] == nullptr) {
        g_kept = blocks[0];
        blocks[0] = nullptr;
    }
    for (void* block : blocks) {
        KOR_FREE(block);
    }
    return status;
}

TEST(FaultSweep, AllocationSweepCoversEveryAllocationOnce) {
    g_leakOnSecond = false;
    for (bool persistent : {false, true}) {
        lumora_test::AllocationFault fault(persistent);
        lumora_test::SweepScenario scenario;
        std::vector<uint64_t> runs;
        scenario.prepare = [&runs] { runs.push_back(KorGetAllocationSerial()); };
        scenario.run = ThreeBlocks;
        const lumora_test::SweepReport report = lumora_test::SweepFaults(fault, scenario);
        EXPECT_EQ(report.chances, 3u);
        EXPECT_EQ(runs.size(), 5u) << "the run without faults, N = 1..3, and N = 4 that no longer fires";
        EXPECT_EQ(report.statuses.at(kRunFailed), 3u);
        EXPECT_EQ(report.statuses.at(KOR_SUCCESS), 1u);
    }
}

void SweepLeakingScenario() {
    g_leakOnSecond = true;
    lumora_test::AllocationFault fault(false);
    lumora_test::SweepScenario scenario;
    scenario.run = ThreeBlocks;
    lumora_test::SweepFaults(fault, scenario);
    g_leakOnSecond = false;
}

TEST(FaultSweep, LeakFailsTheSweepAndNamesTheBlock) {
    const int64_t before = KorGetOutstandingAllocations();
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        SweepLeakingScenario();
    }
    std::string messages;
    for (int i = 0; i < failures.size(); ++i) {
        messages += failures.GetTestPartResult(i).message();
        messages += "\n";
    }
    const std::string origin = "test_fault_sweep.cpp:" + std::to_string(g_allocationLine) + " (16 bytes)";
    EXPECT_NE(messages.find(origin), std::string::npos) << messages;
    EXPECT_NE(messages.find("the sweep stops at N = 2"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("N = 3"), std::string::npos) << "the sweep ends at the leak";
    EXPECT_EQ(KorGetOutstandingAllocations(), before + 1);
    KOR_FREE(g_kept);
    g_kept = nullptr;
}

KOR_STATUS NoAllocation() { return KOR_SUCCESS; }

void SweepScenarioWithoutAllocations() {
    lumora_test::AllocationFault fault(false);
    lumora_test::SweepScenario scenario;
    scenario.run = NoAllocation;
    lumora_test::SweepFaults(fault, scenario);
}

TEST(FaultSweep, ScenarioTheFaultNeverReachesFails) {
    EXPECT_NONFATAL_FAILURE(SweepScenarioWithoutAllocations(), "never gave");
}

}  // namespace

#endif
