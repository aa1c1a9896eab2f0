// The Rask PHY's PCS and PMA loopbacks (0x158A) on the simulated board, in base-driver and
// tool-driver mode, and the link operations they stand on: the link state from the MAC's
// register or the firmware's link information, the loopback mode read back, the link
// capabilities and the link reset through the firmware's PHY configuration.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "kor_ops_logic.h"
#include "host/virtual_clock.h"
#include "model/rask_phy.h"
#include "model/selk/selk_mdio.h"
#include "model/selk/selk_model.h"
#include "private/selk_i_link.h"
#include "private/selk_i_phy_rask.h"
#include "test_selk_i_fixture.h"

namespace {

using selktest::kBus;
using selktest::kNvmFlags;
using selktest::SelkFunction;

constexpr uint16_t kRask = 0x158A;
constexpr uint32_t kMacControl = 0x8C260;  // port 0

class SelkLinkLoopback : public selktest::SelkHost, public testing::WithParamInterface<bool> {
protected:
    KOR_ADAPTER_HANDLE Start(const std::map<std::string, int64_t>& faults = {}) {
        selktest::SelkHost::Start(GetParam(), {SelkFunction(kBus, 0, kRask, faults)});
        return OpenWith(kNvmFlags);
    }
    KOR_ADAPTER_HANDLE OpenWith(uint32_t flags) {
        KOR_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(flags, &handle), KOR_SUCCESS);
        return handle;
    }
    hostsim::selk::ExternalPhys& Phys() {
        return dynamic_cast<hostsim::selk::SelkModel&>(
                   host().function(*hostsim::PciLocation::parse("0000:5e:00.0"))->model())
            .phys();
    }
    uint16_t Register(uint8_t device, uint16_t reg) {
        uint16_t value = 0xDEAD;
        EXPECT_TRUE(Phys().raskPhy()->read(device, reg, value));
        return value;
    }
    void SetRegister(uint8_t device, uint16_t reg, uint16_t value) {
        EXPECT_TRUE(Phys().raskPhy()->write(device, reg, value));
    }
    // The virtual time the delays added (the host's clock runs that far ahead of the real one).
    uint64_t DelayedMs() { return hostsim::VirtualClock(dir()).offsetNs() / 1000000ull; }
    uint32_t LoopbackMode(KOR_ADAPTER_HANDLE handle) {
        uint32_t mode = 0xFF;
        EXPECT_EQ(_KorSelkGetLoopbackMode(Adapter(handle), &mode), KOR_SUCCESS);
        return mode;
    }
};

