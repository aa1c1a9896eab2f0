// The 40-gigabit port VLAN test (slot 53) on the model's switch loopback: every VLAN id is
// filtered and inserted as the port VLAN, comes back with its tag, and a frame of the next id
// is dropped; a model that inserts no port VLAN, one that takes tagged frames of any VLAN and a
// firmware that refuses the filters fail it. The VLAN filters are gone and the adapter is back
// in promiscuous mode afterwards.
#include <gtest/gtest.h>

#include <string>

#include "diag/selk_diag_port_vlan.h"
#include "test_selk_debug_log.h"
#include "test_selk_traffic_fixture.h"

namespace {

using namespace selktest;

constexpr BRUN_TEST_ID kPortVlanTest = 66;
constexpr int64_t kOpAddMacVlan = 0x0250;

class SelkPortVlan : public SelkTraffic {
protected:
    const hostsim::selk::VlanFilter& Filters() { return Model().dataPath().vlanFilter(); }
    // The VSI's unicast frame counter the model keeps (its low dword).
    uint32_t VsiFrames(uint32_t reg) {
        uint32_t value = 0;
        EXPECT_TRUE(Model().dataPath().read(reg, &value));
        return value;
    }
};

TEST_F(SelkPortVlan, EveryVlanComesBackTaggedAndTheNextIsDropped) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    ASSERT_NE(node_->Diagnostics.BrunFuncTestPortVlan, nullptr);
    EXPECT_EQ(Run(kPortVlanTest), KOR_SUCCESS);
    // One frame of each of the 4096 VLANs came back; the 82 frames of the next VLAN (after ids
    // 0, 50, ..., 4050) went out and were dropped.
    EXPECT_EQ(VsiFrames(hostsim::selk::kStatVsiRxUnicast), BRUN_SELK_PORT_VLAN_ROUNDS);
    EXPECT_EQ(VsiFrames(hostsim::selk::kStatVsiTxUnicast), BRUN_SELK_PORT_VLAN_ROUNDS + 82);
    EXPECT_EQ(Filters().filters(), 0u) << "every VLAN left the filter";
    EXPECT_EQ(node_->TestState, 0u);
    // The adapter takes every frame again: promiscuous mode 7 is back on.
    EXPECT_EQ(Model().dataPath().promiscuous() & 7u, 7u);
}

TEST_F(SelkPortVlan, AModelThatBreaksTheVlanPathFailsTheTest) {
    struct Case {
        const char* knob;
        int64_t value;
        KOR_STATUS status;
        const char* line;
    } cases[] = {
        {"port_vlan_ignored", 1, BRUN_STATUS_VLAN_VALIDATION_FAILED, "Error in VLAN Filtering. VLAN tag is incorrect."},
        {"vlan_filter_blind", 1, BRUN_STATUS_UNEXPECTED_PACKET,
         "Error in VLAN Filtering. Received packet that shouldn't be received."},
        {"fw_fail_opcode", kOpAddMacVlan, BRUN_STATUS_HW_CONFIGURATION_FAILURE,
         "Error, can't configure VLAN filtering."},
    };
    ASSERT_NO_FATAL_FAILURE(StartNode());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knob);
        SetFault(c.knob, c.value);
        KOR_STATUS status = KOR_SUCCESS;
        const std::string log = CaptureDebugLog([&] { status = Run(kPortVlanTest); });
        EXPECT_EQ(status, c.status);
        EXPECT_NE(log.find(c.line), std::string::npos);
        EXPECT_EQ(Filters().filters(), 0u) << "the failing VLAN left the filter";
        SetFault(c.knob, 0);
    }
    BRUN_TXRX_PARAMETERS parameters = {};
    EXPECT_EQ(_BrunSelkTestPortVlan(nullptr, &parameters, nullptr, nullptr), 1u);
    EXPECT_EQ(_BrunSelkTestPortVlan(node_, nullptr, nullptr, nullptr), 1u);
}

}  // namespace
