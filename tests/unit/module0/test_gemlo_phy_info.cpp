// PHY resets (through register 0, the MAC's reset line, the DSP), power up and down, the cable
// length of each PHY kind (with the page register put back on every road out), the PHY
// information readers and the yqp third revision's script.
#include <gtest/gtest.h>

#include "shared/gemlo_gqm.h"
#include "shared/gemlo_link.h"
#include "shared/gemlo_mac.h"
#include "shared/gemlo_phy.h"
#include "shared/gemlo_registers.h"
#include "test_gemlo_fixture.h"
#include "test_gemlo_link_fixture.h"

namespace {

using gemlotest::FunctionSpec;
using namespace gemlolinktest;

// File-scope because the operation slots take plain function pointers, which cannot carry test
// state. StartWithFakes zeroes both counters and puts the status back to success, so a count
// covers one start only.
uint32_t gAcquires = 0;
uint32_t gReleases = 0;
int32_t gAcquireStatus = GEMLO_STATUS_SUCCESS;
// The attempt is counted before the status is returned, so a refused lock raises gAcquires too,
// while gReleases moves only when the code under test gives the lock back.
int32_t _CountedAcquire(gemlo_hw*) {
    ++gAcquires;
    return gAcquireStatus;
}
void _CountedRelease(gemlo_hw*) { ++gReleases; }

class GemloPhyInfoTest : public gemlotest::GemloTest {
protected:
    // Replaces the PHY access with fakes but keeps the generic reset-block check and
    // configuration-done wait real, so a reset still obeys the phy_reset_blocked knob and takes
    // its real time. The slot assignments come after UseFakes so that they are the ones left in
    // force.
    void StartWithFakes(const FunctionSpec& spec = {}) {
        ASSERT_NO_FATAL_FAILURE(Start(spec));
        UseFakes(hw);
        hw.phy.ops.acquire = _CountedAcquire;
        hw.phy.ops.release = _CountedRelease;
        hw.phy.ops.get_cfg_done = gemlo_get_cfg_done_generic;
        hw.phy.ops.check_reset_block = gemlo_check_reset_block_generic;
        gAcquires = gReleases = 0;
        gAcquireStatus = GEMLO_STATUS_SUCCESS;
        ctrlWrites_.clear();
        // Records the values written to the control register in order and lets each write go on to
        // the simulated device. The order matters to the reset test, which expects the bit to rise
        // and then fall.
        hooks().write = [this](uint32_t offset, uint32_t value) {
            if (offset == GEMLO_CTRL) {
                ctrlWrites_.push_back(value);
            }
            return false;  // the simulated function takes it as well
        };
    }
    std::vector<uint32_t> ctrlWrites_;
};

TEST_F(GemloPhyInfoTest, ResetThroughTheMacControlRegister) {
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    hw.phy.reset_delay_us = 100;
    // Read before the reset so that both expected writes derive from it: first the same value with
    // the PHY reset bit added, then the value exactly as found. No other control bit may change on
    // the way.
    const uint32_t ctrl = Reg(GEMLO_CTRL);
    uint64_t before = NowUs();
    EXPECT_EQ(gemlo_phy_hw_reset_generic(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(ctrlWrites_, (std::vector<uint32_t>{ctrl | GEMLO_CTRL_PHY_RST, ctrl}));
    // The 100 is the reset_delay_us set above, so the least time is 100 + 150 + 10,000 = 10,250
    // microseconds. Only a lower bound is checked, as the clock may run further.
    EXPECT_GE(NowUs() - before, 100u + 150u + 10'000u);  // hold, settle, configuration done
    EXPECT_EQ(gAcquires, 1u);
    EXPECT_EQ(gReleases, 1u);
    EXPECT_TRUE(gPhy.log.empty());
    // Blocked by manageability: success without a write and without the lock.
    SetKnob("phy_reset_blocked", 1);
    // The two writes of the first reset are still recorded here; without clearing them the check
    // for an untouched register could not pass.
    ctrlWrites_.clear();
    EXPECT_EQ(gemlo_phy_hw_reset_generic(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_TRUE(ctrlWrites_.empty());
    // Still 1 from the first reset, which shows that the block is looked at before the lock is
    // requested.
    EXPECT_EQ(gAcquires, 1u);
    SetKnob("phy_reset_blocked", 0);
    // The lock refused: its status, nothing written.
    gAcquireStatus = GEMLO_STATUS_SYNC_TIMEOUT;
    EXPECT_EQ(gemlo_phy_hw_reset_generic(&hw), GEMLO_STATUS_SYNC_TIMEOUT);
    // The list was last cleared before the blocked reset, so this covers both the blocked and the
    // refused attempt.
    EXPECT_TRUE(ctrlWrites_.empty());
    gAcquireStatus = GEMLO_STATUS_SUCCESS;
    // A special device with the 0x01410CD0 PHY gets register 24 set after the reset.
    hw.mac.special_device = 1;
    // Both the special_device flag and this identifier are set before the reset. The fake PHY has
    // not been cleared since the start, so the single expected write also proves that the earlier
    // resets wrote no PHY register.
    hw.phy.id = 0x01410CD0;
    EXPECT_EQ(gemlo_phy_hw_reset_generic(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(gPhy.writes(), (std::vector<PhyAccess>{{24, true, 0x4104}}));
}

TEST_F(GemloPhyInfoTest, GqagWaitsForThePhyAfterItsReset) {
    struct Case {
        uint32_t readyAfter;  // reads of 0x0E14 before bit 8 shows (0: never)
        uint32_t reads;       // reads of 0x0E14 in all
        // The least time in microseconds. With readyAfter 3, read 1 comes before the reset, reads
        // 2 and 3 fail and read 4 succeeds, leaving two waits of 1: 100 + 2 + 150. When the bit
        // never shows, all 10,000 polls wait. The 100 is expected even though reset_delay_us is 0
        // here.
        uint64_t minUs;
    } cases[] = {{3, 4, 100 + 2 + 150}, {0, 1 + 10000, 100 + 10000 + 150}};
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    hw.mac.type = GEMLO_MAC_GQAG;
    hw.phy.reset_delay_us = 0;
    // Takes the configuration-done wait out of the path, so the time measured comes from the reset
    // and its polling alone.
    hw.phy.ops.get_cfg_done = gemlo_null_ops_generic;
    for (const Case& c : cases) {
        uint32_t reads = 0;
        // Answers only offset 0x0E14 and counts its reads; returning false leaves other offsets to
        // the simulated device. It is installed anew for each case, with the counter starting at
        // 0.
        hooks().read = [&](uint32_t offset, uint32_t* value) {
            if (offset != 0x0E14) {
                return false;
            }
            ++reads;
            // The first read is the one before the reset.
            *value = c.readyAfter != 0 && reads > c.readyAfter ? 0x100 : 0;
            return true;
        };
        const uint64_t before = NowUs();
        EXPECT_EQ(gemlo_phy_hw_reset_generic(&hw), GEMLO_STATUS_SUCCESS);  // running out is no failure
        EXPECT_EQ(reads, c.reads) << c.readyAfter;
        EXPECT_GE(NowUs() - before, c.minUs) << c.readyAfter;
    }
}

TEST_F(GemloPhyInfoTest, SoftwareAndDspResetsAndPower) {
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    // The reset has to keep the other bits of the register: 0x1140 with bit 15 added is 0x9140.
    gPhy.registers[GEMLO_PHY_CONTROL] = 0x1140;
    EXPECT_EQ(gemlo_phy_sw_reset_generic(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(gPhy.writes(), (std::vector<PhyAccess>{{0, true, 0x9140}}));
    gPhy = {};
    // failAt holds access numbers counted from 1 since gPhy was last cleared. Access 1 is the read
    // of register 0 and access 2 the write, so here the write fails and its status must come back.
    gPhy.failAt = {2};
    EXPECT_EQ(gemlo_phy_sw_reset_generic(&hw), GEMLO_STATUS_PHY_ERROR);
    // The DSP reset: 0x00C1 then 0; a failed first write stops it.
    gPhy = {};
    EXPECT_EQ(gemlo_phy_reset_dsp_generic(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(gPhy.writes(), (std::vector<PhyAccess>{{30, true, 0x00C1}, {30, true, 0x0000}}));
    gPhy = {};
    gPhy.failAt = {1};
    EXPECT_EQ(gemlo_phy_reset_dsp_generic(&hw), GEMLO_STATUS_PHY_ERROR);
    // One logged access means that the second write, the one that ends the DSP reset, was not
    // tried after the first failed.
    EXPECT_EQ(gPhy.log.size(), 1u);
    // Power: bit 11 of register 0; a failed read leaves 0 and the write still goes.
    gPhy = {};
    // 0x1940 is 0x1140 with bit 11 (0x0800) set, so powering up must give 0x1140 and powering down
    // must give 0x1940 again.
    gPhy.registers[GEMLO_PHY_CONTROL] = 0x1940;
    uint64_t before = NowUs();
    gemlo_copper_phy_power_up(&hw);
    EXPECT_EQ(gPhy.reg(GEMLO_PHY_CONTROL), 0x1140);
    EXPECT_GE(NowUs() - before, 300u);
    before = NowUs();
    gemlo_copper_phy_power_down(&hw);
    EXPECT_EQ(gPhy.reg(GEMLO_PHY_CONTROL), 0x1940);
    EXPECT_GE(NowUs() - before, 1000u);
    // The log still holds the accesses of the two calls above, so size plus one names the next
    // access, which is the read in the power-down. Its value then counts as 0, and 0 with bit 11
    // added gives the 0x0800 expected below.
    gPhy.failAt = {(uint32_t)gPhy.log.size() + 1};
    gemlo_copper_phy_power_down(&hw);
    EXPECT_EQ(gPhy.reg(GEMLO_PHY_CONTROL), 0x0800);
}

TEST_F(GemloPhyInfoTest, CableLengthOfTheM88Table) {
    // The length is the midpoint of the two bounds, rounded down: index 5 gives (140 + 255) / 2 =
    // 197. Indexes 6 and 7 are refused and must leave the preset 1, 2 and 3 untouched.
    struct Case {
        uint16_t index;
        int32_t status;
        uint16_t min, max, length;
    } cases[] = {
        {0, 0, 0, 50, 25},
        {1, 0, 50, 80, 65},
        {3, 0, 110, 140, 125},
        {4, 0, 140, 140, 140},
        {5, 0, 140, 255, 197},
        {6, GEMLO_STATUS_PHY_ERROR, 1, 2, 3},
        {7, GEMLO_STATUS_PHY_ERROR, 1, 2, 3},
    };
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    for (const Case& c : cases) {
        // 0xFC7F sets every bit except 7 to 9, where the index goes, so a reader that masks too
        // widely would pick up a wrong index. Index 3 gives 0xFDFF.
        gPhy.registers[17] = (uint16_t)(0xFC7F | c.index << 7);
        hw.phy.cable_length_min = 1;
        hw.phy.cable_length_max = 2;
        hw.phy.cable_length = 3;
        EXPECT_EQ(gemlo_get_cable_length_m88(&hw), c.status) << c.index;
        EXPECT_EQ(hw.phy.cable_length_min, c.min) << c.index;
        EXPECT_EQ(hw.phy.cable_length_max, c.max) << c.index;
        EXPECT_EQ(hw.phy.cable_length, c.length) << c.index;
    }
}

TEST_F(GemloPhyInfoTest, CableLengthOfTheSecondGenerationM88) {
    struct Case {
        const char* name;
        uint32_t id;
        std::map<uint32_t, uint16_t> registers;  // with the page already as the PHY shows it
        int32_t status;
        // Each case presets the length to 9, so a 9 here means that the call left the field alone,
        // whether it succeeded or failed.
        uint16_t length;
        // Where a page is selected, register 22 is written twice: once for the page and once to
        // restore the 3 it held. The 0x01410C00 rows carry the page in the offset itself (0x70011)
        // and so write nothing.
        std::vector<uint32_t> writes;  // the offsets written
    } cases[] = {
        {"0x01410C00 in metres", 0x01410C00, {{0x70011, 37}, {0x70015, 0x0400}}, 0, 37, {}},
        {"0x01410C00 in centimetres", 0x01410C00, {{0x70011, 4200}, {0x70015, 0}}, 0, 42, {}},
        {"0x01410C90 index 2 on page 5", 0x01410C90, {{22, 3}, {26, 2 << 7}}, 0, 95, {22, 22}},
        {"0x01410DD0 on page 7", 0x01410DD0, {{22, 3}, {17, 3100}, {21, 0}}, 0, 31, {22, 22}},
        {"0x67C9DC00: nothing", GEMLO_PHY_ID_2P5G, {}, 0, 9, {}},
        {"another identifier", 0x01410CC0, {}, GEMLO_STATUS_PHY_ERROR, 9, {}},
        {"0x01410C90 index 6: -2, the page put back",
         0x01410C90,
         {{22, 3}, {26, 6 << 7}},
         GEMLO_STATUS_PHY_ERROR,
         9,
         {22, 22}},
    };
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    // The length register is 16 plus this address, hence 17 (0x11) in the rows above. Bit 0x0400
    // of register 21 marks metres; with it clear the value is in centimetres, so 3100 becomes 31.
    hw.phy.addr = 1;
    for (const Case& c : cases) {
        gPhy = {};
        gPhy.registers = c.registers;
        hw.phy.id = c.id;
        hw.phy.cable_length = 9;
        EXPECT_EQ(gemlo_get_cable_length_m88_gen2(&hw), c.status) << c.name;
        EXPECT_EQ(hw.phy.cable_length, c.length) << c.name;
        std::vector<uint32_t> writes;
        for (const PhyAccess& a : gPhy.writes()) {
            writes.push_back(a.offset);
        }
        EXPECT_EQ(writes, c.writes) << c.name;
        // Rows without writes never set up register 22, so there is no earlier page to compare
        // with.
        if (!c.writes.empty()) {
            EXPECT_EQ(gPhy.reg(22), 3) << c.name << ": the page register as it was";
        }
    }
}

TEST_F(GemloPhyInfoTest, FailedPagedCableReadRestoresThePage) {
    // Each access of the paged reads failing in turn: the page register ends as it was
    // whenever the page was changed, and the failure is what comes back.
    struct Case {
        uint32_t id;
        // The first PHY needs one read on its page, register 26, and the second needs two,
        // registers 16 and 21. That makes three and four accesses before the restoring write.
        uint32_t accesses;  // 1 read 22, 2 write 22, 3.. the page's reads
    } cases[] = {{0x01410C90, 3}, {0x01410DC0, 4}};
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    hw.phy.addr = 0;
    for (const Case& c : cases) {
        for (uint32_t n = 1; n <= c.accesses; ++n) {
            gPhy = {};
            // The contents are valid for both PHYs, so an error can only come from the access made
            // to fail.
            gPhy.registers = {{22, 3}, {26, 1 << 7}, {16, 12}, {21, 0x0400}};
            // Only access n fails, so the restoring write that follows it still gets through.
            gPhy.failAt = {n};
            hw.phy.id = c.id;
            EXPECT_EQ(gemlo_get_cable_length_m88_gen2(&hw), GEMLO_STATUS_PHY_ERROR) << c.id << " access " << n;
            // This starts at 2, the page write itself: even when that write reports failure, the
            // old page must be written back. With n at 1 the old page was never learnt, so there
            // is nothing to restore.
            if (n >= 2) {
                ASSERT_FALSE(gPhy.writes().empty());
                EXPECT_EQ(gPhy.writes().back(), (PhyAccess{22, true, 3})) << c.id << " access " << n;
            } else {
                EXPECT_TRUE(gPhy.writes().empty()) << "the page was never changed";
            }
        }
    }
}

// The first two rows hold the same gains in opposite order and must agree, so the result does not
// depend on which register holds which gain. A gain of 0 or 113 in a single register fails the
// whole reading, and the preset 1, 2 and 3 stay. The length is again the rounded-down midpoint: (0
// + 21) / 2 = 10.
TEST_F(GemloPhyInfoTest, CableLengthFromTheYqpGains) {
    struct Case {
        uint16_t gains[4];
        int32_t status;
        uint16_t min, max, length;
    } cases[] = {
        {{8, 9, 10, 11}, 0, 0, 21, 10},
        {{11, 10, 9, 8}, 0, 0, 21, 10},
        {{20, 20, 20, 20}, 0, 0, 21, 10},
        {{80, 81, 82, 83}, 0, 54, 84, 69},
        {{8, 0, 10, 11}, GEMLO_STATUS_PHY_ERROR, 1, 2, 3},
        {{8, 9, 113, 11}, GEMLO_STATUS_PHY_ERROR, 1, 2, 3},
    };
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    const uint32_t registers[] = {0x11B1, 0x12B1, 0x14B1, 0x18B1};
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i) {
            // The gain sits in bits 9 to 15. The nine bits below are all set to show that the
            // reader ignores them.
            gPhy.registers[registers[i]] = (uint16_t)(c.gains[i] << 9 | 0x1FF);
        }
        hw.phy.cable_length_min = 1;
        hw.phy.cable_length_max = 2;
        hw.phy.cable_length = 3;
        EXPECT_EQ(gemlo_get_cable_length_yqp_2(&hw), c.status) << c.gains[0];
        EXPECT_EQ(hw.phy.cable_length_min, c.min) << c.gains[0] << " " << c.gains[1];
        EXPECT_EQ(hw.phy.cable_length_max, c.max) << c.gains[0];
        EXPECT_EQ(hw.phy.cable_length, c.length) << c.gains[0];
    }
    // gqo: register 31 bits 2-9, 255 meaning none.
    gPhy.registers[31] = 57 << 2 | 0x8003;
    // 0x8003 sets bits on both sides of the length field, and they must not leak into the 57.
    EXPECT_EQ(gemlo_get_cable_length_gqo(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.phy.cable_length, 57);
    gPhy.registers[31] = 255 << 2;
    EXPECT_EQ(gemlo_get_cable_length_gqo(&hw), GEMLO_STATUS_PHY_ERROR);
    // The 57 is left from the reading before: a refused value must not overwrite the last good
    // one.
    EXPECT_EQ(hw.phy.cable_length, 57);
}

TEST_F(GemloPhyInfoTest, PhyInformationPerKind) {
    struct Case {
        const char* name;
        int32_t (*info)(gemlo_hw*);
        int32_t (*cable)(gemlo_hw*);
        // The information readers accept copper only; the fibre row has its link bit set, so the
        // media type alone causes the refusal.
        uint32_t media;
        std::map<uint32_t, uint16_t> registers;
        // On failure the fields found so far stay filled. In the row with gains out of range,
        // polarity, correction and crossover are already stored, while the length and both
        // receiver states keep the preset 7.
        int32_t status;
        uint32_t polarity;
        uint8_t correction;
        uint8_t mdix;
        // 255 is the answer when the link is not at 1000, where no length is measured. In the
        // first row bits 7 to 9 of register 17 hold index 1, which the m88 table turns into 65.
        uint16_t length;
        // Taken from register 10 at 1000 only: 0x2000 is the local receiver and 0x1000 the remote
        // one, so 0x3000 gives 1 and 1. At other speeds both read 255.
        uint32_t localRx, remoteRx;
    } cases[] = {
        {"m88 at 1000",
         gemlo_get_phy_info_m88,
         gemlo_get_cable_length_m88,
         GEMLO_MEDIA_COPPER,
         {{1, 0x0004}, {16, 0x0002}, {17, 0x8000 | 0x0040 | 0x0002 | 1 << 7}, {10, 0x2000}},
         0,
         1,
         1,
         1,
         65,
         1,
         0},
        {"m88 at 100",
         gemlo_get_phy_info_m88,
         gemlo_get_cable_length_m88,
         GEMLO_MEDIA_COPPER,
         {{1, 0x0004}, {17, 0x4000}},
         0,
         0,
         0,
         0,
         255,
         255,
         255},
        {"m88 on fibre",
         gemlo_get_phy_info_m88,
         gemlo_get_cable_length_m88,
         GEMLO_MEDIA_FIBER,
         {{1, 0x0004}},
         GEMLO_STATUS_CONFIG_ERROR,
         7,
         7,
         7,
         7,
         7,
         7},
        {"m88 without link",
         gemlo_get_phy_info_m88,
         gemlo_get_cable_length_m88,
         GEMLO_MEDIA_COPPER,
         {},
         GEMLO_STATUS_CONFIG_ERROR,
         7,
         7,
         7,
         7,
         7,
         7},
        {"yqp at 100",
         gemlo_get_phy_info_yqp,
         gemlo_get_cable_length_yqp_2,
         GEMLO_MEDIA_COPPER,
         {{1, 0x0004}, {17, 0x8800}},
         0,
         0,
         1,
         1,
         255,
         255,
         255},
        {"yqp at 1000",
         gemlo_get_phy_info_yqp,
         gemlo_get_cable_length_yqp_2,
         GEMLO_MEDIA_COPPER,
         {{1, 0x0004},
          {17, 0xC000},
          {0xB4, 0x0008},
          {0x11B1, 8 << 9},
          {0x12B1, 9 << 9},
          {0x14B1, 10 << 9},
          {0x18B1, 11 << 9},
          {10, 0x3000}},
         0,
         1,
         1,
         0,
         10,
         1,
         1},
        {"yqp at 1000, gains out of range",
         gemlo_get_phy_info_yqp,
         gemlo_get_cable_length_yqp_2,
         GEMLO_MEDIA_COPPER,
         {{1, 0x0004}, {17, 0xC000}},
         GEMLO_STATUS_PHY_ERROR,
         0,
         1,
         0,
         7,
         7,
         7},
        {"gqo at 1000",
         gemlo_get_phy_info_gqo,
         gemlo_get_cable_length_gqo,
         GEMLO_MEDIA_COPPER,
         {{1, 0x0004}, {26, 0x0E00}, {31, 20 << 2}, {10, 0x1000}},
         0,
         1,
         1,
         1,
         20,
         0,
         1},
        {"yqf, correction off: polarity from 17",
         gemlo_get_phy_info_yqf,
         gemlo_get_cable_length_gqo,
         GEMLO_MEDIA_COPPER,
         {{1, 0x0004}, {17, 0x0030}, {28, 0x0020}},
         0,
         1,
         0,
         1,
         255,
         255,
         255},
        {"yqf, correction on: polarity from 16",
         gemlo_get_phy_info_yqf,
         gemlo_get_cable_length_gqo,
         GEMLO_MEDIA_COPPER,
         {{1, 0x0004}, {16, 0x0100}, {17, 0x0000}},
         0,
         1,
         1,
         0,
         255,
         255,
         255},
    };
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    for (const Case& c : cases) {
        gPhy = {};
        gPhy.registers = c.registers;
        hw.phy.media_type = c.media;
        hw.phy.ops.get_cable_length = c.cable;
        // 7 is a value that no row expects from a completed reading, so finding it afterwards
        // proves that the field was never written.
        hw.phy.cable_polarity = hw.phy.local_rx = hw.phy.remote_rx = 7;
        hw.phy.polarity_correction = hw.phy.is_mdix = 7;
        hw.phy.cable_length = 7;
        EXPECT_EQ(c.info(&hw), c.status) << c.name;
        EXPECT_EQ(hw.phy.cable_polarity, c.polarity) << c.name;
        EXPECT_EQ(hw.phy.polarity_correction, c.correction) << c.name;
        EXPECT_EQ(hw.phy.is_mdix, c.mdix) << c.name;
        EXPECT_EQ(hw.phy.cable_length, c.length) << c.name;
        EXPECT_EQ(hw.phy.local_rx, c.localRx) << c.name;
        EXPECT_EQ(hw.phy.remote_rx, c.remoteRx) << c.name;
        // Fibre is refused before any PHY access. The row without link is copper and is left out
        // here, since register 1 has to be read to learn that the link is down.
        if (c.media != GEMLO_MEDIA_COPPER) {
            EXPECT_TRUE(gPhy.log.empty()) << c.name;
        }
    }
}

TEST_F(GemloPhyInfoTest, YqpThirdRevisionScriptIgnoresItsStatuses) {
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    // Makes each of the 32 accesses fail, so a script that stopped at the first error would leave
    // a log of one entry.
    for (uint32_t n = 1; n <= 32; ++n) {
        gPhy.failAt.push_back(n);
    }
    EXPECT_EQ(gemlo_phy_init_script_yqp3(&hw), GEMLO_STATUS_SUCCESS);
    const std::vector<PhyAccess>& log = gPhy.log;
    // An assertion rather than an expectation, because the indexes below, up to 31, would run past
    // the end of a shorter log.
    ASSERT_EQ(log.size(), 32u);
    EXPECT_EQ(log[0], (PhyAccess{0x2F5B, true, 0x9018}));
    EXPECT_EQ(log[10], (PhyAccess{0x0000, true, 0x0140}));
    EXPECT_EQ(log[23], (PhyAccess{0x1895, true, 0x0003}));
    EXPECT_EQ(log[31], (PhyAccess{0x0000, true, 0x1340}));
}

TEST_F(GemloPhyInfoTest, GqmConfigurationDoneRunsTheScriptWithoutAValidNvm) {
    // The script needs both conditions: bit 0x0100 of the register clear and a PHY of the third
    // revision. Each of the last two rows breaks just one of them and expects no write at all.
    struct Case {
        uint32_t eecd;
        uint32_t type;
        size_t writes;
    } cases[] = {{0x0000, GEMLO_PHY_YQP_THIRD, 32}, {0x0100, GEMLO_PHY_YQP_THIRD, 0}, {0x0000, GEMLO_PHY_YQP, 0}};
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    uint32_t eecd = 0;
    // The hook refers to the local eecd, so the loop changes what the register reads as by
    // assigning the variable, without installing a new hook.
    hooks().read = [&](uint32_t offset, uint32_t* value) {
        if (offset == GEMLO_EECD) {
            *value = eecd;
            return true;
        }
        return false;
    };
    for (const Case& c : cases) {
        gPhy = {};
        eecd = c.eecd;
        hw.phy.type = c.type;
        EXPECT_EQ(gemlo_get_cfg_done_gqm(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(gPhy.writes().size(), c.writes) << std::hex << c.eecd << " " << c.type;
    }
}

// On the simulated wire: a PHY reset through the MAC and cable lengths the PHYs report.
TEST_F(GemloPhyInfoTest, SimulatedPhysReportTheirCable) {
    // The simulated PHY turns metres into register contents and the code under test turns them
    // back into a range: 120 falls within 110 to 140, 30 within 0 to 50, and 5 within 0 to 20.
    struct Case {
        uint32_t phyId;
        int32_t (*cable)(gemlo_hw*);
        int32_t (*read)(gemlo_hw*, uint32_t, uint16_t*);
        int32_t (*write)(gemlo_hw*, uint32_t, uint16_t);
        int64_t metres;
        uint16_t min, max;
    } cases[] = {
        {0x01410C90, gemlo_get_cable_length_m88_gen2, gemlo_read_phy_reg_mdic, gemlo_write_phy_reg_mdic, 120, 110, 140},
        {0x01410CC0, gemlo_get_cable_length_m88, gemlo_read_phy_reg_mdic, gemlo_write_phy_reg_mdic, 30, 0, 50},
        {0x02A80390, gemlo_get_cable_length_yqp_2, gemlo_yqp_read_phy_reg, gemlo_yqp_write_phy_reg, 5, 0, 20},
    };
    for (const Case& c : cases) {
        // The PHY kind and cable are fixed when the simulated function starts, so each case starts
        // its own and stops it at the end of the round.
        ASSERT_NO_FATAL_FAILURE(StartWithFakes({.faults = {{"phy_id", c.phyId}, {"cable_metres", c.metres}}}));
        // Puts real register access in place of the fakes, so that reads and writes reach the
        // simulated PHY instead of gPhy. This has to follow StartWithFakes, which installs the
        // fakes again in every round.
        hw.phy.ops.read_reg = c.read;
        hw.phy.ops.write_reg = c.write;
        hw.phy.addr = 1;
        hw.phy.id = c.phyId;
        EXPECT_EQ(c.cable(&hw), GEMLO_STATUS_SUCCESS) << std::hex << c.phyId;
        EXPECT_EQ(hw.phy.cable_length_min, c.min) << std::hex << c.phyId;
        EXPECT_EQ(hw.phy.cable_length_max, c.max) << std::hex << c.phyId;
        if (c.cable == gemlo_get_cable_length_m88_gen2) {
            EXPECT_EQ(model().phy()->page(), 0u) << "the page register put back";
        }
        // The MAC's reset line puts the PHY back to its power-on registers.
        uint16_t control = 0;
        // 0x1940 differs from the power-on 0x1140 in bit 11, so reading 0x1140 after the reset
        // shows that the reset line really reached the PHY.
        ASSERT_EQ(c.write(&hw, GEMLO_PHY_CONTROL, 0x1940), GEMLO_STATUS_SUCCESS);
        hw.phy.ops.get_cfg_done = gemlo_get_cfg_done_generic;
        EXPECT_EQ(gemlo_phy_hw_reset_generic(&hw), GEMLO_STATUS_SUCCESS);
        ASSERT_EQ(c.read(&hw, GEMLO_PHY_CONTROL, &control), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(control, 0x1140) << std::hex << c.phyId;
        Stop();
    }
}

}  // namespace
