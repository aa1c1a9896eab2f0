// The 40-gigabit FIFO test (slot 26) on the Rask PHY boards: a burst larger than the MAC's
// transmit FIFO latches the backpressure indication and the state goes inactive again; a MAC
// that signals no backpressure, or whose signal stays active, fails it. The test watches the
// bit its configuration register selects, and the adapter keeps its own transmit resources.
#include <gtest/gtest.h>

#include <string>

#include "diag/selk_diag_fifo.h"
#include "kor_generic_services.h"
#include "model/selk/selk_tx_backpressure.h"
#include "test_selk_debug_log.h"
#include "test_selk_traffic_fixture.h"

namespace {

using namespace selktest;

class SelkFifo : public SelkTraffic {
protected:
    KOR_STATUS RunLogged(std::string* log) {
        auto slot = reinterpret_cast<KOR_STATUS (*)(BRUN_ADAPTER_NODE*)>(node_->Diagnostics.BrunFuncTestFifo);
        KOR_STATUS status = KOR_NOT_IMPLEMENTED;
        *log = CaptureDebugLog([&] { status = slot != nullptr ? slot(node_) : KOR_NOT_IMPLEMENTED; });
        return status;
    }
    uint32_t Indication() {
        uint32_t value = 0;
        EXPECT_TRUE(Model().dataPath().read(hostsim::selk::kRegBackpressureIndication, &value));
        return value;
    }
};

TEST_F(SelkFifo, OnlyTheRaskBoardsHaveTheTest) {
    ASSERT_NO_FATAL_FAILURE(StartNode(0x1572));
    EXPECT_EQ(node_->Diagnostics.BrunFuncTestFifo, nullptr);
}

TEST_F(SelkFifo, ABurstRaisesBackpressureWhichGoesAgain) {
    struct Case {
        const char* knob;  // nullptr: a clean model
        uint32_t config;   // the backpressure configuration register
        uint32_t watched;  // the bit the test must arm
        const char* line;  // nullptr: the test passes
    } cases[] = {
        {nullptr, 0x0, 0x4, nullptr},
        {nullptr, 0x8, 0x1000, nullptr},
        {"tx_backpressure_none", 0x0, 0x4, "MAC did't get backpressure signal."},
        {"tx_backpressure_stuck", 0x0, 0x4, "Backpressure signal didn't switch to inactive."},
    };
    ASSERT_NO_FATAL_FAILURE(StartNode(0x158A));
    // The transmit buffers the adapter has of its own (the test takes 256 for its burst).
    ASSERT_EQ(KorStartAdapter(node_->AdapterHandle), KOR_SUCCESS);
    const uint32_t buffers = Adapter(node_->AdapterHandle)->TransmitPool.ItemCount;
    ASSERT_NE(buffers, 256u);
    ASSERT_EQ(KorStopAdapter(node_->AdapterHandle), KOR_SUCCESS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knob != nullptr ? c.knob : "clean");
        ASSERT_TRUE(Model().dataPath().write(hostsim::selk::kRegBackpressureConfig, c.config));
        for (const char* knob : {"tx_backpressure_none", "tx_backpressure_stuck"}) {
            SetFault(knob, c.knob != nullptr && std::string(c.knob) == knob ? 1 : 0);
        }
        std::string log;
        const KOR_STATUS status = RunLogged(&log);
        if (c.line == nullptr) {
            EXPECT_EQ(status, KOR_SUCCESS);
            EXPECT_EQ(Indication(), c.watched) << "the test armed the bit it watches";
        } else {
            EXPECT_EQ(status, BRUN_STATUS_FIFO_TEST_FAILED);
            EXPECT_NE(log.find(c.line), std::string::npos);
        }
        EXPECT_EQ(Adapter(node_->AdapterHandle)->TransmitPool.ItemCount, buffers) << "the adapter's own resources";
    }
}

}  // namespace
