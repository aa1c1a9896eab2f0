// The PHY side of the simulated gqab and gqag boards: the internal 2.5 Gb/s PHY of gqag (yqg:
// identifier 0x67C9DC00 with its revision in bits 0-9; the 2.5G control register is MMD 7
// register 0x20 through the MMD pair, which the PHY model keeps as written), the MAC's PHY
// power-management register 0xE14 (bit 8 set once the PHY is out of reset) and the EEE
// registers (0xE38 bit 4 enables EEE at 2.5 Gb/s; kept as written), and the PLL check of the
// flash-less gqab: PHY register 14 on page 0xFC reads a low byte of 0xFF while the PLL is not
// configured (knob pll_unconfigured: the next N such reads), else 0x0000.
#pragma once

#include <cstdint>

namespace hostsim::vosk {

constexpr uint32_t kPhyIdYqg = 0x67C9DC03;  // revision 3
constexpr uint32_t kRegPhyPowerManagement = 0x00E14;
constexpr uint32_t kPhpmPhyReady = 1u << 8;
constexpr uint32_t kPllPage = 0xFC;
constexpr uint32_t kPllRegister = 14;
constexpr uint16_t kPllUnconfigured = 0x00FF;
constexpr uint16_t kPllConfigured = 0x0000;

// True when an MDIC read of `reg` on `page` is the PLL check (the flash-less parts only).
bool isPllCheck(uint32_t page, uint32_t reg);
// The power-management register as the MAC shows it over what was written.
uint32_t phyPowerManagement(uint32_t stored);

}  // namespace hostsim::vosk
