// Interactive mode: the selection prompt on scripted standard input, the table's column
// breaking, the narrowing by row number and the device status texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "support.h"

#include "messages/vem_messages.h"
#include "devices/vem_device.h"
#include "interactive/interactive_internal.h"
#include "interactive/lumora_interactive.h"

namespace {

using lumora_test::TempDir;

// Replaces standard input by a file holding the script for the life of the object.
class ScriptedInput {
public:
    // Reopening the process-wide stdin means the newest object decides what is read, even while an
    // older one is still in scope, as in the last test of this file.
    explicit ScriptedInput(const std::string& script) {
        path_ = dir_.write("input.txt", script);
        EXPECT_NE(freopen(path_.c_str(), "r", stdin), nullptr);
    }
    // A script read to its end leaves the end-of-file flag set on stdin, so the flag is cleared
    // here. The stream itself stays on the script file until the next freopen.
    ~ScriptedInput() { clearerr(stdin); }

private:
    TempDir dir_;
    std::string path_;
};

TEST(InteractiveSelection, KeywordsMatchWithoutCaseAndEndOfInputSelectsNothing) {
    {
        ScriptedInput input("ALL\n");
        ReadSelection("> ", LumoraReducedSelectionTable);
        EXPECT_TRUE(IsSelected(LumoraReducedSelectionTable, "all"));
        EXPECT_FALSE(IsSelected(LumoraReducedSelectionTable, "x"));
    }
    {
        // Invalid lines are refused until a valid one comes; "u" is not in the reduced table.
        ScriptedInput input("u\n1, 2\n1;2\nX\n");
        ReadSelection("> ", LumoraReducedSelectionTable);
        EXPECT_TRUE(IsSelected(LumoraReducedSelectionTable, "x"));
    }
    {
        ScriptedInput input("");
        ReadSelection("> ", LumoraFullSelectionTable);
        // The table has no stored length; its last row is marked by SELECTION_KIND_END. After end
        // of input even the index list row must be unselected, unlike after an empty line.
        for (const SELECTION_OPTION* row = LumoraFullSelectionTable; row->Kind != SELECTION_KIND_END; row++) {
            EXPECT_EQ(row->Selected, 0) << row->Keyword;
        }
    }
    {
        // A script that never becomes valid ends at end of input instead of looping.
        ScriptedInput input("maybe\nperhaps");
        // The last line has no newline, so this also covers an unterminated line that is refused
        // just before the input ends.
        ReadSelection("> ", LumoraBackupAnswerTable);
        EXPECT_FALSE(IsSelected(LumoraBackupAnswerTable, "yes"));
        EXPECT_FALSE(IsSelected(LumoraBackupAnswerTable, "no"));
    }
}

TEST(InteractiveSelection, IndexListsAreCommaSeparatedDecimalsUpToNineteen) {
    {
        ScriptedInput input("3,12\n");
        ReadSelection("> ", LumoraFullSelectionTable);
        ASSERT_TRUE(IsIndexListSelected(LumoraFullSelectionTable));
        // ASSERT rather than EXPECT, so that the two entries below are read only when the list
        // really holds them. Numbers are kept as typed, in typed order.
        ASSERT_EQ(LumoraSelectionIndices.Count, 2u);
        EXPECT_EQ(LumoraSelectionIndices.Indices[0], 3u);
        EXPECT_EQ(LumoraSelectionIndices.Indices[1], 12u);
    }
    {
        // An empty line is a valid answer: an index list with no entries. The count must fall from
        // the 2 of the block above to 0, because LumoraSelectionIndices is shared by successive
        // calls.
        ScriptedInput input("\n");
        ReadSelection("> ", LumoraFullSelectionTable);
        EXPECT_TRUE(IsIndexListSelected(LumoraFullSelectionTable));
        EXPECT_EQ(LumoraSelectionIndices.Count, 0u);
    }
    std::string nineteen, twenty;
    // A comma follows each number below 19, so nineteen becomes "1,2,...,19" with no trailing
    // comma. The longer list is this one with ",20" appended.
    for (int i = 1; i <= 20; i++) {
        (i <= 19 ? nineteen : twenty) += std::to_string(i) + (i < 19 ? "," : "");
    }
    twenty = nineteen + ",20";
    {
        ScriptedInput input(nineteen + "\n");
        ReadSelection("> ", LumoraFullSelectionTable);
        EXPECT_TRUE(IsIndexListSelected(LumoraFullSelectionTable));
        EXPECT_EQ(LumoraSelectionIndices.Count, 19u);
    }
    {
        // Both lines must be refused, the first for one index too many and the second for the
        // empty item between its commas; then the input ends. The block above left the index list
        // selected, so the call also has to clear that old choice.
        ScriptedInput input(twenty + "\n1,,2\n");
        ReadSelection("> ", LumoraFullSelectionTable);
        EXPECT_FALSE(IsIndexListSelected(LumoraFullSelectionTable));
    }
}

TEST(InteractiveTable, LongTextsBreakAtTheLastBlankWithinTheColumn) {
    struct Case {
        const char* text;
        unsigned width;
        std::vector<std::string> pieces;
    } cases[] = {
        {"short", 14, {"short"}},
        {"Update not available", 14, {"Update not", "available"}},
        {"RECOVERY not available", 14, {"RECOVERY not", "available"}},
        {"abcdefghijklmnopq", 14, {"abcdefghijklmn", "opq"}},
        {"abcdefghijklmn rest", 14, {"abcdefghijklmn", "rest"}},
    };
    // With width 14, "Update not available" offers "Update not ava"; its last blank is at offset
    // 10, giving "Update not", and the blank is dropped before "available". With no blank the text
    // is cut at 14 characters. In "abcdefghijklmn rest" the blank right after the column still
    // counts as a break, so the full 14 characters stay together.
    for (const Case& c : cases) {
        const char* rest = c.text;
        char piece[64];
        std::vector<std::string> got;
        // Each call moves rest past the piece it returned, and the loop ends when no text is left.
        // The buffer must hold the width plus the terminator.
        while (_LumoraNextPiece(&rest, c.width, piece)) {
            got.push_back(piece);
        }
        EXPECT_EQ(got, c.pieces) << c.text;
    }
}

// Three selected normal-mode devices, each with an NVM update required but no image path. The
// unique_ptrs own the records and the list only refers to them.
struct ThreeDevices {
    std::unique_ptr<VEM_DEVICE> records[3];
    VEM_LIST list;
    ThreeDevices() {
        VemListInitialize(&list);
        for (auto& record : records) {
            record = std::make_unique<VEM_DEVICE>();
            *record = VEM_DEVICE{};
            record->State = VEM_STATE_SELECTED | VEM_STATE_INITIALIZED | VEM_STATE_IN_CONFIG | VEM_STATE_NORMAL_MODE;
            record->NvmModule.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
            VemListAddItem(&list, record.get());
        }
    }
    // The destructor body runs before the members are destroyed, so the list is emptied while the
    // records it refers to still exist.
    ~ThreeDevices() { VemListRemoveAllItems(&list); }
};

TEST(InteractiveFilter, RowsKeepTheirDevicesAndDeselectTheOthers) {
    ThreeDevices devices;
    // Gives the device that will be dropped one module waiting for an update and one already
    // skipped, so deselection is checked on both.
    devices.records[1]->EepromModule.ModuleState = {VEM_MODULE_SKIPPED, VEM_SKIP_ROLLBACK_BLOCKED, 0};
    // Positions count from 0, whereas rows typed at the prompt count from 1. The descending order
    // shows that the positions need not be sorted.
    uint32_t positions[] = {2, 0};
    ASSERT_EQ(FilterDevicesByIndex(&devices.list, positions, 2), 0u);
    EXPECT_NE(devices.records[0]->State & VEM_STATE_SELECTED, 0u);
    EXPECT_NE(devices.records[2]->State & VEM_STATE_SELECTED, 0u);
    const VEM_DEVICE& dropped = *devices.records[1];
    EXPECT_EQ(dropped.State & VEM_STATE_SELECTED, 0u);
    EXPECT_EQ(dropped.NvmModule.ModuleState.State, VEM_MODULE_SKIPPED);
    EXPECT_EQ(dropped.NvmModule.ModuleState.Reason, VEM_SKIP_DESELECTED);
    EXPECT_EQ(dropped.EepromModule.ModuleState.Reason, 18u);

    // Three devices have positions 0 to 2, so 3 is the first invalid one.
    uint32_t pastTheEnd[] = {3};
    EXPECT_EQ(FilterDevicesByIndex(&devices.list, pastTheEnd, 1), VEM_STATUS_BAD_PARAMETER);
}

TEST(InteractiveFilter, ModeActionsAndModeCheck) {
    ThreeDevices devices;
    // The normal-mode bit is cleared before the recovery bit is set, so the device is in one mode
    // only.
    devices.records[0]->State = (devices.records[0]->State & ~VEM_STATE_NORMAL_MODE) | VEM_STATE_RECOVERY_MODE;
    uint8_t recovery = 0, update = 0;
    ASSERT_EQ(CheckDevicesModeInList(&devices.list, &recovery, &update), 0u);
    EXPECT_EQ(recovery, 1);
    EXPECT_EQ(update, 1);
    ASSERT_EQ(_VemDetermineUpdateInInteractiveMode(&devices.list, LUMORA_ACTION_RECOVER), 0u);
    EXPECT_NE(devices.records[0]->State & VEM_STATE_SELECTED, 0u);
    EXPECT_EQ(devices.records[1]->State & VEM_STATE_SELECTED, 0u);
    // The two normal-mode devices are still on the list but deselected, so they no longer count.
    // The update flag still holds 1 from the first call and must be written back to 0.
    ASSERT_EQ(CheckDevicesModeInList(&devices.list, &recovery, &update), 0u);
    EXPECT_EQ(recovery, 1);
    EXPECT_EQ(update, 0);
}

TEST(InteractiveStatus, InitializedDeviceStatusFollowsTheModuleStates) {
    struct Case {
        const char* name;
        bool recovery;
        // The initializers give State, Reason and a third value. With State 5 the third value
        // decides the outcome: 0 is success, 6 or 1 a failure.
        VEM_MODULE_STATE nvm, eeprom;
        uint8_t pending;
        uint32_t expected;
    } cases[] = {
        {"rollback blocked", false, {3, 17, 0}, {}, 0, VEM_DEVICE_STATUS_SREV_MISMATCH_FAIL},
        {"nvm update needs an image", false, {2, 0, 0}, {}, 0, VEM_DEVICE_STATUS_UPDATE_NOT_AVAILABLE},
        {"eeprom update", false, {}, {2, 0, 0}, 0, VEM_DEVICE_STATUS_UPDATE_AVAILABLE},
        {"done", false, {5, 0, 0}, {}, 0, VEM_DEVICE_STATUS_UPDATE_SUCCESS},
        {"done, failed", false, {5, 0, 6}, {}, 0, VEM_DEVICE_STATUS_UPDATE_FAIL},
        {"same version", false, {3, 2, 0}, {}, 0, VEM_DEVICE_STATUS_UP_TO_DATE},
        {"same version, pending", false, {3, 2, 0}, {}, 1, VEM_DEVICE_STATUS_PENDING_REBOOT},
        {"deselected", false, {3, 7, 0}, {}, 0, VEM_DEVICE_STATUS_UPDATE_SKIP},
        {"recovery done", true, {5, 0, 0}, {}, 0, VEM_DEVICE_STATUS_RECOVERY_SUCCESS},
        {"recovery failed", true, {5, 0, 1}, {}, 0, VEM_DEVICE_STATUS_RECOVERY_FAIL},
        {"recovery deselected", true, {}, {3, 7, 0}, 0, VEM_DEVICE_STATUS_RECOVERY_SKIP},
        {"recovery nothing", true, {}, {}, 0, VEM_DEVICE_STATUS_RECOVERY_NOT_AVAILABLE},
    };
    for (const Case& c : cases) {
        auto device = std::make_unique<VEM_DEVICE>();
        *device = VEM_DEVICE{};
        device->State = c.recovery ? VEM_STATE_RECOVERY_MODE : VEM_STATE_NORMAL_MODE;
        device->NvmModule.ModuleState = c.nvm;
        device->EepromModule.ModuleState = c.eeprom;
        // The pending flag sits on the EEPROM module while the NVM module carries the state {3, 2,
        // 0}; it alone turns "up to date" into "pending reboot".
        device->EepromModule.PendingUpdate = c.pending;
        EXPECT_STREQ(GetInitializedDeviceStatus(device.get()), VemGetMessage(VEM_MESSAGES_STATUSES, c.expected))
            << c.name;
    }
    auto device = std::make_unique<VEM_DEVICE>();
    *device = VEM_DEVICE{};
    device->NvmModule.ModuleState = {VEM_MODULE_UPDATE_REQUIRED, 0, 0};
    // The same NVM state without an image path gave "not available" in the table above. The path
    // alone makes the difference, as the test creates no such file. No mode bit is set here, and
    // the device is still reported with an update text.
    snprintf(device->NvmModule.ImagePath, sizeof(device->NvmModule.ImagePath), "image.bin");
    EXPECT_STREQ(GetInitializedDeviceStatus(device.get()), "Update available");
    EXPECT_STREQ(GetDeviceStatus(device.get()), "Not found");  // no current function
}

TEST(InteractiveMode, EndOfInputAtTheOptionsPromptUpdatesNothing) {
    ThreeDevices devices;
    auto node = std::make_unique<BRUN_ADAPTER_NODE>();
    *node = BRUN_ADAPTER_NODE{};
    VEM_FUNCTION functions[3] = {};
    for (int i = 0; i < 3; i++) {
        auto& record = devices.records[i];
        functions[i].Node = node.get();
        functions[i].Device = record.get();
        functions[i].State = VEM_STATE_SELECTED | VEM_STATE_INITIALIZED | VEM_STATE_IN_CONFIG;
        record->CurrentFunction = &functions[i];
        // The NVM update from ThreeDevices has no image and so offers nothing; the EEPROM update
        // is what makes the row selectable.
        record->EepromModule.ModuleState = {VEM_MODULE_UPDATE_REQUIRED, 0, 0};
    }
    // Every row offers an update, so the dialogue prompts; the script ends at once.
    ScriptedInput input("");
    EXPECT_EQ(InteractiveMode(&devices.list), VEM_SUCCESS);
    {
        // A row that cannot be chosen is refused, then "exit" leaves: still nothing updated.
        devices.records[1]->EepromModule.ModuleState = {VEM_MODULE_NONE, 0, 0};
        // Row 2 is well-formed input, but its device now has only the NVM update without an image.
        // The refusal must lead to another prompt, which reads the "x".
        ScriptedInput script("2\nx\n");
        EXPECT_EQ(InteractiveMode(&devices.list), VEM_SUCCESS);
        // Restored so that the loop below can expect the same state of all three devices.
        devices.records[1]->EepromModule.ModuleState = {VEM_MODULE_UPDATE_REQUIRED, 0, 0};
    }
    // Leaving the dialogue must not deselect anything either, not even after the refused choice of
    // row 2.
    for (auto& record : devices.records) {
        EXPECT_EQ(record->EepromModule.ModuleState.State, VEM_MODULE_UPDATE_REQUIRED);
        EXPECT_NE(record->State & VEM_STATE_SELECTED, 0u);
    }
}

}  // namespace
