// The 10-gigabit shadow-RAM test on simulated functions: two commits of the shadow RAM pass on
// a sound NVM and fail when a commit does not go through.
#include <gtest/gtest.h>

#include "brun_diagnostics.h"
#include "test_parvox_diag_node_fixture.h"

namespace {

using namespace parvoxitest;

constexpr uint16_t kShadowRamTqd = 0x1528;
constexpr uint16_t kShadowRamTqfA = 0x15C2;
constexpr uint32_t kEecBank = 1u << 25;

class ParvoxShadowRam : public ParvoxDiagNode {};

TEST_F(ParvoxShadowRam, TwoCommitsPassAndAFailedCommitFailsTheTest) {
    const struct {
        uint16_t deviceId;
        const char* knob;
        KOR_STATUS status;
    } cases[] = {
        {kShadowRamTqd, nullptr, KOR_SUCCESS},
        {kTqe, nullptr, KOR_SUCCESS},
        {kShadowRamTqfA, nullptr, KOR_SUCCESS},
        {kShadowRamTqd, "flash_update_stuck", BRUN_STATUS_FLASH_TEST_FAILED},
        {kTqe, "hi_disabled", BRUN_STATUS_FLASH_TEST_FAILED},
        // Tqk commits through the admin command interface: the test is not installed.
        {kTqk, nullptr, KOR_NOT_IMPLEMENTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId << " " << (c.knob != nullptr ? c.knob : "clean"));
        ASSERT_NO_FATAL_FAILURE(BringNode(c.deviceId, nlohmann::json::object(), 0));
        if (c.knob != nullptr) {
            SetFault(c.knob, 1);
        }
        const uint32_t bank = DeviceRegister(0x10010);
        EXPECT_EQ(BrunTestShadowRam(node_), c.status);
        if (c.deviceId == kShadowRamTqd && c.status == KOR_SUCCESS) {
            // Each commit moved the shadow RAM to the other bank: two bring it back.
            EXPECT_EQ(DeviceRegister(0x10010) & kEecBank, bank & kEecBank);
        }
        Drop();
    }
}

}  // namespace
