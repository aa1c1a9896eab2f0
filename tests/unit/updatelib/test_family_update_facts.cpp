// The registry of the families' update records: the listed families under their module ids,
// the lookup by MAC type, the record a registered update table names, and the device-id list test.
#include <gtest/gtest.h>

#include <cstring>

#include "parvox_mac_types.h"
#include "selk_mac_types.h"
#include "vosk_mac_types.h"
#include "vexa_mac_types.h"
#include "adapters/kfo_family_table.h"
#include "families/vem_family_update_facts.h"

namespace {

TEST(FamilyUpdateFacts, EveryListedFamilyAnswersUnderItsModuleId) {
    const struct {
        KOR_MODULE_ID id;
        const char* nicType;
        uint32_t lomWord;
        bool countsBlocks;
    } cases[] = {
        {KOR_TREMIX_MODULE_ID, "1GB", 3, false},
        {KOR_PARVOX_MODULE_ID, "10GB", 16, true},
        {KOR_SELK_MODULE_ID, "40GB", 16, true},
        {KOR_VEXA_MODULE_ID, "100GB", 16, true},
    };
    for (const auto& c : cases) {
        const VEM_FAMILY_UPDATE_FACTS* facts = VemGetFamilyUpdateFacts(c.id);
        ASSERT_NE(facts, nullptr) << c.id;
        EXPECT_EQ(facts->ModuleId, c.id);
        EXPECT_STREQ(facts->NicTypeName, c.nicType);
        EXPECT_EQ(facts->OromLomWord, c.lomWord) << c.id;
        EXPECT_EQ(facts->PointersCountBlocks, c.countsBlocks) << c.id;
        // A MAC type finds the record of the module it carries.
        EXPECT_EQ(VemGetMacTypeFamilyUpdateFacts(((KOR_MAC_TYPE)c.id << 16) | 0x2), facts) << c.id;
    }
    for (KOR_MODULE_ID unused : {1u, 2u, 4u, 6u, 8u, 9u, KOR_MODULE_ID_COUNT, 0xFFFFu}) {
        EXPECT_EQ(VemGetFamilyUpdateFacts(unused), nullptr) << unused;
    }
    // Bits above the module id's 16 make no module of the registry.
    EXPECT_EQ(VemGetMacTypeFamilyUpdateFacts(((KOR_MAC_TYPE)1 << 32) | 0x30001), nullptr);
}

TEST(FamilyUpdateFacts, TheRecordIsTheOneTheRegisteredUpdateTableNames) {
    const VEM_KFO_FAMILY_TABLE* registered = _VemGetKfoFamilyTable(KOR_PARVOX_MODULE_ID);
    ASSERT_NE(registered, nullptr);
    const VEM_FAMILY_UPDATE_FACTS* listed = VemGetFamilyUpdateFacts(KOR_PARVOX_MODULE_ID);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed, registered->UpdateFacts);
    VEM_FAMILY_UPDATE_FACTS own = *listed;
    own.NicTypeName = "OWN";
    VEM_KFO_FAMILY_TABLE table = *registered;
    table.UpdateFacts = &own;
    ASSERT_EQ(VemRegisterKfoFamilyTable(KOR_PARVOX_MODULE_ID, &table), 0u);
    EXPECT_EQ(VemGetFamilyUpdateFacts(KOR_PARVOX_MODULE_ID), &own);
    EXPECT_EQ(VemGetMacTypeFamilyUpdateFacts(0x30004), &own);
    table.UpdateFacts = nullptr;
    EXPECT_EQ(VemGetFamilyUpdateFacts(KOR_PARVOX_MODULE_ID), nullptr) << "a table without a record answers none";
    ASSERT_EQ(VemRegisterKfoFamilyTable(KOR_PARVOX_MODULE_ID, registered), 0u);
    EXPECT_EQ(VemGetFamilyUpdateFacts(KOR_PARVOX_MODULE_ID), listed);
}

TEST(FamilyUpdateFacts, OnlyTheTenGigabitFamilyListsPhyIdentifierDevices) {
    const VEM_FAMILY_UPDATE_FACTS* tenGig = VemGetFamilyUpdateFacts(KOR_PARVOX_MODULE_ID);
    ASSERT_NE(tenGig, nullptr);
    EXPECT_EQ(tenGig->PhyIdFirmwareDeviceId, 0x15ACu);
    EXPECT_TRUE(VemIsDeviceIdListed(tenGig->PhyIdRegisterDeviceIds, tenGig->PhyIdRegisterDeviceIdCount, 0x15C4));
    EXPECT_TRUE(VemIsDeviceIdListed(tenGig->PhyIdRegisterDeviceIds, tenGig->PhyIdRegisterDeviceIdCount, 0x15CE));
    EXPECT_FALSE(VemIsDeviceIdListed(tenGig->PhyIdRegisterDeviceIds, tenGig->PhyIdRegisterDeviceIdCount, 0x15AC));
    for (KOR_MODULE_ID id : {KOR_TREMIX_MODULE_ID, KOR_SELK_MODULE_ID, KOR_VEXA_MODULE_ID}) {
        const VEM_FAMILY_UPDATE_FACTS* facts = VemGetFamilyUpdateFacts(id);
        ASSERT_NE(facts, nullptr);
        EXPECT_EQ(facts->PhyIdFirmwareDeviceId, 0u) << id;
        EXPECT_EQ(facts->PhyIdRegisterDeviceIdCount, 0u) << id;
    }
    // Only the 40-gigabit family tests its functions itself.
    EXPECT_NE(VemGetFamilyUpdateFacts(KOR_SELK_MODULE_ID)->IsSupportedFunction, nullptr);
    EXPECT_EQ(VemGetFamilyUpdateFacts(KOR_VEXA_MODULE_ID)->IsSupportedFunction, nullptr);
    EXPECT_FALSE(VemIsDeviceIdListed(nullptr, 3, 0x15C4));
}

}  // namespace
