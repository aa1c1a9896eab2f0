// The update run: the walk over the selected devices. The module mask and the module steps
// the family sequences run are in steps/vem_module_steps.h.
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
