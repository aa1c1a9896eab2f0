// Pre-update inventory walk over hand-built device records whose operation tables hold
// scripted family steps; the text report's value texts.
#include <gtest/gtest.h>

#include <memory>

#include "messages/vem_messages.h"
#include "devices/vem_device.h"
#include "inventory/vem_inventory.h"

namespace {

// Answers of the scripted family steps, per call.
VEM_STATUS gFlashAnswer = 0;
VEM_STATUS gEepromAnswer = 0;
int gOromCalls = 0;
VEM_STATUS gFirstOromAnswer = 0;

VEM_STATUS ScriptedFlash(VEM_DEVICE*, VEM_LIST*) { return gFlashAnswer; }
VEM_STATUS ScriptedOrom(VEM_DEVICE*) { return gOromCalls++ == 0 ? gFirstOromAnswer : 0; }
VEM_STATUS OromSupported(VEM_DEVICE*, bool* supported) {
    *supported = true;
    return 0;
}

struct OneDevice {
    std::unique_ptr<VEM_DEVICE> device = std::make_unique<VEM_DEVICE>();
    std::unique_ptr<BRUN_ADAPTER_NODE> node = std::make_unique<BRUN_ADAPTER_NODE>();
    VEM_LIST list;
    OneDevice(int functions) {
        *device = VEM_DEVICE{};
        *node = BRUN_ADAPTER_NODE{};
        VemListInitialize(&list);
        VemListInitialize(&device->Functions);
        for (int i = 0; i < functions; i++) {
            VEM_FUNCTION function = {};
            function.Node = node.get();
            function.Device = device.get();
            function.UsesDevlink = 1;  // reached without an adapter handle
            function.State = VEM_STATE_SELECTED | VEM_STATE_INITIALIZED | VEM_STATE_IN_CONFIG;
            VemListAddItemData(&device->Functions, &function, sizeof(function));
        }
        _VemPropagateDeviceState(device.get());
        device->KfoFunctions.VemFuncInventoryFlash = ScriptedFlash;
        device->KfoFunctions.VemFuncInventoryOrom = ScriptedOrom;
        device->KfoFunctions.VemFuncIsOromSupported = OromSupported;
        VemListAddItem(&list, device.get());
        gFlashAnswer = gEepromAnswer = gFirstOromAnswer = 0;
        gOromCalls = 0;
    }
    ~OneDevice() {
        VemListRemoveAllItems(&device->Functions);
        VemListRemoveAllItems(&list);
    }
    VEM_FUNCTION* function(uint32_t index) {
        return (VEM_FUNCTION*)VemListGetItemData(VemListGetItemByIndex(&device->Functions, index));
    }
};

TEST(Inventory, UnknownKindDoesNothing) {
    OneDevice one(1);
    EXPECT_EQ(VemInventoryDevices(&one.list, 2), 1u);
    EXPECT_EQ(VemInventoryDevices(nullptr, 0), VEM_STATUS_BAD_PARAMETER);
}

TEST(Inventory, FlashBadImageIsCarriedWithoutFailingTheDevice) {
    OneDevice one(1);
    gFlashAnswer = VEM_FLASH_BAD_IMAGE;
    EXPECT_EQ(VemInventoryDevices(&one.list, 0), VEM_FLASH_BAD_IMAGE);
    EXPECT_EQ(one.device->InventoryStatus, VEM_FLASH_BAD_IMAGE);
    EXPECT_EQ(one.function(0)->State & VEM_STATE_SELECTED, VEM_STATE_SELECTED);
}

TEST(Inventory, RollbackMismatchClearsTheOtherModules) {
    OneDevice one(1);
    one.device->OromModule.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
    one.device->EepromModule.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
    gFlashAnswer = VEM_LOWER_SECURITY_REVISION;
    one.device->NvmModule.ModuleState = {VEM_MODULE_SKIPPED, VEM_SKIP_ROLLBACK_BLOCKED, 0};
    EXPECT_EQ(VemInventoryDevices(&one.list, 0), VEM_LOWER_SECURITY_REVISION);
    EXPECT_EQ(one.device->OromModule.ModuleState.State, VEM_MODULE_NONE);
    EXPECT_EQ(one.device->EepromModule.ModuleState.State, VEM_MODULE_NONE);
    // The flash keeps the state its own step set.
    EXPECT_EQ(one.device->NvmModule.ModuleState.Reason, VEM_SKIP_ROLLBACK_BLOCKED);
    EXPECT_EQ(one.device->InventoryStatus, 0u);
}

TEST(Inventory, SecondFunctionTakesOverWhenTheFirstFails) {
    OneDevice one(2);
    gFirstOromAnswer = 8;
    EXPECT_EQ(VemInventoryDevices(&one.list, 0), VEM_INVENTORY_ERROR);
    EXPECT_EQ(one.device->InventoryStatus, VEM_INVENTORY_ERROR);
    EXPECT_EQ(one.function(0)->State & VEM_STATE_SELECTED, 0u);
    EXPECT_EQ(one.function(0)->InventoryResult, VEM_INVENTORY_ERROR);
    EXPECT_EQ(one.device->CurrentFunction, one.function(1));
    EXPECT_EQ(gOromCalls, 2);
}

TEST(Inventory, DeviceWithoutSelectedFunctionIsLeftAlone) {
    OneDevice one(1);
    one.function(0)->State &= ~VEM_STATE_SELECTED;
    gFlashAnswer = 8;
    EXPECT_EQ(_VemInventoryDevicePreUpdate(one.device.get()), 0u);
    EXPECT_EQ(one.device->InventoryStatus, 0u);
}

TEST(InventoryVersions, SameAndOlderByCompareMode) {
    auto device = std::make_unique<VEM_DEVICE>();
    *device = VEM_DEVICE{};
    VEM_EEPROM_MODULE& e = device->EepromModule;
    device->VersionCompare = 1;
    e.ImageETrackId = 0x80001000;
    e.ETrackId = 0x80002000;
    EXPECT_FALSE(_VemIsSameNvmVersion(device.get()));
    EXPECT_TRUE(_VemIsNvmImageOlder(device.get()));
    e.PendingUpdate = 1;
    e.PendingETrackId = 0x80001000;
    EXPECT_TRUE(_VemIsSameNvmVersion(device.get()));
    device->VersionCompare = 2;
    e.PendingUpdate = 0;
    e.ImageNvmVersion = {{4, 1, 0, 0, 0}};
    e.NvmVersion = {{3, 9, 0, 0, 0}};
    EXPECT_FALSE(_VemIsNvmImageOlder(device.get()));
    e.NvmVersion = {{4, 2, 0, 0, 0}};
    EXPECT_TRUE(_VemIsNvmImageOlder(device.get()));
    device->VersionCompare = 3;
    EXPECT_FALSE(_VemIsNvmImageOlder(device.get()));
    EXPECT_FALSE(_VemIsSameNvmVersion(device.get()));
}

TEST(TextReport, ValueTexts) {
    EXPECT_STREQ(_VemGetChecksumStatusString(3), "Not Relevant");
    EXPECT_STREQ(_VemGetChecksumStatusString(9), "N/A");
    EXPECT_STREQ(_VemGetVpdStatusString(2), "Corrupted");
    EXPECT_STREQ(_VemGetFlashModuleName(12), "Configuration Metadata");
    EXPECT_STREQ(_VemGetFlashModuleName(41), "Invalid");
    EXPECT_STREQ(_VemGetOromComponentName(18), "Unknown image type");
    auto device = std::make_unique<VEM_DEVICE>();
    *device = VEM_DEVICE{};
    device->NvmModule.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
    EXPECT_STREQ(_VemGetModuleUpdateStatusString(device.get(), nullptr, 2), "No config file entry");
    snprintf(device->NvmModule.ImagePath, sizeof(device->NvmModule.ImagePath), "nvm.bin");
    EXPECT_STREQ(_VemGetModuleUpdateStatusString(device.get(), nullptr, 2), "Update Required");
    EXPECT_STREQ(_VemGetModuleUpdateStatusString(device.get(), nullptr, 8), "Unrecognized module");
    EXPECT_STREQ(_VemGetPbaString(device.get()), "N/A");
}

}  // namespace
