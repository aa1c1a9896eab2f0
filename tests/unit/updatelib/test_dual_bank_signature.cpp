// The image signature check of the dual-bank devices' NVM inventory, on a 100-gigabit device
// record over a flash image in memory: how each answer of the adapter's check becomes the
// inventory's verdict (a lower revision, an unsigned module or a refused NVM block the update,
// an undeterminable netlist signing blocks it only where the netlist has a minimum revision,
// anything else is a bad image), and which modules the check covers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapters/vem_nvm_operations.h"
#include "core/vem_options.h"
#include "kor_adapter.h"
#include "messages/vem_messages.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_module_state.h"
#include "test_netlist_flash_fixture.h"

namespace {

using namespace netlisttest;

// What the adapter's image check answers and was asked.
KOR_STATUS gAnswer = 0;
uint32_t gMask = 0;
int gChecks = 0;
KOR_STATUS CheckImage(KOR_ADAPTER_HANDLE, uint32_t mask, const uint8_t*, uint32_t) {
    ++gChecks;
    gMask = mask;
    return gAnswer;
}

constexpr uint32_t kNetlistModule = 13;

// The family's image operation reduced to loading the file as it stands.
VEM_STATUS LoadImage(VEM_DEVICE* device, VEM_LIST*, VEM_IMAGE_HANDLE* image) {
    return _VemCreateImage(device, device->NvmModule.ImagePath, 3, image);
}

class DualBankSignature : public NetlistFlashTest {
protected:
    void SetUp() override {
        NetlistFlashTest::SetUp();
        gAnswer = 0;
        gMask = 0;
        gChecks = 0;
        ASSERT_NO_FATAL_FAILURE(Open());
        _KorGetAdapterFromHandle(node_.AdapterHandle)->Operations.ValidateImageForUpdate = CheckImage;
        device()->KfoFunctions.VemFuncValidateImageSignature = _VemDoubleBankDeviceValidateImageSignature;
        device()->KfoFunctions.VemFuncCreateNvmImage = LoadImage;
        const std::string path = WriteFile("nvm.bin", std::vector<uint8_t>(8192, 0x5A));
        snprintf(device()->NvmModule.ImagePath, VEM_PATH_SIZE, "%s", path.c_str());
    }
    void TearDown() override {
        _VemReleaseImageHandle(&device()->NvmModule.Image);
        VemClearOptionFlags(0xFFFFFFFFu);
        NetlistFlashTest::TearDown();
    }
};

TEST_F(DualBankSignature, TheAdaptersAnswerBecomesTheVerdict) {
    struct Case {
        const char* what;
        KOR_STATUS answer;
        uint8_t netlistMinSrev;  // the device holds a minimum revision for the netlist
        VEM_STATUS status;
    } cases[] = {
        {"signed", KOR_SUCCESS, 0, 0},
        {"lower revision", KOR_LOWER_SECURITY_REVISION, 0, VEM_LOWER_SECURITY_REVISION},
        {"unsigned module", KOR_UNSIGNED_MODULE_REFUSED, 0, VEM_LOWER_SECURITY_REVISION},
        {"the firmware refused the NVM", KOR_NVM_UPDATE_FAILED, 0, VEM_LOWER_SECURITY_REVISION},
        {"netlist signing unknown, no netlist minimum", KOR_NETLIST_SIGNATURE_UNKNOWN, 0, 0},
        {"netlist signing unknown, a netlist minimum", KOR_NETLIST_SIGNATURE_UNKNOWN, 1, VEM_LOWER_SECURITY_REVISION},
        {"another refusal", 0xC86A2010, 0, VEM_FLASH_BAD_IMAGE},
    };
    VEM_IMAGE_HANDLE image = {};
    ASSERT_EQ(_VemGetNvmImage(device(), &image), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gAnswer = c.answer;
        gChecks = 0;
        device()->SrevModule.MinSrevValid[kNetlistModule] = c.netlistMinSrev;
        EXPECT_EQ(_VemDoubleBankDeviceValidateImageSignature(device()), c.status);
        EXPECT_EQ(gChecks, 1);
    }
}

// The option ROM inside the NVM image is checked with it unless it is written apart (its own
// image configured) or kept (SKIP OROM).
TEST_F(DualBankSignature, TheCheckCoversTheOptionRomOnlyWhenItTravelsInTheImage) {
    VEM_IMAGE_HANDLE image = {};
    ASSERT_EQ(_VemGetNvmImage(device(), &image), 0u);
    struct Case {
        const char* what;
        bool oromPath;
        bool skipOrom;
        uint32_t mask;
    } cases[] = {
        {"option ROM in the image", false, false, 0x7D},
        {"option ROM written apart", true, false, 0x3D},
        {"option ROM kept", false, true, 0x3D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        snprintf(device()->OromModule.ImagePath, VEM_PATH_SIZE, "%s", c.oromPath ? "/orom.flb" : "");
        device()->OromModule.Skip = c.skipOrom ? 1 : 0;
        EXPECT_EQ(_VemDoubleBankDeviceValidateImageSignature(device()), 0u);
        EXPECT_EQ(gMask, c.mask);
    }
    _VemReleaseImageHandle(&device()->NvmModule.Image);
    EXPECT_EQ(_VemDoubleBankDeviceValidateImageSignature(device()), VEM_STATUS_BAD_PARAMETER) << "no image loaded";
}

}  // namespace
