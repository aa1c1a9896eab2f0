// The Tqk/Vqh flash-security test on simulated functions: a finished part must answer its
// firmware version, an unfinished one must be in normal flash access.
#include <gtest/gtest.h>

#include "brun_diagnostics.h"
#include "test_parvox_diag_node_fixture.h"

namespace {

using namespace parvoxitest;

constexpr int64_t kGetVersionOpcode = 0x0001;
constexpr int64_t kReadFusesOpcode = 0xDD01;

class ParvoxFlashSecurity : public ParvoxDiagNode {};

TEST_F(ParvoxFlashSecurity, TheFuseDecidesWhatMustHoldAndAFaultFailsIt) {
    const struct {
        uint16_t deviceId;
        nlohmann::json faults;
        int64_t failOpcode;  // the firmware command that fails once the node is up (0: none)
        KOR_STATUS status;
    } cases[] = {
        {kTqk, nlohmann::json::object(), 0, KOR_SUCCESS},
        {kVqh, nlohmann::json::object(), 0, KOR_SUCCESS},
        {kTqk, {{"fuse_eom_open", 1}}, 0, KOR_SUCCESS},
        // A finished part whose firmware does not answer its version, and a fuse that cannot
        // be read.
        {kTqk, nlohmann::json::object(), kGetVersionOpcode, BRUN_STATUS_FLASH_SECURITY_FAILED},
        {kTqk, nlohmann::json::object(), kReadFusesOpcode, BRUN_STATUS_FLASH_SECURITY_FAILED},
        // An unfinished part needs no version answer but normal flash access.
        {kTqk, {{"fuse_eom_open", 1}}, kGetVersionOpcode, KOR_SUCCESS},
        {kTqk, {{"fuse_eom_open", 1}, {"blank_flash", 1}}, 0, BRUN_STATUS_FLASH_SECURITY_FAILED},
        // Only the admin-command generations get the test.
        {kTqe, nlohmann::json::object(), 0, KOR_NOT_IMPLEMENTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId << " " << c.faults.dump() << " failing command "
                                        << c.failOpcode);
        ASSERT_NO_FATAL_FAILURE(BringNode(c.deviceId, c.faults, 0));
        if (c.failOpcode != 0) {
            SetFault("fw_fail_opcode", c.failOpcode);  // bring-up asks for the version too
        }
        EXPECT_EQ(BrunTestFlashSecurity(node_), c.status);
        Drop();
    }
}

}  // namespace
