// The PHY entries of a configuration: the version of a block-chain PHY image (a table of
// chains), the checks of a section's PHY images with their messages and code 2, and the
// choice of the entry for a PHY by family and identifier, on a simulated adapter whose PHY of
// part 0x2F keeps its firmware in its own flash.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "config/vem_config.h"
#include "core/vem_options.h"
#include "devices/vem_device_init.h"
#include "host/host.h"
#include "host_fixture.h"
#include "log/vem_log.h"
#include "match/vem_match.h"
#include "messages/vem_messages.h"
#include "model/vexa/vexa_external_phy.h"
#include "model/vexa/vexa_phy_images.h"
#include "modules/vem_phy_nvm.h"
#include "support.h"
#include "vexa_i.h"

namespace {

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = (uint8_t)(v >> (8 * i));
    }
}

TEST(PhyChainImage, VersionComesFromTheLastBlock) {
    struct Case {
        const char* name;
        uint32_t size;
        std::vector<std::pair<uint32_t, uint32_t>> links;  // block offset -> next offset
        uint32_t last;                                     // where the version bytes go
        VEM_STATUS status;
    };
    const Case cases[] = {
        {"one block", 400, {{0, 0}}, 0, 0},
        {"two blocks", 1000, {{0, 300}, {300, 0}}, 300, 0},
        {"a block pointing at itself", 1000, {{0, 300}, {300, 300}}, 300, 110},
        {"a block pointing back", 1000, {{0, 300}, {300, 100}}, 300, 110},
        {"next block past the end", 1000, {{0, 1200}}, 0, 109},
        {"last block 100 bytes before the end", 1000, {{0, 900}, {900, 0}}, 900, 109},
        {"shorter than a version block", 200, {{0, 0}}, 0, 106},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image(c.size, 0);
        for (const auto& [at, next] : c.links) {
            if (at + 16 <= c.size) {
                Put32(image, at + 12, next);
            }
        }
        if (c.last + 292 <= c.size) {
            const uint8_t v[4] = {9, 8, 7, 6};
            memcpy(&image[c.last + 288], v, 4);
        }
        uint8_t version[4] = {};
        EXPECT_EQ(_VemPhy2FReadPhyNvmVersionFromBuffer(image.data(), c.size, version), c.status);
        if (c.status == 0) {
            EXPECT_EQ(version[0], 9);
            EXPECT_EQ(version[3], 6);
        }
    }
    EXPECT_EQ(_VemPhy2FReadPhyNvmVersionFromBuffer(nullptr, 400, nullptr), 106u);
}

class PhyNvmConfigHost : public lumora_test::SimulatedHostTest {
protected:
    void Start(bool withPhy, const char* deviceId = nullptr, const char* macType = nullptr) {
        nlohmann::json description = hostsim::Host::preset("default");
        description["settings"]["time_mode"] = "virtual";
        for (auto& f : description["functions"]) {
            if (f["family"] == "100g" && deviceId != nullptr) {
                f["device_id"] = deviceId;
                f["mac_type"] = macType;
            }
            if (f["family"] == "100g" && withPhy) {
                f["faults"]["netlist_phy_part"] = hostsim::vexa::kPartPhy2F;
                f["faults"]["topology_image_part"] = hostsim::vexa::kPartPhy2F;
                f["faults"]["topology_image_flags"] = 2;
            }
        }
        ASSERT_NO_FATAL_FAILURE(StartOs(description));
        ASSERT_EQ(KorVexaRegisterModule(), KOR_SUCCESS);
        ASSERT_EQ(VemGetDevicesList(&devices_), 0u);
        ASSERT_EQ(VemInitializeDevices(&devices_), 0u);
        device_ = static_cast<VEM_DEVICE*>(VemListGetItemData(VemListGetHead(&devices_)));
        ASSERT_NE(device_, nullptr);
        logPath_ = tmp_.str() + "/user.log";
        VemSetLogPrefixes("", "Error:   ", "Warning: ", "");
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        ASSERT_EQ(VemOpenLogFile(logPath_.c_str()), 0u);
        section_ = std::make_unique<VEM_CONFIG_DEVICE>();
        VemListInitialize(&section_->PhyList);
        VemListInitialize(&section_->IdEepromList);
        strcpy(section_->DeviceName, "Adapter");
    }
    void TearDown() override {
        if (section_) {
            VemListRemoveAllItems(&section_->PhyList);
        }
        VemCloseLogFile();
        VemFreeDevicesList(&devices_, true);
        VemFreeAdapterList();
        VemClearOptionFlags(0xFFFFFFFF);
        VemFreeMessages();
        _KorRegisterModule(KOR_VEXA_MODULE_ID, nullptr);
        SimulatedHostTest::TearDown();
    }
    std::string Log() {
        VemCloseLogFile();
        std::string text = lumora_test::readFile(logPath_);
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        VemOpenLogFile(logPath_.c_str());
        return text;
    }
    std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = tmp_.str() + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
    void AddEntry(const std::string& image, const std::string& utility = "", uint32_t id = VEM_CONFIG_ANY_PHY_ID,
                  uint16_t family = VEM_CONFIG_ANY_PHY_FAMILY) {
        VEM_CONFIG_PHY entry = {};
        entry.Id = id;
        entry.Family = family;
        snprintf(entry.Image, sizeof(entry.Image), "%s", image.c_str());
        snprintf(entry.UtilityImage, sizeof(entry.UtilityImage), "%s", utility.c_str());
        entry.ImageGiven = image.empty() ? 0 : 1;
        ASSERT_EQ(VemListAddItemData(&section_->PhyList, &entry, sizeof(entry)), 0u);
    }
    lumora_test::TempDir tmp_;
    std::string logPath_;
    VEM_LIST devices_ = {};
    VEM_DEVICE* device_ = nullptr;
    std::unique_ptr<VEM_CONFIG_DEVICE> section_;
};

