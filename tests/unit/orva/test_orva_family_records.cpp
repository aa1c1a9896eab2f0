// The port tool's family tables: the lookup by module and by option kind, the validity
// question the views ask, the option record a device holds, found by its kind, and the
// release of each family's option data.
#include <gtest/gtest.h>

#include <cstring>

#include "families/selk/orva_selk.h"
#include "families/vexa/orva_vexa.h"
#include "family/orva_family.h"
#include "kor_os.h"

namespace {

TEST(OrvaFamilyRecords, OnlyTheServedFamiliesHaveARecord) {
    const struct {
        KOR_MODULE_ID module;
        bool served;
    } cases[] = {{0, false}, {3, false}, {5, true}, {7, true}, {9, false}};
    for (const auto& c : cases) {
        const ORVA_FAMILY_TABLE* family = _OrvaGetFamilyTable(c.module);
        EXPECT_EQ(family != nullptr, c.served) << c.module;
        if (family != nullptr) {
            EXPECT_NE(family->InstallFunctions, nullptr);
            EXPECT_EQ(OrvaGetFamilyOfOptionsKind(family->OptionsKind), family) << "one kind of option data a family";
        }
    }
    EXPECT_EQ(OrvaGetFamilyOfOptionsKind(ORVA_OPTIONS_NONE), nullptr);
    EXPECT_NE(_OrvaGetFamilyTable(5)->OptionsKind, _OrvaGetFamilyTable(7)->OptionsKind);
}

TEST(OrvaFamilyRecords, TheActiveOptionIsUnusableOnlyWhereTheFamilySaysSo) {
    ORVA_DEVICE device = {};
    EXPECT_TRUE(OrvaIsActiveOptionValid(nullptr));
    EXPECT_TRUE(OrvaIsActiveOptionValid(&device)) << "no option data";
    ASSERT_NE(OrvaTakeDeviceOptions(&device, ORVA_OPTIONS_SELK, sizeof(ORVA_SELK_OPTIONS)), nullptr);
    EXPECT_TRUE(OrvaIsActiveOptionValid(&device)) << "the 40-gigabit family has no such test";
    auto* vexa = (ORVA_VEXA_OPTIONS*)OrvaTakeDeviceOptions(&device, ORVA_OPTIONS_VEXA, sizeof(ORVA_VEXA_OPTIONS));
    ASSERT_NE(vexa, nullptr);
    EXPECT_FALSE(OrvaIsActiveOptionValid(&device)) << "100-gigabit option data without its options";
    ORVA_PORT_OPTION option = {};
    vexa->Options = &option;
    vexa->OptionCount = 1;
    EXPECT_TRUE(OrvaIsActiveOptionValid(&device));
    option.Invalid = 1;
    EXPECT_FALSE(OrvaIsActiveOptionValid(&device));
    vexa->Options = nullptr;  // the test's own option
    vexa->OptionCount = 0;
    OrvaReleaseDeviceOptions(&device);
}

TEST(OrvaFamilyRecords, AnOptionRecordIsFoundByItsKindOnly) {
    ORVA_DEVICE device = {};
    EXPECT_EQ(OrvaTakeDeviceOptions(nullptr, ORVA_OPTIONS_SELK, sizeof(ORVA_SELK_OPTIONS)), nullptr);
    EXPECT_EQ(OrvaGetDeviceOptions(nullptr, ORVA_OPTIONS_SELK), nullptr);
    EXPECT_EQ(OrvaGetDeviceOptions(&device, ORVA_OPTIONS_NONE), nullptr) << "no option data";
    auto* selk = (ORVA_SELK_OPTIONS*)OrvaTakeDeviceOptions(&device, ORVA_OPTIONS_SELK, sizeof(ORVA_SELK_OPTIONS));
    ASSERT_NE(selk, nullptr);
    EXPECT_EQ(device.OptionsKind, ORVA_OPTIONS_SELK);
    EXPECT_EQ(selk->Options, nullptr) << "a record starts zeroed";
    EXPECT_EQ(selk->OptionCount, 0u);
    EXPECT_EQ(_OrvaSelkOptions(&device), selk);
    EXPECT_EQ(_OrvaVexaOptions(&device), nullptr) << "another family's kind";
    EXPECT_EQ(OrvaGetDeviceOptions(&device, ORVA_OPTIONS_NONE), nullptr);
    OrvaReleaseDeviceOptions(&device);
    EXPECT_EQ(_OrvaSelkOptions(&device), nullptr);
}

TEST(OrvaFamilyRecords, TheReleaseFreesWhatTheFamilysReaderLeft) {
#if defined(KOR_TRACK_ALLOCATIONS)
    const int64_t before = KorGetOutstandingAllocations();
#endif
    ORVA_DEVICE device = {};
    auto* selk = (ORVA_SELK_OPTIONS*)OrvaTakeDeviceOptions(&device, ORVA_OPTIONS_SELK, sizeof(ORVA_SELK_OPTIONS));
    ASSERT_NE(selk, nullptr);
    selk->OptionCount = 2;
    selk->Options = (ORVA_LINK_MODE*)KOR_ALLOCATE(2 * sizeof(ORVA_LINK_MODE));
    ASSERT_NE(selk->Options, nullptr);
    for (uint32_t i = 0; i < 2; ++i) {
        selk->Options[i] = {};
        selk->Options[i].Name = (char*)KOR_ALLOCATE(8);
    }
    OrvaReleaseDeviceOptions(&device);
    EXPECT_EQ(device.OptionsKind, ORVA_OPTIONS_NONE);
    EXPECT_EQ(device.Options, nullptr);
#if defined(KOR_TRACK_ALLOCATIONS)
    EXPECT_EQ(KorGetOutstandingAllocations(), before) << "the record, the link modes and their names are freed";
#endif

    auto* vexa = (ORVA_VEXA_OPTIONS*)OrvaTakeDeviceOptions(&device, ORVA_OPTIONS_VEXA, sizeof(ORVA_VEXA_OPTIONS));
    ASSERT_NE(vexa, nullptr);
    vexa->OptionCount = 3;
    vexa->Options = (ORVA_PORT_OPTION*)KOR_ALLOCATE(3 * sizeof(ORVA_PORT_OPTION));
    // A second record replaces the first: the first is released with what it owns.
    vexa = (ORVA_VEXA_OPTIONS*)OrvaTakeDeviceOptions(&device, ORVA_OPTIONS_VEXA, sizeof(ORVA_VEXA_OPTIONS));
    ASSERT_NE(vexa, nullptr);
    EXPECT_EQ(vexa->Options, nullptr);
    vexa->OptionCount = 1;
    vexa->Options = (ORVA_PORT_OPTION*)KOR_ALLOCATE(sizeof(ORVA_PORT_OPTION));
    OrvaReleaseDeviceOptions(&device);
    EXPECT_EQ(device.OptionsKind, ORVA_OPTIONS_NONE);
    EXPECT_EQ(device.Options, nullptr);
#if defined(KOR_TRACK_ALLOCATIONS)
    EXPECT_EQ(KorGetOutstandingAllocations(), before);
#endif
}

}  // namespace
