// The 10-gigabit family's MAC-type facts (module 3): what the generic libraries need to know
// about each of the family's generations and about the family, registered with the access layer
// at start-up.
#include "kor_mac_type_facts.h"
#include "parvox_mac_types.h"

KOR_STATUS KorParvoxRegisterMacTypeFacts();

namespace {

constexpr uint32_t Layout(uint32_t n) { return 1u << n; }
// The devices with the adapter scan's device property.
constexpr uint16_t kParvoxPropertyDevices[] = {0x1306, 0x1307};
// The boot configuration reads and writes runs of NVM words.
constexpr KOR_MAC_TYPE_TRAITS kBootConfigRuns =
    KOR_MAC_TRAIT_BOOT_CONFIG_RUN_READS | KOR_MAC_TRAIT_BOOT_CONFIG_RUN_WRITES;
constexpr KOR_HICR_REGISTERS kParvoxHicr = {0x10148, 0x15F00, 0};
constexpr KOR_HICR_REGISTERS kParvoxHicrWithCounter = {0x10148, 0x15F00, 0x15F40};
constexpr KOR_MAC_TYPE_TRAITS kIscsi = KOR_MAC_TRAIT_ISCSI_POINTER_COMMON_WORD;
// The generations from tqe to tqf_a keep a single NVM version.
constexpr KOR_MAC_TYPE_TRAITS kSingleNvmVersion = KOR_MAC_TRAIT_SINGLE_NVM_VERSION;
// The generations from tqd to tqf_x: runs of NVM words, the option-ROM pointer in word 5 (unset:
// no area), the LOM bit in word 0x10.
constexpr KOR_MAC_TYPE_TRAITS kModuleGenerations =
    kIscsi | KOR_MAC_TRAIT_NVM_WORD_RUNS | KOR_MAC_TRAIT_OROM_POINTER_WORD_5 | KOR_MAC_TRAIT_OROM_POINTER_MAY_BE_UNSET |
    KOR_MAC_TRAIT_LOM_BIT_IN_WORD_0x10;
// The size of an NVM that keeps its own flash size behind word 6.
constexpr KOR_MAC_TYPE_TRAITS kFlashSizeBehindWord6 =
    KOR_MAC_TRAIT_NVM_KEEPS_FLASH_SIZE | KOR_MAC_TRAIT_FLASH_SIZE_BEHIND_WORD_6;

constexpr KOR_MAC_TYPE_FACTS kParvoxFacts[] = {
    {.MacType = KOR_MAC_TYPE_PARVOX_TQA, .GenerationClass = KOR_GENERATION_CLASS_10G, .Traits = kIscsi},
    {.MacType = KOR_MAC_TYPE_PARVOX_TQB,
     .GenerationClass = KOR_GENERATION_CLASS_10G,
     .Traits = kIscsi | kFlashSizeBehindWord6 | KOR_MAC_TRAIT_VPD_FIELDS_ALIGNED |
               KOR_MAC_TRAIT_WAKE_BIT_BEHIND_WORD_6 | KOR_MAC_TRAIT_BIT_PAIR_BEHIND_WORD_6_AT_7 |
               KOR_MAC_TRAIT_PORT0_MAC_COPY_BEHIND_WORD_6,
     .EepromLayouts = Layout(9),
     .Hicr = kParvoxHicr,
     .PreserveRules = KOR_PRESERVE_RULES_10G_E},
    {.MacType = KOR_MAC_TYPE_PARVOX_TQD,
     .GenerationClass = KOR_GENERATION_CLASS_10G,
     .Traits = kModuleGenerations | kFlashSizeBehindWord6 | KOR_MAC_TRAIT_FLASH_SIZE_BITS_IN_WORD_0 |
               KOR_MAC_TRAIT_OROM_REGION_WRITER | KOR_MAC_TRAIT_VPD_FIELDS_ALIGNED |
               KOR_MAC_TRAIT_VERIFY_BY_FLASH_MODULE | kBootConfigRuns | KOR_MAC_TRAIT_BIT_PAIR_BEHIND_WORD_6_AT_7,
     .EepromLayouts = Layout(7),
     .ShadowRamBankSize = 0x1000,
     .Hicr = kParvoxHicr,
     .PreserveRules = KOR_PRESERVE_RULES_10G_D},
    {.MacType = KOR_MAC_TYPE_PARVOX_TQE,
     .GenerationClass = KOR_GENERATION_CLASS_10G,
     .Traits = kModuleGenerations | KOR_MAC_TRAIT_OROM_FLASH_MODULE | KOR_MAC_TRAIT_VERIFY_BY_FLASH_MODULE |
               KOR_MAC_TRAIT_MODULE_CRC_HIGH_BYTE | kBootConfigRuns | kSingleNvmVersion |
               KOR_MAC_TRAIT_BIT_PAIR_BEHIND_WORD_6_AT_2 | KOR_MAC_TRAIT_FLASH_FIRMWARE_BIT_IN_PORT_CONFIG |
               KOR_MAC_TRAIT_TEST_MODES_KEEP_PHY,
     .EepromLayouts = Layout(8),
     .ShadowRamBankSize = 0x4000,
     .Hicr = kParvoxHicrWithCounter,
     .PreserveRules = KOR_PRESERVE_RULES_10G_C},
    {.MacType = KOR_MAC_TYPE_PARVOX_TQF_X,
     .GenerationClass = KOR_GENERATION_CLASS_10G,
     .Traits = kModuleGenerations | KOR_MAC_TRAIT_OROM_FLASH_MODULE | KOR_MAC_TRAIT_VERIFY_BY_FLASH_MODULE |
               KOR_MAC_TRAIT_MODULE_CRC_HIGH_BYTE | kBootConfigRuns | kSingleNvmVersion |
               KOR_MAC_TRAIT_FLASH_FIRMWARE_BIT_IN_PORT_CONFIG | KOR_MAC_TRAIT_TEST_MODES_SERIAL_LANES |
               KOR_MAC_TRAIT_TEST_MODES_SIDEBAND_ONE_PORT,
     .EepromLayouts = Layout(8),
     .ShadowRamBankSize = 0x4000,
     .PreserveRules = KOR_PRESERVE_RULES_10G_A},
    // Its class comes from the module alone (the classification's module rule).
    {.MacType = KOR_MAC_TYPE_PARVOX_TQF_A,
     .Traits = KOR_MAC_TRAIT_VERIFY_BY_FLASH_MODULE | KOR_MAC_TRAIT_MODULE_CRC_HIGH_BYTE |
               KOR_MAC_TRAIT_NO_PARALLEL_UPDATE | kSingleNvmVersion | KOR_MAC_TRAIT_TEST_MODES_SERIAL_LANES |
               KOR_MAC_TRAIT_TEST_MODES_SIDEBAND_TWO_PORTS,
     .EepromLayouts = Layout(8),
     .ShadowRamBankSize = 0x4000,
     .PreserveRules = KOR_PRESERVE_RULES_10G_B},
    {.MacType = KOR_MAC_TYPE_PARVOX_TQK,
     .GenerationClass = KOR_GENERATION_CLASS_10G_ADMIN,
     .Traits = KOR_MAC_TRAIT_NVM_WORD_RUNS | KOR_MAC_TRAIT_DUAL_BANK_FLASH | KOR_MAC_TRAIT_CARRIES_CIVD |
               KOR_MAC_TRAIT_LOM_BIT_IN_WORD_0x10 | KOR_MAC_TRAIT_BOOT_CONFIG_RUN_READS |
               KOR_MAC_TRAIT_BOOT_SETUP_AT_BASE_WORD,
     .ShadowRamBankSize = 0x10000,
     .PreserveRules = KOR_PRESERVE_RULES_BY_FIRMWARE},
    // Vqh has the flash of Tqk (with a recovery bank beside its two shadow-RAM banks); the
    // image library classes it with the family's other generations.
    {.MacType = KOR_MAC_TYPE_PARVOX_VQH,
     .Traits = KOR_MAC_TRAIT_NVM_WORD_RUNS | KOR_MAC_TRAIT_DUAL_BANK_FLASH | KOR_MAC_TRAIT_CARRIES_CIVD |
               KOR_MAC_TRAIT_LOM_BIT_IN_WORD_0x10,
     .ShadowRamBankSize = 0x10000,
     .PreserveRules = KOR_PRESERVE_RULES_BY_FIRMWARE},
    {.MacType = KOR_MAC_TYPE_PARVOX_OTHER},
};

// The device whose compliance-test stop clears the sideband's port-2 test bits.
constexpr uint16_t kParvoxTestBitsStopDevices[] = {0x15AA};

// The port number is the PCI function; every device the module claims is of the 10-gigabit
// class (the admin-command generation keeps its own).
constexpr KOR_FAMILY_FACTS kParvoxFamilyFacts = {
    .Traits = KOR_FAMILY_TRAIT_PORT_FROM_FUNCTION | KOR_FAMILY_TRAIT_PHY_SCREEN_PAGE_ONE |
              KOR_FAMILY_TRAIT_PHY_ADDRESS_SELECTABLE,
    .PropertyDeviceIds = kParvoxPropertyDevices,
    .PropertyDeviceIdCount = sizeof(kParvoxPropertyDevices) / sizeof(kParvoxPropertyDevices[0]),
    .ClaimedDeviceClass = KOR_GENERATION_CLASS_10G,
    .BootConfigFamily = KOR_BOOT_CONFIG_FAMILY_10G,
    .TestBitsStopDeviceIds = kParvoxTestBitsStopDevices,
    .TestBitsStopDeviceIdCount = sizeof(kParvoxTestBitsStopDevices) / sizeof(kParvoxTestBitsStopDevices[0]),
    .FirmwareApi = {.Range = {9, 5}},
};

}  // namespace

KOR_STATUS KorParvoxRegisterMacTypeFacts() {
    const KOR_STATUS status =
        _KorRegisterMacTypeFacts(KOR_PARVOX_MODULE_ID, kParvoxFacts, sizeof(kParvoxFacts) / sizeof(kParvoxFacts[0]));
    return status == KOR_SUCCESS ? _KorRegisterFamilyFacts(KOR_PARVOX_MODULE_ID, &kParvoxFamilyFacts) : status;
}
