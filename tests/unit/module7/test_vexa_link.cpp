// Link operations of the 100-gigabit module: the speed-flag and PHY-type mapping, the link
// speed codes, the FEC flags, loopback and the link reset, on mappings alone and on a
// simulated adapter.
#include <gtest/gtest.h>

#include <cstring>

#include "kor_ops_logic.h"
#include "private/vexa_i_link.h"
#include "test_vexa_bringup_fixture.h"

namespace {

using namespace vexatest;

// Both ends are inclusive, so Bits(0, 1) is 0x3 and Bits(5, 14) is 0x7FE0. last must stay at 63 or
// below, because shifting a 64-bit value by 64 is undefined; a last below first gives 0.
uint64_t Bits(int first, int last) {
    uint64_t mask = 0;
    for (int b = first; b <= last; ++b)
        mask |= 1ull << b;
    return mask;
}

TEST(VexaLinkMapping, EachSpeedFlagSelectsItsPhyTypes) {
    struct Case {
        uint32_t speeds;
        uint64_t low;
        uint64_t high;
    };
    // Columns are the flag mask, then the expected low and high PHY-type words. Flag 0x4000 is the
    // one whose range crosses the word boundary: bits 51 to 63 of the low word continue as bits 0
    // to 4 of the high word. Combined flags give the union of their ranges.
    const Case cases[] = {
        {0x2, 0, 0},  // 10 Mb/s and 20 Gb/s have no PHY type
        {0x100, 0, 0},
        {0x8, Bits(0, 1), 0},
        {0x4, Bits(0, 1), 0},  // half duplex 100 Mb/s selects the same types
        {0x20, Bits(2, 6), 0},
        {0x400, Bits(7, 9), 0},
        {0x800, Bits(10, 11), 0},
        {0x80, Bits(12, 18), 0},
        {0x1000, Bits(19, 29), 0},
        {0x200, Bits(30, 35), 0},
        {0x2000, Bits(36, 50), 0},
        {0x4000, Bits(51, 63), Bits(0, 4)},
        {0x8000, 0, Bits(5, 14)},
        {0x4000 | 0x8000, Bits(51, 63), Bits(0, 14)},
        {0xFFFFFFFF, ~0ull, Bits(0, 14)},  // high bit 15 belongs to no flag
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "speeds 0x" << c.speeds);
        // Starting at 1 instead of 0 makes the rows that expect 0 meaningful: they pass only if
        // the call overwrites both words.
        uint64_t low = 1, high = 1;
        _KorVexaGetPhyTypesFromSpeeds(c.speeds, &low, &high);
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
    }
    // Back from PHY types: one bit of a range gives its flag; high bit 15 gives nothing.
    EXPECT_EQ(_KorVexaGetSpeedsFromPhyTypes(1ull << 19, 0), 0x1000u);
    EXPECT_EQ(_KorVexaGetSpeedsFromPhyTypes(1ull << 63, 0), 0x4000u);
    EXPECT_EQ(_KorVexaGetSpeedsFromPhyTypes(0, 1ull << 4), 0x4000u);
    EXPECT_EQ(_KorVexaGetSpeedsFromPhyTypes(0, 1ull << 5), 0x8000u);
    EXPECT_EQ(_KorVexaGetSpeedsFromPhyTypes(0, 1ull << 15), 0u);
    // With every bit set the result is the union of the flags that own a range. 0x2 and 0x100 are
    // missing because they own none, and 0x4 because bits 0 and 1, which it shares with 0x8, map
    // back to 0x8 alone.
    EXPECT_EQ(_KorVexaGetSpeedsFromPhyTypes(Bits(0, 63), Bits(0, 15)), 0xFEA8u);
}

TEST(VexaLinkMapping, LinkSpeedCodesAndMacFieldGiveTheSameFlags) {
    // The index is the speed code, so the order matters. The link speed is one-hot and the MAC
    // field is the plain number: code 10 is passed as 0x400 to the first decoder and as 10 to the
    // second, and both must give 0x4000.
    const uint32_t flags[] = {0x2, 0x8, 0x20, 0x400, 0x800, 0x80, 0x100, 0x1000, 0x200, 0x2000, 0x4000, 0x8000};
    for (uint32_t code = 0; code < 12; ++code) {
        EXPECT_EQ(_KorVexaDecodeLinkSpeed(1u << code), flags[code]) << code;
        EXPECT_EQ(_KorVexaDecodeMacSpeedField(code), flags[code]) << code;
    }
    // No bit set, two bits set, the first bit past the table (1 << 12), and bit 15: anything but a
    // single known bit decodes to 0.
    for (uint32_t bad : {0u, 3u, 4096u, 0x8000u}) {
        EXPECT_EQ(_KorVexaDecodeLinkSpeed(bad), 0u) << bad;
    }
    EXPECT_EQ(_KorVexaDecodeMacSpeedField(12), 0u);
    EXPECT_EQ(_KorVexaDecodeMacSpeedField(15), 0u);
}

