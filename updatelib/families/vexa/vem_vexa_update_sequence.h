// The update sequence of the 100-gigabit family (operation-table slot 13).
#pragma once

#include <cstdint>

#include "devices/vem_device.h"

// Writes the modules of the mask in the family's order: NVM (flash), option ROM, netlist, the
// activation of what was written (when the activation is due), the function's PHY NVM and the
// ID EEPROM, reading the mask again after each step (a failed step rebuilds it). A module not
// in the mask that was skipped is reported once ("\tFlash: <reason>.\n" and the like) and
// moves to state 8; an NVM skipped because a rollback is blocked makes the result 25.
// `failed` is set by a failed NVM write (other than 23, 25 and 121), a netlist write that
// failed with 23, and a failed PHY NVM or ID EEPROM write; the ID EEPROM's failure ends the
// sequence at once. The last failure, else 0 (a write whose VPD integrity changed counts as
// success); 101 for a missing device, mask or flag.
VEM_STATUS _VemVexaUpdateSequence(VEM_DEVICE* device, VEM_FUNCTION* function, uint32_t* moduleMask, uint8_t* failed);
