// A gigabit adapter as a node of the adapter list on a virtual-time host, brought up for
// transmit/receive work, and its tests run through the test dispatcher.
#pragma once

#include <vector>

#include "brun.h"
#include "brun_diagnostics.h"
#include "host/active_host.h"
#include "host/virtual_clock.h"
#include "test_tremix_txrx_fixture.h"

namespace tremixtest {

class TremixDiagNode : public TremixTraffic {
protected:
    void StartNode(const std::vector<nlohmann::json>& functions) {
        ASSERT_NO_FATAL_FAILURE(Start(true, functions));
        ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list_), KOR_SUCCESS);
        node_ = BrunGetNthAdapter(list_, 0);
        ASSERT_NE(node_, nullptr);
        ASSERT_EQ(BrunInitializeAdapter(BRUN_INIT_FLAG_TX_RX | kNvmFlags, node_), KOR_SUCCESS);
    }
    void TearDown() override {
        BrunFreeAdapterList(&list_);
        TremixTraffic::TearDown();
    }
    KOR_STATUS Run(BRUN_TEST_ID id, void* argument = nullptr, char* buffer = nullptr) {
        volatile uint32_t stop = 0;
        return BrunPerformDiagnosticTest(node_, nullptr, 0, id, &stop, argument, buffer);
    }
    // Holds the host's clock: it then moves only by what the test and the product wait, however
    // long the host's processes take (what a test measures on it does not depend on the host).
    void HoldClock() {
        hostsim::VirtualClock* clock = hostsim::activeVirtualClock();
        ASSERT_NE(clock, nullptr);
        clock->hold(true);
    }
    BRUN_ADAPTER_LIST list_ = nullptr;
    BRUN_ADAPTER_NODE* node_ = nullptr;
};

}  // namespace tremixtest
