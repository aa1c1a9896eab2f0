// Installs the gigabit family's NVM, PHY, thermal and firmware tests in a node's diagnostic
// slots: the EEPROM test (slot 36), the shadow-RAM test (101), the PHY power-down and
// link-disconnect tests (59, 60), the overheating alarms (97), the firmware-interface and QRP
// tests (45 to 47) and the engine's FIFO test (26), each for the adapters that have what it
// checks. Called by the family's filler after its other slots.
#pragma once

#include "brun.h"

void _BrunTremixInstallHardwareTests(BRUN_ADAPTER_NODE* node);
