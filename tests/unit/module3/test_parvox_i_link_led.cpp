// Link events and the port LED of the 10-gigabit module on simulated functions: the Tqk link
// change seen through the firmware's events, the interface type the link-mode registers of tqa
// and tqb give, and the port LED's blink with the LED modes it sets and puts back.
#include <gtest/gtest.h>

#include <ios>
#include <vector>

#include "host/virtual_clock.h"
#include "private/parvox_i_tqk_phy_interface.h"
#include "shared/parvox_aci_phy.h"
#include "shared/parvox_registers.h"
#include "shared/parvox_tqb.h"
#include "test_parvox_tqk_diag.h"

namespace {

using namespace parvoxdiagtest;

// A link change (the PHY powered down by a configuration) queues a link-status event; the
// question takes every pending event and answers once.
TEST_F(TqkDiag, HasLinkChangedAnswersALinkEventOnceAndNothingThroughTheToolsInterface) {
    ASSERT_NO_FATAL_FAILURE(StartTqk({{"link", 0x80}}, true));                // a 10 Gb/s link
    ASSERT_EQ(parvox_aci_get_link_info(hw_, true, nullptr), PARVOX_SUCCESS);  // events on
    (void)_KorTqkHasLinkChanged(handle_);
    EXPECT_FALSE(_KorTqkHasLinkChanged(handle_)) << "nothing pending";
    parvox_aci_set_phy_cfg_data cfg = {};
    cfg.caps = 0x04;  // power down: the link goes
    ASSERT_EQ(parvox_aci_set_phy_cfg(hw_, &cfg), PARVOX_SUCCESS);
    EXPECT_TRUE(KorHasLinkChanged(handle_));
    EXPECT_FALSE(KorHasLinkChanged(handle_)) << "the event was taken";

    // Through the tools command interface no event is seen, and none is taken.
    cfg.caps = 0;  // powered up: the link comes back
    ASSERT_EQ(parvox_aci_set_phy_cfg(hw_, &cfg), PARVOX_SUCCESS);
    hw_->aci.use_tools = 1;
    EXPECT_FALSE(_KorTqkHasLinkChanged(handle_));
    hw_->aci.use_tools = 0;
    EXPECT_TRUE(_KorTqkHasLinkChanged(handle_));
    EXPECT_FALSE(_KorTqkHasLinkChanged(nullptr));
}

// The interface type of the link-mode fields: the generation decides what a field means.
TEST(ParvoxInterfaceType, LinkModeFieldsByGeneration) {
    struct Case {
        KOR_MAC_TYPE mac;
        uint32_t autoc;
        uint32_t autoc2;
        uint32_t code;
    };
    const KOR_MAC_TYPE a = KOR_MAC_TYPE_PARVOX_TQA;
    const KOR_MAC_TYPE b = KOR_MAC_TYPE_PARVOX_TQB;
    for (const Case& c : {
             Case{a, 0x2100, 0, 7},        Case{b, 0x2000, 0, 6},
             Case{a, 0x2080, 0, 12},       Case{b, 0x2180, 0, 0},
             Case{b, 0x4200, 0, 25},       Case{b, 0x4000, 0, 15},
             Case{b, 0x0200, 0, 24},       Case{b, 0x0000, 0, 14},
             Case{b, 0xA200, 0, 22},       Case{b, 0xA000, 0, 23},
             Case{b, 0x6000, 0x20000, 16}, Case{b, 0x6000, 0x10000, 18},
             Case{b, 0x6000, 0, 17},       Case{b, 0x6000, 0x30000, 0},
             Case{b, 0x8280, 0, 19},       Case{b, 0xC280, 0, 20},
             Case{b, 0xE280, 0, 21},       Case{b, 0x8280, 0x10000, 0},
             Case{a, 0x0200, 0, 13},       Case{a, 0x4000, 0, 11},
             Case{a, 0x0000, 0, 10},       Case{a, 0x8000, 0, 0},
             Case{a, 0xC280, 0, 9},        Case{a, 0x8280, 0, 8},
             Case{a, 0x8200, 0, 0},        Case{KOR_MAC_TYPE_PARVOX_TQD, 0x4000, 0, 0},
         }) {
        EXPECT_EQ(_KorParvoxInterfaceTypeOf(c.mac, c.autoc, c.autoc2), c.code)
            << std::hex << c.mac << " " << c.autoc << " " << c.autoc2;
    }
}

// Every change of the LED the blink asks for, with the virtual time it was asked at.
struct LedStep {
    bool on;
    uint64_t atMs;
};
std::vector<LedStep> gLedSteps;
KOR_SLOT_SetAdapterLed gLedSlot = nullptr;
uint32_t gLedControlSeen = 0;
uint16_t gPhyLedSeen = 0xFFFF;
KOR_STATUS RecordLed(KOR_ADAPTER_HANDLE handle, bool on) {
    if (gLedSteps.empty()) {
        KorReadMacRegister32(handle, PARVOX_LEDCTL, &gLedControlSeen);
        KorReadPhyRegister16Ex(handle, 0x1E, 0xC430, &gPhyLedSeen);
    }
    gLedSteps.push_back({on, KorGetTimeStamp() / 1000000});
    return gLedSlot(handle, on);
}

class ParvoxPortLed : public ParvoxHost {
protected:
    void TearDown() override {
        gLedSteps.clear();
        gPhyLedSeen = 0xFFFF;
        ParvoxHost::TearDown();
    }
    void OpenWithRecordedLed(uint16_t device) {
        ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(device)}));
        ASSERT_EQ(Open(kNvmFlags, &handle_), KOR_SUCCESS);
        KOR_ADAPTER_OPERATIONS& ops = Adapter(handle_)->Operations;
        ASSERT_EQ(ops.BlinkAdapterLed, _KorParvoxBlinkAdapterLed);
        gLedSlot = ops.SetAdapterLed;
        ops.SetAdapterLed = RecordLed;
    }
    KOR_ADAPTER_HANDLE handle_ = nullptr;
};

