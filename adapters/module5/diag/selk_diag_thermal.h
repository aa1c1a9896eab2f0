// The 40-gigabit PHY temperature-alarm test of the boards with the Rask PHY.
#pragma once

#include "brun.h"
#include "brun_diagnostics.h"

constexpr KOR_STATUS BRUN_STATUS_ALARM_NOT_AS_EXPECTED = 0xC86B8021;

// Slot 97: the PHY's threshold set 20 degrees below its temperature must raise the alarm bit,
// which a read clears and which stays clear once the threshold is back. 0, or 0xC86B8021; 0
// untested when the PHY cannot be taken from the firmware.
KOR_STATUS _BrunSelkTestOverheatingAlarms(BRUN_ADAPTER_NODE* node);

// Installs the slot above on the devices that have the Rask PHY (0x158A, 0x158B).
void _BrunSelkInstallThermalTests(BRUN_ADAPTER_NODE* node);
