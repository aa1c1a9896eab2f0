// The 100-gigabit VLAN filtering test on a simulated adapter: the loopback over the ids the
// filter enables passes with the tags stripped into the write-back, the frames on the ids it
// does not enable do not come back, and each of the model's VLAN knobs, or a firmware that
// refuses the VSI change, fails it; the test leaves the port without its filter, so that the
// MAC loopback that follows passes.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "diag/vexa_diag.h"
#include "model/vexa/vexa_model.h"
#include "model/vexa/vexa_rx_vlan.h"
#include "test_vexa_diag_node_fixture.h"

namespace {

using namespace vexatest;

constexpr BRUN_TEST_ID kVlanTest = 22;
constexpr int64_t kOpcodeUpdateVsi = 0x0211;
constexpr int64_t kOpcodeSetPortParameters = 0x0203;
constexpr uint64_t kLoopbackFrames = 5000;  // the family's runner sends its runs of 5000
constexpr uint64_t kSweptFrames = 1;        // id 0: the filter enables 1 to 4095

struct VlanCase {
    const char* name;
    std::map<std::string, int64_t> faults;
    KOR_STATUS status;
    uint64_t frames;  // sent, when the run gets that far (0: not checked)
};
void PrintTo(const VlanCase& c, std::ostream* out) { *out << c.name; }

const VlanCase kVlanCases[] = {
    {"CleanWire", {}, KOR_SUCCESS, kLoopbackFrames + kSweptFrames},
    // The loopback passes (its ids are enabled); the priority-tagged frame comes back.
    {"FilterLetsEveryIdThrough", {{"vlan_filter_blind", 1}}, BRUN_STATUS_PACKET_FAILED_VALIDATION,
     kLoopbackFrames + kSweptFrames},
    // The tag stays in the frame: the first frame back fails its tag check.
    {"TagNotStripped", {{"vlan_strip_blind", 1}}, BRUN_STATUS_VLAN_VALIDATION_FAILED, 1},
    // The firmware refuses VSI updates: the adapter's reset cannot set its VSI up again.
    {"VsiUpdateRefused", {{"fw_fail_opcode", kOpcodeUpdateVsi}}, BRUN_STATUS_HW_CONFIGURATION_FAILURE, 0},
    // The firmware refuses the port's double VLAN: the module takes its filter bit back and
    // reports no id enabled, so the loopback's frames carry id 0 and fail their tag check.
    {"PortParametersRefused", {{"fw_fail_opcode", kOpcodeSetPortParameters}}, BRUN_STATUS_VLAN_VALIDATION_FAILED, 0},
};

class VexaVlan : public VexaDiagNode, public ::testing::WithParamInterface<VlanCase> {
protected:
    uint32_t FilterRegister() { return Fn().storedRegister(hostsim::vexa::kRegVlanFilterControl); }
};

TEST_P(VexaVlan, FiltersTheIdsItDoesNotEnableAndLeavesThePortUnfiltered) {
    const VlanCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(0x1592));
    SetFaults(c.faults);
    volatile uint32_t stop = 0;
    EXPECT_EQ(BrunPerformDiagnosticTest(node_, nullptr, 0, kVlanTest, &stop, nullptr, nullptr), c.status);
    if (c.frames != 0) {
        EXPECT_EQ(node_->TestStatistics.PacketsSent, c.frames);
    }
    std::map<std::string, int64_t> clean;
    for (const auto& [knob, value] : c.faults) {
        clean[knob] = 0;
    }
    SetFaults(clean);
    EXPECT_FALSE(KorGetVlanFilterSupport(node_->AdapterHandle, 100)) << "the module's filter is off";
    EXPECT_EQ(FilterRegister() & hostsim::vexa::kVlanFilterOn, 0u) << "the port's filter is off";
    EXPECT_EQ(BrunPerformDiagnosticTest(node_, nullptr, 0, BRUN_TEST_MAC_LOOPBACK, &stop, nullptr, nullptr),
              KOR_SUCCESS)
        << "untagged frames pass after the test";
}

INSTANTIATE_TEST_SUITE_P(Cases, VexaVlan, ::testing::ValuesIn(kVlanCases),
                         [](const ::testing::TestParamInfo<VlanCase>& info) { return std::string(info.param.name); });

class VexaVlanArguments : public VexaDiagNode {};

TEST_F(VexaVlanArguments, MissingOnesAnswerOne) {
    ASSERT_NO_FATAL_FAILURE(Start(0x1592));
    BRUN_TXRX_PARAMETERS p = {};
    volatile uint32_t stop = 0;
    EXPECT_EQ(_BrunVexaTestVlan(nullptr, &p, nullptr, &stop), 1u);
    EXPECT_EQ(_BrunVexaTestVlan(node_, nullptr, nullptr, &stop), 1u);
    EXPECT_EQ(_BrunVexaTestVlan(node_, &p, nullptr, nullptr), 1u);
}

}  // namespace
