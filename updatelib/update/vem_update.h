// The update run: the walk over the selected devices, the module mask that says which
// firmware modules of a device are written, and the module steps the family sequences run.
#pragma once

#include <cstdint>

#include "devices/vem_device.h"
#include "list/vem_list.h"
#include "log/vem_result_codes.h"
#include "rollback/vem_rollback.h"

// Internal result of an update whose failed device was put back from its backup; it leaves
// the update run as the update error (6).
constexpr VEM_STATUS VEM_STATUS_DEVICE_RESTORED = 120;

// The update run over the selected devices of the list: per device, prepare, module mask,
// backup, the family's update sequence, resets, security revisions, restore on failure, the
// rollback configuration, the firmware-mode check and completion. Every device is walked
// whatever an earlier one did; the run's result is the last failure of the run (a later
// success never clears it), with internal codes folded into 6. Only a device record that
// cannot be read stops the run.
VEM_STATUS VemUpdateDevices(VEM_LIST* devices);

// What the rollback configuration writer is given of one device: its record and the arrays
// of option-ROM components and functions it points into (allocated by the gather, NULL when
// empty).
struct VEM_ROLLBACK_FACTS {
    VEM_ROLLBACK_DEVICE Device;
    VEM_ROLLBACK_OROM_COMPONENT* Components;
    VEM_ROLLBACK_FUNCTION* Functions;
};
// Fills the facts from a device record and its functions. 0, 101 for a missing argument,
// 103 when memory runs out (nothing is then left allocated).
VEM_STATUS _VemGatherRollbackFacts(VEM_DEVICE* device, VEM_ROLLBACK_FACTS* facts);
// Frees the arrays of gathered facts (safe on facts never gathered, once zeroed).
void _VemFreeRollbackFacts(VEM_ROLLBACK_FACTS* facts);

// The module mask of one function of a device: every module in state 2 (update required) of
// the EEPROM, NVM, option ROM, netlist, ID EEPROM, the function's PHY NVM and the RO module
// enters the mask, except that after a failed module (failed true) each becomes skipped with
// reason 8 (the PHY NVM excepted, which goes on), and on a device in lockdown each becomes
// skipped with reason 21. The minimum security revision never enters the mask; it is only
// marked skipped by the same two rules, and left as it is while the RO module enters the mask.
uint32_t _VemGetModulesToUpdateMask(VEM_DEVICE* device, VEM_FUNCTION* function, bool failed);
