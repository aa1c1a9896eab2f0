// Family preserve routines for tests and fuzz targets: every named slot of the table set to
// one routine, so that a new slot is listed once here and not in each caller.
#pragma once

#include <initializer_list>

#include "preserve/vem_preserve.h"

namespace family_routines {

inline void SetNamedSlots(VEM_FAMILY_PRESERVE_ROUTINES* routines, VEM_NVM_PRESERVE_FUNCTION routine) {
    for (VEM_NVM_PRESERVE_FUNCTION* slot :
         {&routines->PortMacAddress, &routines->UnlessOemD, &routines->ModuleOuiBytes, &routines->ETrackId,
          &routines->PhyCapability, &routines->PhyMapping, &routines->FeatureConfig, &routines->PfAllocations,
          &routines->Custom3, &routines->QrnPhyCapability}) {
        *slot = routine;
    }
}

}  // namespace family_routines
