// The 40-gigabit NVM verification through the device's operation table, over the simulated
// adapter: an image equal to the adapter's flash leaves the NVM module skipped as up to date, a
// difference in the shadow RAM or in a flash module makes it due without failing the call, and
// an image that cannot be had skips the module with its status.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "adapters/vem_kfo.h"
#include "kor_ops_logic.h"
#include "model/selk/selk_flash_layout.h"
#include "model/selk/selk_model.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_module_state.h"
#include "test_selk_device_fixture.h"

namespace {

namespace sk = hostsim::selk;

class SelkVerifyDevice : public selkdevice::SelkSimulatedDevice {
protected:
    // The adapter's whole flash as it lies on the chip.
    std::vector<uint8_t> Flash() {
        auto& model = dynamic_cast<sk::SelkModel&>(Fn().model());
        std::vector<uint8_t> bytes(model.flash().size());
        EXPECT_TRUE(model.flash().read(0, bytes.data(), (uint32_t)bytes.size()));
        return bytes;
    }
    // Verifies against the image file (the image read before forgotten), the module state made
    // fresh; the call's status.
    VEM_STATUS Verify(const std::string& path) {
        _VemReleaseImageHandle(&device_->NvmModule.Image);
        device_->NvmModule.Image = {};
        snprintf(device_->NvmModule.ImagePath, VEM_PATH_SIZE, "%s", path.c_str());
        device_->NvmModule.ModuleState = {};
        VEM_LIST map = {};
        return _VemVerifyNvm(device_, &map);
    }
    VEM_STATUS Verify(const std::vector<uint8_t>& image, const char* name) {
        return Verify(tmp_.write(name, std::string(image.begin(), image.end())));
    }
    const VEM_MODULE_STATE& State() const { return device_->NvmModule.ModuleState; }
};

TEST_F(SelkVerifyDevice, UpToDateDueOrSkipped) {
    ASSERT_NO_FATAL_FAILURE(BringUp());
    const std::vector<uint8_t> same = Flash();
    ASSERT_EQ(Verify(same, "same.bin"), 0u);
    EXPECT_EQ(State().State, VEM_MODULE_SKIPPED);
    EXPECT_EQ(State().Reason, VEM_SKIP_SAME_VERSION);

    // A byte of an unsigned module (module 3, behind pointer word 0x09) differs.
    uint16_t pointer = 0;
    ASSERT_EQ(KorReadEeprom16(_VemGetDeviceAdapterHandle(device_), 0x09, &pointer), 0u);
    uint32_t module = 0;
    ASSERT_TRUE(sk::pointerToBytes(pointer, &module));
    std::vector<uint8_t> moduleDiffers = same;
    moduleDiffers[module + 0x100] ^= 0x5A;
    EXPECT_EQ(Verify(moduleDiffers, "module.bin"), 0u);
    EXPECT_EQ(State().State, VEM_MODULE_UPDATE_REQUIRED);

    // A word of the shadow RAM differs: due from the shadow-RAM comparison.
    std::vector<uint8_t> wordDiffers = same;
    wordDiffers[2 * sk::kWordEtrackLow] ^= 0x01;
    EXPECT_EQ(Verify(wordDiffers, "word.bin"), 0u);
    EXPECT_EQ(State().State, VEM_MODULE_UPDATE_REQUIRED);

    // No image: skipped (the preparation failed), the status returned.
    EXPECT_NE(Verify(tmp_.str() + "/absent.bin"), 0u);
    EXPECT_EQ(State().State, VEM_MODULE_SKIPPED);
    EXPECT_EQ(State().Reason, VEM_SKIP_PREPARE_FAILED);
}

}  // namespace
