// The 40-gigabit family's MAC-type facts (module 5): what the generic libraries need to know
// about each of the family's generations and about the family, registered with the access layer
// at start-up.
#include "kor_mac_type_facts.h"
#include "selk_mac_types.h"

KOR_STATUS KorSelkRegisterMacTypeFacts();

namespace {

// The devices the port configuration tool configures.
constexpr uint16_t kSelkPortOptionDevices[] = {0x1583, 0x1584, 0x1585, 0x0D58};
// The devices with the adapter scan's device property.
constexpr uint16_t kSelkPropertyDevices[] = {0x1583, 0x1584, 0x1585, 0x374C, 0x37CC,
                                             0x37CE, 0x37CF, 0x37D0, 0x37D1, 0x37D2};
// The devices whose compliance-test stop is the external serial PHY's on the I2C bus.
constexpr uint16_t kSelkSerialPhyStopDevices[] = {0x37D0, 0x37D1, 0x37D2, 0x37D3};

constexpr KOR_MAC_TYPE_TRAITS kSelkFamily =
    KOR_MAC_TRAIT_NVM_STRUCTURE_VERSIONED | KOR_MAC_TRAIT_IMAGE_LOM_BIT_IN_WORD_0x10 |
    KOR_MAC_TRAIT_ISCSI_POINTER_COMMON_WORD | KOR_MAC_TRAIT_VERIFY_BY_FLASH_MODULE | KOR_MAC_TRAIT_OROM_POINTER_WORD_5 |
    KOR_MAC_TRAIT_LOM_BIT_IN_WORD_0x10 | KOR_MAC_TRAIT_OROM_SIZE_OF_FLASH_MODULE | KOR_MAC_TRAIT_OROM_MODULE_UPDATE |
    KOR_MAC_TRAIT_SINGLE_NVM_VERSION;

constexpr KOR_MAC_TYPE_FACTS kSelkFacts[] = {
    {.MacType = KOR_MAC_TYPE_SELK,
     .GenerationClass = KOR_GENERATION_CLASS_40G,
     .Traits =
         kSelkFamily | KOR_MAC_TRAIT_SUBSYSTEM_ID_REGISTER | KOR_MAC_TRAIT_DOUBLE_REBOOT | KOR_MAC_TRAIT_PORT_OPTIONS,
     .EepromLayouts = 1u << 10,
     .ShadowRamBankSize = 0x10000,
     .PreserveRules = KOR_PRESERVE_RULES_40G_A,
     .PortOptionDeviceIds = kSelkPortOptionDevices,
     .PortOptionDeviceIdCount = sizeof(kSelkPortOptionDevices) / sizeof(kSelkPortOptionDevices[0])},
    {.MacType = KOR_MAC_TYPE_SELK_SQD,
     .GenerationClass = KOR_GENERATION_CLASS_40G,
     .Traits = kSelkFamily | KOR_MAC_TRAIT_OROM_BUILD_VARIANT | KOR_MAC_TRAIT_TEST_MODES_SERIAL_LANES |
               KOR_MAC_TRAIT_TEST_MODES_SIDEBAND_TWO_PORTS,
     .ShadowRamBankSize = 0x10000,
     .PreserveRules = KOR_PRESERVE_RULES_40G_B},
    {.MacType = KOR_MAC_TYPE_SELK_OTHER},
};

// The port number is the module's; scan type 11 selects the family.
constexpr KOR_FAMILY_FACTS kSelkFamilyFacts = {
    .Traits = KOR_FAMILY_TRAIT_PORT_FROM_MODULE | KOR_FAMILY_TRAIT_SCAN_TYPE_11 |
              KOR_FAMILY_TRAIT_PHY_ADDRESS_SELECTABLE | KOR_FAMILY_TRAIT_PHY_REGISTER_BASE |
              KOR_FAMILY_TRAIT_BLINK_WITH_INIT_FLAGS,
    .PropertyDeviceIds = kSelkPropertyDevices,
    .PropertyDeviceIdCount = sizeof(kSelkPropertyDevices) / sizeof(kSelkPropertyDevices[0]),
    .BootConfigFamily = KOR_BOOT_CONFIG_FAMILY_40G,
    .SerialPhyStopDeviceIds = kSelkSerialPhyStopDevices,
    .SerialPhyStopDeviceIdCount = sizeof(kSelkSerialPhyStopDevices) / sizeof(kSelkSerialPhyStopDevices[0]),
    .FirmwareApi = {.Range = {12, 4}, .KindMacType = KOR_MAC_TYPE_SELK, .KindRange = {15, 4}},
};

}  // namespace

KOR_STATUS KorSelkRegisterMacTypeFacts() {
    const KOR_STATUS status =
        _KorRegisterMacTypeFacts(KOR_SELK_MODULE_ID, kSelkFacts, sizeof(kSelkFacts) / sizeof(kSelkFacts[0]));
    return status == KOR_SUCCESS ? _KorRegisterFamilyFacts(KOR_SELK_MODULE_ID, &kSelkFamilyFacts) : status;
}
