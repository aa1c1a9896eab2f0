// The MAC-type facts engine: lookup of registered facts, the answers for a type no family
// registered, the refusal of unsound tables, re-registration and removal; the family facts.
#include <gtest/gtest.h>

#include "parvox_mac_types.h"
#include "kor_mac_type_facts.h"

namespace {

// Tables of the test's own, for module ids no family uses (1 and 2) and for the 10-gigabit id.
constexpr KOR_MAC_TYPE kA = KorMakeMacType(1, 1);
constexpr KOR_MAC_TYPE kB = KorMakeMacType(1, 2);
constexpr KOR_MAC_TYPE kOther = KorMakeMacType(2, 1);
constexpr uint16_t kListed[] = {0x1111, 0x2222};
constexpr KOR_MAC_TYPE_FACTS kTable[] = {
    {.MacType = kA,
     .GenerationClass = 7,
     .ClassDeviceIds = kListed,
     .ClassDeviceIdCount = 2,
     .ListedDeviceClass = 11,
     .Traits = KOR_MAC_TRAIT_NO_OPTION_ROM | KOR_MAC_TRAIT_DUAL_BANK_FLASH,
     .EepromLayouts = 1u << 3,
     .ShadowRamBankSize = 0x4000,
     .Hicr = {0x10, 0x20, 0x30}},
    {.MacType = kB, .Traits = KOR_MAC_TRAIT_NVM_STRUCTURE_VERSIONED},
};
constexpr KOR_MAC_TYPE_FACTS kReplacement[] = {{.MacType = kB, .Traits = KOR_MAC_TRAIT_IMAGE_LOM_BIT_IN_WORD_0x10}};
constexpr KOR_MAC_TYPE_FACTS kOtherTable[] = {{.MacType = kOther, .Traits = KOR_MAC_TRAIT_NO_OPTION_ROM}};

class MacTypeFacts : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(_KorRegisterMacTypeFacts(1, kTable, 2), KOR_SUCCESS); }
    void TearDown() override {
        _KorRegisterMacTypeFacts(1, nullptr, 0);
        _KorRegisterMacTypeFacts(2, nullptr, 0);
    }
};

TEST_F(MacTypeFacts, RegisteredFactsAreFoundByMacType) {
    const KOR_MAC_TYPE_FACTS* a = KorGetMacTypeFacts(kA);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, &kTable[0]) << "the table is kept by address";
    EXPECT_EQ(KorGetMacTypeFacts(kB), &kTable[1]);
    struct Case {
        KOR_MAC_TYPE mac;
        KOR_MAC_TYPE_TRAITS traits;
        bool has;
    } cases[] = {
        {kA, KOR_MAC_TRAIT_NO_OPTION_ROM, true},
        {kA, KOR_MAC_TRAIT_NO_OPTION_ROM | KOR_MAC_TRAIT_DUAL_BANK_FLASH, true},
        {kA, KOR_MAC_TRAIT_NO_OPTION_ROM | KOR_MAC_TRAIT_NVM_STRUCTURE_VERSIONED,
         false},  // every bit asked must be there
        {kA, KOR_MAC_TRAIT_NVM_STRUCTURE_VERSIONED, false},
        {kA, 0, false},
        {kB, KOR_MAC_TRAIT_NVM_STRUCTURE_VERSIONED, true},
        {kB, KOR_MAC_TRAIT_NO_OPTION_ROM, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KorMacTypeHasTrait(c.mac, c.traits), c.has) << std::hex << c.mac << " " << c.traits;
    }
    // The class of a listed device is the listed class; every other device takes the type's.
    EXPECT_EQ(KorGetMacTypeGenerationClass(kA, 0x2222), 11u);
    EXPECT_EQ(KorGetMacTypeGenerationClass(kA, 0x3333), 7u);
    EXPECT_EQ(KorGetMacTypeGenerationClass(kB, 0x1111), KOR_GENERATION_CLASS_NONE) << "the row's default";
}

