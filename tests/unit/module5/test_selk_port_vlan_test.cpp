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
constexpr BRUN_TEST_ID kVlanTest = 22;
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

// The engine's VLAN test on the module's VLAN filtering: the loopback over the VLANs the
// filtering passes comes back with each tag stripped into the write-back, and after a reset one
// frame on every other VLAN is dropped (the reset took the filters: they are set up again). A
// model that takes every VLAN, or keeps the tags in the frames, fails it.
TEST_F(SelkPortVlan, EngineVlanTestSeesFilteredAndStrippedFrames) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    ASSERT_NE(node_->Diagnostics.BrunFuncTestVlan, nullptr);
    const KOR_ADAPTER_HANDLE handle = node_->AdapterHandle;
    struct Case {
        const char* knob;  // nullptr: a clean model
        KOR_STATUS status;
        const char* line;
    } cases[] = {
        {nullptr, KOR_SUCCESS, "Running VLAN test with disabled VIDs"},
        {"vlan_filter_blind", BRUN_STATUS_PACKET_FAILED_VALIDATION, "Packet received with a disabled VLAD ID."},
        {"vlan_strip_blind", BRUN_STATUS_VLAN_VALIDATION_FAILED, "Error in expected VLAN tag in received packet."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knob != nullptr ? c.knob : "clean");
        if (c.knob != nullptr) {
            SetFault(c.knob, 1);
        }
        BRUN_TXRX_PARAMETERS p = {};
        p.PacketSize = 512;
        p.ConfirmEveryTransmit = 1;
        std::string log;
        const KOR_STATUS status =
            RunThroughMacLoopback(reinterpret_cast<FeatureTest>(node_->Diagnostics.BrunFuncTestVlan), &p, &log);
        EXPECT_EQ(status, c.status);
        EXPECT_NE(log.find(c.line), std::string::npos);
        // Filtering is off again: no filter left, every VLAN taken.
        EXPECT_EQ(Filters().filters(), 0u);
        EXPECT_FALSE(KorGetVlanFilterSupport(handle, 1));
        if (c.knob != nullptr) {
            SetFault(c.knob, 0);
        }
    }
}

// Switching the filtering on passes VLANs 0 to 127 and no other; off on a fresh adapter changes
// nothing, and off after on takes every filter back.
TEST_F(SelkPortVlan, FilteringSlotsPassTheFirst128Vlans) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    const KOR_ADAPTER_HANDLE handle = node_->AdapterHandle;
    ASSERT_EQ(KorStartAdapter(handle), KOR_SUCCESS);
    EXPECT_EQ(KorSetupVlanFiltering(handle, false), KOR_SUCCESS);
    EXPECT_EQ(Filters().filters(), 0u);
    EXPECT_FALSE(KorGetVlanFilterSupport(handle, 1));
    ASSERT_EQ(KorSetupVlanFiltering(handle, true), KOR_SUCCESS);
    EXPECT_EQ(Filters().filters(), 127u);
    for (uint16_t vlan : {0, 1, 127}) {
        EXPECT_TRUE(KorGetVlanFilterSupport(handle, vlan)) << vlan;
    }
    for (uint16_t vlan : {128, 4095}) {
        EXPECT_FALSE(KorGetVlanFilterSupport(handle, vlan)) << vlan;
    }
    ASSERT_EQ(KorSetupVlanFiltering(handle, false), KOR_SUCCESS);
    EXPECT_EQ(Filters().filters(), 0u);
    EXPECT_FALSE(KorGetVlanFilterSupport(handle, 1));
    (void)KorStopAdapter(handle);
}

}  // namespace
