// The fold of internal codes, the conversion of the run's code into the exit code and the
// closing message, over small device lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/vem_exit_code.h"

namespace {

VEM_DEVICE_OUTCOME Device(uint32_t bus = 1) {
    VEM_DEVICE_OUTCOME d = {};
    d.Bus = bus;
    return d;
}

// Sets one module's state and result.
VEM_DEVICE_OUTCOME& With(VEM_DEVICE_OUTCOME& d, uint32_t mask, uint32_t state, uint32_t result = 0) {
    VEM_MODULE_STATE* m = VemOutcomeModule(&d, mask);
    m->State = state;
    m->Result = result;
    return d;
}

VEM_DEVICE_OUTCOME Updated(uint32_t actions, uint32_t bus = 1) {
    VEM_DEVICE_OUTCOME d = Device(bus);
    With(d, VEM_MODULE_MASK_NVM, VEM_MODULE_DONE);
    d.RequiredActions = actions;
    return d;
}

// A device list that refers to the caller's records.
class Devices {
public:
    explicit Devices(std::vector<VEM_DEVICE_OUTCOME> records) : records_(std::move(records)) {
        VemListInitialize(&list_);
        for (VEM_DEVICE_OUTCOME& r : records_) {
            VemListAddItem(&list_, &r);
        }
    }
    ~Devices() { VemListRemoveAllItems(&list_); }
    const VEM_LIST* list() const { return &list_; }

private:
    std::vector<VEM_DEVICE_OUTCOME> records_;
    VEM_LIST list_;
};

std::string ExitMessage(const Devices& devices) {
    char buffer[512] = {};
    EXPECT_EQ(GetExitMessage(devices.list(), buffer, sizeof(buffer)), 0u);
    return buffer;
}

TEST(ReturnCodes, FoldKeepsExitCodesAndReplacesInternalOnes) {
    struct {
        VEM_STATUS code, fallback, folded, foldedSecondOem;
    } cases[] = {
        {0, 1, 0, 0},    {99, 1, 99, 99},  {100, 6, 6, 6}, {150, 3, 3, 3},
        {19, 19, 19, 0}, {120, 19, 19, 0}, {5, 19, 5, 5},  {0xFFFFFFFF, 44, 44, 44},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VemFilterReturnCode(c.code, c.fallback), c.folded) << c.code;
        EXPECT_EQ(FilterReturnCodeCustom3(c.code, c.fallback), c.foldedSecondOem) << c.code;
    }
}

TEST(ReturnCodes, ConversionOfTheRunsCode) {
    VEM_DEVICE_OUTCOME nextRun = Updated(0);
    nextRun.UpdateAvailable = 1;
    VEM_DEVICE_OUTCOME pending = Device();
    With(pending, VEM_MODULE_MASK_NVM, VEM_MODULE_UPDATE_REQUIRED);
    pending.ImageNamedMask = VEM_MODULE_MASK_NVM;
    VEM_DEVICE_OUTCOME pendingWithoutImage = Device();
    With(pendingWithoutImage, VEM_MODULE_MASK_OROM, VEM_MODULE_UPDATE_REQUIRED);
    VEM_DEVICE_OUTCOME pendingPhy = Device();  // PHY NVM and minimum security revision need no image
    With(pendingPhy, VEM_MODULE_MASK_PHY_NVM, VEM_MODULE_UPDATE_REQUIRED);
    VEM_DEVICE_OUTCOME pendingSrev = Device();
    With(pendingSrev, VEM_MODULE_MASK_MIN_SREV, VEM_MODULE_UPDATE_REQUIRED);
    VEM_DEVICE_OUTCOME failedButAvailable = Updated(0);
    With(failedButAvailable, VEM_MODULE_MASK_OROM, VEM_MODULE_DONE, 6);
    failedButAvailable.UpdateAvailable = 1;
    VEM_DEVICE_OUTCOME activationOnly = Device();  // activation is not counted as written
    With(activationOnly, VEM_MODULE_MASK_ACTIVATION, VEM_MODULE_DONE);
    activationOnly.UpdateAvailable = 1;

    struct {
        const char* what;
        std::vector<VEM_DEVICE_OUTCOME> devices;
        VEM_STATUS code, generic, oem;
    } cases[] = {
        {"nothing to do", {Device()}, 0, 0, 0},
        {"empty list", {}, 0, 0, 0},
        {"updated, further staged update", {Device(), nextRun}, 0, 50, 50},
        {"inventory, update available", {pending}, 0, 51, 0},
        {"no image named", {pendingWithoutImage}, 0, 0, 0},
        {"PHY update available", {pendingPhy}, 0, 51, 0},
        {"security revision available", {pendingSrev}, 0, 51, 0},
        {"a further run wins over an available update", {pending, nextRun}, 0, 50, 50},
        {"a failed module stops the further run", {failedButAvailable}, 0, 0, 0},
        {"activation only", {activationOnly}, 0, 0, 0},
        {"failed run keeps its code", {pending, nextRun}, 6, 6, 6},
        {"no devices", {pending}, 19, 19, 0},
    };
    for (const auto& c : cases) {
        Devices devices(c.devices);
        EXPECT_EQ(ConvertReturnCodeGeneric(devices.list(), c.code), c.generic) << c.what;
        EXPECT_EQ(ConvertReturnCodeCustom1(devices.list(), c.code), c.oem) << c.what;
        EXPECT_EQ(ConvertReturnCodeCustom3(devices.list(), c.code), c.oem) << c.what;
    }
    EXPECT_EQ(ConvertReturnCodeGeneric(nullptr, 0), 101u);
    EXPECT_EQ(ConvertReturnCodeCustom1(nullptr, 5), 101u);
}

