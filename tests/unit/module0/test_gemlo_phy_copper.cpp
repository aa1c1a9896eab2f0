// Copper PHY set-up: the advertisement per speed mask and flow-control mode, the restart, the
// forced modes per PHY kind, the per-kind set-ups, master/slave, LPLU in D3, downshift and
// polarity, the link poll's waits, and a whole copper bring-up on the simulated partner.
#include <gtest/gtest.h>

#include "shared/gemlo_link.h"
#include "shared/gemlo_phy.h"
#include "shared/gemlo_registers.h"
#include "test_gemlo_fixture.h"
#include "test_gemlo_link_fixture.h"

namespace {

using gemlotest::FunctionSpec;
using namespace gemlolinktest;

// Counts calls of the replaced reset operation. It is global because the operation is a plain
// function pointer and can't carry state of its own.
uint32_t gHwResets = 0;
int32_t _CountedHwReset(gemlo_hw*) {
    ++gHwResets;
    return GEMLO_STATUS_SUCCESS;
}

class GemloCopperTest : public gemlotest::GemloTest {
protected:
    // Start comes first because the fakes and operations are then laid over the hw it prepared.
    // The software reset stays the real generic routine, so its register writes show up in the PHY
    // log, while the hardware reset is only counted. An assertion failing in here leaves just this
    // helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void StartWithFakes(const FunctionSpec& spec = {}) {
        ASSERT_NO_FATAL_FAILURE(Start(spec));
        UseFakes(hw);
        hw.phy.ops.sw_reset = gemlo_phy_sw_reset_generic;
        hw.phy.ops.hw_reset = _CountedHwReset;
        hw.phy.ops.set_d0_lplu_state = nullptr;
        hw.phy.ops.set_d3_lplu_state = gemlo_set_d3_lplu_state_generic;
        gHwResets = 0;
    }
    std::vector<uint32_t> WrittenOffsets() const {
        std::vector<uint32_t> offsets;
        for (const PhyAccess& a : gPhy.writes()) {
            offsets.push_back(a.offset);
        }
        return offsets;
    }
};

TEST_F(GemloCopperTest, AdvertisementPerSpeedMaskAndPauseMode) {
    // The advertised set is first cut down by the mask. 0x30 & 0x2F leaves 0x20, while 0x00 & 0x2F
    // leaves nothing and falls back to the whole mask, 0x2F. In register 4, 0x01E0 holds the
    // 10/100 abilities and 0x0C00 the pause bits. Receive pause therefore ends at 0x0DE1, with the
    // same pause bits as full, and transmit pause with 100 full at 0x0901.
    struct Case {
        const char* name;
        uint16_t advertised;
        uint16_t mask;
        uint32_t mode;
        int32_t status;
        uint16_t advertisedAfter;
        uint16_t reg4;  // 0: not written
        uint16_t reg9;  // 0: not written
    } cases[] = {
        {"1000 half and full asked, all allowed: 1000 full only", 0x30, 0x3F, GEMLO_FC_FULL, 0, 0x30, 0x0C01, 0x0200},
        {"1000 half masked off first", 0x30, 0x2F, GEMLO_FC_FULL, 0, 0x20, 0x0C01, 0x0200},
        {"nothing left after the mask: the allowed set", 0x00, 0x2F, GEMLO_FC_RX_PAUSE, 0, 0x2F, 0x0DE1, 0x0200},
        {"10/100 only: register 9 left alone", 0x0F, 0x0F, GEMLO_FC_NONE, 0, 0x0F, 0x01E1, 0},
        {"transmit pause: asymmetric only", 0x08, 0x2F, GEMLO_FC_TX_PAUSE, 0, 0x08, 0x0901, 0x0000},
        {"a bad mode writes nothing", 0x2F, 0x2F, 4, GEMLO_STATUS_CONFIG_ERROR, 0x2F, 0, 0},
    };
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    for (const Case& c : cases) {
        gPhy = {};
        // Starts with all the 10/100 and pause bits set, so the smaller expected values show that
        // old bits are cleared and not merely added to.
        gPhy.registers[GEMLO_PHY_AUTONEG_ADV] = 0x0DE1;
        gPhy.registers[GEMLO_PHY_1000T_CTRL] = 0x1300;  // master/slave bits stay
        gPhy.registers[GEMLO_PHY_CONTROL] = 0x1140;
        hw.phy.autoneg_advertised = c.advertised;
        hw.phy.autoneg_mask = c.mask;
        hw.fc.current_mode = c.mode;
        // Cleared so that a 1 afterwards must come from the routine.
        hw.mac.get_link_status = 0;
        EXPECT_EQ(gemlo_copper_link_autoneg(&hw), c.status) << c.name;
        EXPECT_EQ(hw.phy.autoneg_advertised, c.advertisedAfter) << c.name;
        std::vector<PhyAccess> expected;
        if (c.reg4 != 0) {
            expected.push_back({GEMLO_PHY_AUTONEG_ADV, true, c.reg4});
            // The write of register 9 depends on the mask and not on the advertised set. The
            // transmit pause case advertises only 0x08, yet register 9 is still written, as
            // 0x1000, to withdraw the gigabit bits.
            if ((c.mask & GEMLO_ADVERTISE_1000_FULL) != 0) {
                expected.push_back({GEMLO_PHY_1000T_CTRL, true, (uint16_t)(0x1000 | c.reg9)});
            }
            expected.push_back({GEMLO_PHY_CONTROL, true, 0x1340});  // enable and restart
        }
        EXPECT_EQ(gPhy.writes(), expected) << c.name;
        // The request to check the link is raised only when the restart went through. A refused
        // flow-control mode leaves it alone.
        EXPECT_EQ(hw.mac.get_link_status, c.status == 0 ? 1 : 0) << c.name;
    }
}

