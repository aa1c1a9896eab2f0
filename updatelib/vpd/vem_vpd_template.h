// Rewriting a device's PCI VPD from the VPD_DATA templates of its FLB file after the module
// updates.
#pragma once

#include "devices/vem_device.h"
#include "list/vem_list.h"

// Builds the device's VPD from the template of its FLB file (OROM IMAGE) and writes it. The
// template engine is not built yet: the answer is 100, and the device's template state ends
// done with the result 23, so the update reports the VPD as not written.
VEM_STATUS VemUpdateVpdFromFlb(VEM_DEVICE* device);
// The walk over the selected devices whose inventory found a template for them (template
// state 2). Every device is tried; the result is the first device's failure, 0 when none
// failed, 3 when a device record cannot be fetched.
VEM_STATUS VemUpdateVpd(VEM_LIST* devices);
