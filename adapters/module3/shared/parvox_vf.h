// A 10-gigabit virtual function's registers as its physical function's register space holds
// them: a virtual function has no register window of its own, so its offsets are translated
// into the physical function's space by its index.
#pragma once

#include <cstdint>

#include "parvox_type.h"

// The queues a virtual function has, and the blocks they map into.
constexpr uint32_t PARVOX_VF_QUEUES = 4;

// The physical-function offset of virtual-function register `offset` of virtual function
// `index`; an offset the translation does not name is returned unchanged.
uint32_t parvox_translate_vf_register(uint32_t offset, uint32_t index);

// The initialiser of every virtual-function MAC type: one queue each way, the special-device
// mark (a virtual function's reset goes through its parent's driver, never its own control
// register alone), and the legacy virtual-function mailbox set in record 0.
int parvox_init_ops_vf(parvox_hw* hw);
