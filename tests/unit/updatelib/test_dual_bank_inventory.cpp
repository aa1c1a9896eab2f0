// The NVM inventory of a dual-bank device on the default preset's simulated 100-gigabit
// adapter, with an NVM image of a newer ETrack id configured: what skips the module before the
// image is looked at (a rollback request, an update already pending unless forced), an image
// that cannot be loaded, and how the image signature check's verdict lands in the module's
// state (a lower revision blocks the update, another refusal fails validation).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "adapters/vem_nvm_operations.h"
#include "core/vem_options.h"
#include "images/vem_images.h"
#include "kor_adapter.h"
#include "messages/vem_messages.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_module_state.h"
#include "test_vexa_device_fixture.h"

namespace {

constexpr uint32_t kNewETrack = 0x80019000;

// The adapter's image check: what it answers, and how often it was asked.
KOR_STATUS gAnswer = 0;
int gChecks = 0;
KOR_STATUS CheckImage(KOR_ADAPTER_HANDLE, uint32_t, const uint8_t*, uint32_t) {
    ++gChecks;
    return gAnswer;
}
// The family's image operation reduced to loading the file as it stands.
VEM_STATUS LoadImage(VEM_DEVICE* device, VEM_LIST*, VEM_IMAGE_HANDLE* image) {
    return _VemCreateImage(device, device->NvmModule.ImagePath, 3, image);
}

class DualBankInventory : public vexadevice::VexaDeviceHost {
protected:
    void SetUp() override {
        VexaDeviceHost::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start());
        Adapter()->Operations.ValidateImageForUpdate = CheckImage;
        device_->KfoFunctions.VemFuncCreateNvmImage = LoadImage;
        image_ = tmp_.write("nvm.bin", std::string(8192, '\x5A'));
        gAnswer = 0;
        gChecks = 0;
    }
    void TearDown() override {
        if (device_ != nullptr) {
            _VemReleaseImageHandle(&device_->NvmModule.Image);
        }
        VexaDeviceHost::TearDown();
    }
    std::string image_;
};

TEST_F(DualBankInventory, WhatTheInventoryDecides) {
    struct Case {
        const char* what;
        bool rollback;
        bool pending;
        bool force;
        bool loadable;
        KOR_STATUS answer;
        VEM_STATUS status;
        int checks;
        uint32_t state, reason;
    } cases[] = {
        {"a newer image", false, false, false, true, 0, 0, 1, VEM_MODULE_UPDATE_REQUIRED, 0},
        {"rollback asked", true, false, false, true, 0, 0, 0, VEM_MODULE_SKIPPED, VEM_SKIP_ROLLBACK_NOT_SUPPORTED},
        {"an update pending", false, true, false, true, 0, 0, 0, VEM_MODULE_SKIPPED, VEM_SKIP_PENDING_REBOOT},
        {"an update pending, forced", false, true, true, true, 0, 0, 1, VEM_MODULE_UPDATE_REQUIRED, 0},
        {"the image cannot be loaded", false, false, false, false, 0, VEM_STATUS_FILE_ERROR, 0, VEM_MODULE_SKIPPED,
         VEM_SKIP_PREPARE_FAILED},
        {"a lower revision", false, false, false, true, 0xC86A205A, VEM_LOWER_SECURITY_REVISION, 1, VEM_MODULE_SKIPPED,
         VEM_SKIP_ROLLBACK_BLOCKED},
        {"another refusal", false, false, false, true, 0xC86A2010, VEM_FLASH_BAD_IMAGE, 1, VEM_MODULE_SKIPPED,
         VEM_SKIP_VALIDATION_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VemClearOptionFlags(0xFFFFFFFFu);
        if (c.rollback) {
            VemSetOptionFlags(VEM_OPTION_ROLLBACK);
        }
        _VemReleaseImageHandle(&device_->NvmModule.Image);
        snprintf(device_->NvmModule.ImagePath, sizeof device_->NvmModule.ImagePath, "%s",
                 c.loadable ? image_.c_str() : (tmp_.str() + "/absent.bin").c_str());
        device_->EepromModule.ImageETrackId = kNewETrack;
        device_->OromModule.PendingUpdate = c.pending ? 1 : 0;
        device_->ForceUpdate = c.force ? 1 : 0;
        device_->NvmModule.ModuleState = {};
        gAnswer = c.answer;
        gChecks = 0;
        const VEM_STATUS status = _VemDoubleBankDeviceInventoryNvm(device_, nullptr);
        if (c.loadable) {
            EXPECT_EQ(status, c.status);
        } else {
            EXPECT_NE(status, 0u);
        }
        EXPECT_EQ(gChecks, c.checks);
        EXPECT_EQ(device_->NvmModule.ModuleState.State, c.state);
        EXPECT_EQ(device_->NvmModule.ModuleState.Reason, c.reason);
    }
}

}  // namespace
