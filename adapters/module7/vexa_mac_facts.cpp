// The 100-gigabit family's MAC-type facts (module 7): what the generic libraries need to know
// about each of the family's device classes and about the family, registered with the access
// layer at start-up.
#include "kor_mac_type_facts.h"
#include "vexa_mac_types.h"

KOR_STATUS KorVexaRegisterMacTypeFacts();

namespace {

constexpr KOR_MAC_TYPE_TRAITS kVexaFamily = KOR_MAC_TRAIT_IMAGE_LOM_BIT_IN_WORD_0x10 | KOR_MAC_TRAIT_DUAL_BANK_FLASH |
                                            KOR_MAC_TRAIT_ISCSI_POINTER_COMMON_WORD | KOR_MAC_TRAIT_CARRIES_CIVD |
                                            KOR_MAC_TRAIT_PORT_OPTIONS | KOR_MAC_TRAIT_LOM_BIT_IN_WORD_0x10;
// The classes whose packages take the NVM settings file and whose device capabilities say
// whether the recovery firmware writes an option ROM.
constexpr KOR_MAC_TYPE_TRAITS kSettingsClasses =
    KOR_MAC_TRAIT_TAKES_NVM_SETTINGS_FILE | KOR_MAC_TRAIT_RECOVERY_OROM_CAPABILITY;

constexpr KOR_MAC_TYPE_FACTS kVexaFacts[] = {
    {.MacType = KOR_MAC_TYPE_VEXA,
     .GenerationClass = KOR_GENERATION_CLASS_100G,
     .Traits = kVexaFamily | kSettingsClasses | KOR_MAC_TRAIT_CHAINED_PHY_NVM,
     .ShadowRamBankSize = 0x10000,
     .PreserveRules = KOR_PRESERVE_RULES_BY_FIRMWARE},
    {.MacType = KOR_MAC_TYPE_VEXA_VQA,
     .GenerationClass = KOR_GENERATION_CLASS_100G,
     .Traits = kVexaFamily | kSettingsClasses | KOR_MAC_TRAIT_COMBO_UEFI_PXE_AARCH64,
     .ShadowRamBankSize = 0x10000,
     .PreserveRules = KOR_PRESERVE_RULES_BY_FIRMWARE},
    {.MacType = KOR_MAC_TYPE_VEXA_VQF,
     .GenerationClass = KOR_GENERATION_CLASS_100G,
     .Traits = kVexaFamily | KOR_MAC_TRAIT_SIGNING_KEYS_IN_FUSES | KOR_MAC_TRAIT_COMBO_UEFI_PXE,
     .ShadowRamBankSize = 0x10000,
     .PreserveRules = KOR_PRESERVE_RULES_BY_FIRMWARE},
};

// The port number is the module's; every device has the scan's device property; scan type 11
// selects the family.
constexpr KOR_FAMILY_FACTS kVexaFamilyFacts = {
    .Traits = KOR_FAMILY_TRAIT_PORT_FROM_MODULE | KOR_FAMILY_TRAIT_PROPERTY_ON_EVERY_DEVICE |
              KOR_FAMILY_TRAIT_SCAN_TYPE_11 | KOR_FAMILY_TRAIT_BLINK_WITH_INIT_FLAGS,
    .BootConfigFamily = KOR_BOOT_CONFIG_FAMILY_100G,
    .FirmwareApi = {.Range = {7, 3}, .KindMacType = KOR_MAC_TYPE_VEXA_VQF, .KindRange = {9, 5}},
};

}  // namespace

KOR_STATUS KorVexaRegisterMacTypeFacts() {
    const KOR_STATUS status =
        _KorRegisterMacTypeFacts(KOR_VEXA_MODULE_ID, kVexaFacts, sizeof(kVexaFacts) / sizeof(kVexaFacts[0]));
    return status == KOR_SUCCESS ? _KorRegisterFamilyFacts(KOR_VEXA_MODULE_ID, &kVexaFamilyFacts) : status;
}
