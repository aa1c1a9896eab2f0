// Start and reset of gigabit adapters on a simulated host: which flags set up the hardware,
// the reset ending in a started adapter, the module's default link settings per media and
// their copy into the shared code's record, and the receive control per MAC-type group.
#include <gtest/gtest.h>

#include "private/tremix_i_internal.h"
#include "test_tremix_fixture.h"

namespace {

using namespace tremixtest;

constexpr uint32_t kRctl = 0x0100;
constexpr uint32_t kRfctl = 0x5008;

uint32_t Reg(KOR_ADAPTER_HANDLE handle, uint32_t offset) {
    uint32_t value = 0;
    EXPECT_EQ(KorReadMacRegister32(handle, offset, &value), KOR_SUCCESS) << std::hex << offset;
    return value;
}

TEST_F(TremixHost, StartSetsUpTheHardwareOnlyForTheFlagsThatAskForIt) {
    ASSERT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, 0x1521), TremixFunction(kBus + 1, 0x1521)}));
    KOR_ADAPTER_HANDLE plain = nullptr;
    KOR_ADAPTER_HANDLE nvm = nullptr;
    ASSERT_EQ(Open(0, &plain), KOR_SUCCESS);
    ASSERT_EQ(Open(kNvmFlags, &nvm, Location(kBus + 1)), KOR_SUCCESS);
    EXPECT_EQ(Context(plain)->Stopped, 1);

    // No flag of the operation groups: stop, then started, without touching the hardware.
    EXPECT_EQ(KorStartAdapter(plain), KOR_SUCCESS);
    EXPECT_EQ(Context(plain)->Stopped, 0);
    EXPECT_EQ(Context(plain)->Initialized, 0);

    // The EEPROM and flash groups: the hardware is initialised once.
    EXPECT_EQ(KorStartAdapter(nvm), KOR_SUCCESS);
    EXPECT_EQ(Context(nvm)->Stopped, 0);
    EXPECT_EQ(Context(nvm)->Initialized, 1);
    Context(nvm)->Initialized = 0;
    EXPECT_EQ(KorStartAdapter(nvm), KOR_SUCCESS) << "an adapter already started";
    EXPECT_EQ(Context(nvm)->Initialized, 0) << "is left as it is";
}

TEST_F(TremixHost, ResetEndsWithAStartedAdapterAndTheDefaultLinkSettings) {
    ASSERT_NO_FATAL_FAILURE(Start(true, {TremixFunction(kBus, 0x1521)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    KorAdapter* adapter = Adapter(handle);
    adapter->LinkSettings.Word2 = 0x1;
    adapter->LinkSettings.Half5 = 2;
    Context(handle)->LoopbackKind = 2;
    ASSERT_EQ(KorResetAdapter(handle), KOR_SUCCESS);
    EXPECT_EQ(Context(handle)->Stopped, 0);
    EXPECT_EQ(Context(handle)->Initialized, 1);
    EXPECT_EQ(Context(handle)->LoopbackKind, 0u);
    EXPECT_EQ(adapter->LinkSettings.Word2, 0x2Fu);
    EXPECT_EQ(adapter->LinkSettings.Half5, 0xFFFF);
    EXPECT_EQ(Context(handle)->Hw.phy.autoneg_advertised, 0x2F);
}

TEST_F(TremixHost, APfResetReachesItsVirtualFunction) {
    nlohmann::json pf = TremixFunction(kBus, 0x1521);
    pf["sriov_vfs"] = 1;  // its VF 0 at 18:10.0
    ASSERT_NO_FATAL_FAILURE(Start(false, {pf}));
    hostsim::Function* vf = host().function(*hostsim::PciLocation::parse("0000:18:10.0"));
    ASSERT_NE(vf, nullptr);
    uint32_t mailbox = 0;
    ASSERT_TRUE(vf->model().readRegister(0x0C40, &mailbox));
    EXPECT_EQ(mailbox & 0x80, 0u);
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    ASSERT_EQ(KorResetAdapter(handle), KOR_SUCCESS);
    ASSERT_TRUE(vf->model().readRegister(0x0C40, &mailbox));
    EXPECT_EQ(mailbox & 0x80, 0x80u) << "the VF's mailbox shows its PF's reset";
}

TEST_F(TremixHost, TrafficStartProgramsTheRingsWithOrWithoutTheHardwareSetUp) {
    ASSERT_NO_FATAL_FAILURE(Start(true, {TremixFunction(kBus, 0x1521), TremixFunction(kBus + 1, 0x1521)}));
    // Transmit/receive with the EEPROM group sets the hardware up first; the top byte 0xD0
    // skips that set-up. Either way the rings are allocated and programmed.
    const struct {
        uint32_t flags;
        uint8_t initialised;
    } cases[] = {{KOR_INIT_FLAG_TX_RX | kNvmFlags, 1}, {0xD0000000, 0}};
    uint8_t bus = kBus;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags);
        KOR_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(Open(c.flags, &handle, Location(bus++)), KOR_SUCCESS);
        EXPECT_EQ(KorStartAdapter(handle), KOR_SUCCESS);
        EXPECT_EQ(Context(handle)->Initialized, c.initialised);
        EXPECT_EQ(Context(handle)->Stopped, 0);
        EXPECT_EQ(Reg(handle, 0x3808), 32u * 16) << "transmit ring length";
        EXPECT_EQ(Reg(handle, 0x2808), 64u * 16) << "receive ring length";
    }
}

struct LinkCase {
    const char* name;
    uint16_t deviceId;
    uint32_t advertised;
    uint32_t forced;
    uint16_t sharedAdvertised;
};

class TremixDefaultLink : public TremixHost, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(TremixDefaultLink, BringUpAppliesTheMediasDefaults) {
    const LinkCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, c.deviceId)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    KOR_LINK_SETTINGS s = {};
    ASSERT_EQ(KorGetLinkSettings(handle, &s), KOR_SUCCESS);
    EXPECT_EQ(s.Size, 36u);
    EXPECT_EQ(s.Word1, 1u) << "auto-negotiation";
    EXPECT_EQ(s.Word2, c.advertised);
    EXPECT_EQ(s.Word3, 0u) << "flow control";
    EXPECT_EQ(s.Word4, c.forced);
    EXPECT_EQ((uint32_t)s.Half5 | (uint32_t)s.Half6 << 16, 0xFFFFu) << "loopback left as it is";
    EXPECT_EQ(s.Word7, 0u);
    const gemlo_hw& hw = Context(handle)->Hw;
    EXPECT_EQ(hw.mac.autoneg, 1);
    EXPECT_EQ(hw.phy.autoneg_advertised, c.sharedAdvertised);
    EXPECT_EQ(hw.mac.forced_speed_duplex, (uint8_t)c.forced);
    EXPECT_EQ(hw.fc.requested_mode, 0u);
}

