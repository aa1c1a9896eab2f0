// 40-gigabit functions on a virtual-time host with the tool kernel driver, opened as nodes of
// the adapter list for the diagnostics, and the model's data path to look at.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brun_diagnostics.h"
#include "kernel/tool_driver.h"
#include "model/selk/selk_model.h"
#include "test_selk_debug_log.h"
#include "test_selk_i_fixture.h"

namespace selktest {

class SelkTraffic : public SelkHost {
protected:
    void StartNodes(const std::vector<nlohmann::json>& functions) {
        ASSERT_NO_FATAL_FAILURE(StartToolDriverHost(functions));
        ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list_), KOR_SUCCESS);
        for (uint32_t i = 0; i < functions.size(); ++i) {
            BRUN_ADAPTER_NODE* node = BrunGetNthAdapter(list_, i);
            ASSERT_NE(node, nullptr);
            ASSERT_EQ(BrunInitializeAdapter(BRUN_INIT_FLAG_TX_RX | kNvmFlags, node), KOR_SUCCESS);
            nodes_.push_back(node);
        }
        node_ = nodes_[0];
    }
    void StartNode(uint16_t deviceId = 0x1572, const std::map<std::string, int64_t>& faults = {}) {
        StartNodes({SelkFunction(kBus, 0, deviceId, faults)});
    }
    // The node started with its link in MAC loopback and its MAC address read.
    void StartMacLoopback() {
        ASSERT_NO_FATAL_FAILURE(StartNode());
        const KOR_ADAPTER_HANDLE handle = node_->AdapterHandle;
        ASSERT_EQ(KorStartAdapter(handle), KOR_SUCCESS);
        KOR_LINK_SETTINGS settings = {};
        settings.Size = sizeof(settings);
        ASSERT_EQ(KorGetLinkSettings(handle, &settings), KOR_SUCCESS);
        BRUN_LINK_LOOPBACK_MODE(settings) = 1;
        ASSERT_EQ(KorResetLink(handle, &settings, nullptr), KOR_SUCCESS);
        ASSERT_EQ(KorReadAdapterMacAddress(handle, node_->MacAddress), KOR_SUCCESS);
    }
    void TearDown() override {
        BrunFreeAdapterList(&list_);
        SelkHost::TearDown();
    }
    KOR_STATUS Run(BRUN_TEST_ID id, void* argument = nullptr, char* buffer = nullptr) {
        volatile uint32_t stop = 0;
        return BrunPerformDiagnosticTest(node_, nullptr, 0, id, &stop, argument, buffer);
    }
    hostsim::selk::SelkModel& Model(const char* location = "0000:5e:00.0") {
        return dynamic_cast<hostsim::selk::SelkModel&>(
            host().function(*hostsim::PciLocation::parse(location))->model());
    }
    static size_t DmaBlocks() { return hostsim::kernel::ToolDriverInterface::shared()->memory().blockCount(); }
    // Runs one of the engine's feature tests on the node with the MAC loopback asked for; the
    // debug log it wrote in `log`.
    using FeatureTest = KOR_STATUS (*)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, KOR_LINK_SETTINGS*,
                                       volatile uint32_t*);
    KOR_STATUS RunThroughMacLoopback(FeatureTest test, BRUN_TXRX_PARAMETERS* p, std::string* log) {
        KOR_LINK_SETTINGS settings = {};
        settings.Size = sizeof(settings);
        EXPECT_EQ(KorGetLinkSettings(node_->AdapterHandle, &settings), KOR_SUCCESS);
        BRUN_LINK_LOOPBACK_MODE(settings) = 1;
        volatile uint32_t stop = 0;
        KOR_STATUS status = KOR_SUCCESS;
        *log = CaptureDebugLog([&] { status = test(node_, p, &settings, &stop); });
        return status;
    }

    // Runs one of the engine's NVGRE or VXLAN tests (`slot`) through the MAC loopback, with
    // `knob` set first (nullptr: none): 128-byte frames of TCP over IPv4, broadcast frames
    // taken, no L4 port given (the VXLAN tests put their tunnel port in the frames).
    KOR_STATUS RunTunnelTest(BRUN_DIAGNOSTIC_SLOT slot, const char* knob, std::string* log) {
        EXPECT_NE(slot, nullptr);
        if (slot == nullptr) {
            return KOR_NOT_IMPLEMENTED;
        }
        if (knob != nullptr) {
            SetFault(knob, 1);
        }
        BRUN_TXRX_PARAMETERS p = {};
        p.PacketSize = 128;
        p.PacketFormat = 0xFF060001;
        p.AcceptBroadcastPackets = 1;
        return RunThroughMacLoopback(reinterpret_cast<FeatureTest>(slot), &p, log);
    }

    BRUN_ADAPTER_LIST list_ = nullptr;
    BRUN_ADAPTER_NODE* node_ = nullptr;
    std::vector<BRUN_ADAPTER_NODE*> nodes_;
};

}  // namespace selktest
