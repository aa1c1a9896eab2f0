// The availability check's deep copies and the reset of module actions by firmware mode.
#include <gtest/gtest.h>

#include <cstring>

#include "devices/vem_device.h"
#include "kor_os.h"
#include "match/vem_match.h"

namespace {

// A device record with two functions sharing one PHY record and an NVM image handle.
struct DeviceFixture : ::testing::Test {
    VEM_DEVICE device{};

    void SetUp() override
    {
        VemListInitialize(&device.Functions);
        VemListInitialize(&device.Phys);
        VemListInitialize(&device.OromModule.Components);
        VEM_PHY phy{};
        ASSERT_EQ(VemListAddItemData(&device.Phys, &phy, sizeof(phy)), 0u);
        VEM_PHY* stored = (VEM_PHY*)VemListGetItemData(VemListGetHead(&device.Phys));
        for (uint32_t function = 0; function < 2; function++) {
            VEM_FUNCTION record{};
            record.Device = &device;
            record.Phy = stored;
            record.State = VEM_STATE_SELECTED;
            ASSERT_EQ(VemListAddItemData(&device.Functions, &record, sizeof(record)), 0u);
        }
        device.CurrentFunction = (VEM_FUNCTION*)VemListGetItemData(VemListGetTail(&device.Functions));
        uint8_t* buffer = (uint8_t*)KOR_ALLOCATE(16);
        memset(buffer, 0xA5, 16);
        device.NvmModule.Image = {4, buffer, 16, buffer + 4, 8};
    }
    void TearDown() override { _VemFreeDeviceStruct(&device, false); }
};

TEST_F(DeviceFixture, DeepCopyOwnsItsRecordsAndBuffers)
{
    VEM_DEVICE copy{};
    ASSERT_EQ(_VemCopyDeviceInformation(&copy, &device, true), 0u);
    ASSERT_EQ(VemListGetCount(&copy.Functions), 2u);
    for (VEM_LIST_ITEM* item = VemListGetHead(&copy.Functions); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_FUNCTION* function = (VEM_FUNCTION*)VemListGetItemData(item);
        EXPECT_EQ(function->Device, &copy);
        EXPECT_EQ(function->Phy, VemListGetItemData(VemListGetHead(&copy.Phys)));
    }
    EXPECT_EQ(copy.CurrentFunction, VemListGetItemData(VemListGetTail(&copy.Functions)));
    ASSERT_NE(copy.NvmModule.Image.Buffer, nullptr);
    EXPECT_NE(copy.NvmModule.Image.Buffer, device.NvmModule.Image.Buffer);
    EXPECT_EQ(copy.NvmModule.Image.Payload, copy.NvmModule.Image.Buffer + 4);
    EXPECT_EQ(memcmp(copy.NvmModule.Image.Buffer, device.NvmModule.Image.Buffer, 16), 0);
    _VemFreeDeviceStruct(&copy, false);
    // The original still holds its own image after the copy is gone.
    EXPECT_EQ(device.NvmModule.Image.Buffer[0], 0xA5);
}

TEST_F(DeviceFixture, ActionByModeTouchesOnlyDevicesWithTheMask)
{
    VEM_LIST devices;
    VemListInitialize(&devices);
    device.State = VEM_STATE_SELECTED | VEM_STATE_RECOVERY_MODE;
    device.NvmModule.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
    ((VEM_PHY*)VemListGetItemData(VemListGetHead(&device.Phys)))->ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
    ASSERT_EQ(VemListAddItem(&devices, &device), 0u);

    VemSetActionByMode(&devices, VEM_STATE_NORMAL_MODE, 0);
    EXPECT_EQ(device.NvmModule.ModuleState.State, VEM_MODULE_UPDATE_REQUIRED);

    VemSetActionByMode(&devices, VEM_STATE_RECOVERY_MODE, 0);
    EXPECT_EQ(device.NvmModule.ModuleState.State, VEM_MODULE_NONE);
    EXPECT_EQ(((VEM_PHY*)VemListGetItemData(VemListGetHead(&device.Phys)))->ModuleState.State, VEM_MODULE_NONE);
    VemListRemoveAllItems(&devices);
}

}  // namespace
