// Fill rules of the 10-gigabit family (module id 3). A function reached through devlink gets
// the family's devlink set and nothing else. Tqk and Vqh, the dual-bank generations, get the
// dual-bank inventory and update with the family's own answers (Vqh has the flash of Tqk and
// takes the same set); the other generations keep one NVM image and get the generic
// operations, chosen by MAC type, firmware mode and access mode.
#include "adapters/kfo_dispatch.h"
#include "adapters/kfo_fill_internal.h"
#include "adapters/vem_gen_update.h"
#include "adapters/vem_nvm_operations.h"
#include "families/parvox/vem_parvox_operations.h"
#include "parvox_mac_types.h"
#include "adapters/vem_phy_operations.h"
#include "core/vem_options.h"
#include "devices/vem_device_init.h"
#include "kor_ops_logic.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_gfid.h"
#include "modules/vem_netlist.h"
#include "modules/vem_orom.h"
#include "modules/vem_orom_update.h"
#include "recovery/vem_recovery.h"
#include "vpd/vem_vpd.h"

// The family's update record (parvox_update_facts.cpp).
extern const VEM_FAMILY_UPDATE_FACTS VemParvoxUpdateFacts;

namespace {

bool _VemParvoxKfoDualBank(const VEM_KFO_FILL_CONTEXT* c) {
    return c->MacType == KOR_MAC_TYPE_PARVOX_TQK || c->MacType == KOR_MAC_TYPE_PARVOX_VQH;
}
bool _VemParvoxKfoRecovery(const VEM_KFO_FILL_CONTEXT* c) { return (c->Flags & VEM_INIT_FLAG_RECOVERY_MODE) != 0; }
bool _VemParvoxKfoDualBankRecoveryMode(const VEM_KFO_FILL_CONTEXT* c) {
    return _VemParvoxKfoDualBank(c) && _VemParvoxKfoRecovery(c);
}
bool _VemParvoxKfoDualBankNormalMode(const VEM_KFO_FILL_CONTEXT* c) {
    return _VemParvoxKfoDualBank(c) && !_VemParvoxKfoRecovery(c);
}
// tqa and tqb keep their NVM in a serial EEPROM.
bool _VemParvoxKfoSerialEeprom(const VEM_KFO_FILL_CONTEXT* c) {
    return c->MacType == KOR_MAC_TYPE_PARVOX_TQA || c->MacType == KOR_MAC_TYPE_PARVOX_TQB;
}
bool _VemParvoxKfoOlderLimitedFlash(const VEM_KFO_FILL_CONTEXT* c) {
    return c->AccessMode == VEM_ACCESS_MODE_LIMITED_FLASH;
}
bool _VemParvoxKfoOromOffset(const VEM_KFO_FILL_CONTEXT* c) {
    return c->MacType >= KOR_MAC_TYPE_PARVOX_TQD && c->MacType <= KOR_MAC_TYPE_PARVOX_TQF_A;
}
bool _VemParvoxKfoOlderNormal(const VEM_KFO_FILL_CONTEXT* c) { return !_VemParvoxKfoRecovery(c); }
// The VPD check is installed only while its option is set when the table is filled; tqb and
// Tqd do without it.
bool _VemParvoxKfoVpdIntegrity(const VEM_KFO_FILL_CONTEXT* c) {
    return _VemParvoxKfoOlderNormal(c) && c->MacType != KOR_MAC_TYPE_PARVOX_TQB &&
           c->MacType != KOR_MAC_TYPE_PARVOX_TQD && VemAreOptionFlagsSet(VEM_OPTION_CHECK_VPD_INTEGRITY);
}
// The operations of a generation with one image stand on the module's NVM reads: where the
// adapter cannot tell its flash size the module does not serve that NVM yet, and the function
// keeps the defaults (nothing to do) instead of failing every inventory.
bool _VemParvoxKfoNvmServed(const VEM_KFO_FILL_CONTEXT* c) {
    const KOR_ADAPTER_HANDLE handle = c->Device != nullptr ? _VemGetDeviceAdapterHandle(c->Device) : nullptr;
    uint32_t size = 0;
    if (handle == nullptr) {
        return false;
    }
    // The NVM of tqa and tqb is their serial EEPROM, served without the flash.
    if (_VemParvoxKfoSerialEeprom(c) && KorGetEepromSize(handle, &size) == KOR_SUCCESS && size != 0) {
        return true;
    }
    return KorGetFlashSize(handle, &size) == KOR_SUCCESS && size != 0;
}
bool _VemParvoxKfoEveryMacType(const VEM_KFO_FILL_CONTEXT* c) {
    return _VemParvoxKfoDualBank(c) || _VemParvoxKfoNvmServed(c);
}
bool _VemParvoxKfoNvmNotServed(const VEM_KFO_FILL_CONTEXT* c) { return !_VemParvoxKfoNvmServed(c); }
bool _VemParvoxKfoSerialEepromNormal(const VEM_KFO_FILL_CONTEXT* c) {
    return !_VemParvoxKfoRecovery(c) && _VemParvoxKfoSerialEeprom(c);
}
bool _VemParvoxKfoFlashNormal(const VEM_KFO_FILL_CONTEXT* c) {
    return !_VemParvoxKfoRecovery(c) && !_VemParvoxKfoSerialEeprom(c);
}
bool _VemParvoxKfoLimitedNormal(const VEM_KFO_FILL_CONTEXT* c) {
    return !_VemParvoxKfoRecovery(c) && c->AccessMode == VEM_ACCESS_MODE_LIMITED_FLASH;
}
bool _VemParvoxKfoTqfFirstNormal(const VEM_KFO_FILL_CONTEXT* c) {
    return !_VemParvoxKfoRecovery(c) && c->MacType == KOR_MAC_TYPE_PARVOX_TQF_X;
}
bool _VemParvoxKfoOnePhyNormal(const VEM_KFO_FILL_CONTEXT* c) {
    return !_VemParvoxKfoRecovery(c) && c->MacType != KOR_MAC_TYPE_PARVOX_TQF_X;
}
bool _VemParvoxKfoDebugModeNormal(const VEM_KFO_FILL_CONTEXT* c) {
    return !_VemParvoxKfoRecovery(c) &&
           (c->MacType >= KOR_MAC_TYPE_PARVOX_TQE && c->MacType <= KOR_MAC_TYPE_PARVOX_TQF_A);
}
bool _VemParvoxKfoSecureModeNormal(const VEM_KFO_FILL_CONTEXT* c) {
    return _VemParvoxKfoDebugModeNormal(c) && (c->Flags & VEM_INIT_FLAG_DEBUG_ALLOW_UPDATE) == 0;
}
bool _VemParvoxKfoPhyRegisterNormal(const VEM_KFO_FILL_CONTEXT* c) {
    return !_VemParvoxKfoRecovery(c) &&
           (c->MacType == KOR_MAC_TYPE_PARVOX_TQF_X || c->MacType == KOR_MAC_TYPE_PARVOX_TQF_A);
}
bool _VemParvoxKfoTqeNormal(const VEM_KFO_FILL_CONTEXT* c) {
    return !_VemParvoxKfoRecovery(c) && c->MacType == KOR_MAC_TYPE_PARVOX_TQE;
}

// Every function, before the devlink choice.
const VEM_KFO_ENTRY kEveryFunction[] = {
    VEM_KFO_SET(GetETrackIdFromBuffer, _VemParvoxGetETrackIdFromBuffer),
    VEM_KFO_SET(IsRoModuleSupported, _VemGenIsRoModuleSupported),
};

// A function reached through devlink: the Tqk sequence and layout answers, then the shared
// platform stubs and emptied slots (that rule ends the fill).
const VEM_KFO_ENTRY kDevlink[] = {
    VEM_KFO_SET(InitializeAdapterDeviceSpecific, _VemParvoxInitializationAdapterFamilySpecific),
    VEM_KFO_SET(UpdateSequence, _VemTqkUpdateSequence),
    VEM_KFO_SET(IsNetlistSupported, _VemDoubleBankDeviceIsNetlistSupported),
    VEM_KFO_SET(ReadGfidModule, _VemDoubleBankDeviceReadGfid),
    VEM_KFO_SET(DoesGfidMatch, _VemDoubleBankDeviceDoesGfidMatch),
    VEM_KFO_SET(GetNvmModuleDescriptor, _VemTqkGetNvmModuleDescriptor),
    VEM_KFO_SET(GetNvmControlWord1Offset, _VemTqkGetNvmControlWord1Offset),
};

// Every MAC type.
const VEM_KFO_ENTRY kEveryMacType[] = {
    VEM_KFO_SET(GetVpdOffsetFromBuffer, _VemGenGetVpdOffsetFromBuffer),
    VEM_KFO_SET(IsOptInSupported, _VemGenIsOptInSupported),
    VEM_KFO_SET(IsOromSupported, _VemParvoxIsOromSupported),
};

// Tqk and Vqh: inventory, update and activation through the dual-bank flow.
const VEM_KFO_ENTRY kDualBank[] = {
    VEM_KFO_SET(InitializeAdapterDeviceSpecific, _VemParvoxInitializationAdapterFamilySpecific),
    VEM_KFO_SET(CreateNvmImage, _VemDoubleBankDeviceCreateNvmImageWithoutModification),
    VEM_KFO_SET(InventoryFlash, _VemDoubleBankDeviceInventoryNvm),
    VEM_KFO_SET(InventoryOrom, _VemDoubleBankDeviceInventoryOrom),
    VEM_KFO_SET(InventoryDeviceOrom, _VemDoubleBankDeviceInventoryOromCombo),
    VEM_KFO_SET(InventoryNetlist, _VemDoubleBankDeviceInventoryNetlist),
    VEM_KFO_SET(InventoryNetlistPostUpdate, _VemInventoryDeviceNetlistPostUpdate),
    VEM_KFO_SET(InventoryVpdPostUpdate, _VemInventoryVpdFromPfa),
    VEM_KFO_SET(UpdateSequence, _VemTqkUpdateSequence),
    VEM_KFO_SET(UpdateNvmImage, _VemDoubleBankDeviceUpdateNvmImage),
    VEM_KFO_SET(GetNvmVersion, _VemDoubleBankDeviceGetNvmVersion),
    VEM_KFO_SET(GetNvmVersionFromImage, _VemParvoxGetNvmVersionFromImage),
    VEM_KFO_SET(GetVpdOffset, _VemTqkGetVpdOffset),
    VEM_KFO_SET(UpdateFlash, _VemDoubleBankDeviceUpdateFlash),
    VEM_KFO_SET(UpdateOrom, _VemDoubleBankDeviceUpdateOrom),
    VEM_KFO_SET(UpdateNetlist, _VemDoubleBankDeviceUpdateNetlist),
    VEM_KFO_SET(ActivateDevice, _VemDoubleBankDeviceActivateDevice),
    VEM_KFO_SET(OromPostUpdateActions, _VemDoubleBankDeviceOromPostUpdateActions),
    VEM_KFO_SET(ReadPbaFromDevice, _VemDoubleBankDeviceReadPbaFromDevice),
    VEM_KFO_SET(ReadMacAddress, _VemTqkReadMacAddress),
    VEM_KFO_SET(GetOromOffset, _VemDoubleBankDeviceGetOromOffset),
    VEM_KFO_SET(ReadETrackId, _VemTqkReadETrackId),
    VEM_KFO_SET(ValidateImageForUpdate, _VemDoubleBankDeviceValidateImageForUpdate),
    VEM_KFO_SET(ValidateImageSignature, _VemDoubleBankDeviceValidateImageSignature),
    VEM_KFO_SET(ValidateOromSignature, _VemGenValidateOromSignature),
    VEM_KFO_SET(ValidateNetlistSignature, _VemDoubleBankDeviceValidateNetlistSignature),
    VEM_KFO_SET(IsPhyNvmSupported, _VemGenIsPhyNvmSupported),
    VEM_KFO_SET(IsNetlistSupported, _VemDoubleBankDeviceIsNetlistSupported),
    VEM_KFO_SET(ReadNetlistVersion, _VemDoubleBankDeviceReadNetlistVersion),
    VEM_KFO_SET(ReadGfidModule, _VemDoubleBankDeviceReadGfid),
    VEM_KFO_SET(DoesGfidMatch, _VemDoubleBankDeviceDoesGfidMatch),
    VEM_KFO_SET(ReadMinSrev, _VemDoubleBankDeviceReadMinSrev),
    VEM_KFO_SET(ReadModuleSecRev, _VemGenReadModuleSecRev),
    VEM_KFO_SET(ReadModuleSecRevFromNvmImage, _VemGenReadModuleSecRevFromNvmImage),
    VEM_KFO_SET(GetMaskForExtendedSecurityModule, _VemGenGetMaskForExtendedSecurityModule),
    VEM_KFO_SET(BackupNetlist, _VemBackupDeviceNetlist),
    VEM_KFO_SET(GetNvmModuleDescriptor, _VemTqkGetNvmModuleDescriptor),
    VEM_KFO_SET(GetNvmControlWord1Offset, _VemTqkGetNvmControlWord1Offset),
    VEM_KFO_SET(ReadNvmVersionFromNvmBank, _VemTqkReadNvmVersionFromNvmBank),
    VEM_KFO_SET(PfaGetVpdModuleDescriptor, _VemTqkPfaGetVpdModuleDescriptor),
    VEM_KFO_SET(GetPfIndex, _VemTqkGetPfIndex),
    VEM_KFO_SET(GetCssHeaderSize, _VemTqkGetCssHeaderSize),
    VEM_KFO_SET(GetPendingUpdateCapabilities, _VemDoubleBankDeviceGetPendingUpdateCapabilities),
};
// Recovery mode: the NVM inventory of a firmware running its recovery image and the MAC
// address it still serves.
const VEM_KFO_ENTRY kDualBankRecoveryMode[] = {
    VEM_KFO_SET(InventoryFlash, _VemDoubleBankDeviceRecoveryInventoryNvm),
    VEM_KFO_SET(ReadMacAddressFromSecureArea, _VemTqkMacAddressFromSecureArea),
};

// The other generations, every mode.
const VEM_KFO_ENTRY kOlderCommon[] = {
    VEM_KFO_SET(GetVpdOffset, _VemGenGetVpdOffset),
    VEM_KFO_SET(UpdateOrom, _VemGenUpdateOrom),
    VEM_KFO_SET(OromPostUpdateActions, _VemGenOromPostUpdateActions),
    VEM_KFO_SET(ReadETrackId, _VemGenReadETrackId),
    VEM_KFO_SET(InventoryDeviceOrom, _VemGenInventoryOromCombo),
};
const VEM_KFO_ENTRY kOlderLimitedFlash[] = {
    VEM_KFO_SET(InventoryDeviceOrom, _VemGenInventoryOromOnDevice),
    VEM_KFO_SET(GetOromImageCombi, _VemGenGetOromImageCombiLimitedFlashAccess),
};
const VEM_KFO_ENTRY kOlderOromOffset[] = {
    VEM_KFO_SET(GetOromOffset, _VemGenGetOromOffset),
};
// Recovery mode: the generic recovery set with the family's secure-area reads.
const VEM_KFO_ENTRY kOlderRecovery[] = {
    VEM_KFO_SET(CreateNvmImage, _VemGenRecoveryCreateNvmImage),
    VEM_KFO_SET(InventoryFlash, _VemGenRecoveryInventoryNvm),
    VEM_KFO_SET(InventoryOrom, _VemGenRecoveryInventoryOrom),
    VEM_KFO_SET(UpdateNvmImage, _VemGenUpdateNvmImage),
    VEM_KFO_SET(GetNvmVersion, _VemGenRecoveryGetNvmVersion),
    VEM_KFO_SET(UpdateFlash, _VemGenUpdateFlash),
    VEM_KFO_SET(ReadMacAddressFromSecureArea, _VemParvoxReadMacAddressFromSecureArea),
    VEM_KFO_SET(ReadETrackIdFromSecureArea, _VemParvoxReadETrackIdFromSecureArea),
    VEM_KFO_SET(ValidateImageSignature, _VemGenRecoveryValidateImageSignature),
};
// Normal mode.
const VEM_KFO_ENTRY kOlderNormal[] = {
    VEM_KFO_SET(InventoryOrom, _VemGenInventoryOrom),
    VEM_KFO_SET(InventoryPhyNvm, _VemGenInventoryPhyNvm),
    VEM_KFO_SET(UpdatePhyNvm, _VemGenUpdatePhyNvm),
    VEM_KFO_SET(RestoreDevice, _VemGenRestoreDevice),
    VEM_KFO_SET(ReadPbaFromDevice, _VemParvoxReadPbaFromDevice),
    VEM_KFO_SET(ReadMacAddress, _VemGenReadMacAddress),
    VEM_KFO_SET(GetRollbackRequiredReset, _VemParvoxGetRollbackRequiredReset),
    VEM_KFO_SET(IsResetSupported, _VemParvoxIsResetSupported),
    VEM_KFO_SET(ValidateImageSignature, _VemGenValidateImageSignature),
    VEM_KFO_SET(IsPhyNvmSupported, _VemGenIsPhyNvmSupported),
    VEM_KFO_SET(IsRollbackSupported, _VemGenIsRollbackSupported),
    VEM_KFO_SET(FormatPhyNvmVersion, _VemGenFormatPhyNvmVersion),
    VEM_KFO_SET(ReadPhyNvmVersion, _VemGenReadPhyNvmVersion),
    VEM_KFO_SET(GetCssHeaderSize, _VemGenGetCssHeaderSize),
};
// tqa and tqb keep their NVM in an EEPROM; the others in flash.
const VEM_KFO_ENTRY kSerialEepromNormal[] = {
    VEM_KFO_SET(InventoryEeprom, _VemGenInventoryEeprom),
    VEM_KFO_SET(GetNvmVersion, _VemParvoxGetNvmVersion),
};
const VEM_KFO_ENTRY kFlashNormal[] = {
    VEM_KFO_SET(CreateNvmImage, _VemGenCreateNvmImage),
    VEM_KFO_SET(InventoryFlash, _VemGenInventoryNvm),
    VEM_KFO_SET(UpdateNvmImage, _VemGenUpdateNvmImage),
    VEM_KFO_SET(GetNvmVersion, _VemGenGetNvmVersion),
    VEM_KFO_SET(GetNvmVersionFromImage, _VemParvoxGetNvmVersionFromImage),
    VEM_KFO_SET(VerifyNvm, _VemGenVerifyNvm),
    VEM_KFO_SET(UpdateFlash, _VemGenUpdateFlash),
    VEM_KFO_SET(ValidateImageForUpdate, _VemGenValidateImageForUpdate),
};
const VEM_KFO_ENTRY kLimitedNormal[] = {
    VEM_KFO_SET(VerifyNvm, _VemGenLimitedVerifyNvm),
};
const VEM_KFO_ENTRY kVpdIntegrity[] = {
    VEM_KFO_SET(CheckVpdIntegrity, _VemGenCheckVpdIntegrity),
};
const VEM_KFO_ENTRY kTqfFirstNormal[] = {
    VEM_KFO_SET(CheckNumberOfPhys, _VemGenCheckNumberOfPhys),
    VEM_KFO_SET(IsSamePhy, _VemParvoxIsSamePhy),
};
const VEM_KFO_ENTRY kOnePhyNormal[] = {
    VEM_KFO_SET(CheckNumberOfPhys, _VemGenCheckNumberOfPhysOne),
};
const VEM_KFO_ENTRY kDebugModeNormal[] = {
    VEM_KFO_SET(IsDebugModeEnabled, _VemParvoxIsDebugModeEnabled),
};
const VEM_KFO_ENTRY kSecureModeNormal[] = {
    VEM_KFO_SET(IsSecureModeRequired, _VemParvoxIsSecureModeRequired),
};
const VEM_KFO_ENTRY kPhyRegisterNormal[] = {
    VEM_KFO_SET(ReadPhyRegister, _VemGenReadPhyRegister),
};
const VEM_KFO_ENTRY kTqeNormal[] = {
    VEM_KFO_SET(ReadMinSrev, _VemParvoxReadMinSrev),
    VEM_KFO_SET(ReadModuleSecRev, _VemGenReadModuleSecRev),
    VEM_KFO_SET(ReadModuleSecRevFromNvmImage, _VemGenReadModuleSecRevFromNvmImage),
    VEM_KFO_SET(GetMaskForExtendedSecurityModule, _VemGenGetMaskForExtendedSecurityModule),
};

const VEM_KFO_RULE kRules[] = {
    {nullptr, VEM_KFO_ENTRIES(kEveryFunction), false},
    {_VemKfoUsesDevlink, VEM_KFO_ENTRIES(kDevlink), false},
    {_VemKfoUsesDevlink, VemDevlinkKfoEntries, VemDevlinkKfoEntryCount, true},
    {_VemParvoxKfoEveryMacType, VEM_KFO_ENTRIES(kEveryMacType), false},
    {_VemParvoxKfoDualBankNormalMode, VEM_KFO_ENTRIES(kDualBank), true},
    {_VemParvoxKfoDualBankRecoveryMode, VEM_KFO_ENTRIES(kDualBank), false},
    {_VemParvoxKfoDualBankRecoveryMode, VEM_KFO_ENTRIES(kDualBankRecoveryMode), true},
    // The other generations (the dual-bank rules ended the fill for Tqk and Vqh).
    {_VemParvoxKfoNvmNotServed, nullptr, 0, true},
    {nullptr, VEM_KFO_ENTRIES(kOlderCommon), false},
    {_VemParvoxKfoOlderLimitedFlash, VEM_KFO_ENTRIES(kOlderLimitedFlash), false},
    {_VemParvoxKfoOromOffset, VEM_KFO_ENTRIES(kOlderOromOffset), false},
    {_VemParvoxKfoRecovery, VEM_KFO_ENTRIES(kOlderRecovery), false},
    {_VemParvoxKfoOlderNormal, VEM_KFO_ENTRIES(kOlderNormal), false},
    {_VemParvoxKfoSerialEepromNormal, VEM_KFO_ENTRIES(kSerialEepromNormal), false},
    {_VemParvoxKfoFlashNormal, VEM_KFO_ENTRIES(kFlashNormal), false},
    {_VemParvoxKfoLimitedNormal, VEM_KFO_ENTRIES(kLimitedNormal), false},
    {_VemParvoxKfoVpdIntegrity, VEM_KFO_ENTRIES(kVpdIntegrity), false},
    {_VemParvoxKfoTqfFirstNormal, VEM_KFO_ENTRIES(kTqfFirstNormal), false},
    {_VemParvoxKfoOnePhyNormal, VEM_KFO_ENTRIES(kOnePhyNormal), false},
    {_VemParvoxKfoDebugModeNormal, VEM_KFO_ENTRIES(kDebugModeNormal), false},
    {_VemParvoxKfoSecureModeNormal, VEM_KFO_ENTRIES(kSecureModeNormal), false},
    {_VemParvoxKfoPhyRegisterNormal, VEM_KFO_ENTRIES(kPhyRegisterNormal), false},
    {_VemParvoxKfoTqeNormal, VEM_KFO_ENTRIES(kTqeNormal), false},
};

// The recovery rows' routines serve the recovery-mode operations.
void _VemParvoxKfoAfterFill(const VEM_KFO_FILL_CONTEXT* context) {
    if (_VemParvoxKfoRecovery(context)) {
        VemParvoxInstallRecoveryRoutines();
    }
}

const VEM_KFO_FAMILY_TABLE kParvoxFamilyTable = {VEM_KFO_ENTRIES(kRules),
                                                 0,
                                                 _VemParvoxKfoAfterFill,
                                                 _VemParvoxDetermineDeviceInterface,
                                                 VEM_FAMILY_CHECKS_BASE_DRIVER_ACCESS | VEM_FAMILY_FLASH_BY_REGISTERS,
                                                 &VemParvoxUpdateFacts};

}  // namespace

// The family's registration, named in the list of adapters/registry/ (kor_adapter_family_list.h).
KOR_STATUS VemParvoxRegisterFamilyTable();

KOR_STATUS VemParvoxRegisterFamilyTable() {
    return VemRegisterKfoFamilyTable(KOR_PARVOX_MODULE_ID, &kParvoxFamilyTable);
}
