// The update decision of a module with five-part versions (PHY NVM, ID EEPROM): one table
// over the rules, and what the decision stores in the record.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/vem_options.h"
#include "steps/vem_module_action.h"

namespace {

// One row of the table: the inputs of the decision, then the state and reason expected from it.
struct ActionCase {
    const char* name;
    const char* path;
    bool skip;
    bool downgrade;
    // Replaces the global option flags for the row, so flags of an earlier row do not add up.
    uint32_t options;
    VEM_PHY_VERSION device;
    VEM_PHY_VERSION image;
    uint32_t state;
    uint32_t reason;
};

// The device's version in every row. An image of 1.2.3.4.6 is newer by its last part alone.
constexpr VEM_PHY_VERSION kBase = {{1, 2, 3, 4, 5}};

// In state and reason 3, 4 stands for skipped and not requested. For the image 1.2.3.3.9 the
// fourth part decides, 3 against 4, and the 9 is not looked at; allowing the downgrade changes the
// state from 3 to 2 but keeps reason 3. Equal versions always give reason 2, and -f outweighs -sv.
const ActionCase kCases[] = {
    {"skip flag wins over a newer image", "/img.bin", true, false, 0, kBase, {{9, 0, 0, 0, 0}}, 3, 4},
    {"empty path", "", false, true, 0, kBase, {{9, 0, 0, 0, 0}}, 3, 4},
    {"no path", nullptr, false, false, 0, kBase, kBase, 3, 4},
    {"newer in the last part", "/img.bin", false, false, 0, kBase, {{1, 2, 3, 4, 6}}, 2, 0},
    // The first differing part decides, whatever the later parts hold.
    {"newer first part, older later", "/img.bin", false, false, 0, kBase, {{2, 0, 0, 0, 0}}, 2, 0},
    {"older first part, newer later", "/img.bin", false, false, 0, kBase, {{0, 9, 9, 9, 9}}, 3, 3},
    {"older without downgrade", "/img.bin", false, false, 0, kBase, {{1, 2, 3, 4, 4}}, 3, 3},
    {"older with downgrade", "/img.bin", false, true, 0, kBase, {{1, 2, 3, 3, 9}}, 2, 3},
    {"equal with -f", "/img.bin", false, false, VEM_OPTION_SKIP_BINARY_COMPARE, kBase, kBase, 2, 2},
    {"equal with -f and -sv", "/img.bin", false, false, VEM_OPTION_SKIP_BINARY_COMPARE | VEM_OPTION_SKIP_VERIFICATION,
     kBase, kBase, 2, 2},
    {"equal with -sv", "/img.bin", false, false, VEM_OPTION_SKIP_VERIFICATION, kBase, kBase, 3, 2},
    {"equal, contents to compare", "/img.bin", false, true, 0, kBase, kBase, 1, 2},
};

// The rules read the global VemOptionFlags, so the fixture saves them and puts them back after
// each test.
class ModuleUpdateAction : public ::testing::Test {
protected:
    void SetUp() override { saved_ = VemOptionFlags; }
    void TearDown() override { VemOptionFlags = saved_; }
    uint32_t saved_ = 0;
};

TEST_F(ModuleUpdateAction, TableOfRules) {
    for (const ActionCase& c : kCases) {
        SCOPED_TRACE(c.name);
        VemOptionFlags = c.options;
        // The input takes downgrade before skip, the other way round from the table row.
        const VEM_MODULE_ACTION_INPUT input = {c.path, c.downgrade, c.skip, c.device, c.image};
        EXPECT_EQ(_VemDetermineModuleUpdateActionFor(&input), VemMakeStateAndReason(c.state, c.reason));
    }
}

TEST_F(ModuleUpdateAction, NoRecordIsNothingToConsider) {
    EXPECT_EQ(_VemDetermineModuleUpdateActionFor(nullptr), 0u);
    // The cast chooses the overload, since a bare nullptr would fit more than one record type.
    EXPECT_EQ(_VemDetermineModuleUpdateAction(static_cast<VEM_MODULE_RECORD*>(nullptr)), 0u);
    EXPECT_EQ(_VemDetermineModuleUpdateAction(static_cast<VEM_PHY*>(nullptr), false), 0u);
}

// The not-requested outcome lands in the record; the others are left for the caller.
TEST_F(ModuleUpdateAction, RecordsKeepOnlyTheNotRequestedOutcome) {
    VemOptionFlags = 0;
    auto record = std::make_unique<VEM_MODULE_RECORD>();
    // Zeroing also sets the device's version to 0.0.0.0.0 and leaves downgrade off, so any version
    // above zero counts as newer below.
    memset(record.get(), 0, sizeof(*record));
    record->ModuleState = {VEM_MODULE_UPDATE_REQUIRED, 0, 7};
    record->Skip = 1;
    strcpy(record->ImagePath, "/id.bin");
    EXPECT_EQ(_VemDetermineModuleUpdateAction(record.get()), VemMakeStateAndReason(3, 4));
    EXPECT_EQ(record->ModuleState.State, 3u);
    EXPECT_EQ(record->ModuleState.Reason, 4u);
    EXPECT_EQ(record->ModuleState.Result, 7u);  // the result word is not the decision's

    record->Skip = 0;
    // Cleared so that a state stored by the next call would show.
    record->ModuleState = {VEM_MODULE_NONE, 0, 0};
    record->Version = {{1, 0, 0, 0, 0}};
    EXPECT_EQ(_VemDetermineModuleUpdateAction(record.get()), VemMakeStateAndReason(2, 0));
    EXPECT_EQ(record->ModuleState.State, VEM_MODULE_NONE);

    // A PHY record takes its skip flag from the device (SKIP PHY).
    auto phy = std::make_unique<VEM_PHY>();
    memset(phy.get(), 0, sizeof(*phy));
    strcpy(phy->ImagePath, "/phy.bin");
    phy->Version = {{0, 0, 0, 0, 1}};
    EXPECT_EQ(_VemDetermineModuleUpdateAction(phy.get(), false), VemMakeStateAndReason(2, 0));
    EXPECT_EQ(phy->ModuleState.State, VEM_MODULE_NONE);
    // The same newer image as before: the flag alone turns the update into a skip, and this time
    // the record is changed.
    EXPECT_EQ(_VemDetermineModuleUpdateAction(phy.get(), true), VemMakeStateAndReason(3, 4));
    EXPECT_EQ(phy->ModuleState.State, VEM_MODULE_SKIPPED);
    EXPECT_EQ(phy->ModuleState.Reason, VEM_SKIP_NOT_REQUESTED);
}

}  // namespace
