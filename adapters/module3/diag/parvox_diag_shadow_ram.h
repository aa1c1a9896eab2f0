// The 10-gigabit family's shadow-RAM test.
#pragma once

#include "brun.h"
#include "brun_diagnostics.h"

// Slot 101 (Tqd to TQF_a): the firmware or the last commit must be sound, then two commits of
// the shadow RAM must go through; a bank bit (EEC bit 25) that does not change is a warning.
// 0 or 0xC86B8015.
KOR_STATUS _BrunParvoxTestShadowRam(BRUN_ADAPTER_NODE* node);
// Installs the slot above where the adapter's commit runs through the register interface.
void _BrunParvoxInstallShadowRamTest(BRUN_ADAPTER_NODE* node);
