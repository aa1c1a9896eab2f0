// The rollback configuration writer: the exact lines for each kind of device, the file's
// place and mode, its failures, and that the configuration reader reads it back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/vem_options.h"
#include "rollback/vem_rollback.h"
#include "test_config_support.h"

namespace {

const uint8_t kMac[6] = {0x00, 0x1E, 0x6C, 0xAB, 0xCD, 0xEF};
const char* const kMacText = "001E6CABCDEF";

// A flash device whose NVM update succeeded, without option ROM or PHYs.
VEM_ROLLBACK_DEVICE FlashDevice() {
    VEM_ROLLBACK_DEVICE device = {};
    strcpy(device.BrandingString, "Lumora Test Adapter Q410");
    device.VendorId = 0x1E6C;
    device.DeviceId = 0x1F;
    device.SubVendorId = 0x1E6C;
    device.SubDeviceId = 0x0002;
    memcpy(device.MacAddress, kMac, sizeof(kMac));
    device.NvmModule = {VEM_MODULE_DONE, 0, 0};
    device.ImageETrackId = 0x80001234;
    device.ETrackId = 0x80000ABC;
    device.HasAdapterHandle = 1;
    device.FlashNvm = 1;
    return device;
}

class RollbackWriterTest : public ConfigFileFixture {
protected:
    void TearDown() override {
        VemClearOptionFlags(VEM_OPTION_OEM_H);
        ConfigFileFixture::TearDown();
    }

    std::string Folder() const { return dir.str() + "/" + kMacText; }
    std::string FilePath() const { return Folder() + "/" + VEM_ROLLBACK_FILE_NAME; }

    // Writes the rollback configuration into the backup folder and returns its text.
    std::string Save(const VEM_ROLLBACK_DEVICE& device, VEM_STATUS expected = 0) {
        std::filesystem::create_directories(Folder());
        EXPECT_EQ(_VemSaveConfigFile(&device, VEM_ROLLBACK_FILE_NAME), expected);
        return lumora_test::readFile(FilePath());
    }

    // The lines _VemCreateConfigFile writes, through a memory stream.
    static std::string Lines(const VEM_ROLLBACK_DEVICE& device, VEM_STATUS expected) {
        char* buffer = nullptr;
        size_t size = 0;
        FILE* stream = open_memstream(&buffer, &size);
        EXPECT_EQ(_VemCreateConfigFile(&device, stream, kMacText), expected);
        fclose(stream);
        std::string text(buffer, size);
        free(buffer);
        return text;
    }

