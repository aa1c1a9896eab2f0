// The 40-gigabit tunnel-filter slots on the simulated adapter: slot 106 leaves the one cloud
// filter element in the firmware, slot 107 takes it away again; a refused command (or nothing to
// remove) fails with 0xC86B7024. The engine's NVGRE and VXLAN filtering tests on the 40G table:
// the model steers the tunnelled frames to the filter's queue 1 and the plain ones to queue 0;
// when the cloud filter steers nothing the tunnelled frames stay on queue 0 and the test fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag/selk_diag_tunnel_filters.h"
#include "test_selk_debug_log.h"
#include "test_selk_traffic_fixture.h"

namespace {

using namespace selktest;

constexpr const char* kFilterFailed = "_BrunSelkConfigureFiltersForTunneledPackets: Cloud filter enablement failed";

class SelkTunnelFilters : public SelkTraffic {
protected:
    const std::multiset<std::vector<uint8_t>>& Filters() { return Model().dataPath().cloudFilters(); }
};

TEST_F(SelkTunnelFilters, AddThenRemoveTheOneElement) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    EXPECT_EQ(_BrunSelkConfigureFiltersForTunneledPackets(node_), KOR_SUCCESS);
    ASSERT_EQ(Filters().size(), 1u);
    std::vector<uint8_t> expected(64, 0);
    for (size_t i = 6; i < 12; ++i) {
        expected[i] = 0xFF;
    }
    expected[30] = 0x8A;
    expected[40] = 0x01;
    EXPECT_EQ(*Filters().begin(), expected);
    EXPECT_EQ(_BrunSelkRemoveFiltersForTunneledPackets(node_), KOR_SUCCESS);
    EXPECT_TRUE(Filters().empty());
    // Nothing left to remove: the firmware's refusal is reported.
    KOR_STATUS status = KOR_SUCCESS;
    const std::string log = CaptureDebugLog([&] { status = _BrunSelkRemoveFiltersForTunneledPackets(node_); });
    EXPECT_EQ(status, BRUN_STATUS_HW_CONFIGURATION_FAILURE);
    EXPECT_NE(log.find(kFilterFailed), std::string::npos) << log;
}

TEST_F(SelkTunnelFilters, ARefusedAddKeepsNothing) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    SetFault("fw_fail_opcode", 0x025C);
    KOR_STATUS status = KOR_SUCCESS;
    const std::string log = CaptureDebugLog([&] { status = _BrunSelkConfigureFiltersForTunneledPackets(node_); });
    EXPECT_EQ(status, BRUN_STATUS_HW_CONFIGURATION_FAILURE);
    EXPECT_NE(log.find(kFilterFailed), std::string::npos) << log;
    EXPECT_TRUE(Filters().empty());
}

struct FilteringCase {
    const char* name;
    bool vxlan;
    const char* knob;  // nullptr: a clean model
};
void PrintTo(const FilteringCase& c, std::ostream* out) { *out << c.name; }

const FilteringCase kFilteringCases[] = {
    {"NvgreClean", false, nullptr},
    {"VxlanClean", true, nullptr},
    {"NvgreFilterIgnored", false, "cloud_filter_ignored"},
    {"VxlanFilterIgnored", true, "cloud_filter_ignored"},
};

class SelkTunnelFiltering : public SelkTunnelFilters, public ::testing::WithParamInterface<FilteringCase> {};

TEST_P(SelkTunnelFiltering, TunnelledFramesArriveOnTheFiltersQueue) {
    const FilteringCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode());
    const BRUN_DIAGNOSTIC_FUNCTIONS& slots = node_->Diagnostics;
    std::string log;
    const KOR_STATUS status =
        RunTunnelTest(c.vxlan ? slots.BrunFuncTestVxlanFiltering : slots.BrunFuncTestNvgreFiltering, c.knob, &log);
    if (c.knob == nullptr) {
        EXPECT_EQ(status, KOR_SUCCESS) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
        EXPECT_NE(log.find("Packet received in queue 1"), std::string::npos);
    } else {
        EXPECT_EQ(status, BRUN_STATUS_PACKET_NOT_RECEIVED);
        EXPECT_NE(log.find("Received in default queue instead."), std::string::npos);
    }
    EXPECT_TRUE(Filters().empty()) << "slot 107 took the filter away";
}

// A second run on the same node: the first run's clean-up and the second run's reset must leave
// both steering queues receiving again (their contexts rebuilt in the new host memory cache).
TEST_F(SelkTunnelFilters, ASecondRunOnTheSameNodeReceivesItsFrames) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    const BRUN_DIAGNOSTIC_FUNCTIONS& slots = node_->Diagnostics;
    for (const bool vxlan : {false, true, false}) {
        std::string log;
        const KOR_STATUS status =
            RunTunnelTest(vxlan ? slots.BrunFuncTestVxlanFiltering : slots.BrunFuncTestNvgreFiltering, nullptr, &log);
        EXPECT_EQ(status, KOR_SUCCESS) << (vxlan ? "VXLAN: " : "NVGRE: ")
                                       << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
        // The clean-up disables the queues before it frees them: no free is refused.
        EXPECT_EQ(log.find("is still enabled"), std::string::npos) << log;
        EXPECT_TRUE(Filters().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SelkTunnelFiltering, ::testing::ValuesIn(kFilteringCases),
                         [](const ::testing::TestParamInfo<FilteringCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
