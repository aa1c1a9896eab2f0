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

// The initialiser of every virtual-function MAC type (parvox_vf_ops.cpp): one queue each
// way, the special-device mark (a virtual function's reset goes through its parent's driver,
// never its own control register alone), the legacy virtual-function mailbox set in record 0,
// and the operations below in the MAC slots: reset, start, stop and address through the
// parent's driver, the link from the function's link register and the driver's word, the
// addresses, multicast hashes and VLANs asked of the driver.
int parvox_init_ops_vf(parvox_hw* hw);

// Sends `size` words through mailbox 0 and reads the answer of as many words into `reply`
// (which may be `message`); the first failure.
int parvox_write_msg_read_ack(parvox_hw* hw, uint32_t* message, uint32_t* reply, uint16_t size);
// The function's link register: up (bit 30; on tqb's functions it must hold over five more
// reads 100 us apart) and the speed of bits 29:28 (3 10 Gb/s, 2 1 Gb/s, 1 100 Mb/s) with bit
// 27's variants on the later types.
void parvox_read_vf_link(parvox_hw* hw, uint32_t* speed, bool* link_up);
