// Register offsets and bits of the simulated gigabit MAC (the later layout; the oldest
// generation's tables sit at the offsets of its own, kOld*).
#pragma once

#include <cstdint>

namespace hostsim::vosk {

constexpr uint32_t kRegCtrl = 0x00000;
constexpr uint32_t kRegStatus = 0x00008;
constexpr uint32_t kRegEecd = 0x00010;
constexpr uint32_t kRegEerd = 0x00014;
constexpr uint32_t kRegCtrlExt = 0x00018;
constexpr uint32_t kRegMdic = 0x00020;
// gqu: the MAC-PHY interface's registers, register in bits 20..16, data 15..0; with bit 21 the
// write asks for the register, whose value then reads back in bits 15..0.
constexpr uint32_t kRegMacPhy = 0x00034;
constexpr uint32_t kMacPhyRegisterShift = 16;
constexpr uint32_t kMacPhyRead = 1u << 21;
constexpr uint32_t kMacPhyRegisters = 32;
constexpr uint32_t kRegIcr = 0x000C0;
constexpr uint32_t kRegIcs = 0x000C8;
constexpr uint32_t kRegLedCtl = 0x00E00;
constexpr uint32_t kRegExtCnfCtrl = 0x00F00;
constexpr uint32_t kExtCnfSoftwareFlag = 0x20;
constexpr uint32_t kRegI2cCmd = 0x01028;
constexpr uint32_t kRegEewr = 0x0102C;       // the EEPROM write register where the class has one
constexpr uint32_t kRegI2cParams = 0x0102C;  // the gqm class: the I2C parameter register instead
constexpr uint32_t kRegFlop = 0x0103C;       // gqi class: bits 15..8 read 0xDB when a commit needs the firmware stopped
constexpr uint32_t kRegMta = 0x05200;
constexpr uint32_t kRegRal = 0x05400;      // entries 0-15, 8 bytes apart
constexpr uint32_t kRegRalHigh = 0x054E0;  // entries 16 and up
constexpr uint32_t kRegVfta = 0x05600;
constexpr uint32_t kRegManc = 0x05820;
constexpr uint32_t kRegSwsm = 0x05B50;
constexpr uint32_t kRegFwsm = 0x05B54;
constexpr uint32_t kRegSwFwSync = 0x05B5C;  // software bits 15..0, firmware bits 31..16
constexpr uint32_t kRegHicr = 0x08F00;
// The gqm class's internal thermal sensor: the temperature, the maximum operating and the
// caution thresholds, in degrees Celsius in the low byte; the temperature is read-only.
constexpr uint32_t kRegThermalTemperature = 0x08100;
constexpr uint32_t kRegThermalMaximum = 0x08104;
constexpr uint32_t kRegThermalCaution = 0x0810C;
constexpr uint32_t kThermalPowerOnTemperature = 0x30;  // 48
constexpr uint32_t kThermalPowerOnMaximum = 0x6E;      // 110
constexpr uint32_t kThermalPowerOnCaution = 0x60;      // 96
constexpr uint32_t kRegMailboxBuffer = 0x00800;        // + 0x40 n
constexpr uint32_t kRegMailboxControl = 0x00C00;       // + 4 n
constexpr uint32_t kRegMailboxCause = 0x00C80;
constexpr uint32_t kRegVfResetCause = 0x00C88;

constexpr uint32_t kOldMta = 0x00200;
constexpr uint32_t kOldRal = 0x00040;
constexpr uint32_t kOldVfta = 0x00600;

constexpr uint32_t kTableEntries = 128;  // MTA and VFTA

// CTRL
constexpr uint32_t kCtrlPrimaryDisable = 1u << 2;
constexpr uint32_t kCtrlDeviceReset = 1u << 26;
constexpr uint32_t kCtrlPhyPowerDown = 1u << 24;  // the PHY answers nothing until a device reset
constexpr uint32_t kCtrlPhyReset = 1u << 31;
constexpr uint32_t kCtrlPowerOn = 0x00100240;  // full duplex, auto-speed, set link up
// STATUS
constexpr uint32_t kStatusFullDuplex = 1u << 0;
constexpr uint32_t kStatusLinkUp = 1u << 1;
constexpr uint32_t kStatusPortShift = 2;
constexpr uint32_t kStatusSpeed100 = 1u << 6;
constexpr uint32_t kStatusSpeed1000 = 2u << 6;
constexpr uint32_t kStatusPrimaryEnabled = 1u << 19;
// EECD
constexpr uint32_t kEecdClock = 0x1;
constexpr uint32_t kEecdChipSelect = 0x2;
constexpr uint32_t kEecdDataIn = 0x4;
constexpr uint32_t kEecdDataOut = 0x8;
constexpr uint32_t kEecdRequest = 0x40;
constexpr uint32_t kEecdGrant = 0x80;
constexpr uint32_t kEecdPresent = 1u << 8;
constexpr uint32_t kEecdAutoReadDone = 1u << 9;
constexpr uint32_t kEecdSizeShift = 11;  // bits 14..11: words = 1 << (field + 6)
constexpr uint32_t kEecdSizeMask = 0xF;
constexpr uint32_t kEecdSpi8Bit = 1u << 15;
constexpr uint32_t kEecdSpi16Bit = 1u << 10;  // a 16-bit-address SPI part
constexpr uint32_t kEecdWriteError = 1u << 16;
constexpr uint32_t kEecdClearError = 1u << 18;
// gqi class: both bits set tell a flash part behind the EEPROM registers.
constexpr uint32_t kEecdFlashPresent = (1u << 15) | (1u << 16);
// gqi class, flash parts: set by the software to commit what the EEPROM registers hold to the
// flash, cleared by the hardware when the commit is done.
constexpr uint32_t kEecdFlashUpdate = 1u << 19;
// gqi class, flash parts: set at power-on, the software clears it at set-up.
constexpr uint32_t kEecdFlashBit20 = 1u << 20;
// gqk, gql: the flash is not shared and protected (clear: the NVM names its part in FLOP).
constexpr uint32_t kEecdFlashUnprotected = 1u << 25;
// gqk, gql: FLOP at power-on, chip erase 0x60, sector erase 0x20 (bits 15..8), 4 KB sectors.
constexpr uint32_t kFlopFlashPart = 0x00012060;
// EERD / EEWR
constexpr uint32_t kEerdStart = 0x1;
constexpr uint32_t kEerdDone = 0x2;
constexpr uint32_t kEerdAddressShift = 2;
constexpr uint32_t kEerdAddressMask = 0x3FFF;
constexpr uint32_t kEerdDataShift = 16;
// CTRL_EXT
constexpr uint32_t kCtrlExtReload = 1u << 13;
constexpr uint32_t kCtrlExtLinkModeShift = 22;  // bits 23..22, the board's link mode
constexpr uint32_t kCtrlExtLinkModeMask = 0x3;
// MANC
constexpr uint32_t kMancBlockPhyReset = 1u << 18;
// SWSM
constexpr uint32_t kSwsmSmbi = 0x1;
constexpr uint32_t kSwsmSwesmbi = 0x2;
// RAH
constexpr uint32_t kRahValid = 1u << 31;
// LEDCTL power-on value
constexpr uint32_t kLedCtlPowerOn = 0x07068302;

// The identification registers of the types above 62 (read only): a fixed value whose
// bit-reversed family field (bits 5..2) reads 9.
constexpr uint32_t kRegIdentificationLow = 0x05B7C;
constexpr uint32_t kRegIdentificationHigh = 0x05B80;
constexpr uint32_t kIdentificationLow = 0x4A5C3E24;
constexpr uint32_t kIdentificationHigh = 0x00031A2B;
constexpr uint32_t kIdentificationFirstMacType = 63;
// gqaj's mPHY: the address and control register (address in bits 15..0; bit 16 busy, never
// set here) and the data register.
constexpr uint32_t kRegMphyControl = 0x00024;
constexpr uint32_t kRegMphyData = 0x00E10;
constexpr uint32_t kMphyAddressMask = 0xFFFF;

// The clear-on-read statistics block (the later generations' counters up to 0x4138 with it).
constexpr uint32_t kStatsFirst = 0x04000;
constexpr uint32_t kStatsLast = 0x04138;

// Receive-side scaling (vosk_rss.h): the multiple-receive-queues control (bits 2..0 = 2 turn
// RSS on; bit 16 hashes TCP over IPv4, bit 17 IPv4, bit 20 TCP over IPv6, bit 21 IPv6), the
// redirection table (128 one-byte entries, four a register) and the 40-byte key (ten
// registers, the key's first byte in the low byte of the first).
constexpr uint32_t kRegMrqc = 0x05818;
constexpr uint32_t kRegReta = 0x05C00;
constexpr uint32_t kRegRssKey = 0x05C80;
constexpr uint32_t kRetaEntries = 128;
constexpr uint32_t kRssKeyBytes = 40;
constexpr uint32_t kMrqcModeMask = 0x7;
constexpr uint32_t kMrqcModeRss = 0x2;
// Mode 3 sorts received frames into pools (the virtual functions' SR-IOV mode): a frame for a
// receive address goes to the pools of that entry's pool bits (RAH bits 25..18, pool n the
// virtual function n) whose receive is enabled in VFRE; a pool sends while its bit in VFTE is
// set.
constexpr uint32_t kMrqcModePools = 0x3;
constexpr uint32_t kRegVfre = 0x00C8C;
constexpr uint32_t kRegVfte = 0x00C90;
constexpr uint32_t kRahPoolShift = 18;
constexpr uint32_t kPools = 8;
constexpr uint32_t kMrqcHashTcpIpv4 = 1u << 16;
constexpr uint32_t kMrqcHashIpv4 = 1u << 17;
// RXCSUM bit 13: the written-back descriptor's dword 1 carries the RSS hash.
constexpr uint32_t kRxcsumPacketChecksumDisable = 1u << 13;
// Wake-up (vosk_wake_up.h): the filter control (WUFC) and the latched causes (WUS, a written
// 1 clears its bit), bit for bit: magic packet 1, directed exact 2, multicast 3, broadcast 4.
constexpr uint32_t kRegWufc = 0x05808;
constexpr uint32_t kRegWus = 0x05810;
constexpr uint32_t kWakeMagic = 1u << 1;
constexpr uint32_t kWakeExact = 1u << 2;
constexpr uint32_t kWakeMulticast = 1u << 3;
constexpr uint32_t kWakeBroadcast = 1u << 4;

}  // namespace hostsim::vosk
