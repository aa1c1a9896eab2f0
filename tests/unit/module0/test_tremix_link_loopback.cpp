// Link state, link reset, paged PHY access and the loopback modes of gigabit adapters on a
// simulated host, read back from the simulated PHY and MAC registers.
#include <gtest/gtest.h>

#include "debug_log_capture.h"
#include "test_tremix_txrx_fixture.h"

namespace {

using namespace tremixtest;

// Offset read through Reg in the MAC loopback test, which masks the value with 0xC0: 0x40 must
// remain while the loopback is on and 0 once it is off.
constexpr uint32_t kRctl = 0x0100;

// Size is filled in before the call and the state comes back in the same structure. A failed call
// is recorded without stopping the test, so the caller still gets a structure to compare.
KOR_LINK_STATE State(KOR_ADAPTER_HANDLE handle) {
    KOR_LINK_STATE state = {};
    state.Size = sizeof(state);
    EXPECT_EQ(KorGetLinkState(handle, reinterpret_cast<uint32_t*>(&state)), KOR_SUCCESS);
    return state;
}

// Builds the request the tests hand to KorResetLink. The default speed 0x20 is the code State
// reports for 1000 Mb/s full duplex; the tests that leave the loopback as is pass 0xFFFFFFFF
// instead. Word2 starts as 0x2F, and one test narrows it to limit what is advertised.
KOR_LINK_SETTINGS Settings(uint32_t loopback, uint32_t forced = 0x20, bool wait = false) {
    KOR_LINK_SETTINGS s = {};
    s.Size = sizeof(s);
    s.Word1 = 1;
    s.Word2 = 0x2F;
    s.Word4 = forced;
    _KorTremixSetLoopbackField(&s, loopback);
    s.Word7 = wait ? 1 : 0;
    return s;
}

// The value starts at 0 and a failed read does not stop the test, so a check for a cleared bit can
// still hold afterwards; the failure recorded here, with the register number, is what fails the
// test.
uint16_t Phy(KOR_ADAPTER_HANDLE handle, uint32_t reg) {
    uint16_t value = 0;
    EXPECT_EQ(KorReadPhyRegister16(handle, reg, &value), KOR_SUCCESS) << reg;
    return value;
}

struct CopperCase {
    const char* name;
    uint16_t deviceId;
};

const CopperCase kCopperCases[] = {
    {"GqaiGqoPhy", 0x1521},
    {"GqmM88", 0x10A7},
    {"GqiYqp", 0x105E},
    {"GqabIntegrated", 0x1533},
};

class TremixCopper : public TremixTraffic, public ::testing::WithParamInterface<CopperCase> {};

// Two adapters of the same type run side by side, and the fault is set for the second bus only, so
// the first keeps its partner and serves as the reference for link up.
TEST_P(TremixCopper, TheLinkStateFollowsThePartnerAndResetLinkRenegotiates) {
    const CopperCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(true, {TremixFunction(kBus, c.deviceId), TremixFunction(kBus + 1, c.deviceId)}));
    SetFault("partner_absent", 1, kBus + 1);
    KOR_ADAPTER_HANDLE linked = nullptr;
    KOR_ADAPTER_HANDLE alone = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &linked), KOR_SUCCESS);
    ASSERT_EQ(Open(kNvmFlags, &alone, Location(kBus + 1)), KOR_SUCCESS);

    const KOR_LINK_STATE up = State(linked);
    EXPECT_EQ(up.Size, 36u);
    EXPECT_EQ(up.LinkUp, 1);
    EXPECT_EQ(up.MediaPresent, 1);
    EXPECT_EQ(up.Speed, 0x20u) << "1000 Mb/s full duplex";
    EXPECT_EQ(up.MediaType, 0u) << "copper";
    EXPECT_EQ(up.Loopback, 0u);
    const KOR_LINK_STATE down = State(alone);
    EXPECT_EQ(down.LinkUp, 0);
    EXPECT_EQ(down.Speed, 0xFFFFFFFFu);

    // "Leave as is" renegotiates and is stored back as "no loopback"; without a partner the
    // reset reports no link.
    KOR_LINK_SETTINGS s = Settings(KOR_TREMIX_LOOPBACK_AS_IS, 0xFFFFFFFF, true);
    KOR_LINK_STATE after = {};
    // The state is checked as soon as the call returns, with no polling; the request was built
    // with Word7 set to 1.
    EXPECT_EQ(KorResetLink(linked, &s, &after), KOR_SUCCESS);
    // The reset writes to the caller's structure as well as to the adapter's own copy, so a
    // request must be built anew before it is used again.
    EXPECT_EQ(_KorTremixLoopbackField(&s), 0u);
    EXPECT_EQ(_KorTremixLoopbackField(&Adapter(linked)->LinkSettings), 0u);
    EXPECT_EQ(after.LinkUp, 1);
    s = Settings(KOR_TREMIX_LOOPBACK_AS_IS, 0xFFFFFFFF, true);
    EXPECT_EQ(KorResetLink(alone, &s, nullptr), KOR_ADAPTER_HAS_NO_LINK);
    // Advertising 100 full only comes up at 100 Mb/s.
    s = Settings(KOR_TREMIX_LOOPBACK_AS_IS, 0xFFFFFFFF, true);
    // 0x8 is one of the bits in the default 0x2F. The same code comes back as the speed, so
    // advertised and reported speeds can be compared directly.
    s.Word2 = 0x8;
    EXPECT_EQ(KorResetLink(linked, &s, &after), KOR_SUCCESS);
    EXPECT_EQ(after.Speed, 0x8u);
}