// The LED toggles every interval until the seconds are used up, ends off, and the LED mode the
// blink set (tqb 0x154A: bits 15:8 of the LED control) is put back.
TEST_F(ParvoxPortLed, BlinkTogglesForTheGivenTimeAndPutsTheLedModeBack) {
    ASSERT_NO_FATAL_FAILURE(OpenWithRecordedLed(0x154A));
    // Held, the clock moves only by the blink's waits, not by a loaded machine's delays.
    hostsim::VirtualClock(dir()).hold(true);
    ASSERT_EQ(KorWriteMacRegister32(handle_, PARVOX_LEDCTL, 0x00001234), KOR_SUCCESS);
    const uint64_t start = KorGetTimeStamp() / 1000000;
    ASSERT_EQ(KorBlinkAdapterLed(handle_, 1, 300), KOR_SUCCESS);
    ASSERT_EQ(gLedSteps.size(), 5u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(gLedSteps[i].on, i % 2 == 0) << i;
        // Register accesses cost the clock a little: within a millisecond of the schedule.
        EXPECT_GE(gLedSteps[i].atMs - start, 300 * i) << i;
        EXPECT_LE(gLedSteps[i].atMs - start, 300 * i + 1) << i;
    }
    EXPECT_FALSE(gLedSteps[4].on);
    EXPECT_GE(gLedSteps[4].atMs - start, 1200u);
    EXPECT_LE(gLedSteps[4].atMs - start, 1201u);
    EXPECT_EQ(gLedControlSeen & 0xFF00, 0x4E00u) << "the blink's LED mode";
    uint32_t control = 0;
    ASSERT_EQ(KorReadMacRegister32(handle_, PARVOX_LEDCTL, &control), KOR_SUCCESS);
    EXPECT_EQ(control, 0x00001234u);

    // No time: the LED is only switched off.
    gLedSteps.clear();
    ASSERT_EQ(KorBlinkAdapterLed(handle_, 0, 300), KOR_SUCCESS);
    ASSERT_EQ(gLedSteps.size(), 1u);
    EXPECT_FALSE(gLedSteps[0].on);
}

// On the copper boards the PHY's own LED register is cleared for the blink and restored.
TEST_F(ParvoxPortLed, BlinkOnACopperBoardClearsThePhysLedAndRestoresIt) {
    ASSERT_NO_FATAL_FAILURE(OpenWithRecordedLed(0x15AD));
    ASSERT_EQ(KorWritePhyRegister16Ex(handle_, 0x1E, 0xC430, 0x0123), KOR_SUCCESS);
    ASSERT_EQ(KorBlinkAdapterLed(handle_, 1, 500), KOR_SUCCESS);
    EXPECT_EQ(gLedSteps.size(), 3u);
    EXPECT_EQ(gPhyLedSeen, 0u);
    uint16_t value = 0;
    ASSERT_EQ(KorReadPhyRegister16Ex(handle_, 0x1E, 0xC430, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0x0123);
}

}  // namespace
