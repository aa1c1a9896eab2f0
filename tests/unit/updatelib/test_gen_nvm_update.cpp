// The generic NVM operations on a gigabit flash adapter held in memory (its shadow RAM is the
// first bank of the flash): the NVM image built from the image file with the adapter's words
// and the EEPROM map carried over, the adapter's check of it, the shared flash write with its
// flags and answers, and the restore of a device from its backup images.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "adapters/vem_gen_update.h"
#include "core/vem_options.h"
#include "log/vem_log.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_eeprom.h"
#include "nvmmap/vem_nvmmap.h"
#include "images/vem_images.h"
#include "fault_sweep.h"
#include "test_generic_adapter_fixture.h"
#include "steps/vem_verification.h"

namespace {

using namespace generictest;

constexpr KOR_MAC_TYPE kFlashMacType = 70;  // a gigabit adapter whose NVM lives in its flash
constexpr uint32_t kBankBytes = 0x1000;     // the shadow-RAM bank of that type
constexpr uint32_t kFlashBytes = 4 * kBankBytes;
constexpr uint32_t kSignatureByte = 0x25;  // a bank is valid when its bits 7:6 are 01
constexpr uint32_t kPointerWords[] = {0x2F, 0x37, 0x3C, 0x3D};
constexpr const char* kMapHeader = "EEPROM MAP FILE VERSION: 1.1.0\n";

void PutWord(std::vector<uint8_t>& bytes, uint32_t word, uint16_t value) {
    bytes[2 * word] = (uint8_t)value;
    bytes[2 * word + 1] = (uint8_t)(value >> 8);
}

// A flash image: every word `base + index`, the pointers the rules follow not set, the first
// bank marked valid.
std::vector<uint8_t> FlashImage(uint16_t base) {
    std::vector<uint8_t> bytes(kFlashBytes);
    for (uint32_t i = 0; i < kFlashBytes / 2; ++i) {
        PutWord(bytes, i, (uint16_t)(base + i));
    }
    for (uint32_t word : kPointerWords) {
        PutWord(bytes, word, 0x7FFF);
    }
    PutWord(bytes, 3, 0);  // not a LAN-on-motherboard image
    bytes[kSignatureByte] = (uint8_t)((bytes[kSignatureByte] & 0x3F) | 0x40);
    return bytes;
}

uint32_t gOromOffset = 0;
VEM_STATUS OromOffset(VEM_DEVICE*, VEM_IMAGE_HANDLE*, uint32_t* offset) {
    *offset = gOromOffset;
    return 0;
}

class GenNvmUpdate : public GenericAdapterTest {
protected:
    void SetUp() override {
        GenericAdapterTest::SetUp();
        gOromOffset = 0;
        adapter().macType = kFlashMacType;
        adapter().eepromType = 2;
        adapter().flash = FlashImage(0xA000);
        adapter().eeprom.assign(kBankBytes / 2, 0);
        adapter().shadowRamBytes = kBankBytes;
        ASSERT_NO_FATAL_FAILURE(Open());
        // What the gigabit family's fill installs for these slots.
        VEM_KFO_FUNCTIONS& table = device()->KfoFunctions;
        table.VemFuncCreateNvmImage = _VemGenCreateNvmImage;
        table.VemFuncValidateImageForUpdate = _VemGenValidateImageForUpdate;
        table.VemFuncUpdateNvmImage = _VemGenUpdateNvmImage;
        table.VemFuncGetVpdOffsetFromBuffer = _VemGenGetVpdOffsetFromBuffer;
        table.VemFuncGetOromOffset = OromOffset;
    }
    std::vector<uint8_t> UseImageFile(const std::vector<uint8_t>& bytes) {
        const std::string path = tmp_.write("nvm.bin", std::string(bytes.begin(), bytes.end()));
        snprintf(device()->NvmModule.ImagePath, VEM_PATH_SIZE, "%s", path.c_str());
        return bytes;
    }
    void UseMap(const std::string& text) {
        const std::string path = WriteFile("map.txt", kMapHeader + text);
        snprintf(device()->NvmMapPath, VEM_PATH_SIZE, "%s", path.c_str());
    }
    static uint16_t Word(const VEM_IMAGE_HANDLE& image, uint32_t word) {
        uint16_t value = 0;
        EXPECT_EQ(_VemGetImageValue16(&image, word, &value), 0u);
        return value;
    }
};

// ---- Image creation -----------------------------------------------------------------------------

TEST_F(GenNvmUpdate, TheImageKeepsTheAdaptersWordsAndTheMapsRecords) {
    UseImageFile(FlashImage(0x5000));
    UseMap("BEGIN PRESERVE\nBEGIN DIRECT\n0x50 0xFFFF 1\nEND DIRECT\nEND PRESERVE\n"
           "BEGIN OVERWRITE\nBEGIN DIRECT\n0x51 : 0x4321\nEND DIRECT\nEND OVERWRITE\n");
    VEM_IMAGE_HANDLE image = {};
    ASSERT_EQ(_VemGetNvmImage(device(), &image), 0u) << Log();
    EXPECT_EQ(adapter().validateFlags, VEM_GEN_IMAGE_CHECK_FLAGS);
    EXPECT_EQ(Word(image, 0), 0xA000);  // the MAC address
    EXPECT_EQ(Word(image, 2), 0xA002);
    EXPECT_EQ(Word(image, 0x50), 0xA050);  // the map's PRESERVE word
    EXPECT_EQ(Word(image, 0x51), 0x4321);  // the map's OVERWRITE value
    EXPECT_EQ(Word(image, 0x60), 0x5060);  // a word nothing keeps
    EXPECT_EQ(Word(image, kBankBytes / 2 + 0x10), (uint16_t)(0x5000 + kBankBytes / 2 + 0x10));  // past the module
    EXPECT_EQ(image.Buffer, device()->NvmModule.Image.Buffer);
}

TEST_F(GenNvmUpdate, InRollbackModeTheImageIsTheFileEvenForALanOnMotherboardImage) {
    std::vector<uint8_t> file = FlashImage(0x5000);
    PutWord(file, 3, 0x0800);  // LAN on motherboard
    gOromOffset = 2 * kBankBytes;
    file[gOromOffset] = 0x55;  // with an option ROM
    file[gOromOffset + 1] = 0xAA;
    UseImageFile(file);
    VemSetOptionFlags(VEM_OPTION_ROLLBACK);
    VEM_IMAGE_HANDLE image = {};
    ASSERT_EQ(_VemGenCreateNvmImage(device(), nullptr, &image), 0u);
    EXPECT_EQ(std::vector<uint8_t>(image.Payload, image.Payload + image.PayloadSize), file);
    EXPECT_NE(Log().find("Warning: Probably incorrect image - LomBit is set and Pointer to OROM is VALID!"),
              std::string::npos);
    _VemReleaseImageHandle(&image);
}

TEST_F(GenNvmUpdate, ImagesTheAdapterOrTheLayoutRefuse) {
    struct Case {
        const char* name;
        KOR_STATUS validateAnswer;
        bool shadowRam;
        VEM_STATUS create;
        VEM_STATUS validate;
        const char* logged;
    };
    const Case cases[] = {
        {"bad content", 0xC86A2010, true, 23, 23, "Image has incorrect content."},
        {"lower revision", 0xC86A205A, true, 23, 23,
         "Security Revision in the image is lower than security revision in the device."},
        {"unsigned module", 0xC86A205F, true, 23, 23, "One of modules is unsigned."},
        {"no check in the family", 0xC86A0003, true, 0, 0, nullptr},
        {"no shadow-RAM module", 0, false, 113, 113, nullptr},
    };
    const std::vector<uint8_t> file = UseImageFile(FlashImage(0x5000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        adapter().validateAnswer = c.validateAnswer;
        adapter().shadowRamBytes = c.shadowRam ? kBankBytes : 0;
        VEM_IMAGE_HANDLE image = {};
        EXPECT_EQ(_VemGenCreateNvmImage(device(), nullptr, &image), c.create);
        if (image.Buffer != nullptr) {
            EXPECT_EQ(_VemGenValidateImageForUpdate(device(), &image, 0), c.validate);
        }
        _VemReleaseImageHandle(&image);
        const std::string log = Log();
        if (c.logged != nullptr) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        }
        if (c.create == 23) {
            EXPECT_NE(log.find("Error:   Incorrect image "), std::string::npos) << log;
        }
    }
}

// The record keeps the file's image as checked, shared and untouched; the image a write
// writes is built from it with the adapter's words, equal to the whole build of slot 1, and
// leaves the record's image as it was.
TEST_F(GenNvmUpdate, TheRecordKeepsThePackagesImageAndTheWriteBuildsTheAdaptersFromIt) {
    const std::vector<uint8_t> file = UseImageFile(FlashImage(0x5000));
    UseMap("BEGIN PRESERVE\nBEGIN DIRECT\n0x50 0xFFFF 1\nEND DIRECT\nEND PRESERVE\n"
           "BEGIN OVERWRITE\nBEGIN DIRECT\n0x51 : 0x4321\nEND DIRECT\nEND OVERWRITE\n");
    VEM_IMAGE_HANDLE package = {};
    ASSERT_EQ(_VemGenGetPackageNvmImage(device(), &package), 0u) << Log();
    EXPECT_EQ(package.Buffer, device()->NvmModule.Image.Buffer);
    EXPECT_TRUE(_VemIsSharedImageFile(package.Buffer));
    EXPECT_EQ(Word(package, 0), 0x5000);  // the file's MAC words, not the adapter's

    VEM_IMAGE_HANDLE built = {};
    ASSERT_EQ(_VemGenBuildDeviceNvmImage(device(), &built), 0u) << Log();
    EXPECT_NE(built.Buffer, package.Buffer);
    EXPECT_EQ(Word(built, 0), 0xA000);
    EXPECT_EQ(Word(built, 0x50), 0xA050);
    EXPECT_EQ(Word(built, 0x51), 0x4321);
    EXPECT_EQ(Word(built, 0x60), 0x5060);
    EXPECT_EQ(std::vector<uint8_t>(package.Payload, package.Payload + package.PayloadSize), file)
        << "the shared image is never written";

    // Slot 1's whole build, with copies of the untouched image as the overwrite's references.
    VEM_LIST map;
    ASSERT_EQ(_VemReadDeviceNvmMap(device(), &map), 0u);
    VEM_IMAGE_HANDLE whole = {};
    ASSERT_EQ(_VemGenCreateNvmImage(device(), &map, &whole), 0u) << Log();
    _VemFreeNvmMapList(&map);
    ASSERT_EQ(whole.PayloadSize, built.PayloadSize);
    EXPECT_EQ(std::vector<uint8_t>(whole.Payload, whole.Payload + whole.PayloadSize),
              std::vector<uint8_t>(built.Payload, built.Payload + built.PayloadSize));
    _VemReleaseImageHandle(&whole);
    _VemReleaseImageHandle(&built);
    EXPECT_EQ(device()->NvmModule.Image.Buffer, package.Buffer);
    EXPECT_TRUE(_VemIsSharedImageFile(package.Buffer)) << "the record still holds it";
}

// ---- The flash write ----------------------------------------------------------------------------

TEST_F(GenNvmUpdate, TheWriteLeavesTheOptionRomAloneWhenItIsKeptOrWrittenOnItsOwn) {
    struct Case {
        const char* name;
        uint32_t options;
        uint8_t skip;
        bool oromFile;
        uint32_t flags;
    };
    const Case cases[] = {
        {"the whole image", 0, 0, false, 0x8000000A},
        {"-P", VEM_OPTION_KEEP_OROM, 0, false, 0x8000000E},
        {"SKIP OROM", 0, 1, false, 0x8000000E},
        {"an option-ROM file", 0, 0, true, 0x8000000E},
    };
    std::vector<uint8_t> bytes = FlashImage(0x5000);
    VEM_IMAGE_HANDLE image = {};
    image.ImageType = VEM_IMAGE_FLASH;
    image.Payload = bytes.data();
    image.PayloadSize = (uint32_t)bytes.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VemClearOptionFlags(0xFFFFFFFFu);
        VemSetOptionFlags(c.options);
        device()->OromModule.Skip = c.skip;
        snprintf(device()->OromModule.ImagePath, VEM_PATH_SIZE, "%s", c.oromFile ? "orom.flb" : "");
        EXPECT_EQ(_VemGenUpdateNvmImage(device(), nullptr, image), 0u);
        EXPECT_EQ(adapter().flashWriteFlags, c.flags);
        EXPECT_EQ(adapter().flashWritten, bytes);
    }
}

