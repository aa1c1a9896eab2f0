// The MAC address read of a 100-gigabit adapter with every allocation failing in turn (once,
// and from then on): a read that reports success gives the adapter's own address, and a
// failed read leaves the next one working.
#include <gtest/gtest.h>

#include <cstring>

#include "fault_sweep.h"
#include "kor_ops_logic.h"
#include "test_vexa_bringup_fixture.h"

#if defined(KOR_TRACK_ALLOCATIONS)

namespace {

using namespace vexatest;

constexpr uint8_t kBus = 0xAF;

class VexaMacReadSweep : public VexaHost, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        VexaHost::SetUp();
        StartHost({VexaFunction(kBus, 0, 0x1592)});
        ASSERT_EQ(KorInitializeAdapter(Location(kBus, 0), nullptr, &handle_, kUpdateFlags), KOR_SUCCESS);
        ASSERT_EQ(KorReadMacAddressFromEeprom(handle_, 0, expected_), KOR_SUCCESS);
    }
    void TearDown() override {
        if (handle_ != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
        }
        VexaHost::TearDown();
    }
    KOR_ADAPTER_HANDLE handle_ = nullptr;
    uint8_t expected_[6] = {};
};

TEST_P(VexaMacReadSweep, ASuccessfulReadGivesTheAdaptersOwnAddress) {
    lumora_test::SweepScenario scenario;
    scenario.run = [&]() -> KOR_STATUS {
        uint8_t address[6] = {};
        const KOR_STATUS status = KorReadMacAddressFromEeprom(handle_, 0, address);
        if (status == KOR_SUCCESS) {
            EXPECT_EQ(memcmp(address, expected_, sizeof address), 0) << "a read that succeeded gave another address";
        }
        return status;
    };
    scenario.finish = [&] {
        // Outside the fault's reach the next read works and is right.
        uint8_t address[6] = {};
        EXPECT_EQ(KorReadMacAddressFromEeprom(handle_, 0, address), KOR_SUCCESS);
        EXPECT_EQ(memcmp(address, expected_, sizeof address), 0);
    };
    const lumora_test::SweepReport report =
        lumora_test::SweepFaults(*std::make_unique<lumora_test::AllocationFault>(GetParam()), scenario);
    EXPECT_GT(report.chances, 0u);
}

INSTANTIATE_TEST_SUITE_P(Faults, VexaMacReadSweep, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "FromThenOn" : "Once");
});

}  // namespace

#endif
