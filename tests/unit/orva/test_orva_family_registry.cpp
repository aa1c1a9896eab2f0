// The port tool's family tables in the module registry: a table without its installer is
// refused and the family keeps its own; the families the registry's list names for the port
// tool have their tables, the others none.
#include <gtest/gtest.h>

#include "parvox_mac_types.h"
#include "selk_mac_types.h"
#include "vosk_mac_types.h"
#include "vexa_mac_types.h"
#include "family/orva_family.h"

namespace orva_family_registry_test {

ORVA_STATUS InstallNothing(ORVA_DEVICE*) { return ORVA_SUCCESS; }

TEST(OrvaFamilyRegistry, ATableWithoutItsInstallerIsRefusedAndTheFamilyKeepsItsOwn) {
    const ORVA_FAMILY_TABLE* own = _OrvaGetFamilyTable(KOR_VEXA_MODULE_ID);
    ASSERT_NE(own, nullptr);
    const ORVA_FAMILY_TABLE incomplete = {nullptr};
    EXPECT_EQ(OrvaRegisterFamilyTable(KOR_VEXA_MODULE_ID, &incomplete), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_OrvaGetFamilyTable(KOR_VEXA_MODULE_ID), own);

    const ORVA_FAMILY_TABLE complete = {InstallNothing};
    EXPECT_EQ(OrvaRegisterFamilyTable(4, &complete), KOR_INVALID_PARAMETER) << "no module slot";
    ASSERT_EQ(OrvaRegisterFamilyTable(KOR_VEXA_MODULE_ID, &complete), KOR_SUCCESS);
    EXPECT_EQ(_OrvaGetFamilyTable(KOR_VEXA_MODULE_ID), &complete);
    ASSERT_EQ(OrvaRegisterFamilyTable(KOR_VEXA_MODULE_ID, own), KOR_SUCCESS);
}

TEST(OrvaFamilyRegistry, TheServedFamiliesOfTheListHaveTheirTables) {
    EXPECT_EQ(OrvaRegisterAdapterFamilyTables(), KOR_SUCCESS);
    for (KOR_MODULE_ID id : {KOR_SELK_MODULE_ID, KOR_VEXA_MODULE_ID}) {
        const ORVA_FAMILY_TABLE* table = _OrvaGetFamilyTable(id);
        ASSERT_NE(table, nullptr) << id;
        EXPECT_NE(table->InstallFunctions, nullptr) << id;
        EXPECT_EQ(table->InstallFunctions(nullptr), ORVA_INVALID_PARAMETER) << id;
    }
    // The port tool does not serve these families: their devices get no slots.
    EXPECT_EQ(_OrvaGetFamilyTable(KOR_TREMIX_MODULE_ID), nullptr);
    EXPECT_EQ(_OrvaGetFamilyTable(KOR_PARVOX_MODULE_ID), nullptr);
    EXPECT_EQ(OrvaInitializeKfoFunctions(nullptr), ORVA_INVALID_PARAMETER);
}

}  // namespace orva_family_registry_test
