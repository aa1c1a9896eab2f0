// The compliance test modes of the simulated gigabit PHYs: the PHY watches the writes to the
// registers that start its test signals and, while one runs, has no link (vosk_phy.h's link()
// answers down). What starts a test mode, by identifier:
// - every PHY: register 9 bits 15..13 = 1..4, the 1000BASE-T test modes 1-4;
// - 0x0141 PHYs: page 0 register 26 bits 3..2, or debug register 2 bits 3..2 (register 29 takes
//   the debug address, 30 the value): a 100 Mb/s test pattern;
// - 0x02A8 PHYs: page 0 register 18 bits 3..0: a 100 Mb/s test pattern;
// - 0x004D PHYs: debug register 0x10 bits 7..5 (a 100 Mb/s pattern) and 0x12 bits 5, 1, 0 (a
//   10 Mb/s pattern), through registers 29 and 30;
// - 0x0154 PHYs: the indirect window (16 the address, 17 the data) at the identifier's pattern
//   address (0x888B for 0x01540050 and 0x015403A0, 0x38AD for 0x01540090, 0x38B5 for
//   0x015403B0, 0xB413 for 0x015400A0): a 100 Mb/s pattern;
// - 0x67C9 PHYs: MMD device 31 register 0x0FA0 = 3 (through registers 13 and 14) starts the
//   test pattern generator, whose source is register 0x0FA1 and pattern register 0x0FA3.
// A reset through register 0 bit 15 keeps the test signals (and registers 9, 26 of the 0x0141
// PHYs and 18 of the 0x02A8 PHYs keep their test bits), as the parts' soft reset applies the
// settings; the MAC's PHY reset line ends them.
// `show` gives {"mode": "normal"}, or the mode's name and its "pattern" (hexadecimal; with the
// generator's "source").
#pragma once

#include <cstdint>
#include <map>

#include <nlohmann/json.hpp>

namespace hostsim::vosk {

constexpr uint32_t kPhyRegControl = 0;
constexpr uint16_t kPhyControlReset = 0x8000;
constexpr uint32_t kPhyRegGigabitControl = 9;
constexpr uint16_t kGigabitTestModeMask = 0xE000;
constexpr uint32_t kGigabitTestModeShift = 13;

class PhyTestModes {
public:
    explicit PhyTestModes(uint32_t id);
    // A write the PHY takes, seen before the PHY stores it.
    void observe(uint32_t page, uint32_t reg, uint16_t value);
    // A reset of the PHY, whose page-0 registers (register → value) are at their power-on
    // values: after register 0 bit 15 the test signals stay and their bits return to `page0`.
    void reset(std::map<uint32_t, uint16_t>* page0);
    // The bits of register 9 that a reset keeps.
    uint16_t gigabitTestBits() const { return gigabitMode_ << kGigabitTestModeShift; }
    bool active() const;
    nlohmann::json show() const;

private:
    uint16_t high_;
    uint16_t gigabitMode_ = 0;
    bool softReset_ = false;
    uint32_t patternRegister_ = 0;  // the 0x0141 PHYs' register of the 100 Mb/s pattern
    uint16_t pattern100_ = 0;
    uint16_t pattern10_ = 0;
    uint16_t debugAddress_ = 0;
    uint16_t windowAddress_ = 0;
    uint16_t windowPattern_ = 0;  // the 0x0154 PHYs' pattern address (0: none)
    uint16_t mmdControl_ = 0;
    uint16_t mmdAddress_ = 0;
    std::map<uint32_t, uint16_t> mmd_;  // device 31's pattern registers
};

}  // namespace hostsim::vosk
