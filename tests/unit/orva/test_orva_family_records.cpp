// The port tool's family tables: the lookup by module and by option kind, the validity
// question the views ask, and the release of each family's option data.
#include <gtest/gtest.h>

#include <cstring>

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
    device.OptionsKind = ORVA_OPTIONS_SELK;
    EXPECT_TRUE(OrvaIsActiveOptionValid(&device)) << "the 40-gigabit family has no such test";
    device.OptionsKind = ORVA_OPTIONS_VEXA;
    EXPECT_FALSE(OrvaIsActiveOptionValid(&device)) << "100-gigabit option data without its options";
    ORVA_PORT_OPTION option = {};
    device.Options.Vexa.Options = &option;
    device.Options.Vexa.OptionCount = 1;
    EXPECT_TRUE(OrvaIsActiveOptionValid(&device));
    option.Invalid = 1;
    EXPECT_FALSE(OrvaIsActiveOptionValid(&device));
}

TEST(OrvaFamilyRecords, TheReleaseFreesWhatTheFamilysReaderLeft) {
#if defined(KOR_TRACK_ALLOCATIONS)
    const int64_t before = KorGetOutstandingAllocations();
#endif
    ORVA_DEVICE device = {};
    device.OptionsKind = ORVA_OPTIONS_SELK;
    device.Options.Selk.OptionCount = 2;
    device.Options.Selk.Options = (ORVA_LINK_MODE*)KOR_ALLOCATE(2 * sizeof(ORVA_LINK_MODE));
    ASSERT_NE(device.Options.Selk.Options, nullptr);
    for (uint32_t i = 0; i < 2; ++i) {
        device.Options.Selk.Options[i] = {};
        device.Options.Selk.Options[i].Name = (char*)KOR_ALLOCATE(8);
    }
    OrvaReleaseDeviceOptions(&device);
    EXPECT_EQ(device.OptionsKind, ORVA_OPTIONS_NONE);
    EXPECT_EQ(device.Options.Selk.Options, nullptr);
#if defined(KOR_TRACK_ALLOCATIONS)
    EXPECT_EQ(KorGetOutstandingAllocations(), before) << "the link modes and their names are freed";
#endif

    device.OptionsKind = ORVA_OPTIONS_VEXA;
    device.Options.Vexa.OptionCount = 3;
    device.Options.Vexa.Options = (ORVA_PORT_OPTION*)KOR_ALLOCATE(3 * sizeof(ORVA_PORT_OPTION));
    OrvaReleaseDeviceOptions(&device);
    EXPECT_EQ(device.Options.Vexa.Options, nullptr);
    EXPECT_EQ(device.Options.Vexa.OptionCount, 0u);
#if defined(KOR_TRACK_ALLOCATIONS)
    EXPECT_EQ(KorGetOutstandingAllocations(), before);
#endif
}

}  // namespace
