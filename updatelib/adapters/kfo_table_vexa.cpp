// Fill rules of the 100-gigabit family (module id 7). A function reached through devlink gets
// the devlink set of the 10-gigabit family and three further emptied slots, and nothing
// else. The family's update operations add their rules here (the operations installed
// first, recovery and normal mode, both modes by MAC type, the utility-image PHY variant).
#include "adapters/kfo_fill_internal.h"
#include "modules/vem_gfid.h"
#include "modules/vem_netlist.h"

namespace {

// Netlist and GFID: installed first, for every function (devlink ones too).
const VEM_KFO_ENTRY kNetlistGfidFirst[] = {
    VEM_KFO_SET(IsNetlistSupported, _VemDoubleBankDeviceIsNetlistSupported),
    VEM_KFO_SET(ReadGfidModule, _VemDoubleBankDeviceReadGfid),
    VEM_KFO_SET(DoesGfidMatch, _VemDoubleBankDeviceDoesGfidMatch),
};

// Netlist: both firmware modes of a function that is not reached through devlink.
const VEM_KFO_ENTRY kNetlistBothModes[] = {
    VEM_KFO_SET(InventoryNetlist, _VemDoubleBankDeviceInventoryNetlist),
    VEM_KFO_SET(InventoryNetlistPostUpdate, _VemInventoryDeviceNetlistPostUpdate),
    VEM_KFO_SET(UpdateNetlist, _VemDoubleBankDeviceUpdateNetlist),
    VEM_KFO_SET(ValidateNetlistSignature, _VemDoubleBankDeviceValidateNetlistSignature),
    VEM_KFO_SET(ReadNetlistVersion, _VemDoubleBankDeviceReadNetlistVersion),
    VEM_KFO_SET(BackupNetlist, _VemBackupDeviceNetlist),
};

#define VEM_KFO_ENTRIES(entries) entries, sizeof(entries) / sizeof(entries[0])

const VEM_KFO_RULE kRules[] = {
    {nullptr, VEM_KFO_ENTRIES(kNetlistGfidFirst), false},
    {_VemKfoUsesDevlink, VemDevlinkKfoEntries, VemDevlinkKfoEntryCount, false},
    {_VemKfoUsesDevlink, VemVexaDevlinkKfoEntries, VemVexaDevlinkKfoEntryCount, true},
    {nullptr, VEM_KFO_ENTRIES(kNetlistBothModes), false},
};

#undef VEM_KFO_ENTRIES

}  // namespace

const VEM_KFO_FAMILY_TABLE VemVexaKfoTable = {kRules, sizeof(kRules) / sizeof(kRules[0])};