// Enabling takes the PHY from the firmware, prepares it (the bits it keeps stay) and loops
// every PCS lane; disabling clears every lane, gives the PHY back and resets the link with
// automatic negotiation and no loopback.
TEST_P(SelkLinkLoopback, ThePcsLoopbackPreparesThePhyAndIsUndoneByALinkReset) {
    KOR_ADAPTER_HANDLE handle = Start();
    SetRegister(4, 0xF085, 0xFFFF);
    SetRegister(0x1F, 0xF003, 0xFFFF);
    SetRegister(3, 0x2000, 0x0801);
    SetRegister(4, 0x2600, 0x0C00);
    SetDeviceRegister(kMacControl, 0x12345678);
    ASSERT_EQ(_KorSelkRaskSetPcsLoopback(handle, true), 1u);
    EXPECT_TRUE(Phys().raskPhy()->pcsLoopback());
    EXPECT_FALSE(Phys().raskPhy()->pmaLoopback());
    EXPECT_FALSE(Phys().firmwareDrivesPhy());
    EXPECT_EQ(Register(4, 0xF085), 0x7FFF);
    EXPECT_EQ(Register(0x1F, 0xF003), 0xBFBF);
    EXPECT_EQ(Register(3, 0x2000), 0x4001);  // bit 11 cleared by the preparation, bit 14 the loopback
    EXPECT_EQ(Register(4, 0x2600), 0x0400);
    EXPECT_EQ(Register(7, 0x0000), 0);
    EXPECT_EQ(Register(7, 0x1011), 0x0100);
    EXPECT_EQ(Register(3, 0xF000), 0x8024);
    EXPECT_EQ(Register(7, 0x1000), 0x1200);
    EXPECT_EQ(DeviceRegister(kMacControl), (0x12345678u & 0xFF48FFFC) | 0xA0080002);
    EXPECT_EQ(LoopbackMode(handle), KOR_SELK_LOOPBACK_PCS);

    ASSERT_EQ(_KorSelkRaskSetPcsLoopback(handle, false), 1u);
    EXPECT_EQ(Phys().raskPhy()->loopbackBits(), 0u);
    EXPECT_EQ(Register(3, 0x2000), 0x0001);
    EXPECT_TRUE(Phys().firmwareDrivesPhy());
    EXPECT_EQ(LoopbackMode(handle), KOR_SELK_LOOPBACK_NONE);
    KOR_LINK_SETTINGS settings = {};
    ASSERT_EQ(KorGetLinkSettings(handle, &settings), KOR_SUCCESS);
    EXPECT_EQ(KorSelkAutoNegEnabled(settings), 1u);
    EXPECT_EQ(KorSelkLoopbackMode(settings), 0u);
    const uint8_t flags = Phys().phyConfig()[5];
    EXPECT_EQ(flags & 0x28, 0x28);  // link enabled, updated at once
}

// The MAC sees the link once the looped PHY has trained again; a MAC that never sees it is
// given up after 200 polls 200 ms apart (40 s of virtual time).
TEST_P(SelkLinkLoopback, ThePmaLoopbackWaitsForTheMacToSeeTheLink) {
    KOR_ADAPTER_HANDLE handle = Start();
    // Held, the host's clock moves only by what is waited: the training ends after its time of
    // polls, however long a loaded machine takes over them.
    hostsim::VirtualClock(dir()).hold(true);
    uint64_t start = DelayedMs();
    ASSERT_EQ(_KorSelkRaskSetPmaLoopback(handle, true), 1u);
    // Polls 200 ms apart until the training is over.
    const uint64_t waited = DelayedMs() - start;
    EXPECT_GE(waited, hostsim::selk::kLoopbackRetrainMs);
    EXPECT_LE(waited, hostsim::selk::kLoopbackRetrainMs + KOR_SELK_RASK_LINK_POLL_MS);
    EXPECT_TRUE(Phys().raskPhy()->pmaLoopback());
    EXPECT_EQ(LoopbackMode(handle), KOR_SELK_LOOPBACK_PHY);
    KOR_LINK_STATE state = {};
    ASSERT_EQ(KorGetLinkState(handle, reinterpret_cast<uint32_t*>(&state)), KOR_SUCCESS);
    EXPECT_EQ(state.LinkUp, 1);
    EXPECT_EQ(state.Loopback, KOR_SELK_LOOPBACK_PHY);

    ASSERT_EQ(_KorSelkRaskSetPmaLoopback(handle, false), 1u);
    EXPECT_EQ(Phys().raskPhy()->loopbackBits(), 0u);
    EXPECT_TRUE(Phys().firmwareDrivesPhy());

    SetFault("mac_link_down", 1);
    start = DelayedMs();
    EXPECT_EQ(_KorSelkRaskSetPmaLoopback(handle, true), 0u);
    const uint64_t gaveUp = DelayedMs() - start;
    EXPECT_GE(gaveUp, (uint64_t)KOR_SELK_RASK_LINK_POLLS * KOR_SELK_RASK_LINK_POLL_MS);
    EXPECT_LT(gaveUp, (uint64_t)(KOR_SELK_RASK_LINK_POLLS + 5) * KOR_SELK_RASK_LINK_POLL_MS);
}

