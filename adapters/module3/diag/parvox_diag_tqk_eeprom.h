// The EEPROM test of the admin-command generations (Tqk, Vqh).
#pragma once

#include "brun.h"
#include "brun_diagnostics.h"

// Slot 36: the firmware validates the shadow RAM's checksum under the tools admin command
// interface, within the flash ownership the module holds or takes for it. 0, 1 (no node),
// 0xC86A2001 (invalid handle), 0xC86A0008 (no flash ownership) or 0xC86B8006.
KOR_STATUS _BrunTqkTestEeprom(BRUN_ADAPTER_NODE* node);
// Installs the slot above on Tqk and Vqh.
void _BrunParvoxInstallTqkEepromTest(BRUN_ADAPTER_NODE* node);
