// Fill rules of the 10-gigabit family (module id 3). A function reached through devlink gets
// the devlink set and nothing else. Tqk and Vqh, the dual-bank generations, get the dual-bank
// NVM, option-ROM and netlist inventory with the family's own answers; the update operations
// of those generations and the operations of the other generations follow.
#include "adapters/kfo_fill_internal.h"
#include "adapters/vem_nvm_operations.h"
#include "adapters/vem_parvox_operations.h"
#include "devices/vem_device_init.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_netlist.h"
#include "modules/vem_orom.h"
#include "vpd/vem_vpd.h"

namespace {

constexpr KOR_MAC_TYPE kMacTypeTqk = 0x30007;
constexpr KOR_MAC_TYPE kMacTypeVqh = 0x30008;

// Vqh has the flash of Tqk and takes the same dual-bank operations.
bool _VemParvoxKfoDualBank(const VEM_KFO_FILL_CONTEXT* context) {
    return context->MacType == kMacTypeTqk || context->MacType == kMacTypeVqh;
}
bool _VemParvoxKfoDualBankNormalMode(const VEM_KFO_FILL_CONTEXT* context) {
    return _VemParvoxKfoDualBank(context) && (context->Flags & VEM_INIT_FLAG_RECOVERY_MODE) == 0;
}
bool _VemParvoxKfoDualBankRecoveryMode(const VEM_KFO_FILL_CONTEXT* context) {
    return _VemParvoxKfoDualBank(context) && (context->Flags & VEM_INIT_FLAG_RECOVERY_MODE) != 0;
}

// Every function, before the devlink choice.
const VEM_KFO_ENTRY kEveryFunction[] = {
    VEM_KFO_SET(GetETrackIdFromBuffer, _VemParvoxGetETrackIdFromBuffer),
};

// Dual-bank NVM inventory and identity, both firmware modes.
const VEM_KFO_ENTRY kDualBankNvm[] = {
    VEM_KFO_SET(InitializeAdapterDeviceSpecific, _VemParvoxInitializationAdapterFamilySpecific),
    VEM_KFO_SET(GetNvmModuleDescriptor, _VemTqkGetNvmModuleDescriptor),
    VEM_KFO_SET(GetNvmControlWord1Offset, _VemTqkGetNvmControlWord1Offset),
    VEM_KFO_SET(GetNvmVersion, _VemDoubleBankDeviceGetNvmVersion),
    VEM_KFO_SET(ReadPbaFromDevice, _VemDoubleBankDeviceReadPbaFromDevice),
    VEM_KFO_SET(ReadMacAddress, _VemTqkReadMacAddress),
    VEM_KFO_SET(ReadETrackId, _VemTqkReadETrackId),
    VEM_KFO_SET(ReadNvmVersionFromNvmBank, _VemTqkReadNvmVersionFromNvmBank),
    VEM_KFO_SET(GetCssHeaderSize, _VemTqkGetCssHeaderSize),
    VEM_KFO_SET(GetPendingUpdateCapabilities, _VemDoubleBankDeviceGetPendingUpdateCapabilities),
    VEM_KFO_SET(PfaGetVpdModuleDescriptor, _VemTqkPfaGetVpdModuleDescriptor),
    VEM_KFO_SET(GetVpdOffset, _VemTqkGetVpdOffset),
    VEM_KFO_SET(GetPfIndex, _VemTqkGetPfIndex),
    VEM_KFO_SET(IsNetlistSupported, _VemDoubleBankDeviceIsNetlistSupported),
    VEM_KFO_SET(InventoryNetlist, _VemDoubleBankDeviceInventoryNetlist),
    VEM_KFO_SET(ReadNetlistVersion, _VemDoubleBankDeviceReadNetlistVersion),
    VEM_KFO_SET(InventoryDeviceOrom, _VemDoubleBankDeviceInventoryOromCombo),
    VEM_KFO_SET(GetOromOffset, _VemDoubleBankDeviceGetOromOffset),
    VEM_KFO_SET(IsOromSupported, _VemVexaIsOromSupported),
};
const VEM_KFO_ENTRY kDualBankNormalMode[] = {
    VEM_KFO_SET(InventoryFlash, _VemDoubleBankDeviceInventoryNvm),
    VEM_KFO_SET(InventoryOrom, _VemDoubleBankDeviceInventoryOrom),
};
const VEM_KFO_ENTRY kDualBankRecoveryMode[] = {
    VEM_KFO_SET(InventoryFlash, _VemDoubleBankDeviceRecoveryInventoryNvm),
};

#define VEM_KFO_ENTRIES(array) array, sizeof(array) / sizeof(array[0])

const VEM_KFO_RULE kRules[] = {
    {nullptr, VEM_KFO_ENTRIES(kEveryFunction), false},
    {_VemKfoUsesDevlink, VemDevlinkKfoEntries, VemDevlinkKfoEntryCount, true},
    {_VemParvoxKfoDualBank, VEM_KFO_ENTRIES(kDualBankNvm), false},
    {_VemParvoxKfoDualBankNormalMode, VEM_KFO_ENTRIES(kDualBankNormalMode), false},
    {_VemParvoxKfoDualBankRecoveryMode, VEM_KFO_ENTRIES(kDualBankRecoveryMode), false},
};

#undef VEM_KFO_ENTRIES

}  // namespace

const VEM_KFO_FAMILY_TABLE VemParvoxKfoTable = {kRules, sizeof(kRules) / sizeof(kRules[0])};
