// Release gives back everything bring-up took, on both transports, and a bring-up that fails
// at any allocation gives back everything it had (the allocation fault sweep: the N-th
// allocation fails, once and from then on, for every N).
//
// LUMORA_SELK_RELEASE_SWEEP chooses the sweep's cases: unset, a sample (what the test run
// makes); "all", every case (what bench/fault_sweeps.sh runs).
#include <gtest/gtest.h>

#include "fault_sweep.h"
#include "sweep_extent.h"
#include "test_selk_i_fixture.h"

namespace {

using namespace selktest;

class SelkRelease : public SelkHost {};

TEST_F(SelkRelease, ReleaseGivesBackEveryBlockAndTheQueue) {
    for (bool toolDriver : {false, true}) {
        SCOPED_TRACE(toolDriver ? "tool driver" : "base driver");
        ASSERT_NO_FATAL_FAILURE(Start(toolDriver, {SelkFunction()}));
        for (uint32_t flags : {0u, kNvmFlags, kNvmFlags | KOR_INIT_FLAG_NVM_ON_ADMIN_QUEUE}) {
            const int64_t before = OutstandingAllocations();
            KOR_ADAPTER_HANDLE handle = nullptr;
            ASSERT_EQ(KorInitializeAdapter(Location(), nullptr, &handle, flags), KOR_SUCCESS) << std::hex << flags;
            EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
            EXPECT_EQ(OutstandingAllocations(), before) << std::hex << flags;
            EXPECT_EQ(_KorGetOpenAdapterCount(), 0u);
            EXPECT_EQ(DeviceRegister(0x80240), 0u) << "the tools queue is free after release";
        }
        if (toolDriverConnected_) {
            _KorOsSpecExitZtDriver();
            toolDriverConnected_ = false;
        }
        BrunRegisterFamilySlotFiller(KOR_SELK_MODULE_ID, nullptr);
        _KorRegisterModule(KOR_SELK_MODULE_ID, nullptr);
        StopOs();
    }
}

#if defined(KOR_TRACK_ALLOCATIONS)

struct SweepCase {
    const char* name;
    bool toolDriver;
    uint32_t flags;
    bool persistent;
    bool inSample;  // made by the test run; the others only by the whole sweep
};
void PrintTo(const SweepCase& c, std::ostream* out) { *out << c.name; }

class SelkAllocationSweep : public SelkHost, public ::testing::WithParamInterface<SweepCase> {
protected:
    void Prepare(bool toolDriver) { ASSERT_NO_FATAL_FAILURE(Start(toolDriver, {SelkFunction()})); }
    void Finish() {
        if (toolDriverConnected_) {
            _KorOsSpecExitZtDriver();
            toolDriverConnected_ = false;
        }
        BrunRegisterFamilySlotFiller(KOR_SELK_MODULE_ID, nullptr);
        _KorRegisterModule(KOR_SELK_MODULE_ID, nullptr);
        StopOs();
    }
    KOR_STATUS BringUpAndRelease(uint32_t flags) {
        KOR_ADAPTER_HANDLE handle = nullptr;
        const KOR_STATUS status = KorInitializeAdapter(Location(), nullptr, &handle, flags);
        if (status == KOR_SUCCESS) {
            EXPECT_NE(_KorSelkGetContext(handle), nullptr);
            EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        } else {
            EXPECT_EQ(handle, nullptr);
        }
        EXPECT_EQ(_KorGetOpenAdapterCount(), 0u);
        EXPECT_EQ(DeviceRegister(0x80240), 0u) << "the tools queue is left free";
        return status;
    }
};

TEST_P(SelkAllocationSweep, EveryFailedAllocationLeavesNothingBehind) {
    const SweepCase& c = GetParam();
    if (!c.inSample && !lumora_test::WholeSweepAsked("LUMORA_SELK_RELEASE_SWEEP")) {
        GTEST_SKIP() << "outside the test run's sample: LUMORA_SELK_RELEASE_SWEEP=all (bench/fault_sweeps.sh) runs it";
    }
    lumora_test::AllocationFault fault(c.persistent);
    lumora_test::SweepScenario s;
    s.prepare = [this, c] { Prepare(c.toolDriver); };
    s.run = [this, c] { return BringUpAndRelease(c.flags); };
    s.finish = [this] { Finish(); };
    const lumora_test::SweepReport report = lumora_test::SweepFaults(fault, s);
    EXPECT_GT(report.chances, 0u);
}

// The test run's sample is the base driver's road both ways and the rings' once (each run
// makes a host anew; the rings' second form and the PF-queue road add some sixteen seconds
// under the sanitizers): the whole sweep adds those two.
const SweepCase kSweeps[] = {
    {"BaseDriverOnce", false, kNvmFlags, false, true},
    {"BaseDriverFromThenOn", false, kNvmFlags, true, true},
    {"ToolDriverOnce", true, kNvmFlags, false, true},
    {"ToolDriverFromThenOn", true, kNvmFlags, true, false},
    {"ToolDriverPfQueueOnce", true, kNvmFlags | KOR_INIT_FLAG_NVM_ON_ADMIN_QUEUE, false, false},
};

INSTANTIATE_TEST_SUITE_P(Faults, SelkAllocationSweep, ::testing::ValuesIn(kSweeps),
                         [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

#endif

}  // namespace