// One handle goes through MAC loopback, off, PHY loopback at two speeds and off again, so each
// step also shows that nothing of the previous kind is left behind.
TEST_P(TremixCopper, MacAndPhyLoopbackAreSetReportedAndTurnedOff) {
    const CopperCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(true, {TremixFunction(kBus, c.deviceId)}));
    SetFault("partner_absent", 1);
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kTrafficFlags, &handle), KOR_SUCCESS);
    ASSERT_EQ(KorStartAdapter(handle), KOR_SUCCESS);

    KOR_LINK_SETTINGS s = Settings(KOR_TREMIX_LOOPBACK_MAC);
    const KOR_STATUS mac = KorResetLink(handle, &s, nullptr);
    // With no partner either result is accepted here; the register and state checks that follow
    // decide whether the loopback was really set up.
    EXPECT_TRUE(mac == KOR_SUCCESS || mac == KOR_ADAPTER_HAS_NO_LINK) << std::hex << mac;
    EXPECT_EQ(Reg(handle, kRctl) & 0xC0, 0x40u);
    // 0x1A41 is 0x1000 + 0x800 + 0x200 + 0x40 + 0x1. All five bits must be set, while the mask
    // leaves the other bits free.
    EXPECT_EQ(Reg(handle, 0x0) & 0x1A41, 0x1A41u) << "forced 1000 full, link up";
    EXPECT_NE(Reg(handle, 0x0) & 0x80, 0u) << "no link: loss of signal inverted";
    EXPECT_EQ(State(handle).Loopback, KOR_TREMIX_LOOPBACK_MAC);
    EXPECT_EQ(Context(handle)->LoopbackKind, KOR_TREMIX_LOOPBACK_MAC);

    s = Settings(KOR_TREMIX_LOOPBACK_OFF);
    (void)KorResetLink(handle, &s, nullptr);
    EXPECT_EQ(Reg(handle, kRctl) & 0xC0, 0u);
    EXPECT_EQ(State(handle).Loopback, KOR_TREMIX_LOOPBACK_OFF);

    s = Settings(KOR_TREMIX_LOOPBACK_PHY, 0x20);
    (void)KorResetLink(handle, &s, nullptr);
    // The whole control register is compared: loopback 0x4000, full duplex 0x0100 and the 1000
    // Mb/s speed bit 0x0040 add up to 0x4140.
    EXPECT_EQ(Phy(handle, 0), 0x4140) << "loopback at 1000 Mb/s full duplex";
    EXPECT_EQ(State(handle).Loopback, KOR_TREMIX_LOOPBACK_PHY);
    s = Settings(KOR_TREMIX_LOOPBACK_PHY, 0x8);
    (void)KorResetLink(handle, &s, nullptr);
    // The speed changes with no step through "off", so the register must be written afresh: a
    // leftover 0x0040 would give 0x6140 instead of 0x6100.
    EXPECT_EQ(Phy(handle, 0), 0x6100) << "loopback at 100 Mb/s";

    s = Settings(KOR_TREMIX_LOOPBACK_OFF);
    (void)KorResetLink(handle, &s, nullptr);
    EXPECT_EQ(Phy(handle, 0) & 0x4000, 0) << "the PHY's loopback bit is cleared";
    EXPECT_EQ(State(handle).Loopback, KOR_TREMIX_LOOPBACK_OFF);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, TremixCopper, ::testing::ValuesIn(kCopperCases),
                         [](const ::testing::TestParamInfo<CopperCase>& info) { return std::string(info.param.name); });

