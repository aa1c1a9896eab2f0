// The 100-gigabit MAC loopback test through the diagnostics engine on a simulated adapter:
// it passes over a clean wire with every frame back and verified, fails under the wire's
// knobs with their statuses (also when a restart after a lost frame goes through), and the
// tests the family's table does not install answer Not Implemented.
#include <gtest/gtest.h>

#include <string>

#include "brun_diagnostics.h"
#include "wire_cleaner.h"
#include "kernel/tool_driver.h"
#include "model/function.h"
#include "model/vexa/vexa_model.h"
#include "test_vexa_bringup_fixture.h"

namespace {

using namespace vexatest;

class VexaDiagLoopback : public VexaHost {
protected:
    void SetUp() override {
        VexaHost::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({VexaFunction(0xAF, 0, 0x1592)}));
        blocksBefore_ = hostsim::kernel::ToolDriverInterface::shared()->memory().blockCount();
        ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list_), KOR_SUCCESS);
        node_ = BrunGetNthAdapter(list_, 0);
        ASSERT_NE(node_, nullptr);
        ASSERT_EQ(BrunInitializeAdapter(BRUN_INIT_FLAG_TX_RX | kUpdateFlags, node_), KOR_SUCCESS);
    }
    void TearDown() override {
        BrunFreeAdapterList(&list_);
        EXPECT_EQ(hostsim::kernel::ToolDriverInterface::shared()->memory().blockCount(), blocksBefore_);
        VexaHost::TearDown();
    }
    hostsim::Function& Fn() { return *host().function(hostsim::PciLocation{0, 0xAF, 0, 0}); }
    void SetFault(const std::string& knob, int64_t value) {
        Fn().update([&](hostsim::FunctionDescription& d) { d.faults[knob] = value; });
    }
    KOR_STATUS Run(BRUN_TEST_ID id) {
        volatile uint32_t stop = 0;
        return BrunPerformDiagnosticTest(node_, nullptr, 0, id, &stop, nullptr, nullptr);
    }
    size_t FirmwareQueues() {
        return dynamic_cast<hostsim::vexa::VexaModel&>(Fn().model()).firmware().lanQueues().count();
    }

    BRUN_ADAPTER_LIST list_ = nullptr;
    BRUN_ADAPTER_NODE* node_ = nullptr;
    size_t blocksBefore_ = 0;
};

TEST_F(VexaDiagLoopback, CleanWirePassesWithEveryFrameVerified) {
    ASSERT_EQ(Run(BRUN_TEST_MAC_LOOPBACK), KOR_SUCCESS);
    const BRUN_TEST_STATISTICS& s = node_->TestStatistics;
    EXPECT_GT(s.PacketsSent, 0u);
    EXPECT_EQ(s.PacketsReceived, s.PacketsSent);
    EXPECT_EQ(s.DataVerifySuccesses, s.PacketsSent);
    EXPECT_EQ(s.DataVerifyErrors, 0u);
    EXPECT_EQ(s.CrcVerifyErrors, 0u);
    EXPECT_EQ(_KorVexaGetContext(node_->AdapterHandle)->LoopbackMode, 0u) << "the loopback is taken down";
    EXPECT_GT(FirmwareQueues(), 0u);
}

TEST_F(VexaDiagLoopback, AFaultyWireFailsWithItsStatus) {
    struct Case {
        const char* knob;
        int64_t every;
        KOR_STATUS expected;
    };
    const Case cases[] = {
        {"wire.corrupt_every", 7, BRUN_STATUS_PACKET_FAILED_VALIDATION},
        {"wire.drop_every", 50, BRUN_STATUS_PACKET_NOT_RECEIVED},
        {"wire.bad_fcs_every", 9, BRUN_STATUS_PACKET_NOT_RECEIVED},  // the MAC drops the frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knob);
        SetFault(c.knob, c.every);
        EXPECT_EQ(Run(BRUN_TEST_MAC_LOOPBACK), c.expected);
        EXPECT_LT(node_->TestStatistics.DataVerifySuccesses, node_->TestStatistics.PacketsSent)
            << "the run ended at the fault";
        SetFault(c.knob, 0);
    }
    EXPECT_EQ(Run(BRUN_TEST_MAC_LOOPBACK), KOR_SUCCESS) << "a clean wire again";
}

// The runner restarts after the frame the wire dropped and the rest of the run goes through,
// but the run still fails: a lost frame is never reported as success.
TEST_F(VexaDiagLoopback, ALostFrameFailsTheRunEvenWhenTheRestartGoesThrough) {
    SetFault("wire.drop_every", 2000);
    wire_cleaner::Cleaner() = [this] { SetFault("wire.drop_every", 0); };
    volatile uint32_t stop = 0;
    const KOR_STATUS status = BrunPerformDiagnosticTest(node_, wire_cleaner::CleanOnceThreeThousandWereSent, 1,
                                                        BRUN_TEST_MAC_LOOPBACK, &stop, nullptr, nullptr);
    wire_cleaner::Cleaner() = nullptr;
    EXPECT_EQ(status, BRUN_STATUS_PACKET_NOT_RECEIVED);
    EXPECT_EQ(node_->TestStatistics.DataVerifyErrors, 0u);
    EXPECT_GT(node_->TestStatistics.DataVerifySuccesses, 3000u) << "the restart went through";
}

TEST_F(VexaDiagLoopback, TestsTheTableDoesNotInstallAreNotImplemented) {
    for (BRUN_TEST_ID id : {BRUN_TEST_PHY_LOOPBACK, BRUN_TEST_PCS_PHY_LOOPBACK, BRUN_TEST_SWITCH_LOOPBACK}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Run(id), KOR_NOT_IMPLEMENTED);
    }
}

}  // namespace