// A PHY access that fails after the firmware's link management was switched off switches it
// back on: the loopback is not set and the firmware drives the PHY again.
TEST_P(SelkLinkLoopback, AFailedEnableGivesThePhyBackToTheFirmware) {
    KOR_ADAPTER_HANDLE handle = Start({{"fw_fail_opcode", 0x0628}});
    EXPECT_EQ(_KorSelkRaskSetPcsLoopback(handle, true), 0u);
    EXPECT_EQ(_KorSelkRaskSetPmaLoopback(handle, true), 0u);
    EXPECT_TRUE(Phys().firmwareDrivesPhy());
    EXPECT_EQ(Phys().raskPhy()->loopbackBits(), 0u);
}

// By the init flags the state comes from the MAC's link register or from the firmware's link
// information (its speed value, pause bits and media); a MAC without link reads down on both.
TEST_P(SelkLinkLoopback, TheLinkStateComesFromTheMacRegisterOrTheFirmware) {
    KOR_ADAPTER_HANDLE handle = Start();
    KorReleaseAdapter(handle);
    struct Case {
        uint32_t flags;
        bool linkDown;
        uint8_t up;
        uint32_t speed;
        uint32_t flowControl;
    };
    const Case cases[] = {{kNvmFlags, false, 1, 0x200, 0},
                          {kNvmFlags | KOR_SELK_INIT_FLAG_FW_LINK_STATE, false, 1, 0x1000, 3},
                          {kNvmFlags, true, 0, 0, 0},
                          {kNvmFlags | KOR_SELK_INIT_FLAG_FW_LINK_STATE, true, 0, 0x1000, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << std::hex << c.flags << " down " << c.linkDown);
        SetFault("mac_link_down", c.linkDown ? 1 : 0);
        handle = OpenWith(c.flags);
        KOR_LINK_STATE state = {};
        ASSERT_EQ(KorGetLinkState(handle, reinterpret_cast<uint32_t*>(&state)), KOR_SUCCESS);
        EXPECT_EQ(state.LinkUp, c.up);
        EXPECT_EQ(state.Speed, c.speed);
        EXPECT_EQ(state.FlowControl, c.flowControl);
        EXPECT_EQ(state.Loopback, 0u);
        KorReleaseAdapter(handle);
    }
}

// The media type comes from the link information's PHY type; a type the module does not know
// while a module is plugged is asked for again, ten times 100 ms apart, then unknown.
TEST_P(SelkLinkLoopback, TheMediaTypeFollowsThePhyTypeOfTheLinkInformation) {
    KOR_ADAPTER_HANDLE handle = Start();
    struct Case {
        int64_t phyType;
        uint32_t media;
    };
    const Case cases[] = {{0x12, 0}, {0x19, 1}, {0x1F, 7}, {0x0A, 6}, {0x30, 0}, {0x40, 0xFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phyType);
        SetFault("phy_type_code", c.phyType);
        const uint64_t start = DelayedMs();
        EXPECT_EQ(KorGetMediaType(handle), c.media);
        if (c.media == 0xFFFF) {
            EXPECT_GE(DelayedMs() - start, 900u);
        }
    }
}

