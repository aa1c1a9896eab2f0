// A virtual-time host with one 100-gigabit function in tool-driver mode, its adapter node in
// the diagnostics' adapter list brought up for test traffic, for the family's diagnostic tests:
// the function's knobs, its debug print caught, and no DMA block left once the list is freed.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "brun_diagnostics.h"
#include "kernel/tool_driver.h"
#include "kor_debug.h"
#include "model/function.h"
#include "support.h"
#include "test_vexa_bringup_fixture.h"

namespace vexatest {

class VexaDiagNode : public VexaHost {
protected:
    void Start(uint16_t deviceId) {
        ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({VexaFunction(0xAF, 0, deviceId)}));
        blocksBefore_ = DmaBlocks();
        ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list_), KOR_SUCCESS);
        node_ = BrunGetNthAdapter(list_, 0);
        ASSERT_NE(node_, nullptr);
        ASSERT_EQ(BrunInitializeAdapter(BRUN_INIT_FLAG_TX_RX | kUpdateFlags, node_), KOR_SUCCESS);
    }
    void TearDown() override {
        if (list_ != nullptr) {
            BrunFreeAdapterList(&list_);
            EXPECT_EQ(DmaBlocks(), blocksBefore_);
        }
        VexaHost::TearDown();
    }
    static size_t DmaBlocks() { return hostsim::kernel::ToolDriverInterface::shared()->memory().blockCount(); }
    hostsim::Function& Fn() { return *host().function(hostsim::PciLocation{0, 0xAF, 0, 0}); }
    void SetFaults(const std::map<std::string, int64_t>& faults) {
        Fn().update([&](hostsim::FunctionDescription& d) {
            for (const auto& [knob, value] : faults) {
                d.faults[knob] = value;
            }
        });
    }
    // Runs `body` with the debug print caught in a file; what it printed.
    template <typename F>
    std::string Logged(F body) {
        lumora_test::TempDir dir;
        const std::string path = dir.str() + "/debug.log";
        const uint32_t mask = KorGetDebugPrintMask();
        EXPECT_EQ(KorOpenDebugLogFile(path.c_str()), KOR_SUCCESS);
        KorSetDebugPrintMask(0xFFFFFFFF);
        body();
        KorSetDebugPrintMask(mask);
        KorCloseDebugLogFile();
        return lumora_test::readFile(path);
    }

    BRUN_ADAPTER_LIST list_ = nullptr;
    BRUN_ADAPTER_NODE* node_ = nullptr;
    size_t blocksBefore_ = 0;
};

}  // namespace vexatest
