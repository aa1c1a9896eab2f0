// The gigabit PHY power-down, link-disconnect and overheating-alarm tests on simulated
// functions: each passes where the filler installs it and fails under the fault that breaks
// what it checks (a PHY that keeps answering, a cable still plugged in, a hot sensor, dead
// alarms, a semaphore the firmware never lets go of).
#include <gtest/gtest.h>

#include <memory>

#include "brun_diagnostics.h"
#include "diag/tremix_diag.h"
#include "diag/tremix_diag_phy.h"
#include "private/tremix_i_thermal.h"
#include "test_tremix_fixture.h"

namespace {

using namespace tremixtest;

constexpr uint16_t kPhyType8Device = 0x10D3;  // gql
constexpr uint16_t kThermalGqai = 0x1521;
constexpr uint16_t kThermalGqaj = 0x1F45;
using PhyNodeSlot = KOR_STATUS (*)(BRUN_ADAPTER_NODE*);
using LinkDisconnectSlot = KOR_STATUS (*)(BRUN_ADAPTER_NODE*, uint8_t);

class TremixDiagPhy : public TremixHost {
protected:
    void TearDown() override {
        node_.reset();
        TremixHost::TearDown();
    }
    BRUN_ADAPTER_NODE* OpenNode(uint16_t deviceId, const nlohmann::json& faults = nlohmann::json::object()) {
        Start(true, {TremixFunction(kBus, deviceId, faults)});
        KOR_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(BRUN_INIT_FLAG_TX_RX | kNvmFlags, &handle), KOR_SUCCESS) << std::hex << deviceId;
        node_ = std::make_unique<BRUN_ADAPTER_NODE>();
        node_->AdapterHandle = handle;
        node_->InitFlags = BRUN_INIT_FLAG_TX_RX | kNvmFlags;
        EXPECT_EQ(_BrunTremixInitFunctionPointers(node_.get()), KOR_SUCCESS);
        return node_.get();
    }
    uint32_t Register(uint32_t offset) {
        uint32_t value = 0;
        EXPECT_EQ(KorReadMacRegister32(node_->AdapterHandle, offset, &value), KOR_SUCCESS);
        return value;
    }
    std::unique_ptr<BRUN_ADAPTER_NODE> node_;
};

TEST_F(TremixDiagPhy, PhyPowerDownPassesAndFailsWhenThePhyKeepsAnswering) {
    for (bool ignored : {false, true}) {
        SCOPED_TRACE(ignored);
        BRUN_ADAPTER_NODE* node = OpenNode(kPhyType8Device, {{"phy_power_down_ignored", ignored ? 1 : 0}});
        ASSERT_NE(node->Diagnostics.BrunFuncTestPhyPowerDown, nullptr);
        const KOR_STATUS status = reinterpret_cast<PhyNodeSlot>(node->Diagnostics.BrunFuncTestPhyPowerDown)(node);
        EXPECT_EQ(status, ignored ? BRUN_TREMIX_STATUS_PHY_REGISTER_TEST_FAILED : KOR_SUCCESS);
        // Passed: the adapter was reset and the PHY answers again.
        uint16_t id = 0;
        EXPECT_EQ(KorReadPhyRegister16(node->AdapterHandle, 2, &id), KOR_SUCCESS);
        EXPECT_EQ(id, 0x0141);
        node_.reset();
        Finish();
    }
}

