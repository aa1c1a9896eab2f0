// The engine's IPsec test on gqn: the module programs the caller's association table and marks
// each frame's association in its context descriptor; the simulated MAC protects the frames on
// the wire (AES-128-GCM) and checks and decrypts them. The test passes in loopback and fails
// when the transmit side's key is wrong or the wire corrupts frames; a gigabit adapter without
// IPsec is offered no such test. With segmentation every segment is protected and checked on
// its own; that test is on every MAC type and fails where the adapter has no IPsec.
#include <gtest/gtest.h>

#include "brun_diagnostics.h"
#include "test_tremix_diag_node_fixture.h"

namespace {

using namespace tremixtest;

constexpr uint16_t kIpSecWireGqn = 0x10C9;
constexpr uint16_t kIpSecWireGqai = 0x1521;

typedef KOR_STATUS (*IpSecWireSlot)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, KOR_LINK_SETTINGS*, volatile uint32_t*);

// Frames of this size leave as two segments of the adapter's segment size (1460 bytes).
constexpr uint32_t kSegmentedFrameSize = 1842;

class TremixIpSecWire : public TremixDiagNode {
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
        return reinterpret_cast<IpSecWireSlot>(slot)(node_, &p, nullptr, &stop);
    }
    KOR_STATUS IpSecTest() { return RunSlot(node_->Diagnostics.BrunFuncTestIpSecOffload, 256); }
    KOR_STATUS IpSecTsoTest() { return RunSlot(node_->Diagnostics.BrunFuncTestIpSecTsoOffload, kSegmentedFrameSize); }
};

TEST_F(TremixIpSecWire, PassesInLoopbackAndFailsUnderAWrongKeyOrACorruptingWire) {
    ASSERT_NO_FATAL_FAILURE(StartNode({TremixFunction(kBus, kIpSecWireGqn)}));
    SetFault("partner_absent", 1);  // only the loopback brings frames back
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

TEST_F(TremixIpSecWire, AnAdapterWithoutIpSecIsOfferedNoTest) {
    ASSERT_NO_FATAL_FAILURE(StartNode({TremixFunction(kBus, kIpSecWireGqai)}));
    EXPECT_EQ(node_->Diagnostics.BrunFuncTestIpSecOffload, nullptr);
}

// With segmentation the MAC cuts each frame into segments and protects every segment on its own
// (its own AH sequence number, IV and ICV); the receiving side checks each. A wrong key fails
// the check, and a MAC that sends the frames whole gives the test no segments to compare.
TEST_F(TremixIpSecWire, WithSegmentationEverySegmentIsProtectedAndCheckedOnItsOwn) {
    ASSERT_NO_FATAL_FAILURE(StartNode({TremixFunction(kBus, kIpSecWireGqn)}));
    SetFault("partner_absent", 1);
    const uint64_t before = node_->TestStatistics.PacketsSent;
    EXPECT_EQ(IpSecTsoTest(), KOR_SUCCESS);
    EXPECT_EQ(node_->TestStatistics.PacketsSent - before, 1500u) << "every frame, each under its association";
    EXPECT_EQ(KorGetOffloadMode(node_->AdapterHandle), 0u) << "the mode it found is put back";
    for (const char* knob : {"ipsec_wrong_key", "tx_segmentation_ignored"}) {
        SetFault(knob, 1);
        EXPECT_EQ(IpSecTsoTest(), BRUN_STATUS_PACKET_FAILED_VALIDATION) << knob;
        SetFault(knob, 0);
    }
}

// Through the engine's entry point the frames take random sizes up to 1842 bytes: those that fit
// one segment pass as well as those cut in two.
TEST_F(TremixIpSecWire, WithSegmentationFramesOfRandomSizesPassThroughTheEntryPoint) {
    ASSERT_NO_FATAL_FAILURE(StartNode({TremixFunction(kBus, kIpSecWireGqn)}));
    SetFault("partner_absent", 1);
    volatile uint32_t stop = 0;
    EXPECT_EQ(BrunTestIpSecTsoOffload(node_, nullptr, &stop), KOR_SUCCESS);
    SetFault("ipsec_wrong_key", 1);
    EXPECT_EQ(BrunTestIpSecTsoOffload(node_, nullptr, &stop), BRUN_STATUS_PACKET_FAILED_VALIDATION);
}

// Every gigabit MAC type has the test; one without IPsec brings its frames back unprocessed,
// which the test reports.
TEST_F(TremixIpSecWire, WithSegmentationAnAdapterWithoutIpSecFailsTheTest) {
    ASSERT_NO_FATAL_FAILURE(StartNode({TremixFunction(kBus, kIpSecWireGqai)}));
    SetFault("partner_absent", 1);
    ASSERT_NE(node_->Diagnostics.BrunFuncTestIpSecTsoOffload, nullptr);
    EXPECT_EQ(IpSecTsoTest(), BRUN_STATUS_PACKET_FAILED_VALIDATION);
}

}  // namespace
