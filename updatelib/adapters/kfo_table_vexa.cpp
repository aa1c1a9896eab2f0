// Fill rules of the 100-gigabit family (module id 7). A function reached through devlink gets
// the devlink set of the 10-gigabit family and three further emptied slots, and nothing
// else. The family's update operations add their rules here (the operations installed
// first, recovery and normal mode, both modes by MAC type, the utility-image PHY variant).
#include "adapters/kfo_fill_internal.h"
#include "devices/vem_device_init.h"
#include "modules/vem_orom.h"

namespace {

// ---- Option ROM (flash module 7 in its own bank pair) -----------------------------------------
bool _VemVexaKfoRecoveryMode(const VEM_KFO_FILL_CONTEXT* context) {
    return (context->Flags & VEM_INIT_FLAG_RECOVERY_MODE) != 0;
}
bool _VemVexaKfoNormalMode(const VEM_KFO_FILL_CONTEXT* context) {
    return (context->Flags & VEM_INIT_FLAG_RECOVERY_MODE) == 0;
}
const VEM_KFO_ENTRY kOromBothModes[] = {
    VEM_KFO_SET(InventoryDeviceOrom, _VemDoubleBankDeviceInventoryOromCombo),
    VEM_KFO_SET(GetOromLimit, _VemVexaGetOromLimit),
    VEM_KFO_SET(GetOromOffset, _VemDoubleBankDeviceGetOromOffset),
    VEM_KFO_SET(IsOromSupported, _VemVexaIsOromSupported),
    VEM_KFO_SET(IsOromEnabled, _VemVexaIsOromEnabled),
    VEM_KFO_SET(UpdateOrom, _VemDoubleBankDeviceUpdateOrom),
    VEM_KFO_SET(ValidateOromSignature, _VemGenValidateOromSignature),
};
const VEM_KFO_ENTRY kOromNormalMode[] = {VEM_KFO_SET(InventoryOrom, _VemDoubleBankDeviceInventoryOrom)};
const VEM_KFO_ENTRY kOromRecoveryMode[] = {VEM_KFO_SET(InventoryOrom, _VemVexaRecoveryInventoryOrom)};

const VEM_KFO_RULE kRules[] = {
    {_VemKfoUsesDevlink, VemDevlinkKfoEntries, VemDevlinkKfoEntryCount, false},
    {_VemKfoUsesDevlink, VemVexaDevlinkKfoEntries, VemVexaDevlinkKfoEntryCount, true},
    // Option ROM.
    {nullptr, kOromBothModes, sizeof(kOromBothModes) / sizeof(kOromBothModes[0]), false},
    {_VemVexaKfoNormalMode, kOromNormalMode, 1, false},
    {_VemVexaKfoRecoveryMode, kOromRecoveryMode, 1, false},
};
}  // namespace

const VEM_KFO_FAMILY_TABLE VemVexaKfoTable = {kRules, sizeof(kRules) / sizeof(kRules[0])};
