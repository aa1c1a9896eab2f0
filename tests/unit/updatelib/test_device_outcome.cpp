// The result codes of a run read the device list's records through the device-record reader:
// module states, required actions and the next-update flag come from the record's own fields,
// never from whatever bytes happen to start it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/vem_exit_code.h"
#include "devices/vem_device.h"

namespace {

class DeviceOutcome : public ::testing::Test {
protected:
    void SetUp() override {
        VemListInitialize(&list_);
        device_ = std::make_unique<VEM_DEVICE>();
        memset(device_.get(), 0, sizeof(VEM_DEVICE));
        // The record starts with its operation table: non-zero bytes that a reader of the wrong
        // layout would take for module states and flags.
        memset(&device_->KfoFunctions, 0xA5, sizeof(device_->KfoFunctions));
        VemListAddItem(&list_, device_.get());
        VemUseDeviceRecordOutcomes();
    }
    void TearDown() override {
        VemSetDeviceOutcomeReader(nullptr);
        VemListRemoveAllItems(&list_);
    }
    VEM_LIST list_;
    std::unique_ptr<VEM_DEVICE> device_;
};

TEST_F(DeviceOutcome, AnUntouchedRecordAsksForNothing) {
    EXPECT_EQ(ConvertReturnCodeGeneric(&list_, VEM_STATUS_SUCCESS), VEM_STATUS_SUCCESS);
    EXPECT_STREQ(_VemGetRequiredActionText(&list_), "");
}

TEST_F(DeviceOutcome, TheRecordsOwnFieldsDecide) {
    // An NVM update waiting for its image file: "update available" once the file is named.
    device_->NvmModule.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
    strcpy(device_->NvmModule.ImagePath, "nvm.bin");
    EXPECT_EQ(ConvertReturnCodeGeneric(&list_, VEM_STATUS_SUCCESS), VEM_UPDATE_AVAILABLE);

    // Written in this run, with a further update for the next run and a reboot to finish.
    device_->NvmModule.ModuleState.State = VEM_MODULE_DONE;
    device_->UpdateAvailable = 1;
    device_->RequiredActions = VEM_ACTION_REBOOT;
    EXPECT_EQ(ConvertReturnCodeGeneric(&list_, VEM_STATUS_SUCCESS), VEM_NEXT_UPDATE_AVAILABLE);
    EXPECT_STREQ(_VemGetRequiredActionText(&list_), "reboot");

    VEM_DEVICE_OUTCOME outcome = {};
    strcpy(device_->OromModule.ImagePath, "orom.flb");
    device_->SrevModule.State = VEM_MODULE_UPDATE_REQUIRED;
    device_->SrevModule.SrevResult = 25;
    ASSERT_TRUE(_VemReadDeviceOutcome(device_.get(), &outcome));
    EXPECT_EQ(outcome.ImageNamedMask, VEM_MODULE_MASK_NVM | VEM_MODULE_MASK_OROM);
    EXPECT_EQ(VemOutcomeModule(&outcome, VEM_MODULE_MASK_MIN_SREV)->State, VEM_MODULE_UPDATE_REQUIRED);
    EXPECT_EQ(VemOutcomeModule(&outcome, VEM_MODULE_MASK_MIN_SREV)->Result, 25u);
    EXPECT_EQ(VemOutcomeModule(&outcome, VEM_MODULE_MASK_NVM)->State, VEM_MODULE_DONE);
    EXPECT_FALSE(_VemReadDeviceOutcome(nullptr, &outcome));
}

}  // namespace
