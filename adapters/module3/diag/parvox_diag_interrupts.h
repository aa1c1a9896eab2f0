// The 10-gigabit family's MSI interrupt test.
#pragma once

#include <cstdint>

#include "brun.h"
#include "brun_diagnostics.h"

// The interrupt configuration register (0x898) with `set` bits set and `clear` bits cleared.
void _BrunParvoxModifyConfiguration(KOR_ADAPTER_HANDLE handle, uint32_t set, uint32_t clear);
// Every interrupt masked (EIMC all ones), 10 ms later the causes read (and so cleared).
void _BrunParvoxClearInterrupts(KOR_ADAPTER_HANDLE handle);
// The causes the MSI test triggers: bits 0-19 and 30, and bit 31 on tqa.
void _BrunParvoxSelectMsiCauses(BRUN_ADAPTER_NODE* node, uint8_t map[BRUN_INTERRUPT_CAUSES]);
// Slot 25: after a reset, each selected cause raised through EICS must show in EICR and send
// its MSI message into the engine's MSI page. The generic MSI test's result, or 0 (logged as
// unsupported) when the adapter has no MSI page.
KOR_STATUS _BrunParvoxTestMsiInterrupt(BRUN_ADAPTER_NODE* node);
// Slot 88: after a reset, every vector of the engine's MSI test context raised through EICS
// must write its message into the context's MSI-X page, and its cause must clear by itself
// under EIAC; tqa checks each vector unmasked, then auto-clear, the later generations each
// vector masked first (its message pending) and sent when unmasked. The function's MSI-X mode,
// its MSI-X table and the interrupt registers are put back. 0, 0xC86B8002, or 0xC86A2026 when
// the function has no MSI-X vectors.
KOR_STATUS _BrunParvoxTestMsixInterrupts(BRUN_ADAPTER_NODE* node);
// Installs the slots of both tests.
void _BrunParvoxInstallInterruptTests(BRUN_ADAPTER_NODE* node);
