// The per-module tables the layers above the access layer register: one per id and kind,
// refused for an id without a module slot or an unknown kind, kept when the module itself is
// installed or removed; and the family lists, which report their first failure and are
// registered once before a first lookup.
#include <gtest/gtest.h>

#include "parvox_mac_types.h"
#include "selk_mac_types.h"
#include "vexa_mac_types.h"
#include "kor_module_tables.h"

namespace module_tables_test {

const int kFirst = 1;
const int kSecond = 2;

TEST(ModuleTables, OneTablePerIdAndKindKeptAcrossModuleInstallation) {
    const KOR_MODULE_ID id = KOR_SELK_MODULE_ID;
    const void* saved[KOR_MODULE_TABLE_KIND_COUNT] = {};
    for (uint32_t kind = 0; kind < KOR_MODULE_TABLE_KIND_COUNT; kind++) {
        saved[kind] = _KorGetModuleTable(id, (KOR_MODULE_TABLE_KIND)kind);
    }
    const KOR_MODULE_INTERFACE* module = _KorGetRegisteredModule(id);
    const KOR_MODULE_FAMILY_SERVICES* services = _KorGetRegisteredModuleServices(id);

    ASSERT_EQ(_KorRegisterModuleTable(id, KOR_MODULE_TABLE_PORT_TOOL, &kFirst), KOR_SUCCESS);
    ASSERT_EQ(_KorRegisterModuleTable(id, KOR_MODULE_TABLE_DIAGNOSTICS, &kSecond), KOR_SUCCESS);
    EXPECT_EQ(_KorGetModuleTable(id, KOR_MODULE_TABLE_PORT_TOOL), &kFirst);
    EXPECT_EQ(_KorGetModuleTable(id, KOR_MODULE_TABLE_DIAGNOSTICS), &kSecond);
    EXPECT_EQ(_KorGetModuleTable(id, KOR_MODULE_TABLE_UPDATE), saved[KOR_MODULE_TABLE_UPDATE]) << "kinds are apart";
    EXPECT_NE(_KorGetModuleTable(KOR_VEXA_MODULE_ID, KOR_MODULE_TABLE_PORT_TOOL), &kFirst) << "ids are apart";

    _KorRegisterModule(id, nullptr);
    EXPECT_EQ(_KorGetModuleTable(id, KOR_MODULE_TABLE_PORT_TOOL), &kFirst) << "removing the module keeps it";
    _KorRegisterModule(id, module);
    _KorRegisterModuleServices(id, services);

    ASSERT_EQ(_KorRegisterModuleTable(id, KOR_MODULE_TABLE_PORT_TOOL, nullptr), KOR_SUCCESS);
    EXPECT_EQ(_KorGetModuleTable(id, KOR_MODULE_TABLE_PORT_TOOL), nullptr);

    for (uint32_t kind = 0; kind < KOR_MODULE_TABLE_KIND_COUNT; kind++) {
        EXPECT_EQ(_KorRegisterModuleTable(id, (KOR_MODULE_TABLE_KIND)kind, saved[kind]), KOR_SUCCESS);
    }
}

TEST(ModuleTables, AnIdWithoutModuleSlotOrAnUnknownKindIsRefused) {
    EXPECT_EQ(_KorRegisterModuleTable(4, KOR_MODULE_TABLE_UPDATE, &kFirst), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorGetModuleTable(4, KOR_MODULE_TABLE_UPDATE), nullptr);
    EXPECT_EQ(_KorRegisterModuleTable(KOR_MODULE_ID_COUNT, KOR_MODULE_TABLE_UPDATE, &kFirst), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorGetModuleTable(KOR_MODULE_ID_COUNT, KOR_MODULE_TABLE_UPDATE), nullptr);
    EXPECT_EQ(_KorRegisterModuleTable(KOR_PARVOX_MODULE_ID, KOR_MODULE_TABLE_KIND_COUNT, &kFirst),
              KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorGetModuleTable(KOR_PARVOX_MODULE_ID, KOR_MODULE_TABLE_KIND_COUNT), nullptr);
}

int g_calls = 0;
KOR_STATUS Succeeds() {
    g_calls++;
    return KOR_SUCCESS;
}
KOR_STATUS FailsWithTwo() {
    g_calls++;
    return 2;
}
KOR_STATUS FailsWithThree() {
    g_calls++;
    return 3;
}

TEST(ModuleTables, AFamilyListCallsEveryEntryAndReportsTheFirstFailure) {
    const KOR_FAMILY_REGISTRATION list[] = {Succeeds, FailsWithTwo, Succeeds, FailsWithThree};
    g_calls = 0;
    EXPECT_EQ(_KorRegisterEach(list, 4), 2u);
    EXPECT_EQ(g_calls, 4);
    g_calls = 0;
    EXPECT_EQ(_KorRegisterEach(list, 1), KOR_SUCCESS);
    EXPECT_EQ(g_calls, 1);
    const KOR_FAMILY_REGISTRATION withHole[] = {Succeeds, nullptr, FailsWithThree};
    EXPECT_EQ(_KorRegisterEach(withHole, 3), KOR_INVALID_PARAMETER) << "a missing entry is a failure";
    EXPECT_EQ(_KorRegisterEach(nullptr, 3), KOR_SUCCESS);
}

// A layer's list is registered once before its first lookup, and again each time the program
// asks for it explicitly.
TEST(ModuleTables, AFamilyListIsEnsuredOnceAndRegisteredWhenAsked) {
    const KOR_FAMILY_REGISTRATION entries[] = {Succeeds, FailsWithTwo};
    KOR_FAMILY_LIST list = {entries, 2, false};
    g_calls = 0;
    _KorEnsureFamilyList(&list);
    _KorEnsureFamilyList(&list);
    EXPECT_EQ(g_calls, 2) << "one pass over the list";
    EXPECT_TRUE(list.Registered);
    EXPECT_EQ(_KorRegisterFamilyList(&list), 2u);
    EXPECT_EQ(g_calls, 4);
    EXPECT_EQ(_KorRegisterFamilyList(nullptr), KOR_INVALID_PARAMETER);
}

}  // namespace module_tables_test
