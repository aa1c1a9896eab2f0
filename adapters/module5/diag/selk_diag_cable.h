// The 40-gigabit cable-quality test of the boards for twisted-pair cables.
#pragma once

#include "brun.h"
#include "brun_cable_diagnostics.h"

// Slot 44: with the PHY taken from the firmware's link management, the adapter list's TDR
// check runs once and each pair's verdict of PHY register 30.0xC800 is graded with its
// distance: 4 a short and 7 an open (a faulty pair; the nearest fault is the record's), 1-3 a
// pair the PHY could not test (with no fault before it, the test fails at once), anything
// else no fault. Quality 9 and a zero record for a good channel, else 0 with the faults.
// 0, 1 without a node or an out-parameter, or 0xC86B6010 (the PHY cannot be taken, the check
// did not complete, a pair could not be tested). The PHY goes back to the firmware on every
// path after it was taken.
KOR_STATUS _BrunSelkGetCableQualityAq(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details);

// Installs the slot above on the boards with the copper PHY (0x1586, 0x1589).
void _BrunSelkInstallCableTest(BRUN_ADAPTER_NODE* node);
