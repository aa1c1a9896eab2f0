// The gigabit family's VLAN test on the simulated adapter: the loopback run over the ids the
// module's filter table enables passes with the tags inserted and stripped, the sweep over
// the ids it does not enable gets nothing back, a filter table that lets every tag through
// fails the sweep and a tag left in the frame fails the loopback run; the hub MAC types, which keep no table, run the loopback alone.
#include <gtest/gtest.h>

#include "brun_diagnostics.h"
#include "test_tremix_diag_node_fixture.h"

namespace {

using namespace tremixtest;

constexpr BRUN_TEST_ID kVlanTest = 22;
constexpr uint16_t kGqaiDevice = 0x1521;  // MAC type 67, a filter table
constexpr uint16_t kHubDevice = 0x10BD;   // a hub MAC type: every id passes
constexpr uint64_t kLoopbackFrames = 4096;
constexpr uint64_t kLoopbackVariantFrames = 10;
// The module's filter table under test leaves word 1 (ids 32-63) clear and word 127 at
// 0xAAAAAAAA (its 16 even ids 4064-4094 clear): 48 ids the sweep sends on.
constexpr uint64_t kDisabledIds = 32 + 16;

class TremixVlan : public TremixDiagNode {
protected:
    void OpenNode(uint16_t device) { TremixDiagNode::StartNode({TremixFunction(kBus, device)}); }
};

struct VlanCase {
    const char* name;
    uint16_t device;
    const char* knob;  // nullptr: the sound model
    KOR_STATUS status;
    uint64_t frames;
};

const VlanCase kVlanCases[] = {
    {"FilterTable", kGqaiDevice, nullptr, KOR_SUCCESS, kLoopbackFrames + kDisabledIds},
    // The loopback run only sends on enabled ids and still passes; the sweep's frames come back.
    {"FilterLetsEveryTagThrough", kGqaiDevice, "no_vlan_filter", BRUN_STATUS_PACKET_FAILED_VALIDATION,
     kLoopbackFrames + kDisabledIds},
    // A tag left in the frame: the first frame of the loopback run fails its tag check.
    {"TagNotStripped", kGqaiDevice, "no_vlan_strip", BRUN_STATUS_VLAN_VALIDATION_FAILED, 1},
    {"HubLoopbackOnly", kHubDevice, nullptr, KOR_SUCCESS, kLoopbackVariantFrames},
    {"HubHasNoTableToBreak", kHubDevice, "no_vlan_filter", KOR_SUCCESS, kLoopbackVariantFrames},
};

class TremixVlanCases : public TremixVlan, public ::testing::WithParamInterface<VlanCase> {};

TEST_P(TremixVlanCases, RunsTheLoopbackAndTheSweepAndLeavesFilteringOff) {
    const VlanCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenNode(c.device));
    SetFault("partner_absent", 1);  // only the loopback brings frames back
    if (c.knob != nullptr) {
        SetFault(c.knob, 1);
    }
    EXPECT_EQ(Run(kVlanTest), c.status);
    EXPECT_EQ(node_->TestStatistics.PacketsSent, c.frames);
    const KOR_ADAPTER_HANDLE handle = node_->AdapterHandle;
    if (c.device != kHubDevice) {
        // Filtering off clears the table: no id is reported enabled any more.
        for (uint16_t id : {0, 1, 100, 4095}) {
            EXPECT_FALSE(KorGetVlanFilterSupport(handle, id)) << "id " << id;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Gigabit, TremixVlanCases, ::testing::ValuesIn(kVlanCases),
                         [](const ::testing::TestParamInfo<VlanCase>& info) { return info.param.name; });

}  // namespace
