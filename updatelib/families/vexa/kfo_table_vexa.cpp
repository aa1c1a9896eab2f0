// Fill rules of the 100-gigabit family (module id 7). A function reached through devlink gets
// the shared devlink set and three further emptied slots (kDevlinkEmptied), and nothing
// else. The family's update operations add their rules here (the operations installed
// first, recovery and normal mode, both modes by MAC type, the utility-image PHY variant).
#include "adapters/kfo_fill_internal.h"
#include "adapters/vem_nvm_operations.h"
#include "families/vexa/vem_vexa_operations.h"
#include "families/vexa/vem_vexa_update_sequence.h"
#include "families/vexa/vem_vexa_phy_nvm.h"
#include "vexa_mac_types.h"
#include "adapters/vem_phy_operations.h"
#include "devices/vem_device_init.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_gfid.h"
#include "modules/vem_netlist.h"
#include "modules/vem_orom.h"
#include "modules/vem_orom_update.h"
#include "revocation/vem_revocation.h"
#include "vpd/vem_vpd.h"

// The family's update record (vexa_update_facts.cpp).
extern const VEM_FAMILY_UPDATE_FACTS VemVexaUpdateFacts;

namespace {

// MAC type whose minimum security revisions come from the firmware's security command.
constexpr KOR_MAC_TYPE kVexaMacTypeSecurityCommand = KOR_MAC_TYPE_VEXA_VQF;

bool _VemVexaKfoRecoveryMode(const VEM_KFO_FILL_CONTEXT* context) {
    return (context->Flags & VEM_INIT_FLAG_RECOVERY_MODE) != 0;
}
bool _VemVexaKfoNormalMode(const VEM_KFO_FILL_CONTEXT* context) {
    return (context->Flags & VEM_INIT_FLAG_RECOVERY_MODE) == 0;
}
bool _VemVexaKfoSecurityCommand(const VEM_KFO_FILL_CONTEXT* context) {
    return context->MacType == kVexaMacTypeSecurityCommand;
}
bool _VemVexaKfoPfaMinSrev(const VEM_KFO_FILL_CONTEXT* context) {
    return context->MacType != kVexaMacTypeSecurityCommand;
}
// The MAC types whose firmware packages take the NVM settings file.
bool _VemVexaKfoNvmSettings(const VEM_KFO_FILL_CONTEXT* context) {
    return _VemDoubleBankMacTypeTakesNvmSettings(context->MacType);
}
bool _VemVexaKfoNoNvmSettings(const VEM_KFO_FILL_CONTEXT* context) { return !_VemVexaKfoNvmSettings(context); }

// NVM inventory and identity: installed first, before the devlink choice.
const VEM_KFO_ENTRY kNvmFirst[] = {
    VEM_KFO_SET(InitializeAdapterDeviceSpecific, _VemVexaInitializationAdapterFamilySpecific),
    VEM_KFO_SET(GetETrackIdFromBuffer, _VemVexaGetETrackIdFromBuffer),
    VEM_KFO_SET(GetNvmModuleDescriptor, _VemVexaGetNvmModuleDescriptor),
    VEM_KFO_SET(GetNvmControlWord1Offset, _VemVexaGetNvmControlWord1Offset),
};

// The family's update sequence: installed first, for every function (devlink ones too).
const VEM_KFO_ENTRY kUpdateSequenceFirst[] = {
    VEM_KFO_SET(UpdateSequence, _VemVexaUpdateSequence),
};

// NVM inventory and identity, normal mode.
const VEM_KFO_ENTRY kNvmNormalMode[] = {
    VEM_KFO_SET(InventoryFlash, _VemDoubleBankDeviceInventoryNvm),
};

// NVM inventory and identity, recovery mode.
const VEM_KFO_ENTRY kNvmRecoveryMode[] = {
    VEM_KFO_SET(InventoryFlash, _VemDoubleBankDeviceRecoveryInventoryNvm),
    VEM_KFO_SET(ReadMacAddressFromSecureArea, _VemVexaMacAddressFromSecureArea),
};

// NVM inventory and identity, both modes.
const VEM_KFO_ENTRY kNvmBothModes[] = {
    VEM_KFO_SET(GetNvmVersion, _VemDoubleBankDeviceGetNvmVersion),
    VEM_KFO_SET(IsRoModuleSupported, _VemGenIsRoModuleSupported),
    VEM_KFO_SET(ReadPbaFromDevice, _VemDoubleBankDeviceReadPbaFromDevice),
    VEM_KFO_SET(ReadMacAddress, _VemVexaReadMacAddress),
    VEM_KFO_SET(ReadETrackId, _VemVexaReadETrackId),
    VEM_KFO_SET(ValidateImageSignature, _VemDoubleBankDeviceValidateImageSignature),
    VEM_KFO_SET(ReadModuleSecRev, _VemGenReadModuleSecRev),
    VEM_KFO_SET(ReadModuleSecRevFromNvmImage, _VemGenReadModuleSecRevFromNvmImage),
    VEM_KFO_SET(GetMaskForExtendedSecurityModule, _VemGenGetMaskForExtendedSecurityModule),
    VEM_KFO_SET(IsOptInSupported, _VemGenIsOptInSupported),
    VEM_KFO_SET(ReadNvmVersionFromNvmBank, _VemVexaReadNvmVersionFromNvmBank),
    VEM_KFO_SET(GetCssHeaderSize, _VemVexaGetCssHeaderSize),
    VEM_KFO_SET(GetPendingUpdateCapabilities, _VemDoubleBankDeviceGetPendingUpdateCapabilities),
    VEM_KFO_SET(PfaGetVpdModuleDescriptor, _VemDualBankPfaGetVpdModuleDescriptor),
};

// Minimum security revisions: from the security command or from the PFA, by MAC type.
const VEM_KFO_ENTRY kNvmMinSrevCommand[] = {
    VEM_KFO_SET(ReadMinSrev, _VemGenReadMinSrev),
};
const VEM_KFO_ENTRY kNvmMinSrevPfa[] = {
    VEM_KFO_SET(ReadMinSrev, _VemDoubleBankDeviceReadMinSrev),
};

// Key revocation: only the MAC type that keeps its signing keys in fuses, and never over
// devlink (the devlink rule ends the fill before this one).
const VEM_KFO_ENTRY kKeyRevocation[] = {
    VEM_KFO_SET(RevokeSigRoTFuses, _VemGenRevokeSigRotKeys),
    VEM_KFO_SET(RevokeOemRotKeys, _VemGenRevokeOemRotKeys),
};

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

// Dual-bank NVM update: the image, built on first use, installed first by MAC type (with or
// without the NVM settings file); its check and write, both firmware modes.
const VEM_KFO_ENTRY kNvmImageWithSettings[] = {
    VEM_KFO_SET(CreateNvmImage, _VemDoubleBankDeviceCreateNvmImage),
};
const VEM_KFO_ENTRY kNvmImageWithoutSettings[] = {
    VEM_KFO_SET(CreateNvmImage, _VemDoubleBankDeviceCreateNvmImageWithoutModification),
};
const VEM_KFO_ENTRY kNvmUpdateBothModes[] = {
    VEM_KFO_SET(ValidateImageForUpdate, _VemDoubleBankDeviceValidateImageForUpdate),
    VEM_KFO_SET(UpdateNvmImage, _VemDoubleBankDeviceUpdateNvmImage),
    VEM_KFO_SET(UpdateFlash, _VemDoubleBankDeviceUpdateFlash),
};

// Activation, the lockdown check before an update, the VPD location (the VPD is a PFA TLV, and
// the post-update inventory reads it there as the inventory does) and the PF index, both
// firmware modes; the module test of recovery mode.
const VEM_KFO_ENTRY kActivationBothModes[] = {
    VEM_KFO_SET(ActivateDevice, _VemDoubleBankDeviceActivateDevice),
    VEM_KFO_SET(PrepareModuleUpdate, _VemVexaPrepareUpdateSequence),
    VEM_KFO_SET(InventoryVpdPostUpdate, _VemInventoryVpdFromPfa),
    VEM_KFO_SET(GetVpdOffset, _VemVexaGetVpdOffset),
    VEM_KFO_SET(GetVpdOffsetFromBuffer, _VemVexaGetVpdOffsetFromBuffer),
    VEM_KFO_SET(GetPfIndex, _VemVexaGetPfIndex),
};
const VEM_KFO_ENTRY kActivationRecoveryMode[] = {
    VEM_KFO_SET(IsModuleUpdateSupported, _VemVexaIsModuleUpdateSupported),
};
// PHY NVM and ID EEPROM, both firmware modes of a function that is not reached through devlink.
const VEM_KFO_ENTRY kPhyBothModes[] = {
    VEM_KFO_SET(InventoryPhyNvm, _VemVexaInventoryPhyNvm),
    VEM_KFO_SET(InventoryIdeeprom, _VemVexaInventoryIdeeprom),
    VEM_KFO_SET(CheckNumberOfPhys, _VemVexaCheckNumberOfPhys),
    VEM_KFO_SET(ReadPhyRegister, _VemGenReadPhyRegister),
    VEM_KFO_SET(UpdatePhyNvm, _VemVexaUpdatePhyNvm),
    VEM_KFO_SET(IsPhyNvmSupported, _VemVexaIsPhyNvmSupported),
    VEM_KFO_SET(IsUtilityImageRequired, _VemVexaIsUtilityImageRequired),
    VEM_KFO_SET(IsIdeepromSupported, _VemVexaIsIdeepromSupported),
    VEM_KFO_SET(FormatPhyNvmVersion, _VemVexaFormatPhyNvmVersion),
    VEM_KFO_SET(ReadPhyNvmVersion, _VemVexaReadPhyNvmVersion),
};
// A PHY that needs a utility image (programmed by the tool, one per port): the generic
// inventory, and the generic write once an NVM written in the same run is active.
const VEM_KFO_ENTRY kPhyUtilityImage[] = {
    VEM_KFO_SET(UpdatePhyNvm, _VemVexaUpdateUtilityPhyNvm),
    VEM_KFO_SET(InventoryPhyNvm, _VemGenInventoryPhyNvm),
    VEM_KFO_SET(IsSamePhy, _VemVexaIsSamePhy),
};
bool _VemVexaKfoUtilityImagePhy(const VEM_KFO_FILL_CONTEXT* context) {
    return context->Device != nullptr && context->Device->CurrentFunction != nullptr &&
           _VemVexaIsUtilityImageRequired(context->Device->CurrentFunction);
}

// Option ROM (flash module 7 in its own bank pair).
const VEM_KFO_ENTRY kOromBothModes[] = {
    VEM_KFO_SET(InventoryDeviceOrom, _VemDoubleBankDeviceInventoryOromCombo),
    VEM_KFO_SET(GetOromLimit, _VemVexaGetOromLimit),
    VEM_KFO_SET(GetOromOffset, _VemDoubleBankDeviceGetOromOffset),
    VEM_KFO_SET(IsOromSupported, _VemVexaIsOromSupported),
    VEM_KFO_SET(IsOromEnabled, _VemVexaIsOromEnabled),
    VEM_KFO_SET(UpdateOrom, _VemDoubleBankDeviceUpdateOrom),
    VEM_KFO_SET(ValidateOromSignature, _VemGenValidateOromSignature),
    VEM_KFO_SET(OromPostUpdateActions, _VemDoubleBankDeviceOromPostUpdateActions),
};
const VEM_KFO_ENTRY kOromNormalMode[] = {VEM_KFO_SET(InventoryOrom, _VemDoubleBankDeviceInventoryOrom)};
const VEM_KFO_ENTRY kOromRecoveryMode[] = {VEM_KFO_SET(InventoryOrom, _VemVexaRecoveryInventoryOrom)};

// Further slots the family empties for a function reached through devlink.
const VEM_KFO_ENTRY kDevlinkEmptied[] = {
    VEM_KFO_CLEAR(InventoryPhyNvm),
    VEM_KFO_CLEAR(CheckNumberOfPhys),
    VEM_KFO_CLEAR(IsPhyNvmSupported),
};

const VEM_KFO_RULE kRules[] = {
    {nullptr, VEM_KFO_ENTRIES(kNvmFirst), false},
    {nullptr, VEM_KFO_ENTRIES(kUpdateSequenceFirst), false},
    {nullptr, VEM_KFO_ENTRIES(kNetlistGfidFirst), false},
    {_VemVexaKfoNvmSettings, VEM_KFO_ENTRIES(kNvmImageWithSettings), false},
    {_VemVexaKfoNoNvmSettings, VEM_KFO_ENTRIES(kNvmImageWithoutSettings), false},
    {_VemKfoUsesDevlink, VemDevlinkKfoEntries, VemDevlinkKfoEntryCount, false},
    {_VemKfoUsesDevlink, VEM_KFO_ENTRIES(kDevlinkEmptied), true},
    {_VemVexaKfoRecoveryMode, VEM_KFO_ENTRIES(kNvmRecoveryMode), false},
    {_VemVexaKfoNormalMode, VEM_KFO_ENTRIES(kNvmNormalMode), false},
    {nullptr, VEM_KFO_ENTRIES(kNvmBothModes), false},
    {nullptr, VEM_KFO_ENTRIES(kNetlistBothModes), false},
    {nullptr, VEM_KFO_ENTRIES(kNvmUpdateBothModes), false},
    {_VemVexaKfoSecurityCommand, VEM_KFO_ENTRIES(kNvmMinSrevCommand), false},
    {_VemVexaKfoPfaMinSrev, VEM_KFO_ENTRIES(kNvmMinSrevPfa), false},
    {nullptr, VEM_KFO_ENTRIES(kOromBothModes), false},
    {_VemVexaKfoNormalMode, VEM_KFO_ENTRIES(kOromNormalMode), false},
    {_VemVexaKfoRecoveryMode, VEM_KFO_ENTRIES(kOromRecoveryMode), false},
    {_VemVexaKfoSecurityCommand, VEM_KFO_ENTRIES(kKeyRevocation), false},
    {nullptr, VEM_KFO_ENTRIES(kActivationBothModes), false},
    {_VemVexaKfoRecoveryMode, VEM_KFO_ENTRIES(kActivationRecoveryMode), false},
    {nullptr, VEM_KFO_ENTRIES(kPhyBothModes), false},
    {_VemVexaKfoUtilityImagePhy, VEM_KFO_ENTRIES(kPhyUtilityImage), false},
};

const VEM_KFO_FAMILY_TABLE kVexaFamilyTable = {VEM_KFO_ENTRIES(kRules),
                                               0,
                                               nullptr,
                                               _VemVexaDetermineDeviceInterface,
                                               VEM_FAMILY_SKIPS_PORTS_OF_RECOVERING_ADAPTER |
                                                   VEM_FAMILY_OPENS_THROUGH_BASE_DRIVER_FIRST,
                                               &VemVexaUpdateFacts};

}  // namespace

// The family's registration, named in the list of adapters/registry/ (kor_adapter_family_list.h).
KOR_STATUS VemVexaRegisterFamilyTable();

KOR_STATUS VemVexaRegisterFamilyTable() { return VemRegisterKfoFamilyTable(KOR_VEXA_MODULE_ID, &kVexaFamilyTable); }
