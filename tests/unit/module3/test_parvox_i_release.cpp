// Release gives back everything bring-up took, on both transports and generations, and a
// bring-up that fails at any allocation gives back everything it had (the allocation fault
// sweep: the N-th allocation fails, once and from then on, for every N).
//
// LUMORA_PARVOX_RELEASE_SWEEP chooses the sweep's cases: unset, a sample (what the test run
// makes); "all", every case (what bench/fault_sweeps.sh runs).
#include <gtest/gtest.h>

#include "fault_sweep.h"
#include "sweep_extent.h"
#include "test_parvox_i_fixture.h"

namespace {

using namespace parvoxitest;

class ParvoxRelease : public ParvoxHost {};

TEST_F(ParvoxRelease, ReleaseGivesBackEveryBlockAndTheMailbox) {
    for (bool toolDriver : {false, true}) {
        for (uint16_t id : {kTqe, kTqk, kVqh}) {
            SCOPED_TRACE(std::string(toolDriver ? "tool driver " : "base driver ") + std::to_string(id));
            ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(id)}, toolDriver));
            for (uint32_t flags : {0u, kNvmFlags, kNvmFlags | KOR_INIT_FLAG_NVM_ON_ADMIN_QUEUE}) {
                const int64_t before = OutstandingAllocations();
                KOR_ADAPTER_HANDLE handle = nullptr;
                ASSERT_EQ(KorInitializeAdapter(Location(), nullptr, &handle, flags), KOR_SUCCESS) << std::hex << flags;
                EXPECT_NE(Adapter(handle)->ModuleContext, nullptr);
                EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
                EXPECT_EQ(OutstandingAllocations(), before) << std::hex << flags;
                EXPECT_EQ(_KorGetOpenAdapterCount(), 0u);
                if (id != kTqe) {
                    EXPECT_EQ(DeviceRegister(0x82000) >> 16, 0xFFFFu) << "the tools mailbox is free after release";
                }
            }
            Finish();
        }
    }
}

#if defined(KOR_TRACK_ALLOCATIONS)

struct SweepCase {
    const char* name;
    uint16_t deviceId;
    bool toolDriver;
    bool persistent;
    bool inSample;  // made by the test run; the others only by the whole sweep
};
void PrintTo(const SweepCase& c, std::ostream* out) { *out << c.name; }

class ParvoxAllocationSweep : public ParvoxHost, public ::testing::WithParamInterface<SweepCase> {
protected:
    KOR_STATUS BringUpAndRelease() {
        KOR_ADAPTER_HANDLE handle = nullptr;
        const KOR_STATUS status = KorInitializeAdapter(Location(), nullptr, &handle, kNvmFlags);
        if (status == KOR_SUCCESS) {
            EXPECT_NE(_KorParvoxGetContext(handle), nullptr);
            EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        } else {
            EXPECT_EQ(handle, nullptr);
        }
        EXPECT_EQ(_KorGetOpenAdapterCount(), 0u);
        return status;
    }
};

TEST_P(ParvoxAllocationSweep, EveryFailedAllocationLeavesNothingBehind) {
    const SweepCase& c = GetParam();
    if (!c.inSample && !lumora_test::WholeSweepAsked("LUMORA_PARVOX_RELEASE_SWEEP")) {
        GTEST_SKIP()
            << "outside the test run's sample: LUMORA_PARVOX_RELEASE_SWEEP=all (bench/fault_sweeps.sh) runs it";
    }
    lumora_test::AllocationFault fault(c.persistent);
    lumora_test::SweepScenario s;
    s.prepare = [this, c] { ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(c.deviceId)}, c.toolDriver)); };
    s.run = [this] { return BringUpAndRelease(); };
    s.finish = [this] { Finish(); };
    const lumora_test::SweepReport report = lumora_test::SweepFaults(fault, s);
    EXPECT_GT(report.chances, 0u);
}

// The test run's sample is the Tqk (the longest bring-up, through the tools mailbox) and the
// Tqe once each in base-driver mode (about eleven seconds under the sanitizers); the whole
// sweep adds the failures from then on, the tool driver's road and the Vqh.
const SweepCase kSweeps[] = {
    {"TqkOnce", kTqk, false, false, true},           {"TqkFromThenOn", kTqk, false, true, false},
    {"TqeOnce", kTqe, false, false, true},           {"TqeToolDriverOnce", kTqe, true, false, false},
    {"TqkToolDriverOnce", kTqk, true, false, false}, {"VqhOnce", kVqh, false, false, false},
};

INSTANTIATE_TEST_SUITE_P(Faults, ParvoxAllocationSweep, ::testing::ValuesIn(kSweeps),
                         [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

#endif

}  // namespace
