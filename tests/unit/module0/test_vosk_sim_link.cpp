// The simulated gigabit function's wire: the copper negotiation with the partner the knobs
// describe (on the virtual clock), the per-kind status and cable registers, a PHY reset that
// never completes, the fibre and SerDes configuration words and PCS registers, and the link in
// `hostsim show`.
#include "test_vosk_sim_support.h"

using namespace hostsim;
using namespace hostsim::vosk;
using vosktest::Read;
using vosktest::SetKnob;
using vosktest::Write;

namespace {

// PHY access as the MAC's MDI control would make it, on the wire as it is now.
uint16_t PhyRead(Function* f, uint32_t reg) { return vosktest::Model(f).phy()->read(reg); }
// Goes straight to the PHY model's registers, so a test need not drive an MDI transaction through
// the MAC. Paged registers still need the page register written first.
void PhyWrite(Function* f, uint32_t reg, uint16_t value) { vosktest::Model(f).phy()->write(reg, value); }

// Every knob a table below uses, set to the case's value or cleared.
void ApplyKnobs(Function* f, const nlohmann::json& knobs) {
    // A knob missing from this list is neither set nor cleared, so a case that uses another one
    // must add it here too. autoneg_ms and phy_id are left as the host or the test set them.
    for (const char* knob : {"partner_speeds", "partner_pause", "partner_forced", "partner_absent", "cable_two_pairs",
                             "cable_metres", "cable_polarity_reversed", "phy_gain_out_of_range", "fibre_no_signal",
                             "serdes_no_sync", "serdes_invalid_codes"}) {
        // Clearing matters because the cases of a table share one function: without the 0, a
        // cable_two_pairs from one case would still limit the next. A case with {} holds a null
        // value, for which contains() returns false, so it clears every knob listed.
        SetKnob(f, knob, knobs.contains(knob) ? knobs[knob].get<int64_t>() : 0);
    }
}

// Both speed bits clear stand for 10 Mb/s, so a 10 half link shows kStatusLinkUp alone.
constexpr uint32_t kStatusLinkBits = kStatusLinkUp | kStatusFullDuplex | kStatusSpeed100 | kStatusSpeed1000;

TEST(VoskSimLink, CopperNegotiationWithThePartner) {
    struct Case {
        const char* name;
        // The speed knobs hold one bit per mode: 0x0C is 100 half and full, which register 5 shows
        // as 0x4D81, 0x08 is 100 full and 0x20 is 1000 full.
        nlohmann::json knobs;
        uint16_t advertisement;   // register 4 (0: the power-on value)
        uint16_t gigabitControl;  // register 9
        // 0x1340 enables and restarts autonegotiation (bits 12 and 9). 0x2100 and 0x0000 leave it
        // off and force 100 full and 10 half.
        uint16_t control;         // register 0 after the restart
        uint32_t status;          // the device status link bits after the negotiation
        uint16_t partnerAbility;  // register 5
    } cases[] = {
        {"both 1000 full", {}, 0, 0x0300, 0x1340, kStatusLinkUp | kStatusFullDuplex | kStatusSpeed1000, 0x4DE1},
        {"partner 100 only",
         {{"partner_speeds", 0x0C}},
         0,
         0x0300,
         0x1340,
         kStatusLinkUp | kStatusFullDuplex | kStatusSpeed100,
         0x4D81},
        {"we advertise 10 half only", {}, 0x0021, 0, 0x1340, kStatusLinkUp, 0x4DE1},
        {"nothing in common", {{"partner_speeds", 0x20}}, 0x01E1, 0, 0x1340, 0, 0},
        {"no pause from the partner",
         {{"partner_pause", 1}},
         0,
         0x0300,
         0x1340,
         kStatusLinkUp | kStatusFullDuplex | kStatusSpeed1000,
         0x41E1},
        {"two pairs downshift to 100",
         {{"cable_two_pairs", 1}},
         0,
         0x0300,
         0x1340,
         kStatusLinkUp | kStatusFullDuplex | kStatusSpeed100,
         0x4DE1},
        {"partner forced 100 full: parallel detection at half",
         {{"partner_forced", 0x08}},
         0,
         0x0300,
         0x1340,
         kStatusLinkUp | kStatusSpeed100,
         0x0080},
        {"both forced 100 full",
         {{"partner_forced", 0x08}},
         0,
         0,
         0x2100,
         kStatusLinkUp | kStatusFullDuplex | kStatusSpeed100,
         0},
        {"forced 10 half against forced 100 full", {{"partner_forced", 0x08}}, 0, 0, 0x0000, 0, 0},
        {"no partner", {{"partner_absent", 1}}, 0, 0x0300, 0x1340, 0, 0},
    };
    vosktest::Host host({{"0000:18:00.0", "0x1521", {{"phy_id", 0x01410CC0}, {"autoneg_ms", 2000}}}});
    Function* f = host.at("0000:18:00.0");
    for (const Case& c : cases) {
        ApplyKnobs(f, c.knobs);
        // This must come before the writes to registers 4 and 9, since the reset puts their
        // power-on values back. A case with advertisement 0 relies on it to lose the previous
        // case's value.
        PhyWrite(f, 0, 0x8000);  // power-on registers for each case
        if (c.advertisement != 0) {
            PhyWrite(f, 4, c.advertisement);
        }
        // Written even when 0: here 0 means that no gigabit mode is offered, whereas an
        // advertisement of 0 means that register 4 is left alone.
        PhyWrite(f, 9, c.gigabitControl);
        // Control goes last so that the negotiation it restarts uses the advertisement just
        // written.
        PhyWrite(f, 0, c.control);
        // Down until the negotiation (or the forced link) is done; the link bit is latched low.
        EXPECT_EQ(Read(f, kRegStatus) & kStatusLinkUp, 0u) << c.name;
        EXPECT_EQ(PhyRead(f, 1) & 0x0004, 0) << c.name;
        // Exactly the autoneg_ms of 2000 given to the host; the two must change together.
        host.advanceUs(2'000'000);
        EXPECT_EQ(Read(f, kRegStatus) & kStatusLinkBits, c.status) << c.name;
        EXPECT_EQ(PhyRead(f, 1) & 0x0004, 0) << c.name << ": the first read after a drop";
        // The read above used up the latched zero, so this one shows the link as it is now.
        // Swapping the two checks would fail every case that links.
        EXPECT_EQ((PhyRead(f, 1) & 0x0004) != 0, c.status != 0) << c.name;
        EXPECT_EQ(PhyRead(f, 5), c.partnerAbility) << c.name;
        EXPECT_EQ(PhyRead(f, 0) & 0x0200, 0) << c.name << ": the restart bit clears itself";
    }
}

TEST(VoskSimLink, AutonegotiationTimeResetAndPowerDown) {
    vosktest::Host host({{"0000:18:00.0", "0x1521", {{"phy_id", 0x01410CC0}, {"autoneg_ms", 3000}}}});
    Function* f = host.at("0000:18:00.0");
    // Negotiated before the host looked: linked at 1000 full, the receivers fine.
    EXPECT_NE(PhyRead(f, 1) & 0x0024, 0);
    // Bits 10 and 11 are the partner's 1000 half and full, bits 12 and 13 the two receivers'
    // status: 0x3800 is all of them but half.
    EXPECT_EQ(PhyRead(f, 10) & 0x3C00, 0x3800);  // the partner offers 1000 full, not half
    PhyWrite(f, 0, 0x8000);                      // reset: power-on values, a new negotiation
    // Autonegotiation on, full duplex, 1000 Mb/s. The reset bit already reads clear with no time
    // passed, which is what phy_reset_never changes further down.
    EXPECT_EQ(PhyRead(f, 0), 0x1140);
    EXPECT_EQ(PhyRead(f, 4), 0x0DE1);
    // One millisecond short of the 3000 ms negotiation. Neither link (bit 2) nor negotiation
    // complete (bit 5) may show before the last step of the clock.
    host.advanceUs(2'999'000);
    EXPECT_EQ(PhyRead(f, 1) & 0x0024, 0);
    host.advanceUs(1'000);
    // Discards the latched low link bit so that the next read gives the present state.
    PhyRead(f, 1);
    EXPECT_EQ(PhyRead(f, 1) & 0x0024, 0x0024);
    // The power-on 0x1140 with the power-down bit 11 added. The MAC's link status has to drop at
    // once, without the clock moving.
    PhyWrite(f, 0, 0x1940);  // power down
    EXPECT_EQ(Read(f, kRegStatus) & kStatusLinkUp, 0u);
    // The MAC's PHY reset line starts it again too; with the knob it never comes out of reset.
    SetKnob(f, "phy_reset_never", 1);
    Write(f, kRegCtrl, Read(f, kRegCtrl) | kCtrlPhyReset);
    Write(f, kRegCtrl, Read(f, kRegCtrl) & ~kCtrlPhyReset);
    // Longer than the 3000 ms negotiation, so a link still down afterwards comes from the stuck
    // reset and not from too short a wait.
    host.advanceUs(5'000'000);
    EXPECT_NE(PhyRead(f, 0) & 0x8000, 0);
    EXPECT_EQ(PhyRead(f, 1) & 0x0004, 0);
    SetKnob(f, "phy_reset_never", 0);
    PhyWrite(f, 0, 0x8000);
    EXPECT_EQ(PhyRead(f, 0) & 0x8000, 0);
}

TEST(VoskSimLink, StatusAndCableRegistersPerKind) {
    struct Case {
        const char* name;
        uint32_t phyId;
        nlohmann::json knobs;
        // The page may be wider than one digit: 0x11B1 is page 0x8D, register 17, and 5 << 5 | 26
        // is page 5, register 26. Page 0 needs no selection.
        uint32_t reg;  // page << 5 | register
        // Limits the check to the fields the case is about. In register 17 of the m88 kind, 0x0380
        // picks the cable index in bits 7 to 9: 1 at 60 m, 5 at 200 m, 6 for the code out of
        // range.
        uint16_t mask;
        uint16_t expected;
    } cases[] = {
        {"m88 17: 1000 full resolved, link, index 1", 0x01410CC0, {{"cable_metres", 60}}, 17, 0xEFC2, 0xAC80},
        {"m88 17: index 5 past 140 m", 0x01410CC0, {{"cable_metres", 200}}, 17, 0x0380, 5 << 7},
        {"m88 17: a code out of range", 0x01410CC0, {{"phy_gain_out_of_range", 1}}, 17, 0x0380, 6 << 7},
        {"m88 17: polarity and downshift",
         0x01410CC0,
         {{"cable_polarity_reversed", 1}, {"cable_two_pairs", 1}},
         17,
         0xC022,
         0x4022},
        {"m88 page 5 register 26", 0x01410C90, {{"cable_metres", 90}}, 5 << 5 | 26, 0x0380, 2 << 7},
        {"m88 page 7 length in metres", 0x01410DC0, {{"cable_metres", 37}}, 7 << 5 | 17, 0xFFFF, 37},
        {"yqp 17: 1000 full", 0x02A80390, {}, 17, 0xE002, 0xE000},
        {"yqp 19: downshift", 0x02A80390, {{"cable_two_pairs", 1}}, 19, 0x8000, 0x8000},
        {"yqp second-revision gain for 5 m", 0x02A80390, {}, 0x11B1, 0xFE00, 9 << 9},
        {"yqp second-revision gain out of range", 0x02A80390, {{"phy_gain_out_of_range", 1}}, 0x18B1, 0xFE00, 0},
        {"yqp first-revision gain for 7 m", 0x02A80380, {{"cable_metres", 7}}, 0x1472, 0xFF80, 10 << 7},
        {"gqo 26: 1000, polarity", 0x015403A0, {{"cable_polarity_reversed", 1}}, 26, 0x0700, 0x0600},
        {"gqo 31: the length", 0x015403A0, {{"cable_metres", 42}}, 31, 0x03FC, 42 << 2},
        {"gqo 31: none", 0x015403A0, {{"phy_gain_out_of_range", 1}}, 31, 0x03FC, 255 << 2},
        {"yqf 17: polarity", 0x02A80310, {{"cable_polarity_reversed", 1}}, 17, 0x0030, 0x0020},
    };
    vosktest::Host host({{"0000:18:00.0", "0x1521", {{"autoneg_ms", 1}}}});
    Function* f = host.at("0000:18:00.0");
    for (const Case& c : cases) {
        ApplyKnobs(f, c.knobs);
        // The kind changes on the running function, so the reset after it is needed to start each
        // case from that kind's power-on state. The 2 ms that follow cover the 1 ms negotiation,
        // without which speed and link fields would not be resolved.
        SetKnob(f, "phy_id", c.phyId);
        PhyWrite(f, 0, 0x8000);  // page 0 and a new negotiation, done a moment later
        host.advanceUs(2'000);
        const uint32_t page = c.reg >> 5;
        if (page != 0) {
            // The yqp kind takes the page in register 31, shifted left by 5, and the m88 kind
            // takes the plain number in register 22. For 0x11B1 that writes 0x11A0 to register 31
            // and then reads register 17.
            PhyWrite(f, phyKindOf(c.phyId) == PhyKind::Yqp ? 31 : 22,
                     (uint16_t)(phyKindOf(c.phyId) == PhyKind::Yqp ? page << 5 : page));
        }
        EXPECT_EQ(PhyRead(f, c.reg & 0x1F) & c.mask, c.expected) << c.name;
    }
}

TEST(VoskSimLink, GqoKindHasNoPageRegisters) {
    vosktest::Host host({{"0000:18:00.0", "0x1521"}});
    Function* f = host.at("0000:18:00.0");
    PhyWrite(f, 22, 0x8C00);
    PhyWrite(f, 18, 0x0400);
    // A write to register 22, which selects the page on the m88 kind, is plain storage here. Both
    // values must read back from page 0.
    EXPECT_EQ(vosktest::Model(f).phy()->page(), 0u);
    EXPECT_EQ(PhyRead(f, 22), 0x8C00);
    EXPECT_EQ(PhyRead(f, 18), 0x0400);
}

TEST(VoskSimLink, FibreConfigurationWordsAndForcedLink) {
    struct Case {
        const char* name;
        nlohmann::json knobs;
        uint32_t rxcw;       // bits 30, 29, 27
        // On this part the pin reads set while there is a signal. The 0x1001 fibre part reads the
        // opposite way, clear with a signal. An absent partner also means no signal.
        bool signal;         // CTRL bit 19
        // The two link columns differ only for a partner that sends no /C/: negotiation never
        // completes against it, but a forced link needs just signal and sync.
        bool upNegotiating;  // TXCW autonegotiation on
        bool upForced;       // autonegotiation off, CTRL set link up
    } cases[] = {
        {"autonegotiating partner", {}, kRxcwSync | kRxcwConfig, true, true, true},
        {"partner sends no /C/", {{"partner_forced", 1}}, kRxcwSync, true, false, true},
        {"no signal", {{"fibre_no_signal", 1}}, 0, false, false, false},
        {"no sync", {{"serdes_no_sync", 1}}, 0, true, false, false},
        {"invalid code words", {{"serdes_invalid_codes", 1}}, kRxcwSync | kRxcwConfig | kRxcwInvalid, true, true, true},
        {"no partner", {{"partner_absent", 1}}, 0, false, false, false},
    };
    vosktest::Host host({{"0000:19:00.0", "0x1000", {{"autoneg_ms", 100}}}});  // gqc: a TBI fibre port
    Function* f = host.at("0000:19:00.0");
    for (const Case& c : cases) {
        ApplyKnobs(f, c.knobs);
        Write(f, kRegCtrl, kCtrlDeviceReset);  // the MAC's power-on registers for each case
        host.advanceUs(kResetNs / 1000);
        EXPECT_EQ(Read(f, kRegRxcw) & (kRxcwSync | kRxcwConfig | kRxcwInvalid), c.rxcw) << c.name;
        EXPECT_EQ((Read(f, kRegCtrl) & kCtrlSignalDetect) != 0, c.signal) << c.name;
        // Bit 31 turns autonegotiation on. The later write of 0x000001A0 keeps the same ability
        // bits and turns only that off.
        Write(f, kRegTxcw, 0x800001A0);
        EXPECT_EQ(Read(f, kRegStatus) & kStatusLinkUp, 0u) << c.name;
        host.advanceUs(100'000);
        EXPECT_EQ((Read(f, kRegStatus) & kStatusLinkUp) != 0, c.upNegotiating) << c.name;
        Write(f, kRegTxcw, 0x000001A0);
        Write(f, kRegCtrl, Read(f, kRegCtrl) | kCtrlSetLinkUp | kCtrlFullDuplex);
        // No clock step precedes this check, because a forced link comes up without the
        // negotiation time.
        EXPECT_EQ((Read(f, kRegStatus) & kStatusLinkUp) != 0, c.upForced) << c.name;
        Write(f, kRegCtrl, Read(f, kRegCtrl) & ~kCtrlSetLinkUp);
        EXPECT_EQ(Read(f, kRegStatus) & kStatusLinkUp, 0u) << c.name;
    }
}

TEST(VoskSimLink, PcsNegotiationOfTheSerdesPorts) {
    // A gqai port built for SerDes (link mode 3).
    vosktest::Host host({{"0000:18:00.0", "0x1521", {{"link_mode", 4}, {"autoneg_ms", 50}, {"partner_pause", 3}}}});
    Function* f = host.at("0000:18:00.0");
    Write(f, kRegPcsLctl, kPcsLctlAutoneg | kPcsLctlAutonegRestart);
    EXPECT_EQ(Read(f, kRegPcsLctl) & kPcsLctlAutonegRestart, 0u);
    EXPECT_EQ(Read(f, kRegPcsLstat), 0u);
    host.advanceUs(50'000);
    EXPECT_EQ(Read(f, kRegPcsLstat),
              kPcsLstatLinkOk | kPcsLstatSpeed1000 | kPcsLstatFullDuplex | kPcsLstatAutonegComplete);
    // With partner_pause 3 the partner offers asymmetric pause alone, so the symmetric bit has to
    // be clear.
    EXPECT_EQ(Read(f, kRegPcsLpab) & (kPcsPartnerSymmetricPause | kPcsPartnerAsymmetricPause),
              kPcsPartnerAsymmetricPause);
    EXPECT_EQ(Read(f, kRegStatus) & kStatusLinkBits, kStatusLinkUp | kStatusFullDuplex | kStatusSpeed1000);
    // A partner that does not negotiate: no link while the PCS negotiates, one when forced.
    SetKnob(f, "partner_forced", 1);
    EXPECT_EQ(Read(f, kRegPcsLstat) & kPcsLstatLinkOk, 0u);
    Write(f, kRegPcsLctl, 0x90);
    host.advanceUs(50'000);
    // The whole register is compared, so this also proves that the autonegotiation-complete bit is
    // gone on a forced link.
    EXPECT_EQ(Read(f, kRegPcsLstat), kPcsLstatLinkOk | kPcsLstatSpeed1000 | kPcsLstatFullDuplex);
    // A device reset forgets what the software set.
    Write(f, kRegPcsAnadv, 0x180);
    Write(f, kRegCtrl, kCtrlDeviceReset);
    EXPECT_EQ(Read(f, kRegPcsAnadv), 0u);
}

TEST(VoskSimLink, ShowPrintsTheLink) {
    vosktest::Host host(
        {{"0000:18:00.0", "0x1521", {{"partner_speeds", 0x0F}}}, {"0000:19:00.0", "0x1000", {{"partner_absent", 1}}}});
    Function* f = host.at("0000:18:00.0");
    // The partner still offers both pause directions, so the rx_pause expected below shows that
    // flow control is reported from the MAC's control register and not from the partner's offer.
    Write(f, kRegCtrl, Read(f, kRegCtrl) | kCtrlRxPause);
    nlohmann::json j;
    vosktest::Model(f).addToShow(j);
    const nlohmann::json& link = j["vosk"]["link"];
    EXPECT_EQ(link["medium"], "copper");
    EXPECT_EQ(link["up"], true);
    // The partner's 0x0F stops at 100 full, which is therefore the best common mode although the
    // port can do 1000.
    EXPECT_EQ(link["speed"], 100);
    EXPECT_EQ(link["duplex"], "full");
    EXPECT_EQ(link["flow_control"], "rx_pause");
    EXPECT_EQ(link["partner"]["speeds"], "0x0f");
    EXPECT_EQ(link["partner"]["pause"], "both");
    nlohmann::json g;
    vosktest::Model(host.at("0000:19:00.0")).addToShow(g);
    EXPECT_EQ(g["vosk"]["link"]["medium"], "fibre");
    EXPECT_EQ(g["vosk"]["link"]["up"], false);
    // Without a partner this entry is a plain string, not the object with speeds and pause seen
    // above, so a reader of the output must handle both forms.
    EXPECT_EQ(g["vosk"]["link"]["partner"], "none");
}

}  // namespace
