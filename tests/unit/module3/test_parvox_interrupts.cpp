// The 10-gigabit MSI test on simulated functions: every selected cause raised through EICS
// must show in EICR and send its MSI message; the test fails when a message or a cause it
// selects is lost, and puts the interrupt set-up back.
#include <gtest/gtest.h>

#include "brun_diagnostics.h"
#include "diag/parvox_diag_interrupts.h"
#include "test_parvox_diag_node_fixture.h"

namespace {

using namespace parvoxitest;

constexpr uint16_t kInterruptTqd = 0x1528;
constexpr uint32_t kMsiControl = 0x50;
constexpr uint32_t kMsiEnable = 1u << 16;

class ParvoxInterrupts : public ParvoxDiagNode {
protected:
    uint32_t Config(uint32_t offset) { return Function().readConfig32(offset); }
};

TEST_F(ParvoxInterrupts, MsiTestNeedsEverySelectedCauseAndItsMessage) {
    const struct {
        uint16_t deviceId;
        const char* knob;
        int64_t value;
        KOR_STATUS status;
    } cases[] = {
        {kTqa, nullptr, 0, KOR_SUCCESS},
        {kTqb, nullptr, 0, KOR_SUCCESS},
        {kInterruptTqd, nullptr, 0, KOR_SUCCESS},
        {kTqk, nullptr, 0, KOR_SUCCESS},
        {kTqb, "msi_none", 1, BRUN_STATUS_INTERRUPT_TEST_FAILED},
        {kTqk, "msi_none", 1, BRUN_STATUS_INTERRUPT_TEST_FAILED},
        {kInterruptTqd, "interrupt_cause_dead", 19 + 1, BRUN_STATUS_INTERRUPT_TEST_FAILED},
        {kTqb, "interrupt_cause_dead", 30 + 1, BRUN_STATUS_INTERRUPT_TEST_FAILED},
        // Bit 31 is tried on tqa alone, bits 20-29 nowhere.
        {kTqa, "interrupt_cause_dead", 31 + 1, BRUN_STATUS_INTERRUPT_TEST_FAILED},
        {kTqb, "interrupt_cause_dead", 31 + 1, KOR_SUCCESS},
        {kInterruptTqd, "interrupt_cause_dead", 25 + 1, KOR_SUCCESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId << " " << (c.knob != nullptr ? c.knob : "clean")
                                        << " " << c.value);
        nlohmann::json faults = nlohmann::json::object();
        if (c.knob != nullptr) {
            faults[c.knob] = c.value;
        }
        ASSERT_NO_FATAL_FAILURE(BringNode(c.deviceId, faults));
        ASSERT_NE(node_->Diagnostics.BrunFuncTestInterrupt, nullptr);
        const uint32_t control = Config(kMsiControl);
        const uint32_t address = Config(kMsiControl + 4);
        EXPECT_EQ(BrunTestInterrupt(node_), c.status);
        // The MSI set-up and the interrupt configuration are as they were.
        EXPECT_EQ(Config(kMsiControl) & kMsiEnable, control & kMsiEnable);
        EXPECT_EQ(Config(kMsiControl + 4), address);
        EXPECT_EQ(DeviceRegister(0x898) & 0x40000000, 0u);
        Drop();
    }
}

}  // namespace
