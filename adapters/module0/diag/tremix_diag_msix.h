// The gigabit MSI-X interrupt test (slot 88): every vector of the node's MSI test context is
// aimed at its slot in the test's DMA page and triggered in the generation's way (gql through
// IVAR and the legacy causes, gqm through the vector bitmaps and EICS, gqn and later through
// EICS with the vector masked until its pending bit shows); each slot must receive the
// complement of its vector's bit, and the auto-clear pass must leave no cause behind.
#pragma once

#include "brun.h"

// Installs slot 88 into the node's table.
void _BrunTremixInstallMsixTests(BRUN_ADAPTER_NODE* node);
// 0, 0xC86B8002 when a vector did not deliver or a cause stayed, or 0xC86A2026 for a MAC type
// without an MSI-X variant or a function without MSI-X vectors.
KOR_STATUS _BrunTremixTestMsixInterrupts(BRUN_ADAPTER_NODE* node);
