// The 100-gigabit tests that need a second function at the far end of a cable (`hostsim
// connect`): the responder echoes its partner's frames back until the partner's stop command
// and fails when none arrive; the external loopback over such a cable loses its frames to the
// far end, so it fails there and passes with a plug.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "brun_diagnostics.h"
#include "brun_external_loopback.h"
#include "diag/vexa_diag.h"
#include "test_vexa_diag_node_fixture.h"
#include "wire/wire_port.h"

namespace {

using namespace vexatest;

constexpr uint8_t kFarBus = 0xB0;
constexpr uint32_t kEchoed = 20;
// Callbacks after which a responder that never got the stop command is stopped by its caller.
constexpr uint32_t kCallbackLimit = 400;

hostsim::PciLocation Near() { return hostsim::PciLocation{0, 0xAF, 0, 0}; }
hostsim::PciLocation Far() { return hostsim::PciLocation{0, kFarBus, 0, 0}; }

// The partner of a responder run, called from the responder's periodic callback: a diagnostic
// frame to the responder each time until all are out, the echoes taken in, then the stop.
struct EchoPartner {
    BRUN_ADAPTER_NODE* self = nullptr;
    BRUN_ADAPTER_NODE* responder = nullptr;
    volatile uint32_t* responderStop = nullptr;
    BRUN_TXRX_PARAMETERS parameters = {};
    uint32_t sent = 0;
    uint32_t echoes = 0;
    uint32_t addressedBack = 0;  // echoes from the responder to this side
    bool stopSent = false;
    uint32_t callbacks = 0;
    uint8_t frame[BRUN_PACKET_BUFFER_SIZE] = {};

    static void Pass(void* context) {
        auto* p = static_cast<EchoPartner*>(context);
        const KOR_ADAPTER_HANDLE h = p->self->AdapterHandle;
        uint32_t size = sizeof(p->frame);
        uint32_t word = 0;
        while (KorReceiveData(h, p->frame, &size, &word) == KOR_SUCCESS) {
            p->echoes++;
            p->addressedBack += memcmp(p->frame, p->self->MacAddress, 6) == 0 &&
                                memcmp(p->frame + 6, p->responder->MacAddress, 6) == 0;
            size = sizeof(p->frame);
        }
        if (p->sent < kEchoed) {
            const uint32_t length = BrunBuildPacket(p->self, &p->parameters, p->responder->MacAddress, 0, nullptr, p->frame);
            p->sent += length != 0 && _BrunSendOnePacket(p->self, &p->parameters, 0, p->frame, length, nullptr) == KOR_SUCCESS;
        } else if (!p->stopSent && p->echoes >= kEchoed) {
            p->stopSent =
                BrunSendCommandPacket(p->self, p->responder->MacAddress, BRUN_COMMAND_STOP, nullptr, 0) == KOR_SUCCESS;
        }
        if (++p->callbacks > kCallbackLimit) {
            *p->responderStop = BRUN_STOP;
        }
    }
};

class VexaDiagPeers : public VexaDiagNode {
protected:
    void SetUp() override {
        VexaDiagNode::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({VexaFunction(0xAF, 0, 0x1592), VexaFunction(kFarBus, 0, 0x1592)}));
        hostsim::wire::connectPorts(host(), Near(), Far(), 3);
        blocksBefore_ = DmaBlocks();
        ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list_), KOR_SUCCESS);
        node_ = BrunGetNthAdapter(list_, 0);
        far_ = BrunGetNthAdapter(list_, 1);
        ASSERT_NE(node_, nullptr);
        ASSERT_NE(far_, nullptr);
        for (BRUN_ADAPTER_NODE* n : {node_, far_}) {
            ASSERT_EQ(BrunInitializeAdapter(BRUN_INIT_FLAG_TX_RX | kUpdateFlags, n), KOR_SUCCESS);
        }
    }
    void SetFarFault(const char* knob, int64_t value) {
        host().function(Far())->update([&](hostsim::FunctionDescription& d) { d.faults[knob] = value; });
    }
    // The far function responds; this one is its partner, served from the far side's callback.
    KOR_STATUS Respond() {
        partner_ = std::make_unique<EchoPartner>();
        partner_->self = node_;
        partner_->responder = far_;
        partner_->responderStop = &stop_;
        partner_->parameters.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
        partner_->parameters.PacketSize = 256;
        partner_->parameters.TxPacketPacingDisabled = 1;
        EXPECT_EQ(_BrunStartAdapterForTest(node_, &partner_->parameters, nullptr, 1), KOR_SUCCESS);
        EXPECT_EQ(BrunRegisterTxRxCallback(far_, EchoPartner::Pass, 1, partner_.get()), KOR_SUCCESS);
        typedef KOR_STATUS (*Slot)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, KOR_LINK_SETTINGS*, volatile uint32_t*);
        BRUN_TXRX_PARAMETERS parameters = {};
        const KOR_STATUS status =
            reinterpret_cast<Slot>(far_->Diagnostics.BrunFuncTestResponder)(far_, &parameters, nullptr, &stop_);
        (void)BrunUnregisterTxRxCallback(far_);
        return status;
    }

    BRUN_ADAPTER_NODE* far_ = nullptr;
    std::unique_ptr<EchoPartner> partner_;
    volatile uint32_t stop_ = 0;
};

