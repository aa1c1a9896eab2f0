// The 40-gigabit tunnel-filter slots on the simulated adapter: slot 106 leaves the one cloud
// filter element in the firmware, slot 107 takes it away again; a refused command (or nothing to
// remove) fails with 0xC86B7024.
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

}  // namespace
