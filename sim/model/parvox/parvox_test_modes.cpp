// The compliance test signals of the simulated 10-gigabit function.
#include "model/parvox/parvox_test_modes.h"

#include <cstdio>
#include <string>

#include "model/parvox/parvox_phy.h"

namespace hostsim::parvox {

namespace {

// Turns stored MAC and PHY register values into a yes/no answer and a JSON report on the running
// test signal. Both public functions take the MAC side from the top three bits of the pattern
// control register and the PHY side from phySignal, which hides the differences between PHY
// families. Nothing is kept between calls, so an answer reflects the registers at that moment. The
// report names one signal, with the MAC pattern ahead of the PHY modes.
constexpr uint32_t kMacPatternEnable = 0x42A0;
constexpr uint32_t kMacPatternControl = 0x42B8;
constexpr uint32_t kMacPatternWord1 = 0x42C4;
constexpr uint32_t kMacPatternWord2 = 0x42C8;
constexpr uint32_t kPatternShift = 29;
constexpr uint32_t kPatternUser = 4;
constexpr uint32_t kPatternLow = 6;
constexpr uint32_t kPatternSquare = 7;

constexpr uint16_t kHigh03A1 = 0x03A1;
constexpr uint16_t kHigh0154 = 0x0154;
constexpr uint16_t kHigh00A1 = 0x00A1;
constexpr uint32_t kTestModeShift = 13;
constexpr uint32_t kFrequencyShift = 10;
constexpr uint16_t kHundredBits = 0x0003;
constexpr uint32_t kTenGigModeWithFrequency = 4;

std::string hex(uint32_t v) {
    char text[16];
    snprintf(text, sizeof(text), "0x%X", v);
    return text;
}

struct PhySignal {
    uint32_t tenGig = 0;  // 10GBASE-T test mode 1-7
    uint32_t frequency = 0;
    uint32_t gigabit = 0;  // 1000BASE-T test mode 1-7
    uint32_t hundred = 0;  // 100 Mb/s pattern
};

// A null PHY yields all zeroes, which both callers take as no PHY signal.
PhySignal phySignal(const Phy* phy) {
    PhySignal s;
    if (phy == nullptr) {
        return s;
    }
    const uint16_t high = (uint16_t)(phy->id() >> 16);
    const uint16_t tenGig = phy->stored(1, 0x0084);
    s.tenGig = tenGig >> kTestModeShift;
    // The mode bits sit above the frequency, so this field needs the mask: 0x9400 gives mode 4
    // and, from 0x25 & 7, frequency 5.
    s.frequency = (tenGig >> kFrequencyShift) & 7;
    // For other identifiers the gigabit and hundred fields stay 0; the 0x00A1 branch sets no 100
    // Mb/s pattern either.
    if (high == kHigh03A1 || high == kHigh0154) {
        const uint16_t c501 = phy->stored(29, 0xC501);
        s.gigabit = c501 >> kTestModeShift;
        s.hundred = c501 & kHundredBits;
    } else if (high == kHigh00A1) {
        s.gigabit = phy->stored(30, 0x013B) >> kTestModeShift;
    }
    return s;
}

}  // namespace

bool testSignalRunning(const StoredRegister& mac, const Phy* phy) {
    const PhySignal s = phySignal(phy);
    // These conditions must match the branches of testModeReport, so that this is true exactly
    // when the report's mode is not "normal".
    return (mac(kMacPatternControl) >> kPatternShift) != 0 || s.tenGig != 0 || s.gigabit != 0 || s.hundred != 0;
}

nlohmann::json testModeReport(const StoredRegister& mac, const Phy* phy) {
    nlohmann::json j;
    const uint32_t pattern = mac(kMacPatternControl) >> kPatternShift;
    const PhySignal s = phySignal(phy);
    if (pattern != 0) {
        j["mode"] = pattern == kPatternSquare ? "MAC square wave"
                    : pattern == kPatternLow  ? "MAC low-frequency pattern"
                    : pattern == kPatternUser ? "MAC user pattern"
                                              : "MAC test pattern";
        j["control"] = hex(pattern);
        j["generator"] = (mac(kMacPatternEnable) & 1) != 0 ? "on" : "off";
        j["words"] = {hex(mac(kMacPatternWord1)), hex(mac(kMacPatternWord2))};
    } else if (s.tenGig != 0) {
        j["mode"] = "10GBASE-T test mode " + std::to_string(s.tenGig);
        if (s.tenGig == kTenGigModeWithFrequency) {
            j["frequency"] = s.frequency;
        }
    } else if (s.gigabit != 0) {
        j["mode"] = "1000BASE-T test mode " + std::to_string(s.gigabit);
    } else if (s.hundred != 0) {
        j["mode"] = "100 Mb/s test pattern";
        j["pattern"] = hex(s.hundred);
    } else {
        j["mode"] = "normal";
    }
    return j;
}

}  // namespace hostsim::parvox