TEST_F(VexaDiagPeers, TheResponderEchoesEveryFrameUntilItsPartnerStopsIt) {
    ASSERT_EQ(Respond(), KOR_SUCCESS);
    EXPECT_EQ(partner_->sent, kEchoed);
    EXPECT_EQ(partner_->echoes, kEchoed);
    EXPECT_EQ(partner_->addressedBack, kEchoed) << "each echo goes from the responder back to its partner";
    EXPECT_TRUE(partner_->stopSent);
    EXPECT_LE(partner_->callbacks, kCallbackLimit) << "the stop command ended the run, not its caller";
    EXPECT_EQ(far_->TestStatistics.PacketsReceived, kEchoed);
}

TEST_F(VexaDiagPeers, AResponderThatHearsNothingFails) {
    SetFaults({{"wire.drop_every", 1}});  // every frame the partner sends is lost
    EXPECT_EQ(Respond(), BRUN_STATUS_TOO_MANY_MISSING_PACKETS);
    EXPECT_EQ(partner_->echoes, 0u);
    EXPECT_EQ(far_->TestStatistics.PacketsReceived, 0u);
}

TEST_F(VexaDiagPeers, AnExternalLoopbackOverACableLosesItsFramesToTheFarEnd) {
    BRUN_VEXA_EXTERNAL_COUNTS counts = {};
    counts.Count[BRUN_VEXA_COUNT_100G] = 50;
    char message[BRUN_LOOPBACK_MESSAGE_SIZE] = {};
    volatile uint32_t stop = 0;
    const uint64_t reached = hostsim::wire::readPortCounters(*host().function(Far())).receivedFrames;
    EXPECT_EQ(BrunPerformDiagnosticTest(node_, nullptr, 0, BRUN_TEST_EXTERNAL_LOOPBACK, &stop, &counts, message),
              BRUN_STATUS_EXTERNAL_LOOPBACK_FAILED);
    EXPECT_GT(hostsim::wire::readPortCounters(*host().function(Far())).receivedFrames, reached)
        << "the frames reached the far end of the cable";
    hostsim::wire::disconnectPort(host(), Near());
    SetFaults({{"wire.loopback_plug", 1}});
    EXPECT_EQ(BrunPerformDiagnosticTest(node_, nullptr, 0, BRUN_TEST_EXTERNAL_LOOPBACK, &stop, &counts, message),
              KOR_SUCCESS);
}

}  // namespace
