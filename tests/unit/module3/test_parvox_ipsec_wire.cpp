// The engine's IPsec test on the 10-gigabit adapters: the module programs the caller's
// association table, marks each frame's association in its descriptors and reads the receive
// check; the simulated MAC protects the frames on the wire (AES-128-GCM) and checks and decrypts
// them. The test passes over a clean wire and fails when the transmit side's key is wrong or
// the wire corrupts frames; with segmentation each segment is protected and checked on its own,
// and the test fails as well when the MAC sends its frames whole; tqa has neither test.
#include <gtest/gtest.h>

#include "long_pass.h"
#include "test_parvox_loopback_fixture.h"

namespace parvoxitest {
namespace {

typedef KOR_STATUS (*FeatureTest)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, KOR_LINK_SETTINGS*, volatile uint32_t*);

// Every run programs an association for each of its 1500 frames, each looked up in the
// 1024-entry table through the index registers: a long pass that checks values. The sanitizer build runs the segmented
// passes below, which take the same programming and wire path, and the engine's IPsec test
// runs on the gigabit family in both builds.
constexpr const char* kLongRun = "a run programs an association for each of 1500 frames through the index registers";

// Frames of this size leave as two segments of the adapter's segment size (1460 bytes).
constexpr uint32_t kSegmentedFrameSize = 1842;

// Runs of the engine's two IPsec tests on the node.
class ParvoxIpSecRuns : public ParvoxLoopback {
protected:
    KOR_STATUS RunSlot(BRUN_DIAGNOSTIC_SLOT slot, uint32_t packetSize) {
        BRUN_TXRX_PARAMETERS p = {};
        p.PacketSize = packetSize;
        p.ConfirmEveryTransmit = 1;
        p.AcceptBroadcastPackets = 1;
        p.PacketVerifyPercentage = 100;
        if (slot == nullptr) {
            return KOR_NOT_IMPLEMENTED;
        }
        volatile uint32_t stop = 0;
        return reinterpret_cast<FeatureTest>(slot)(node_, &p, nullptr, &stop);
    }
    KOR_STATUS IpSecTest() { return RunSlot(node_->Diagnostics.BrunFuncTestIpSecOffload, 256); }
    KOR_STATUS IpSecTsoTest() { return RunSlot(node_->Diagnostics.BrunFuncTestIpSecTsoOffload, kSegmentedFrameSize); }
};

class ParvoxIpSecWire : public ParvoxIpSecRuns, public ::testing::WithParamInterface<Generation> {};

// IPsec with segmentation, on generations of its own.
class ParvoxIpSecTsoWire : public ParvoxIpSecWire {};

TEST_P(ParvoxIpSecWire, PassesOverACleanWireAndFailsUnderAWrongKeyOrACorruptingWire) {
    LUMORA_LONG_PASS_IN_GXX_BUILD(kLongRun);
    ASSERT_NO_FATAL_FAILURE(StartNode(GetParam().deviceId));
    const uint64_t before = node_->TestStatistics.PacketsSent;
    EXPECT_EQ(IpSecTest(), KOR_SUCCESS);
    EXPECT_EQ(node_->TestStatistics.PacketsSent - before, 1500u) << "every frame, each under its association";
    EXPECT_EQ(KorGetOffloadMode(node_->AdapterHandle), 0u) << "the mode it found is put back";
    const struct {
        const char* knob;
        int64_t value;
    } cases[] = {{"ipsec_wrong_key", 1}, {"wire.corrupt_every", 7}};
    for (const auto& c : cases) {
        SetFault(c.knob, c.value);
        EXPECT_EQ(IpSecTest(), BRUN_STATUS_PACKET_FAILED_VALIDATION) << c.knob;
        SetFault(c.knob, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Generations, ParvoxIpSecWire, ::testing::Values(kGenerations[6]),
                         [](const ::testing::TestParamInfo<Generation>& info) { return info.param.name; });

// The MAC cuts each frame into segments and protects every segment on its own (its own AH
// sequence number, IV and ICV); the receiving side checks each.
TEST_P(ParvoxIpSecTsoWire, WithSegmentationEverySegmentIsProtectedAndCheckedOnItsOwn) {
    ASSERT_NO_FATAL_FAILURE(StartNode(GetParam().deviceId));
    const uint64_t before = node_->TestStatistics.PacketsSent;
    EXPECT_EQ(IpSecTsoTest(), KOR_SUCCESS);
    EXPECT_EQ(node_->TestStatistics.PacketsSent - before, 1500u) << "every frame, each under its association";
    EXPECT_EQ(KorGetOffloadMode(node_->AdapterHandle), 0u) << "the mode it found is put back";
}

INSTANTIATE_TEST_SUITE_P(Generations, ParvoxIpSecTsoWire, ::testing::Values(kGenerations[1]),
                         [](const ::testing::TestParamInfo<Generation>& info) { return info.param.name; });

// Through the engine's entry point the frames take random sizes up to 1842 bytes: those that fit
// one segment pass as well as those cut in two.
TEST_F(ParvoxIpSecRuns, WithSegmentationFramesOfRandomSizesPassThroughTheEntryPoint) {
    ASSERT_NO_FATAL_FAILURE(StartNode(kGenerations[6].deviceId));
    volatile uint32_t stop = 0;
    EXPECT_EQ(BrunTestIpSecTsoOffload(node_, nullptr, &stop), KOR_SUCCESS);
}

// A wrong key fails the receiver's check, and a MAC that sends the frames whole gives the test
// no segments to compare. (Each run programs the association tables anew, the larger part of
// its cost, so one generation shows both.)
TEST_F(ParvoxIpSecRuns, WithSegmentationFailsUnderAWrongKeyOrAMacThatSendsFramesWhole) {
    LUMORA_LONG_PASS_IN_GXX_BUILD(kLongRun);
    ASSERT_NO_FATAL_FAILURE(StartNode(kGenerations[1].deviceId));
    for (const char* knob : {"ipsec_wrong_key", "tx_segmentation_ignored"}) {
        SetFault(knob, 1);
        EXPECT_EQ(IpSecTsoTest(), BRUN_STATUS_PACKET_FAILED_VALIDATION) << knob;
        SetFault(knob, 0);
    }
}

TEST_F(ParvoxLoopback, TqaOffersNoIpSecTest) {
    ASSERT_NO_FATAL_FAILURE(StartNode(kGenerations[0].deviceId));
    EXPECT_EQ(node_->Diagnostics.BrunFuncTestIpSecOffload, nullptr);
    EXPECT_EQ(node_->Diagnostics.BrunFuncTestIpSecTsoOffload, nullptr);
}

}  // namespace
}  // namespace parvoxitest
