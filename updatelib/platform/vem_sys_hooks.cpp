// The update library's system hooks on this host: start-up has nothing to prepare, and NVM
// updates through the devlink interface are not offered.

#include "readers/vem_readers.h"

VEM_STATUS _VemSysCheckNvmUpdateSupport(const VEM_DEVICE* device) {
    (void)device;
    return VEM_READER_DEVLINK_NOT_SUPPORTED;
}

VEM_STATUS _VemSysInitialize() { return VEM_STATUS_SUCCESS; }
