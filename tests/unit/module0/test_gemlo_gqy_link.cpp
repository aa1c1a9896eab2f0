// The chipset-hub link-time workarounds on the simulated 0x15B7 (newer platform hub): latency
// decoding and reporting against the platform's limits in configuration words 0xA8/0xAA, K1
// through the MAC-PHY interface, the receive-address CRC and the jumbo-frame workaround.
#include <gtest/gtest.h>

#include <vector>

#include "model/vosk/vosk_identity.h"
#include "shared/gemlo_api.h"
#include "shared/gemlo_gqy.h"
#include "shared/gemlo_link.h"
#include "shared/gemlo_registers.h"
#include "test_gemlo_fixture.h"

namespace {

namespace vosk = hostsim::vosk;

constexpr uint16_t kNewer = 0x15B7;
constexpr uint32_t kLtrv = 0x000F8;
constexpr uint32_t kSvt = 0x000F4;
constexpr uint32_t kSvcr = 0x000F0;

uint16_t gSpeed = 1000;
int32_t FixedSpeed(gemlo_hw*, uint16_t* speed, uint16_t* duplex) {
    *speed = gSpeed;
    *duplex = 2;
    return GEMLO_STATUS_SUCCESS;
}

class GemloGqyLinkTest : public gemlotest::GemloTest {
protected:
    void StartHub() {
        gemlotest::FunctionSpec spec;
        spec.deviceId = kNewer;
        ASSERT_NO_FATAL_FAILURE(Start(spec));
        ASSERT_EQ(gemlo_init_mac_params(&hw), GEMLO_STATUS_SUCCESS);
        ASSERT_EQ(gemlo_init_nvm_params(&hw), GEMLO_STATUS_SUCCESS);
        ResetCounts();
    }
    void SetPlatformLimits(uint16_t snoop, uint16_t noSnoop) {
        ASSERT_TRUE(function().writeConfig32(0xA8, (uint32_t)noSnoop << 16 | snoop));
    }
};

TEST(GemloGqyLtr, DecodeIsWide) {
    const struct {
        uint16_t encoded;
        uint64_t ns;
    } rows[] = {
        {0x0000, 0},          {0x03FF, 1023},          {0x0401, 32}, {0x08B9, 185ull << 10},
        {0x1405, 5ull << 25}, {0x1FFF, 1023ull << 35},  // scale 7: a shift of 35 bits, kept whole
        {0xE001, 1ull << 0},                            // bits 15..13 are not part of the value
    };
    for (const auto& r : rows) {
        EXPECT_EQ(gemlo_decode_ltr_value(r.encoded), r.ns) << std::hex << r.encoded;
    }
}

TEST_F(GemloGqyLinkTest, LatencyReporting) {
    struct Row {
        const char* name;
        bool link;
        uint32_t rxa;  // KB
        uint32_t frame;
        uint16_t speed;
        uint16_t snoop;
        uint16_t noSnoop;
        int32_t status;
        uint16_t encoded;
        uint32_t highWater;
    };
    const Row rows[] = {
        // 26 KB, 1522 bytes, 1000 Mb/s: 188640 ns, scale 2 value 185; 23 KB drain in that time.
        {"gigabit", true, 26, 1522, 1000, vosk::kChipsetLtrSnoop, vosk::kChipsetLtrNoSnoop, 0, 0x08B9, 3},
        // The same at 100 Mb/s: ten times the latency, and the whole buffer drains.
        {"100 Mb/s", true, 26, 1522, 100, vosk::kChipsetLtrSnoop, vosk::kChipsetLtrNoSnoop, 0, 0x0C3A, 3},
        // The platform tolerates less: its limit (the larger of the two words) is reported.
        {"platform limit", true, 26, 1522, 1000, 0x0801, 0x0401, 0, 0x0801, 26},
        // A frame larger than the buffer: latency 0, nothing to drain.
        {"no latency", true, 1, 1522, 1000, vosk::kChipsetLtrSnoop, vosk::kChipsetLtrNoSnoop, 0, 0x0000, 0},
        {"link down", false, 26, 1522, 1000, vosk::kChipsetLtrSnoop, vosk::kChipsetLtrNoSnoop, 0, 0, 0},
        {"no frame size", true, 26, 0, 1000, vosk::kChipsetLtrSnoop, vosk::kChipsetLtrNoSnoop, -3, 0, 0},
        {"no speed", true, 26, 1522, 0, vosk::kChipsetLtrSnoop, vosk::kChipsetLtrNoSnoop, -3, 0, 0},
        // 64 MB of buffer at 10 Mb/s needs a scale of 6: refused.
        {"scale above 5", true, 0xFFFF, 1522, 10, 0x1FFF, 0x1FFF, -3, 0, 0},
        // 40 KB against a 1 us limit leaves a mark of 40 KB: refused.
        {"high water 32 or more", true, 40, 1522, 1000, 0x0801, 0x0801, -3, 0, 0},
    };
    ASSERT_NO_FATAL_FAILURE(StartHub());
    hw.mac.ops.get_link_up_info = FixedSpeed;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetReg(GEMLO_PBA, r.rxa);
        SetReg(kLtrv, 0x12345678);
        SetReg(kSvt, 0xFFFFFFE0 | 0x1F);
        SetReg(kSvcr, 0);
        ASSERT_NO_FATAL_FAILURE(SetPlatformLimits(r.snoop, r.noSnoop));
        hw.mac.max_frame_size = r.frame;
        gSpeed = r.speed;
        EXPECT_EQ(gemlo_platform_pm_gqhb_gqhl(&hw, r.link), r.status);
        if (r.status != GEMLO_STATUS_SUCCESS) {
            EXPECT_EQ(Reg(kLtrv), 0x12345678u) << "nothing reported";
            continue;
        }
        const uint32_t expected = 0x40000000u | (r.link ? 0x80008000u | r.encoded * 0x10001u : 0);
        EXPECT_EQ(Reg(kLtrv), expected) << std::hex << Reg(kLtrv);
        EXPECT_EQ(Reg(kSvt), 0xFFFFFFE0u | r.highWater);
        EXPECT_EQ(Reg(kSvcr) & 0x1001u, 0x1001u);
    }
}

