// gqaj's traffic bring-up on the simulated 0x1F45 (with the tool kernel driver, which traffic
// needs) on its copper board, whose PHY is the dual-medium 0x01410C90: the medium the PHY is
// strapped to (its mode field on page 2, the fibre page's bits) becomes the adapter's media
// type, a mode the module does not drive fails the bring-up and leaves nothing behind, and a PHY
// left powered down is powered up. A bring-up without traffic reads none of it.
#include <gtest/gtest.h>

#include "kor_ops_logic.h"
#include "model/vosk/vosk_model.h"
#include "test_tremix_fixture.h"
#include "test_vosk_sim_support.h"

namespace {

using namespace tremixtest;

constexpr uint16_t kGqaj = 0x1F45;
constexpr uint32_t kTrafficFlags = KOR_INIT_FLAG_TX_RX | kNvmFlags;
constexpr uint32_t kCopper = 0;  // KorGetMediaType's answers
constexpr uint32_t kFibre = 1;
constexpr uint16_t kPowerDown = 1u << 11;
constexpr int64_t kCopperBoard = 1;  // knob link_mode: the copper PHY, not the backplane

class TremixBringUpMedium : public TremixHost {
protected:
    hostsim::vosk::VoskModel& Sim() {
        return vosktest::Model(host().function(*hostsim::PciLocation::parse("0000:18:00.0")));
    }
};

struct MediumCase {
    const char* name;
    int64_t mode;  // knob phy_medium_mode
    bool fibre;    // knob phy_fibre
    uint32_t flags;
    KOR_STATUS open;
    uint32_t media;  // when the bring-up succeeds
};

void PrintTo(const MediumCase& c, std::ostream* out) { *out << c.name; }

class TremixBringUpMediumCases : public TremixBringUpMedium, public ::testing::WithParamInterface<MediumCase> {};

TEST_P(TremixBringUpMediumCases, TheStrappedMediumBecomesTheMediaType) {
    const MediumCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(
        true,
        {TremixFunction(kBus, kGqaj,
                        {{"link_mode", kCopperBoard}, {"phy_medium_mode", c.mode}, {"phy_fibre", c.fibre ? 1 : 0}})}));
    const int64_t before = OutstandingAllocations();
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(c.flags, &handle), c.open);
    if (c.open != KOR_SUCCESS) {
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(OutstandingAllocations(), before);
        return;
    }
    EXPECT_EQ(KorGetMediaType(handle), c.media);
}

const MediumCase kMediumCases[] = {
    {"NoModeKeepsCopper", 0, true, kTrafficFlags, KOR_SUCCESS, kCopper},
    {"ModeTwoCopper", 2, false, kTrafficFlags, KOR_SUCCESS, kCopper},
    {"ModeTwoFibre", 2, true, kTrafficFlags, KOR_SUCCESS, kFibre},
    {"ModeThreeCopper", 3, false, kTrafficFlags, KOR_SUCCESS, kCopper},
    {"ModeThreeFibre", 3, true, kTrafficFlags, KOR_SUCCESS, kFibre},
    {"ModeFourIsLeftAlone", 4, true, kTrafficFlags, KOR_SUCCESS, kCopper},
    {"ModeOneIsRefused", 1, false, kTrafficFlags, KOR_PHY_MODE_NOT_SUPPORTED, 0},
    // Without traffic the PHY's medium is not read, so no mode refuses the bring-up.
    {"ModeOneWithoutTraffic", 1, false, kNvmFlags, KOR_SUCCESS, kCopper},
    {"ModeThreeFibreWithoutTraffic", 3, true, kNvmFlags, KOR_SUCCESS, kCopper},
};

INSTANTIATE_TEST_SUITE_P(Modes, TremixBringUpMediumCases, ::testing::ValuesIn(kMediumCases),
                         [](const ::testing::TestParamInfo<MediumCase>& info) { return std::string(info.param.name); });

// The traffic bring-up powers up a PHY found powered down; a bring-up for the NVM alone leaves
// the PHY as it is.
TEST_F(TremixBringUpMedium, TrafficBringUpPowersThePhyUp) {
    ASSERT_NO_FATAL_FAILURE(Start(true, {TremixFunction(kBus, kGqaj, {{"link_mode", kCopperBoard}})}));
    for (const uint32_t flags : {kNvmFlags, kTrafficFlags}) {
        SCOPED_TRACE(flags);
        hostsim::vosk::Phy* phy = Sim().phy();
        ASSERT_NE(phy, nullptr);
        phy->write(0, (uint16_t)(phy->paged(0, 0) | kPowerDown));
        KOR_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(Open(flags, &handle), KOR_SUCCESS);
        EXPECT_EQ((Sim().phy()->paged(0, 0) & kPowerDown) != 0, flags == kNvmFlags);
        ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        open_.clear();
    }
}

}  // namespace
