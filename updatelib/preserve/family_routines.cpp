// The slots of the 40-gigabit family's own preserve routines and the entries the built-in
// rows name them by.
#include <cstring>

#include "log/vem_log.h"
#include "preserve/preserve_internal.h"

namespace {

// The one set of slots behind every _VemFamily... entry of this unit. It starts with all slots
// null, so until VemSetFamilyPreserveRoutines has installed a set, each entry answers
// VEM_STATUS_NOT_SUPPORTED.
VEM_FAMILY_PRESERVE_ROUTINES g_familyRoutines = {};

VEM_STATUS _VemCallFamilyRoutine(VEM_NVM_PRESERVE_FUNCTION routine, const VEM_NVM_SOURCE* device,
                                 VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageRecord,
                                 VEM_NVM_LOCATION* deviceRecord) {
    // An empty slot is reported as an error and not passed over, so an item that needs the routine
    // is not taken for preserved.
    if (routine == nullptr) {
        VEM_TRACE_FAILURE("Family preserve routine not installed", VEM_STATUS_NOT_SUPPORTED);
        return VEM_STATUS_NOT_SUPPORTED;
    }
    return routine(device, image, imageRecord, deviceRecord);
}

}  // namespace

// A null argument empties all slots again.
void VemSetFamilyPreserveRoutines(const VEM_FAMILY_PRESERVE_ROUTINES* routines) {
    if (routines == nullptr) {
        memset(&g_familyRoutines, 0, sizeof(g_familyRoutines));
    } else {
        // The whole structure is copied, so the caller's own may go out of scope, and slots it
        // leaves null replace routines installed earlier.
        g_familyRoutines = *routines;
    }
}

const VEM_FAMILY_PRESERVE_ROUTINES& _VemFamilyRoutines() { return g_familyRoutines; }

// Defines an entry with the common preserve signature. The slot is read at each call, so rows can
// name the entry before the routine is installed.
#define VEM_FAMILY_ENTRY(entry, slot)                                                                      \
    VEM_STATUS entry(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageRecord, \
                     VEM_NVM_LOCATION* deviceRecord) {                                                     \
        return _VemCallFamilyRoutine(g_familyRoutines.slot, device, image, imageRecord, deviceRecord);     \
    }

VEM_FAMILY_ENTRY(_VemFamilyPortMacAddress, PortMacAddress)
VEM_FAMILY_ENTRY(_VemFamilyUnlessOemD, UnlessOemD)
VEM_FAMILY_ENTRY(_VemFamilyModuleOuiBytes, ModuleOuiBytes)
VEM_FAMILY_ENTRY(_VemFamilyETrackId, ETrackId)
VEM_FAMILY_ENTRY(_VemFamilyPhyCapability, PhyCapability)
VEM_FAMILY_ENTRY(_VemFamilyPhyMapping, PhyMapping)
VEM_FAMILY_ENTRY(_VemFamilyFeatureConfig, FeatureConfig)
VEM_FAMILY_ENTRY(_VemFamilyPfAllocations, PfAllocations)
VEM_FAMILY_ENTRY(_VemFamilyCustom3, Custom3)
VEM_FAMILY_ENTRY(_VemFamilyQrnPhyCapability, QrnPhyCapability)