TEST_F(MacTypeFacts, AnUnknownMacTypeAnswersNoTraits) {
    // Another index of the registered module, a module without a table, the neutral type, a
    // module id beyond the registry.
    for (KOR_MAC_TYPE mac : {KorMakeMacType(1, 3), kOther, KOR_MAC_TYPE_NONE, KorMakeMacType(12, 1)}) {
        EXPECT_EQ(KorGetMacTypeFacts(mac), nullptr) << std::hex << mac;
        EXPECT_FALSE(KorMacTypeHasTrait(mac, KOR_MAC_TRAIT_NO_OPTION_ROM)) << std::hex << mac;
        EXPECT_FALSE(KorMacTypeHasTrait(mac, KOR_MAC_TRAITS_KNOWN)) << std::hex << mac;
        EXPECT_EQ(KorGetMacTypeGenerationClass(mac, 0x1111), KOR_GENERATION_CLASS_NONE) << std::hex << mac;
    }
}

TEST_F(MacTypeFacts, UnsoundTablesAreRefusedAndTheRegisteredOneStays) {
    const KOR_MAC_TYPE_FACTS twice[] = {{.MacType = kA}, {.MacType = kB}, {.MacType = kA}};
    const KOR_MAC_TYPE_FACTS foreign[] = {{.MacType = kOther}};  // a type of module 2 in module 1's table
    const KOR_MAC_TYPE_FACTS unknownBit[] = {{.MacType = kA, .Traits = KOR_MAC_TRAITS_KNOWN + 1}};
    const KOR_MAC_TYPE_FACTS noList[] = {{.MacType = kA, .ClassDeviceIdCount = 1}};
    const KOR_MAC_TYPE_FACTS noPortList[] = {{.MacType = kA, .PortOptionDeviceIdCount = 2}};
    struct Case {
        const KOR_MAC_TYPE_FACTS* table;
        uint32_t count;
        const char* what;
    } cases[] = {{twice, 3, "a MAC type twice"},
                 {foreign, 1, "another module's type"},
                 {unknownBit, 1, "an unknown trait bit"},
                 {noList, 1, "a device count without a list"},
                 {noPortList, 1, "a port-tool device count without a list"}};
    for (const Case& c : cases) {
        EXPECT_EQ(_KorRegisterMacTypeFacts(1, c.table, c.count), KOR_INVALID_PARAMETER) << c.what;
        EXPECT_EQ(KorGetMacTypeFacts(kA), &kTable[0]) << c.what;
    }
    EXPECT_EQ(_KorRegisterMacTypeFacts(KOR_MODULE_ID_COUNT, kTable, 2), KOR_INVALID_PARAMETER);
}

TEST_F(MacTypeFacts, ReRegistrationReplacesAndRemovalForgets) {
    ASSERT_EQ(_KorRegisterMacTypeFacts(2, kOtherTable, 1), KOR_SUCCESS);
    ASSERT_EQ(_KorRegisterMacTypeFacts(1, kReplacement, 1), KOR_SUCCESS);
    EXPECT_EQ(KorGetMacTypeFacts(kA), nullptr) << "the old table is gone whole";
    EXPECT_TRUE(KorMacTypeHasTrait(kB, KOR_MAC_TRAIT_IMAGE_LOM_BIT_IN_WORD_0x10));
    EXPECT_FALSE(KorMacTypeHasTrait(kB, KOR_MAC_TRAIT_NVM_STRUCTURE_VERSIONED));
    ASSERT_EQ(_KorRegisterMacTypeFacts(1, nullptr, 0), KOR_SUCCESS);
    EXPECT_EQ(KorGetMacTypeFacts(kB), nullptr);
    EXPECT_TRUE(KorMacTypeHasTrait(kOther, KOR_MAC_TRAIT_NO_OPTION_ROM)) << "another module's table stays";
    ASSERT_EQ(_KorRegisterMacTypeFacts(2, kOtherTable, 0), KOR_SUCCESS) << "a count of 0 removes too";
    EXPECT_EQ(KorGetMacTypeFacts(kOther), nullptr);
}

