// The generic link layer: the flow-control default from the NVM, committing and forcing the
// modes, the resolution after link-up (copper and PCS), the link set-up's registers, the fibre
// bring-up with its forced-link fall-back and return to autonegotiation on the simulated TBI
// port, the SerDes link states and the speed and duplex readers.
#include <gtest/gtest.h>

#include "shared/gemlo_link.h"
#include "shared/gemlo_mac.h"
#include "shared/gemlo_osdep.h"
#include "shared/gemlo_phy.h"
#include "shared/gemlo_registers.h"
#include "test_gemlo_fixture.h"
#include "test_gemlo_link_fixture.h"

namespace {

using gemlotest::FunctionSpec;
using namespace gemlolinktest;

// Both pause enables together, used as a mask: the tests clear the pair with it and compare
// against it, so a stray second bit shows as well as a missing one.
constexpr uint32_t kCtrlPause = GEMLO_CTRL_RFCE | GEMLO_CTRL_TFCE;

// Base for the tests that call single link routines. The real function is simulated, but PHY, NVM
// and the speed reader answer from globals the test fills in, so a test can pose states that a
// whole simulated link would be slow or unable to reach.
class GemloLinkTest : public gemlotest::GemloTest {
protected:
    void StartWithFakes(const FunctionSpec& spec = {}) {
        // A fatal failure in here leaves just this helper, so callers wrap StartWithFakes in
        // ASSERT_NO_FATAL_FAILURE too; otherwise the test would run on with a function that did
        // not start.
        ASSERT_NO_FATAL_FAILURE(Start(spec));
        UseFakes(hw);
    }
};

// Bits 0x3000 of the NVM word choose the default: neither set gives no pause, 0x2000 alone gives
// transmit pause, and 0x1000 with or without 0x2000 gives full. The row with 0x2FFF shows that the
// low twelve bits do not count. On GQAI the word depends on the port (0x0F, 0x8F, 0xCF, 0x10F),
// while GQS reads 0x0F even on function 2.
TEST_F(GemloLinkTest, FlowControlDefaultFromTheNvm) {
    struct Case {
        gemlo_mac_type type;
        uint16_t func;
        uint16_t word;
        uint16_t value;
        uint32_t mode;
    } cases[] = {
        {GEMLO_MAC_GQS, 0, 0x0F, 0x0000, GEMLO_FC_NONE},      {GEMLO_MAC_GQS, 0, 0x0F, 0x2000, GEMLO_FC_TX_PAUSE},
        {GEMLO_MAC_GQS, 0, 0x0F, 0x1000, GEMLO_FC_FULL},      {GEMLO_MAC_GQS, 0, 0x0F, 0x3000, GEMLO_FC_FULL},
        {GEMLO_MAC_GQS, 2, 0x0F, 0x2FFF, GEMLO_FC_TX_PAUSE},  {GEMLO_MAC_GQAI, 0, 0x0F, 0x2000, GEMLO_FC_TX_PAUSE},
        {GEMLO_MAC_GQAI, 1, 0x8F, 0x2000, GEMLO_FC_TX_PAUSE}, {GEMLO_MAC_GQAI, 2, 0xCF, 0x0000, GEMLO_FC_NONE},
        {GEMLO_MAC_GQAI, 3, 0x10F, 0x1000, GEMLO_FC_FULL},
    };
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    for (const Case& c : cases) {
        gNvm.clear();
        gNvm[c.word] = c.value;
        // Another word holds the opposite, so a wrong word shows.
        if (c.word != 0x0F) {
            // Flipping both bits lands on a different mode for the values used: 0x2000 becomes
            // 0x1000 (full instead of transmit), 0x0000 becomes 0x3000 (full instead of none) and
            // 0x1000 becomes 0x2000 (transmit instead of full).
            gNvm[0x0F] = (uint16_t)(c.value ^ 0x3000);
        }
        hw.mac.type = c.type;
        hw.bus.func = c.func;
        // Set again for each row because the call replaces the request with the mode it found.
        hw.fc.requested_mode = GEMLO_FC_DEFAULT;
        EXPECT_EQ(gemlo_set_default_fc_generic(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(hw.fc.requested_mode, c.mode) << c.type << " port " << c.func;
    }
    gNvmStatus = GEMLO_STATUS_NVM_ERROR;
    EXPECT_EQ(gemlo_set_default_fc_generic(&hw), GEMLO_STATUS_NVM_ERROR);
    // The last row left full here, so a failed NVM read must hand back its error without touching
    // the requested mode.
    EXPECT_EQ(hw.fc.requested_mode, GEMLO_FC_FULL);
}

// Commit decides what is advertised, force what the MAC does. Receive-only pause commits the same
// word as full, 0x800001A0, so the two modes differ only in CTRL, where receive-only sets RFCE
// alone. The committed word is also kept in tx_config_word, from which the link checks later
// restore or force the link.
TEST_F(GemloLinkTest, CommitAndForceEachMode) {
    struct Case {
        uint32_t mode;
        uint32_t txcw;
        uint32_t ctrlPause;
    } cases[] = {
        {GEMLO_FC_NONE, 0x80000020, 0},
        {GEMLO_FC_RX_PAUSE, 0x800001A0, GEMLO_CTRL_RFCE},
        {GEMLO_FC_TX_PAUSE, 0x80000120, GEMLO_CTRL_TFCE},
        {GEMLO_FC_FULL, 0x800001A0, kCtrlPause},
    };
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    for (const Case& c : cases) {
        // CTRL starts from the opposite of what the row expects: both bits set for no pause, so
        // that clearing is seen, and both clear for the other modes, so that setting is seen.
        SetReg(GEMLO_CTRL, (Reg(GEMLO_CTRL) & ~kCtrlPause) | (c.mode == GEMLO_FC_NONE ? kCtrlPause : 0));
        hw.fc.current_mode = c.mode;
        EXPECT_EQ(gemlo_commit_fc_settings_generic(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(Reg(GEMLO_TXCW), c.txcw);
        EXPECT_EQ(hw.mac.tx_config_word, c.txcw);
        EXPECT_EQ(gemlo_force_mac_fc_generic(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(Reg(GEMLO_CTRL) & kCtrlPause, c.ctrlPause) << c.mode;
    }
    // A mode outside 0..3 changes neither register.
    hw.fc.current_mode = 4;
    const uint32_t ctrl = Reg(GEMLO_CTRL);
    EXPECT_EQ(gemlo_commit_fc_settings_generic(&hw), GEMLO_STATUS_CONFIG_ERROR);
    EXPECT_EQ(gemlo_force_mac_fc_generic(&hw), GEMLO_STATUS_CONFIG_ERROR);
    // 0x800001A0 is what the last valid row committed; finding it unchanged shows that the mode is
    // checked before the write.
    EXPECT_EQ(Reg(GEMLO_TXCW), 0x800001A0u);
    EXPECT_EQ(Reg(GEMLO_CTRL), ctrl);
}

// A physical link set-up of the test's own, counting its calls.
uint32_t gPhysicalSetups = 0;
// File-level state outlives a test, so whoever sets a failure here has to put success back.
int32_t gPhysicalStatus = GEMLO_STATUS_SUCCESS;
int32_t _CountedPhysicalSetup(gemlo_hw*) {
    ++gPhysicalSetups;
    return gPhysicalStatus;
}

// The rows follow a request through to the registers. Thresholds are written when the resulting
// mode sends pause frames; otherwise both become zero. XON adds the top bit to the low one: 0x1000
// becomes 0x80001000. The NVM is read only for a default request, and not on gqag: its row holds
// word 0x0000, which would mean no pause, yet ends at full with zero reads.
TEST_F(GemloLinkTest, LinkSetupProgramsPauseRegistersAndWatermarks) {
    struct Case {
        const char* name;
        gemlo_mac_type type;
        uint32_t requested;
        uint16_t nvmWord;
        uint8_t xon;
        uint32_t mode;  // current mode afterwards
        uint32_t nvmReads;
        uint32_t low, high;  // the thresholds written
    } cases[] = {
        {"full with XON", GEMLO_MAC_GQS, GEMLO_FC_FULL, 0, 1, GEMLO_FC_FULL, 0, 0x80001000, 0x2000},
        {"transmit without XON", GEMLO_MAC_GQS, GEMLO_FC_TX_PAUSE, 0, 0, GEMLO_FC_TX_PAUSE, 0, 0x1000, 0x2000},
        {"receive only: no thresholds", GEMLO_MAC_GQS, GEMLO_FC_RX_PAUSE, 0, 1, GEMLO_FC_RX_PAUSE, 0, 0, 0},
        {"NVM default none", GEMLO_MAC_GQS, GEMLO_FC_DEFAULT, 0x0000, 1, GEMLO_FC_NONE, 1, 0, 0},
        {"gqag default is full without the NVM", GEMLO_MAC_GQAG, GEMLO_FC_DEFAULT, 0x0000, 0, GEMLO_FC_FULL, 0, 0x1000,
         0x2000},
    };
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    hw.mac.ops.setup_physical_link = _CountedPhysicalSetup;
    hw.fc.low_water = 0x1000;
    hw.fc.high_water = 0x2000;
    hw.fc.pause_time = 0x0680;
    for (const Case& c : cases) {
        gNvm[0x0F] = c.nvmWord;
        gNvmReads = 0;
        gPhysicalSetups = 0;
        // A junk value, so the rows that expect zero prove that the low threshold is actively
        // cleared and not merely left alone.
        SetReg(GEMLO_FCRTL, 0xDEAD);
        hw.mac.type = c.type;
        hw.fc.requested_mode = c.requested;
        hw.fc.send_xon = c.xon;
        EXPECT_EQ(gemlo_setup_link_generic(&hw), GEMLO_STATUS_SUCCESS) << c.name;
        EXPECT_EQ(hw.fc.current_mode, c.mode) << c.name;
        EXPECT_EQ(gNvmReads, c.nvmReads) << c.name;
        // The physical set-up runs exactly once per call; the counter is reset above for each row.
        EXPECT_EQ(gPhysicalSetups, 1u) << c.name;
        EXPECT_EQ(Reg(GEMLO_FCAL), 0x00C28001u) << c.name;
        EXPECT_EQ(Reg(GEMLO_FCAH), 0x0100u) << c.name;
        EXPECT_EQ(Reg(GEMLO_FCT), 0x8808u) << c.name;
        EXPECT_EQ(Reg(GEMLO_FCTTV), 0x0680u) << c.name;
        EXPECT_EQ(Reg(GEMLO_FCRTL), c.low) << c.name;
        EXPECT_EQ(Reg(GEMLO_FCRTH), c.high) << c.name;
    }
    // A failing physical set-up stops before the pause registers.
    SetReg(GEMLO_FCT, 0);
    gPhysicalStatus = GEMLO_STATUS_PHY_ERROR;
    EXPECT_EQ(gemlo_setup_link_generic(&hw), GEMLO_STATUS_PHY_ERROR);
    // The table left 0x8808 in this register, hence the clear before the call: a zero now means
    // the pause registers were not reached.
    EXPECT_EQ(Reg(GEMLO_FCT), 0u);
    gPhysicalStatus = GEMLO_STATUS_SUCCESS;
    // Manageability blocking PHY resets: success at once, nothing touched.
    SetKnob("phy_reset_blocked", 1);
    // The generic check goes into the slot so that the answer comes from the simulated knob set
    // just above.
    hw.phy.ops.check_reset_block = gemlo_check_reset_block_generic;
    gPhysicalSetups = 0;
    EXPECT_EQ(gemlo_setup_link_generic(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(gPhysicalSetups, 0u);
    // Still zero from the failed set-up above, so no second clear is needed to see that nothing
    // was written.
    EXPECT_EQ(Reg(GEMLO_FCT), 0u);
}

// Each row pairs the two sides' pause bits, 0x0400 and 0x0800. If both have 0x0400 the result is
// full when full was requested, else receive only. Local 0x0800 alone against a partner with both
// gives transmit; local both against a partner with 0x0800 alone gives receive. The other
// full-duplex pairs give none. The last row repeats the words of the first, which gave full, at
// half duplex and gets none.
TEST_F(GemloLinkTest, CopperResolutionTruthTable) {
    struct Case {
        uint16_t local;
        uint16_t partner;
        uint32_t requested;
        uint16_t duplex;
        uint32_t mode;
    } cases[] = {
        {0x0C00, 0x0C00, GEMLO_FC_FULL, 2, GEMLO_FC_FULL},
        {0x0C00, 0x0400, GEMLO_FC_FULL, 2, GEMLO_FC_FULL},
        {0x0400, 0x0400, GEMLO_FC_RX_PAUSE, 2, GEMLO_FC_RX_PAUSE},
        {0x0800, 0x0C00, GEMLO_FC_TX_PAUSE, 2, GEMLO_FC_TX_PAUSE},
        {0x0C00, 0x0800, GEMLO_FC_FULL, 2, GEMLO_FC_RX_PAUSE},
        {0x0800, 0x0800, GEMLO_FC_TX_PAUSE, 2, GEMLO_FC_NONE},
        {0x0000, 0x0C00, GEMLO_FC_FULL, 2, GEMLO_FC_NONE},
        {0x0800, 0x0400, GEMLO_FC_FULL, 2, GEMLO_FC_NONE},
        {0x0C00, 0x0C00, GEMLO_FC_FULL, 1, GEMLO_FC_NONE},  // half duplex: no pause frames
    };
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    hw.phy.media_type = GEMLO_MEDIA_COPPER;
    hw.mac.autoneg = 1;
    for (const Case& c : cases) {
        gPhy.registers[GEMLO_PHY_STATUS] = GEMLO_MII_SR_AUTONEG_COMPLETE;
        gPhy.registers[GEMLO_PHY_AUTONEG_ADV] = c.local;
        gPhy.registers[GEMLO_PHY_LP_ABILITY] = c.partner;
        gLinkDuplex = c.duplex;
        hw.fc.requested_mode = c.requested;
        // A stale full mode, so a row that expects less fails if the resolution is skipped.
        hw.fc.current_mode = GEMLO_FC_FULL;
        EXPECT_EQ(gemlo_config_fc_after_link_up_generic(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(hw.fc.current_mode, c.mode) << std::hex << c.local << " " << c.partner;
        const uint32_t pause = Reg(GEMLO_CTRL) & kCtrlPause;
        // The resolved mode has to reach the MAC as well as hw.fc: receive pause is RFCE, transmit
        // pause TFCE.
        EXPECT_EQ(pause, c.mode == GEMLO_FC_FULL       ? kCtrlPause
                         : c.mode == GEMLO_FC_RX_PAUSE ? GEMLO_CTRL_RFCE
                         : c.mode == GEMLO_FC_TX_PAUSE ? GEMLO_CTRL_TFCE
                                                       : 0u);
    }
    // Autonegotiation not complete: nothing resolved.
    gPhy.registers[GEMLO_PHY_STATUS] = 0;
    // The last row's PHY words and half duplex are still in place and would resolve to none, so a
    // surviving receive pause shows that the routine stopped at the status.
    hw.fc.current_mode = GEMLO_FC_RX_PAUSE;
    EXPECT_EQ(gemlo_config_fc_after_link_up_generic(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.fc.current_mode, GEMLO_FC_RX_PAUSE);
    // A PHY read failure and a speed failure come back as they are.
    gPhy.registers[GEMLO_PHY_STATUS] = GEMLO_MII_SR_AUTONEG_COMPLETE;
    gPhy.log.clear();
    gPhy.failAt = {3};
    EXPECT_EQ(gemlo_config_fc_after_link_up_generic(&hw), GEMLO_STATUS_PHY_ERROR);
    // PHY reads have to work again here, or the PHY error would come back first and hide the speed
    // failure.
    gPhy.failAt = {};
    gLinkStatus = GEMLO_STATUS_CONFIG_ERROR;
    EXPECT_EQ(gemlo_config_fc_after_link_up_generic(&hw), GEMLO_STATUS_CONFIG_ERROR);
}

// The same resolution as for copper, but with the abilities taken from PCS registers, where the
// bits are 0x080 and 0x100. For example local 0x180 against partner 0x100 gives receive pause, as
// 0x0C00 against 0x0800 does on copper.
TEST_F(GemloLinkTest, PcsResolutionOnSerdes) {
    struct Case {
        uint32_t local;
        uint32_t partner;
        uint32_t requested;
        uint32_t mode;
    } cases[] = {
        {0x180, 0x180, GEMLO_FC_FULL, GEMLO_FC_FULL},         {0x180, 0x080, GEMLO_FC_RX_PAUSE, GEMLO_FC_RX_PAUSE},
        {0x100, 0x180, GEMLO_FC_TX_PAUSE, GEMLO_FC_TX_PAUSE}, {0x180, 0x100, GEMLO_FC_FULL, GEMLO_FC_RX_PAUSE},
        {0x100, 0x100, GEMLO_FC_FULL, GEMLO_FC_NONE},
    };
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    uint32_t lstat = GEMLO_PCS_LSTS_AN_COMPLETE;
    uint32_t anadv = 0;
    uint32_t lpab = 0;
    // The hook answers for the three negotiation registers and returns false for the others,
    // PCS_LCTL among them, so what the routine writes there can be read back. It captures by
    // reference: changing a local changes the next read.
    hooks().read = [&](uint32_t offset, uint32_t* value) {
        if (offset == GEMLO_PCS_LSTAT || offset == GEMLO_PCS_ANADV || offset == GEMLO_PCS_LPAB) {
            *value = offset == GEMLO_PCS_LSTAT ? lstat : offset == GEMLO_PCS_ANADV ? anadv : lpab;
            return true;
        }
        return false;
    };
    hw.phy.media_type = GEMLO_MEDIA_SERDES;
    hw.mac.autoneg = 1;
    for (const Case& c : cases) {
        anadv = c.local;
        lpab = c.partner;
        // Cleared for each row, so that the force bit checked below comes from this row's call.
        SetReg(GEMLO_PCS_LCTL, 0);
        hw.fc.requested_mode = c.requested;
        EXPECT_EQ(gemlo_config_fc_after_link_up_generic(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(hw.fc.current_mode, c.mode) << std::hex << c.local << " " << c.partner;
        EXPECT_EQ(Reg(GEMLO_PCS_LCTL) & GEMLO_PCS_LCTL_FORCE_FCTRL, GEMLO_PCS_LCTL_FORCE_FCTRL);
    }
    EXPECT_TRUE(gPhy.log.empty());  // no PHY on this medium
    lstat = 0;
    SetReg(GEMLO_PCS_LCTL, 0);
    // The abilities of the last row would resolve to none, so full remaining here, with PCS_LCTL
    // still zero, shows that an unfinished negotiation ends the routine before it forces anything.
    hw.fc.current_mode = GEMLO_FC_FULL;
    EXPECT_EQ(gemlo_config_fc_after_link_up_generic(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.fc.current_mode, GEMLO_FC_FULL);
    EXPECT_EQ(Reg(GEMLO_PCS_LCTL), 0u);
}

// The gqc fibre port on the simulated wire, with the generic fibre slots installed.
class GemloFiberTest : public GemloLinkTest {
protected:
    // The negotiation time is added to whatever faults the test passes. An empty brace list
    // arrives as a null JSON value, which indexing by a key turns into an object.
    void StartFiber(nlohmann::json faults) {
        faults["autoneg_ms"] = 200;
        ASSERT_NO_FATAL_FAILURE(StartWithFakes({.deviceId = 0x1000, .faults = faults}));
        hw.mac.type = GEMLO_MAC_GQC;
        hw.phy.media_type = GEMLO_MEDIA_FIBER;
        // The bring-up ends a fruitless poll by calling the link check through this slot, so it
        // has to be filled before the set-up runs.
        hw.mac.ops.check_for_link = gemlo_check_for_fiber_link_generic;
        // Receive pause explains the words expected below: it commits 0x800001A0, and when the
        // link is forced it sets RFCE alone.
        hw.fc.current_mode = GEMLO_FC_RX_PAUSE;
    }
};

TEST_F(GemloFiberTest, AutonegotiatingPartnerLinksWithinThePoll) {
    ASSERT_NO_FATAL_FAILURE(StartFiber({}));
    // Starts as if an earlier attempt had failed; a negotiated link has to clear the flag.
    hw.mac.autoneg_failed = 1;
    const uint64_t before = NowUs();
    const uint64_t virtualBefore = VirtualUs();
    EXPECT_EQ(gemlo_setup_fiber_serdes_link_generic(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(gCollisionDistCalls, 1u);
    EXPECT_EQ(Reg(GEMLO_TXCW), 0x800001A0u);
    EXPECT_NE(Reg(GEMLO_STATUS) & GEMLO_STATUS_LU, 0u);
    EXPECT_EQ(hw.mac.autoneg_failed, 0);
    // 1 ms after the link reset, then 10 ms polls until the 200 ms negotiation is done.
    EXPECT_GE(NowUs() - before, 200'000u);
    // Polls fall at 11, 21 and so on to 201 ms, so a link that is up at 200 ms is found well
    // within the limit. Running the poll to its end would take 500 ms and break it.
    EXPECT_LT(VirtualUs() - virtualBefore, 230'000u);
}

TEST_F(GemloFiberTest, PartnerWithoutConfigWordsGetsAForcedLinkAndBackOnC) {
    ASSERT_NO_FATAL_FAILURE(StartFiber({{"partner_forced", 1}}));
    const uint64_t before = NowUs();
    EXPECT_EQ(gemlo_setup_fiber_serdes_link_generic(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_GE(NowUs() - before, 500'000u);  // the whole poll
    // The poll's own link check found no /C/: it forced the link (the grace already spent).
    EXPECT_EQ(Reg(GEMLO_TXCW), 0x000001A0u);
    EXPECT_EQ(Reg(GEMLO_CTRL) & (GEMLO_CTRL_SLU | GEMLO_CTRL_FD), GEMLO_CTRL_SLU | GEMLO_CTRL_FD);
    EXPECT_NE(Reg(GEMLO_STATUS) & GEMLO_STATUS_LU, 0u);
    // Zero although the link was forced: the flag does not tell a forced link from a negotiated
    // one. The top bit of TXCW does, 0x000001A0 against 0x800001A0.
    EXPECT_EQ(hw.mac.autoneg_failed, 0);
    // The partner starts negotiating: the check goes back to autonegotiation.
    SetKnob("partner_forced", 0);
    // Cleared so that the check itself has to raise it.
    hw.mac.serdes_link_up = 0;
    EXPECT_EQ(gemlo_check_for_fiber_link_generic(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(GEMLO_TXCW), 0x800001A0u);
    EXPECT_EQ(Reg(GEMLO_CTRL) & GEMLO_CTRL_SLU, 0u);
    EXPECT_EQ(hw.mac.serdes_link_up, 1);
    // serdes_link_up is already 1 while the device still reports no link: it is raised on the
    // return to autonegotiation, and the status bit follows after the 200 ms the negotiation
    // takes.
    EXPECT_EQ(Reg(GEMLO_STATUS) & GEMLO_STATUS_LU, 0u);
    gemlo_delay_ms(200);
    EXPECT_NE(Reg(GEMLO_STATUS) & GEMLO_STATUS_LU, 0u);
}

// Calls the link check directly, without the set-up that uses up the grace. The first miss gives
// the partner time and sets the flag; the second forces the link.
TEST_F(GemloFiberTest, FirstOccurrenceOnlyMarksTheFailure) {
    ASSERT_NO_FATAL_FAILURE(StartFiber({{"partner_forced", 1}}));
    // The check works from the committed word, so it has to be in TXCW and tx_config_word before
    // the first call.
    ASSERT_EQ(gemlo_commit_fc_settings_generic(&hw), GEMLO_STATUS_SUCCESS);
    SetReg(GEMLO_CTRL, Reg(GEMLO_CTRL) & ~(GEMLO_CTRL_SLU | GEMLO_CTRL_FD));
    const uint32_t ctrl = Reg(GEMLO_CTRL);
    EXPECT_EQ(gemlo_check_for_fiber_link_generic(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.mac.autoneg_failed, 1);
    EXPECT_EQ(Reg(GEMLO_TXCW), 0x800001A0u);
    // The whole register is compared, so the first miss may not touch the pause bits either.
    EXPECT_EQ(Reg(GEMLO_CTRL), ctrl);
    EXPECT_EQ(gemlo_check_for_fiber_link_generic(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(GEMLO_TXCW), 0x000001A0u);
    EXPECT_EQ(Reg(GEMLO_CTRL) & (GEMLO_CTRL_SLU | GEMLO_CTRL_FD), GEMLO_CTRL_SLU | GEMLO_CTRL_FD);
    // Forced with the failure seen, flow control is forced from the current mode.
    EXPECT_EQ(Reg(GEMLO_CTRL) & kCtrlPause, GEMLO_CTRL_RFCE);
}

TEST_F(GemloFiberTest, NoSignalStopsWithoutPolling) {
    ASSERT_NO_FATAL_FAILURE(StartFiber({{"fibre_no_signal", 1}}));
    const uint64_t virtualBefore = VirtualUs();
    EXPECT_EQ(gemlo_setup_fiber_serdes_link_generic(&hw), GEMLO_STATUS_SUCCESS);
    // Below a single 10 ms poll step. Success here means that the set-up was carried out, not that
    // there is a link; the configuration word is committed all the same.
    EXPECT_LT(VirtualUs() - virtualBefore, 10'000u);
    EXPECT_EQ(Reg(GEMLO_TXCW), 0x800001A0u);
    // Without a signal the link check changes nothing either.
    EXPECT_EQ(gemlo_check_for_fiber_link_generic(&hw), GEMLO_STATUS_SUCCESS);
    // A missing signal does not use up the grace, so the first check after the signal returns
    // still only marks the failure.
    EXPECT_EQ(hw.mac.autoneg_failed, 0);
    // A bad flow-control mode stops the set-up before any write.
    hw.fc.current_mode = 7;
    // Zeroed because the first set-up left 0x800001A0 there, which would look like a new write.
    SetReg(GEMLO_TXCW, 0);
    EXPECT_EQ(gemlo_setup_fiber_serdes_link_generic(&hw), GEMLO_STATUS_CONFIG_ERROR);
    EXPECT_EQ(Reg(GEMLO_TXCW), 0u);
}

// The rows cover four paths. Without link, set-link-up or /C/, the first miss returns early, so
// serdes_link_up keeps its old 1, and the second forces the link. With set-link-up and /C/,
// autonegotiation is restored. Otherwise the top bit of TXCW decides how the link is judged:
// forced goes by synchronisation, negotiated needs the status link bit, synchronisation and valid
// code words. Invalid code words leave a forced link's state as it was but take a negotiated link
// down.
TEST_F(GemloLinkTest, SerdesLinkStates) {
    struct Case {
        const char* name;
        uint32_t status;  // device status link bit
        uint32_t rxcw;
        uint32_t txcw;
        uint32_t ctrl;  // set-link-up bit before
        uint8_t failedBefore;
        uint8_t linkUpBefore;
        uint8_t linkUp;  // serdes_link_up afterwards
        uint32_t txcwAfter;
        uint32_t sluAfter;
    } cases[] = {
        {"no link, no /C/, first time", 0, 0, 0x800001A0, 0, 0, 1, 1, 0x800001A0, 0},
        {"no link, no /C/, again: forced", 0, 0, 0x800001A0, 0, 1, 0, 0, 0x000001A0, GEMLO_CTRL_SLU},
        {"forced link, /C/ again", GEMLO_STATUS_LU, GEMLO_RXCW_C | GEMLO_RXCW_SYNCH, 0x000001A0, GEMLO_CTRL_SLU, 0, 0,
         1, 0x800001A0, 0},
        {"forced, synchronised", GEMLO_STATUS_LU, GEMLO_RXCW_SYNCH, 0x000001A0, GEMLO_CTRL_SLU, 0, 0, 1, 0x000001A0,
         GEMLO_CTRL_SLU},
        {"forced, no sync", GEMLO_STATUS_LU, 0, 0x000001A0, GEMLO_CTRL_SLU, 0, 1, 0, 0x000001A0, GEMLO_CTRL_SLU},
        {"forced, invalid code words: no change", GEMLO_STATUS_LU, GEMLO_RXCW_SYNCH | GEMLO_RXCW_INVALID, 0x000001A0,
         GEMLO_CTRL_SLU, 0, 1, 1, 0x000001A0, GEMLO_CTRL_SLU},
        {"negotiated", GEMLO_STATUS_LU, GEMLO_RXCW_SYNCH | GEMLO_RXCW_C, 0x800001A0, 0, 0, 0, 1, 0x800001A0, 0},
        {"negotiated, invalid code words", GEMLO_STATUS_LU, GEMLO_RXCW_SYNCH | GEMLO_RXCW_C | GEMLO_RXCW_INVALID,
         0x800001A0, 0, 0, 1, 0, 0x800001A0, 0},
        {"negotiated, no sync", GEMLO_STATUS_LU, GEMLO_RXCW_C, 0x800001A0, 0, 0, 1, 0, 0x800001A0, 0},
        {"negotiating, no link", 0, GEMLO_RXCW_C | GEMLO_RXCW_SYNCH, 0x800001A0, 0, 0, 1, 0, 0x800001A0, 0},
    };
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    uint32_t status = 0;
    uint32_t rxcw = 0;
    // STATUS and RXCW are supplied by the row, while TXCW and CTRL stay real registers, since they
    // are what the check changes.
    hooks().read = [&](uint32_t offset, uint32_t* value) {
        if (offset == GEMLO_STATUS || offset == GEMLO_RXCW) {
            *value = offset == GEMLO_STATUS ? status : rxcw;
            return true;
        }
        return false;
    };
    hw.phy.media_type = GEMLO_MEDIA_SERDES;
    // The source of both words the check writes: forcing drops the top bit and gives 0x000001A0,
    // returning to autonegotiation writes it whole.
    hw.mac.tx_config_word = 0x800001A0;
    hw.fc.current_mode = GEMLO_FC_NONE;
    for (const Case& c : cases) {
        status = c.status;
        rxcw = c.rxcw;
        SetReg(GEMLO_TXCW, c.txcw);
        SetReg(GEMLO_CTRL, (Reg(GEMLO_CTRL) & ~GEMLO_CTRL_SLU) | c.ctrl);
        hw.mac.autoneg_failed = c.failedBefore;
        hw.mac.serdes_link_up = c.linkUpBefore;
        EXPECT_EQ(gemlo_check_for_serdes_link_generic(&hw), GEMLO_STATUS_SUCCESS) << c.name;
        EXPECT_EQ(hw.mac.serdes_link_up, c.linkUp) << c.name;
        EXPECT_EQ(Reg(GEMLO_TXCW), c.txcwAfter) << c.name;
        EXPECT_EQ(Reg(GEMLO_CTRL) & GEMLO_CTRL_SLU, c.sluAfter) << c.name;
    }
}

// Bit 0x00400000 counts only on gqag and only together with the 1000 indication: 0x00400083 reads
// as 2500 there but as 1000 on GQS, and 0x00400043 stays at 100. Duplex follows the lowest bit, 2
// for full and 1 for half.
TEST_F(GemloLinkTest, SpeedAndDuplexFromTheStatusRegister) {
    struct Case {
        gemlo_mac_type type;
        uint32_t status;
        uint16_t speed;
        uint16_t duplex;
    } cases[] = {
        {GEMLO_MAC_GQS, 0x00000083, 1000, 2}, {GEMLO_MAC_GQS, 0x00000042, 100, 1},
        {GEMLO_MAC_GQS, 0x00000003, 10, 2},   {GEMLO_MAC_GQAG, 0x00400083, 2500, 2},
        {GEMLO_MAC_GQS, 0x00400083, 1000, 2}, {GEMLO_MAC_GQAG, 0x00400043, 100, 2},
    };
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    uint32_t status = 0;
    hooks().read = [&](uint32_t offset, uint32_t* value) {
        if (offset == GEMLO_STATUS) {
            *value = status;
            return true;
        }
        return false;
    };
    for (const Case& c : cases) {
        status = c.status;
        hw.mac.type = c.type;
        uint16_t speed = 0;
        uint16_t duplex = 0;
        EXPECT_EQ(gemlo_get_speed_and_duplex_copper_generic(&hw, &speed, &duplex), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(speed, c.speed) << std::hex << c.status;
        EXPECT_EQ(duplex, c.duplex) << std::hex << c.status;
    }
    uint16_t speed = 0;
    uint16_t duplex = 0;
    // The hook still returns 0x00400043, which the copper reader took as 100, so 1000 and full
    // duplex here are fixed answers that do not depend on the status.
    EXPECT_EQ(gemlo_get_speed_and_duplex_fiber_serdes_generic(&hw, &speed, &duplex), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(speed, 1000);
    EXPECT_EQ(duplex, 2);
}

// get_link_status asks for a re-examination: the check clears it once it sees a link and until
// then leaves it set, so the next call looks again.
TEST_F(GemloLinkTest, CopperLinkCheck) {
    ASSERT_NO_FATAL_FAILURE(StartWithFakes());
    hw.phy.media_type = GEMLO_MEDIA_COPPER;
    hw.phy.type = GEMLO_PHY_M88;
    // Nothing to re-examine: no PHY access.
    hw.mac.get_link_status = 0;
    EXPECT_EQ(gemlo_check_for_copper_link_generic(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_TRUE(gPhy.log.empty());
    // No link yet: the flag stays.
    hw.mac.get_link_status = 1;
    EXPECT_EQ(gemlo_check_for_copper_link_generic(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.mac.get_link_status, 1);
    // Link, downshifted, without autonegotiation: -3 after the flag and the downshift.
    gPhy.registers[GEMLO_PHY_STATUS] = GEMLO_MII_SR_LINK_STATUS | GEMLO_MII_SR_AUTONEG_COMPLETE;
    gPhy.registers[17] = 0x0020;
    hw.mac.autoneg = 0;
    // The error comes after the work on the link facts, so a caller may not take it to mean that
    // nothing changed: the flag is down and the downshift recorded.
    EXPECT_EQ(gemlo_check_for_copper_link_generic(&hw), GEMLO_STATUS_CONFIG_ERROR);
    EXPECT_EQ(hw.mac.get_link_status, 0);
    EXPECT_EQ(hw.phy.speed_downgraded, 1);
    // With autonegotiation: the collision distance and flow control from the resolution.
    hw.mac.get_link_status = 1;
    // The previous check cleared get_link_status, so it is raised again with this; otherwise the
    // call would return early without reading the PHY.
    hw.mac.autoneg = 1;
    hw.fc.requested_mode = GEMLO_FC_FULL;
    gPhy.registers[GEMLO_PHY_AUTONEG_ADV] = 0x0C00;
    gPhy.registers[GEMLO_PHY_LP_ABILITY] = 0x0C00;
    EXPECT_EQ(gemlo_check_for_copper_link_generic(&hw), GEMLO_STATUS_SUCCESS);
    // Counted over the whole test, so the check without autonegotiation above must not have set
    // the collision distance.
    EXPECT_EQ(gCollisionDistCalls, 1u);
    EXPECT_EQ(hw.fc.current_mode, GEMLO_FC_FULL);
    EXPECT_EQ(Reg(GEMLO_CTRL) & kCtrlPause, kCtrlPause);
}

}  // namespace
