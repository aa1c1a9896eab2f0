// The engine's virtual-function test on a 10-gigabit physical function: two virtual functions
// are switched on, each carries its own lock-step run through the adapter's switch, the
// physical function's mailbox word reaches the first, and a frame from the first reaches the
// second; the functions are switched off again. A switch that passes over the pools fails it;
// a generation whose virtual functions do not open answers that the test is not supported.
#include <gtest/gtest.h>

#include "debug_log_capture.h"
#include "test_parvox_diag_node_fixture.h"

namespace parvoxitest {
namespace {

constexpr uint16_t kTqd = 0x1528;
constexpr KOR_STATUS kNotSupported = 0xC86B8014;
constexpr KOR_STATUS kNotConfirmed = 0xC86A2024;

class ParvoxIov : public ParvoxDiagNode {
protected:
    // The SR-IOV capability's NumVFs field after the test.
    uint32_t NumVfs() {
        uint32_t numVfs = 0xFFFF;
        EXPECT_EQ(_KorReadPciConfigDwordChecked(Location(), 0x170 / 4, &numVfs), KOR_SUCCESS);
        return numVfs & 0xF;
    }
    volatile uint32_t stop_ = 0;
};

TEST_F(ParvoxIov, TwoFunctionsCarryTheirFramesAndTheMailboxWord) {
    // The functions' frames leave through the parent's port, turned back at its MAC, and
    // come in through the pools' steering; frames the pools do not steer miss the second
    // function's queue.
    const struct {
        uint16_t parent;
        const char* knob;
        KOR_STATUS expected;
    } cases[] = {
        {kTqb, nullptr, KOR_SUCCESS},
        {kTqd, nullptr, KOR_SUCCESS},
        {kTqb, "pool_steering_ignored", kNotConfirmed},
        {kTqe, nullptr, kNotSupported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.knob != nullptr ? c.knob : "clean");
        SCOPED_TRACE(c.parent);
        nlohmann::json faults = nlohmann::json::object();
        if (c.knob != nullptr) {
            faults[c.knob] = 1;
        }
        const bool withFunctions = c.parent != kTqe;
        ASSERT_NO_FATAL_FAILURE(BringNode(c.parent, faults, BRUN_INIT_FLAG_TX_RX, withFunctions ? 2 : 0));
        ASSERT_NE(node_->Diagnostics.BrunFuncTestIov, nullptr);
        const std::string log = lumora_test::CaptureDebugLog([&] { EXPECT_EQ(BrunTestIov(node_, &stop_), c.expected); });
        if (c.expected == KOR_SUCCESS) {
            EXPECT_NE(log.find(" Mail sent successfully"), std::string::npos);
            EXPECT_NE(log.find("_BrunTestIovTwoVfTxRx:Packet validated correctly."), std::string::npos);
        }
        EXPECT_EQ(NumVfs(), 0u) << "the functions are switched off again";
        Drop();
    }
}

}  // namespace
}  // namespace parvoxitest
