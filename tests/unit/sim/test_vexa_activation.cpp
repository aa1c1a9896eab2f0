// What the simulated 100-gigabit firmware tells around an activation besides the NVM
// commands: the firmware-lockdown capability, and the DPLL firmware upgrade that an EMP reset
// starts on the parts with a clock unit, as the status register shows it over virtual time.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "test_vexa_support.h"

namespace {

using namespace vexatest;

constexpr uint32_t kDpllStatus = 0xB6134;

struct ActivationHost : VexaHost {
    // The second word of a device capability, or nothing when the firmware leaves it out.
    std::optional<uint32_t> CapabilityWord(hostsim::Function& f, uint16_t wanted) {
        Descriptor caps = command(0x000B);
        std::vector<uint8_t> buffer(4096, 0);
        csrSend(f, caps, &buffer);
        EXPECT_EQ(caps.retval(), 0);
        for (uint32_t i = 0; i < caps.u32(20); ++i) {
            uint16_t id = 0;
            memcpy(&id, &buffer[i * 32], 2);
            if (id == wanted) {
                uint32_t word = 0;
                memcpy(&word, &buffer[i * 32 + 8], 4);
                return word;
            }
        }
        return std::nullopt;
    }
    void EmpReset(hostsim::Function& f) {
        Descriptor empr = command(0x0709);
        csrSend(f, empr);
    }
};

TEST_F(ActivationHost, LockdownCapabilityFollowsTheKnob) {
    hostsim::Function& f = fn("0000:a1:00.1");
    EXPECT_FALSE(CapabilityWord(f, 242).has_value()) << "a firmware without the feature leaves it out";
    setFault(f, "fw_lockdown", 1);
    EXPECT_EQ(CapabilityWord(f, 242), 0x1u) << "supported, not locked down";
    setFault(f, "fw_lockdown", 2);
    EXPECT_EQ(CapabilityWord(f, 242), 0x3u) << "supported and locked down";
}

TEST_F(ActivationHost, EmpResetRunsTheDpllUpgradeOnPartsWithAClockUnit) {
    hostsim::Function& f = fn("0000:a1:00.1");
    ASSERT_EQ(f.description().macType, 0x70002u);
    wr(f, kDpllStatus, 0x5);  // other bits of the register stay as they are
    setFault(f, "dpll_upgrade_ms", 3000);
    EXPECT_EQ(rd(f, kDpllStatus), 0x5u) << "nothing runs before the reset";
    EmpReset(f);
    EXPECT_EQ(rd(f, kDpllStatus), 0x5u | 1u << 30);
    advance(2);
    EXPECT_EQ(rd(f, kDpllStatus), 0x5u | 1u << 30) << "still loading";
    advance(2);
    EXPECT_EQ(rd(f, kDpllStatus), 0x5u | 1u << 31) << "done";
    model(f).powerCycle();
    EXPECT_EQ(rd(f, kDpllStatus) & (3u << 30), 0u) << "a power cycle finishes it";

    // Without the knob an EMP reset starts nothing.
    setFault(f, "dpll_upgrade_ms", 0);
    EmpReset(f);
    EXPECT_EQ(rd(f, kDpllStatus) & (3u << 30), 0u);
}

TEST_F(ActivationHost, PartsWithoutAClockUnitRunNoDpllUpgrade) {
    hostsim::Function& f = fn("0000:a0:00.0");
    ASSERT_EQ(f.description().macType, 0x70001u);
    setFault(f, "dpll_upgrade_ms", 3000);
    EmpReset(f);
    EXPECT_EQ(rd(f, kDpllStatus) & (3u << 30), 0u);
}

}  // namespace
