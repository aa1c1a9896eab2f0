// Fill rules of the 40-gigabit family (module id 5): recovery mode, normal mode by MAC type
// (0x50003 keeps the generic NVM write and has no update-sequence bracket; the others write
// through the family's read-only-word preservation), the normal-mode set of both, every mode,
// and the access modes.
#include "adapters/kfo_fill_internal.h"
#include "adapters/vem_gen_update.h"
#include "adapters/vem_nvm_operations.h"
#include "adapters/vem_phy_operations.h"
#include "families/selk/vem_selk_family.h"
#include "families/selk/vem_selk_operations.h"
#include "families/selk/vem_selk_recovery.h"
#include "selk_mac_types.h"
#include "core/vem_options.h"
#include "devices/vem_device_init.h"
#include "modules/vem_orom.h"
#include "modules/vem_orom_update.h"
#include "recovery/vem_recovery.h"

// The family's update record (selk_update_facts.cpp).
extern const VEM_FAMILY_UPDATE_FACTS VemSelkUpdateFacts;

namespace {

// The MAC type whose NVM image is written whole by the generic write (a flat NVM).
constexpr KOR_MAC_TYPE kSelkFlatMacType = KOR_MAC_TYPE_SELK_SQD;

bool _VemSelkKfoRecoveryMode(const VEM_KFO_FILL_CONTEXT* context) {
    return (context->Flags & VEM_INIT_FLAG_RECOVERY_MODE) != 0;
}
bool _VemSelkKfoNormalMode(const VEM_KFO_FILL_CONTEXT* context) { return !_VemSelkKfoRecoveryMode(context); }
bool _VemSelkKfoNormalFlat(const VEM_KFO_FILL_CONTEXT* context) {
    return _VemSelkKfoNormalMode(context) && context->MacType == kSelkFlatMacType;
}
bool _VemSelkKfoNormalStructured(const VEM_KFO_FILL_CONTEXT* context) {
    return _VemSelkKfoNormalMode(context) && context->MacType != kSelkFlatMacType;
}
// The VPD check is installed only while its option is set when the table is filled.
bool _VemSelkKfoVpdIntegrity(const VEM_KFO_FILL_CONTEXT* context) {
    return _VemSelkKfoNormalMode(context) && VemAreOptionFlagsSet(VEM_OPTION_CHECK_VPD_INTEGRITY);
}
bool _VemSelkKfoLimitedFlashAccess(const VEM_KFO_FILL_CONTEXT* context) {
    return context->AccessMode == VEM_ACCESS_MODE_LIMITED_FLASH;
}
bool _VemSelkKfoForcedBaseDriver(const VEM_KFO_FILL_CONTEXT* context) {
    return context->AccessMode == VEM_ACCESS_MODE_FORCED_BASE_DRIVER;
}

// Recovery mode: the generic recovery flow (the image built from the configured file with the
// adapter's identity from its secure section), the family's recovery write and secure-section
// reads, and the generic flash step, VPD place and ETrack read. The MAC type is not asked.
const VEM_KFO_ENTRY kRecoveryMode[] = {
    VEM_KFO_SET(CreateNvmImage, _VemGenRecoveryCreateNvmImage),
    VEM_KFO_SET(InventoryFlash, _VemGenRecoveryInventoryNvm),
    VEM_KFO_SET(InventoryOrom, _VemGenRecoveryInventoryOrom),
    VEM_KFO_SET(UpdateNvmImage, _VemSelkRecoveryNvmImage),
    VEM_KFO_SET(GetNvmVersion, _VemGenRecoveryGetNvmVersion),
    VEM_KFO_SET(GetVpdOffsetFromBuffer, _VemGenGetVpdOffsetFromBuffer),
    VEM_KFO_SET(UpdateFlash, _VemGenUpdateFlash),
    VEM_KFO_SET(ReadPbaFromDevice, _VemSelkReadPbaFromSecureArea),
    VEM_KFO_SET(ReadMacAddressFromSecureArea, _VemSelkReadMacAddressFromSecureArea),
    VEM_KFO_SET(ReadETrackId, _VemGenReadETrackId),
    VEM_KFO_SET(ReadETrackIdFromSecureArea, _VemSelkReadETrackIdFromSecureArea),
    VEM_KFO_SET(ValidateManufacturingData, _VemSelkValidateManufacturingData),
    VEM_KFO_SET(ValidateImageSignature, _VemGenRecoveryValidateImageSignature),
};

// Normal mode, MAC type 0x50003.
const VEM_KFO_ENTRY kNormalFlat[] = {
    VEM_KFO_SET(InventoryFlash, _VemQrnInventoryNvm),
    VEM_KFO_SET(UpdateNvmImage, _VemGenUpdateNvmImage),
    VEM_KFO_SET(CheckNumberOfPhys, _VemGenCheckNumberOfPhys),
    VEM_KFO_SET(IsRoModuleSupported, _VemGenIsRoModuleSupported),
    VEM_KFO_SET(UpdateFlash, _VemQrnUpdateFlash),
    VEM_KFO_SET(ValidateImageForUpdate, _VemGenValidateImageForUpdate),
    VEM_KFO_SET(GetMaskForExtendedSecurityModule, _VemQrnGetMaskForExtendedSecurityModule),
    VEM_KFO_SET(IsSamePhy, _VemSelkIsSamePhy),
};

// Normal mode, the other MAC types.
const VEM_KFO_ENTRY kNormalStructured[] = {
    VEM_KFO_SET(InventoryFlash, _VemGenInventoryNvm),
    VEM_KFO_SET(UpdateNvmImage, _VemSelkUpdateNvmImage),
    VEM_KFO_SET(CheckNumberOfPhys, _VemGenCheckNumberOfPhysOne),
    VEM_KFO_SET(IsRoModuleSupported, _VemSelkIsRoModuleSupported),
    VEM_KFO_SET(UpdateFlash, _VemSelkUpdateFlash),
    VEM_KFO_SET(ValidateImageForUpdate, _VemGenValidateImageForUpdate),
    VEM_KFO_SET(GetMaskForExtendedSecurityModule, _VemSelkGetMaskForExtendedSecurityModule),
    VEM_KFO_SET(PrepareModuleUpdate, _VemSelkPrepareUpdateSequence),
    VEM_KFO_SET(CompleteModuleUpdate, _VemSelkCompleteUpdateSequence),
};

// Normal mode, both MAC types.
const VEM_KFO_ENTRY kNormalBoth[] = {
    VEM_KFO_SET(CreateNvmImage, _VemGenCreateNvmImage),
    VEM_KFO_SET(InventoryOrom, _VemGenInventoryOrom),
    VEM_KFO_SET(InventoryPhyNvm, _VemGenInventoryPhyNvm),
    VEM_KFO_SET(GetNvmVersion, _VemGenGetNvmVersion),
    VEM_KFO_SET(GetNvmVersionFromImage, _VemSelkGetNvmVersionFromImage),
    VEM_KFO_SET(VerifyNvm, _VemSelkVerifyNvm),
    VEM_KFO_SET(GetVpdOffset, _VemGenGetVpdOffset),
    VEM_KFO_SET(GetVpdOffsetFromBuffer, _VemGenGetVpdOffsetFromBuffer),
    VEM_KFO_SET(ReadPhyRegister, _VemSelkReadPhyRegister),
    VEM_KFO_SET(UpdatePhyNvm, _VemGenUpdatePhyNvm),
    VEM_KFO_SET(RestoreDevice, _VemGenRestoreDevice),
    VEM_KFO_SET(ValidateBaseDriverVersion, _VemSelkValidateBaseDriverVersion),
    VEM_KFO_SET(ValidateDeviceUpdateReadiness, _VemSelkValidateDeviceUpdateReadiness),
    VEM_KFO_SET(ReadPbaFromDevice, _VemSelkReadPbaFromDevice),
    VEM_KFO_SET(ReadETrackId, _VemGenReadETrackId),
    VEM_KFO_SET(ValidateImageSignature, _VemGenValidateImageSignature),
    VEM_KFO_SET(IsPhyNvmSupported, _VemGenIsPhyNvmSupported),
    VEM_KFO_SET(ReadMinSrev, _VemSelkReadMinSrev),
    VEM_KFO_SET(ReadModuleSecRev, _VemGenReadModuleSecRev),
    VEM_KFO_SET(ReadModuleSecRevFromNvmImage, _VemGenReadModuleSecRevFromNvmImage),
    VEM_KFO_SET(IsRollbackSupported, _VemGenIsRollbackSupported),
    VEM_KFO_SET(SetUpdateActionForLimitedPhy, _VemSelkSetUpdateActionForLimitedPhy),
};
const VEM_KFO_ENTRY kVpdIntegrity[] = {
    VEM_KFO_SET(CheckVpdIntegrity, _VemGenCheckVpdIntegrity),
};

// Every mode.
const VEM_KFO_ENTRY kEveryMode[] = {
    VEM_KFO_SET(InventoryDeviceOrom, _VemGenInventoryOromCombo),
    VEM_KFO_SET(UpdateOrom, _VemGenUpdateOrom),
    VEM_KFO_SET(OromPostUpdateActions, _VemGenOromPostUpdateActions),
    VEM_KFO_SET(ReadMacAddress, _VemGenReadMacAddress),
    VEM_KFO_SET(GetOromOffset, _VemGenGetOromOffset),
    VEM_KFO_SET(GetETrackIdFromBuffer, _VemSelkGetETrackIdFromBuffer),
    VEM_KFO_SET(GetRollbackRequiredReset, _VemSelkGetRollbackRequiredReset),
    VEM_KFO_SET(IsResetSupported, _VemSelkIsResetSupported),
    VEM_KFO_SET(IsOromSupported, _VemSelkIsOromSupported),
    VEM_KFO_SET(IsOptInSupported, _VemGenIsOptInSupported),
    VEM_KFO_SET(GetNParStatus, _VemSelkGetNParStatus),
    VEM_KFO_SET(FormatPhyNvmVersion, _VemGenFormatPhyNvmVersion),
    VEM_KFO_SET(ReadPhyNvmVersion, _VemGenReadPhyNvmVersion),
    VEM_KFO_SET(GetCssHeaderSize, _VemGenGetCssHeaderSize),
};

// Access modes: limited flash access reads the option ROM from the device; the forced
// base-driver opening asks the firmware API of the adapter and of the image.
const VEM_KFO_ENTRY kLimitedFlashAccess[] = {
    VEM_KFO_SET(InventoryDeviceOrom, _VemGenInventoryOromOnDevice),
    VEM_KFO_SET(GetOromImageCombi, _VemGenGetOromImageCombiLimitedFlashAccess),
};
const VEM_KFO_ENTRY kForcedBaseDriver[] = {
    VEM_KFO_SET(CheckPhyAccessPossibility, _VemSelkCheckPhyAccessPossibility),
    VEM_KFO_SET(CheckImageFwApiVersion, _VemSelkCheckFwApiVersion),
};

const VEM_KFO_RULE kRules[] = {
    {_VemSelkKfoRecoveryMode, VEM_KFO_ENTRIES(kRecoveryMode), false},
    {_VemSelkKfoNormalFlat, VEM_KFO_ENTRIES(kNormalFlat), false},
    {_VemSelkKfoNormalStructured, VEM_KFO_ENTRIES(kNormalStructured), false},
    {_VemSelkKfoNormalMode, VEM_KFO_ENTRIES(kNormalBoth), false},
    {_VemSelkKfoVpdIntegrity, VEM_KFO_ENTRIES(kVpdIntegrity), false},
    {nullptr, VEM_KFO_ENTRIES(kEveryMode), false},
    {_VemSelkKfoLimitedFlashAccess, VEM_KFO_ENTRIES(kLimitedFlashAccess), false},
    {_VemSelkKfoForcedBaseDriver, VEM_KFO_ENTRIES(kForcedBaseDriver), false},
};

// The family's preserve routines serve the rows of its NVM images, its recovery routines the
// recovery rows.
void _VemSelkKfoAfterFill(const VEM_KFO_FILL_CONTEXT* context) {
    _VemSelkInstallPreserveRoutines();
    if (_VemSelkKfoRecoveryMode(context)) {
        VemSelkInstallRecoveryRoutines();
    }
}

// Recovery mode chooses nothing by MAC type and needs no adapter yet; normal mode needs both.
const VEM_KFO_FAMILY_TABLE kSelkFamilyTable = {VEM_KFO_ENTRIES(kRules),
                                               VEM_KFO_NEEDS_ADAPTER | VEM_KFO_NEEDS_MAC_TYPE,
                                               _VemSelkKfoAfterFill,
                                               _VemGenDetermineDeviceInterface,
                                               VEM_FAMILY_SKIPS_PORTS_OF_RECOVERING_ADAPTER |
                                                   VEM_FAMILY_WAITS_FOR_BASE_DRIVER,
                                               &VemSelkUpdateFacts};

}  // namespace

// The family's registration, named in the list of adapters/registry/ (kor_adapter_family_list.h).
KOR_STATUS VemSelkRegisterFamilyTable();

KOR_STATUS VemSelkRegisterFamilyTable() { return VemRegisterKfoFamilyTable(KOR_SELK_MODULE_ID, &kSelkFamilyTable); }