TEST(VexaLinkMapping, MinimumSpeedMaskingByDevice) {
    struct Case {
        uint16_t device;
        uint32_t in;
        uint32_t out;
    };
    // The first two rows use the same device, so the mask depends on the speeds passed in as well
    // as on the device: 0x80 and 0x20 are dropped when 0x4000 is present and kept when it is not.
    const Case cases[] = {
        {0x1592, 0x4000 | 0x1000 | 0x80 | 0x20 | 0x8, 0x4000 | 0x1000},  // 100G: below 25G masked
        {0x1592, 0x1000 | 0x80 | 0x20 | 0x8, 0x1000 | 0x80 | 0x20},      // else only 100 Mb/s
        {0x124F, 0x4000 | 0x20 | 0x8, 0x4000 | 0x20 | 0x8},              // copper-only: no masking
        {0x124E, 0x4000 | 0x20 | 0x8, 0x4000 | 0x20},                    // copper-only without 100 Mb/s
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_KorVexaMaskSpeedsForDevice(c.device, c.in), c.out) << std::hex << c.device;
    }
}

TEST(VexaLinkMapping, FecFlagsFromAndToPhyCapabilities) {
    struct Case {
        uint8_t caps16;
        uint8_t fecOptions;
        uint32_t capabilities;
        uint32_t mode;
    };
    // Capabilities start from 0x1; bit 0x01 or 0x80 of the FEC byte adds 0x4, and bit 0x40 adds
    // 0x8, so 0xC1 gives 0xD. For the mode, 0x80 in byte 16 wins over the FEC byte (0x0A still
    // reads as 0x2), and 0x1F, which holds both the 0x02 and 0x14 patterns, reads as 0x4.
    const Case cases[] = {
        {0x00, 0x00, 0x1, 0x1}, {0x00, 0x01, 0x5, 0x1}, {0x00, 0x80, 0x5, 0x1},
        {0x00, 0x40, 0x9, 0x1}, {0x00, 0xC1, 0xD, 0x1}, {0x80, 0x0A, 0x1, 0x2},
        {0x00, 0x02, 0x1, 0x4}, {0x00, 0x14, 0x1, 0x8}, {0x00, 0x1F, 0x5, 0x4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << (int)c.caps16 << "/" << (int)c.fecOptions);
        uint8_t caps[VEXA_PHY_CAPS_SIZE] = {};
        caps[16] = c.caps16;
        caps[34] = c.fecOptions;
        EXPECT_EQ(_KorVexaFecCapabilitiesFromPhyCaps(caps), c.capabilities);
        EXPECT_EQ(_KorVexaFecModeFromPhyCaps(caps), c.mode);
    }
    struct SetCase {
        uint32_t flags;
        uint8_t caps16;
        uint8_t fec;
    };
    // Capabilities 0x03 / FEC byte 0xFF: only bits 0xE1 of the FEC byte are carried over.
    const SetCase sets[] = {
        {0x2, 0x83, 0xE1}, {0xC, 0x83, 0xE1}, {0x4, 0x03, 0xEB}, {0x8, 0x03, 0xF5}, {0x1, 0x03, 0xE1},
    };
    uint8_t caps[VEXA_PHY_CAPS_SIZE] = {};
    caps[0] = 0x55;
    caps[16] = 0x03;
    caps[34] = 0xFF;
    // Flag 0x2, or 0x4 and 0x8 together, sets 0x80 in the capability byte: 0x03 becomes 0x83.
    // Alone, 0x4 adds 0x0A to the carried 0xE1 (0xEB) and 0x8 adds 0x14 (0xF5).
    for (const SetCase& s : sets) {
        // Left uninitialised, so the call itself has to write each field checked below.
        vexa_aqc_set_phy_cfg_data cfg;
        _KorVexaFecConfigFromPhyCaps(caps, s.flags, &cfg);
        EXPECT_EQ(cfg.caps, s.caps16) << s.flags;
        EXPECT_EQ(cfg.link_fec_opt, s.fec) << s.flags;
        EXPECT_EQ(cfg.phy_type_low, 0x55u);
    }
}

TEST(VexaLinkMapping, ExternalPhyKindByPartNumber) {
    const std::pair<uint8_t, uint32_t> cases[] = {{0x32, 2}, {0x3B, 2}, {0x31, 1}, {0x2F, 3}, {0x00, 0}, {0x43, 0}};
    for (const auto& [part, kind] : cases) {
        EXPECT_EQ(_KorVexaExternalPhyTypeFromPart(part), kind) << std::hex << (int)part;
    }
}

