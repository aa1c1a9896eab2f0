// The 10-gigabit loopback tests end to end: a node of the adapter list on a virtual-time host
// with the tool kernel driver (whose DMA blocks hold the rings) runs the MAC and PHY loopback
// tests through the test dispatcher on every generation the presets offer, over the simulated
// wire. A clean wire passes with every frame checked; each fault of the wire fails the test.
#include <gtest/gtest.h>

#include <string>

#include "debug_log_capture.h"
#include "private/parvox_i_txrx.h"
#include "shared/parvox_aci.h"
#include "shared/parvox_aci_phy.h"
#include "test_parvox_loopback_fixture.h"

namespace {

using namespace parvoxitest;

class ParvoxLoopbackGenerations : public ParvoxLoopback, public ::testing::WithParamInterface<Generation> {};

TEST_P(ParvoxLoopbackGenerations, MacLoopbackPassesWithEveryFrameVerified) {
    ASSERT_NO_FATAL_FAILURE(StartNode(GetParam().deviceId));
    SetFault("partner_absent", 1);  // only the loopback brings frames back
    ASSERT_TRUE(Supported(BRUN_TEST_MAC_LOOPBACK));
    ASSERT_EQ(Run(BRUN_TEST_MAC_LOOPBACK), KOR_SUCCESS);
    const BRUN_TEST_STATISTICS& s = node_->TestStatistics;
    EXPECT_EQ(s.PacketsSent, 50000u);
    EXPECT_EQ(s.PacketsReceived, 50000u);
    EXPECT_EQ(s.DataVerifySuccesses, 50000u);
    EXPECT_EQ(s.DataVerifyErrors, 0u);
    EXPECT_EQ(BrunGetMismatchCapture(node_), nullptr);
    EXPECT_NE(Context(node_->AdapterHandle)->Hw.adapter_stopped, 0) << "the adapter is stopped after the test";
    EXPECT_EQ(Context(node_->AdapterHandle)->LoopbackMode, 0u) << "the link is reset without loopback";
}

INSTANTIATE_TEST_SUITE_P(Presets, ParvoxLoopbackGenerations, ::testing::ValuesIn(kGenerations),
                         [](const ::testing::TestParamInfo<Generation>& info) { return std::string(info.param.name); });

// The generations whose list offers the PHY loopback test: the copper parts loop in their
// PHY, the TQF_x's internal KR PHY at its transceiver.
const Generation kPhyLoopbackGenerations[] = {{"tqa", 0x10C8}, {"Tqd", 0x1528}, {"Tqe", 0x1563}, {"TQF_x", 0x15AB}};

class ParvoxPhyLoopback : public ParvoxLoopback, public ::testing::WithParamInterface<Generation> {};

TEST_P(ParvoxPhyLoopback, PassesWithEveryFrameVerifiedAndFailsOnALossyWire) {
    ASSERT_NO_FATAL_FAILURE(StartNode(GetParam().deviceId));
    SetFault("partner_absent", 1);
    ASSERT_TRUE(Supported(BRUN_TEST_PHY_LOOPBACK));
    ASSERT_EQ(Run(BRUN_TEST_PHY_LOOPBACK), KOR_SUCCESS);
    EXPECT_EQ(node_->TestStatistics.DataVerifySuccesses, 50000u);
    EXPECT_EQ(node_->TestStatistics.DataVerifyErrors, 0u);
    SetFault("wire.drop_every", 1000);
    EXPECT_EQ(Run(BRUN_TEST_PHY_LOOPBACK), BRUN_STATUS_PACKET_NOT_RECEIVED);
}

INSTANTIATE_TEST_SUITE_P(Presets, ParvoxPhyLoopback, ::testing::ValuesIn(kPhyLoopbackGenerations),
                         [](const ::testing::TestParamInfo<Generation>& info) { return std::string(info.param.name); });

// A knob of the wire and the status it gives the loopback.
struct WireFault {
    const char* name;
    const char* knob;
    int64_t every;
    KOR_STATUS expected;
};
const WireFault kFaults[] = {
    {"Corrupt", "corrupt_every", 7, BRUN_STATUS_PACKET_FAILED_VALIDATION},
    {"Drop", "drop_every", 50, BRUN_STATUS_PACKET_NOT_RECEIVED},
    {"BadFcs", "bad_fcs_every", 9, BRUN_STATUS_PACKET_NOT_RECEIVED},
    {"LinkDown", "link_down", 1, BRUN_STATUS_PACKET_NOT_RECEIVED},
};

struct FaultCase {
    Generation generation;
    WireFault fault;
};

class ParvoxLoopbackFaults : public ParvoxLoopback, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ParvoxLoopbackFaults, AFaultyWireFailsTheMacLoopback) {
    const FaultCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode(c.generation.deviceId));
    SetFault("partner_absent", 1);
    SetFault(std::string("wire.") + c.fault.knob, c.fault.every);
    EXPECT_EQ(ShortMacLoopback(400), c.fault.expected);
    EXPECT_LT(node_->TestStatistics.DataVerifySuccesses, 400u);
    // The same transfer over the wire made clean again passes.
    SetFault(std::string("wire.") + c.fault.knob, 0);
    EXPECT_EQ(ShortMacLoopback(400), KOR_SUCCESS);
    EXPECT_EQ(node_->TestStatistics.DataVerifySuccesses, 400u);
}

