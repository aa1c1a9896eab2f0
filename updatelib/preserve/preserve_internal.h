// Helpers shared by the preservation engine, its item routines and its rule selection.
#pragma once

#include "preserve/vem_preserve.h"

// Adds an entry to the device's report, when it has one.
void _VemNoteOutcome(const VEM_NVM_SOURCE* device, uint32_t id, uint32_t outcome, VEM_STATUS status,
                     const VEM_NVM_OFFSET* imageOffset, const VEM_NVM_OFFSET* deviceOffset, uint32_t size);
uint32_t _VemReportCount(const VEM_NVM_SOURCE* device);
// Both records carry VEM_PRESERVE_ATTR_GET_PARAMETERS.
bool _VemIsParameterMode(const VEM_NVM_LOCATION* imageRecord, const VEM_NVM_LOCATION* deviceRecord);

// The device's MAC type (0 without a source).
KOR_MAC_TYPE _VemDeviceMacType(const VEM_NVM_SOURCE* device);

// Resolves both records (image first). A location that is not set on either side is traced
// with the "is not set." form (with " Skipping." when `skipping`) and gives 110; the routine
// then returns 0. Other failures are traced and returned.
VEM_STATUS _VemResolvePair(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image,
                           const VEM_NVM_LOCATION* imageRecord, const VEM_NVM_LOCATION* deviceRecord,
                           VEM_NVM_OFFSET* imageOffset, VEM_NVM_OFFSET* deviceOffset, bool skipping);

// The family routine slots the built-in rows name.
const VEM_FAMILY_PRESERVE_ROUTINES& _VemFamilyRoutines();

// The rows' entries for the 40-gigabit family's own routines: each calls the installed slot,
// or fails the item with 100 when none is installed.
VEM_STATUS _VemFamilyPortMacAddress(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);
VEM_STATUS _VemFamilyUnlessOemD(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);
VEM_STATUS _VemFamilyModuleOuiBytes(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);
VEM_STATUS _VemFamilyETrackId(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);
VEM_STATUS _VemFamilyPhyCapability(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);
VEM_STATUS _VemFamilyPhyMapping(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);
VEM_STATUS _VemFamilyFeatureConfig(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);
VEM_STATUS _VemFamilyPfAllocations(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);
VEM_STATUS _VemFamilyCustom3(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);
VEM_STATUS _VemFamilyQrnPhyCapability(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);
