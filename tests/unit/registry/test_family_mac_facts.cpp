// The families' MAC-type facts tables as the registry registers them: every table is accepted
// (no MAC type twice, only known trait bits, only its own module's types), every MAC type a
// family names has its row, and the facts agree with themselves.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "vosk_mac_types.h"
#include "kor_adapter_modules.h"
#include "kor_mac_type_facts.h"
#include "parvox_mac_types.h"
#include "selk_mac_types.h"
#include "vexa_mac_types.h"

KOR_STATUS KorGemloRegisterMacTypeFacts();
KOR_STATUS KorParvoxRegisterMacTypeFacts();
KOR_STATUS KorSelkRegisterMacTypeFacts();
KOR_STATUS KorVexaRegisterMacTypeFacts();

namespace {

struct Family {
    const char* name;
    KOR_STATUS (*registerFacts)();
    std::vector<KOR_MAC_TYPE> named;  // every MAC type the family's header names
};

const std::vector<Family>& Families() {
    static const std::vector<Family> families = {
        {"gigabit",
         KorGemloRegisterMacTypeFacts,
         {KOR_MAC_TYPE_GEMLO_GQC,           KOR_MAC_TYPE_GEMLO_GQD,      KOR_MAC_TYPE_GEMLO_GQE,
          KOR_MAC_TYPE_GEMLO_GQA,           KOR_MAC_TYPE_GEMLO_GQF,      KOR_MAC_TYPE_GEMLO_GQB,
          KOR_MAC_TYPE_GEMLO_UNASSIGNED_12, KOR_MAC_TYPE_GEMLO_GQH,      KOR_MAC_TYPE_GEMLO_GQI,
          KOR_MAC_TYPE_GEMLO_GQK,           KOR_MAC_TYPE_GEMLO_GQL,      KOR_MAC_TYPE_GEMLO_GQU,
          KOR_MAC_TYPE_GEMLO_GQY,           KOR_MAC_TYPE_GEMLO_GQZ,      KOR_MAC_TYPE_GEMLO_GQAA,
          KOR_MAC_TYPE_GEMLO_GQHBLAN,       KOR_MAC_TYPE_GEMLO_GQHB2LAN, KOR_MAC_TYPE_GEMLO_GQHL,
          KOR_MAC_TYPE_GEMLO_UNASSIGNED_56, KOR_MAC_TYPE_GEMLO_GQHS,     KOR_MAC_TYPE_GEMLO_GQM,
          KOR_MAC_TYPE_GEMLO_GQN,           KOR_MAC_TYPE_GEMLO_GQN_VF,   KOR_MAC_TYPE_GEMLO_GQS,
          KOR_MAC_TYPE_GEMLO_GQAI,          KOR_MAC_TYPE_GEMLO_GQAI_VF,  KOR_MAC_TYPE_GEMLO_GQAJ,
          KOR_MAC_TYPE_GEMLO_GQAB,          KOR_MAC_TYPE_GEMLO_GQAC,     KOR_MAC_TYPE_GEMLO_GQAG}},
        {"10-gigabit",
         KorParvoxRegisterMacTypeFacts,
         {KOR_MAC_TYPE_PARVOX_TQA, KOR_MAC_TYPE_PARVOX_TQB, KOR_MAC_TYPE_PARVOX_TQD, KOR_MAC_TYPE_PARVOX_TQE,
          KOR_MAC_TYPE_PARVOX_TQF_X, KOR_MAC_TYPE_PARVOX_TQF_A, KOR_MAC_TYPE_PARVOX_TQK, KOR_MAC_TYPE_PARVOX_VQH,
          KOR_MAC_TYPE_PARVOX_OTHER}},
        {"40-gigabit",
         KorSelkRegisterMacTypeFacts,
         {KOR_MAC_TYPE_SELK, KOR_MAC_TYPE_SELK_SQD, KOR_MAC_TYPE_SELK_OTHER}},
        {"100-gigabit", KorVexaRegisterMacTypeFacts, {KOR_MAC_TYPE_VEXA, KOR_MAC_TYPE_VEXA_VQA, KOR_MAC_TYPE_VEXA_VQF}},
    };
    return families;
}

TEST(FamilyMacTypeFacts, EveryTableIsAcceptedAndNamesEveryTypeOfItsFamily) {
    for (const Family& family : Families()) {
        // The engine refuses a table with a MAC type twice, an unknown trait bit or another
        // module's type.
        ASSERT_EQ(family.registerFacts(), KOR_SUCCESS) << family.name;
        for (KOR_MAC_TYPE mac : family.named) {
            const KOR_MAC_TYPE_FACTS* facts = KorGetMacTypeFacts(mac);
            ASSERT_NE(facts, nullptr) << family.name << " " << std::hex << mac;
            EXPECT_EQ(facts->MacType, mac);
            EXPECT_EQ(facts->Traits & ~KOR_MAC_TRAITS_KNOWN, 0u) << std::hex << mac;
        }
    }
    EXPECT_EQ(KorRegisterAdapterMacTypeFacts(), KOR_SUCCESS) << "the start-up list registers the same tables";
}

TEST(FamilyMacTypeFacts, FactsAgreeWithThemselves) {
    ASSERT_EQ(KorRegisterAdapterMacTypeFacts(), KOR_SUCCESS);
    constexpr KOR_MAC_TYPE_TRAITS optionRom =
        KOR_MAC_TRAIT_OROM_POINTER_WORD_5 | KOR_MAC_TRAIT_OROM_POINTER_MAY_BE_UNSET |
        KOR_MAC_TRAIT_OROM_POINTER_WORD_0x4A | KOR_MAC_TRAIT_OROM_FIXED_START | KOR_MAC_TRAIT_OROM_FLASH_MODULE |
        KOR_MAC_TRAIT_OROM_REGION_WRITER | KOR_MAC_TRAIT_OROM_OFF_IN_CONFIG_WORD | KOR_MAC_TRAIT_OROM_BUILD_VARIANT;
    constexpr KOR_MAC_TYPE_TRAITS flashSizeField = KOR_MAC_TRAIT_FLASH_SIZE_BEHIND_WORD_6 |
                                                   KOR_MAC_TRAIT_FLASH_SIZE_BITS_IN_WORD_0 |
                                                   KOR_MAC_TRAIT_FLASH_SIZE_IN_WORD_0x28;
    for (const Family& family : Families()) {
        for (KOR_MAC_TYPE mac : family.named) {
            const KOR_MAC_TYPE_FACTS& f = *KorGetMacTypeFacts(mac);
            const uint32_t module = KorMacTypeModule(mac);
            SCOPED_TRACE(testing::Message() << family.name << " " << std::hex << mac);
            if ((f.Traits & KOR_MAC_TRAIT_NO_OPTION_ROM) != 0) {
                EXPECT_EQ(f.Traits & optionRom, 0u) << "a type without an option ROM says where it is";
            }
            if ((f.Traits & flashSizeField) != 0) {
                EXPECT_NE(f.Traits & KOR_MAC_TRAIT_NVM_KEEPS_FLASH_SIZE, 0u) << "a size field it does not keep";
            }
            if ((f.Traits & KOR_MAC_TRAIT_OROM_POINTER_MAY_BE_UNSET) != 0) {
                EXPECT_NE(f.Traits & KOR_MAC_TRAIT_OROM_POINTER_WORD_5, 0u) << "an unset pointer in a word it has not";
            }
            if ((f.Traits & KOR_MAC_TRAIT_FLASH_SIZE_BITS_IN_WORD_0) != 0) {
                EXPECT_NE(f.Traits & KOR_MAC_TRAIT_FLASH_SIZE_BEHIND_WORD_6, 0u) << "the flag word is behind word 6";
            }
            if ((f.Traits & KOR_MAC_TRAIT_IMAGE_LOM_BIT_IN_WORD_0x10) != 0) {
                EXPECT_NE(f.Traits & KOR_MAC_TRAIT_LOM_BIT_IN_WORD_0x10, 0u) << "the image's word is the device's";
            }
            if ((f.Traits & KOR_MAC_TRAIT_BOOT_CONFIG_RUN_READS) != 0) {
                EXPECT_NE(f.Traits & KOR_MAC_TRAIT_NVM_WORD_RUNS, 0u) << "runs of words the access layer cannot read";
            }
            if ((f.Traits & KOR_MAC_TRAIT_BOOT_CONFIG_RUN_WRITES) != 0) {
                EXPECT_NE(f.Traits & KOR_MAC_TRAIT_BOOT_CONFIG_RUN_READS, 0u) << "runs written but not read";
            }
            if ((f.Traits & KOR_MAC_TRAIT_OROM_MODULE_UPDATE) != 0) {
                EXPECT_NE(f.Traits & KOR_MAC_TRAIT_OROM_SIZE_OF_FLASH_MODULE, 0u) << "a module written past its size";
            }
            if ((f.Traits & KOR_MAC_TRAIT_NVM_STRUCTURE_VERSIONED) != 0) {
                EXPECT_NE(f.PreserveRules, KOR_PRESERVE_RULES_NONE) << "a structure version no rule set goes by";
            }
            EXPECT_NE(KorGetFamilyFacts(module), nullptr) << "a family without its family facts";
            if (f.PortOptionDeviceIdCount != 0) {
                EXPECT_NE(f.Traits & KOR_MAC_TRAIT_PORT_OPTIONS, 0u) << "devices listed for a tool that skips them";
            }
            EXPECT_EQ(f.PortOptionDeviceIds == nullptr, f.PortOptionDeviceIdCount == 0);
            EXPECT_EQ(f.ClassDeviceIds == nullptr, f.ClassDeviceIdCount == 0);
            if (f.Hicr.Counter != 0) {
                EXPECT_NE(f.Hicr.Control, 0u);
            }
        }
    }
}

// Each family answers the generic questions about the family as a whole: one way to tell the
// port number, one boot-configuration layout, and device lists that carry their entries.
TEST(FamilyMacTypeFacts, EveryFamilyRegistersItsFamilyFacts) {
    ASSERT_EQ(KorRegisterAdapterMacTypeFacts(), KOR_SUCCESS);
    std::set<KOR_BOOT_CONFIG_FAMILY> layouts;
    for (const Family& family : Families()) {
        SCOPED_TRACE(family.name);
        const KOR_FAMILY_FACTS* facts = KorGetFamilyFacts(KorMacTypeModule(family.named.front()));
        ASSERT_NE(facts, nullptr);
        const bool fromFunction = (facts->Traits & KOR_FAMILY_TRAIT_PORT_FROM_FUNCTION) != 0;
        const bool fromModule = (facts->Traits & KOR_FAMILY_TRAIT_PORT_FROM_MODULE) != 0;
        EXPECT_NE(fromFunction, fromModule) << "exactly one way to tell the port number";
        EXPECT_NE(facts->BootConfigFamily, KOR_BOOT_CONFIG_FAMILY_NONE);
        EXPECT_TRUE(layouts.insert(facts->BootConfigFamily).second) << "a layout another family has";
        if ((facts->Traits & KOR_FAMILY_TRAIT_PROPERTY_ON_EVERY_DEVICE) != 0) {
            EXPECT_EQ(facts->PropertyDeviceIdCount, 0u) << "devices listed for a property every device has";
        }
        EXPECT_EQ(facts->ListedDeviceClass == KOR_GENERATION_CLASS_NONE, facts->ClassDeviceIdCount == 0);
    }
}

}  // namespace
