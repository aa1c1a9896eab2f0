// A node of the adapter list over the gigabit functions of a virtual-time host with the tool
// kernel driver, opened for traffic, and a test run through the dispatcher on it.
#pragma once

#include <vector>

#include "brun_diagnostics.h"
#include "test_tremix_txrx_fixture.h"

namespace tremixtest {

class TremixNode : public TremixTraffic {
protected:
    void StartNodeOn(const std::vector<nlohmann::json>& functions) {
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
    BRUN_ADAPTER_LIST list_ = nullptr;
    BRUN_ADAPTER_NODE* node_ = nullptr;
};

}  // namespace tremixtest