TEST_F(GenNvmUpdate, TheAdaptersAnswersToTheWrite) {
    struct Case {
        KOR_STATUS answer;
        bool recovery;
        VEM_STATUS expected;
        const char* logged;
    };
    const Case cases[] = {
        {0xC86A2010, false, 23, nullptr},
        {0xC86A2039, false, 121, nullptr},
        {0xC86A205A, false, 25, "Error:   Update aborted due to Rollback Revision mismatch."},
        {0xC86A2000, false, 6, nullptr},
        {0xC86A2010, true, 24, nullptr},
        {0xC86A205A, true, 25, "Error:   Security Revision mismatch. Aborting recovery."},
    };
    std::vector<uint8_t> bytes = FlashImage(0x5000);
    VEM_IMAGE_HANDLE image = {};
    image.ImageType = VEM_IMAGE_FLASH;
    image.Payload = bytes.data();
    image.PayloadSize = (uint32_t)bytes.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        adapter().writeFlashAnswer = c.answer;
        device()->State = c.recovery ? VEM_STATE_RECOVERY_MODE : VEM_STATE_NORMAL_MODE;
        EXPECT_EQ(_VemGenUpdateNvmImage(device(), nullptr, image), c.expected);
        if (c.logged != nullptr) {
            EXPECT_NE(Log().find(c.logged), std::string::npos);
        }
    }
}