std::vector<FaultCase> FaultCases() {
    std::vector<FaultCase> cases;
    for (const Generation& g : kGenerations) {
        for (const WireFault& f : kFaults) {
            cases.push_back({g, f});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Knobs, ParvoxLoopbackFaults, ::testing::ValuesIn(FaultCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.generation.name) + info.param.fault.name;
                         });

// The PHY reset quiets the debug print while the shared code runs and gives the mask back after
// it: with every class on before, every class is on after.
TEST_F(ParvoxLoopback, ThePhyResetGivesTheDebugPrintBack) {
    ASSERT_NO_FATAL_FAILURE(StartNode(0x15C2));
    lumora_test::DebugLogCapture capture;
    ASSERT_TRUE(capture.Opened());
    (void)KorResetPhy(node_->AdapterHandle);
    EXPECT_EQ(KorGetDebugPrintMask(), 0xFFFFFFFFu);
    EXPECT_NE(capture.Text().find("Calling into shared code to reset the PHY"), std::string::npos);
}

// The embedded part's transceiver loopback turns frames back in its internal PHY; the mode the
// set-up applies reads back as applied (0x15C4 sets another carrier bit than the others) and is
// gone after the revert.
TEST_F(ParvoxLoopback, EmbeddedTransceiverLoopbackPasses) {
    for (uint16_t deviceId : {0x15C2, 0x15C4, 0x15C6}) {
        SCOPED_TRACE(testing::Message() << std::hex << deviceId);
        ASSERT_NO_FATAL_FAILURE(StartNode(deviceId));
        SetFault("partner_absent", 1);
        const KOR_ADAPTER_HANDLE handle = node_->AdapterHandle;
        uint32_t mode = 0xFF;
        ASSERT_EQ(_KorParvoxApplyLoopbackMode(handle, KOR_PARVOX_LOOPBACK_TRANSCEIVER), KOR_SUCCESS);
        EXPECT_EQ(_KorParvoxGetLoopbackMode(handle, &mode), KOR_SUCCESS);
        EXPECT_EQ(mode, KOR_PARVOX_LOOPBACK_TRANSCEIVER);
        ASSERT_EQ(_KorParvoxRevertLoopbackMode(handle, KOR_PARVOX_LOOPBACK_TRANSCEIVER), KOR_SUCCESS);
        EXPECT_EQ(_KorParvoxGetLoopbackMode(handle, &mode), KOR_SUCCESS);
        EXPECT_EQ(mode, KOR_PARVOX_LOOPBACK_NONE);
        BRUN_TXRX_PARAMETERS p = {};
        p.PacketsToSend = 300;
        p.PacketSize = 300;
        p.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
        p.VerifyReceiveData = 1;
        p.PacketVerifyPercentage = 100;
        p.ConfirmEveryTransmit = 1;
        volatile uint32_t stop = 0;
        EXPECT_EQ(_BrunParvoxTestTcvrLoopback(node_, &p, nullptr, 0, nullptr, &stop), KOR_SUCCESS);
        EXPECT_EQ(node_->TestStatistics.DataVerifySuccesses, 300u);
        SetFault("wire.drop_every", 20);
        EXPECT_EQ(_BrunParvoxTestTcvrLoopback(node_, &p, nullptr, 0, nullptr, &stop), BRUN_STATUS_PACKET_NOT_RECEIVED);
        BrunFreeAdapterList(&list_);
        Finish();
    }
}

// Tqk and Vqh loop at the PHY through the firmware's loopback command, which the link
// information then shows; the revert takes it down again.
class ParvoxFirmwarePhyLoopback : public ParvoxLoopback, public ::testing::WithParamInterface<Generation> {};

TEST_P(ParvoxFirmwarePhyLoopback, LoopsAtThePhyByCommand) {
    ASSERT_NO_FATAL_FAILURE(StartNode(GetParam().deviceId));
    SetFault("partner_absent", 1);
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = 300;
    p.PacketSize = 256;
    p.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
    p.VerifyReceiveData = 1;
    p.PacketVerifyPercentage = 100;
    p.ConfirmEveryTransmit = 1;
    volatile uint32_t stop = 0;
    EXPECT_EQ(_BrunParvoxTestPhyLoopback(node_, &p, nullptr, 0, nullptr, &stop), KOR_SUCCESS);
    EXPECT_EQ(node_->TestStatistics.DataVerifySuccesses, 300u);
    EXPECT_EQ(Context(node_->AdapterHandle)->LoopbackMode, 0u);
    EXPECT_EQ(Context(node_->AdapterHandle)->Hw.aci_link.link_info.link_cfg & 0x04, 0) << "loopback taken down";
    SetFault("wire.corrupt_every", 10);
    EXPECT_EQ(_BrunParvoxTestPhyLoopback(node_, &p, nullptr, 0, nullptr, &stop), BRUN_STATUS_PACKET_FAILED_VALIDATION);
}

// Before its loopback command the PHY is configured from its active abilities down to the one
// PHY type the loopback runs on; a firmware that refuses either step leaves the loopback off.
// An adapter reset takes a PHY loopback down in the firmware, not only in the module's memory.
TEST_P(ParvoxFirmwarePhyLoopback, ThePhyIsConfiguredFirstAndAnAdapterResetTakesTheLoopbackDown) {
    ASSERT_NO_FATAL_FAILURE(StartNode(GetParam().deviceId));
    const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
    parvox_hw* hw = &Context(h)->Hw;
    const auto firmwareLoops = [&] {
        EXPECT_EQ(parvox_aci_get_link_info(hw, false, nullptr), PARVOX_SUCCESS);
        return (hw->aci_link.link_info.link_cfg & 0x04) != 0;
    };
    KOR_LINK_SETTINGS settings = {};
    ASSERT_EQ(KorGetLinkSettings(h, &settings), KOR_SUCCESS);
    settings.Half5 = KOR_PARVOX_LOOPBACK_PHY;
    ASSERT_EQ(KorResetLink(h, &settings, nullptr), KOR_SUCCESS);
    EXPECT_TRUE(firmwareLoops());
    parvox_aci_get_phy_caps_data active = {};
    ASSERT_EQ(parvox_aci_get_phy_caps(hw, false, PARVOX_PHY_CAPS_ACTIVE, &active), PARVOX_SUCCESS);
    EXPECT_EQ(active.phy_type_low, 0x4u) << "the PHY runs the loopback's one type";

    ASSERT_EQ(KorResetAdapter(h), KOR_SUCCESS);
    EXPECT_FALSE(firmwareLoops()) << "the reset took the loopback down in the firmware";
    EXPECT_EQ(Context(h)->LoopbackMode, 0u);
    ASSERT_EQ(KorGetLinkSettings(h, &settings), KOR_SUCCESS);
    EXPECT_EQ(settings.Half5, 0u) << "the link is at its defaults";

    for (const uint16_t refused : {PARVOX_ACI_OPC_GET_PHY_CAPS, PARVOX_ACI_OPC_SET_PHY_CFG}) {
        SCOPED_TRACE(refused);
        SetFault("fw_fail_opcode", refused);
        settings.Half5 = KOR_PARVOX_LOOPBACK_PHY;
        EXPECT_NE(KorResetLink(h, &settings, nullptr), KOR_SUCCESS);
        SetFault("fw_fail_opcode", 0);
        EXPECT_FALSE(firmwareLoops()) << "no loopback command after a refused configuration";
        EXPECT_EQ(Context(h)->LoopbackMode, 0u);
    }
}

const Generation kFirmwareGenerations[] = {{"Tqk", 0x57B0}, {"Vqh", 0x126F}};
INSTANTIATE_TEST_SUITE_P(Presets, ParvoxFirmwarePhyLoopback, ::testing::ValuesIn(kFirmwareGenerations),
                         [](const ::testing::TestParamInfo<Generation>& info) { return std::string(info.param.name); });

// Tests the 10-gigabit table does not install answer Not Implemented, never success.
TEST_F(ParvoxLoopback, TestsNotInstalledAnswerNotImplemented) {
    ASSERT_NO_FATAL_FAILURE(StartNode(0x1563));
    for (BRUN_TEST_ID id : {BRUN_TEST_TDR, BRUN_TEST_QRP}) {
        EXPECT_EQ(Run(id), KOR_NOT_IMPLEMENTED) << id;
    }
    // The EEPROM test is the family's own from tqa to TQF_a (test_parvox_diag_eeprom.cpp).
    EXPECT_EQ(Run(BRUN_TEST_EEPROM), KOR_SUCCESS);
    volatile uint32_t stop = 0;
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = 10;
    EXPECT_EQ(BrunTestPcsPhyLoopback(node_, nullptr, 0, nullptr, &stop, p), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(BrunTestSwitchLoopback(node_, nullptr, 0, nullptr, &stop, p), KOR_NOT_IMPLEMENTED);
}

// External loopback: what leaves the port must come back through it, from a loopback plug or
// over a cable (`hostsim connect`) to a port that sends it back; with nothing there it fails.
TEST_F(ParvoxLoopback, ExternalLoopbackNeedsTheFramesBackFromOutside) {
    constexpr uint16_t kCopperTqe = 0x1563;
    constexpr uint16_t kCopperTqa = 0x10C8;
    ASSERT_NO_FATAL_FAILURE(StartNode(kCopperTqe, {ParvoxFunction(kCopperTqa, kBus + 1)}));
    uint32_t counts[6] = {0, 0, 0, 0, 0, 200};  // a copper 10-gigabit part runs at 10 Gb/s only
    char message[80] = "";
    SetFault("partner_absent", 1);
    EXPECT_NE(Run(BRUN_TEST_EXTERNAL_LOOPBACK, counts, message), KOR_SUCCESS) << "nothing sends the frames back";
    EXPECT_EQ(std::string(message), "External Loopback Test failed loopback at 10000Mbps.\n");

    SetFault("wire.loopback_plug", 1);
    message[0] = '\0';
    EXPECT_EQ(Run(BRUN_TEST_EXTERNAL_LOOPBACK, counts, message), KOR_SUCCESS) << message;
    EXPECT_EQ(node_->TestStatistics.DataVerifySuccesses, 200u);
    EXPECT_EQ(std::string(message), "");
    SetFault("wire.loopback_plug", 0);

    // A cable to the second function, whose line loopback sends every frame back.
    hostsim::wire::connectPorts(host(), *hostsim::PciLocation::parse(LocationText(kBus, 0)),
                                *hostsim::PciLocation::parse(LocationText(kBus + 1, 0)), 3);
    BRUN_ADAPTER_NODE* partner = BrunGetNthAdapter(list_, 1);
    ASSERT_NE(partner, nullptr);
    ASSERT_EQ(BrunInitializeAdapter(kNvmFlags, partner), KOR_SUCCESS);
    ASSERT_EQ(KorSetLineLoopback(partner->AdapterHandle, true), KOR_SUCCESS);
    EXPECT_EQ(Run(BRUN_TEST_EXTERNAL_LOOPBACK, counts, message), KOR_SUCCESS) << message;
    EXPECT_EQ(node_->TestStatistics.DataVerifySuccesses, 200u);
    // Without the line loopback the partner keeps the frames; a wire that corrupts fails too.
    ASSERT_EQ(KorSetLineLoopback(partner->AdapterHandle, false), KOR_SUCCESS);
    EXPECT_NE(Run(BRUN_TEST_EXTERNAL_LOOPBACK, counts, message), KOR_SUCCESS);
    ASSERT_EQ(KorSetLineLoopback(partner->AdapterHandle, true), KOR_SUCCESS);
    SetFault("wire.corrupt_every", 5);
    EXPECT_NE(Run(BRUN_TEST_EXTERNAL_LOOPBACK, counts, message), KOR_SUCCESS);
}

}  // namespace
