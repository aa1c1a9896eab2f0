// The tqb generation on simulated functions: link capabilities and set-up by link mode, the
// MAC reset, the SFP+ init sequences in the EEPROM, and module identification from a module
// EEPROM of the test's own.
#include <array>
#include <vector>

#include "shared/parvox_api.h"
#include "shared/parvox_registers.h"
#include "shared/parvox_sfp.h"
#include "shared/parvox_tqb.h"
#include "test_parvox_fixture.h"

namespace parvoxtest {
namespace {

// Shifts without masking and leaves every other bit 0, so a bare Lms(3) also clears the KR, KX,
// KX4 and PMA bits; cases that need those OR them in. parvox_autoc_lms is the way back: after
// SetReg(PARVOX_AUTOC, Lms(3)) it yields 3.
uint32_t Lms(uint32_t mode) { return mode << PARVOX_AUTOC_LMS_SHIFT; }

class ParvoxTqb : public ParvoxTest {
protected:
    // A fatal ASSERT in here only leaves this helper, not the test that called it. Callers
    // therefore wrap the call in ASSERT_NO_FATAL_FAILURE; without it a test would go on with a
    // half-started hw.
    void StartTqb(uint16_t device = 0x10FB) {
        FunctionSpec spec;
        spec.deviceId = device;
        spec.macType = 2;
        ASSERT_NO_FATAL_FAILURE(Start(spec));
        ASSERT_EQ(parvox_init_ops_tqb(&hw), PARVOX_SUCCESS);
        hw.eeprom.type = PARVOX_EEPROM_SPI;
        // In words, not bytes. The lists and sequences the tests place at 0x600 to 0x720 must stay
        // below it.
        hw.eeprom.word_size = 0x2000;
        // The partner register answers the pipeline reset at once.
        SetReg(PARVOX_PARTNER_ABILITY1, 0x00010000);
    }
};

TEST_F(ParvoxTqb, InitialiserAndMediaTypes) {
    ASSERT_NO_FATAL_FAILURE(StartTqb());
    EXPECT_EQ(hw.mac.ops.reset_hw, parvox_reset_hw_tqb);
    EXPECT_EQ(hw.mac.ops.setup_sfp, parvox_setup_sfp_modules_tqb);
    EXPECT_EQ(hw.eeprom.ops.get_protected_blocks, parvox_get_protected_blocks_tqb);
    EXPECT_EQ(hw.mac.rar_count, 128u);
    struct Case {
        uint16_t device;
        uint32_t media;
    };
    // The PHY kind goes back to unknown each round because a known copper PHY overrides the device
    // id, as the check after the loop shows. The multispeed flag is cleared because the lookup
    // itself raises it for 0x155D; the 0x1234 round that follows would otherwise inherit the 1.
    for (const Case c : {Case{0x10F8, PARVOX_MEDIA_BACKPLANE}, Case{0x10F9, 6}, Case{0x151C, PARVOX_MEDIA_COPPER},
                         Case{0x10FB, PARVOX_MEDIA_FIBER}, Case{0x1558, PARVOX_MEDIA_FIBER_QSFP},
                         Case{0x155D, PARVOX_MEDIA_FIBER_FIXED}, Case{0x1234, PARVOX_MEDIA_UNKNOWN}}) {
        hw.device_id = c.device;
        hw.phy.type = PARVOX_PHY_UNKNOWN;
        hw.phy.multispeed_fiber = 0;
        EXPECT_EQ(parvox_get_media_type_tqb(&hw), c.media) << std::hex << c.device;
        EXPECT_EQ(hw.phy.multispeed_fiber, c.device == 0x155D ? 1 : 0);
    }
    // The same id gave fibre in the loop with an unknown PHY. With a TNX PHY it must give copper,
    // so the PHY kind is looked at before the id.
    hw.device_id = 0x10FB;
    hw.phy.type = PARVOX_PHY_TNX;
    EXPECT_EQ(parvox_get_media_type_tqb(&hw), (uint32_t)PARVOX_MEDIA_COPPER);
}

TEST_F(ParvoxTqb, LinkCapabilitiesByLinkMode) {
    ASSERT_NO_FATAL_FAILURE(StartTqb());
    struct Case {
        uint32_t autoc;
        uint32_t speed;
        bool autoneg;
    };
    // Modes 4, 6 and 7 take their speeds from the support bits beside the mode: mode 7 with KX4
    // gives 10 Gb/s, plus the 100 Mb/s that this mode adds itself. Mode 5 carries no support bits
    // here and still reports 1 Gb/s and 100 Mb/s.
    const Case cases[] = {
        {Lms(0), PARVOX_LINK_SPEED_1GB_FULL, false},
        {Lms(1), PARVOX_LINK_SPEED_10GB_FULL, false},
        {Lms(2), PARVOX_LINK_SPEED_1GB_FULL, true},
        {Lms(3), PARVOX_LINK_SPEED_10GB_FULL, false},
        {Lms(4) | PARVOX_AUTOC_KR_SUPP, PARVOX_LINK_SPEED_10GB_FULL, true},
        {Lms(6) | PARVOX_AUTOC_KX_SUPP, PARVOX_LINK_SPEED_1GB_FULL, true},
        {Lms(7) | PARVOX_AUTOC_KX4_SUPP, PARVOX_LINK_SPEED_10GB_FULL | PARVOX_LINK_SPEED_100_FULL, true},
        {Lms(5), PARVOX_LINK_SPEED_1GB_FULL | PARVOX_LINK_SPEED_100_FULL, false},
    };
    for (const Case& c : cases) {
        SetReg(PARVOX_AUTOC, c.autoc);
        uint32_t speed = 0;
        // Starts as the opposite of the expected answer, so a path that succeeds without writing
        // autoneg fails the check.
        bool autoneg = !c.autoneg;
        ASSERT_EQ(parvox_get_link_capabilities_tqb(&hw, &speed, &autoneg), PARVOX_SUCCESS);
        EXPECT_EQ(speed, c.speed) << std::hex << c.autoc;
        EXPECT_EQ(autoneg, c.autoneg) << std::hex << c.autoc;
    }
    // 1 Gb/s modules, and a QSFP multispeed port that keeps autonegotiation off.
    hw.phy.sfp_type = PARVOX_SFP_1G_SX_CORE0;
    // The register still holds mode 5 from the last case, which reported two speeds and no
    // autonegotiation. The SX module now yields 1 Gb/s alone with autonegotiation, so the module
    // type outranks the link mode.
    uint32_t speed = 0;
    bool autoneg = false;
    ASSERT_EQ(parvox_get_link_capabilities_tqb(&hw, &speed, &autoneg), PARVOX_SUCCESS);
    EXPECT_EQ(speed, PARVOX_LINK_SPEED_1GB_FULL);
    EXPECT_TRUE(autoneg);
    // The SX type has to go first, or it would keep deciding the answer. Mode 3 alone gave 10 Gb/s
    // in the table; the multispeed flag adds 1 Gb/s. autoneg enters this call as true, so the
    // final false was really written.
    hw.phy.sfp_type = PARVOX_SFP_TYPE_UNKNOWN;
    hw.phy.multispeed_fiber = 1;
    hw.device_id = 0x1558;
    SetReg(PARVOX_AUTOC, Lms(3));
    ASSERT_EQ(parvox_get_link_capabilities_tqb(&hw, &speed, &autoneg), PARVOX_SUCCESS);
    EXPECT_EQ(speed, PARVOX_LINK_SPEED_10GB_FULL | PARVOX_LINK_SPEED_1GB_FULL);
    EXPECT_FALSE(autoneg);
}

// 1 Gb/s on a port in 10 Gb/s serial SFI mode switches to mode 0 and waits 50 ms; a request
// that changes nothing returns at once.
TEST_F(ParvoxTqb, MacLinkSetUpSwitchesSerialModes) {
    ASSERT_NO_FATAL_FAILURE(StartTqb());
    SetReg(PARVOX_AUTOC2, PARVOX_AUTOC2_10G_SFI << PARVOX_AUTOC2_10G_SERIAL_PMA_SHIFT);
    SetReg(PARVOX_AUTOC, Lms(3));
    // Mode 3 on its own offers only 10 Gb/s. The flag adds 1 Gb/s to the capabilities, which the 1
    // Gb/s request further down depends on.
    hw.phy.multispeed_fiber = 1;
    // Upper limits on time are taken from VirtualUs and lower limits from NowUs throughout these
    // tests; keep the pairing when adding a check.
    const uint64_t virtualStart = VirtualUs();
    ASSERT_EQ(parvox_setup_mac_link_tqb(&hw, PARVOX_LINK_SPEED_10GB_FULL, false), PARVOX_SUCCESS);
    EXPECT_LT(VirtualUs() - virtualStart, 50000u);  // nothing to change: no settle time
    EXPECT_EQ(parvox_autoc_lms(Reg(PARVOX_AUTOC)), 3u);

    uint64_t start = NowUs();
    ASSERT_EQ(parvox_setup_mac_link_tqb(&hw, PARVOX_LINK_SPEED_1GB_FULL, false), PARVOX_SUCCESS);
    EXPECT_EQ(parvox_autoc_lms(Reg(PARVOX_AUTOC)), 2u);  // multispeed fibre reports autonegotiation
    EXPECT_GE(NowUs() - start, 50000u);
    // The way back starts from mode 2, the mode the previous call left, so the set-up must
    // recognise that as a 1 Gb/s mode and not just mode 0.
    ASSERT_EQ(parvox_setup_mac_link_tqb(&hw, PARVOX_LINK_SPEED_10GB_FULL, false), PARVOX_SUCCESS);
    EXPECT_EQ(parvox_autoc_lms(Reg(PARVOX_AUTOC)), 3u);

    // With the flag off, mode 3 offers 10 Gb/s alone. A request for 100 Mb/s then has no speed in
    // common with the port and is refused.
    hw.phy.multispeed_fiber = 0;
    SetReg(PARVOX_AUTOC, Lms(3));
    EXPECT_EQ(parvox_setup_mac_link_tqb(&hw, PARVOX_LINK_SPEED_100_FULL, false), PARVOX_ERR_LINK_SETUP);
}

TEST_F(ParvoxTqb, PipelineResetTimesOutWithoutPartnerState) {
    ASSERT_NO_FATAL_FAILURE(StartTqb());
    // The disable bits start out set so that the check at the end proves the reset cleared them.
    SetReg(PARVOX_AUTOC2, PARVOX_AUTOC2_LINK_DISABLE_MASK);
    SetReg(PARVOX_AUTOC, Lms(3));
    // Undoes the answer StartTqb prepared; with that value left in place the reset would succeed
    // at once.
    SetReg(PARVOX_PARTNER_ABILITY1, 0);
    SetKnob("link", 1);  // no link: the autonegotiation state stays 0
    const uint64_t start = NowUs();
    // The failing path has to tidy up as well: the toggle bit returns to its first value, the
    // restart bit is set and the link is no longer disabled, although the call reports failure.
    EXPECT_EQ(parvox_reset_pipeline_tqb(&hw), PARVOX_ERR_RESET_FAILED);
    EXPECT_GE(NowUs() - start, 40000u);
    EXPECT_EQ(Reg(PARVOX_AUTOC) & PARVOX_AUTOC_LMS_TOGGLE, 0u);  // bit 15 as first read
    EXPECT_NE(Reg(PARVOX_AUTOC) & PARVOX_AUTOC_AN_RESTART, 0u);
    EXPECT_EQ(Reg(PARVOX_AUTOC2) & PARVOX_AUTOC2_LINK_DISABLE_MASK, 0u);
}

// The first reset saves the link-mode registers as the reset left them; a later reset puts
// the saved value back over the reset value.
TEST_F(ParvoxTqb, ResetKeepsTheLinkModeSettings) {
    ASSERT_NO_FATAL_FAILURE(StartTqb());
    hw.phy.sfp_type = PARVOX_SFP_TYPE_UNKNOWN;
    ASSERT_EQ(parvox_reset_hw_tqb(&hw), PARVOX_SUCCESS);
    ASSERT_EQ(hw.mac.link_settings_saved, 1);
    EXPECT_EQ(hw.mac.saved_link_control, Reg(PARVOX_AUTOC));
    // Stands for a mode chosen after the first reset. Changing the saved copy and not the register
    // shows that the second reset restores from the copy.
    const uint32_t configured = Lms(3) | PARVOX_AUTOC_KR_SUPP;
    hw.mac.saved_link_control = configured;
    // Set again so that a pipeline reset run within the second reset finds its answer; a 0 here
    // would make it time out.
    SetReg(PARVOX_PARTNER_ABILITY1, 0x00010000);
    ASSERT_EQ(parvox_reset_hw_tqb(&hw), PARVOX_SUCCESS);
    // The restart bit is masked out because it is a command sent along with the mode, not part of
    // the saved setting.
    EXPECT_EQ(Reg(PARVOX_AUTOC) & ~PARVOX_AUTOC_AN_RESTART, configured);
}

// Init sequences behind word 0x2B: pairs (module id, data offset) after one skipped word.
TEST_F(ParvoxTqb, InitSequenceLookup) {
    ASSERT_NO_FATAL_FAILURE(StartTqb());
    // Points word 0x2B at the list and then writes the list itself. Words from an earlier, longer
    // list are not erased, so a new list needs its own end marker.
    auto list = [&](uint16_t at, std::vector<uint16_t> words) {
        SetEepromWord(PARVOX_WORD_SFP_INIT_LIST, at);
        for (size_t i = 0; i < words.size(); ++i) {
            SetEepromWord(at + (uint32_t)i, words[i]);
        }
    };
    // Word 0x600 is the skipped one; 0x601 holds id 3 and 0x602 its data offset 0x700, and so on.
    // 0xFFFF has two meanings: in the id position it ends the list, in the data position it marks
    // a module that is listed but not supported, here id 4.
    list(0x600, {0x0000, 3, 0x700, 5, 0x710, 6, 0x720, 4, 0xFFFF, 0xFFFF});
    struct Case {
        uint32_t sfpType;
        int status;
        uint16_t data;
    };
    const Case cases[] = {
        {PARVOX_SFP_DA_CU_CORE0, 0, 0x700},
        {PARVOX_SFP_SRLR_CORE0, 0, 0x710},
        {PARVOX_SFP_1G_CU_CORE0, 0, 0x710},    // 9 looks for 5
        {PARVOX_SFP_ER_CORE0 + 1, 0, 0x720},   // 16 looks for 6
        {8, 0, 0x720},                         // 8 looks for 6
        {4, PARVOX_ERR_SFP_NOT_SUPPORTED, 0},  // listed with data offset 0xFFFF
        {0, PARVOX_ERR_SFP_NOT_SUPPORTED, 0},  // not listed
        {PARVOX_SFP_TYPE_UNKNOWN, PARVOX_ERR_SFP_NOT_SUPPORTED, 0},
        {PARVOX_SFP_TYPE_NOT_PRESENT, PARVOX_ERR_SFP_NOT_PRESENT, 0},
    };
    for (const Case& c : cases) {
        hw.phy.sfp_type = c.sfpType;
        uint16_t listOffset = 0;
        uint16_t data = 0;
        EXPECT_EQ(parvox_get_sfp_init_sequence_offsets(&hw, &listOffset, &data), c.status) << c.sfpType;
        if (c.status == 0) {
            EXPECT_EQ(data, c.data) << c.sfpType;
            // listOffset is the address of the entry's data word, not of its id: for 0x700 it is
            // 0x602, so reading that word again gives the same offset.
            EXPECT_EQ(EepromWord(listOffset), c.data);
        }
    }
    // This type was found in the list above, so the missing list is the only reason left to fail.
    // Both 0x0000 and 0xFFFF in the pointer mean no list, and the error differs from that of an
    // unlisted module because the SFP+ set-up treats it as success.
    hw.phy.sfp_type = PARVOX_SFP_SRLR_CORE0;
    for (uint16_t none : {0x0000, 0xFFFF}) {
        SetEepromWord(PARVOX_WORD_SFP_INIT_LIST, none);
        uint16_t listOffset = 0;
        uint16_t data = 0;
        EXPECT_EQ(parvox_get_sfp_init_sequence_offsets(&hw, &listOffset, &data), PARVOX_ERR_SFP_NO_INIT_SEQ);
    }
}

// The SFP+ set-up writes the sequence's words to the analog core register up to 0xFFFF and
// puts the link in 10 Gb/s serial mode; a module without a sequence is set up as it is.
TEST_F(ParvoxTqb, SfpSetUpReplaysTheSequence) {
    ASSERT_NO_FATAL_FAILURE(StartTqb());
    SetEepromWord(PARVOX_WORD_SFP_INIT_LIST, 0x600);
    SetEepromWord(0x601, PARVOX_SFP_SRLR_CORE0);
    SetEepromWord(0x602, 0x700);
    SetEepromWord(0x603, 0xFFFF);
    const std::vector<uint16_t> sequence = {0x1234, 0x0A0B, 0x0C0D, 0x0E0F};
    // The word at the data offset itself is not part of the sequence. The replay starts at 0x701,
    // so exactly four writes are expected and this 0 must not be among them.
    SetEepromWord(0x700, 0);
    for (size_t i = 0; i < sequence.size(); ++i) {
        SetEepromWord(0x701 + (uint32_t)i, sequence[i]);
    }
    SetEepromWord(0x701 + (uint32_t)sequence.size(), 0xFFFF);
    hw.phy.sfp_type = PARVOX_SFP_SRLR_CORE0;
    // A saved mode other than 3, so the mode 3 read back at the end cannot be this one restored.
    hw.mac.saved_link_control = Lms(0);
    counts().logged = PARVOX_CORECTL;
    counts().log.clear();
    ASSERT_EQ(parvox_setup_sfp_modules_tqb(&hw), PARVOX_SUCCESS);
    // Must stay an ASSERT: with a shorter log the loop below would index past its end.
    ASSERT_EQ(counts().log.size(), sequence.size());
    for (size_t i = 0; i < sequence.size(); ++i) {
        EXPECT_EQ(counts().log[i], sequence[i]);
    }
    EXPECT_EQ(parvox_autoc_lms(Reg(PARVOX_AUTOC)), 3u);

    SetEepromWord(PARVOX_WORD_SFP_INIT_LIST, 0xFFFF);
    counts().log.clear();
    EXPECT_EQ(parvox_setup_sfp_modules_tqb(&hw), PARVOX_SUCCESS);
    EXPECT_TRUE(counts().log.empty());
}

// Laser and rate select on the extended pins: bit 3 turns the laser off, bits 5 and 13 pick
// the module's rate.
TEST_F(ParvoxTqb, LaserAndRateSelectPins) {
    ASSERT_NO_FATAL_FAILURE(StartTqb());
    SetReg(PARVOX_SDP_CONTROL, 0);
    parvox_disable_tx_laser_multispeed_fiber_tqb(&hw);
    EXPECT_NE(Reg(PARVOX_SDP_CONTROL) & 0x8, 0u);
    uint64_t start = NowUs();
    parvox_enable_tx_laser_multispeed_fiber_tqb(&hw);
    EXPECT_EQ(Reg(PARVOX_SDP_CONTROL) & 0x8, 0u);
    EXPECT_GE(NowUs() - start, 100000u);
    // ResetCounts comes after the pin changes above, so the zero writes expected belong to the
    // flap call alone. With the flag raised the call clears it again, which makes one request
    // cause one flap.
    hw.mac.laser_flap_pending = 0;
    ResetCounts();
    parvox_flap_tx_laser_multispeed_fiber(&hw);
    EXPECT_EQ(counts().writes, 0u);  // no flap pending: nothing
    hw.mac.laser_flap_pending = 1;
    parvox_flap_tx_laser_multispeed_fiber(&hw);
    EXPECT_EQ(hw.mac.laser_flap_pending, 0);

    parvox_set_hard_rate_select_speed(&hw, PARVOX_LINK_SPEED_10GB_FULL);
    EXPECT_EQ(Reg(PARVOX_SDP_CONTROL) & 0x2020, 0x2020u);
    // Follows the 10 Gb/s call on purpose: 0x2020 becomes 0x2000, so bit 5 is actively cleared
    // while bit 13 stays set.
    parvox_set_hard_rate_select_speed(&hw, PARVOX_LINK_SPEED_1GB_FULL);
    EXPECT_EQ(Reg(PARVOX_SDP_CONTROL) & 0x2020, 0x2000u);
    // Cleared first so that any pin set for a speed without a rate setting would show.
    SetReg(PARVOX_SDP_CONTROL, 0);
    parvox_set_hard_rate_select_speed(&hw, PARVOX_LINK_SPEED_100_FULL);
    EXPECT_EQ(Reg(PARVOX_SDP_CONTROL) & 0x2020, 0u);
}

TEST_F(ParvoxTqb, PhysicalLayerByLinkMode) {
    ASSERT_NO_FATAL_FAILURE(StartTqb(0x10F8));  // backplane: no module behind the modes
    hw.phy.type = PARVOX_PHY_NONE;
    struct Case {
        uint32_t autoc;
        uint32_t autoc2;
        uint64_t layer;
    };
    // Layers are bit sets: mode 4 with KX and KX4 gives 0x200 | 0x80 = 0x280. The KR bit counts in
    // mode 6 but yields nothing in mode 7. In mode 1 the PMA field decides: 2 gives 0x100, 1 gives
    // 0x80 and 0 gives 0x1000.
    const Case cases[] = {
        {Lms(3), 0, 0x800},
        {Lms(4) | PARVOX_AUTOC_KX_SUPP | PARVOX_AUTOC_KX4_SUPP, 0, 0x280},
        {Lms(6) | PARVOX_AUTOC_KR_SUPP, 0, 0x800},
        {Lms(5), 0, 0},
        {Lms(7) | PARVOX_AUTOC_KR_SUPP, 0, 0},
        {Lms(1) | 2u << PARVOX_AUTOC_10G_PMA_SHIFT, 0, 0x100},
        {Lms(1) | 1u << PARVOX_AUTOC_10G_PMA_SHIFT, 0, 0x80},
        {Lms(1), 0, 0x1000},
        {Lms(0) | PARVOX_AUTOC_1G_PMA_KX, 0, 0x600},
    };
    for (const Case& c : cases) {
        SetReg(PARVOX_AUTOC, c.autoc);
        SetReg(PARVOX_AUTOC2, c.autoc2);
        EXPECT_EQ(parvox_get_supported_physical_layer_tqb(&hw), c.layer) << std::hex << c.autoc;
    }
}

// ---- Module identification from the test's own module EEPROM --------------------------------------
std::array<uint8_t, 256>& ModuleBytes() {
    // Static because the read hook receives only hw and has no way to reach a test's locals. The
    // bytes outlive each case, so every user must fill them before identifying a module.
    static std::array<uint8_t, 256> bytes{};
    return bytes;
}
// The 8-bit offset cannot go past 255, so it always lands inside the 256 bytes and needs no check.
int ReadModuleByte(parvox_hw*, uint8_t offset, uint8_t* value) {
    *value = ModuleBytes()[offset];
    return PARVOX_SUCCESS;
}
uint32_t FibreMedia(parvox_hw*) { return PARVOX_MEDIA_FIBER; }
// Succeeds with every capability bit clear, so no device capability can influence which modules
// are accepted.
int NoCaps(parvox_hw*, uint16_t* caps) {
    *caps = 0;
    return PARVOX_SUCCESS;
}

struct ModuleCase {
    const char* name;
    uint8_t comp10g;  // byte 3
    uint8_t comp1g;   // byte 6
    uint8_t cable;    // byte 8
    // The three vendor bytes sit in the upper 24 bits and the lowest byte is dropped: 0x00A1B200
    // is stored as 0x00, 0xA1, 0xB2.
    uint32_t oui;
    uint32_t sfpType;
    uint32_t phyType;
    int status;
    uint8_t multispeed;
};

TEST_F(ParvoxTqb, SfpIdentification) {
    ASSERT_NO_FATAL_FAILURE(StartTqb());
    const uint32_t other = 0x00A1B200;
    const ModuleCase cases[] = {
        {"unknown, other vendor", 0, 0, 0, other, PARVOX_SFP_TYPE_UNKNOWN, PARVOX_PHY_SFP_UNSUPPORTED,
         PARVOX_ERR_SFP_NOT_SUPPORTED, 0},
        {"SR of the maker", 0x10, 0, 0, PARVOX_MAKER_SFP_OUI, PARVOX_SFP_SRLR_CORE0, PARVOX_PHY_SFP_MAKER, 0, 0},
        {"SR, other vendor", 0x10, 0, 0, other, PARVOX_SFP_SRLR_CORE0, PARVOX_PHY_SFP_UNSUPPORTED,
         PARVOX_ERR_SFP_NOT_SUPPORTED, 0},
        {"1000BASE-SX, other vendor", 0, 0x01, 0, other, PARVOX_SFP_1G_SX_CORE0, PARVOX_PHY_SFP_UNKNOWN, 0, 0},
        {"dual rate SR/SX", 0x10, 0x01, 0, PARVOX_MAKER_SFP_OUI, PARVOX_SFP_SRLR_CORE0, PARVOX_PHY_SFP_MAKER, 0, 1},
        {"passive cable, any vendor", 0, 0, 0x04, other, PARVOX_SFP_DA_CU_CORE0, PARVOX_PHY_SFP_PASSIVE_UNKNOWN, 0, 0},
        {"passive cable 0x00407600", 0, 0, 0x04, 0x00407600, PARVOX_SFP_DA_CU_CORE0, PARVOX_PHY_SFP_PASSIVE_407600, 0,
         0},
        {"active limiting cable", 0, 0, 0x08, 0x00906500, PARVOX_SFP_DA_ACT_LMT_CORE0, PARVOX_PHY_SFP_906500_ACTIVE, 0,
         0},
        {"ER optics, other vendor", 0x80, 0, 0, other, PARVOX_SFP_ER_CORE0, PARVOX_PHY_SFP_UNKNOWN, 0, 0},
    };
    for (const ModuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both settings must give the same result in every case, so one expected status serves the
        // two rounds.
        for (uint8_t allow : {0, 1}) {
            ModuleBytes().fill(0);
            ModuleBytes()[PARVOX_SFF_IDENTIFIER] = PARVOX_SFF_ID_SFP;
            ModuleBytes()[PARVOX_SFF_10GBE_COMP] = c.comp10g;
            ModuleBytes()[PARVOX_SFF_1GBE_COMP] = c.comp1g;
            ModuleBytes()[PARVOX_SFF_CABLE_TECH] = c.cable;
            ModuleBytes()[PARVOX_SFF_CABLE_SPEC_COMP] = 0x04;
            ModuleBytes()[PARVOX_SFF_VENDOR_OUI] = (uint8_t)(c.oui >> 24);
            ModuleBytes()[PARVOX_SFF_VENDOR_OUI + 1] = (uint8_t)(c.oui >> 16);
            ModuleBytes()[PARVOX_SFF_VENDOR_OUI + 2] = (uint8_t)(c.oui >> 8);
            hw.phy.ops.read_i2c_eeprom = ReadModuleByte;
            hw.mac.ops.get_media_type = FibreMedia;
            hw.mac.ops.get_device_caps = NoCaps;
            // These three are results of the previous round and are reset so they cannot pass for
            // new ones. The multispeed flag is deliberately not among them: the passive cable
            // after the dual-rate module expects 0, so identification has to clear it itself.
            hw.phy.type = PARVOX_PHY_UNKNOWN;
            hw.phy.sfp_type = PARVOX_SFP_TYPE_UNKNOWN;
            hw.phy.sfp_setup_needed = 0;
            hw.allow_unsupported_sfp = allow;
            // Allowing untested modules does not make them supported.
            EXPECT_EQ(parvox_identify_sfp_module_generic(&hw), c.status) << (int)allow;
            EXPECT_EQ(hw.phy.sfp_type, c.sfpType);
            EXPECT_EQ(hw.phy.type, c.phyType);
            EXPECT_EQ(hw.phy.multispeed_fiber, c.multispeed);
            // Tied to the type and not to the status: SR optics of another vendor are refused, yet
            // their type is known and the set-up flag is raised.
            EXPECT_EQ(hw.phy.sfp_setup_needed, c.sfpType != PARVOX_SFP_TYPE_UNKNOWN ? 1 : 0);
        }
    }
    // Not an SFP at all, and another media.
    ModuleBytes()[PARVOX_SFF_IDENTIFIER] = 0x0D;
    // The other bytes still describe the ER module accepted in the last round, and unsupported
    // modules are still allowed, so the identifier alone causes the refusal.
    EXPECT_EQ(parvox_identify_sfp_module_generic(&hw), PARVOX_ERR_SFP_NOT_SUPPORTED);
    EXPECT_EQ(hw.phy.type, PARVOX_PHY_SFP_UNSUPPORTED);
    // The real media lookup returns, and 0x10F8 is a backplane. The module entry point then
    // reports that no module is present, and replaces the type left by the earlier calls.
    hw.mac.ops.get_media_type = parvox_get_media_type_tqb;
    hw.device_id = 0x10F8;
    EXPECT_EQ(parvox_identify_module_generic(&hw), PARVOX_ERR_SFP_NOT_PRESENT);
    EXPECT_EQ(hw.phy.sfp_type, PARVOX_SFP_TYPE_NOT_PRESENT);
}

}  // namespace
}  // namespace parvoxtest