TEST(ReturnCodes, ModulesUpdatedNeedsOneWrittenAndNoneFailed) {
    VEM_DEVICE_OUTCOME d = Device();
    EXPECT_FALSE(_VemAreModulesUpdated(&d, 0x3F7));
    With(d, VEM_MODULE_MASK_EEPROM, VEM_MODULE_SKIPPED);
    EXPECT_FALSE(_VemAreModulesUpdated(&d, 0x3F7));
    With(d, VEM_MODULE_MASK_NETLIST, VEM_MODULE_DONE);
    EXPECT_TRUE(_VemAreModulesUpdated(&d, 0x3F7));
    EXPECT_FALSE(_VemAreModulesUpdated(&d, VEM_MODULE_MASK_NVM));  // outside the mask
    With(d, VEM_MODULE_MASK_ID_EEPROM, VEM_MODULE_DONE, 6);        // a later module failed
    EXPECT_FALSE(_VemAreModulesUpdated(&d, 0x3F7));
    EXPECT_TRUE(_VemAreModulesUpdated(&d, 0x63));
    EXPECT_FALSE(_VemAreModulesUpdated(nullptr, 0x3F7));
}

TEST(ReturnCodes, RequiredActionTextFollowsTheHighestActionBit) {
    struct {
        uint32_t actions;
        const char* text;
    } cases[] = {
        {0x20, "power cycle"},
        {0x3C, "power cycle"},
        {0x10, "double reboot"},
        {0x18, "double reboot"},
        {0x8, "reboot"},
        {0x4, "BMC reset"},
        {0x3, ""},
        {0x40, ""},
        {0, ""},
    };
    for (const auto& c : cases) {
        Devices devices({Updated(c.actions)});
        EXPECT_STREQ(_VemGetRequiredActionText(devices.list()), c.text) << c.actions;
    }
    EXPECT_STREQ(_VemGetRequiredActionText(nullptr), "");
    Devices empty({});
    EXPECT_STREQ(_VemGetRequiredActionText(empty.list()), "");
}

TEST(ReturnCodes, ClosingMessageNamesTheStrongestResetOfTheUpdatedDevices) {
    VEM_DEVICE_OUTCOME failed = Updated(VEM_ACTION_POWER_CYCLE, 2);
    With(failed, VEM_MODULE_MASK_EEPROM, VEM_MODULE_DONE, 6);
    VEM_DEVICE_OUTCOME oromOnly = Device(3);
    With(oromOnly, VEM_MODULE_MASK_OROM, VEM_MODULE_DONE);
    oromOnly.RequiredActions = VEM_ACTION_POWER_CYCLE;
    VEM_DEVICE_OUTCOME phyOnly = Device(4);
    With(phyOnly, VEM_MODULE_MASK_PHY_NVM, VEM_MODULE_DONE);
    phyOnly.RequiredActions = VEM_ACTION_POWER_CYCLE;
    VEM_DEVICE_OUTCOME notUpdated = Device(5);
    notUpdated.RequiredActions = VEM_ACTION_POWER_CYCLE;
    VEM_DEVICE_OUTCOME delayed = Updated(VEM_ACTION_DELAYED_REBOOT | VEM_ACTION_PHY_RESET, 6);

    const std::string powerCycle = "A power cycle is required to complete the update process.\n";
    const std::string reboot = "A reboot is required to complete the update process.\n";
    EXPECT_EQ(ExitMessage(Devices({Updated(VEM_ACTION_REBOOT), Updated(VEM_ACTION_POWER_CYCLE, 2)})), powerCycle);
    EXPECT_EQ(ExitMessage(Devices({Updated(VEM_ACTION_POWER_CYCLE, 2), Updated(VEM_ACTION_REBOOT)})), powerCycle);
    EXPECT_EQ(ExitMessage(Devices({failed, Updated(VEM_ACTION_REBOOT)})), reboot);
    EXPECT_EQ(ExitMessage(Devices({oromOnly, phyOnly, notUpdated})), "");
    // An action without a text of its own does not hide another device's power cycle.
    EXPECT_EQ(ExitMessage(Devices({delayed, Updated(VEM_ACTION_POWER_CYCLE, 7)})), powerCycle);
    EXPECT_EQ(ExitMessage(Devices({Updated(VEM_ACTION_BMC_RESET)})),
              "A BMC reset is required to complete the update process.\n");

    VEM_DEVICE_OUTCOME again = Updated(VEM_ACTION_DOUBLE_REBOOT, 8);
    again.UpdateAvailable = 1;
    EXPECT_EQ(ExitMessage(Devices({Updated(VEM_ACTION_REBOOT), again})),
              "Please double reboot your system now and run the Lumora utility again to complete the update. "
              "Failure to do so will result in an incomplete NVM update.\n");
}