// ---- Restore ---------------------------------------------------------------------------------------

std::string gBackupFolder;
std::string gRestoredNvmPath;
bool gRollbackDuringWrite = false;
VEM_STATUS gFlashAnswer = 0;

// The backup's path rule as the restore uses it: the NVM image of the folder.
void BackupPaths(VEM_DEVICE* device, const char* folder) {
    snprintf(device->NvmModule.ImagePath, VEM_PATH_SIZE, "%s/backup.bin", folder);
    device->NvmModule.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
}
// The family's flash step: records what it was asked to write, then answers as told.
VEM_STATUS FlashStep(VEM_DEVICE* device) {
    gRestoredNvmPath = device->NvmModule.ImagePath;
    gRollbackDuringWrite = VemAreOptionFlagsSet(VEM_OPTION_ROLLBACK);
    if (gFlashAnswer != 0) {
        return gFlashAnswer;
    }
    VEM_IMAGE_HANDLE image = {};
    const VEM_STATUS status = _VemGetNvmImage(device, &image);
    return status != 0 ? status : _VemUpdateNvmImage(device, nullptr, image);
}

class GenRestore : public GenNvmUpdate {
protected:
    void SetUp() override {
        GenNvmUpdate::SetUp();
        gBackupFolder = tmp_.str() + "/backup";
        gRestoredNvmPath.clear();
        gRollbackDuringWrite = false;
        gFlashAnswer = 0;
        _VemSetRollbackImagePathsFunction(BackupPaths);
        device()->KfoFunctions.VemFuncUpdateFlash = FlashStep;
    }
    void TearDown() override {
        _VemSetRollbackImagePathsFunction(nullptr);
        GenNvmUpdate::TearDown();
    }
};

