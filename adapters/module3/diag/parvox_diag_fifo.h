// The 10-gigabit family's FIFO test and its memory-shorts and ECC parts.
#pragma once

#include <cstdint>

#include "brun.h"
#include "brun_diagnostics.h"

// Slot 26: the generic FIFO pattern test, then the memory-shorts test, then the ECC test; the
// first failing status, else 0.
KOR_STATUS _BrunParvoxTestFifo(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
// Slot 94: writes 1 << shift (shift 0, 4, ..., 28) to every FIFO dword and reads it back.
// 0 or 0xC86B8009 at the first dword that reads otherwise.
KOR_STATUS _BrunParvoxTestMemoryShorts(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
// Slot 95: resets the adapter; then (all but tqa) for every eighth FIFO dword, with the ECC
// check on, a sound dword reads syndrome 0, and with it off the dword reads what was written.
// 0 or 0xC86B8009.
KOR_STATUS _BrunParvoxTestEcc(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
// Installs the slots above.
void _BrunParvoxInstallFifoTests(BRUN_ADAPTER_NODE* node);
