// Register offsets (BAR0) and bits of the simulated 10-gigabit adapter that do not move
// between generations; the registers that do are in the register maps (parvox_identity.h).
#pragma once

#include <cstdint>

namespace hostsim::parvox {

// Device control: bit 2 primary (bus-master) disable; bits 3 (link reset) and 26 (device
// reset) clear themselves once the reset is done.
constexpr uint32_t kRegCtrl = 0x0;
constexpr uint32_t kCtrlPrimaryDisable = 1u << 2;
constexpr uint32_t kCtrlLinkReset = 1u << 3;
constexpr uint32_t kCtrlDeviceReset = 1u << 26;
// Device status: bits 2-3 function number, 19 primary disable still pending, 20 over-temperature.
constexpr uint32_t kRegStatus = 0x8;
constexpr uint32_t kStatusFunctionShift = 2;
constexpr uint32_t kStatusPrimaryPending = 1u << 19;
constexpr uint32_t kStatusOverTemperature = 1u << 20;
constexpr uint32_t kRegCtrlExt = 0x18;
// Software-definable pins: the module cage reports a plugged module on bit 2 (MAC type 2)
// or bit 0 (MAC types 7 and 8).
constexpr uint32_t kRegSdp = 0x20;
constexpr uint32_t kRegLedCtrl = 0x200;
constexpr uint32_t kRegRxControl = 0x03000;
constexpr uint32_t kRxControlEnable = 1u << 0;
// LED modes at reset: LED 0 link up (0), LED 1 10 Gb/s (1), LED 2 link/activity (4), LED 3 off (0xF).
constexpr uint32_t kLedCtrlReset = 0x0F040100;

// EEPROM read and write registers: bit 0 start, bit 1 done, bits 2-15 word, bits 16-31 data.
constexpr uint32_t kRegEerd = 0x10014;
constexpr uint32_t kRegEewr = 0x10018;
constexpr uint32_t kEerdStart = 1u << 0;
constexpr uint32_t kEerdDone = 1u << 1;
constexpr uint32_t kEerdAddressShift = 2;
constexpr uint32_t kEerdAddressMask = 0x3FFF;
constexpr uint32_t kEerdDataShift = 16;

// EEPROM/flash control (register-map entry 0).
constexpr uint32_t kEecClock = 1u << 0;       // SK
constexpr uint32_t kEecChipSelect = 1u << 1;  // CS, 1 = deselected
constexpr uint32_t kEecDataIn = 1u << 2;      // DI, to the EEPROM
constexpr uint32_t kEecDataOut = 1u << 3;     // DO, from the EEPROM
constexpr uint32_t kEecRequest = 1u << 6;
constexpr uint32_t kEecGrant = 1u << 7;
constexpr uint32_t kEecPresent = 1u << 8;
constexpr uint32_t kEecAddress16 = 1u << 10;
constexpr uint32_t kEecSizeShift = 11;  // bits 11-14: size = 1 << (field + 6) words
constexpr uint32_t kEecSizeMask = 0xF;
constexpr uint32_t kEecFlashUpdate = 1u << 23;      // Tqd: copy the shadow RAM to the flash
constexpr uint32_t kEecFlashUpdateDone = 1u << 26;  // Tqd: no copy running

// Software semaphore (register-map entry 5) and SW/FW sync (entry 6).
constexpr uint32_t kSwsmSmbi = 1u << 0;
constexpr uint32_t kSwsmSwesmbi = 1u << 1;
constexpr uint32_t kSwFwRegisterSemaphore = 1u << 31;  // REGSMP, from MAC type 4 on
// The bits firmware and hardware own: flash busy, the firmware bits of the EEPROM, the two
// PHYs and the MAC CSRs (software mask << 5) and of the two I2C buses (mask << 2).
constexpr uint32_t kSwFwFlashBusy = 0x10;
constexpr uint32_t kSwFwFirmwareBits = 0x10 | 0x1E0 | 0x6000;

// Firmware status (register-map entry 7): bit 15 firmware valid.
constexpr uint32_t kFirmwareValid = 1u << 15;

// Link.
constexpr uint32_t kRegAutoc = 0x42A0;
constexpr uint32_t kRegLinks = 0x42A4;
// Autonegotiation partner register: bits 16-19 the autonegotiation state, not 0 while the
// link is up.
constexpr uint32_t kRegAnPartner = 0x42B0;
constexpr uint32_t kAnPartnerStateRunning = 1u << 16;
constexpr uint32_t kRegAutoc2 = 0x42A8;
constexpr uint32_t kLinksUp = 1u << 30;
constexpr uint32_t kLinksAutonegDone = 1u << 31;
constexpr uint32_t kLinksSpeedShift = 28;
constexpr uint32_t kLinksAlternateSpeed = 1u << 27;
// Manageability reset veto (bit 0) and manageability control.
constexpr uint32_t kRegMngVeto = 0x42D0;
constexpr uint32_t kRegManc = 0x5820;

// MDIO command and data: command bits 15:0 register, 20:16 device, 25:21 PHY address,
// 27:26 operation (0 address, 1 write, 3 read), 30 busy; data bits 15:0 out, 31:16 in.
constexpr uint32_t kRegMdioCommand = 0x425C;
constexpr uint32_t kRegMdioData = 0x4260;
constexpr uint32_t kMdioBusy = 1u << 30;

// Link speed flags.
constexpr uint32_t kSpeed10M = 0x2;
constexpr uint32_t kSpeed100M = 0x8;
constexpr uint32_t kSpeed1G = 0x20;
constexpr uint32_t kSpeed10G = 0x80;
constexpr uint32_t kSpeed2500M = 0x400;
constexpr uint32_t kSpeed5G = 0x800;

// Receive-address table entry 0 (the station address the reset loads).
constexpr uint32_t kRegRar0Low = 0x5400;
constexpr uint32_t kRegRar0High = 0x5404;
constexpr uint32_t kRarValid = 1u << 31;
// The whole receive-address table: entries below 16 at 0x5400 + 8 i, the others at 0xA200 + 8 i
// (each a low word and a high word).
constexpr uint32_t kRegRarRest = 0xA200;
constexpr uint32_t kReceiveAddressesLow = 16;
constexpr uint32_t kReceiveAddresses = 128;
constexpr uint32_t receiveAddressLow(uint32_t i) {
    return i < kReceiveAddressesLow ? kRegRar0Low + 8 * i : kRegRarRest + 8 * i;
}

}  // namespace hostsim::parvox
