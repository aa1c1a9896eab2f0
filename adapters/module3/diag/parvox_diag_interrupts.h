// The 10-gigabit family's MSI interrupt test.
#pragma once

#include <cstdint>

#include "brun.h"
#include "brun_diagnostics.h"

// Every interrupt masked (EIMC all ones), 10 ms later the causes read (and so cleared).
void _BrunParvoxClearInterrupts(KOR_ADAPTER_HANDLE handle);
// The causes the MSI test triggers: bits 0-19 and 30, and bit 31 on tqa.
void _BrunParvoxSelectMsiCauses(BRUN_ADAPTER_NODE* node, uint8_t map[BRUN_INTERRUPT_CAUSES]);
// Slot 25: after a reset, each selected cause raised through EICS must show in EICR and send
// its MSI message into the engine's MSI page. The generic MSI test's result, or 0 (logged as
// unsupported) when the adapter has no MSI page.
KOR_STATUS _BrunParvoxTestMsiInterrupt(BRUN_ADAPTER_NODE* node);
// Installs the slot above.
void _BrunParvoxInstallInterruptTests(BRUN_ADAPTER_NODE* node);