TEST_F(GemloGqyLinkTest, K1TogglesTheInterfaceBitAndRestoresTheMac) {
    ASSERT_NO_FATAL_FAILURE(StartHub());
    SetReg(GEMLO_CTRL, 0x00000241);
    SetReg(GEMLO_CTRL_EXT, 0x00100000);
    counts().logged = GEMLO_CTRL;
    ASSERT_EQ(gemlo_configure_k1_gqy(&hw, true), GEMLO_STATUS_SUCCESS);
    EXPECT_NE(model().macPhyRegister(7) & 0x0002, 0);
    ASSERT_EQ(counts().log.size(), 2u);
    EXPECT_EQ(counts().log[0], (0x00000241u & ~0x300u) | 0x800u) << "speed bits cleared, speed forced";
    EXPECT_EQ(counts().log[1], 0x00000241u);
    EXPECT_EQ(Reg(GEMLO_CTRL_EXT), 0x00100000u);
    ASSERT_EQ(gemlo_configure_k1_gqy(&hw, false), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(model().macPhyRegister(7) & 0x0002, 0);
}

// Without a partner: the platform-hub steps that run link up or not (register 0x0024, the
// latency report of a link down, the partner's EEE abilities forgotten), nothing of the link-up
// adjustments, and the link status still asked for.
TEST_F(GemloGqyLinkTest, LinkCheckWithTheLinkDown) {
    ASSERT_NO_FATAL_FAILURE(StartHub());
    SetKnob("partner_absent", 1);
    ASSERT_EQ(gemlo_init_phy_params(&hw), GEMLO_STATUS_SUCCESS);
    hw.mac.autoneg = 1;
    hw.mac.max_frame_size = 1522;
    SetReg(0x00410, 0x00602000 | 0x3FF);
    SetReg(0x00024, 0);
    SetReg(kLtrv, 0);
    // Nothing is done until the link status is asked for.
    hw.mac.get_link_status = 0;
    ResetCounts();
    EXPECT_EQ(hw.mac.ops.check_for_link(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(counts().calls(), 0u);
    hw.mac.get_link_status = 1;
    hw.dev_spec.hub.eee_lp_ability = 0x6;
    EXPECT_EQ(hw.mac.ops.check_for_link(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.mac.get_link_status, 1);
    EXPECT_EQ(Reg(0x00410), 0x00602000u | 0x3FFu) << "no link-up gap";
    EXPECT_EQ(Reg(0x00024) & 7u, 7u);
    EXPECT_EQ(Reg(kLtrv), 0x40000000u) << "sent, nothing required";
    EXPECT_EQ(hw.dev_spec.hub.eee_lp_ability, 0);
}

// EEE through the extended registers (16 address, 17 data, page 0 at MDIO address 2) and the
// LPI control 772/20 (address 1). The test's bus answers every EMI address with one value,
// so partner and advertisement both read 0x0006 (100 and 1000 Mb/s EEE).
TEST_F(GemloGqyLinkTest, EeeFromThePartnersAndOwnAbilities) {
    struct Row {
        gemlo_phy_type kind;
        uint16_t reg5;  // the partner's ability word: bit 8 100 Mb/s full
        uint16_t lpi;   // 772/20 bits 14..13 written
        uint16_t ability;
        bool emi4412;  // kind 11 clears bit 2 of EMI 0x4412
    };
    const Row rows[] = {
        {GEMLO_PHY_HUB_C, 0x0100, 0x6000, 0x0006, false},
        {GEMLO_PHY_HUB_C, 0x0000, 0x4000, 0x0004, false},
        {GEMLO_PHY_HUB_B, 0x0100, 0x6000, 0x0006, true},
    };
    ASSERT_NO_FATAL_FAILURE(StartHub());
    hw.phy.ops.acquire = gemlo_acquire_swflag_gqy;
    hw.phy.ops.release = gemlo_release_swflag_gqy;
    hw.phy.ops.read_reg_locked = gemlo_yqh_read_phy_reg_lock_held;
    hw.phy.ops.write_reg_locked = gemlo_yqh_write_phy_reg_lock_held;
    bus().enabled = true;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        hw.phy.type = r.kind;
        bus().log.clear();
        bus().registers[2 << 16 | 17] = 0x0006;
        bus().registers[2 << 16 | 5] = r.reg5;
        bus().registers[1 << 16 | 20] = 0x1F00 | 0x6000;
        ASSERT_EQ(gemlo_set_eee_gqhblan(&hw), GEMLO_STATUS_SUCCESS);
        ASSERT_FALSE(bus().log.empty());
        const gemlotest::MdioTransaction last = bus().log.back();
        EXPECT_TRUE(last.write);
        EXPECT_EQ(last.address, 1u);
        EXPECT_EQ(last.reg, 20u);
        EXPECT_EQ(last.value, 0x1F00 | r.lpi);
        EXPECT_EQ(hw.dev_spec.hub.eee_lp_ability, r.ability);
        bool cleared = false;
        for (const auto& t : bus().log) {
            cleared = cleared || (t.write && t.address == 2 && t.reg == 17 && t.value == 0x0002);
        }
        EXPECT_EQ(cleared, r.emi4412);
    }
    // Other PHY kinds have no EEE here.
    hw.phy.type = GEMLO_PHY_HUB_A;
    bus().log.clear();
    EXPECT_EQ(gemlo_set_eee_gqhblan(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_TRUE(bus().log.empty());
}

TEST(GemloGqyCrc, ReceiveAddressCrcIsTheEthernetCrc) {
    // Reference values of the reflected CRC-32 (polynomial 0xEDB88320) over six bytes.
    const struct {
        uint8_t address[6];
        uint32_t crc;
    } rows[] = {
        {{0, 0, 0, 0, 0, 0}, 0xB1C2A1A3},
        {{0x02, 0x00, 0x18, 0x00, 0x00, 0x00}, 0x69A77FD8},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x41D9ED00},
        {{0x00, 0x1B, 0x21, 0x3C, 0x9D, 0xF8}, 0xE4845DE6},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(gemlo_calc_rx_da_crc(r.address), r.crc);
    }
}

TEST_F(GemloGqyLinkTest, JumboWorkaroundWritesCrcsOfValidEntriesOnly) {
    ASSERT_NO_FATAL_FAILURE(StartHub());
    bus().enabled = true;
    hw.phy.ops.acquire = gemlo_acquire_swflag_gqy;
    hw.phy.ops.release = gemlo_release_swflag_gqy;
    hw.phy.ops.read_reg = gemlo_yqh_read_phy_reg;
    hw.phy.ops.write_reg = gemlo_yqh_write_phy_reg;
    for (uint32_t i = 0; i < hw.mac.rar_count; ++i) {
        SetReg(GEMLO_RAL_BASE + 8 * i, 0);
        SetReg(GEMLO_RAL_BASE + 8 * i + 4, 0);
        SetReg(0x5F50 + 4 * i, 0xDEAD0000 + i);
    }
    SetReg(GEMLO_RAL_BASE + 8 * 2, 0x00180002);  // 02:00:18:00:00:00
    SetReg(GEMLO_RAL_BASE + 8 * 2 + 4, 0x80000000);
    SetReg(GEMLO_RAL_BASE + 8 * 3, 0x00180002);  // the same, not valid
    SetReg(GEMLO_RAL_BASE + 8 * 3 + 4, 0x00000000);
    SetReg(0x5F04, 0x00004000);
    ASSERT_EQ(gemlo_yqw_jumbo_workaround_gqy(&hw, true), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(0x5F50 + 4 * 2), 0x69A77FD8u);
    EXPECT_EQ(Reg(0x5F50 + 4 * 3), 0xDEAD0003u) << "no CRC without the valid bit";
    EXPECT_EQ(Reg(0x5F50 + 4 * 0), 0xDEAD0000u);
    EXPECT_EQ(Reg(0x5F04), 0x00038000u);
    EXPECT_NE(Reg(GEMLO_RCTL) & 0x04000000u, 0u);
    EXPECT_NE(model().macPhyRegister(1) & 1, 0);
    ASSERT_EQ(gemlo_yqw_jumbo_workaround_gqy(&hw, false), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(0x5F04), 0u);
    EXPECT_EQ(Reg(GEMLO_RCTL) & 0x04000000u, 0u);
    EXPECT_EQ(model().macPhyRegister(1) & 1, 0);
    // Types below 23 have no workaround.
    hw.mac.type = GEMLO_MAC_GQHBLAN;
    const auto before = bus().log.size();
    EXPECT_EQ(gemlo_yqw_jumbo_workaround_gqy(&hw, true), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(bus().log.size(), before);
}

}  // namespace