TEST_F(GemloCopperTest, TwoAndAHalfGigabitAdvertisement) {
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    // The identifier decides whether the 2.5G register is used, as the second half shows with the
    // same mask and another identifier.
    hw.phy.id = GEMLO_PHY_ID_2P5G;
    hw.phy.autoneg_mask = 0xAF;
    hw.fc.current_mode = GEMLO_FC_NONE;
    // 0xA0 contains the 2.5G bit 0x80 and keeps 0x0080 in the control register. 0x20 lacks it, so
    // 0x0081 becomes 0x0001 with the unrelated low bit kept.
    for (uint16_t advertised : {(uint16_t)0xA0, (uint16_t)0x20}) {
        gPhy.registers[GEMLO_PHY_2P5G_CONTROL] = 0x0081;
        hw.phy.autoneg_advertised = advertised;
        EXPECT_EQ(gemlo_phy_setup_autoneg(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(gPhy.reg(GEMLO_PHY_2P5G_CONTROL), advertised == 0xA0 ? 0x0081 : 0x0001) << advertised;
    }
    // Another PHY with the same mask never reaches the 2.5G register.
    hw.phy.id = 0x01410CC0;
    gPhy = {};
    EXPECT_EQ(gemlo_phy_setup_autoneg(&hw), GEMLO_STATUS_SUCCESS);
    // Goes through reads as well as writes, so even looking at the register counts as a failure.
    for (const PhyAccess& a : gPhy.log) {
        EXPECT_NE(a.offset, GEMLO_PHY_2P5G_CONTROL);
    }
}

TEST_F(GemloCopperTest, ForcedSpeedAndDuplexPreparation) {
    // One bit of forced selects both speed and duplex. In the MAC bits 0x1800 is present in all
    // four rows, 0x0100 is added for 100 and 0x0001 for full duplex, so 100 full gives 0x1901.
    struct Case {
        uint8_t forced;
        uint16_t phyControl;
        uint32_t macBits;  // of CTRL 0x1B21
    } cases[] = {
        {0x08, 0x2100, 0x1901},  // 100 full
        {0x04, 0x2000, 0x1900},  // 100 half
        {0x02, 0x0100, 0x1801},  // 10 full
        {0x01, 0x0000, 0x1800},  // 10 half
    };
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    for (const Case& c : cases) {
        gPhy = {};
        gPhy.registers[GEMLO_PHY_CONTROL] = 0x1140;
        // Begins with 0x0200 and 0x0020 set and the other tested bits clear. The expected values
        // contain neither, so the routine has to clear them as well as set its own.
        SetReg(GEMLO_CTRL, (Reg(GEMLO_CTRL) & ~0x1B21u) | 0x0220);
        hw.mac.forced_speed_duplex = c.forced;
        // Set to full so that the check for no flow control below proves a change.
        hw.fc.current_mode = GEMLO_FC_FULL;
        hw.phy.autoneg_wait_to_complete = 0;
        EXPECT_EQ(gemlo_phy_force_speed_duplex_gqo(&hw), GEMLO_STATUS_SUCCESS);
        // The single write also drops 0x1000, the autonegotiation enable bit, from the starting
        // 0x1140. With it left on, the PHY would ignore the forced speed and duplex.
        EXPECT_EQ(gPhy.writes(), (std::vector<PhyAccess>{{GEMLO_PHY_CONTROL, true, c.phyControl}})) << (int)c.forced;
        EXPECT_EQ(Reg(GEMLO_CTRL) & 0x1B21u, c.macBits) << (int)c.forced;
        EXPECT_EQ(hw.fc.current_mode, GEMLO_FC_NONE);
    }
    // The yqp and yqf kinds clear their own register after register 0.
    gPhy = {};
    gPhy.registers[18] = 0x3808;
    gPhy.registers[28] = 0x00C5;
    hw.mac.forced_speed_duplex = 0x08;
    EXPECT_EQ(gemlo_phy_force_speed_duplex_yqp(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(gemlo_phy_force_speed_duplex_yqf(&hw), GEMLO_STATUS_SUCCESS);
    // Only the routine's own field goes: 0x3808 loses 0x3000, and 0x00C5 loses 0x00C0. The
    // remaining bits must survive.
    EXPECT_EQ(gPhy.reg(18), 0x0808);
    EXPECT_EQ(gPhy.reg(28), 0x0005);
}

TEST_F(GemloCopperTest, ForcedM88WaitsAndResetsTheDspOfOlderPhys) {
    // The DSP reset needs both an older PHY and waiting turned on, while the closing writes happen
    // for the older PHY either way. The listed and integrated PHYs get neither.
    struct Case {
        const char* name;
        uint32_t type;
        uint32_t id;
        bool wait;
        bool dsp;      // the DSP reset between the two polls
        bool closing;  // registers 20 and 16 changed at the end
        uint64_t minUs;
    } cases[] = {
        {"older type-2 PHY without waiting", GEMLO_PHY_M88, 0x01410CC0, false, false, true, 0},
        {"older type-2 PHY waiting", GEMLO_PHY_M88, 0x01410CC0, true, true, true, 4'000'000},
        {"listed PHY waiting", GEMLO_PHY_M88, 0x01410C90, true, false, false, 4'000'000},
        {"integrated PHY", GEMLO_PHY_M88_INTEGRATED, 0x01410C00, false, false, false, 0},
    };
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    for (const Case& c : cases) {
        gPhy = {};
        gPhy.registers[16] = 0x0068;
        gPhy.registers[GEMLO_PHY_CONTROL] = 0x1140;
        hw.phy.type = c.type;
        hw.phy.id = c.id;
        hw.phy.autoneg_wait_to_complete = c.wait ? 1 : 0;
        hw.mac.forced_speed_duplex = 0x08;
        const uint64_t before = NowUs();
        // The lower bound is taken on NowUs and the upper bound on VirtualUs, with 100 ms of
        // slack. A missing wait and one that runs on too long both fail.
        const uint64_t virtualBefore = VirtualUs();
        EXPECT_EQ(gemlo_phy_force_speed_duplex_m88(&hw), GEMLO_STATUS_SUCCESS) << c.name;
        EXPECT_GE(NowUs() - before, c.minUs) << c.name;
        EXPECT_LT(VirtualUs() - virtualBefore, c.minUs + 100'000) << c.name;
        std::vector<uint32_t> dsp;
        for (const PhyAccess& a : gPhy.writes()) {
            if (a.offset == 29 || a.offset == 30) {
                // Packs register and value into one number so that the sequence can be compared in
                // order: 0x1D to register 29, then 0xC1 and 0 to register 30.
                dsp.push_back(a.offset << 16 | a.value);
            }
        }
        const std::vector<uint32_t> dspReset = {29u << 16 | 0x1D, 30u << 16 | 0xC1, 30u << 16};
        EXPECT_EQ(dsp, c.dsp ? dspReset : std::vector<uint32_t>()) << c.name;
        EXPECT_EQ(gPhy.reg(20) == 0x0070, c.closing) << c.name;
        // Register 16's crossover bits cleared unless integrated, bit 11 set at the close.
        const uint16_t r16 =
            c.type == GEMLO_PHY_M88_INTEGRATED ? 0x0068 : (uint16_t)(0x0008 | (c.closing ? 0x0800 : 0));
        EXPECT_EQ(gPhy.reg(16), r16) << c.name;
        // The fake PHY keeps the reset bit as written, so finding it here proves that the settings
        // were committed by a software reset.
        EXPECT_NE(gPhy.reg(GEMLO_PHY_CONTROL) & GEMLO_MII_CR_RESET, 0) << c.name << ": committed";
    }
}

TEST_F(GemloCopperTest, PerKindSetups) {
    struct Case {
        const char* name;
        int32_t (*setup)(gemlo_hw*);
        uint32_t type;
        uint32_t id;
        uint32_t revision;
        uint8_t mdix;
        uint8_t noPolarityCorrection;
        // Only the registers listed are checked. For the first row register 16 is made of 0x0060
        // for automatic crossover, 0x0002 for polarity correction turned off and 0x0800, together
        // 0x0862. With mdix 2 the crossover part is 0x0020, and with 3 it is 0x0040.
        std::map<uint32_t, uint16_t> expected;  // registers afterwards
        uint32_t hwResets;
    } cases[] = {
        {"m88 revision 2 of 0x01410CC0",
         gemlo_copper_link_setup_m88,
         GEMLO_PHY_M88,
         0x01410CC0,
         2,
         0,
         1,
         {{16, 0x0862}, {20, 0x0870}},
         0},
        {"m88 revision 3 of another id, MDI-X",
         gemlo_copper_link_setup_m88,
         GEMLO_PHY_M88,
         0x01410C20,
         3,
         2,
         0,
         {{16, 0x0820}, {20, 0x0170}},
         0},
        {"m88 0x01410CB1: CRS dropped first, then 29/30",
         gemlo_copper_link_setup_m88,
         GEMLO_PHY_YQB,
         0x01410CB1,
         0,
         3,
         0,
         {{16, 0x0840}, {29, 0x0003}, {30, 0x0000}},
         0},
        {"m88 second generation, alternative mode",
         gemlo_copper_link_setup_m88_gen2,
         GEMLO_PHY_M88,
         0x01410EA0,
         0,
         3,
         0,
         {{16, 0x5840}, {9, 0x0000}},
         0},
        {"m88 second generation 0x01410C90",
         gemlo_copper_link_setup_m88_gen2,
         GEMLO_PHY_M88,
         0x01410C90,
         0,
         3,
         0,
         {{16, 0x5860}},
         0},
        {"yqp 1000 full only, MDI-X",
         gemlo_copper_link_setup_yqp,
         GEMLO_PHY_YQP_THIRD,
         0x02A80390,
         0,
         2,
         0,
         {{18, 0x2000}, {16, 0x0000}, {9, 0x0000}},
         1},
        {"gqo with its reset",
         gemlo_copper_link_setup_gqo,
         GEMLO_PHY_HUB_D,
         0x015403A0,
         0,
         0,
         0,
         {{22, 0x8C00}, {18, 0x1400}},
         1},
        {"gqo of type 11: no bit 15",
         gemlo_copper_link_setup_gqo,
         GEMLO_PHY_HUB_B,
         0x015403A0,
         0,
         2,
         0,
         {{22, 0x0C00}, {18, 0x1200}},
         0},
    };
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    for (const Case& c : cases) {
        gPhy = {};
        gPhy.registers[16] = 0x0080;  // SmartSpeed on, nothing else
        gPhy.registers[9] = 0x1000;   // manual master/slave
        gPhy.registers[18] = 0x1000;
        // The counter is global, so without this a reset in one case would be counted again in the
        // next.
        gHwResets = 0;
        hw.phy.type = c.type;
        hw.phy.id = c.id;
        hw.phy.revision = c.revision;
        hw.phy.mdix = c.mdix;
        hw.phy.disable_polarity_correction = c.noPolarityCorrection;
        hw.phy.ms_type = 3;  // automatic: register 9 bit 12 cleared where the kind applies it
        hw.phy.reset_disable = 0;
        hw.phy.autoneg_advertised = 0x20;
        hw.mac.autoneg = 1;
        EXPECT_EQ(c.setup(&hw), GEMLO_STATUS_SUCCESS) << c.name;
        for (const auto& [reg, value] : c.expected) {
            // Bit 0x0080 of register 16 is dropped from both sides, so whether a set-up leaves
            // SmartSpeed on or off is not judged here.
            EXPECT_EQ(gPhy.reg(reg) & ~(reg == 16 ? 0x0080 : 0), value & ~(reg == 16 ? 0x0080 : 0))
                << c.name << " register " << reg;
        }
        EXPECT_EQ(gHwResets, c.hwResets) << c.name;
        // Each set-up inhibited does nothing and succeeds.
        gPhy.log.clear();
        hw.phy.reset_disable = 1;
        EXPECT_EQ(c.setup(&hw), GEMLO_STATUS_SUCCESS) << c.name;
        // The log holds reads too, so an inhibited set-up may not even look at the PHY.
        EXPECT_TRUE(gPhy.log.empty()) << c.name;
    }
    // The 0x01410CB1 PHY's first write of register 16 is without bit 11, and committed.
    gPhy = {};
    hw.phy.reset_disable = 0;
    hw.phy.type = GEMLO_PHY_YQB;
    hw.phy.id = 0x01410CB1;
    hw.phy.mdix = 0;
    ASSERT_EQ(gemlo_copper_link_setup_m88(&hw), GEMLO_STATUS_SUCCESS);
    const std::vector<PhyAccess> writes = gPhy.writes();
    // Stops here when there are too few writes, since the next checks index the first three.
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ(writes[0], (PhyAccess{16, true, 0x0060}));
    EXPECT_EQ(writes[1].offset, GEMLO_PHY_CONTROL);
    // 0x0860 is the first value with 0x0800 added. The register 0 write between the two matters:
    // without it the first setting would not be committed before the bit is turned on.
    EXPECT_EQ(writes[2], (PhyAccess{16, true, 0x0860}));
    // A failing access ends the set-up with its status.
    gPhy = {};
    // Fails the second access. The log includes the failed one, so a size of 2 means that nothing
    // followed it.
    gPhy.failAt = {2};
    EXPECT_EQ(gemlo_copper_link_setup_m88(&hw), GEMLO_STATUS_PHY_ERROR);
    EXPECT_EQ(gPhy.log.size(), 2u);
}

TEST_F(GemloCopperTest, MasterSlaveSetting) {
    // Register 9 holds a manual-setting bit 0x1000 and a role bit 0x0800. 0x1800 is found as 1,
    // 0x1000 as 2, and a clear manual bit as 3. Starting from 0x1800 with request 2, the routine
    // records 1 and leaves 0x1000. Requests 0 and 7 record what was found and change nothing, and
    // 0x0A00 counts as 3 because its role bit means nothing without the manual bit.
    struct Case {
        uint16_t before;
        uint32_t request;
        uint32_t found;
        uint16_t after;
    } cases[] = {
        {0x0000, 1, 3, 0x1800}, {0x1800, 2, 1, 0x1000}, {0x1000, 3, 2, 0x0000},
        {0x1800, 0, 1, 0x1800}, {0x0A00, 7, 3, 0x0A00},
    };
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    for (const Case& c : cases) {
        gPhy.registers[9] = c.before;
        hw.phy.ms_type = c.request;
        EXPECT_EQ(gemlo_apply_master_slave_setting(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(hw.phy.original_ms_type, c.found) << std::hex << c.before;
        EXPECT_EQ(gPhy.reg(9), c.after) << std::hex << c.before << " " << c.request;
    }
}

TEST_F(GemloCopperTest, LowPowerLinkUpInD3) {
    // Turning it on sets 0x0004 in register 25 and clears 0x0080, SmartSpeed, in register 16, but
    // only for certain advertised sets: 1000 full alone causes no write. Turning it off clears
    // 0x0004 and then follows the SmartSpeed setting, where 1 sets the bit, 2 clears it and 0
    // leaves register 16 unwritten.
    struct Case {
        const char* name;
        bool active;
        uint16_t advertised;
        uint32_t smartSpeed;
        uint16_t reg25;
        uint16_t reg16;
        size_t writes;
    } cases[] = {
        {"on with 10/100 and 1000 full", true, 0x2F, 0, 0x0005, 0x0001, 2},
        {"on with 10 only", true, 0x03, 0, 0x0005, 0x0001, 2},
        {"on with 1000 full only: nothing", true, 0x20, 0, 0x0001, 0x0081, 0},
        {"off, SmartSpeed on", false, 0x20, 1, 0x0001, 0x0081, 2},
        {"off, SmartSpeed off", false, 0x20, 2, 0x0001, 0x0001, 2},
        {"off, SmartSpeed left", false, 0x20, 0, 0x0001, 0x0081, 1},
    };
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    for (const Case& c : cases) {
        gPhy = {};
        // Register 25 starts in the opposite state to the one asked for, so a routine that does
        // nothing can't pass the cases that expect a change.
        gPhy.registers[25] = c.active ? 0x0001 : 0x0005;
        gPhy.registers[16] = 0x0081;
        hw.phy.autoneg_advertised = c.advertised;
        hw.phy.smart_speed = c.smartSpeed;
        EXPECT_EQ(gemlo_set_d3_lplu_state_generic(&hw, c.active), GEMLO_STATUS_SUCCESS) << c.name;
        EXPECT_EQ(gPhy.reg(25), c.reg25) << c.name;
        EXPECT_EQ(gPhy.reg(16), c.reg16) << c.name;
        // The count tells a rewrite from no access: with SmartSpeed asked on, register 16 keeps
        // its value 0x0081 but is still written.
        EXPECT_EQ(gPhy.writes().size(), c.writes) << c.name;
    }
}

TEST_F(GemloCopperTest, DownshiftAndPolarityPerKind) {
    // A register number of 0 marks a kind without a downshift indication, for which the result has
    // to be 0 whatever the registers hold.
    struct Downshift {
        uint32_t type;
        uint32_t reg;
        uint16_t bit;
    } downshifts[] = {
        {GEMLO_PHY_M88, 17, 0x0020}, {GEMLO_PHY_GQGG, 17, 0x0020},           {GEMLO_PHY_YQB, 17, 0x0020},
        {GEMLO_PHY_YQH, 17, 0x0020}, {GEMLO_PHY_M88_INTEGRATED, 17, 0x0020}, {GEMLO_PHY_YQP_FIRST, 19, 0x8000},
        {GEMLO_PHY_YQP, 19, 0x8000}, {GEMLO_PHY_YQP_THIRD, 19, 0x8000},      {GEMLO_PHY_HUB_D, 0, 0},
    };
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    for (const Downshift& d : downshifts) {
        for (bool set : {false, true}) {
            gPhy = {};
            // Every bit except the tested one is set, for example 0xFFDF for bit 0x0020. A routine
            // looking at a neighbouring bit would then report a downshift in the clear case.
            gPhy.registers[17] = gPhy.registers[19] = (uint16_t)~d.bit;
            if (set && d.reg != 0) {
                // The reverse pattern, with the tested bit alone, so the set case can't pass by
                // way of another bit.
                gPhy.registers[d.reg] = d.bit;
            }
            hw.phy.type = d.type;
            // Starts at 1, so a result of 0 must have been written and is not just left over.
            hw.phy.speed_downgraded = 1;
            EXPECT_EQ(gemlo_check_downshift_generic(&hw), GEMLO_STATUS_SUCCESS);
            EXPECT_EQ(hw.phy.speed_downgraded, set && d.reg != 0 ? 1 : 0) << d.type << " " << set;
        }
    }
    // For yqp, register 17 chooses the source. 0xC000 means 1000, where only 0x0008 of register
    // 0xB4 counts, so 0xC002 with 0xB4 clear gives 0. At 0x8002 bit 1 of register 17 decides
    // instead. The two yqf rows have identical registers and differ only in the correction state,
    // which picks register 16 or 17.
    struct Polarity {
        const char* name;
        int32_t (*check)(gemlo_hw*);
        std::map<uint32_t, uint16_t> registers;
        uint8_t correctionState;
        uint32_t polarity;
    } polarities[] = {
        {"m88 17 bit 1", gemlo_check_polarity_m88, {{17, 0x0002}}, 0, 1},
        {"m88 normal", gemlo_check_polarity_m88, {{17, 0xFFFD}}, 0, 0},
        {"yqp at 1000: 0xB4", gemlo_check_polarity_yqp, {{17, 0xC000}, {0xB4, 0x0008}}, 0, 1},
        {"yqp at 1000: 0xB4 clear", gemlo_check_polarity_yqp, {{17, 0xC002}, {0xB4, 0x0000}}, 0, 0},
        {"yqp at 100: 17 bit 1", gemlo_check_polarity_yqp, {{17, 0x8002}, {0xB4, 0x0000}}, 0, 1},
        {"yqf with correction: 16 bit 8", gemlo_check_polarity_yqf, {{16, 0x0100}, {17, 0x0000}}, 1, 1},
        {"yqf without: 17 bit 5", gemlo_check_polarity_yqf, {{16, 0x0100}, {17, 0x0000}}, 0, 0},
        {"gqo 26 bit 10", gemlo_check_polarity_gqo, {{26, 0x0400}}, 0, 1},
    };
    for (const Polarity& p : polarities) {
        gPhy = {};
        gPhy.registers = p.registers;
        hw.phy.polarity_correction = p.correctionState;
        // 7 is not a value the checks expect, so a routine that forgets to store its result is
        // noticed.
        hw.phy.cable_polarity = 7;
        EXPECT_EQ(p.check(&hw), GEMLO_STATUS_SUCCESS) << p.name;
        EXPECT_EQ(hw.phy.cable_polarity, p.polarity) << p.name;
    }
}

TEST_F(GemloCopperTest, LinkPollWaitsAndFailures) {
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    // Starts true, so the false expected next must have been stored by the poll.
    bool link = true;
    // Without iterations: no link and no read.
    EXPECT_EQ(gemlo_phy_has_link_generic(&hw, 0, 10, &link), GEMLO_STATUS_SUCCESS);
    EXPECT_FALSE(link);
    EXPECT_TRUE(gPhy.log.empty());
    // Three rounds without link take 3 x 100,000 = 300,000 microseconds in the first case and 3 x
    // 10 = 30 in the second. The upper limits keep an extra round or a much coarser wait from
    // passing.
    struct Case {
        uint32_t interval;
        uint64_t minUs;
        uint64_t maxUs;
    } cases[] = {{100000, 300'000, 310'000}, {10, 30, 2'000}};
    for (const Case& c : cases) {
        gPhy = {};
        const uint64_t before = NowUs();
        const uint64_t virtualBefore = VirtualUs();
        EXPECT_EQ(gemlo_phy_has_link_generic(&hw, 3, c.interval, &link), GEMLO_STATUS_SUCCESS);
        EXPECT_FALSE(link);
        // Two reads in each of the three rounds. The MII link bit latches a past link loss until
        // it is read, so the second read is the one that tells the present state.
        EXPECT_EQ(gPhy.log.size(), 6u);
        EXPECT_GE(NowUs() - before, c.minUs) << c.interval;
        EXPECT_LT(VirtualUs() - virtualBefore, c.maxUs) << c.interval;
    }
    // A failed first read waits and reads again; a failed second read ends the poll.
    gPhy = {};
    gPhy.registers[1] = GEMLO_MII_SR_LINK_STATUS;
    gPhy.failAt = {1};
    EXPECT_EQ(gemlo_phy_has_link_generic(&hw, 3, 10, &link), GEMLO_STATUS_SUCCESS);
    EXPECT_TRUE(link);
    gPhy = {};
    gPhy.failAt = {2};
    EXPECT_EQ(gemlo_phy_has_link_generic(&hw, 3, 10, &link), GEMLO_STATUS_PHY_ERROR);
    // The autonegotiation wait gives up after 45 x 100 ms without failing.
    gPhy = {};
    const uint64_t before = NowUs();
    EXPECT_EQ(gemlo_wait_autoneg(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_GE(NowUs() - before, 4'500'000u);
    // 45 rounds with two status reads each make 90. Success is returned although negotiation never
    // finished, so the status can't be taken as a sign of a link.
    EXPECT_EQ(gPhy.log.size(), 90u);
}

TEST_F(GemloCopperTest, LinkStallWorkaroundOfThePlatformHubPhy) {
    // The stall needs both 0x8000 and 0x0400 with 0x0800 in register 17: 0x8C00 matches and 0x8800
    // does not. The added 0x3300 shows that other bits are ignored. The reads of registers 0 and
    // 17 are accesses 1 and 2, so failAt 3 and 4 name the two writes.
    struct Case {
        const char* name;
        uint32_t type;
        uint16_t control;
        uint16_t status17;
        std::vector<uint32_t> failAt;
        int32_t result;
        std::vector<PhyAccess> writes;
        uint64_t minUs;
    } cases[] = {
        {"another PHY type", GEMLO_PHY_M88, 0, 0x8C00, {}, 0, {}, 0},
        {"in loopback", GEMLO_PHY_YQH, 0x4000, 0x8C00, {}, 0, {}, 0},
        {"not the stalled pattern", GEMLO_PHY_YQH, 0, 0x8800, {}, 0, {}, 0},
        {"stalled",
         GEMLO_PHY_YQH,
         0,
         0x8C00 | 0x3300,
         {},
         0,
         {{0x6110, true, 0x0404}, {0x6110, true, 0x0400}},
         200'000},
        {"first write fails", GEMLO_PHY_YQH, 0, 0x8C00, {3}, GEMLO_STATUS_PHY_ERROR, {{0x6110, true, 0x0404}}, 200'000},
        {"second write's failure is ignored",
         GEMLO_PHY_YQH,
         0,
         0x8C00,
         {4},
         0,
         {{0x6110, true, 0x0404}, {0x6110, true, 0x0400}},
         200'000},
    };
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    for (const Case& c : cases) {
        gPhy = {};
        gPhy.registers[GEMLO_PHY_CONTROL] = c.control;
        gPhy.registers[17] = c.status17;
        gPhy.failAt = c.failAt;
        hw.phy.type = c.type;
        const uint64_t before = NowUs();
        EXPECT_EQ(gemlo_link_stall_workaround_yqh(&hw), c.result) << c.name;
        EXPECT_EQ(gPhy.writes(), c.writes) << c.name;
        // The 200 ms apply even when the first write fails, so the wait can't depend on that write
        // having succeeded.
        EXPECT_GE(NowUs() - before, c.minUs) << c.name;
        // For another PHY type the routine has to leave before its first read, not just before its
        // writes.
        if (c.type != GEMLO_PHY_YQH) {
            EXPECT_TRUE(gPhy.log.empty()) << c.name;
        }
    }
}

// Runs each routine once without faults to learn how many accesses it makes, then once per access
// with that one failing. A new access in a routine is therefore covered without a change to the
// table.
TEST_F(GemloCopperTest, EveryFailedAccessEndsTheRoutineWithItsStatus) {
    struct Case {
        const char* name;
        int32_t (*routine)(gemlo_hw*);
        uint32_t type;
        uint32_t id;
    } cases[] = {
        {"advertisement", gemlo_phy_setup_autoneg, GEMLO_PHY_M88, 0x01410CC0},
        {"autonegotiation restart", gemlo_copper_link_autoneg, GEMLO_PHY_M88, 0x01410CC0},
        {"m88 set-up", gemlo_copper_link_setup_m88, GEMLO_PHY_M88, 0x01410CC0},
        {"m88 set-up of 0x01410CB1", gemlo_copper_link_setup_m88, GEMLO_PHY_YQB, 0x01410CB1},
        {"second-generation m88 set-up", gemlo_copper_link_setup_m88_gen2, GEMLO_PHY_M88, 0x01410EA0},
        {"yqp set-up", gemlo_copper_link_setup_yqp, GEMLO_PHY_YQP_THIRD, 0x02A80390},
        {"gqo set-up", gemlo_copper_link_setup_gqo, GEMLO_PHY_HUB_D, 0x015403A0},
        {"forced m88", gemlo_phy_force_speed_duplex_m88, GEMLO_PHY_M88, 0x01410CC0},
        {"master/slave", gemlo_apply_master_slave_setting, GEMLO_PHY_M88, 0x01410CC0},
    };
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    for (const Case& c : cases) {
        hw.phy.type = c.type;
        hw.phy.id = c.id;
        hw.phy.revision = 2;
        hw.phy.autoneg_mask = 0x2F;
        hw.phy.autoneg_advertised = 0x20;
        // Without waiting, the forced m88 routine makes no link polls, and a poll can survive a
        // failed first read, as the link poll test shows. Such an access would break the rule
        // checked here.
        hw.phy.autoneg_wait_to_complete = 0;
        // An inhibited set-up succeeds without any access, which would leave nothing to fail.
        hw.phy.reset_disable = 0;
        hw.mac.autoneg = 1;
        hw.fc.current_mode = GEMLO_FC_FULL;
        gPhy = {};
        ASSERT_EQ(c.routine(&hw), GEMLO_STATUS_SUCCESS) << c.name;
        const size_t accesses = gPhy.log.size();
        // Guards the loop below, which would pass without testing anything if the count were zero.
        ASSERT_GT(accesses, 0u) << c.name;
        for (uint32_t n = 1; n <= accesses; ++n) {
            gPhy = {};
            gPhy.failAt = {n};
            // Set again before each run, because forcing a mode may change it and the next run
            // should take the same path as the counted one.
            hw.fc.current_mode = GEMLO_FC_FULL;
            EXPECT_EQ(c.routine(&hw), GEMLO_STATUS_PHY_ERROR) << c.name << ", access " << n;
            // The failed access is itself logged, so the size equals n exactly when the routine
            // stops there.
            EXPECT_EQ(gPhy.log.size(), n) << c.name << ": nothing after the failed access " << n;
        }
    }
}

// A whole copper bring-up against the simulated partner through MDIC.
class GemloCopperSimTest : public gemlotest::GemloTest {
protected:
    void StartCopper(nlohmann::json faults) {
        // The negotiation time is added to the caller's faults before Start, which takes them as
        // its specification. The argument is a copy, so the caller's object stays as it was.
        faults["autoneg_ms"] = 1500;
        ASSERT_NO_FATAL_FAILURE(Start({.faults = faults}));
        hw.phy.ops.read_reg = gemlo_read_phy_reg_mdic;
        hw.phy.ops.write_reg = gemlo_write_phy_reg_mdic;
        hw.phy.ops.force_speed_duplex = gemlo_phy_force_speed_duplex_gqo;
        hw.mac.ops.get_link_up_info = gemlo_get_speed_and_duplex_copper_generic;
        hw.phy.addr = 1;
        hw.phy.type = GEMLO_PHY_HUB_D;
        hw.phy.media_type = GEMLO_MEDIA_COPPER;
        hw.phy.autoneg_mask = 0x2F;
        hw.phy.autoneg_advertised = 0x2F;
        // Makes the set-up wait for the negotiation, so the tests can look at the link registers
        // as soon as the call returns.
        hw.phy.autoneg_wait_to_complete = 1;
        hw.mac.autoneg = 1;
        hw.fc.requested_mode = hw.fc.current_mode = GEMLO_FC_FULL;
    }
};

TEST_F(GemloCopperSimTest, LinkComesUpAfterTheNegotiation) {
    // The partner knobs at 0 give 1000 full with both pause bits, as in the first row. 0x04
    // restricts the partner to 100 half, where no pause is enabled. Against a partner with
    // asymmetric pause only, the local full setting resolves to receiving pause frames, so RFCE is
    // set without TFCE.
    struct Case {
        const char* name;
        int64_t speeds;
        int64_t pause;
        uint32_t status;  // link bits of the device status
        uint32_t ctrlPause;
    } cases[] = {
        {"1000 full, both pause bits", 0, 0, GEMLO_STATUS_LU | GEMLO_STATUS_FD | GEMLO_STATUS_SPEED_1000,
         GEMLO_CTRL_RFCE | GEMLO_CTRL_TFCE},
        {"100 half only: no pause", 0x04, 0, GEMLO_STATUS_LU | GEMLO_STATUS_SPEED_100, 0},
        {"partner asymmetric only", 0, 3, GEMLO_STATUS_LU | GEMLO_STATUS_FD | GEMLO_STATUS_SPEED_1000, GEMLO_CTRL_RFCE},
    };
    ASSERT_NO_FATAL_FAILURE(StartCopper({}));
    for (const Case& c : cases) {
        SetKnob("partner_speeds", c.speeds);
        SetKnob("partner_pause", c.pause);
        // The previous case may have left a lower resolved mode here, and the next negotiation
        // would then advertise less than full pause.
        hw.fc.current_mode = GEMLO_FC_FULL;
        const uint64_t before = NowUs();
        const uint64_t virtualBefore = VirtualUs();
        EXPECT_EQ(gemlo_setup_copper_link_generic(&hw), GEMLO_STATUS_SUCCESS) << c.name;
        EXPECT_GE(NowUs() - before, 1'500'000u) << c.name;
        // Together with the 1.5 s minimum this leaves 200 ms for noticing the finished negotiation
        // and the link, far less than the full 4.5 s autonegotiation wait.
        EXPECT_LT(VirtualUs() - virtualBefore, 1'700'000u) << c.name;
        // The mask 0xC3 covers link up, full duplex and the speed bits, so a wrong speed or duplex
        // fails as well as a missing link.
        EXPECT_EQ(Reg(GEMLO_STATUS) & 0xC3u, c.status) << c.name;
        EXPECT_EQ(Reg(GEMLO_CTRL) & (GEMLO_CTRL_RFCE | GEMLO_CTRL_TFCE), c.ctrlPause) << c.name;
    }
}

TEST_F(GemloCopperSimTest, NoPartnerAndForcedModes) {
    ASSERT_NO_FATAL_FAILURE(StartCopper({{"partner_absent", 1}}));
    EXPECT_EQ(gemlo_setup_copper_link_generic(&hw), GEMLO_STATUS_SUCCESS);  // "Unable to establish link"
    EXPECT_EQ(Reg(GEMLO_STATUS) & GEMLO_STATUS_LU, 0u);
    // Stays raised without a link, so the link is still marked as needing a check.
    EXPECT_EQ(hw.mac.get_link_status, 1);
    // Forced 100 full against a partner forced the same way.
    SetKnob("partner_absent", 0);
    // The knob uses the same bits as forced_speed_duplex, where 0x08 is 100 full. Nothing is
    // negotiated in this mode, so both sides have to be given the same setting.
    SetKnob("partner_forced", 0x08);
    hw.mac.autoneg = 0;
    hw.mac.forced_speed_duplex = 0x08;
    EXPECT_EQ(gemlo_setup_copper_link_generic(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(GEMLO_STATUS) & 0xC3u, GEMLO_STATUS_LU | GEMLO_STATUS_FD | GEMLO_STATUS_SPEED_100);
    // Flow control was requested as full at the start, but forcing the speed turns it off, so
    // neither pause bit may remain.
    EXPECT_EQ(Reg(GEMLO_CTRL) & (GEMLO_CTRL_RFCE | GEMLO_CTRL_TFCE), 0u);
}

}  // namespace