// Other PHY types get neither slot, and the tests themselves answer Not Implemented.
TEST_F(TremixDiagPhy, PhyTestsAreNotImplementedForOtherPhyTypes) {
    BRUN_ADAPTER_NODE* node = OpenNode(kThermalGqai);
    EXPECT_EQ(node->Diagnostics.BrunFuncTestPhyPowerDown, nullptr);
    EXPECT_EQ(node->Diagnostics.BrunFuncTestLinkDisconnect, nullptr);
    EXPECT_EQ(_BrunTremixTestPhyPowerDown(node), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(_BrunTremixTestLinkDisconnect(node, 1), KOR_NOT_IMPLEMENTED);
}

// Prepared with the link up, the PHY shows the link-disconnect indication once its
// energy-detect power-down is on and the cable is pulled; with the cable still in, it never does.
TEST_F(TremixDiagPhy, LinkDisconnectIsSeenOnlyWhenTheCableIsPulled) {
    for (bool pulled : {true, false}) {
        SCOPED_TRACE(pulled);
        BRUN_ADAPTER_NODE* node = OpenNode(kPhyType8Device);
        ASSERT_NE(node->Diagnostics.BrunFuncTestLinkDisconnect, nullptr);
        auto slot = reinterpret_cast<LinkDisconnectSlot>(node->Diagnostics.BrunFuncTestLinkDisconnect);
        ASSERT_EQ(slot(node, 1), KOR_SUCCESS);
        if (pulled) {
            SetFault("partner_absent", 1);
        }
        EXPECT_EQ(slot(node, 0), pulled ? KOR_SUCCESS : BRUN_TREMIX_STATUS_PHY_REGISTER_TEST_FAILED);
        uint16_t control = 0;
        ASSERT_EQ(KorReadPhyRegister16(node->AdapterHandle, 16, &control), KOR_SUCCESS);
        EXPECT_EQ(control & 0x0300, 0x0300) << "the test leaves energy-detect power-down on";
        node_.reset();
        Finish();
    }
}

TEST_F(TremixDiagPhy, LinkDisconnectPreparationNeedsALink) {
    BRUN_ADAPTER_NODE* node = OpenNode(kPhyType8Device, {{"partner_absent", 1}});
    EXPECT_EQ(_BrunTremixTestLinkDisconnect(node, 1), BRUN_STATUS_ADAPTER_HAS_NO_LINK);
}

// The sweep through the three alarms passes on both generations that have them and leaves the
// override off; each fault fails it with its status.
TEST_F(TremixDiagPhy, OverheatingAlarmsSweepPassesAndFailsUnderEachFault) {
    struct Case {
        const char* what;
        uint16_t deviceId;
        nlohmann::json faults;
        KOR_STATUS expected;
    } const cases[] = {
        {"clean gqai", kThermalGqai, nlohmann::json::object(), KOR_SUCCESS},
        {"clean gqaj", kThermalGqaj, nlohmann::json::object(), KOR_SUCCESS},
        {"90 degrees at the start", kThermalGqai, {{"thermal_celsius", 90}}, KOR_SUCCESS},
        {"91 degrees at the start", kThermalGqai, {{"thermal_celsius", 91}}, BRUN_STATUS_ADAPTER_OVERHEATED},
        {"dead alarms", kThermalGqai, {{"thermal_alarms_dead", 1}}, BRUN_TREMIX_STATUS_ALARMS_WRONG},
        {"semaphore never free", kThermalGqaj, {{"smbi_stuck", 100000000}}, BRUN_TREMIX_STATUS_ALARMS_WRONG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BRUN_ADAPTER_NODE* node = OpenNode(c.deviceId, c.faults);
        ASSERT_NE(node->Diagnostics.BrunFuncTestOverheatingAlarms, nullptr);
        const uint32_t thresholdBefore = Register(KOR_TREMIX_REG_THERMAL_THRESHOLD_MID);
        EXPECT_EQ(reinterpret_cast<PhyNodeSlot>(node->Diagnostics.BrunFuncTestOverheatingAlarms)(node), c.expected);
        EXPECT_EQ(Register(KOR_TREMIX_REG_THERMAL_OVERRIDE) & 0x80000000u, 0u) << "the override is off again";
        if (c.faults.contains("smbi_stuck")) {
            EXPECT_EQ(Register(KOR_TREMIX_REG_THERMAL_THRESHOLD_MID), thresholdBefore) << "nothing touched without it";
        }
        node_.reset();
        Finish();
    }
}

TEST_F(TremixDiagPhy, OverheatingAlarmsAreInstalledOnlyWhereTheSensorIs) {
    BRUN_ADAPTER_NODE* node = OpenNode(kPhyType8Device);
    EXPECT_EQ(node->Diagnostics.BrunFuncTestOverheatingAlarms, nullptr);
}

}  // namespace
