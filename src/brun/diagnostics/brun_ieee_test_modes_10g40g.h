// The compliance test modes of the 10- and 40-gigabit families: the 1000BASE-T (15-19),
// 10GBASE-T (20-52) and 100 Mb/s (10-14) modes of their external copper PHYs, and the
// serial-lane test patterns (53-73) of the 10-gigabit MAC and of the 40-gigabit family's lane
// pattern generator, reached through the MAC's indirect register window (address 0xA4038,
// data 0xA403C). A mode the adapter's MAC or PHY has no routine for answers
// IEEE_STATUS_MODE_NOT_SUPPORTED before any register is touched.
#pragma once

#include <cstdint>

#include "brun.h"
#include "brun_ieee_test_modes.h"

// The serial-lane pattern modes and the 10GBASE-T modes.
constexpr uint32_t IEEE_MODE_FIRST_10GBASE_T = 20;
constexpr uint32_t IEEE_MODE_LAST_10GBASE_T = 52;
constexpr uint32_t IEEE_MODE_10GBASE_T_BANK = 11;  // modes of one bank of 10GBASE-T modes
constexpr uint32_t IEEE_MODE_FIRST_SERIAL = 53;
constexpr uint32_t IEEE_MODE_LAST_SERIAL_10G = 68;
constexpr uint32_t IEEE_MODE_LAST_SERIAL_40G = 73;
constexpr uint32_t IEEE_MODE_USER_PATTERN = 68;

// Serial interface type codes (the record's InterfaceType) and their names.
constexpr uint32_t IEEE_INTERFACE_UNKNOWN = 0;
constexpr uint32_t IEEE_INTERFACE_XAUI = 6;
constexpr uint32_t IEEE_INTERFACE_CX4 = 7;
constexpr uint32_t IEEE_INTERFACE_BX = 10;
constexpr uint32_t IEEE_INTERFACE_KX4 = 12;
constexpr uint32_t IEEE_INTERFACE_KX = 13;
constexpr uint32_t IEEE_INTERFACE_SFI_1G = 14;
constexpr uint32_t IEEE_INTERFACE_SFI = 16;
constexpr uint32_t IEEE_INTERFACE_KR = 17;
constexpr uint32_t IEEE_INTERFACE_XFI = 18;
constexpr uint32_t IEEE_INTERFACE_KR4 = 28;
constexpr uint32_t IEEE_INTERFACE_XLAUI = 29;
constexpr uint32_t IEEE_INTERFACE_XLPPI = 30;
constexpr uint32_t IEEE_INTERFACE_CR4 = 32;
const char* IeeeInterfaceName(uint32_t code);

// ---- 10-gigabit family ----------------------------------------------------------------------
KOR_STATUS _Ieee10GigabitSetupTest(BRUN_ADAPTER_NODE* node, uint32_t testMode, IEEE_TEST_RECORD* record);
KOR_STATUS _Ieee10GigabitStopTest(BRUN_ADAPTER_NODE* node);
// The four test-control bits (bits 25-28 of MAC register 0x42B8) as four 0/1 bytes; only on
// 10-gigabit adapters, else KOR_NOT_IMPLEMENTED with nothing read or written.
KOR_STATUS IeeeGetTestControlBits(BRUN_ADAPTER_NODE* node, uint8_t flags[4]);
// Byte i of `flags` (non-zero: set) sets or clears bit 25 + i.
KOR_STATUS IeeeSetTestControlBits(BRUN_ADAPTER_NODE* node, uint32_t flags);

// ---- 40-gigabit family ----------------------------------------------------------------------
KOR_STATUS _Ieee40GigabitSetupTest(BRUN_ADAPTER_NODE* node, uint32_t testMode, IEEE_TEST_RECORD* record);
KOR_STATUS _Ieee40GigabitStopTest(BRUN_ADAPTER_NODE* node);
// Puts serial lane 0-3 into the interface type (code 0 keeps it and answers 0); a type the
// lanes cannot take answers KOR_NOT_IMPLEMENTED before any write.
KOR_STATUS _Ieee40GigabitSetLinkMode(KOR_ADAPTER_HANDLE handle, uint32_t interfaceType, uint32_t lane);
// A field (bits high..low) of a lane-block register behind the indirect window.
KOR_STATUS _IeeeTobriReadField(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t high, uint32_t low,
                               uint32_t* value);
KOR_STATUS _IeeeTobriWriteField(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t high, uint32_t low,
                                uint32_t value);
// The PHY debug mode: on (off = false) the firmware leaves the PHY to the tool, off (off = true)
// it manages the PHY's link again; through the adapter's PHY-interface acquisition.
KOR_STATUS _IeeeSetPhyDebugMode(KOR_ADAPTER_HANDLE handle, bool off);
