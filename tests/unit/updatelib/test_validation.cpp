// Validation of a matched section against an opened adapter of a simulated host: the image
// checks with their ETrack agreement, the map and settings files, and the checks by MAC type.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "devices/vem_device.h"
#include "devices/vem_device_init.h"
#include "match/vem_match.h"
#include "test_match_host.h"
#include "test_package_support.h"

namespace {

uint32_t g_imageETrackId = 0;
VEM_STATUS g_imageETrackResult = 0;
VEM_STATUS FakeETrackFromBuffer(VEM_IMAGE_HANDLE* image, uint32_t* eTrackId) {
    EXPECT_NE(image->Buffer, nullptr);
    *eTrackId = g_imageETrackId;
    return g_imageETrackResult;
}
bool OptInSupported(VEM_DEVICE*) { return true; }
bool OptInNotSupported(VEM_DEVICE*) { return false; }
uint64_t SecurityModuleMask(VEM_DEVICE*, uint32_t index) { return index == 3 ? 0x80 : 0; }
VEM_STATUS FakeValidateImage(VEM_DEVICE*, VEM_IMAGE_HANDLE*, uint32_t flags) {
    EXPECT_EQ(flags, 56u);
    return 0;
}

class Validation : public matchtest::MatchHost {
protected:
    // One opened port whose NVM lives where `eepromType` says (1 physical EEPROM, 2 flash).
    void Open(uint32_t eepromType) {
        matchtest::behaviour().EepromType = eepromType;
        Start({{"0000:5e:00.0"}});
        ASSERT_EQ(VemInitializeDevices(&devices_), 0u);
        device_ = Device(0);
        device_->KfoFunctions.VemFuncGetETrackIdFromBuffer = FakeETrackFromBuffer;
        device_->KfoFunctions.VemFuncValidateImageForUpdate = FakeValidateImage;
        g_imageETrackId = 0x8000ABCD;
        g_imageETrackResult = 0;
        section_ = matchtest::NewSection(0x1572);
    }
    // A binary image, or with `text` an EEPROM text image of 16-bit hexadecimal words.
    std::string File(const char* name, bool text = false) {
        const std::string path = tmp_.str() + "/" + name;
        std::ofstream out(path);
        for (int line = 0; line < 8; line++) {
            out << (text ? "1234 5678 ABCD 0001\n" : "\x5a\x5a\x5a\x5a\x5a\x5a\x5a\x5a");
        }
        return path;
    }
    VEM_DEVICE* device_ = nullptr;
    std::unique_ptr<VEM_CONFIG_DEVICE> section_;
};

TEST_F(Validation, NvmImageOfAFlashAdapter) {
    Open(2);
    const std::string image = File("nvm.bin");
    struct Case {
        const char* Name;
        uint32_t SectionETrackId;
        uint32_t ImageETrackId;
        VEM_STATUS ImageResult;
        uint32_t Result;
        uint32_t ETrackIdAfter;
    };
    const Case cases[] = {
        {"section takes the image's id", 0, 0x8000ABCD, 0, 0, 0x8000ABCD},
        {"ids agree", 0x8000ABCD, 0x8000ABCD, 0, 0, 0x8000ABCD},
        {"ids differ", 0x80000001, 0x8000ABCD, 0, 2, 0x80000001},
        {"image id zero", 0, 0, 0, 107, 0},
        {"invalid id in the image", 0, 0x8000ABCD, 112, 107, 0},
        {"read fails", 0, 0x8000ABCD, 100, 107, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        strcpy(section_->NvmImage, image.c_str());
        section_->ETrackId = c.SectionETrackId;
        g_imageETrackId = c.ImageETrackId;
        g_imageETrackResult = c.ImageResult;
        EXPECT_EQ(_VemValidateNvmConfigDevice(device_, section_.get()), c.Result);
        EXPECT_EQ(section_->ETrackId, c.ETrackIdAfter);
    }
    // Through the whole validation, as the matching runs it.
    section_->ETrackId = 0;
    g_imageETrackId = 0x80001111;
    g_imageETrackResult = 0;
    EXPECT_EQ(_VemValidateConfigDevice(device_, section_.get(), 0), 0u);
    EXPECT_EQ(section_->ETrackId, 0x80001111u);

    // A file that cannot be opened; a section for recovery devices only is not checked on
    // a device in normal mode.
    strcpy(section_->NvmImage, (tmp_.str() + "/missing.bin").c_str());
    EXPECT_EQ(_VemValidateNvmConfigDevice(device_, section_.get()), 2u);
    section_->Mode = VEM_CONFIG_MODE_RECOVERY_DEVICES;
    EXPECT_EQ(_VemValidateConfigDevice(device_, section_.get(), 0), 0u);

    // A devlink function takes firmware packages only.
    section_->Mode = VEM_CONFIG_MODE_DEFAULT;
    strcpy(section_->NvmImage, image.c_str());
    device_->CurrentFunction->UsesDevlink = 1;
    EXPECT_EQ(_VemValidateNvmConfigDevice(device_, section_.get()), 37u);
    // A firmware package is taken.
    const std::vector<uint8_t> package = hostsim::vexa::buildUpdateImage(package_test::PackageOptions());
    const std::string packagePath = tmp_.str() + "/package.bin";
    std::ofstream(packagePath, std::ios::binary).write((const char*)package.data(), (std::streamsize)package.size());
    strcpy(section_->NvmImage, packagePath.c_str());
    section_->ETrackId = 0;
    EXPECT_EQ(_VemValidateNvmConfigDevice(device_, section_.get()), 0u);
    device_->CurrentFunction->UsesDevlink = 0;
}

// The security-revision opt-in check comes first: an adapter that offers the opt-in but has
// no mask of its extended-security modules ends the check with 100 before the image is looked
// at; one without the opt-in, or with its masks, goes on to the image.
TEST_F(Validation, NvmImageCheckStartsWithTheExtendedSecuritySupport) {
    Open(2);
    const std::string image = File("nvm.bin");
    struct Case {
        const char* Name;
        bool (*OptIn)(VEM_DEVICE*);
        uint64_t (*Mask)(VEM_DEVICE*, uint32_t);
        uint32_t Result;
        uint32_t ETrackIdAfter;
        uint8_t Extended;
    } cases[] = {
        {"no opt-in: goes on", OptInNotSupported, nullptr, 0, 0x8000ABCD, 0},
        {"opt-in without masks: 100", OptInSupported, nullptr, 100, 0, 1},
        {"opt-in with masks: goes on", OptInSupported, SecurityModuleMask, 0, 0x8000ABCD, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        device_->SrevModule.ExtendedSecuritySupported = 0;
        device_->KfoFunctions.VemFuncIsOptInSupported = c.OptIn;
        device_->KfoFunctions.VemFuncGetMaskForExtendedSecurityModule = c.Mask;
        strcpy(section_->NvmImage, image.c_str());
        section_->ETrackId = 0;
        EXPECT_EQ(_VemValidateNvmConfigDevice(device_, section_.get()), c.Result);
        EXPECT_EQ(section_->ETrackId, c.ETrackIdAfter) << "the image was read only when the check went on";
        EXPECT_EQ(device_->SrevModule.ExtendedSecuritySupported, c.Extended);
    }
}

TEST_F(Validation, ImagesRefusedForTheAdapterKind) {
    Open(1);  // physical EEPROM: no flash image
    const std::string image = File("image.bin");
    strcpy(section_->NvmImage, image.c_str());
    EXPECT_EQ(_VemValidateNvmConfigDevice(device_, section_.get()), 2u);
    section_->NvmImage[0] = '\0';
    // An adapter without an RO module or an ID EEPROM.
    device_->KfoFunctions.VemFuncIsRoModuleSupported = nullptr;
    strcpy(section_->RoImage, image.c_str());
    EXPECT_EQ(_VemValidateRoModuleDevice(device_, section_.get()), 2u);
    section_->RoImage[0] = '\0';
    VEM_CONFIG_PHY record{};
    strcpy(record.Image, image.c_str());
    ASSERT_EQ(VemListAddItemData(&section_->IdEepromList, &record, sizeof(record)), 0u);
    EXPECT_EQ(_VemValidateIdeepromConfigDevice(device_, section_.get()), 2u);
    EXPECT_EQ(_VemValidateConfigDevice(device_, section_.get(), 0), 2u);
    VemListRemoveAllItems(&section_->IdEepromList);
}

TEST_F(Validation, EepromImageOfAPhysicalEeprom) {
    Open(1);
    const std::string image = File("image.eep", true);
    strcpy(section_->EepImage, image.c_str());
    EXPECT_EQ(_VemValidateEepromConfigDevice(device_, section_.get()), 0u);
    EXPECT_EQ(section_->ETrackId, 0x8000ABCDu);
    section_->ETrackId = 0x80000002;
    EXPECT_EQ(_VemValidateEepromConfigDevice(device_, section_.get()), 2u);
    g_imageETrackId = 0;
    section_->ETrackId = 0;
    EXPECT_EQ(_VemValidateEepromConfigDevice(device_, section_.get()), 2u);
    g_imageETrackId = 0x8000ABCD;
    strcpy(section_->EepImage, (tmp_.str() + "/missing.eep").c_str());
    EXPECT_EQ(_VemValidateEepromConfigDevice(device_, section_.get()), 2u);
}

TEST_F(Validation, EepromImageOfAFlashAdapterIsRefused) {
    Open(2);
    strcpy(section_->EepImage, File("image.eep", true).c_str());
    EXPECT_EQ(_VemValidateEepromConfigDevice(device_, section_.get()), 2u);
    EXPECT_EQ(section_->ETrackId, 0u);
}

TEST_F(Validation, MapAndSettingsFiles) {
    Open(2);
    // Empty paths pass without reading anything.
    EXPECT_EQ(_VemValidateConfigDevice(device_, section_.get(), 0), 0u);
    strcpy(section_->EepromMap, (tmp_.str() + "/missing.txt").c_str());
    EXPECT_EQ(_VemValidateConfigDevice(device_, section_.get(), 0), 2u);
    section_->EepromMap[0] = '\0';
    strcpy(section_->EepSettings, (tmp_.str() + "/missing.txt").c_str());
    EXPECT_EQ(_VemValidateConfigDevice(device_, section_.get(), 0), 2u);
    // A device in recovery mode is not checked past the netlist.
    device_->State |= VEM_STATE_RECOVERY_MODE;
    EXPECT_EQ(_VemValidateConfigDevice(device_, section_.get(), 0), 0u);
}

TEST_F(Validation, ChecksByMacType) {
    Open(2);
    struct Case {
        KOR_MAC_TYPE MacType;
        uint32_t Layout;
        uint32_t Features;
        uint32_t Result;
    };
    const Case cases[] = {
        {0x50001, 10, 0, 0}, {0x50001, 7, 0, 2},    {0x30003, 7, 0, 0},   {0x30002, 7, 0, 2},
        {0x30002, 9, 0, 0},  {0x43, 4, 0, 0},       {0x45, 3, 0, 0},      {0x46, 4, 0, 2},
        {0x30005, 8, 0, 0},  {0x50001, 0, 0x20, 0}, {0x30002, 0, 0x1, 2}, {0x30002, 0, 0x40, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.MacType << " layout " << c.Layout << " features "
                                        << c.Features);
        matchtest::behaviour().MacType = c.MacType;
        section_->EepLayout = c.Layout;
        section_->Features = c.Features;
        EXPECT_EQ(_VemValidateConfigDevice(device_, section_.get(), 0), c.Result);
    }
    // The matching flag 0x4 turns the EEPLAYOUT check off.
    matchtest::behaviour().MacType = 0x30002;
    section_->EepLayout = 7;
    section_->Features = 0;
    EXPECT_EQ(_VemValidateConfigDevice(device_, section_.get(), VEM_MATCH_SKIP_EEPLAYOUT), 0u);
}

}  // namespace

namespace {

bool RoSupported(VEM_DEVICE*) { return true; }

// The RO image's version word 330 against the section's RO VERSION: a section without one
// takes the image's; one that differs, or an image too short to hold the word, is refused.
TEST_F(Validation, RoImageVersionAgainstTheSection) {
    Open(2);
    device_->KfoFunctions.VemFuncIsRoModuleSupported = RoSupported;
    auto roImage = [&](const char* name, size_t bytes) {
        std::vector<char> data(bytes, 0x11);
        if (bytes >= 662) {
            data[660] = 0x34;  // word 330, low byte first
            data[661] = 0x12;
        }
        const std::string path = tmp_.str() + "/" + name;
        std::ofstream(path, std::ios::binary).write(data.data(), (std::streamsize)data.size());
        return path;
    };
    const std::string good = roImage("ro.bin", 4096);
    const std::string shortImage = roImage("short.bin", 600);
    struct Case {
        const char* Name;
        std::string Image;
        uint16_t SectionVersion;
        bool Refused;
        uint16_t VersionAfter;
    };
    const Case cases[] = {
        {"section takes the image's version", good, 0, false, 0x1234},
        {"versions agree", good, 0x1234, false, 0x1234},
        {"versions differ", good, 0x1235, true, 0x1235},
        {"image ends before the word", shortImage, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        strcpy(section_->RoImage, c.Image.c_str());
        section_->RoVersion = c.SectionVersion;
        const VEM_STATUS status = _VemValidateRoModuleDevice(device_, section_.get());
        if (c.Refused) {
            EXPECT_NE(status, 0u);
        } else {
            EXPECT_EQ(status, 0u);
        }
        EXPECT_EQ(section_->RoVersion, c.VersionAfter);
        EXPECT_STREQ(device_->RoModule.ImagePath, c.Image.c_str());
    }
    // The mismatch is the configuration's fault.
    strcpy(section_->RoImage, good.c_str());
    section_->RoVersion = 0x0001;
    EXPECT_EQ(_VemValidateRoModuleDevice(device_, section_.get()), 2u);
    section_->RoImage[0] = '\0';
}

}  // namespace
