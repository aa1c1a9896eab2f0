// The 40-gigabit interrupt tests on the simulated adapter: interrupt 0's MSI message and every
// MSI-X vector's message land in the test's DMA page on a clean model, and each test fails,
// saying what went wrong, when the model sends no message or a vector never fires.
// Configuration space, the MSI-X table and the DMA blocks are as before afterwards.
#include <gtest/gtest.h>

#include <string>

#include "diag/selk_diag_interrupts.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_pci.h"
#include "test_selk_debug_log.h"
#include "test_selk_traffic_fixture.h"
#include "support.h"

namespace {

using namespace selktest;

constexpr uint32_t kMsiCapabilityDword = 0x50 / 4;
constexpr uint32_t kMsixCapabilityDword = 0x70 / 4;
// The first vectors' table words the tests look at before and after.
constexpr uint32_t kTableWords = 8;

class SelkInterruptTests : public SelkTraffic {
protected:
    uint32_t Config(uint32_t dword) {
        uint32_t value = 0;
        EXPECT_EQ(KorReadPciConfig32(node_->Location, dword, &value), KOR_SUCCESS);
        return value;
    }
    // The configuration dwords and MSI-X table words a test must leave as it found them.
    std::vector<uint32_t> Snapshot() {
        std::vector<uint32_t> words;
        for (uint32_t i = 0; i < 4; ++i) {
            words.push_back(Config(kMsiCapabilityDword + i));
        }
        words.push_back(Config(kMsixCapabilityDword));
        for (uint32_t w = 0; w < kTableWords; ++w) {
            uint32_t value = 0xDEADBEEF;
            EXPECT_EQ(KorReadMsixTable32(node_->AdapterHandle, w, &value), KOR_SUCCESS);
            words.push_back(value);
        }
        return words;
    }
    uint64_t Messages(const char* kind) {
        nlohmann::json state;
        Model().addToShow(state);
        return state["interrupts"][kind].get<uint64_t>();
    }
};

TEST_F(SelkInterruptTests, CleanModelDeliversEveryMessageAndRestoresTheFunction) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    // A table entry of the function's own, which the MSI-X test must put back.
    ASSERT_EQ(KorWriteMsixTable32(node_->AdapterHandle, 2, 0x1234), KOR_SUCCESS);
    const std::vector<uint32_t> before = Snapshot();
    KOR_STATUS msi = 0, msix = 0;
    const std::string log = CaptureDebugLog([&] {
        msi = BrunTestInterrupt(node_);
        msix = BrunTestMsixInterrupts(node_);
    });
    EXPECT_EQ(msi, KOR_SUCCESS) << log;
    EXPECT_EQ(msix, KOR_SUCCESS) << log;
    EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
    // The PF's capabilities give more vectors than one mask names: the first 32 are tested.
    EXPECT_NE(log.find("32 MSIx vectors enabled by PCI-E 0x72"), std::string::npos) << log;
    EXPECT_EQ(Messages("msi_messages"), 1u);
    EXPECT_EQ(Messages("msix_messages"), 32u);
    EXPECT_EQ(Snapshot(), before);
    // The first run's reset brought the data path up; a second run takes no more DMA memory
    // than it gives back (the test's pages).
    const size_t blocks = DmaBlocks();
    EXPECT_EQ(BrunTestInterrupt(node_), KOR_SUCCESS);
    EXPECT_EQ(BrunTestMsixInterrupts(node_), KOR_SUCCESS);
    EXPECT_EQ(DmaBlocks(), blocks);
    EXPECT_EQ(Messages("msix_messages"), 64u);
}

// A fault of the model and what each test makes of it.
struct InterruptFault {
    const char* name;
    const char* knob;
    int64_t value;
    bool msix;         // the MSI-X test (else the MSI test)
    const char* line;  // nullptr: the test passes
};
void PrintTo(const InterruptFault& c, std::ostream* out) { *out << c.name; }

const InterruptFault kInterruptFaults[] = {
    {"NoMsiMessage", "msi_none", 1, false, "MSI Interrupt Test: Failed. Message Received/Expected 0000/BEEF"},
    {"NoMsixMessage", "msix_none", 1, true, "MSI-X Interrupt Test: Failed. Message Received/Expected 0000/FFFFFFFE"},
    {"DeadVectorFive", "msix_dead_vector", 6, true, "MSI-X Interrupt Test: Failed. Interrupt 5 not received."},
    {"DeadVectorZero", "msix_dead_vector", 1, true, "MSI-X Interrupt Test: Failed. Interrupt 0 not received."},
    // Each test looks only at its own kind of message.
    {"MsiTestWithoutMsix", "msix_none", 1, false, nullptr},
    {"MsixTestWithoutMsi", "msi_none", 1, true, nullptr},
};

class SelkInterruptFault : public SelkInterruptTests, public ::testing::WithParamInterface<InterruptFault> {};

TEST_P(SelkInterruptFault, FailsWithWhatTheVectorsDid) {
    const InterruptFault& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode());
    SetFault(c.knob, c.value);
    const std::vector<uint32_t> before = Snapshot();
    KOR_STATUS status = KOR_SUCCESS;
    const std::string log =
        CaptureDebugLog([&] { status = c.msix ? BrunTestMsixInterrupts(node_) : BrunTestInterrupt(node_); });
    EXPECT_EQ(Snapshot(), before);
    if (c.line == nullptr) {
        EXPECT_EQ(status, KOR_SUCCESS) << log;
        return;
    }
    EXPECT_EQ(status, BRUN_STATUS_INTERRUPT_TEST_FAILED) << log;
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Knobs, SelkInterruptFault, ::testing::ValuesIn(kInterruptFaults),
                         [](const ::testing::TestParamInfo<InterruptFault>& info) {
                             return std::string(info.param.name);
                         });

// The PF's control of interrupt 0 fires once, on the enable bit with the software trigger,
// latches its causes until they are read, and clears itself.
TEST_F(SelkInterruptTests, InterruptZeroLatchesItsCausesUntilRead) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
    uint32_t value = 0;
    ASSERT_EQ(KorReadMacRegister32(h, 0x38780, &value), KOR_SUCCESS);
    ASSERT_EQ(KorWriteMacRegister32(h, 0x38480, 0x4), KOR_SUCCESS);  // the trigger without the enable
    ASSERT_EQ(KorReadMacRegister32(h, 0x38780, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0u);
    ASSERT_EQ(KorWriteMacRegister32(h, 0x38480, 0x5), KOR_SUCCESS);
    ASSERT_EQ(KorReadMacRegister32(h, 0x38480, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0u);
    ASSERT_EQ(KorReadMacRegister32(h, 0x38780, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0x80000001u);
    ASSERT_EQ(KorReadMacRegister32(h, 0x38780, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0u);
}

}  // namespace