TEST_F(GenRestore, TheBackupIsWrittenBackUnchanged) {
    std::vector<uint8_t> backup = FlashImage(0x3000);
    tmp_.write("backup/backup.bin", std::string(backup.begin(), backup.end()));
    // The device already holds the update's image; the restore must not write that one.
    UseImageFile(FlashImage(0x5000));
    VEM_IMAGE_HANDLE update = {};
    ASSERT_EQ(_VemGetNvmImage(device(), &update), 0u);
    EXPECT_EQ(_VemGenRestoreDevice(device(), device()->CurrentFunction, gBackupFolder.c_str()), 0u) << Log();
    EXPECT_EQ(gRestoredNvmPath, gBackupFolder + "/backup.bin");
    EXPECT_TRUE(gRollbackDuringWrite);
    EXPECT_FALSE(VemAreOptionFlagsSet(VEM_OPTION_ROLLBACK));
    EXPECT_EQ(adapter().flashWritten, backup);                   // the MAC words too: nothing preserved
    EXPECT_EQ(device()->NvmModule.Image.Buffer, update.Buffer);  // the device keeps its own image
    const std::string log = Log();
    EXPECT_NE(log.find("\tFlash restore started."), std::string::npos) << log;
    EXPECT_NE(log.find("\tFlash restore successful."), std::string::npos) << log;
}

TEST_F(GenRestore, AFailedFlashRestoreStillEndsTheRollbackModeAndReleasesTheCopy) {
    gFlashAnswer = 6;
    device()->NvmModule.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
    EXPECT_EQ(_VemGenRestoreDevice(device(), device()->CurrentFunction, gBackupFolder.c_str()), 6u);
    EXPECT_TRUE(gRollbackDuringWrite);
    // A later device is built with preservation again.
    EXPECT_FALSE(VemAreOptionFlagsSet(VEM_OPTION_ROLLBACK));
    // The copy's lists, images and VPD are gone (the fixture counts the blocks at its end);
    // the device's own record is untouched.
    EXPECT_EQ(device()->NvmModule.ImagePath[0], '\0');
    EXPECT_EQ(Log().find("\tFlash restore successful."), std::string::npos);
}

TEST_F(GenRestore, ArgumentsAndAMissingPathRule) {
    EXPECT_EQ(_VemGenRestoreDevice(nullptr, device()->CurrentFunction, "folder"), 101u);
    EXPECT_EQ(_VemGenRestoreDevice(device(), device()->CurrentFunction, ""), 101u);
    _VemSetRollbackImagePathsFunction(nullptr);
    EXPECT_EQ(_VemGenRestoreDevice(device(), device()->CurrentFunction, "folder"), 100u);
    EXPECT_FALSE(VemAreOptionFlagsSet(VEM_OPTION_ROLLBACK));
}

}  // namespace