TEST(ReturnCodes, ClosingMessageArgumentsAndBuffer) {
    Devices none({Device()});
    char buffer[16];
    memset(buffer, 'X', sizeof(buffer));
    EXPECT_EQ(GetExitMessage(none.list(), buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string(sizeof(buffer), 'X'));  // untouched

    Devices reboot({Updated(VEM_ACTION_REBOOT)});
    EXPECT_EQ(GetExitMessage(nullptr, buffer, sizeof(buffer)), 101u);
    EXPECT_EQ(GetExitMessage(reboot.list(), nullptr, sizeof(buffer)), 101u);
    EXPECT_EQ(GetExitMessage(reboot.list(), buffer, 0), 101u);
    // A short buffer gets the message cut and terminated inside it.
    char small[8];
    memset(small, 'X', sizeof(small));
    EXPECT_EQ(GetExitMessage(reboot.list(), small, sizeof(small)), 0u);
    EXPECT_STREQ(small, "A reboo");
}

TEST(ReturnCodes, AvailabilityFlagsAndArguments) {
    uint8_t flag = 7;
    EXPECT_EQ(VemIsNextUpdateAvailable(nullptr, &flag), 101u);
    EXPECT_EQ(VemNextUpdateAvailable(nullptr, &flag), 101u);
    Devices devices({Device()});
    EXPECT_EQ(VemIsNextUpdateAvailable(devices.list(), nullptr), 101u);
    EXPECT_EQ(VemIsNextUpdateAvailable(devices.list(), &flag), 0u);
    EXPECT_EQ(flag, 0);
    VEM_DEVICE_OUTCOME pending = Device();
    With(pending, VEM_MODULE_MASK_RO, VEM_MODULE_UPDATE_REQUIRED);
    pending.ImageNamedMask = VEM_MODULE_MASK_RO;
    Devices one({Device(), pending});
    EXPECT_EQ(VemNextUpdateAvailable(one.list(), &flag), 0u);
    EXPECT_EQ(flag, 1);
}

// A device record of another layout, read through a reader of its own.
struct OtherRecord {
    uint32_t nvmState;
    uint32_t actions;
};

bool ReadOther(const void* data, VEM_DEVICE_OUTCOME* outcome) {
    const OtherRecord* r = (const OtherRecord*)data;
    if (r->nvmState == 0xFFFF) {
        return false;  // an unreadable record counts for nothing
    }
    *outcome = {};
    VemOutcomeModule(outcome, VEM_MODULE_MASK_NVM)->State = r->nvmState;
    outcome->RequiredActions = r->actions;
    return true;
}

TEST(ReturnCodes, DeviceRecordsAreReadThroughTheReader) {
    OtherRecord records[] = {{0xFFFF, VEM_ACTION_POWER_CYCLE}, {VEM_MODULE_DONE, VEM_ACTION_REBOOT}};
    VEM_LIST list;
    VemListInitialize(&list);
    for (OtherRecord& r : records) {
        VemListAddItem(&list, &r);
    }
    VemSetDeviceOutcomeReader(ReadOther);
    EXPECT_STREQ(_VemGetRequiredActionText(&list), "reboot");
    VemSetDeviceOutcomeReader(nullptr);
    VemListRemoveAllItems(&list);

    VEM_DEVICE_OUTCOME d = {};
    EXPECT_EQ(VemOutcomeModule(&d, 0x8), nullptr);  // user settings have no module record
    EXPECT_EQ(VemOutcomeModule(&d, 0x3), nullptr);  // one bit at a time
    EXPECT_EQ(VemOutcomeModule(&d, 0x800), nullptr);
    EXPECT_EQ(VemOutcomeModule(&d, VEM_MODULE_MASK_ACTIVATION), &d.Modules[10]);
}

}  // namespace