// On a simulated adapter: MAC loopback, FEC and the link reset.
class VexaLinkHost : public VexaHost {
protected:
    // The link state goes into the description before the host starts, so each test calls this
    // first and once. Its fatal assertions only leave this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void Open(const char* link) {
        nlohmann::json f = VexaFunction(0xAF, 0, 0x1592);
        f["link"] = link;
        ASSERT_NO_FATAL_FAILURE(StartHost({f}));
        ASSERT_EQ(KorInitializeAdapter(Location(0xAF, 0), nullptr, &handle, kUpdateFlags), KOR_SUCCESS);
    }
    void TearDown() override {
        // The handle is still null when Open failed before initialising the adapter. Otherwise it
        // is released before the base class teardown runs.
        if (handle != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        }
        VexaHost::TearDown();
    }
    // The speeds land in one of two fields: Word2 when autoneg is on, Word4 when a speed is
    // forced, with the other left at 0. Settings(0, 0x20, 0) therefore gives Word2 0 and Word4
    // 0x20.
    static KOR_LINK_SETTINGS Settings(uint32_t autoneg, uint32_t speeds, uint32_t loopback) {
        KOR_LINK_SETTINGS s = {};
        s.Size = sizeof(s);
        s.Word1 = autoneg;
        s.Word2 = autoneg ? speeds : 0;
        s.Word4 = autoneg ? 0 : speeds;
        s.Half5 = (uint16_t)loopback;
        return s;
    }
    KOR_ADAPTER_HANDLE handle = nullptr;
};

TEST_F(VexaLinkHost, MacLoopbackReportsLinkUpAt100GWithBothPauses) {
    ASSERT_NO_FATAL_FAILURE(Open("Down"));
    KOR_LINK_STATE state = {};
    // Size goes in as 0, so the 36 checked below is written by the call.
    ASSERT_EQ(KorGetLinkState(handle, &state.Size), KOR_SUCCESS);
    EXPECT_EQ(state.Size, 36u);
    EXPECT_EQ(state.LinkUp, 0);
    EXPECT_EQ(state.MediaPresent, 1);

    // The simulated link is down, so the link-up state and speed expected below come from the
    // loopback.
    KOR_LINK_SETTINGS settings = Settings(1, 0x4000, 1);
    KOR_LINK_STATE after = {};
    EXPECT_EQ(KorResetLink(handle, &settings, &after), KOR_SUCCESS);
    EXPECT_EQ(after.LinkUp, 1);
    EXPECT_EQ(after.Speed, 0x4000u);
    EXPECT_EQ(after.FlowControl, 3u);
    EXPECT_EQ(after.Loopback, 1u);

    // Back to no loopback: the firmware's own (down) link again, after the state was copied out.
    settings = Settings(1, 0x4000, 0);
    // Cleared so that values from the loopback pass cannot satisfy the checks. The call returns an
    // error here, yet Size 36 shows the state was filled in all the same.
    after = {};
    EXPECT_EQ(KorResetLink(handle, &settings, &after), KOR_ADAPTER_HAS_NO_LINK);
    EXPECT_EQ(after.Size, 36u);
    EXPECT_EQ(after.LinkUp, 0);
    EXPECT_EQ(after.Loopback, 0u);
}

TEST_F(VexaLinkHost, LinkResetOutcomes) {
    ASSERT_NO_FATAL_FAILURE(Open("Up"));
    KOR_LINK_SETTINGS settings = Settings(1, 0x4000, 2);
    EXPECT_EQ(KorResetLink(handle, &settings, nullptr), KOR_AQ_COMMAND_FAILED) << "loopback mode 2 is refused";

    settings = Settings(0, 0x4000, 0);
    KOR_LINK_STATE state = {};
    EXPECT_EQ(KorResetLink(handle, &settings, &state), KOR_SUCCESS);
    EXPECT_EQ(state.LinkUp, 1);
    EXPECT_EQ(state.Speed, 0x4000u);

    // A forced speed the media has no PHY type for leaves nothing to configure.
    settings = Settings(0, 0x20, 0);
    EXPECT_EQ(KorResetLink(handle, &settings, nullptr), KOR_PHY_MODE_NOT_SUPPORTED);
}

TEST_F(VexaLinkHost, FecAndCapabilitiesFromTheFirmware) {
    ASSERT_NO_FATAL_FAILURE(Open("Up"));
    uint32_t flags = 0;
    ASSERT_EQ(KorGetLinkCapabilities(handle, &flags), KOR_SUCCESS);
    EXPECT_EQ(flags, 0x4000u);
    // Capabilities 0x5 with mode 0x4 is the pair the mapping test gets from FEC byte 0x1F with
    // byte 16 at zero.
    ASSERT_EQ(KorGetFecCapabilities(handle, &flags), KOR_SUCCESS);
    EXPECT_EQ(flags, 0x5u);
    ASSERT_EQ(KorGetFecMode(handle, &flags), KOR_SUCCESS);
    EXPECT_EQ(flags, 0x4u);
    EXPECT_EQ(KorSetFecMode(handle, 0x8), KOR_SUCCESS);
    EXPECT_EQ(KorGetPhyType(handle), 0u) << "no external PHY on this board";
    // Starts as true so that the false expected below has to come from the call.
    bool backplane = true;
    ASSERT_EQ(KorIsBackplaneDevice(handle, &backplane), KOR_SUCCESS);
    EXPECT_FALSE(backplane);
}

}  // namespace
