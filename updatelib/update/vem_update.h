// The update run: the walk over the selected devices, the module mask that says which
// firmware modules of a device are written, and the module steps the family sequences run.
#pragma once

#include <cstdint>

#include "devices/vem_device.h"

// The module mask of one function of a device: every module in state 2 (update required) of
// the EEPROM, NVM, option ROM, netlist, ID EEPROM, the function's PHY NVM and the RO module
// enters the mask, except that after a failed module (failed true) each becomes skipped with
// reason 8 (the PHY NVM excepted, which goes on), and on a device in lockdown each becomes
// skipped with reason 21. The minimum security revision never enters the mask; it is only
// marked skipped by the same two rules, and left as it is while the RO module enters the mask.
uint32_t _VemGetModulesToUpdateMask(VEM_DEVICE* device, VEM_FUNCTION* function, bool failed);