    // The backup images the file names, so that the reader accepts it.
    void TouchBackup(const std::vector<std::string>& suffixes) {
        for (const std::string& suffix : suffixes) {
            Touch(std::string(kMacText) + "/" + kMacText + suffix);
        }
    }
};

const std::string kHead = std::string(";File generated automatically by Lumora tool\n"
                                      "CONFIG VERSION: 1.27.0\n"
                                      "\n"
                                      "BEGIN DEVICE\n"
                                      "\tDEVICENAME: Lumora Test Adapter Q410\n"
                                      "\tVENDOR: 1E6C\n"
                                      "\tDEVICE: 1F\n");

TEST_F(RollbackWriterTest, FlashDeviceFileIsExactReadOnlyAndReadsBack) {
    VEM_ROLLBACK_DEVICE device = FlashDevice();
    device.RollbackReset = VEM_CONFIG_RESET_REBOOT | VEM_CONFIG_RESET_POWER;
    std::string text = Save(device);
    EXPECT_EQ(text, kHead + "\tREPLACES: 80001234\n"
                            "\tEEPID: 80000ABC\n"
                            "\tNVM IMAGE: 001E6CABCDEF/001E6CABCDEF.bin\n"
                            "\tIMAGE DOWNGRADE: TRUE\n"
                            "\tRESET TYPE: REBOOT POWER\n"
                            "END DEVICE\n");
    struct stat info = {};
    ASSERT_EQ(stat(FilePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0400u);

    TouchBackup({".bin"});
    ASSERT_EQ(ReadPath(FilePath()), 0u) << log;
    ASSERT_EQ(VemListGetCount(&list), 1u);
    const VEM_CONFIG_DEVICE& d = Device(0);
    EXPECT_STREQ(d.DeviceName, "Lumora Test Adapter Q410");
    EXPECT_EQ(d.VendorIds[0], 0x1E6C);
    EXPECT_EQ(d.DeviceIds[0], 0x1F);
    ASSERT_EQ(d.ETrackIdReplaceCount, 2u);
    EXPECT_EQ(d.ETrackIdReplace[0], 0x80001234u);
    EXPECT_EQ(d.ETrackIdReplace[1], 0x80000ABCu);
    EXPECT_EQ(std::string(d.NvmImage), workDir + kMacText + "/" + kMacText + ".bin");
    EXPECT_EQ(d.ImageDowngrade, 1);
    EXPECT_EQ(d.ResetType, VEM_CONFIG_RESET_POWER);  // POWER stands alone when read back
}

TEST_F(RollbackWriterTest, IdentityLinesFollowTheModuleStates) {
    struct Case {
        const char* Name;
        VEM_MODULE_STATE Nvm;
        VEM_MODULE_STATE Eeprom;
        std::string Lines;
    };
    const VEM_MODULE_STATE doneOk = {VEM_MODULE_DONE, 0, 0}, doneFailed = {VEM_MODULE_DONE, 0, 6},
                           skipped = {VEM_MODULE_SKIPPED, VEM_SKIP_SAME_VERSION, 0}, none = {};
    const std::string subIds = "\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 2\n";
    const std::string updated = "\tREPLACES: 80001234\n\tEEPID: 80000ABC\n";
    const std::string current = "\tREPLACES: 80000ABC\n";
    const Case cases[] = {
        {"NvmUpdated", doneOk, none, updated},
        {"NvmFailed", doneFailed, none, subIds},
        {"EepromFailedAfterNvmUpdated", doneOk, doneFailed, subIds},
        {"EepromUpdatedOnly", skipped, doneOk, updated},
        {"NothingDone", skipped, none, current},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        VEM_ROLLBACK_DEVICE device = FlashDevice();
        device.NvmModule = c.Nvm;
        device.EepromModule = c.Eeprom;
        EXPECT_EQ(Lines(device, 0), kHead + c.Lines +
                                        "\tNVM IMAGE: 001E6CABCDEF/001E6CABCDEF.bin\n"
                                        "\tIMAGE DOWNGRADE: TRUE\n"
                                        "END DEVICE\n");
    }
}

TEST_F(RollbackWriterTest, EepromDeviceWithOptionRomNamesItsComponents) {
    const VEM_ROLLBACK_OROM_COMPONENT components[] = {
        {1, VEM_ROLLBACK_COMPONENT_PRESENT},  // PXE
        {7, VEM_ROLLBACK_COMPONENT_PRESENT},  // EFI
        {3, 0},                               // iSCSI, not present
        {9, VEM_ROLLBACK_COMPONENT_PRESENT},  // CIVD: no keyword
    };
    VEM_ROLLBACK_DEVICE device = FlashDevice();
    device.FlashNvm = 0;
    device.OromSupported = 1;
    device.OromComponents = components;
    device.OromComponentCount = 4;
    std::string text = Save(device);
    EXPECT_EQ(text, kHead + "\tREPLACES: 80001234\n"
                            "\tEEPID: 80000ABC\n"
                            "\tEEP IMAGE: 001E6CABCDEF/001E6CABCDEF.eep\n"
                            "\tIMAGE DOWNGRADE: TRUE\n"
                            "\t\tPXE:\n"
                            "\t\tEFI:\n"
                            "\tOROM IMAGE: 001E6CABCDEF/001E6CABCDEF.flb\n"
                            "\tOROM DOWNGRADE: TRUE\n"
                            "END DEVICE\n");

    TouchBackup({".eep", ".flb"});
    ASSERT_EQ(ReadPath(FilePath()), 0u) << log;
    const VEM_CONFIG_DEVICE& d = Device(0);
    EXPECT_EQ(std::string(d.EepImage), workDir + kMacText + "/" + kMacText + ".eep");
    EXPECT_EQ(std::string(d.OromImage), workDir + kMacText + "/" + kMacText + ".flb");
    const uint8_t empty[4] = {0xFF, 0xFF, 0xFF, 0xFF}, absent[4] = {0, 0, 0, 0};
    EXPECT_EQ(memcmp(d.PxeVersion, empty, 4), 0);
    EXPECT_EQ(memcmp(d.EfiVersion, empty, 4), 0);
    EXPECT_EQ(memcmp(d.IscsiVersion, absent, 4), 0);
    EXPECT_EQ(d.OromDowngrade, 1);

    // A flash device writes no option-ROM lines even when its family has an option ROM.
    device.FlashNvm = 1;
    EXPECT_EQ(Lines(device, 0).find("OROM"), std::string::npos);
}

TEST_F(RollbackWriterTest, PhySectionsOncePerPhyRecordAndReadBack) {
    int phyA = 0, phyB = 0;
    const VEM_ROLLBACK_FUNCTION functions[] = {
        {1, 0, &phyA, 1, 0, 0x3FF},
        {1, 1, &phyA, 1, 0, 0x3FF},  // shares the first function's PHY
        {1, 2, &phyB, 1, 0, 0},      // identifier 0 names no id
        {1, 3, nullptr, 1, 0, 0},    // no PHY
    };
    VEM_ROLLBACK_DEVICE device = FlashDevice();
    device.PhyCount = 2;
    device.Functions = functions;
    device.FunctionCount = 4;
    device.RollbackReset = VEM_CONFIG_RESET_PHY;
    std::string text = Save(device);
    EXPECT_EQ(text, kHead + "\tREPLACES: 80001234\n"
                            "\tEEPID: 80000ABC\n"
                            "\tNVM IMAGE: 001E6CABCDEF/001E6CABCDEF.bin\n"
                            "\tIMAGE DOWNGRADE: TRUE\n"
                            "\tBEGIN PHY: ID=3ff\n"
                            "\t\tIMAGE: 001E6CABCDEF/001E6CABCDEF_phy0.bin\n"
                            "\t\tDOWNGRADE: TRUE\n"
                            "\tEND PHY\n"
                            "\tBEGIN PHY\n"
                            "\t\tIMAGE: 001E6CABCDEF/001E6CABCDEF_phy2.bin\n"
                            "\t\tDOWNGRADE: TRUE\n"
                            "\tEND PHY\n"
                            "\tRESET TYPE: PHY\n"
                            "END DEVICE\n");

    TouchBackup({".bin", "_phy0.bin", "_phy2.bin"});
    ASSERT_EQ(ReadPath(FilePath()), 0u) << log;
    std::vector<VEM_CONFIG_PHY> phys = Records(Device(0).PhyList);
    ASSERT_EQ(phys.size(), 2u);
    EXPECT_EQ(phys[0].Id, 0x3FFu);
    EXPECT_EQ(std::string(phys[0].Image), workDir + kMacText + "/" + kMacText + "_phy0.bin");
    EXPECT_EQ(phys[0].Downgrade, 1);
    EXPECT_EQ(phys[1].Id, VEM_CONFIG_ANY_PHY_ID);
    EXPECT_EQ(Device(0).ResetType, VEM_CONFIG_RESET_PHY);
}

TEST_F(RollbackWriterTest, PhySectionVariants) {
    int phy = 0;
    VEM_ROLLBACK_FUNCTION function = {1, 1, &phy, 1, 0, 0x77};
    VEM_ROLLBACK_DEVICE device = FlashDevice();
    device.Functions = &function;
    device.FunctionCount = 1;

    // One PHY: no id and no function number in the name.
    device.PhyCount = 1;
    EXPECT_NE(Lines(device, 0).find("\tBEGIN PHY\n\t\tIMAGE: 001E6CABCDEF/001E6CABCDEF_phy.bin\n"), std::string::npos);
    // An identifier that could not be read names no id.
    device.PhyCount = 2;
    function.IdentifierStatus = 123;
    EXPECT_NE(Lines(device, 0).find("\tBEGIN PHY\n\t\tIMAGE: 001E6CABCDEF/001E6CABCDEF_phy1.bin\n"), std::string::npos);
    // The -oem h flow names the PHY backup by the base without its last four characters.
    VemSetOptionFlags(VEM_OPTION_OEM_H);
    EXPECT_NE(Lines(device, 0).find("\t\tIMAGE: 001E6CAB1.bin\n"), std::string::npos);
    VemClearOptionFlags(VEM_OPTION_OEM_H);
    // A family without PHY NVM support writes no section.
    function.PhyNvmSupported = 0;
    EXPECT_EQ(Lines(device, 0).find("BEGIN PHY"), std::string::npos);
    // A function record that cannot be had ends the PHY sections with 101; the file still closes.
    function.PhyNvmSupported = 1;
    function.Available = 0;
    std::string text = Lines(device, VEM_STATUS_BAD_PARAMETER);
    EXPECT_EQ(text.find("BEGIN PHY"), std::string::npos);
    EXPECT_NE(text.find("END DEVICE\n"), std::string::npos);
}

TEST_F(RollbackWriterTest, FailedQueriesAndMissingHandle) {
    VEM_ROLLBACK_DEVICE device = FlashDevice();
    device.BrandingStatus = 0xC86A0002;
    EXPECT_EQ(Lines(device, VEM_ROLLBACK_QUERY_FAILED), "");
    device = FlashDevice();
    device.ResetStatus = VEM_STATUS_NOT_SUPPORTED;
    EXPECT_EQ(Lines(device, VEM_ROLLBACK_QUERY_FAILED), "");
    // The save reports only the mode change: the empty file is still made read-only.
    EXPECT_EQ(Save(device, 0), "");

    // Without an adapter handle the section holds no image lines but is still closed.
    device = FlashDevice();
    device.HasAdapterHandle = 0;
    EXPECT_EQ(Lines(device, VEM_ROLLBACK_DEVICE_ACCESS),
              kHead + "\tREPLACES: 80001234\n\tEEPID: 80000ABC\nEND DEVICE\n");
    EXPECT_EQ(_VemCreateConfigFile(nullptr, stdout, kMacText), VEM_STATUS_BAD_PARAMETER);
}

TEST_F(RollbackWriterTest, ASectionWithoutImagesReadsBackClosedAndNamesNothingToRestore) {
    VEM_ROLLBACK_DEVICE device = FlashDevice();
    device.HasAdapterHandle = 0;
    Save(device);
    EXPECT_EQ(ReadPath(FilePath()), 0u);
    EXPECT_EQ(log.find("Missing end of section declaration."), std::string::npos) << log;
    EXPECT_NE(log.find("Keyword REPLACES requires keyword EEP IMAGE or NVM IMAGE or OROM IMAGE"), std::string::npos)
        << log;
    ASSERT_EQ(VemListGetCount(&list), 1u);
}

TEST_F(RollbackWriterTest, SaveFailures) {
    VEM_ROLLBACK_DEVICE device = FlashDevice();
    EXPECT_EQ(_VemSaveConfigFile(&device, ""), VEM_STATUS_BAD_PARAMETER);
    EXPECT_EQ(_VemSaveConfigFile(&device, nullptr), VEM_STATUS_BAD_PARAMETER);
    EXPECT_EQ(_VemSaveConfigFile(static_cast<const VEM_ROLLBACK_DEVICE*>(nullptr), VEM_ROLLBACK_FILE_NAME),
              VEM_STATUS_BAD_PARAMETER);
    EXPECT_EQ(_VemSaveConfigFile(static_cast<VEM_DEVICE*>(nullptr), VEM_ROLLBACK_FILE_NAME), VEM_STATUS_BAD_PARAMETER);

    // No backup folder: the file cannot be created.
    std::string logPath = dir.str() + "/save.log";
    VemSetLogPrefixes("", "Error:   ", "Warning: ", "Info: ");
    VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
    ASSERT_EQ(VemOpenLogFile(logPath.c_str()), 0u);
    EXPECT_EQ(_VemSaveConfigFile(&device, VEM_ROLLBACK_FILE_NAME), VEM_ROLLBACK_CREATE_FAILED);
    VemCloseLogFile();
    EXPECT_EQ(lumora_test::readFile(logPath), "Error:   Can't create config file '.rollback.cfg'.\n");

    // A name that would not fit the path is refused, not cut into another file's name.
    std::filesystem::create_directories(Folder());
    std::string longName(VEM_ROLLBACK_PATH_SIZE, 'r');
    EXPECT_EQ(_VemSaveConfigFile(&device, longName.c_str()), VEM_STATUS_BAD_PARAMETER);
}

TEST(RollbackKeywordTest, ComponentKeywords) {
    const struct {
        uint32_t Type;
        const char* Keyword;
    } cases[] = {{1, "PXE"},   {2, "SMCLP"}, {13, "SMCLP"}, {3, "ISCSI"},     {5, "FCOE"},   {6, "EFI"},
                 {7, "EFI"},   {8, "EFI"},   {11, "OCD"},   {17, "EFI_FCOE"}, {19, "FCODE"}, {0, nullptr},
                 {4, nullptr}, {9, nullptr}, {18, nullptr}, {20, nullptr}};
    for (const auto& c : cases) {
        const char* keyword = _VemGetOromComponentKeyword(c.Type);
        if (c.Keyword == nullptr) {
            EXPECT_EQ(keyword, nullptr) << c.Type;
        } else {
            ASSERT_NE(keyword, nullptr) << c.Type;
            EXPECT_STREQ(keyword, c.Keyword) << c.Type;
        }
    }
}

}  // namespace
