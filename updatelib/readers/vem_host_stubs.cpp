// Host-interface hooks of the update library that have nothing to do on this host.

#include "readers/vem_readers.h"

VEM_STATUS _VemSysCheckNvmUpdateSupport(const VEM_DEVICE* device)
{
    (void)device;
    return VEM_READER_DEVLINK_NOT_SUPPORTED;
}

VEM_STATUS _VemSysInitialize()
{
    return VEM_STATUS_SUCCESS;
}
