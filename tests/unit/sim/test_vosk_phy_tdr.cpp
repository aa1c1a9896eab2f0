// The simulated gigabit PHYs' TDR registers on their own: busy until the measurement's time
// has passed on the clock, then each kind's words for the cable, a reset ending the
// measurement, and the pulse-capture PHY's capture frame with its echo.
#include <gtest/gtest.h>

#include <cmath>

#include "model/vosk/vosk_phy.h"
#include "wire/cable_record.h"

namespace {

using hostsim::vosk::Phy;
using hostsim::vosk::PhyWire;
using hostsim::vosk::TdrCable;

constexpr uint64_t kMs = 1'000'000ull;

// noise stays 0 so that the sample-by-sample comparison of the capture frames can be exact.
// EXPECT_EQ is used because the ASSERT macros need a function that returns void.
TdrCable Cable(const char* text) {
    TdrCable c;
    EXPECT_EQ(hostsim::wire::parseCableText(text, &c.record), "");
    c.lengthMetres = c.record.lengthMetres;
    c.noise = 0;
    return c;
}

// The time is absolute, not a step, and the PHY learns it only through this call. The other wire
// fields go back to their defaults each time.
void At(Phy& phy, uint64_t ns) {
    PhyWire w;
    w.nowNs = ns;
    phy.setWire(w);
}

TEST(VoskPhyTdr, TheM88EngineIsBusyForItsTimeThenGivesEachPairOnItsPage) {
    Phy phy(0x01410C20);
    phy.setCable(Cable("length=50,pair2=open@23,pair3=short@7"));
    At(phy, 10 * kMs);
    phy.write(22, 0);
    phy.write(28, 0x8000);
    // One nanosecond short of the end, so the next step proves the exact boundary.
    At(phy, 10 * kMs + hostsim::vosk::kTdrMeasureMs * kMs - 1);
    EXPECT_EQ(phy.read(28), 0x8000);
    EXPECT_EQ(phy.tdr().show(10 * kMs + hostsim::vosk::kTdrMeasureMs * kMs - 1)["state"], "running");
    At(phy, 10 * kMs + hostsim::vosk::kTdrMeasureMs * kMs);
    EXPECT_EQ(phy.tdr().show(10 * kMs + hostsim::vosk::kTdrMeasureMs * kMs)["state"], "done");
    // Good pairs read 0. Pair 2: 51.751 / 0.8018 = 64.5, rounded up to 65, gives 0x4041 for the
    // open; pair 3: 35.751 / 0.8018 = 44.6, up to 45, gives 0x202D for the short.
    const uint16_t expected[4] = {0, 0, (uint16_t)(0x4000 | (uint16_t)std::ceil((23 + 28.751) / 0.8018)),
                                  (uint16_t)(0x2000 | (uint16_t)std::ceil((7 + 28.751) / 0.8018))};
    for (uint16_t pair = 0; pair < 4; pair++) {
        phy.write(22, pair);
        EXPECT_EQ(phy.read(28), expected[pair]) << pair;
    }
    // A reset ends the measurement: register 28 is a plain one again.
    phy.write(0, 0x8000);
    // Page 2 held 0x4041 before the reset; a good pair's page would read 0 either way.
    phy.write(22, 2);
    EXPECT_EQ(phy.read(28), 0);
}

TEST(VoskPhyTdr, OtherKindsAnswerInTheirOwnUnits) {
    {
        Phy phy(0x02A80310);  // 10/100: one count, pair 0 or 1 by register 28 bit 6
        phy.setCable(Cable("length=40,pair1=short@20"));
        At(phy, kMs);
        // The result is read with no time advanced after the start.
        phy.write(29, 0xA000);
        EXPECT_EQ(phy.read(29), 0) << "pair 0 is good";
        phy.write(28, 0x40);
        phy.write(29, 0xA000);
        EXPECT_EQ(phy.read(29), 0x0400 | 25) << "short, 20 m as 25 counts of 0.8 m";
    }
    {
        Phy phy(0x004DD040);  // one pair per start, busy in register 22 bit 0
        phy.setCable(Cable("length=40,pair3=open@31"));
        At(phy, kMs);
        // The pair number goes in from bit 8 and bit 0 starts: 0x0301 for pair 3.
        phy.write(22, 3 * 256 + 1);
        EXPECT_EQ(phy.read(22) & 1, 1);
        At(phy, kMs + hostsim::vosk::kTdrMeasureMs * kMs);
        EXPECT_EQ(phy.read(22) & 1, 0);
        EXPECT_EQ(phy.read(28), 0x0200 | 31);
    }
    {
        Phy phy(0x015403A0);  // standby, then four reads of 31
        phy.setCable(Cable("length=40,pair1=mismatch@12,pair2=short@9"));
        At(phy, kMs);
        phy.write(18, 4);
        EXPECT_EQ(phy.read(26) & 0x8000, 0x8000);
        phy.write(30, 0xC000);
        EXPECT_EQ(phy.read(30), 0xC000);
        At(phy, kMs + hostsim::vosk::kTdrMeasureMs * kMs);
        EXPECT_EQ(phy.read(30), 0x4000);
        // The low two bits carry the pair and the metres start at bit 2: 12 << 2 | 1 is 0x31.
        // Successive reads step through the pairs, so their order matters.
        const uint16_t words[4] = {0, (uint16_t)(0x4000 | 12 << 2 | 1), (uint16_t)(0x8000 | 9 << 2 | 2), 3};
        for (uint16_t w : words) {
            EXPECT_EQ(phy.read(31), w);
        }
    }
}

TEST(VoskPhyTdr, ThePulseCapturePhySendsAFrameWithTheEchoAtTheFaultsSample) {
    Phy phy(0x02A80390);
    phy.setCable(Cable("length=60,pair1=open@23,pair2=short@40"));
    At(phy, kMs);
    EXPECT_EQ(phy.read(31), 0);
    phy.write(31, 0xFD << 5);  // page of 0x1FB6
    EXPECT_EQ(phy.read(0x16) & 0x7000, 0x7000);
    const struct {
        uint16_t pulse;
        int expectedAt;
        int level;
    } pulses[] = {
        {0x0A, -1, 0}, {0x2A, (int)std::ceil(23 / 0.815) + 2, 110}, {0x4A, (int)std::ceil(40 / 0.815) + 2, -120}};
    // The open at 23 m: 23 / 0.815 = 28.2, up to 29, plus 2 is sample 31; the short at 40 m lands
    // on 52 with a negative level. The -1 matches no sample, so the good pair must be silent
    // throughout.
    for (const auto& p : pulses) {
        phy.write(31, 5 << 5);
        phy.write(25, p.pulse);
        EXPECT_TRUE(phy.tdr().takeCaptures().empty()) << "no pulse without bit 0";
        phy.write(25, p.pulse | 1);
        auto captures = phy.tdr().takeCaptures();
        ASSERT_EQ(captures.size(), 1u);
        const std::vector<uint8_t>& frame = captures[0];
        ASSERT_GE(frame.size(), 14u + 270u);
        EXPECT_EQ(frame[14], 0x7F);
        EXPECT_EQ(frame[12] << 8 | frame[13], hostsim::vosk::kCaptureEtherType);
        // The last index, 14 + 19 + 250 = 283, just fits the 284 bytes asserted above.
        for (int i = 5; i < 251; i++) {
            const int8_t s = (int8_t)frame[14 + 19 + i];
            EXPECT_EQ(s, i == p.expectedAt ? p.level : 0) << "pulse " << p.pulse << " sample " << i;
        }
    }
    // Six writes went to register 25, but only the three with bit 0 count.
    EXPECT_EQ(phy.tdr().show(kMs)["pulses"], 3);
}

}  // namespace