const LinkCase kLinkCases[] = {
    {"CopperGqai", 0x1521, 0x2F, 0xFFFFFFFF, 0x2F},
    {"CopperGqagAdvertises2500", 0x15F2, 0x42F, 0xFFFFFFFF, 0xAF},
    // Fibre media: the link capabilities hold 1000 full, advertised and forced.
    {"FibreGqd", 0x1001, 0x20, 0x20, 0x20},
};

INSTANTIATE_TEST_SUITE_P(Media, TremixDefaultLink, ::testing::ValuesIn(kLinkCases),
                         [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

TEST(TremixLinkSettings, TheCopyIntoTheSharedRecordMapsThe2500Masks) {
    struct Case {
        uint32_t advertised;
        uint16_t shared;
    };
    for (const Case& c : {Case{0x42F, 0xAF}, Case{0x40F, 0x8F}, Case{0x2F, 0x2F}, Case{0x20, 0x20}}) {
        KOR_LINK_SETTINGS s = {};
        s.Word1 = 0;
        s.Word2 = c.advertised;
        s.Word3 = 3;
        s.Word4 = 0x20;
        s.Word7 = 0x101;
        gemlo_hw hw = {};
        hw.mac.autoneg = 1;
        _KorTremixApplyLinkSettings(&s, &hw);
        EXPECT_EQ(hw.phy.autoneg_advertised, c.shared) << std::hex << c.advertised;
        EXPECT_EQ(hw.mac.autoneg, 0);
        EXPECT_EQ(hw.fc.requested_mode, 3u);
        EXPECT_EQ(hw.mac.forced_speed_duplex, 0x20);
        EXPECT_EQ(hw.phy.autoneg_wait_to_complete, 1) << "the low byte of the wait word";
    }
}

TEST_F(TremixHost, ReceiveControlPerMacTypeGroup) {
    // 0x10D3 is in the 20..62 group, 0x1521 above 63.
    ASSERT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, 0x10D3), TremixFunction(kBus + 1, 0x1521)}));
    KOR_ADAPTER_HANDLE older = nullptr;
    KOR_ADAPTER_HANDLE newer = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &older), KOR_SUCCESS);
    ASSERT_EQ(Open(kNvmFlags, &newer, Location(kBus + 1)), KOR_SUCCESS);
    uint32_t size = KorGetMaximumDmaAllocationSize();
    size = size > 0x4000 ? 0x4000 : size;

    ASSERT_EQ(KorWriteMacRegister32(older, kRctl, 0x00000C00), KOR_SUCCESS);  // descriptor minimum bits
    _KorTremixSetupReceiveControl(Adapter(older), 0, 1);
    const uint32_t rctl = Reg(older, kRctl);
    EXPECT_EQ(rctl & ((1u << 5) | (1u << 26)), (1u << 5) | (1u << 26)) << "long packets, strip CRC";
    EXPECT_EQ(rctl & 0xC00u, 0u);
    EXPECT_NE(Reg(older, kRfctl) & (1u << 15), 0u) << "extended descriptors";
    _KorTremixSetupReceiveControl(Adapter(older), 0, 0);
    EXPECT_EQ(Reg(older, kRfctl) & (1u << 15), 0u);

    _KorTremixSetupReceiveControl(Adapter(newer), 1, 1);
    EXPECT_EQ(Reg(newer, 0x5AD4) & 0x59010000u, 0x59010000u) << "queue 1's pool offloads";
    const uint32_t srrctl = Reg(newer, 0x290C);
    EXPECT_NE(srrctl & (1u << 31), 0u) << "drop enable";
    EXPECT_EQ((srrctl >> 25) & 7, 1u) << "the descriptor type";
    EXPECT_EQ(srrctl & 0x7F, size > 2048 ? size / 1024 : 0);
}

}  // namespace
