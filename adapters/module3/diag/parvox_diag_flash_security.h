// The flash-security test of the admin-command generations (Tqk, Vqh).
#pragma once

#include "brun.h"
#include "brun_diagnostics.h"

// Slot 75: with the end-of-manufacturing fuse (0x1001) set the firmware must answer its
// version; with it clear the flash must be in normal access (3, no such operation: not
// supported; any other mode fails). 0, 1 (no node or handle), 0xC86B8014 or 0xC86B8029.
KOR_STATUS _BrunTqkTestFlashSecurity(BRUN_ADAPTER_NODE* node);
// Installs the slot above on Tqk and Vqh.
void _BrunParvoxInstallFlashSecurityTest(BRUN_ADAPTER_NODE* node);
