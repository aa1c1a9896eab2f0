// Fill rules of the 40-gigabit family (module id 5). The family's update operations add
// their rules here (recovery mode, normal mode by MAC type, every mode, access modes); today
// the NVM inventory and identity reads of every mode.
#include "adapters/kfo_fill_internal.h"
#include "adapters/vem_gen_update.h"
#include "adapters/vem_nvm_operations.h"
#include "adapters/vem_selk_operations.h"
#include "devices/vem_device_init.h"

namespace {

// The shadow-RAM word of the part-number block's flag (the block's pointer follows it).
constexpr uint32_t kSelkPbaFlagWord = 0x15;

VEM_STATUS _VemSelkReadPbaFromDevice(VEM_DEVICE* device) { return _VemGenReadPbaFromDevice(device, kSelkPbaFlagWord); }

// NVM inventory and identity, every mode.
const VEM_KFO_ENTRY kNvmInventory[] = {
    VEM_KFO_SET(InventoryFlash, _VemGenInventoryNvm),
    VEM_KFO_SET(GetNvmVersion, _VemGenGetNvmVersion),
    VEM_KFO_SET(ReadPbaFromDevice, _VemSelkReadPbaFromDevice),
    VEM_KFO_SET(ReadMacAddress, _VemGenReadMacAddress),
    VEM_KFO_SET(ReadETrackId, _VemGenReadETrackId),
    // The image's check and, at equal versions, the flash against it.
    VEM_KFO_SET(GetETrackIdFromBuffer, _VemSelkGetETrackIdFromBuffer),
    VEM_KFO_SET(ValidateImageForUpdate, _VemGenValidateImageForUpdate),
    VEM_KFO_SET(VerifyNvm, _VemGenVerifyNvm),
};

// The image to check and write, built from the configured file: normal mode (recovery mode
// builds its own from the secure area).
const VEM_KFO_ENTRY kNvmImageNormalMode[] = {
    VEM_KFO_SET(CreateNvmImage, _VemGenCreateNvmImage),
};

bool _VemSelkKfoNormalMode(const VEM_KFO_FILL_CONTEXT* context) {
    return (context->Flags & VEM_INIT_FLAG_RECOVERY_MODE) == 0;
}

const VEM_KFO_RULE kRules[] = {
    {nullptr, kNvmInventory, sizeof(kNvmInventory) / sizeof(kNvmInventory[0]), false},
    {_VemSelkKfoNormalMode, kNvmImageNormalMode, sizeof(kNvmImageNormalMode) / sizeof(kNvmImageNormalMode[0]), false},
};

}  // namespace

const VEM_KFO_FAMILY_TABLE VemSelkKfoTable = {kRules, sizeof(kRules) / sizeof(kRules[0])};
