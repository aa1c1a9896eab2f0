// The 40-gigabit VMDq set-up the engine's VMDq test calls (slot 17), and that test (slot 54).
#pragma once

#include <cstdint>

#include "brun.h"
#include "brun_diagnostics.h"

// The pools the set-up makes.
constexpr uint32_t BRUN_SELK_VMDQ_POOLS = 10;

// Enable: ten MAC filters on the main VSI, pool i's address (the adapter's with i added to its
// third byte) to queue i, and receive queues 0 to 9 selected in turn; the pool and queue
// counts, the flag word and the byte set for the engine. Disable: the filters of `*pools`
// pools (at most ten) removed, the receive resources freed, queues 0 selected. 0 or 0xC86B7024.
KOR_STATUS _BrunSelkSetupVMDqForTest(BRUN_ADAPTER_NODE* node, uint32_t* pools, uint32_t* queues, uint32_t* flags,
                                     uint8_t* byte, uint8_t enable);

// Installs the slot above and the engine's VMDq test in the node's table.
void _BrunSelkInstallVmdqSetUp(BRUN_DIAGNOSTIC_FUNCTIONS& slots);
