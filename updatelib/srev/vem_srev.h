// Raising the minimum security revisions of the selected devices (the opt-in), after their
// update or on its own with -optinminsrev.
#pragma once

#include "devices/vem_device.h"
#include "list/vem_list.h"

// Raises the device's minimum security revisions to what its running images allow: 0 (also
// when the adapter has no extended security levels), or the failure. In every case the
// revision module ends done with the result as an exit code (30 for an internal failure).
VEM_STATUS _VemUpdateMinSrev(VEM_DEVICE* device);
// Hands the mask of extended-security flash modules to the adapter (or, over devlink, to the
// host one module at a time): 0; 8 without an adapter handle; 30 when the adapter refuses.
VEM_STATUS _VemUpdateModuleMinSrev(VEM_DEVICE* device, uint64_t mask);
// The opt-in walk over the selected devices. Every device is handled; the result is the
// first device's failure (0 when none failed), 3 when a device record cannot be fetched.
VEM_STATUS VemOptIn(VEM_LIST* devices);
