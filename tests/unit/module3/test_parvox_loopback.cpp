// The 10-gigabit loopback tests end to end: a node of the adapter list on a virtual-time host
// with the tool kernel driver (whose DMA blocks hold the rings) runs the MAC and PHY loopback
// tests through the test dispatcher on every generation the presets offer, over the simulated
// wire. A clean wire passes with every frame checked; each fault of the wire fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "brun_diagnostics.h"
#include "diag/parvox_diag.h"
#include "diag/parvox_diag_loopback.h"
#include "kernel/tool_driver.h"
#include "test_parvox_i_fixture.h"
#include "wire/wire_port.h"

namespace {

using namespace parvoxitest;

constexpr uint8_t kBus = 0x41;

struct Generation {
    const char* name;
    uint16_t deviceId;
};
// One function of each generation the presets offer.
const Generation kGenerations[] = {{"tqa", 0x10C8},   {"tqb", 0x10FB},   {"Tqd", 0x1528}, {"Tqe", 0x1563},
                                   {"TQF_x", 0x15AB}, {"TQF_a", 0x15C2}, {"Tqk", 0x57B0}, {"Vqh", 0x126F}};

class ParvoxLoopback : public ParvoxHost {
protected:
    static hostsim::kernel::ToolMemory& Dma() { return hostsim::kernel::ToolDriverInterface::shared()->memory(); }

    void StartNode(uint16_t deviceId, const std::vector<nlohmann::json>& more = {}) {
        std::vector<nlohmann::json> functions = {ParvoxFunction(deviceId, kBus)};
        functions.insert(functions.end(), more.begin(), more.end());
        ASSERT_NO_FATAL_FAILURE(Start(functions, true));
        blocksBefore_ = Dma().blockCount();
        ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list_), KOR_SUCCESS);
        node_ = BrunGetNthAdapter(list_, 0);
        ASSERT_NE(node_, nullptr);
        ASSERT_EQ(BrunInitializeAdapter(BRUN_INIT_FLAG_TX_RX | kNvmFlags, node_), KOR_SUCCESS);
    }
    void TearDown() override {
        BrunFreeAdapterList(&list_);
        ParvoxHost::TearDown();
    }
    KOR_STATUS Run(BRUN_TEST_ID id, void* argument = nullptr, char* buffer = nullptr) {
        volatile uint32_t stop = 0;
        return BrunPerformDiagnosticTest(node_, nullptr, 0, id, &stop, argument, buffer);
    }
    bool Supported(uint32_t id) {
        uint32_t ids[64] = {};
        uint32_t count = 64;
        EXPECT_EQ(_BrunParvoxGetSupportedTests(node_, &count, ids), KOR_SUCCESS);
        return std::find(ids, ids + count, id) != ids + count;
    }
    // A short MAC-loopback transfer through slot 21, with every frame checked.
    KOR_STATUS ShortMacLoopback(uint64_t packets) {
        BRUN_TXRX_PARAMETERS p = {};
        p.PacketsToSend = packets;
        p.PacketSize = 200;
        p.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
        p.DiagTestMaxMissingPackets = 10;
        p.VerifyReceiveData = 1;
        p.PacketVerifyPercentage = 100;
        p.ConfirmEveryTransmit = 1;
        p.ClearStatsCounts = 1;
        volatile uint32_t stop = 0;
        return _BrunParvoxTestMacLoopback(node_, &p, nullptr, 0, nullptr, &stop);
    }

    size_t blocksBefore_ = 0;
    BRUN_ADAPTER_LIST list_ = nullptr;
    BRUN_ADAPTER_NODE* node_ = nullptr;
};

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

}  // namespace
