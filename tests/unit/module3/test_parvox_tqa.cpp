// The tqa generation on simulated functions: resets by revision, link modes, receive-address
// pools, the VLAN filter and pool tables, packet buffers and the MAC link check.
#include "shared/parvox_api.h"
#include "shared/parvox_registers.h"
#include "shared/parvox_tqa.h"
#include "shared/parvox_tqb.h"
#include "test_parvox_fixture.h"

namespace parvoxtest {
namespace {

// Drives the tqa functions against simulated registers: a test writes a register or knob, calls
// one function, then reads back registers, the write log or the clock. StartTqa must come first in
// each test, since it starts the simulated function and fills the operation table in hw that the
// reset test calls through. The register file and hw are shared by all steps of a test, so later
// checks often build on what earlier calls left behind. TqaLms places a link mode number in its
// AUTOC field, to be combined with the support bits at the top of the word.
uint32_t TqaLms(uint32_t mode) { return mode << PARVOX_AUTOC_LMS_SHIFT; }

class ParvoxTqa : public ParvoxTest {
protected:
    // The revision is set before parvox_init_ops_tqa because that call picks the reset function by
    // it. The PHY hooks are cleared afterwards, so whatever the call put there does not stay. Its
    // ASSERTs only leave this helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void StartTqa(uint8_t revision) {
        FunctionSpec spec;
        spec.deviceId = 0x10C8;
        spec.macType = 1;
        ASSERT_NO_FATAL_FAILURE(Start(spec));
        hw.revision_id = revision;
        ASSERT_EQ(parvox_init_ops_tqa(&hw), PARVOX_SUCCESS);
        hw.phy.ops.init = nullptr;
        hw.phy.ops.reset = nullptr;
    }
};

// Revision 0 resets ten times before it looks at the further-reset flag; others once.
TEST_F(ParvoxTqa, ResetsByRevision) {
    for (uint8_t revision : {0, 1}) {
        SCOPED_TRACE((int)revision);
        ASSERT_NO_FATAL_FAILURE(StartTqa(revision));
        EXPECT_EQ(hw.mac.ops.reset_hw, revision == 0 ? parvox_reset_hw_rev_0_tqa : parvox_reset_hw_tqa);
        // All bits start set, so the check after the reset can tell that the function cleared the
        // expected ones.
        SetReg(PARVOX_ERROR_CHECK_CONTROL_TQA, 0xFFFFFFFF);
        SetReg(PARVOX_AUTOC, TqaLms(4) | 0xC0000000);
        hw.mac.flags = PARVOX_MAC_FLAG_RESET_REQUESTED;
        counts().logged = PARVOX_CTRL;
        // Emptied just before the reset, so that only its own writes to the control register are
        // counted.
        counts().log.clear();
        ASSERT_EQ(hw.mac.ops.reset_hw(&hw), PARVOX_SUCCESS);
        uint32_t resets = 0;
        for (uint32_t v : counts().log) {
            // Only writes with bit 26 set count as resets; other writes to the same register are
            // passed over.
            resets += (v & 0x04000000) != 0 ? 1 : 0;
        }
        // The requested further reset adds one to either count, so revision 1 makes 1 + 1 = 2.
        EXPECT_EQ(resets, revision == 0 ? PARVOX_REV0_RESETS + 1 : 2u);
        // The request is used up, otherwise the next reset would repeat the extra round.
        EXPECT_EQ(hw.mac.flags & PARVOX_MAC_FLAG_RESET_REQUESTED, 0);
        EXPECT_EQ(Reg(PARVOX_ERROR_CHECK_CONTROL_TQA) & PARVOX_ERROR_CHECK_CLEARED_TQA, 0u);
        EXPECT_EQ(hw.mac.saved_link_control, Reg(PARVOX_AUTOC));
        // A later reset puts the saved value back over the reset value.
        hw.mac.saved_link_control = TqaLms(4) | 0xC0000000;
        ASSERT_EQ(hw.mac.ops.reset_hw(&hw), PARVOX_SUCCESS);
        EXPECT_EQ(Reg(PARVOX_AUTOC), TqaLms(4) | 0xC0000000);
        // Ends this function so that the next revision starts from a new one.
        Stop();
    }
}

TEST_F(ParvoxTqa, LinkModes) {
    ASSERT_NO_FATAL_FAILURE(StartTqa(1));
    struct Case {
        uint32_t autoc;
        int status;
        uint32_t speed;
    };
    // Bit 31 stands for 10G and bit 30 for 1G in the backplane modes, so mode 6 with 0xC0000000
    // offers both speeds.
    const Case cases[] = {
        {TqaLms(0), 0, PARVOX_LINK_SPEED_1GB_FULL},
        {TqaLms(1), 0, PARVOX_LINK_SPEED_10GB_FULL},
        {TqaLms(4) | 0x80000000, 0, PARVOX_LINK_SPEED_10GB_FULL},
        {TqaLms(6) | 0xC0000000, 0, PARVOX_LINK_SPEED_10GB_FULL | PARVOX_LINK_SPEED_1GB_FULL},
        {TqaLms(3), PARVOX_ERR_LINK_SETUP, 0},
        {TqaLms(5), PARVOX_ERR_LINK_SETUP, 0},
        {TqaLms(7), PARVOX_ERR_LINK_SETUP, 0},
    };
    for (const Case& c : cases) {
        SetReg(PARVOX_AUTOC, c.autoc);
        uint32_t speed = 0;
        bool autoneg = false;
        EXPECT_EQ(parvox_get_link_capabilities_tqa(&hw, &speed, &autoneg), c.status) << std::hex << c.autoc;
        if (c.status == 0) {
            EXPECT_EQ(speed, c.speed) << std::hex << c.autoc;
        }
        // The set-up asks for 10G only, so a mode can be readable and still be refused: mode 0
        // reports 1G with status 0, yet its set-up fails. Modes that already failed above must
        // fail here with the same status.
        EXPECT_EQ(parvox_setup_mac_link_tqa(&hw, PARVOX_LINK_SPEED_10GB_FULL, false),
                  c.status != 0 || (c.speed & PARVOX_LINK_SPEED_10GB_FULL) != 0 ? c.status : PARVOX_ERR_LINK_SETUP)
            << std::hex << c.autoc;
    }
    // In backplane modes the set-up advertises exactly what is asked for.
    SetReg(PARVOX_AUTOC, TqaLms(6) | 0xC0000000);
    ASSERT_EQ(parvox_setup_mac_link_tqa(&hw, PARVOX_LINK_SPEED_1GB_FULL, false), PARVOX_SUCCESS);
    // Asking for 1G alone drops bit 31 and keeps bit 30, although both were set before.
    EXPECT_EQ(Reg(PARVOX_AUTOC) & 0xC0000000, 0x40000000u);
    EXPECT_NE(Reg(PARVOX_AUTOC) & PARVOX_AUTOC_AN_RESTART, 0u);
}

// Pools of receive addresses: 16 entries, the pool in bits 18-21 of the high word.
TEST_F(ParvoxTqa, PoolsVlanTablesAndPacketBuffers) {
    ASSERT_NO_FATAL_FAILURE(StartTqa(1));
    EXPECT_EQ(parvox_set_vmdq_tqa(&hw, 16, 1), PARVOX_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(parvox_clear_vmdq_tqa(&hw, 16, 0), PARVOX_ERR_INVALID_ARGUMENT);
    SetReg(PARVOX_RAR_HIGH_FIRST + 8 * 3, 0x80001234);
    // The pool field has four bits, so 0x1A is cut to 0xA and the register becomes 0x80281234. The
    // other bits of the word must survive.
    ASSERT_EQ(parvox_set_vmdq_tqa(&hw, 3, 0x1A), PARVOX_SUCCESS);
    EXPECT_EQ(Reg(PARVOX_RAR_HIGH_FIRST + 8 * 3), 0x80001234u | 0xAu << 18);
    ASSERT_EQ(parvox_clear_vmdq_tqa(&hw, 3, 0), PARVOX_SUCCESS);
    EXPECT_EQ(Reg(PARVOX_RAR_HIGH_FIRST + 8 * 3), 0x80001234u);
    ResetCounts();
    ASSERT_EQ(parvox_clear_vmdq_tqa(&hw, 3, 0), PARVOX_SUCCESS);  // no pool: nothing written
    EXPECT_EQ(counts().writes, 0u);

    // VLAN 100: filter word 3 bit 4; pool bank (100 >> 3) & 3 = 0, word 3, nibble 4.
    EXPECT_EQ(parvox_set_vfta_tqa(&hw, 4096, 1, true, false), PARVOX_ERR_PARAM);
    // 100 >> 5 = 3 gives the filter word and 100 & 31 = 4 the bit. In the pool table 100 & 7 = 4
    // picks the nibble, which starts at bit 16.
    ASSERT_EQ(parvox_set_vfta_tqa(&hw, 100, 5, true, false), PARVOX_SUCCESS);
    EXPECT_EQ(Reg(0x0A000 + 4 * 3), 1u << 4);
    EXPECT_EQ(Reg(0x0A200 + 4 * 3), 5u << 16);
    ASSERT_EQ(parvox_set_vfta_tqa(&hw, 100, 5, false, false), PARVOX_SUCCESS);
    EXPECT_EQ(Reg(0x0A000 + 4 * 3), 0u);
    // The highest VLAN lands in the last word, 127, of the filter and of pool bank 3, so the
    // checks after the clear cover the far end of both tables.
    ASSERT_EQ(parvox_set_vfta_tqa(&hw, 4095, 2, true, false), PARVOX_SUCCESS);
    ASSERT_EQ(parvox_clear_vfta_tqa(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(Reg(0x0A000 + 4 * 127), 0u);
    EXPECT_EQ(Reg(0x0A200 + 0x200 * 3 + 4 * 127), 0u);

    // Packet buffers: none asked for changes nothing; strategy 1 weights the first four.
    SetReg(0x03C00, 0x11400);
    parvox_setup_rx_packet_buffers_tqa(&hw, 0, 0, 1);
    EXPECT_EQ(Reg(0x03C00), 0x11400u);
    // Four buffers of 0x14000 and four of 0xC000 add up to 0x80000, the same total as the eight
    // equal buffers of 0x10000 under strategy 0.
    parvox_setup_rx_packet_buffers_tqa(&hw, 8, 0, 1);
    EXPECT_EQ(Reg(0x03C00), 0x14000u);
    EXPECT_EQ(Reg(0x03C00 + 4 * 7), 0xC000u);
    EXPECT_EQ(Reg(0x0CC00 + 4 * 7), 0xA000u);
    parvox_setup_rx_packet_buffers_tqa(&hw, 8, 0, 0);
    EXPECT_EQ(Reg(0x03C00 + 4 * 7), 0x10000u);
}

TEST_F(ParvoxTqa, LinkCheckReadsSpeedFromBit29) {
    ASSERT_NO_FATAL_FAILURE(StartTqa(1));
    // Counted in steps of 100 ms, so 3 makes the 300000 microseconds expected for a link that
    // stays down.
    hw.mac.max_link_up_time = 3;
    struct Case {
        int64_t link;
        bool up;
        uint32_t speed;
    };
    for (const Case c : {Case{0x80, true, PARVOX_LINK_SPEED_10GB_FULL}, Case{0x20, true, PARVOX_LINK_SPEED_1GB_FULL},
                         Case{1, false, 0}}) {
        SetKnob("link", c.link);
        uint32_t speed = 0;
        // Starts as the opposite of the expected answer, so a call that never writes it fails the
        // check.
        bool up = !c.up;
        const uint64_t start = NowUs();
        const uint64_t virtualStart = VirtualUs();
        ASSERT_EQ(parvox_check_mac_link_tqa(&hw, &speed, &up, true), PARVOX_SUCCESS);
        EXPECT_EQ(up, c.up) << c.link;
        if (c.up) {
            EXPECT_EQ(speed, c.speed) << c.link;
            // A link that is already up must be reported before even one waiting step has passed.
            EXPECT_LT(VirtualUs() - virtualStart, 100000u);
        } else {
            EXPECT_GE(NowUs() - start, 300000u);  // waited the link-up limit
        }
    }
}

}  // namespace
}  // namespace parvoxtest
