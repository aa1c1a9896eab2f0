// The 40-gigabit PHY temperature-alarm test on the simulated Rask PHY boards: the alarm comes
// with a threshold below the temperature and goes with a read, on a clean model; a PHY that
// raises no alarm, or whose alarm a read does not clear, fails the test. The threshold is the
// PHY's own again afterwards, and boards without the Rask PHY have no such test.
#include <gtest/gtest.h>

#include <string>

#include "diag/selk_diag_thermal.h"
#include "kor_debug.h"
#include "private/selk_i_phy_rask.h"
#include "test_selk_debug_log.h"
#include "test_selk_traffic_fixture.h"
#include "support.h"

namespace {

using namespace selktest;

class SelkThermalAlarm : public SelkTraffic {
protected:
    KOR_STATUS RunLogged(std::string* log) {
        auto slot =
            reinterpret_cast<KOR_STATUS (*)(BRUN_ADAPTER_NODE*)>(node_->Diagnostics.BrunFuncTestOverheatingAlarms);
        KOR_STATUS status = KOR_NOT_IMPLEMENTED;
        *log = CaptureDebugLog([&] { status = slot != nullptr ? slot(node_) : KOR_NOT_IMPLEMENTED; });
        return status;
    }
    int8_t Threshold() {
        int8_t degrees = 0;
        EXPECT_EQ(_KorSelkRaskGetPhyTemperatureThreshold(node_->AdapterHandle, &degrees), KOR_SUCCESS);
        return degrees;
    }
};

TEST_F(SelkThermalAlarm, OnlyTheRaskBoardsHaveTheTest) {
    ASSERT_NO_FATAL_FAILURE(StartNode(0x1572));
    EXPECT_EQ(node_->Diagnostics.BrunFuncTestOverheatingAlarms, nullptr);
}

struct AlarmCase {
    const char* name;
    uint16_t deviceId;
    const char* knob;  // nullptr: a clean model
    const char* line;  // nullptr: the test passes
};
void PrintTo(const AlarmCase& c, std::ostream* out) { *out << c.name; }

const AlarmCase kAlarmCases[] = {
    {"Clean158A", 0x158A, nullptr, nullptr},
    {"Clean158B", 0x158B, nullptr, nullptr},
    {"NoAlarm", 0x158A, "phy_alarm_none", "Alarm bit is not set in control register"},
    {"AlarmNeverClears", 0x158B, "phy_alarm_stuck", "Alarm bit is not cleared in control register"},
};

class SelkThermalAlarmCase : public SelkThermalAlarm, public ::testing::WithParamInterface<AlarmCase> {};

TEST_P(SelkThermalAlarmCase, AlarmComesAndGoesAndTheThresholdIsKept) {
    const AlarmCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode(c.deviceId));
    ASSERT_EQ(_KorSelkRaskSetPhyTemperatureThreshold(node_->AdapterHandle, 90), KOR_SUCCESS);
    if (c.knob != nullptr) {
        SetFault(c.knob, 1);
    }
    std::string log;
    const KOR_STATUS status = RunLogged(&log);
    if (c.line == nullptr) {
        EXPECT_EQ(status, KOR_SUCCESS) << log;
    } else {
        EXPECT_EQ(status, BRUN_STATUS_ALARM_NOT_AS_EXPECTED) << log;
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
    EXPECT_EQ(Threshold(), 90);
}

INSTANTIATE_TEST_SUITE_P(Boards, SelkThermalAlarmCase, ::testing::ValuesIn(kAlarmCases),
                         [](const ::testing::TestParamInfo<AlarmCase>& info) { return std::string(info.param.name); });

}  // namespace