// The facts of a family, by module id: found while registered, refused when unsound, gone
// when removed; the device-id lists answer for their entries only.
TEST(FamilyFacts, RegisteredFactsAnswerByModuleIdAndUnsoundOnesAreRefused) {
    constexpr uint16_t kIds[] = {0x1111, 0x2222};
    const KOR_FAMILY_FACTS facts = {.Traits = KOR_FAMILY_TRAIT_PORT_FROM_FUNCTION | KOR_FAMILY_TRAIT_SCAN_TYPE_11,
                                    .PropertyDeviceIds = kIds,
                                    .PropertyDeviceIdCount = 2,
                                    .BootConfigFamily = KOR_BOOT_CONFIG_FAMILY_10G};
    ASSERT_EQ(_KorRegisterFamilyFacts(1, &facts), KOR_SUCCESS);
    EXPECT_EQ(KorGetFamilyFacts(1), &facts);
    EXPECT_TRUE(KorFamilyHasTrait(1, KOR_FAMILY_TRAIT_PORT_FROM_FUNCTION | KOR_FAMILY_TRAIT_SCAN_TYPE_11));
    EXPECT_FALSE(KorFamilyHasTrait(1, KOR_FAMILY_TRAIT_PORT_FROM_FUNCTION | KOR_FAMILY_TRAIT_PORT_FROM_MODULE))
        << "every bit asked must be there";
    EXPECT_FALSE(KorFamilyHasTrait(1, 0));
    EXPECT_FALSE(KorFamilyHasTrait(2, KOR_FAMILY_TRAIT_PORT_FROM_FUNCTION)) << "an id without facts";
    EXPECT_EQ(KorGetFamilyFacts(KOR_MODULE_ID_COUNT), nullptr);

    const KOR_FAMILY_FACTS unknownBit = {.Traits = KOR_FAMILY_TRAITS_KNOWN + 1};
    const KOR_FAMILY_FACTS emptyList = {.PropertyDeviceIdCount = 1};
    const KOR_FAMILY_FACTS emptyClassList = {.ClassDeviceIdCount = 1};
    const KOR_FAMILY_FACTS emptyOromList = {.NoOptionRomDeviceIdCount = 1};
    for (const KOR_FAMILY_FACTS* bad : {&unknownBit, &emptyList, &emptyClassList, &emptyOromList}) {
        EXPECT_EQ(_KorRegisterFamilyFacts(1, bad), KOR_INVALID_PARAMETER);
        EXPECT_EQ(KorGetFamilyFacts(1), &facts) << "a refused record leaves the registered one";
    }
    EXPECT_EQ(_KorRegisterFamilyFacts(KOR_MODULE_ID_COUNT, &facts), KOR_INVALID_PARAMETER);
    ASSERT_EQ(_KorRegisterFamilyFacts(1, nullptr), KOR_SUCCESS);
    EXPECT_EQ(KorGetFamilyFacts(1), nullptr);
    EXPECT_FALSE(KorFamilyHasTrait(1, KOR_FAMILY_TRAIT_PORT_FROM_FUNCTION));

    EXPECT_TRUE(KorIsDeviceIdListed(kIds, 2, 0x2222));
    EXPECT_FALSE(KorIsDeviceIdListed(kIds, 1, 0x2222)) << "only the entries counted";
    EXPECT_FALSE(KorIsDeviceIdListed(nullptr, 2, 0x1111));
}

TEST(MacTypeFactsAndModules, InstallingOrRemovingAModuleKeepsItsFacts) {
    const KOR_MAC_TYPE tenGig = KorMakeMacType(KOR_PARVOX_MODULE_ID, 1);
    const KOR_MAC_TYPE_FACTS table[] = {{.MacType = tenGig, .Traits = KOR_MAC_TRAIT_NO_OPTION_ROM}};
    const KOR_MODULE_INTERFACE* saved = _KorGetRegisteredModule(KOR_PARVOX_MODULE_ID);
    const KOR_MODULE_INTERFACE module = {};
    ASSERT_EQ(_KorRegisterMacTypeFacts(KOR_PARVOX_MODULE_ID, table, 1), KOR_SUCCESS);
    ASSERT_EQ(_KorRegisterModule(KOR_PARVOX_MODULE_ID, &module), KOR_SUCCESS);
    EXPECT_TRUE(KorMacTypeHasTrait(tenGig, KOR_MAC_TRAIT_NO_OPTION_ROM));
    ASSERT_EQ(_KorRegisterModule(KOR_PARVOX_MODULE_ID, nullptr), KOR_SUCCESS);
    EXPECT_TRUE(KorMacTypeHasTrait(tenGig, KOR_MAC_TRAIT_NO_OPTION_ROM));
    _KorRegisterModule(KOR_PARVOX_MODULE_ID, saved);
    _KorRegisterMacTypeFacts(KOR_PARVOX_MODULE_ID, nullptr, 0);
}

}  // namespace
