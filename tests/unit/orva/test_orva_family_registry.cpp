// The port tool's family tables in the module registry: a table without its installer is
// refused and the family keeps its own; the families the registry's list names for the port
// tool have their tables, the others none.
#include <gtest/gtest.h>

#include "family/orva_family.h"

namespace orva_family_registry_test {

ORVA_STATUS InstallNothing(ORVA_DEVICE*) { return ORVA_SUCCESS; }

TEST(OrvaFamilyRegistry, ATableWithoutItsInstallerIsRefusedAndTheFamilyKeepsItsOwn) {
    const ORVA_FAMILY_TABLE* own = _OrvaGetFamilyTable(KOR_MODULE_100G);
    ASSERT_NE(own, nullptr);
    const ORVA_FAMILY_TABLE incomplete = {nullptr};
    EXPECT_EQ(OrvaRegisterFamilyTable(KOR_MODULE_100G, &incomplete), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_OrvaGetFamilyTable(KOR_MODULE_100G), own);

    const ORVA_FAMILY_TABLE complete = {InstallNothing};
    EXPECT_EQ(OrvaRegisterFamilyTable(4, &complete), KOR_INVALID_PARAMETER) << "no module slot";
    ASSERT_EQ(OrvaRegisterFamilyTable(KOR_MODULE_100G, &complete), KOR_SUCCESS);
    EXPECT_EQ(_OrvaGetFamilyTable(KOR_MODULE_100G), &complete);
    ASSERT_EQ(OrvaRegisterFamilyTable(KOR_MODULE_100G, own), KOR_SUCCESS);
}

TEST(OrvaFamilyRegistry, TheServedFamiliesOfTheListHaveTheirTables) {
    EXPECT_EQ(OrvaRegisterAdapterFamilyTables(), KOR_SUCCESS);
    for (KOR_MODULE_ID id : {KOR_MODULE_40G, KOR_MODULE_100G}) {
        const ORVA_FAMILY_TABLE* table = _OrvaGetFamilyTable(id);
        ASSERT_NE(table, nullptr) << id;
        EXPECT_NE(table->InstallFunctions, nullptr) << id;
        EXPECT_EQ(table->InstallFunctions(nullptr), ORVA_INVALID_PARAMETER) << id;
    }
    // The port tool does not serve these families: their devices get no slots.
    EXPECT_EQ(_OrvaGetFamilyTable(KOR_MODULE_GIGABIT), nullptr);
    EXPECT_EQ(_OrvaGetFamilyTable(KOR_MODULE_10G), nullptr);
    EXPECT_EQ(OrvaInitializeKfoFunctions(nullptr), ORVA_INVALID_PARAMETER);
}

}  // namespace orva_family_registry_test