TEST_F(PhyNvmConfigHost, SectionChecksGiveTheirMessagesAndCodeTwo) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    EXPECT_EQ(_VemValidatePhynvmConfigDevice(device_, section_.get()), 0u) << "no PHY entries";
    const std::string image = File("phy.bin", hostsim::vexa::buildPhy2FFirmwareImage(512, {1, 2, 3, 4}));
    struct Case {
        const char* name;
        std::string image, utility;
        const char* message;
    };
    const Case cases[] = {
        // A block-chain PHY takes an image of its own only on MAC type 0x70001 (this one is 0x70002).
        {"image for this MAC type", image, "", "PHY IMAGE entry in config is not supported for device Adapter.\n"},
        {"missing image", tmp_.str() + "/none.bin", "", "Can't open PHY NVM image file ["},
        {"missing utility image", image, tmp_.str() + "/none.bin", "Can't open PHY Utility image file ["},
        {"invalid characters", File("phy&x.bin", {1}), "", "Invalid characters detected in PHY image file name ["},
        {"invalid characters in the utility image", image, File("u&x.bin", {1}),
         "Invalid characters detected in PHY Utility image file name ["},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VemListRemoveAllItems(&section_->PhyList);
        AddEntry(c.image, c.utility);
        EXPECT_EQ(_VemValidatePhynvmConfigDevice(device_, section_.get()), 2u);
        EXPECT_NE(Log().find(std::string("Error:   ") + c.message), std::string::npos);
    }
}

TEST_F(PhyNvmConfigHost, BlockChainPhyImageIsAcceptedOnTheFirstMacType) {
    ASSERT_NO_FATAL_FAILURE(Start(true, "0x188A", "0x1"));
    ASSERT_EQ(KorGetMacType(_VemGetDeviceAdapterHandle(device_)), 0x70001u);
    AddEntry(File("phy.bin", hostsim::vexa::buildPhy2FFirmwareImage(512, {1, 2, 3, 4})));
    EXPECT_EQ(_VemValidatePhynvmConfigDevice(device_, section_.get()), 0u);
    EXPECT_EQ(Log(), "");
}

TEST_F(PhyNvmConfigHost, AdapterWithoutPhyNvmRefusesPhyEntries) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    AddEntry(File("phy.bin", std::vector<uint8_t>(512, 1)));
    EXPECT_EQ(_VemValidatePhynvmConfigDevice(device_, section_.get()), 2u);
    EXPECT_NE(Log().find("Error:   PHY NVM update is not supported for device 'Adapter'.\n"), std::string::npos);
    // Nothing to fill on such a function either.
    EXPECT_EQ(_VemUpdatePhyStruct(device_->CurrentFunction, section_.get(), 0), 0u);
    EXPECT_EQ(device_->CurrentFunction->Phy->ImagePath[0], '\0');
}

TEST_F(PhyNvmConfigHost, EntryOfThePhysFamilyFillsThePhyRecord) {
    ASSERT_NO_FATAL_FAILURE(Start(true));
    VEM_FUNCTION* function = device_->CurrentFunction;
    const std::string image = File("phy.bin", hostsim::vexa::buildPhy2FFirmwareImage(512, {1, 2, 3, 4}));
    const std::string helper = File("helper.bin", std::vector<uint8_t>(300, 7));
    // No NVM image in the section: the family is 0xFFFF, so an entry of another family never serves.
    AddEntry(File("other.bin", std::vector<uint8_t>(512, 2)), "", VEM_CONFIG_ANY_PHY_ID, 0x1234);
    EXPECT_EQ(_VemUpdatePhyStruct(function, section_.get(), 0), 2u);
    EXPECT_NE(Log().find("Error:   Cannot find valid PHY NVM image in config file for device '"), std::string::npos);

    AddEntry(image, helper);
    section_->SkipPhy = 1;
    section_->PhyDowngrade = 1;
    ASSERT_EQ(_VemUpdatePhyStruct(function, section_.get(), 0), 0u);
    EXPECT_EQ(std::string(function->Phy->ImagePath), image);
    EXPECT_EQ(std::string(function->Phy->UtilityImagePath), helper);
    // Without a VERSION the block chain of the image gives it.
    EXPECT_EQ(function->Phy->Version.Parts[0], 1u);
    EXPECT_EQ(function->Phy->Version.Parts[3], 4u);
    EXPECT_EQ(device_->PhyModule.Skip, 1);
    EXPECT_EQ(function->Phy->Downgrade, 1);

    // An image of 256 bytes is refused.
    VemListRemoveAllItems(&section_->PhyList);
    AddEntry(File("short.bin", std::vector<uint8_t>(256, 1)));
    EXPECT_EQ(_VemUpdatePhyStruct(function, section_.get(), 0), 23u);
}

}  // namespace
