// The gigabit register test (slot 24) for the MAC types up to 62: patterns written into the
// MAC registers of the generation's table and read back through its masks, then, on copper,
// the PHY's advertisement register after a PHY reset.
#pragma once

#include <cstdint>

#include "brun.h"

// One row of a mask table: the bits that must read back as written (all others read 0), the
// mask each pattern is written through, and the number of consecutive registers.
struct BRUN_TREMIX_REGISTER_MASK_TEST {
    uint32_t Offset;
    uint32_t ReadMask;
    uint32_t WriteMask;
    uint32_t Count;
};
static_assert(sizeof(BRUN_TREMIX_REGISTER_MASK_TEST) == 16, "a mask-test row is 16 bytes");

// Installs the register test slot for the MAC types it serves.
void _BrunTremixInstallRegisterTests(BRUN_ADAPTER_NODE* node);
// `failed` receives the offset of the first failing row, or 0xFFFFFFFF.
KOR_STATUS _BrunTremixTestRegisters(BRUN_ADAPTER_NODE* node, uint32_t* failed, volatile uint32_t* stop);
KOR_STATUS _BrunTremixTestPhyRegisters(BRUN_ADAPTER_NODE* node);
