// Fill rules of the server gigabit family (module id 0): adapters below MAC type 70 keep their
// settings in an EEPROM and are inventoried and written as EEPROM images; every type shares
// the generic identity, VPD, restore and rollback answers with the family's own, and the
// generic option-ROM road for the option ROM in their flash; access mode 2 (limited flash
// access) takes the limited verification and reads the option ROM from the device. MAC types
// 70 and above hold a flash NVM behind a shadow RAM and take the generic NVM-image road (gqab's
// combo image carries its option ROM too).
#include "adapters/kfo_fill_internal.h"
#include "adapters/vem_gen_update.h"
#include "adapters/vem_nvm_operations.h"
#include "adapters/vem_phy_operations.h"
#include "families/vosk/vem_vosk_operations.h"
#include "vosk_mac_types.h"
#include "devices/vem_device_init.h"
#include "core/vem_options.h"
#include "modules/vem_orom.h"
#include "modules/vem_orom_update.h"

// The family's update record (vosk_update_facts.cpp).
extern const VEM_FAMILY_UPDATE_FACTS VemVoskUpdateFacts;

namespace {

constexpr KOR_MAC_TYPE kVoskFirstFlashType = KOR_MAC_TYPE_GEMLO_GQAB;

bool _VemVoskKfoEeprom(const VEM_KFO_FILL_CONTEXT* context) { return context->MacType < kVoskFirstFlashType; }
bool _VemVoskKfoFlashNvm(const VEM_KFO_FILL_CONTEXT* context) { return context->MacType >= kVoskFirstFlashType; }
// The chipset hubs keep their NVM words in the platform's flash, so the update library sees no
// physical EEPROM there: their words are inventoried on the flash road.
bool _VemVoskKfoChipsetHub(const VEM_KFO_FILL_CONTEXT* context) { return KorGemloIsChipsetHub(context->MacType); }
bool _VemVoskKfoDecimalVersion(const VEM_KFO_FILL_CONTEXT* context) {
    return context->MacType == KOR_MAC_TYPE_GEMLO_GQN || context->MacType == KOR_MAC_TYPE_GEMLO_GQS;
}
bool _VemVoskKfoImageVersion(const VEM_KFO_FILL_CONTEXT* context) {
    return context->MacType >= KOR_MAC_TYPE_GEMLO_GQS && context->MacType <= KOR_MAC_TYPE_GEMLO_GQAJ;
}
bool _VemVoskKfoVpdIntegrity(const VEM_KFO_FILL_CONTEXT* /*context*/) {
    return VemAreOptionFlagsSet(VEM_OPTION_CHECK_VPD_INTEGRITY);
}
bool _VemVoskKfoLimitedFlashAccess(const VEM_KFO_FILL_CONTEXT* context) {
    return context->AccessMode == VEM_ACCESS_MODE_LIMITED_FLASH;
}
// The types whose option ROM sits at a fixed flash offset.
bool _VemVoskKfoFixedOromOffset(const VEM_KFO_FILL_CONTEXT* context) {
    return context->MacType == KOR_MAC_TYPE_GEMLO_GQL || context->MacType == KOR_MAC_TYPE_GEMLO_GQAB ||
           context->MacType == KOR_MAC_TYPE_GEMLO_GQAG;
}

const VEM_KFO_ENTRY kEeprom[] = {
    VEM_KFO_SET(InventoryEeprom, _VemGenInventoryEeprom),
    VEM_KFO_SET(GetNvmVersion, _VemGenGetNvmVersion),
};
const VEM_KFO_ENTRY kFlashNvm[] = {
    VEM_KFO_SET(CreateNvmImage, _VemGenCreateNvmImage),
    VEM_KFO_SET(InventoryFlash, _VemGenInventoryNvm),
    VEM_KFO_SET(UpdateNvmImage, _VemGenUpdateNvmImage),
    VEM_KFO_SET(GetNvmVersion, _VemGenGetNvmVersion),
    VEM_KFO_SET(GetNvmVersionFromImage, _VemVoskGetNvmVersionFromImage),
    VEM_KFO_SET(VerifyNvm, _VemGenVerifyNvm),
    VEM_KFO_SET(UpdateFlash, _VemGenUpdateFlash),
    VEM_KFO_SET(ValidateImageForUpdate, _VemGenValidateImageForUpdate),
};
const VEM_KFO_ENTRY kChipsetHub[] = {
    VEM_KFO_SET(InventoryFlash, _VemGenInventoryNvm),
};
const VEM_KFO_ENTRY kDecimalVersion[] = {
    VEM_KFO_SET(GetNvmVersion, _VemVoskGetNvmVersion),
};
const VEM_KFO_ENTRY kImageVersion[] = {
    VEM_KFO_SET(GetNvmVersionFromImage, _VemVoskGetNvmVersionFromImage),
};

// Every type.
const VEM_KFO_ENTRY kEveryType[] = {
    VEM_KFO_SET(GetVpdOffset, _VemGenGetVpdOffset),
    VEM_KFO_SET(GetVpdOffsetFromBuffer, _VemGenGetVpdOffsetFromBuffer),
    VEM_KFO_SET(CheckNumberOfPhys, _VemGenCheckNumberOfPhysOne),
    VEM_KFO_SET(IsRoModuleSupported, _VemGenIsRoModuleSupported),
    VEM_KFO_SET(RestoreDevice, _VemGenRestoreDevice),
    VEM_KFO_SET(ReadPbaFromDevice, _VemVoskReadPbaFromDevice),
    VEM_KFO_SET(ReadMacAddress, _VemGenReadMacAddress),
    VEM_KFO_SET(ReadETrackId, _VemGenReadETrackId),
    VEM_KFO_SET(GetETrackIdFromBuffer, _VemVoskGetETrackIdFromBuffer),
    VEM_KFO_SET(GetRollbackRequiredReset, _VemVoskGetRollbackRequiredReset),
    VEM_KFO_SET(IsResetSupported, _VemVoskIsResetSupported),
    VEM_KFO_SET(IsRollbackSupported, _VemGenIsRollbackSupported),
    VEM_KFO_SET(GetCssHeaderSize, _VemGenGetCssHeaderSize),
};
// The option ROM in the flash: at its fixed place (gqab: 8 KB, up to the next module) or where
// the NVM's pointer word names it (gqag: word 0x4A); a part without an area answers that it
// has none.
const VEM_KFO_ENTRY kOptionRom[] = {
    VEM_KFO_SET(InventoryOrom, _VemGenInventoryOrom),
    VEM_KFO_SET(InventoryDeviceOrom, _VemGenInventoryOromCombo),
    VEM_KFO_SET(UpdateOrom, _VemGenUpdateOrom),
    VEM_KFO_SET(OromPostUpdateActions, _VemGenOromPostUpdateActions),
    VEM_KFO_SET(IsOromSupported, _VemVoskIsOromSupported),
};
const VEM_KFO_ENTRY kFixedOromOffset[] = {
    VEM_KFO_SET(GetOromOffset, _VemVoskGetOromOffset),
};
const VEM_KFO_ENTRY kVpdIntegrity[] = {
    VEM_KFO_SET(CheckVpdIntegrity, _VemGenCheckVpdIntegrity),
};
const VEM_KFO_ENTRY kLimitedFlashAccess[] = {
    VEM_KFO_SET(VerifyNvm, _VemGenLimitedVerifyNvm),
    VEM_KFO_SET(InventoryDeviceOrom, _VemGenInventoryOromOnDevice),
    VEM_KFO_SET(GetOromImageCombi, _VemGenGetOromImageCombiLimitedFlashAccess),
};

const VEM_KFO_RULE kRules[] = {
    {_VemVoskKfoEeprom, VEM_KFO_ENTRIES(kEeprom), false},
    {_VemVoskKfoFlashNvm, VEM_KFO_ENTRIES(kFlashNvm), false},
    {_VemVoskKfoChipsetHub, VEM_KFO_ENTRIES(kChipsetHub), false},
    {_VemVoskKfoDecimalVersion, VEM_KFO_ENTRIES(kDecimalVersion), false},
    {_VemVoskKfoImageVersion, VEM_KFO_ENTRIES(kImageVersion), false},
    {_VemVoskKfoFixedOromOffset, VEM_KFO_ENTRIES(kFixedOromOffset), false},
    {nullptr, VEM_KFO_ENTRIES(kEveryType), false},
    {nullptr, VEM_KFO_ENTRIES(kOptionRom), false},
    {_VemVoskKfoVpdIntegrity, VEM_KFO_ENTRIES(kVpdIntegrity), false},
    {_VemVoskKfoLimitedFlashAccess, VEM_KFO_ENTRIES(kLimitedFlashAccess), false},
};

// The fill needs the adapter open in every mode; the interface is the tool driver's or the
// vendor interface, never devlink.
const VEM_KFO_FAMILY_TABLE kVoskFamilyTable = {VEM_KFO_ENTRIES(kRules),
                                               VEM_KFO_NEEDS_ADAPTER | VEM_KFO_NEEDS_ADAPTER_IN_RECOVERY,
                                               nullptr,
                                               _VemDriverOnlyDetermineDeviceInterface,
                                               VEM_FAMILY_CHECKS_BASE_DRIVER_ACCESS | VEM_FAMILY_FLASH_BY_REGISTERS,
                                               &VemVoskUpdateFacts};

}  // namespace

// The family's registration, named in the list of adapters/registry/ (kor_adapter_family_list.h).
KOR_STATUS VemVoskRegisterFamilyTable();

KOR_STATUS VemVoskRegisterFamilyTable() { return VemRegisterKfoFamilyTable(KOR_TREMIX_MODULE_ID, &kVoskFamilyTable); }
