// The generic PHY NVM operations: the inventory's decision by the versions of PHY and image
// (a table over a device whose family answers with a given PHY version), the version text,
// and, on a simulated adapter whose PHY of part 0x2F needs a helper program, the write of the
// helper and the PHY image with the states it leaves, and the refusal without a helper image.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "adapters/vem_phy_operations.h"
#include "families/vexa/vem_vexa_phy_nvm.h"
#include "core/vem_options.h"
#include "devices/vem_device_init.h"
#include "host/host.h"
#include "host_fixture.h"
#include "messages/vem_messages.h"
#include "model/function.h"
#include "model/vexa/vexa_external_phy.h"
#include "model/vexa/vexa_model.h"
#include "model/vexa/vexa_phy_images.h"
#include "modules/vem_phy_nvm.h"
#include "support.h"
#include "test_vexa_device_fixture.h"
#include "vexa_i.h"

namespace {

VEM_PHY_VERSION gDeviceVersion = {};
bool FakeSupported(VEM_FUNCTION*) { return true; }
VEM_STATUS FakeVersion(VEM_FUNCTION*, VEM_PHY_VERSION* version) {
    *version = gDeviceVersion;
    return 0;
}

struct FakeDevice {
    std::unique_ptr<VEM_DEVICE> device = std::make_unique<VEM_DEVICE>();
    std::unique_ptr<BRUN_ADAPTER_NODE> node = std::make_unique<BRUN_ADAPTER_NODE>();
    std::unique_ptr<VEM_PHY> phy = std::make_unique<VEM_PHY>();
    VEM_FUNCTION function = {};
    FakeDevice() {
        VemListInitialize(&device->Functions);
        VemListInitialize(&device->Phys);
        VemListInitialize(&device->OromModule.Components);
        function.Node = node.get();
        function.Device = device.get();
        function.Phy = phy.get();
        device->CurrentFunction = &function;
        device->KfoFunctions.VemFuncIsPhyNvmSupported = FakeSupported;
        device->KfoFunctions.VemFuncReadPhyNvmVersion = FakeVersion;
    }
};

class GenPhyNvm : public ::testing::Test {
protected:
    void TearDown() override { VemClearOptionFlags(0xFFFFFFFF); }
};

TEST_F(GenPhyNvm, InventoryDecidesByVersions) {
    struct Case {
        const char* name;
        VEM_PHY_VERSION device, image;
        bool downgrade;
        uint32_t options;
        uint32_t state, reason;
    };
    const Case cases[] = {
        {"newer in the last word", {{1, 2, 3, 4, 5}}, {{1, 2, 3, 4, 6}}, false, 0, 2, 0},
        {"older in the last word", {{1, 2, 3, 4, 6}}, {{1, 2, 3, 4, 5}}, false, 0, 3, 3},
        {"older with downgrade", {{1, 2, 3, 4, 6}}, {{1, 2, 3, 4, 5}}, true, 0, 2, 0},
        {"older first word, larger later", {{2, 0, 0, 0, 0}}, {{1, 9, 9, 9, 9}}, false, 0, 3, 3},
        {"equal", {{1, 2, 3, 4, 5}}, {{1, 2, 3, 4, 5}}, true, 0, 3, 2},
        {"equal with -f", {{1, 2, 3, 4, 5}}, {{1, 2, 3, 4, 5}}, false, VEM_OPTION_SKIP_BINARY_COMPARE, 2, 0},
        {"device unknown with -sv", {{0, 0, 0, 0, 0}}, {{1, 2, 3, 4, 5}}, false, VEM_OPTION_SKIP_VERIFICATION, 2, 0},
        {"image unknown with -f", {{1, 2, 3, 4, 5}}, {{0, 0, 0, 0, 0}}, false, VEM_OPTION_SKIP_BINARY_COMPARE, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDevice f;
        VemClearOptionFlags(0xFFFFFFFF);
        VemSetOptionFlags(c.options);
        gDeviceVersion = c.device;
        strcpy(f.phy->ImagePath, "/package/phy.bin");
        f.phy->Version = c.image;
        f.phy->Downgrade = c.downgrade ? 1 : 0;
        ASSERT_EQ(_VemGenInventoryPhyNvm(&f.function), 0u);
        EXPECT_EQ(f.phy->ModuleState.State, c.state);
        EXPECT_EQ(f.phy->ModuleState.Reason, c.reason);
        EXPECT_EQ(f.device->PhyModule.ModuleState.State, c.state) << "the device's summary was still empty";
        const VEM_PHY_VERSION expectedPrevious = c.state == 2 ? c.device : VEM_PHY_VERSION{};
        EXPECT_EQ(memcmp(&f.phy->PreviousVersion, &expectedPrevious, sizeof(expectedPrevious)), 0);
    }
}

TEST_F(GenPhyNvm, WithoutImageOrVersionsTheInventoryNeitherDecidesNorGuesses) {
    FakeDevice f;
    gDeviceVersion = {{1, 2, 3, 4, 5}};
    f.phy->ModuleState = {VEM_MODULE_UPDATE_REQUIRED, 0, 0};
    ASSERT_EQ(_VemGenInventoryPhyNvm(&f.function), 0u);
    EXPECT_EQ(f.phy->ModuleState.State, VEM_MODULE_NONE) << "no PHY image configured";
    EXPECT_EQ(memcmp(&f.phy->DeviceVersion, &gDeviceVersion, sizeof(gDeviceVersion)), 0);

    // Unknown device version without options: the contents are to be compared, which needs
    // the adapter; without one the inventory fails and decides nothing.
    gDeviceVersion = {};
    strcpy(f.phy->ImagePath, "/package/phy.bin");
    f.phy->Version = {{1, 2, 3, 4, 5}};
    f.phy->ModuleState = {};
    EXPECT_EQ(_VemGenInventoryPhyNvm(&f.function), 8u);
    EXPECT_EQ(f.phy->ModuleState.State, VEM_MODULE_NONE);

    // No PHY record: an inventory error; no support: nothing to do.
    f.function.Phy = nullptr;
    EXPECT_EQ(_VemGenInventoryPhyNvm(&f.function), 3u);
    f.device->KfoFunctions.VemFuncIsPhyNvmSupported = nullptr;
    EXPECT_EQ(_VemGenInventoryPhyNvm(&f.function), 0u);
}

TEST_F(GenPhyNvm, VersionTextHasFiveParts) {
    const VEM_PHY_VERSION version = {{1, 20, 3, 40, 5}};
    char text[32] = "untouched";
    EXPECT_STREQ(_VemGenFormatPhyNvmVersion(nullptr, &version, text, sizeof(text)), "1.20.3.40.5");
    EXPECT_EQ(_VemGenCheckNumberOfPhysOne(nullptr), 1u);
    EXPECT_EQ(_VemGenCheckNumberOfPhys(nullptr), 0u);
    EXPECT_FALSE(_VemGenIsPhyNvmSupported(nullptr));
}

// The PHY of part 0x2F behind a simulated adapter: the family hands it to the generic write.
class GenPhyNvmHost : public vexadevice::VexaDeviceHost {
protected:
    void SetUp() override {
        VexaDeviceHost::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start({{"netlist_phy_part", hostsim::vexa::kPartPhy2F},
                                       {"topology_image_part", hostsim::vexa::kPartPhy2F},
                                       {"topology_image_flags", 2}}));
        ASSERT_NE(function_->Phy, nullptr);
    }
    std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = tmp_.str() + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
    hostsim::vexa::Phy2F& Phy() { return *dynamic_cast<hostsim::vexa::VexaModel&>(Fn().model()).firmware().phy2F(); }
};

TEST_F(GenPhyNvmHost, HelperThenImageIsWrittenAndVerificationIsSkipped) {
    ASSERT_EQ(device_->KfoFunctions.VemFuncUpdatePhyNvm, &_VemVexaUpdateUtilityPhyNvm);
    const std::vector<uint8_t> image = hostsim::vexa::buildPhy2FFirmwareImage(512, {7, 8, 9, 10});
    strcpy(function_->Phy->ImagePath, File("phy.bin", image).c_str());

    // The PHY needs its helper, and the configuration names none: nothing is written.
    EXPECT_EQ(_VemWritePhyUtilityFw(function_), 2u);
    EXPECT_EQ(_VemGenUpdatePhyNvm(function_), 2u);
    EXPECT_EQ(function_->Phy->ModuleState.State, VEM_MODULE_DONE);
    EXPECT_EQ(function_->Phy->ModuleState.Result, 2u) << "the configuration error is the step's result";
    EXPECT_NE(memcmp(Phy().flash().data(), image.data(), image.size()), 0);

    const std::vector<uint8_t> helper = hostsim::vexa::buildPhy2FHelperImage({{std::vector<uint8_t>(300, 0x5A)}});
    strcpy(function_->Phy->UtilityImagePath, File("helper.bin", helper).c_str());
    function_->Phy->ModuleState = {VEM_MODULE_UPDATE_REQUIRED, 0, 0};
    ASSERT_EQ(_VemGenUpdatePhyNvm(function_), 0u);
    EXPECT_EQ(function_->Phy->ModuleState.State, VEM_MODULE_DONE);
    EXPECT_EQ(function_->Phy->ModuleState.Result, 0u);
    EXPECT_EQ(device_->PhyModule.ModuleState.State, VEM_MODULE_DONE);
    EXPECT_EQ(device_->PhyModule.ModuleState.Result, 0u);
    ASSERT_GE(Phy().flash().size(), image.size());
    EXPECT_EQ(memcmp(Phy().flash().data(), image.data(), image.size()), 0) << "the PHY's flash holds the image";

    // A file of 256 bytes is no PHY image.
    strcpy(function_->Phy->ImagePath, File("short.bin", std::vector<uint8_t>(256, 1)).c_str());
    VEM_IMAGE_HANDLE handle = {};
    EXPECT_EQ(_VemCreatePhyImage(function_, &handle, false), 23u);
    strcpy(function_->Phy->ImagePath, File("just.bin", std::vector<uint8_t>(257, 1)).c_str());
    ASSERT_EQ(_VemCreatePhyImage(function_, &handle, false), 0u);
    EXPECT_EQ(handle.ImageType, VEM_IMAGE_FLASH) << "the PHY keeps its firmware in a flash";
    EXPECT_EQ(handle.PayloadSize, 257u);
    _VemReleaseImageHandle(&handle);
}

}  // namespace
