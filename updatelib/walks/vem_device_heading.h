// The line that names a device before the messages of a walk over the device list.
#pragma once

#include "devices/vem_device.h"

// Logs "[SS:BBB:DD:FF]: <branding>\n" at information level for the device's current function
// (its branding string cut to 1023 characters; empty when it cannot be read).
void _VemLogDeviceHeading(const VEM_DEVICE* device);

// Keeps the first failure of a walk: a later device's success or failure never hides it.
inline void _VemKeepFirstFailure(VEM_STATUS* walk, VEM_STATUS device) {
    if (*walk == 0 && device != 0) {
        *walk = device;
    }
}