// The loopback set-up, the link set-up and the PHY reset each quiet the debug print while the
// shared code runs and give the mask back after it: with every class on before, every class is on
// after (the pop is asked under the quiet mask the push made).
TEST_F(TremixTraffic, QuietedStepsGiveTheDebugPrintBack) {
    ASSERT_NO_FATAL_FAILURE(Start(true, {TremixFunction(kBus, 0x1521)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kTrafficFlags, &handle), KOR_SUCCESS);
    lumora_test::DebugLogCapture capture;
    ASSERT_TRUE(capture.Opened());
    // Every class must be on at the start, or the equal masks below would not show that a quieted
    // step restored them.
    ASSERT_EQ(KorGetDebugPrintMask(), 0xFFFFFFFFu);
    KOR_LINK_SETTINGS s = Settings(KOR_TREMIX_LOOPBACK_OFF);
    (void)KorResetLink(handle, &s, nullptr);
    EXPECT_EQ(KorGetDebugPrintMask(), 0xFFFFFFFFu) << "after the loopback and link set-up";
    EXPECT_EQ(KorResetPhy(handle), KOR_SUCCESS);
    EXPECT_EQ(KorGetDebugPrintMask(), 0xFFFFFFFFu) << "after the PHY reset";
    const std::string text = capture.Text();
    EXPECT_NE(text.find("gemlo_setup_link success"), std::string::npos) << "printed again once the mask is back";
}

TEST_F(TremixTraffic, KindsThatCannotBeSetUpAreRefused) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(0x1521, &handle));
    KOR_LINK_SETTINGS s = Settings(KOR_TREMIX_LOOPBACK_MAC);
    (void)KorResetLink(handle, &s, nullptr);
    // MAC loopback has to be in place first: only a kind other than "off" can show whether a
    // refusal keeps the remembered kind or clears it.
    ASSERT_EQ(Context(handle)->LoopbackKind, KOR_TREMIX_LOOPBACK_MAC);

    // Transceiver loopback on copper outside the oldest types: refused, the kind kept.
    s = Settings(KOR_TREMIX_LOOPBACK_SERDES);
    EXPECT_NE(KorResetLink(handle, &s, nullptr), KOR_SUCCESS);
    EXPECT_EQ(Context(handle)->LoopbackKind, KOR_TREMIX_LOOPBACK_MAC);
    // An unknown kind: refused, the settings' field cleared, no kind remembered.
    s = Settings(7);
    EXPECT_NE(KorResetLink(handle, &s, nullptr), KOR_SUCCESS);
    EXPECT_EQ(_KorTremixLoopbackField(&s), 0u);
    // Unlike the transceiver refusal above, this one replaces the remembered MAC kind with "off".
    EXPECT_EQ(Context(handle)->LoopbackKind, KOR_TREMIX_LOOPBACK_OFF);
    // The mPHY kind on a type without an mPHY.
    s = Settings(KOR_TREMIX_LOOPBACK_MPHY);
    EXPECT_NE(KorResetLink(handle, &s, nullptr), KOR_SUCCESS);
    EXPECT_EQ(Context(handle)->LoopbackKind, KOR_TREMIX_LOOPBACK_OFF);
}