namespace {

// ---- The NVM module's update ----------------------------------------------------------------------

class GenUpdateFlash : public GenNvmUpdate {
protected:
    void SetUp() override {
        GenNvmUpdate::SetUp();
        device()->KfoFunctions.VemFuncUpdateFlash = _VemGenUpdateFlash;
        device()->NvmModule.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
    }
};

TEST_F(GenUpdateFlash, TheUpdateWritesTheBuiltImageAndVerifiesIt) {
    const std::vector<uint8_t> file = UseImageFile(FlashImage(0x5000));
    UseMap("BEGIN OVERWRITE\nBEGIN DIRECT\n0x51 : 0x4321\nEND DIRECT\nEND OVERWRITE\n");
    EXPECT_EQ(_VemGenUpdateFlash(device()), 0u);
    EXPECT_EQ(adapter().flashWrites, 1u);
    EXPECT_EQ(adapter().flashWriteFlags, VEM_GEN_WRITE_FLAGS);
    EXPECT_EQ(adapter().eeprom[0], 0xA000);     // the MAC address kept
    EXPECT_EQ(adapter().eeprom[0x51], 0x4321);  // the map applied
    EXPECT_EQ(adapter().eeprom[0x60], 0x5060);
    EXPECT_EQ(device()->NvmModule.ModuleState.State, VEM_MODULE_DONE);
    EXPECT_EQ(device()->NvmModule.ModuleState.Result, 0u);
    const std::string log = Log();
    for (const char* line : {"\tNVM verification started.", "\tShadow RAM verification started.",
                             "\tShadow RAM verification finished.", "\tNVM verification finished."}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
}

TEST_F(GenUpdateFlash, AWriteTheFlashDoesNotHoldIsAFailedUpdate) {
    UseImageFile(FlashImage(0x5000));
    adapter().writeFlashAnswer = 0;
    // The flash silently keeps one byte past the shadow RAM as it was.
    device()->KfoFunctions.VemFuncUpdateNvmImage = [](VEM_DEVICE* d, VEM_PROGRESS_CALLBACK p, VEM_IMAGE_HANDLE image) {
        const VEM_STATUS status = _VemGenUpdateNvmImage(d, p, image);
        adapter().flash[2 * kBankBytes + 7] ^= 0x10;
        return status;
    };
    EXPECT_EQ(_VemGenUpdateFlash(device()), 115u);
    EXPECT_EQ(device()->NvmModule.ModuleState.State, VEM_MODULE_DONE);
    EXPECT_EQ(device()->NvmModule.ModuleState.Result, 6u);
    EXPECT_NE(Log().find("\tNVM update is required."), std::string::npos);
}

TEST_F(GenUpdateFlash, WithoutVerificationOnlyTheSkipLine) {
    UseImageFile(FlashImage(0x5000));
    VemSetOptionFlags(VEM_OPTION_SKIP_VERIFICATION);
    device()->KfoFunctions.VemFuncUpdateNvmImage = [](VEM_DEVICE* d, VEM_PROGRESS_CALLBACK p, VEM_IMAGE_HANDLE image) {
        const VEM_STATUS status = _VemGenUpdateNvmImage(d, p, image);
        adapter().flash[2 * kBankBytes + 7] ^= 0x10;  // not looked at
        return status;
    };
    EXPECT_EQ(_VemGenUpdateFlash(device()), 0u);
    const std::string log = Log();
    EXPECT_NE(log.find("\tNVM verification skipped."), std::string::npos) << log;
    EXPECT_EQ(log.find("verification started"), std::string::npos) << log;
}

TEST_F(GenUpdateFlash, ARecoveredAdapterNeedsAPowerCycle) {
    UseImageFile(FlashImage(0x5000));
    device()->State = VEM_STATE_RECOVERY_MODE;
    EXPECT_EQ(_VemGenUpdateFlash(device()), 0u) << Log();
    EXPECT_TRUE((device()->RequiredActions & VEM_ACTION_POWER_CYCLE) != 0);
    EXPECT_EQ(device()->NvmModule.ModuleState.Reason, 16u);
}

TEST_F(GenUpdateFlash, FailuresBeforeTheWriteWriteNothing) {
    struct Case {
        const char* name;
        bool image;
        const char* map;
        KOR_STATUS validateAnswer;
        VEM_STATUS expected;
    };
    const Case cases[] = {
        {"no image configured", false, nullptr, 0, 113},
        {"a map that cannot be read", true, "BEGIN PRESERVE\nBEGIN DIRECT\nnot a number\nEND DIRECT\nEND PRESERVE\n", 0,
         12},
        {"an image the adapter refuses", true, nullptr, 0xC86A2010, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _VemReleaseImageHandle(&device()->NvmModule.Image);
        device()->NvmModule.ImagePath[0] = '\0';
        device()->NvmMapPath[0] = '\0';
        if (c.image) {
            UseImageFile(FlashImage(0x5000));
        }
        if (c.map != nullptr) {
            UseMap(c.map);
        }
        adapter().validateAnswer = c.validateAnswer;
        EXPECT_EQ(_VemGenUpdateFlash(device()), c.expected);
        EXPECT_EQ(adapter().flashWrites, 0u);
        EXPECT_EQ(device()->NvmModule.ModuleState.State, VEM_MODULE_DONE);
        EXPECT_EQ(device()->NvmModule.ModuleState.Result, c.expected == 113 ? 6u : c.expected);
    }
}

// ---- The update sequence ----------------------------------------------------------------------------

VEM_STATUS gFlashResult = 0;
VEM_STATUS FlashAnswer(VEM_DEVICE*) { return gFlashResult; }

class GenSequence : public GenNvmUpdate {
protected:
    void SetUp() override {
        GenNvmUpdate::SetUp();
        gFlashResult = 0;
        device()->KfoFunctions.VemFuncUpdateFlash = FlashAnswer;
    }
    uint8_t failed = 0;
};

TEST_F(GenSequence, OnlyAWriteFailureOfTheNvmSetsTheFailureFlag) {
    struct Case {
        VEM_STATUS flash;
        uint8_t failed;
    };
    for (const Case& c : {Case{23, 0}, Case{25, 0}, Case{121, 0}, Case{6, 1}}) {
        SCOPED_TRACE(c.flash);
        gFlashResult = c.flash;
        failed = 0;
        device()->EepromModule.ModuleState = VEM_MODULE_STATE{VEM_MODULE_UPDATE_REQUIRED, 0, 0};
        uint32_t mask = VEM_MODULE_MASK_NVM | VEM_MODULE_MASK_EEPROM;
        EXPECT_EQ(_VemGenUpdateSequence(device(), device()->CurrentFunction, &mask, &failed), c.flash);
        EXPECT_EQ(failed, c.failed);
        // The failed step rebuilt the mask: the EEPROM still due is skipped, and says so once.
        EXPECT_EQ(mask & VEM_MODULE_MASK_EEPROM, 0u);
        EXPECT_EQ(device()->EepromModule.ModuleState.State, VEM_MODULE_SKIP_LOGGED);
        EXPECT_EQ(device()->EepromModule.ModuleState.Reason, VEM_SKIP_MODULE_FAILED);
        const std::string log = Log();
        EXPECT_NE(log.find("Error:   \tFlash update failed."), std::string::npos) << log;
        EXPECT_NE(log.find("\tEEPROM: "), std::string::npos) << log;
    }
}

TEST_F(GenSequence, TheEepromStepRunsAfterASuccessfulNvmStep) {
    device()->EepromModule.ModuleState = VEM_MODULE_STATE{VEM_MODULE_UPDATE_REQUIRED, 0, 0};
    uint32_t mask = VEM_MODULE_MASK_NVM | VEM_MODULE_MASK_EEPROM;
    // No EEPROM image is configured: the EEPROM step fails, with 6, and is the result.
    EXPECT_EQ(_VemGenUpdateSequence(device(), device()->CurrentFunction, &mask, &failed), 6u);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(device()->EepromModule.ModuleState.State, VEM_MODULE_DONE);
    EXPECT_NE(Log().find("Error:   \tEEPROM update failed."), std::string::npos);
}

TEST_F(GenSequence, ModulesSkippedBeforeTheUpdateSayWhyOnce) {
    device()->NvmModule.ModuleState = VEM_MODULE_STATE{VEM_MODULE_SKIPPED, VEM_SKIP_ROLLBACK_BLOCKED, 0};
    device()->OromModule.ModuleState = VEM_MODULE_STATE{VEM_MODULE_SKIPPED, VEM_SKIP_SAME_VERSION, 0};
    uint32_t mask = 0;
    EXPECT_EQ(_VemGenUpdateSequence(device(), device()->CurrentFunction, &mask, &failed), 25u);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(device()->NvmModule.ModuleState.State, VEM_MODULE_SKIP_LOGGED);
    EXPECT_EQ(device()->OromModule.ModuleState.State, VEM_MODULE_SKIP_LOGGED);
    const std::string log = Log();
    EXPECT_NE(log.find(std::string("\tFlash: ") + _VemGetSkipReasonText(VEM_SKIP_ROLLBACK_BLOCKED) + "."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(std::string("\tOROM: ") + _VemGetSkipReasonText(VEM_SKIP_SAME_VERSION) + "."), std::string::npos)
        << log;
    // Said once: a second run of the sequence logs nothing more.
    EXPECT_EQ(_VemGenUpdateSequence(device(), device()->CurrentFunction, &mask, &failed), 0u);
    EXPECT_EQ(Log().find("Flash:"), std::string::npos);
    EXPECT_EQ(_VemGenUpdateSequence(device(), nullptr, nullptr, &failed), 101u);
}

TEST_F(GenSequence, ASuccessfulFlashStepWithAChangedVpdIsNoFailure) {
    gFlashResult = 119;
    uint32_t mask = VEM_MODULE_MASK_NVM;
    EXPECT_EQ(_VemGenUpdateSequence(device(), device()->CurrentFunction, &mask, &failed), 0u);
    EXPECT_EQ(failed, 0);
    EXPECT_NE(Log().find("\tFlash update successful."), std::string::npos);
}

}  // namespace

namespace {

// ---- Inventory and verification ---------------------------------------------------------------------

VEM_STATUS NvmVersion(VEM_DEVICE*) { return 0; }
// The adapter's running ETrack id, the same as the image's: the versions call for a comparison.
constexpr uint32_t kETrack = 0x80001234;
VEM_STATUS RunningETrack(VEM_DEVICE* device, uint32_t) {
    device->EepromModule.ETrackId = kETrack;
    return 0;
}

class GenInventory : public GenNvmUpdate {
protected:
    void SetUp() override {
        GenNvmUpdate::SetUp();
        VEM_KFO_FUNCTIONS& table = device()->KfoFunctions;
        table.VemFuncGetNvmVersion = NvmVersion;
        table.VemFuncReadETrackId = RunningETrack;
        table.VemFuncVerifyNvm = _VemGenVerifyNvm;
        table.VemFuncValidateImageSignature = _VemGenValidateImageSignature;
        _VemSetEepromVerifier(_VemVerifyEeprom);
        device()->VersionCompare = 1;  // by ETrack id
        device()->EepromModule.ImageETrackId = kETrack;
    }
    VEM_LIST map = {};  // the EEPROM map's records: none
    void TearDown() override {
        _VemSetEepromVerifier(nullptr);
        GenNvmUpdate::TearDown();
    }
};

TEST_F(GenInventory, AFlashThatHoldsTheImageIsUpToDate) {
    UseImageFile(adapter().flash);
    EXPECT_EQ(_VemGenInventoryNvm(device(), &map), 0u);
    EXPECT_EQ(device()->EepromModule.FlashSize, kFlashBytes);
    EXPECT_EQ(device()->NvmModule.ModuleState.State, VEM_MODULE_SKIPPED);
    EXPECT_EQ(device()->NvmModule.ModuleState.Reason, VEM_SKIP_SAME_VERSION);
    EXPECT_NE(Log().find("\tFlash is up to date."), std::string::npos);
}

TEST_F(GenInventory, OneDifferingWordMakesTheModuleDue) {
    struct Case {
        const char* name;
        uint32_t word;  // differs in the image
    };
    for (const Case& c : {Case{"in the shadow RAM", 0x60}, Case{"past the shadow RAM", kBankBytes / 2 + 9}}) {
        SCOPED_TRACE(c.name);
        _VemReleaseImageHandle(&device()->NvmModule.Image);
        device()->NvmModule.ModuleState = VEM_MODULE_STATE{};
        device()->EepromModule.PreviousETrackId = 0;
        std::vector<uint8_t> file = adapter().flash;
        file[2 * c.word] ^= 0x01;
        UseImageFile(file);
        EXPECT_EQ(_VemGenInventoryNvm(device(), &map), 0u);
        EXPECT_EQ(device()->NvmModule.ModuleState.State, VEM_MODULE_UPDATE_REQUIRED);
        EXPECT_EQ(device()->EepromModule.PreviousETrackId, kETrack);
        EXPECT_EQ(Log().find("\tFlash is up to date."), std::string::npos);
    }
}

TEST_F(GenInventory, TheSignatureOfAnImageDueDecides) {
    struct Case {
        KOR_STATUS answer;
        VEM_STATUS expected;
        uint32_t state;
        uint32_t reason;
    };
    for (const Case& c : {Case{0xC86A205A, 25, VEM_MODULE_SKIPPED, VEM_SKIP_ROLLBACK_BLOCKED},
                          Case{0xC86A2010, 113, VEM_MODULE_SKIPPED, VEM_SKIP_VALIDATION_FAILED},
                          Case{0, 0, VEM_MODULE_UPDATE_REQUIRED, 0}}) {
        SCOPED_TRACE(c.answer);
        _VemReleaseImageHandle(&device()->NvmModule.Image);
        device()->NvmModule.ModuleState = VEM_MODULE_STATE{};
        std::vector<uint8_t> file = adapter().flash;
        file[2 * 0x60] ^= 0x01;
        UseImageFile(file);
        adapter().signatureAnswer = c.answer;
        EXPECT_EQ(_VemGenInventoryNvm(device(), &map), c.expected);
        EXPECT_EQ(device()->NvmModule.ModuleState.State, c.state);
        EXPECT_EQ(device()->NvmModule.ModuleState.Reason, c.reason);
    }
}

TEST_F(GenInventory, AnImageThatCannotBeBuiltIsSkipped) {
    UseImageFile(adapter().flash);
    adapter().validateAnswer = 0xC86A2010;  // refused by the adapter's check
    EXPECT_EQ(_VemGenVerifyNvm(device(), &map), 23u);
    EXPECT_EQ(device()->NvmModule.ModuleState.State, VEM_MODULE_SKIPPED);
    EXPECT_EQ(device()->NvmModule.ModuleState.Reason, VEM_SKIP_PREPARE_FAILED);
    // Without a flash: an inventory error.
    adapter().flash.clear();
    EXPECT_EQ(_VemGenInventoryNvm(device(), &map), 3u);
    EXPECT_NE(Log().find("Error:   \tCan't read flash size."), std::string::npos);
}

TEST_F(GenInventory, TheImagesNvmVersionWord) {
    std::vector<uint8_t> file = adapter().flash;
    PutWord(file, 0x5, 0x3012);
    UseImageFile(file);
    uint32_t major = 0;
    uint32_t minor = 0;
    ASSERT_EQ(_VemGenGetNvmVersionFromImage(device(), 0x5, &major, &minor), 0u);
    EXPECT_EQ(major, 3u);
    EXPECT_EQ(minor, 0x12u);
}

TEST_F(GenInventory, WithoutAVpdOnEitherSideTheIntegrityHolds) {
    std::vector<uint8_t> bytes = adapter().flash;
    VEM_IMAGE_HANDLE image = {};
    image.ImageType = VEM_IMAGE_FLASH;
    image.Buffer = bytes.data();
    image.BufferSize = (uint32_t)bytes.size();
    image.Payload = bytes.data();
    image.PayloadSize = (uint32_t)bytes.size();
    EXPECT_EQ(_VemGenCheckVpdIntegrity(device(), &image), 0u);
    EXPECT_EQ(_VemGenCheckVpdIntegrity(device(), nullptr), 101u);
}

}  // namespace

#if defined(KOR_TRACK_ALLOCATIONS)
namespace {

// Every allocation of the flash update failing in turn (once, or from then on): each run gives
// back what it took, and a run that reports success has written the preserved image.
class GenUpdateFlashSweep : public GenUpdateFlash, public ::testing::WithParamInterface<bool> {};

TEST_P(GenUpdateFlashSweep, EveryAllocationFailingInTurn) {
    UseImageFile(FlashImage(0x5000));
    UseMap("BEGIN OVERWRITE\nBEGIN DIRECT\n0x51 : 0x4321\nEND DIRECT\nEND OVERWRITE\n");
    const std::vector<uint8_t> factory = adapter().flash;
    lumora_test::SweepScenario scenario;
    scenario.prepare = [&] {
        _VemReleaseImageHandle(&device()->NvmModule.Image);
        adapter().flash = factory;
        adapter().eeprom.assign(kBankBytes / 2, 0);
        for (uint32_t i = 0; i < kBankBytes / 2; ++i) {
            adapter().eeprom[i] = (uint16_t)(factory[2 * i] | (factory[2 * i + 1] << 8));
        }
        adapter().flashWritten.clear();
    };
    scenario.run = [&]() -> KOR_STATUS {
        const VEM_STATUS status = _VemGenUpdateFlash(device());
        if (status == 0) {
            EXPECT_EQ(adapter().eeprom[0], 0xA000);
            EXPECT_EQ(adapter().eeprom[0x51], 0x4321);
        } else {
            EXPECT_NE(device()->NvmModule.ModuleState.Result, 0u);  // a failure shows in the report
        }
        _VemReleaseImageHandle(&device()->NvmModule.Image);
        return status;
    };
    const lumora_test::SweepReport report =
        lumora_test::SweepFaults(*std::make_unique<lumora_test::AllocationFault>(GetParam()), scenario);
    EXPECT_GT(report.statuses.count(103u), 0u) << "a step that cannot allocate says so";
}

INSTANTIATE_TEST_SUITE_P(Faults, GenUpdateFlashSweep, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "FromThenOn" : "Once");
                         });

}  // namespace
#endif