// The new settings are kept by the adapter and sent as the PHY configuration: speeds,
// automatic negotiation or a forced speed, the pause bits and the MAC's flow-control
// registers, the FEC request; the caller's link state is filled.
TEST_P(SelkLinkLoopback, ALinkResetSendsTheSettingsAsThePhyConfiguration) {
    KOR_ADAPTER_HANDLE handle = Start();
    uint32_t capabilities = 0;
    ASSERT_EQ(KorGetLinkCapabilities(handle, &capabilities), KOR_SUCCESS);
    EXPECT_EQ(capabilities, 0x1000u | 0x80u);
    struct Case {
        uint32_t autoNeg;
        uint32_t speeds;
        uint32_t flowControl;
        uint32_t fec;
        uint8_t speedByte;
        uint8_t flags;
        uint8_t fecByte;
        uint32_t receiveFc;   // bits 4:3 of 0x1E4640
        uint32_t transmitFc;  // bits 3:2 of 0x1E2400
    };
    // The firmware is 6.0 or later: automatic negotiation is the firmware's own (bit 4 clear).
    const Case cases[] = {{1, 0x1000 | 0x80, 3, 2, 0x48, 0x2B, 0x13, 0x08, 0x08},
                          {0, 0x1000, 0, 4, 0x40, 0x28, 0x07, 0, 0},
                          {1, 0x80, 2, 8, 0x08, 0x29, 0x0B, 0x08, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speeds " << std::hex << c.speeds);
        SetDeviceRegister(0x1E2400, 0x4);
        KOR_LINK_SETTINGS settings = {};
        ASSERT_EQ(KorGetLinkSettings(handle, &settings), KOR_SUCCESS);
        KorSelkAutoNegEnabled(settings) = c.autoNeg;
        KorSelkAdvertisedSpeeds(settings) = c.autoNeg != 0 ? c.speeds : 0;
        KorSelkForcedSpeed(settings) = c.autoNeg != 0 ? 0 : c.speeds;
        KorSelkAdvertisedFlowControl(settings) = c.flowControl;
        KorSelkFecMode(settings) = c.fec;
        KorSelkSetLoopbackModeField(settings, 0);
        KOR_LINK_STATE state = {};
        ASSERT_EQ(KorResetLink(handle, &settings, &state), KOR_SUCCESS);
        EXPECT_EQ(state.LinkUp, 1);
        const auto& config = Phys().phyConfig();
        EXPECT_EQ(config[4], c.speedByte);
        EXPECT_EQ(config[5], c.flags);
        EXPECT_EQ(config[14], c.fecByte);
        EXPECT_EQ(DeviceRegister(0x1E4640) & 0x18, c.receiveFc);
        EXPECT_EQ(DeviceRegister(0x1E2400) & 0xC, c.transmitFc == 0 ? (c.flowControl == 0 ? 0u : 0x4u) : c.transmitFc);
        KOR_LINK_SETTINGS kept = {};
        ASSERT_EQ(KorGetLinkSettings(handle, &kept), KOR_SUCCESS);
        EXPECT_EQ(KorSelkFecMode(kept), c.fec);
    }
}

// An adapter opened for transmit and receive (which needs the tool driver) leaves no loopback
// behind when it is released; with the link-reset flag its release resets the link with
// automatic negotiation over the speeds the PHY reports.
TEST_P(SelkLinkLoopback, AReleaseAfterTransmitAndReceiveLeavesNoLoopback) {
    if (!GetParam()) {
        GTEST_SKIP() << "transmit and receive are refused without the tool driver";
    }
    KOR_ADAPTER_HANDLE handle = Start();
    KorReleaseAdapter(handle);
    for (const uint32_t flags : {selktest::kAllGroups | KOR_SELK_INIT_FLAG_RESET_LINK, selktest::kAllGroups}) {
        SCOPED_TRACE(testing::Message() << std::hex << flags);
        handle = OpenWith(flags);
        ASSERT_EQ(_KorSelkRaskSetPcsLoopback(handle, true), 1u);
        ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        EXPECT_EQ(Phys().raskPhy()->loopbackBits(), 0u);
        EXPECT_TRUE(Phys().firmwareDrivesPhy());
        if ((flags & KOR_SELK_INIT_FLAG_RESET_LINK) != 0) {
            EXPECT_EQ(Phys().phyConfig()[4], 0x48) << "the factory's 25 and 10 Gb/s advertised";
            EXPECT_EQ(Phys().phyConfig()[5] & 0x28, 0x28);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothModes, SelkLinkLoopback, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return info.param ? "ToolDriver" : "BaseDriver";
});

}  // namespace