TEST_F(TremixTraffic, PagedAccessOnAnM88PhyRestoresItsPageRegister) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(0x108C, &handle));  // gqk, PHY 0x01410CC0
    ASSERT_EQ(Context(handle)->Hw.phy.type, GEMLO_PHY_M88);
    hostsim::vosk::Phy* phy = ModelAt().phy();
    ASSERT_NE(phy, nullptr);
    // Taken before the first paged access. Plain accesses go through the same page register, so a
    // page left selected would redirect later ones.
    const uint32_t pageBefore = phy->page();
    ASSERT_EQ(KorWritePhyRegister16Ex(handle, 3, 16, 0x1234), KOR_SUCCESS);
    // Read straight from the simulated PHY, so a write and a read that both used the wrong page
    // could not agree unnoticed.
    EXPECT_EQ(phy->paged(3, 16), 0x1234);
    EXPECT_EQ(phy->page(), pageBefore) << "the page register is put back";
    uint16_t value = 0;
    ASSERT_EQ(KorReadPhyRegister16Ex(handle, 3, 16, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(phy->page(), pageBefore);
    EXPECT_EQ(KorReadPhyRegister16Ex(handle, 3, 32, &value), KOR_INVALID_PARAMETER) << "no register 32";

    uint32_t id = 0;
    ASSERT_EQ(KorGetPhyId(handle, &id), KOR_SUCCESS);
    EXPECT_EQ(id, 0x01410CC0u);
    EXPECT_EQ(KorGetPhyAddress(handle), Context(handle)->Hw.phy.addr);
}

TEST_F(TremixTraffic, TheChipsetPhysWakeupRegistersAreReachedThroughPage769) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(0x10D3, &handle));  // gql, PHY kind 8
    ASSERT_EQ(Context(handle)->Hw.phy.type, GEMLO_PHY_YQB);
    hostsim::vosk::Phy* phy = ModelAt().phy();
    ASSERT_NE(phy, nullptr);
    // Reaching page 800 changes this control register on the way, so its value is saved first for
    // comparison.
    const uint16_t control = phy->paged(769, 17);
    ASSERT_EQ(KorWritePhyRegister16Ex(handle, 800, 0x0101, 0xABCD), KOR_SUCCESS);
    // Register 0x0101 lies beyond the 32 registers of an ordinary page; the model keeps the
    // wake-up registers apart from its paged ones.
    EXPECT_EQ(phy->wakeup(0x0101), 0xABCD);
    EXPECT_EQ(phy->paged(769, 17), control) << "the wake-up control is put back";
    uint16_t value = 0;
    ASSERT_EQ(KorReadPhyRegister16Ex(handle, 800, 0x0101, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0xABCD);
    // Without the PHY a plain access fails as a hardware failure.
    SetFault("phy_absent", 1);
    EXPECT_EQ(KorReadPhyRegister16(handle, 2, &value), KOR_HARDWARE_FAILURE);
}

TEST_F(TremixTraffic, LineLoopbackOnlyOnThePhysThatHaveItAndNotWhileLoopedBack) {
    KOR_ADAPTER_HANDLE gqai = nullptr;
    // The first handle is the 0x10D3 adapter, whose PHY has line loopback; the 0x1521 adapter is
    // opened separately on the next bus.
    ASSERT_NO_FATAL_FAILURE(OpenTraffic({0x10D3, 0x1521}, &gqai));
    KOR_ADAPTER_HANDLE other = nullptr;
    ASSERT_EQ(Open(kTrafficFlags, &other, Location(kBus + 1)), KOR_SUCCESS);
    EXPECT_EQ(KorSetLineLoopback(other, true), KOR_NOT_IMPLEMENTED) << "no line loopback on this PHY";

    KOR_ADAPTER_HANDLE handle = gqai;  // gql, PHY kind 8: page 2 register 21 bit 14
    ASSERT_EQ(KorStartAdapter(handle), KOR_SUCCESS);
    hostsim::vosk::Phy* phy = ModelAt().phy();
    ASSERT_EQ(KorSetLineLoopback(handle, true), KOR_SUCCESS);
    EXPECT_NE(phy->paged(2, 21) & 0x4000, 0);
    ASSERT_EQ(KorSetLineLoopback(handle, false), KOR_SUCCESS);
    EXPECT_EQ(phy->paged(2, 21) & 0x4000, 0);
    KOR_LINK_SETTINGS s = Settings(KOR_TREMIX_LOOPBACK_MAC);
    (void)KorResetLink(handle, &s, nullptr);
    EXPECT_EQ(KorSetLineLoopback(handle, true), KOR_NOT_IMPLEMENTED) << "refused while MAC loopback is on";
    // The bit was cleared just before, so finding it still clear shows that the refused call did
    // not touch the PHY.
    EXPECT_EQ(phy->paged(2, 21) & 0x4000, 0);
}

}  // namespace
