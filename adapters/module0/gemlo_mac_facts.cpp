// The gigabit family's MAC-type facts (module 0): what the generic libraries need to know
// about each of the family's generations and about the family, registered with the access layer
// at start-up.
#include "vosk_mac_types.h"
#include "kor_mac_type_facts.h"

KOR_STATUS KorGemloRegisterMacTypeFacts();

namespace {

// Devices of the gqy to gqaa generations that take class 11 instead of 12.
constexpr uint16_t kGemloGqwGqvDevices[] = {0x1049, 0x104A, 0x104B, 0x104C, 0x104D, 0x10C4, 0x10C5};
// Devices of the gqhblan to gqhl generations that take class 12 (the others have none).
constexpr uint16_t kGemloGqoGroupDevices[] = {0x10EA, 0x10EB, 0x10EF, 0x10F0, 0x1502,
                                              0x1503, 0x153A, 0x153B, 0x1559, 0x155A};
// Devices of class 4, unless their MAC type's class is its own.
constexpr uint16_t kGemloClassFourDevices[] = {0x1003, 0x1005};
// Devices that carry no option ROM, whatever their generation.
constexpr uint16_t kGemloOromLessDevices[] = {0x1000, 0x157B, 0x157C};
constexpr uint32_t kGemloGqwGqvCount = sizeof(kGemloGqwGqvDevices) / sizeof(kGemloGqwGqvDevices[0]);
constexpr uint32_t kGemloGqoGroupCount = sizeof(kGemloGqoGroupDevices) / sizeof(kGemloGqoGroupDevices[0]);

// The iSCSI block pointer of gqi and every later generation is the gigabit word.
constexpr KOR_MAC_TYPE_TRAITS kIscsi = KOR_MAC_TRAIT_ISCSI_POINTER_GIGABIT_WORD;
// The boot configuration reads and writes runs of NVM words.
constexpr KOR_MAC_TYPE_TRAITS kBootConfigRuns =
    KOR_MAC_TRAIT_BOOT_CONFIG_RUN_READS | KOR_MAC_TRAIT_BOOT_CONFIG_RUN_WRITES;
constexpr uint32_t Layout(uint32_t n) { return 1u << n; }
constexpr KOR_HICR_REGISTERS kGemloHicr = {0x5B54, 0x8F00, 0};
// gqai's layout alone has the block whose pointer (word 0x2F) carries the flag in bit 15.
constexpr KOR_EEPROM_IMAGE_MARK kGemloGqaiImageMark = {0x2F, 0x8000, 0x8000};

// The gqy to gqaa generations: class 12, or 11 for the listed devices; no option ROM.
constexpr KOR_MAC_TYPE_FACTS GqyGeneration(KOR_MAC_TYPE mac) {
    return {.MacType = mac,
            .GenerationClass = 12,
            .ClassDeviceIds = kGemloGqwGqvDevices,
            .ClassDeviceIdCount = kGemloGqwGqvCount,
            .ListedDeviceClass = 11,
            .Traits = kIscsi | KOR_MAC_TRAIT_NO_OPTION_ROM};
}
// The gqhblan to gqhl generations: class 12 for the listed devices only; no option ROM.
constexpr KOR_MAC_TYPE_FACTS GqhbGeneration(KOR_MAC_TYPE mac) {
    return {.MacType = mac,
            .ClassDeviceIds = kGemloGqoGroupDevices,
            .ClassDeviceIdCount = kGemloGqoGroupCount,
            .ListedDeviceClass = 12,
            .Traits = kIscsi | KOR_MAC_TRAIT_NO_OPTION_ROM};
}

constexpr KOR_MAC_TYPE_FACTS kGemloFacts[] = {
    {.MacType = KOR_MAC_TYPE_GEMLO_GQC, .GenerationClass = 3, .Traits = KOR_MAC_TRAIT_CLASS_BY_MAC_TYPE_ONLY},
    {.MacType = KOR_MAC_TYPE_GEMLO_GQD, .GenerationClass = 2, .Traits = KOR_MAC_TRAIT_CLASS_BY_MAC_TYPE_ONLY},
    {.MacType = KOR_MAC_TYPE_GEMLO_GQE, .GenerationClass = 5},
    {.MacType = KOR_MAC_TYPE_GEMLO_GQA, .GenerationClass = 6},
    {.MacType = KOR_MAC_TYPE_GEMLO_GQF, .GenerationClass = 6},
    {.MacType = KOR_MAC_TYPE_GEMLO_GQB, .GenerationClass = 7},
    {.MacType = KOR_MAC_TYPE_GEMLO_UNASSIGNED_12, .GenerationClass = 7},
    {.MacType = KOR_MAC_TYPE_GEMLO_GQH, .GenerationClass = 7},
    {.MacType = KOR_MAC_TYPE_GEMLO_GQI, .GenerationClass = 8, .Traits = kIscsi | KOR_MAC_TRAIT_DEFAULT_ISCSI_BLOCK},
    {.MacType = KOR_MAC_TYPE_GEMLO_GQK, .GenerationClass = 9, .Traits = kIscsi | KOR_MAC_TRAIT_NO_OPTION_ROM},
    {.MacType = KOR_MAC_TYPE_GEMLO_GQL,
     .GenerationClass = 9,
     .Traits = kIscsi | KOR_MAC_TRAIT_OROM_FIXED_START | KOR_MAC_TRAIT_WAKE_BIT_IN_WORD_26},
    {.MacType = KOR_MAC_TYPE_GEMLO_GQU, .GenerationClass = 10, .Traits = kIscsi | KOR_MAC_TRAIT_NO_OPTION_ROM},
    GqyGeneration(KOR_MAC_TYPE_GEMLO_GQY),
    GqyGeneration(KOR_MAC_TYPE_GEMLO_GQZ),
    GqyGeneration(KOR_MAC_TYPE_GEMLO_GQAA),
    GqhbGeneration(KOR_MAC_TYPE_GEMLO_GQHBLAN),
    GqhbGeneration(KOR_MAC_TYPE_GEMLO_GQHB2LAN),
    GqhbGeneration(KOR_MAC_TYPE_GEMLO_GQHL),
    {.MacType = KOR_MAC_TYPE_GEMLO_UNASSIGNED_56, .Traits = kIscsi | KOR_MAC_TRAIT_NO_OPTION_ROM},
    {.MacType = KOR_MAC_TYPE_GEMLO_GQHS, .Traits = kIscsi | KOR_MAC_TRAIT_BOOT_CONFIG_ONE_PORT},
    // The later platform-hub generations, which have no name of their own.
    {.MacType = KOR_MAC_TYPE_GEMLO_GQHS + 1, .Traits = kIscsi},
    {.MacType = KOR_MAC_TYPE_GEMLO_GQHS + 2, .Traits = kIscsi},
    {.MacType = KOR_MAC_TYPE_GEMLO_GQHS + 3, .Traits = kIscsi},
    {.MacType = KOR_MAC_TYPE_GEMLO_GQHS + 4, .Traits = kIscsi},
    {.MacType = KOR_MAC_TYPE_GEMLO_GQHS + 5, .Traits = kIscsi},
    {.MacType = KOR_MAC_TYPE_GEMLO_GQM, .GenerationClass = 13, .Traits = kIscsi},
    {.MacType = KOR_MAC_TYPE_GEMLO_GQN,
     .GenerationClass = 13,
     .Traits = kIscsi,
     .EepromLayouts = Layout(1),
     .Hicr = kGemloHicr,
     .PreserveRules = KOR_PRESERVE_RULES_GIGABIT_D},
    {.MacType = KOR_MAC_TYPE_GEMLO_GQN_VF, .Traits = kIscsi},
    {.MacType = KOR_MAC_TYPE_GEMLO_GQS,
     .GenerationClass = 15,
     .Traits = kIscsi | KOR_MAC_TRAIT_LAN_PORT_IN_STATUS_REGISTER | KOR_MAC_TRAIT_NVM_KEEPS_FLASH_SIZE |
               KOR_MAC_TRAIT_BIT_PAIR_IN_WORD_33,
     .EepromLayouts = Layout(2),
     .Hicr = kGemloHicr,
     .PreserveRules = KOR_PRESERVE_RULES_GIGABIT_A},
    {.MacType = KOR_MAC_TYPE_GEMLO_GQAI,
     .GenerationClass = 15,
     .Traits = kIscsi | KOR_MAC_TRAIT_LAN_PORT_IN_STATUS_REGISTER | KOR_MAC_TRAIT_NVM_KEEPS_FLASH_SIZE |
               KOR_MAC_TRAIT_FLASH_SIZE_IN_WORD_0x28 | KOR_MAC_TRAIT_BIT_PAIR_IN_WORD_33,
     .EepromLayouts = Layout(3) | Layout(4),
     .Hicr = kGemloHicr,
     .PreserveRules = KOR_PRESERVE_RULES_GIGABIT_A,
     .EepromImageMark = kGemloGqaiImageMark},
    {.MacType = KOR_MAC_TYPE_GEMLO_GQAI_VF, .GenerationClass = 15, .Traits = kIscsi},
    {.MacType = KOR_MAC_TYPE_GEMLO_GQAJ,
     .GenerationClass = 15,
     .Traits = kIscsi | KOR_MAC_TRAIT_LAN_PORT_IN_STATUS_REGISTER | KOR_MAC_TRAIT_NO_OPTION_ROM,
     .EepromLayouts = Layout(3) | Layout(4),
     .Hicr = kGemloHicr,
     .PreserveRules = KOR_PRESERVE_RULES_GIGABIT_A},
    // gqab's option ROM runs from 8 KB up to the next module (the firmware or the free area):
    // its area is the option-ROM flash module, so that a region write never erases the
    // firmware behind it.
    {.MacType = KOR_MAC_TYPE_GEMLO_GQAB,
     .GenerationClass = 15,
     .Traits = kIscsi | KOR_MAC_TRAIT_NVM_WORD_RUNS | KOR_MAC_TRAIT_OROM_FIXED_START |
               KOR_MAC_TRAIT_OROM_REGION_WRITER | KOR_MAC_TRAIT_OROM_SIZE_OF_FLASH_MODULE |
               KOR_MAC_TRAIT_OROM_OFF_IN_CONFIG_WORD | KOR_MAC_TRAIT_VERIFY_BY_FLASH_MODULE | kBootConfigRuns |
               KOR_MAC_TRAIT_BIT_PAIR_IN_WORD_33,
     .EepromLayouts = Layout(5),
     .ShadowRamBankSize = 0x1000,
     .BankSignatureByte = 0x25,
     .PreserveRules = KOR_PRESERVE_RULES_GIGABIT_B},
    {.MacType = KOR_MAC_TYPE_GEMLO_GQAC, .Traits = kIscsi | KOR_MAC_TRAIT_NO_OPTION_ROM},
    {.MacType = KOR_MAC_TYPE_GEMLO_GQAG,
     .GenerationClass = 15,
     .Traits = kIscsi | KOR_MAC_TRAIT_NVM_WORD_RUNS | KOR_MAC_TRAIT_OROM_POINTER_WORD_0x4A |
               KOR_MAC_TRAIT_OROM_REGION_WRITER | KOR_MAC_TRAIT_OROM_OFF_IN_CONFIG_WORD |
               KOR_MAC_TRAIT_VERIFY_BY_FLASH_MODULE | kBootConfigRuns | KOR_MAC_TRAIT_BIT_PAIR_IN_WORD_33,
     .EepromLayouts = Layout(6),
     .ShadowRamBankSize = 0x1000,
     .BankSignatureByte = 0x25,
     .PreserveRules = KOR_PRESERVE_RULES_GIGABIT_C},
};

// The port number is the PCI function.
constexpr KOR_FAMILY_FACTS kGemloFamilyFacts = {
    .Traits = KOR_FAMILY_TRAIT_PORT_FROM_FUNCTION | KOR_FAMILY_TRAIT_PHY_ADDRESS_SELECTABLE,
    .ClassDeviceIds = kGemloClassFourDevices,
    .ClassDeviceIdCount = sizeof(kGemloClassFourDevices) / sizeof(kGemloClassFourDevices[0]),
    .ListedDeviceClass = 4,
    .NoOptionRomDeviceIds = kGemloOromLessDevices,
    .NoOptionRomDeviceIdCount = sizeof(kGemloOromLessDevices) / sizeof(kGemloOromLessDevices[0]),
    .BootConfigFamily = KOR_BOOT_CONFIG_FAMILY_GIGABIT,
};

}  // namespace

KOR_STATUS KorGemloRegisterMacTypeFacts() {
    const KOR_STATUS status =
        _KorRegisterMacTypeFacts(KOR_TREMIX_MODULE_ID, kGemloFacts, sizeof(kGemloFacts) / sizeof(kGemloFacts[0]));
    return status == KOR_SUCCESS ? _KorRegisterFamilyFacts(KOR_TREMIX_MODULE_ID, &kGemloFamilyFacts) : status;
}
