// The fixture of the diagnostics tests that run on an adapter: the default simulated host,
// the loopback test family registered for its gigabit function, and that function's node
// opened for transmit/receive work.
#pragma once

#include <gtest/gtest.h>

#include "brun.h"
#include "brun_diagnostics.h"
#include "host_fixture.h"
#include "loopback_test_family.h"

namespace diagnostics_test {

// The OS layer's start flags of the tool-driver mode (quiet).
constexpr uint32_t kToolDriverOsFlags = 0x01000000;

// The default host with the tool kernel driver installed: transmit/receive work needs it (the
// base drivers refuse it), and with it the families are asked for their tests.
inline nlohmann::json ToolDriverHost() {
    nlohmann::json description = hostsim::Host::preset("default");
    description["settings"]["tool_driver"] = {
        {"installed", true}, {"loaded", false}, {"references", 0}, {"version", "1.0.12"}};
    return description;
}

class DiagnosticsHost : public lumora_test::SimulatedHostTest {
protected:
    void SetUp() override {
        SimulatedHostTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartOs(ToolDriverHost(), kToolDriverOsFlags));
        loopback_family::Register(&device_);
        ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list_), KOR_SUCCESS);
        ASSERT_EQ(BrunGetAdapterCount(list_), 1u);
        node_ = BrunGetNthAdapter(list_, 0);
        ASSERT_EQ(BrunInitializeAdapter(BRUN_INIT_FLAG_TX_RX | BRUN_INIT_FLAG_EEPROM, node_), KOR_SUCCESS);
    }
    void TearDown() override {
        BrunFreeAdapterList(&list_);
        loopback_family::Unregister();
        SimulatedHostTest::TearDown();
    }

    loopback_family::Device device_;
    BRUN_ADAPTER_LIST list_ = nullptr;
    BRUN_ADAPTER_NODE* node_ = nullptr;
};

}  // namespace diagnostics_test
