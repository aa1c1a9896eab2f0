// The 100-gigabit tests over the port's own link on a simulated adapter: the external
// loopback through a loopback plug (and its failures without one, over a corrupting wire and
// for counts it cannot run), and the time to link with the firmware's link events masked.
#include <gtest/gtest.h>

#include <string>

#include "brun_diagnostics.h"
#include "brun_external_loopback.h"
#include "diag/vexa_diag.h"
#include "private/vexa_i_link.h"
#include "shared/vexa_phy.h"
#include "test_vexa_diag_node_fixture.h"
#include "vexa_i.h"

namespace {

using namespace vexatest;

class VexaDiagExternal : public VexaDiagNode {
protected:
    void SetUp() override {
        VexaDiagNode::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start(0x1592));
        ASSERT_EQ(KorGetLinkCapabilities(node_->AdapterHandle, &caps_), KOR_SUCCESS);
        ASSERT_NE(caps_ & KOR_SPEED_100G, 0u) << "the board runs 100 Gb/s";
    }
    void SetFault(const std::string& knob, int64_t value) { SetFaults({{knob, value}}); }
    KOR_STATUS External(BRUN_VEXA_EXTERNAL_COUNTS* counts, char* message) {
        volatile uint32_t stop = 0;
        return BrunPerformDiagnosticTest(node_, nullptr, 0, BRUN_TEST_EXTERNAL_LOOPBACK, &stop, counts, message);
    }

    uint32_t caps_ = 0;
};

TEST_F(VexaDiagExternal, ThroughAPlugEveryFrameComesBackAndWithoutOneTheSpeedIsNamed) {
    BRUN_VEXA_EXTERNAL_COUNTS counts = {};
    counts.Count[BRUN_VEXA_COUNT_100G] = 100;
    char message[BRUN_LOOPBACK_MESSAGE_SIZE] = "stale";
    SetFault("wire.loopback_plug", 1);
    ASSERT_EQ(External(&counts, message), KOR_SUCCESS);
    EXPECT_STREQ(message, "");
    const BRUN_TEST_STATISTICS& s = node_->TestStatistics;
    EXPECT_GT(s.DataVerifySuccesses, 0u);
    EXPECT_EQ(s.DataVerifyErrors, 0u);
    EXPECT_EQ(s.PacketsReceived, s.PacketsSent);
    EXPECT_EQ(_KorVexaGetContext(node_->AdapterHandle)->LoopbackMode, 0u) << "no loopback inside the adapter";

    SetFault("wire.loopback_plug", 0);
    EXPECT_EQ(External(&counts, message), BRUN_STATUS_EXTERNAL_LOOPBACK_FAILED);
    EXPECT_STREQ(message, "External Loopback Test failed loopback at 100000Mbps.\n");
    SetFault("wire.loopback_plug", 1);
    SetFault("wire.corrupt_every", 5);
    EXPECT_EQ(External(&counts, message), BRUN_STATUS_EXTERNAL_LOOPBACK_FAILED);
    EXPECT_GT(node_->TestStatistics.DataVerifyErrors + node_->TestStatistics.PacketsInvalid, 0u);
}

TEST_F(VexaDiagExternal, CountsItCannotRunAreRefused) {
    SetFault("wire.loopback_plug", 1);
    char message[BRUN_LOOPBACK_MESSAGE_SIZE] = {};
    BRUN_VEXA_EXTERNAL_COUNTS none = {};
    EXPECT_EQ(External(&none, message), 1u) << "no count at all";
    BRUN_VEXA_EXTERNAL_COUNTS unread = {};
    unread.Count[6] = 100;  // a position the family does not read
    unread.Count[4] = 100;
    EXPECT_EQ(External(&unread, message), 1u);
    // Only speeds the port lacks.
    BRUN_VEXA_EXTERNAL_COUNTS missing = {};
    const struct {
        uint32_t position;
        uint32_t code;
    } speeds[] = {{BRUN_VEXA_COUNT_10G, KOR_SPEED_10G},   {BRUN_VEXA_COUNT_25G, KOR_SPEED_25G},
                  {BRUN_VEXA_COUNT_40G, KOR_SPEED_40G},   {BRUN_VEXA_COUNT_50G, KOR_SPEED_50G},
                  {BRUN_VEXA_COUNT_100G, KOR_SPEED_100G}, {BRUN_VEXA_COUNT_200G, KOR_SPEED_200G}};
    bool lacking = false;
    for (const auto& s : speeds) {
        if ((caps_ & s.code) == 0) {
            missing.Count[s.position] = 100;
            lacking = true;
        }
    }
    if (lacking) {
        EXPECT_EQ(External(&missing, message), 1u);
    }
    EXPECT_EQ(node_->TestStatistics.PacketsSent, 0u) << "nothing was sent";
}

TEST_F(VexaDiagExternal, AModuleWithoutTenGigabitLosesThatCount) {
    SetFault("wire.loopback_plug", 1);
    char message[BRUN_LOOPBACK_MESSAGE_SIZE] = {};
    // The cage holds a module that cannot run 10 Gb/s (the model's default identifier 0x11):
    // the caller's 10 Gb/s count goes; the others stay and run.
    BRUN_VEXA_EXTERNAL_COUNTS counts = {};
    counts.Count[BRUN_VEXA_COUNT_10G] = 50;
    counts.Count[BRUN_VEXA_COUNT_100G] = 20;
    EXPECT_EQ(External(&counts, message), KOR_SUCCESS);
    EXPECT_EQ(counts.Count[BRUN_VEXA_COUNT_10G], 0u);
    EXPECT_EQ(counts.Count[BRUN_VEXA_COUNT_100G], 20u);
    // Another module keeps it.
    SetFault("module_identifier", 0x0D);
    counts.Count[BRUN_VEXA_COUNT_10G] = 50;
    EXPECT_EQ(External(&counts, message), KOR_SUCCESS);
    EXPECT_EQ(counts.Count[BRUN_VEXA_COUNT_10G], 50u);
    // A module EEPROM that cannot be read ends the test before anything is sent.
    SetFault("fw_fail_opcode", 0x06EE);
    EXPECT_EQ(External(&counts, message), 1u);
}

TEST_F(VexaDiagExternal, TimeToLinkIsMeasuredWithTheLinkEventsMasked) {
    uint32_t ms = 0;
    ASSERT_EQ(_BrunVexaTestTimeToLink(node_, nullptr, 0, &ms), KOR_SUCCESS);
    EXPECT_NE(ms, BRUN_TIME_TO_LINK_FAILED);
    SetFault("wire.link_down", 1);
    ASSERT_EQ(_BrunVexaTestTimeToLink(node_, nullptr, 0, &ms), KOR_SUCCESS);
    EXPECT_EQ(ms, BRUN_TIME_TO_LINK_FAILED);
    SetFault("wire.link_down", 0);
    // The firmware refusing the event mask: nothing is measured.
    SetFault("fw_fail_opcode", VEXA_AQC_SET_EVENT_MASK);
    ms = 1234;
    EXPECT_EQ(_BrunVexaTestTimeToLink(node_, nullptr, 0, &ms), 1u);
    EXPECT_EQ(ms, 1234u);
    EXPECT_EQ(_BrunVexaTestTimeToLink(nullptr, nullptr, 0, &ms), 1u);
}

}  // namespace
