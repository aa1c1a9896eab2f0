// The 10-gigabit MSI and MSI-X tests on simulated functions: every selected cause raised
// through EICS must show in EICR and send its MSI message, every MSI-X vector its message into
// the engine's DMA page (and clear its cause by itself under EIAC); each test fails when a
// message or a cause it needs is lost, and puts the interrupt set-up and the MSI-X table back.
#include <gtest/gtest.h>

#include "brun_diagnostics.h"
#include "diag/parvox_diag_interrupts.h"
#include "test_parvox_diag_node_fixture.h"

namespace {

using namespace parvoxitest;

constexpr uint16_t kInterruptTqd = 0x1528;
constexpr uint32_t kMsiControl = 0x50;
constexpr uint32_t kMsiEnable = 1u << 16;

// A generation, the knob that breaks it (none: nullptr) and what the test answers.
struct KnobCase {
    uint16_t deviceId;
    const char* knob;
    int64_t value;
    KOR_STATUS status;
};

class ParvoxInterrupts : public ParvoxDiagNode {
protected:
    uint32_t Config(uint32_t offset) { return Function().readConfig32(offset); }
    // The case's node brought up with its knob.
    void BringCase(const KnobCase& c) {
        nlohmann::json faults = nlohmann::json::object();
        if (c.knob != nullptr) {
            faults[c.knob] = c.value;
        }
        ASSERT_NO_FATAL_FAILURE(BringNode(c.deviceId, faults));
    }
    static testing::Message Trace(const KnobCase& c) {
        return testing::Message() << std::hex << c.deviceId << " " << (c.knob != nullptr ? c.knob : "clean") << " "
                                  << c.value;
    }
};

TEST_F(ParvoxInterrupts, MsiTestNeedsEverySelectedCauseAndItsMessage) {
    const KnobCase cases[] = {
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
        SCOPED_TRACE(Trace(c));
        ASSERT_NO_FATAL_FAILURE(BringCase(c));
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

// The MSI-X vectors the module names (its vector mask 0xFFFF) and the dwords of their entries.
constexpr uint32_t kMsixVectors = 16;
constexpr uint32_t kMsixTableWords = 4 * kMsixVectors;
constexpr uint32_t kMsixEnable = 1u << 31;

TEST_F(ParvoxInterrupts, MsixTestNeedsEveryVectorsMessageAndPutsTheTableBack) {
    const KnobCase cases[] = {
        {kTqa, nullptr, 0, KOR_SUCCESS},
        {kTqb, nullptr, 0, KOR_SUCCESS},
        {kTqe, nullptr, 0, KOR_SUCCESS},
        {kTqk, nullptr, 0, KOR_SUCCESS},
        {kVqh, nullptr, 0, KOR_SUCCESS},
        {kTqa, "msix_none", 1, BRUN_STATUS_INTERRUPT_TEST_FAILED},
        {kTqb, "msix_none", 1, BRUN_STATUS_INTERRUPT_TEST_FAILED},
        {kTqk, "msix_none", 1, BRUN_STATUS_INTERRUPT_TEST_FAILED},
        // One vector's message lost: the first, a middle one, the last.
        {kTqa, "msix_dead_vector", 15 + 1, BRUN_STATUS_INTERRUPT_TEST_FAILED},
        {kTqb, "msix_dead_vector", 0 + 1, BRUN_STATUS_INTERRUPT_TEST_FAILED},
        {kTqe, "msix_dead_vector", 7 + 1, BRUN_STATUS_INTERRUPT_TEST_FAILED},
        // A cause that never rises sends no message; a cause past the vectors is not tried.
        {kTqa, "interrupt_cause_dead", 4 + 1, BRUN_STATUS_INTERRUPT_TEST_FAILED},
        {kTqk, "interrupt_cause_dead", 9 + 1, BRUN_STATUS_INTERRUPT_TEST_FAILED},
        {kTqk, "interrupt_cause_dead", 20 + 1, KOR_SUCCESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Trace(c));
        ASSERT_NO_FATAL_FAILURE(BringCase(c));
        ASSERT_NE(node_->Diagnostics.BrunFuncTestMsixInterrupts, nullptr);
        const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
        // A table the test must give back word for word (every vector masked).
        uint32_t before[kMsixTableWords] = {};
        for (uint32_t w = 0; w < kMsixTableWords; ++w) {
            before[w] = w % 4 == 3 ? 1 : 0xA5000000u | w;
            ASSERT_EQ(KorWriteMsixTable32(h, w, before[w]), KOR_SUCCESS);
        }
        uint32_t capability = 0;
        bool present = false;
        uint32_t mask = 0;
        uint64_t table = 0;
        uint32_t tableOffset = 0;
        ASSERT_EQ(KorGetMsixCapability(h, &mask, &table, &tableOffset, &capability, &present), KOR_SUCCESS);
        ASSERT_TRUE(present);
        EXPECT_EQ(mask, 0xFFFFu);
        const uint32_t control = Config(capability);
        EXPECT_EQ(BrunTestMsixInterrupts(node_), c.status);
        for (uint32_t w = 0; w < kMsixTableWords; ++w) {
            uint32_t after = 0;
            ASSERT_EQ(KorReadMsixTable32(h, w, &after), KOR_SUCCESS);
            EXPECT_EQ(after, before[w]) << "table word " << w;
        }
        EXPECT_EQ(Config(capability) & kMsixEnable, control & kMsixEnable);
        EXPECT_EQ(DeviceRegister(0x898) & 0xC0000010, 0u);
        Drop();
    }
}

// From tqb on the test takes only the vectors the capability's Message Control enables: with
// four enabled, a lost message of the eighth vector goes unseen; tqa tries every vector of
// the context.
TEST_F(ParvoxInterrupts, TheLaterGenerationsTestTheVectorsTheCapabilityEnables) {
    constexpr uint32_t kTableSizeMask = 0x07FF0000;  // Message Control bits 10:0, table size - 1
    for (const KnobCase& c : {KnobCase{kTqb, "msix_dead_vector", 7 + 1, KOR_SUCCESS},
                              KnobCase{kTqb, "msix_dead_vector", 3 + 1, BRUN_STATUS_INTERRUPT_TEST_FAILED}}) {
        SCOPED_TRACE(Trace(c));
        ASSERT_NO_FATAL_FAILURE(BringCase(c));
        uint32_t capability = 0;
        bool present = false;
        uint32_t mask = 0;
        uint64_t table = 0;
        uint32_t tableOffset = 0;
        ASSERT_EQ(KorGetMsixCapability(node_->AdapterHandle, &mask, &table, &tableOffset, &capability, &present),
                  KOR_SUCCESS);
        const uint32_t control = Config(capability);
        ASSERT_TRUE(Function().writeConfig32(capability, (control & ~kTableSizeMask) | 3u << 16));
        ASSERT_EQ(Config(capability) & kTableSizeMask, 3u << 16) << "the model keeps the smaller table size";
        EXPECT_EQ(BrunTestMsixInterrupts(node_), c.status);
        Drop();
    }
}

}  // namespace
