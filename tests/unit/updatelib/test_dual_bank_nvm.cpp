// The NVM module of the dual-bank devices on a 100-gigabit device record over a flash image in
// memory: the device's NVM image built once through the family's image operation, the image
// check of a LAN-on-motherboard image, the write flags, the firmware's answers on the offered
// components, and the write into the free bank with the module's state afterwards. The
// adapter's image operations are small fakes that record what they were given.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "families/vexa/vem_vexa_operations.h"
#include "core/vem_options.h"
#include "devices/vem_device_init.h"
#include "kor_adapter.h"
#include "modules/vem_dual_bank_nvm.h"
#include "model/vexa/vexa_flash_layout.h"
#include "model/vexa/vexa_pfa_settings.h"
#include "modules/vem_pfa.h"
#include "nvmmap/vem_nvmmap.h"
#include "test_netlist_flash_fixture.h"
#include "test_package_support.h"

namespace {

using namespace netlisttest;

// What the fake image operations answer and saw.
struct ImageOps {
    bool findShadowRam = true;  // GetModuleFromComboImage finds module 0 at the image's start
    KOR_STATUS prepareAnswer = 0;
    KOR_STATUS writeAnswer = 0;
    uint32_t writeFlags = 0;
    uint32_t writtenSize = 0;
    int writes = 0;
    int prepares = 0;
    std::string firmwareVersion = "FW:2.1 API:1.7.11 ";
};
ImageOps gOps;

constexpr uint32_t kShadowRamBytes = 0x10000;
constexpr uint32_t kOromOffset = 0x420000;  // where the fake family says the option ROM lies

KOR_STATUS FindModule(KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID module, uint8_t* image, uint32_t size, uint8_t** start,
                      uint32_t* length) {
    if (!gOps.findShadowRam || module != 0 || size < kShadowRamBytes) {
        return 0xC86A2036;
    }
    *start = image;
    *length = kShadowRamBytes;
    return KOR_SUCCESS;
}
KOR_STATUS Prepare(KOR_ADAPTER_HANDLE, void* table, uint32_t tableSize, const uint8_t*, uint32_t, uint8_t check,
                   KOR_UPDATE_FLAGS flags) {
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(tableSize, 0u);
    EXPECT_EQ(check, 1);
    EXPECT_EQ(flags, 0u);
    gOps.prepares++;
    return gOps.prepareAnswer;
}
KOR_STATUS Write(KOR_ADAPTER_HANDLE, const uint8_t*, uint32_t size, KOR_UPDATE_FLAGS flags,
                 KOR_PROGRESS_CALLBACK progress) {
    gOps.writes++;
    gOps.writeFlags = flags;
    gOps.writtenSize = size;
    if (progress != nullptr) {
        progress(100);
    }
    return gOps.writeAnswer;
}
KOR_STATUS FirmwareVersion(KOR_ADAPTER_HANDLE, void* text) {
    snprintf((char*)text, 64, "%s", gOps.firmwareVersion.c_str());
    return KOR_SUCCESS;
}
VEM_STATUS OromOffset(VEM_DEVICE*, VEM_IMAGE_HANDLE*, uint32_t* offset) {
    *offset = kOromOffset;
    return 0;
}

// The family's image operation as a fake: counts its calls and answers what the test sets,
// leaving a small image in the handle.
int gCreateCalls = 0;
VEM_STATUS gCreateAnswer = 0;
VEM_STATUS FakeCreate(VEM_DEVICE* device, VEM_LIST*, VEM_IMAGE_HANDLE* image) {
    gCreateCalls++;
    EXPECT_EQ(_VemCreateImage(device, device->NvmModule.ImagePath, 3, image), 0u);
    return gCreateAnswer;
}

std::vector<uint32_t> gProgress;
void RecordProgress(uint32_t percent) { gProgress.push_back(percent); }

class DualBankNvm : public NetlistFlashTest {
protected:
    void SetUp() override {
        NetlistFlashTest::SetUp();
        gOps = ImageOps{};
        gCreateCalls = 0;
        gCreateAnswer = 0;
        gProgress.clear();
        hostsim::vexa::FactoryImageOptions options;
        options.flashSize = 8u << 20;
        ASSERT_NO_FATAL_FAILURE(Open(options));
        KOR_ADAPTER_OPERATIONS& ops = _KorGetAdapterFromHandle(node_.AdapterHandle)->Operations;
        ops.GetModuleFromComboImage = FindModule;
        ops.PrepareUpdate = Prepare;
        ops.WriteSharedFlashImageEx = Write;
        ops.GetFirmwareVersion = FirmwareVersion;
        device()->KfoFunctions.VemFuncGetOromOffset = OromOffset;
    }
    void TearDown() override {
        _VemReleaseImageHandle(&device()->NvmModule.Image);
        NetlistFlashTest::TearDown();
    }
    // A raw image of the adapter's flash layout, named as the device's NVM image.
    std::vector<uint8_t> UseRawImage(const std::vector<uint8_t>& image) {
        const std::string path = WriteFile("nvm.bin", image);
        snprintf(device()->NvmModule.ImagePath, VEM_PATH_SIZE, "%s", path.c_str());
        return image;
    }
    std::vector<uint8_t> FactoryImage() const { return adapter().flash; }
};

TEST_F(DualBankNvm, TheNvmImageIsBuiltOnceAndKept) {
    device()->KfoFunctions.VemFuncCreateNvmImage = FakeCreate;
    VEM_IMAGE_HANDLE image = {};
    EXPECT_EQ(_VemGetNvmImage(device(), nullptr), 101u);
    EXPECT_EQ(_VemGetNvmImage(device(), &image), 113u);  // no image configured
    UseRawImage(std::vector<uint8_t>(4096, 0x5A));
    ASSERT_EQ(_VemGetNvmImage(device(), &image), 0u);
    EXPECT_EQ(image.Buffer, device()->NvmModule.Image.Buffer);
    // A second call hands out the same buffer without reading the file again.
    std::filesystem::remove(device()->NvmModule.ImagePath);
    VEM_IMAGE_HANDLE again = {};
    ASSERT_EQ(_VemGetNvmImage(device(), &again), 0u);
    EXPECT_EQ(again.Buffer, image.Buffer);
    EXPECT_EQ(gCreateCalls, 1);
}

TEST_F(DualBankNvm, AFailedBuildKeepsNothingButARecoveryAnswerKeepsTheImage) {
    device()->KfoFunctions.VemFuncCreateNvmImage = FakeCreate;
    UseRawImage(std::vector<uint8_t>(4096, 0x5A));
    VEM_IMAGE_HANDLE image = {};
    gCreateAnswer = 23;
    EXPECT_EQ(_VemGetNvmImage(device(), &image), 23u);
    EXPECT_EQ(device()->NvmModule.Image.Buffer, nullptr);
    EXPECT_EQ(image.Buffer, nullptr);
    gCreateAnswer = 24;  // manufacturing data not restored in recovery: the image is usable
    EXPECT_EQ(_VemGetNvmImage(device(), &image), 24u);
    EXPECT_NE(device()->NvmModule.Image.Buffer, nullptr);
    EXPECT_EQ(image.Buffer, device()->NvmModule.Image.Buffer);
    // An EEPROM map that cannot be read stops the build before the family is asked.
    _VemReleaseImageHandle(&device()->NvmModule.Image);
    gCreateCalls = 0;
    snprintf(device()->NvmMapPath, VEM_PATH_SIZE, "%s", WriteFile("map.txt", {'x', '\n'}).c_str());
    EXPECT_NE(_VemGetNvmImage(device(), &image), 0u);
    EXPECT_EQ(gCreateCalls, 0);
    EXPECT_EQ(device()->NvmModule.Image.Buffer, nullptr);
}

// The family's own image operation reads the file, checks it and keeps it.
TEST_F(DualBankNvm, ALanOnMotherboardImageMustCarryNoOptionRom) {
    struct Case {
        const char* what;
        bool lom;
        bool orom;
        bool findShadowRam;
        VEM_STATUS result;
    };
    const Case cases[] = {
        {"an adapter image with an option ROM", false, true, true, 0},
        {"a LOM image without option ROM", true, false, true, 0},
        {"a LOM image with an option ROM", true, true, true, 107},
        {"no shadow-RAM module in the image", false, true, false, 113},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _VemReleaseImageHandle(&device()->NvmModule.Image);
        std::vector<uint8_t> image = FactoryImage();
        uint16_t configuration = Word(image, 2 * 0x10);
        PutWord(image, 2 * 0x10, c.lom ? (uint16_t)(configuration | 0x0800) : (uint16_t)(configuration & ~0x0800));
        if (c.orom) {
            PutWord(image, kOromOffset, 0xAA55);
        } else {
            PutWord(image, kOromOffset, 0xFFFF);
        }
        UseRawImage(image);
        gOps.findShadowRam = c.findShadowRam;
        VEM_IMAGE_HANDLE handle = {};
        EXPECT_EQ(_VemGetNvmImage(device(), &handle), c.result);
        EXPECT_EQ(device()->NvmModule.Image.Buffer != nullptr, c.result == 0);
    }
    VEM_IMAGE_HANDLE empty = {};
    EXPECT_EQ(_VemDoubleBankDeviceValidateImageForUpdate(device(), &empty, 0), 101u);
}

// The settings travel in a firmware package; a raw image has none to carry them.
TEST_F(DualBankNvm, AnNvmSettingsFileThatCannotBeAppliedRefusesTheImage) {
    UseRawImage(FactoryImage());
    snprintf(device()->NvmSettingsFilePath, VEM_PATH_SIZE, "%s", "settings.txt");
    VEM_IMAGE_HANDLE handle = {};
    EXPECT_EQ(_VemGetNvmImage(device(), &handle), 113u);
    EXPECT_EQ(device()->NvmModule.Image.Buffer, nullptr);
    device()->NvmSettingsFilePath[0] = '\0';
    EXPECT_EQ(_VemGetNvmImage(device(), &handle), 0u);
}

TEST_F(DualBankNvm, WriteFlagsLeaveOutWhatIsWrittenApart) {
    struct Case {
        const char* what;
        bool oromImage, skipOrom, keepOrom, netlistImage, skipNetlist, pending, force;
        uint32_t flags;
    };
    const Case cases[] = {
        {"nothing apart", false, false, false, false, false, false, false, 0x28000},
        {"an option-ROM image", true, false, false, false, false, false, false, 0x28004},
        {"SKIP OROM", false, true, false, false, false, false, false, 0x28004},
        {"-P keeps the option ROM", false, false, true, false, false, false, false, 0x28004},
        {"a netlist image", false, false, false, true, false, false, false, 0x28800},
        {"SKIP NETLIST and an option-ROM image", true, false, false, false, true, false, false, 0x28804},
        {"a pending update without FORCE UPDATE", false, false, false, false, false, true, false, 0x28000},
        {"a pending update with FORCE UPDATE", false, false, false, false, false, true, true, 0x68000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VEM_DEVICE* d = device();
        snprintf(d->OromModule.ImagePath, VEM_PATH_SIZE, "%s", c.oromImage ? "orom.bin" : "");
        d->OromModule.Skip = c.skipOrom;
        c.keepOrom ? VemSetOptionFlags(VEM_OPTION_KEEP_OROM) : VemClearOptionFlags(VEM_OPTION_KEEP_OROM);
        snprintf(d->NetlistModule.ImagePath, VEM_PATH_SIZE, "%s", c.netlistImage ? "netlist.bin" : "");
        d->NetlistModule.Skip = c.skipNetlist;
        d->EepromModule.PendingUpdate = c.pending;
        d->ForceUpdate = c.force;
        EXPECT_EQ(_VemDoubleBankDeviceGetUpdateFlags(d), c.flags);
    }
    EXPECT_EQ(_VemDoubleBankDeviceGetUpdateFlags(nullptr), 0u);
}

TEST_F(DualBankNvm, TheFirmwaresAnswersDecide) {
    struct Case {
        const char* what;
        VEM_COMPONENT_ANSWER nvm, orom, netlist;
        bool recovery, sameAllowed, downgrade;
        VEM_STATUS result;
    };
    const Case cases[] = {
        {"all accepted", {0, 0}, {0, 0}, {0, 0}, false, false, false, 0},
        {"same option ROM beside a new NVM", {0, 0}, {1, 1}, {1, 10}, false, false, false, 0},
        {"same NVM", {1, 1}, {0, 0}, {0, 0}, false, false, false, 31},
        {"same NVM with -f", {1, 10}, {0, 0}, {0, 0}, false, true, false, 0},
        {"older NVM", {1, 2}, {0, 0}, {0, 0}, false, false, false, 31},
        {"older NVM that may downgrade", {1, 11}, {0, 0}, {0, 0}, false, false, true, 0},
        {"security revision beats a bad image", {2, 4}, {0, 0}, {2, 7}, false, false, false, 25},
        {"bad image", {0, 0}, {2, 6}, {0, 0}, false, false, false, 23},
        {"prerequisite missing", {2, 3}, {0, 0}, {0, 0}, false, false, false, 31},
        {"an answer not valid", {0, 0}, {0, 0}, {5, 0}, false, false, false, 31},
        {"a code not valid for its answer", {0, 3}, {0, 0}, {0, 0}, false, false, false, 31},
        {"recovery-only answer in recovery", {3, 0}, {0, 0}, {0, 0}, true, false, false, 0},
        {"recovery-only answer outside recovery", {3, 0}, {0, 0}, {0, 0}, false, false, false, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VEM_DEVICE* d = device();
        d->State = c.recovery ? VEM_STATE_RECOVERY_MODE : VEM_STATE_NORMAL_MODE;
        c.sameAllowed ? VemSetOptionFlags(VEM_OPTION_SKIP_BINARY_COMPARE)
                      : VemClearOptionFlags(VEM_OPTION_SKIP_BINARY_COMPARE);
        d->EepromModule.ImageDowngrade = c.downgrade;
        const VEM_COMPONENT_ANSWER answers[3] = {c.nvm, c.orom, c.netlist};
        EXPECT_EQ(_VemDoubleBankDeviceCheckNvmUpdateAcceptability(d, answers), c.result);
    }
}

TEST_F(DualBankNvm, TheImageIsWrittenIntoTheFreeBankWithTheFirmwaresConsent) {
    device()->KfoFunctions.VemFuncUpdateNvmImage = _VemDoubleBankDeviceUpdateNvmImage;
    struct Case {
        const char* what;
        KOR_STATUS prepare, write;
        bool recovery;
        VEM_STATUS status;
        uint32_t result;  // the NVM module's result after the step
        int writes;
    };
    const Case cases[] = {
        {"written", 0, 0, false, 0, 0, 1},
        {"lower security revision at prepare", 0xC86A205A, 0, false, 25, 25, 0},
        {"bad image at prepare", 0xC86A2010, 0, false, 23, 23, 0},
        {"prepare fails", 0xC86A0001, 0, false, 6, 6, 0},
        {"bad image at the write", 0, 0xC86A2010, false, 23, 23, 1},
        {"authentication refused", 0, 0xC86A2039, false, 121, 6, 1},
        {"other write failure", 0, 0xC86A0001, false, 6, 6, 1},
        {"failure in recovery mode", 0, 0xC86A2010, true, 24, 24, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _VemReleaseImageHandle(&device()->NvmModule.Image);
        UseRawImage(FactoryImage());
        gOps.prepareAnswer = c.prepare;
        gOps.writeAnswer = c.write;
        gOps.writes = 0;
        device()->State = c.recovery ? VEM_STATE_RECOVERY_MODE : VEM_STATE_NORMAL_MODE;
        device()->ActivationState = {};
        device()->Preservation = VEM_PRESERVATION_SELECTIVE;
        EXPECT_EQ(_VemDoubleBankDeviceUpdateFlash(device()), c.status);
        EXPECT_EQ(gOps.writes, c.writes);
        EXPECT_EQ(device()->NvmModule.ModuleState.State, 5u);
        EXPECT_EQ(device()->NvmModule.ModuleState.Result, c.result);
        EXPECT_EQ(device()->ActivationState.State, c.status == 0 ? 2u : 0u);
        if (c.writes != 0) {
            EXPECT_EQ(gOps.writtenSize, FactoryImage().size());
            EXPECT_EQ(gOps.writeFlags, 0x28000u);
        }
    }
    EXPECT_NE(Log().find("Error:   Update aborted due to Rollback Revision mismatch.\n"), std::string::npos);
    // The access layer's progress reaches the caller's display.
    gProgress.clear();
    device()->State = VEM_STATE_NORMAL_MODE;
    gOps.prepareAnswer = gOps.writeAnswer = 0;
    VEM_IMAGE_HANDLE image = {};
    ASSERT_EQ(_VemGetNvmImage(device(), &image), 0u);
    EXPECT_EQ(_VemDoubleBankDeviceUpdateNvmImage(device(), RecordProgress, image), 0u);
    ASSERT_GE(gProgress.size(), 2u);
    EXPECT_EQ(gProgress.front(), 0u);
    EXPECT_EQ(gProgress.back(), 100u);
}

TEST_F(DualBankNvm, PreservationLevelAfterTheWrite) {
    struct Case {
        const char* what;
        bool recovery, resetSettings;
        const char* firmware;
        uint32_t configured, level;
        VEM_STATUS status;
    };
    const Case cases[] = {
        {"configured level stays", false, false, "FW:2.1 API:1.7.11", 0, 0, 0},
        {"recovery mode", true, false, "FW:2.1 API:1.7.11", 0, 2, 0},
        {"-rd", false, true, "FW:2.1 API:1.7.11", 0, 1, 0},
        {"firmware major 1", false, false, "FW:1.5 API:1.5.0", 0, 1, 0},
        {"a version text without firmware version", false, false, "garbage", 0, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device()->State = c.recovery ? VEM_STATE_RECOVERY_MODE : VEM_STATE_NORMAL_MODE;
        c.resetSettings ? VemSetOptionFlags(VEM_OPTION_RESET_USER_SETTINGS)
                        : VemClearOptionFlags(VEM_OPTION_RESET_USER_SETTINGS);
        gOps.firmwareVersion = c.firmware;
        device()->Preservation = c.configured;
        EXPECT_EQ(_VemDoubleBankDeviceUpdatePreservationLevel(device()), c.status);
        EXPECT_EQ(device()->Preservation, c.level);
    }
}

// Only port 0 of a device in recovery mode takes an update.
TEST_F(DualBankNvm, RecoveryModeUpdatesOnlyPortZero) {
    UseRawImage(FactoryImage());
    device()->State = VEM_STATE_RECOVERY_MODE;
    node_.Location.DeviceFunction = 1u << 5;  // function 1 of device 0
    EXPECT_EQ(_VemDoubleBankDeviceUpdateFlash(device()), 24u);
    EXPECT_EQ(gOps.writes, 0);
    EXPECT_EQ(device()->NvmModule.ModuleState.Result, 24u);
    EXPECT_NE(Log().find("Error:   Update while in recovery mode is possible only on port 0.\n"), std::string::npos);
}

}  // namespace

namespace {

bool gUnified = false;
KOR_STATUS gUnifiedAnswer = 0;
int gUnifiedAsked = 0;
KOR_STATUS Unified(KOR_ADAPTER_HANDLE, bool* whole) {
    gUnifiedAsked++;
    *whole = gUnified;
    return gUnifiedAnswer;
}
int gWordWrites = 0;
VEM_STATUS WriteWord(VEM_DEVICE*, uint32_t word, uint16_t value) {
    gWordWrites++;
    PutWord(adapter().flash, 2 * word, value);
    return 0;
}

// The adapter's checksum operation: the shadow RAM's checksum word made to match its words.
int gChecksums = 0;
std::vector<uint16_t> ShadowRam() {
    std::vector<uint16_t> sr(hostsim::vexa::kShadowRamWords);
    for (uint32_t i = 0; i < sr.size(); ++i) {
        sr[i] = Word(adapter().flash, 2 * i);
    }
    return sr;
}
KOR_STATUS UpdateChecksum(KOR_ADAPTER_HANDLE) {
    gChecksums++;
    const std::vector<uint16_t> sr = ShadowRam();
    PutWord(adapter().flash, 2 * hostsim::vexa::kSrChecksum,
            hostsim::vexa::shadowRamChecksum(sr.data(), (uint32_t)sr.size()));
    return 0;
}
bool ChecksumValid() {
    const std::vector<uint16_t> sr = ShadowRam();
    return hostsim::vexa::shadowRamChecksum(sr.data(), (uint32_t)sr.size()) == sr[hostsim::vexa::kSrChecksum];
}

// The PFA after the write: the package's version text goes into TLV 0x127 unless the firmware
// takes the package whole; a text longer than the TLV's 32 bytes is refused before anything
// is written.
TEST_F(DualBankNvm, PackageVersionTextGoesIntoThePfa) {
    _KorGetAdapterFromHandle(node_.AdapterHandle)->Operations.IsNvmUnifiedUpdateSupported = Unified;
    _KorGetAdapterFromHandle(node_.AdapterHandle)->Operations.UpdateEepromChecksum = UpdateChecksum;
    device()->KfoFunctions.VemFuncWriteEeprom16 = WriteWord;
    const uint16_t pfa = Word(adapter().flash, 2 * 0x40);
    device()->Pfa.Present = 1;
    device()->Pfa.Start = pfa;
    device()->Pfa.Length = Word(adapter().flash, 2 * pfa);
    struct Case {
        const char* what;
        std::string version;  // "" for a raw image
        bool unified;
        KOR_STATUS unifiedAnswer;
        VEM_STATUS status;
        int writes;
    };
    const Case cases[] = {
        {"a raw image writes no version text", "", false, 0, 0, 0},
        {"the firmware takes the package whole", "9.8", true, 0, 0, 0},
        // A shorter text than the factory's "1.2.3", of an odd length: the whole TLV is
        // written, so its last byte is kept and nothing of the old text is left.
        {"the version text is written", "9.8", false, 0, 0, 16},
        {"32 bytes fill the TLV", std::string(32, '7'), false, 0, 0, 16},
        {"33 bytes are too many", std::string(33, '7'), false, 0, 102, 0},
        {"the firmware cannot say", "9.8", false, 0xC86A0001, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _VemReleaseImageHandle(&device()->NvmModule.Image);
        if (c.version.empty()) {
            UseRawImage(FactoryImage());
        } else {
            hostsim::vexa::UpdateImageOptions options = package_test::PackageOptions();
            options.packageVersion = c.version;
            const std::vector<uint8_t> package = hostsim::vexa::buildUpdateImage(options);
            snprintf(device()->NvmModule.ImagePath, VEM_PATH_SIZE, "%s", WriteFile("package.bin", package).c_str());
        }
        VEM_IMAGE_HANDLE image = {};
        ASSERT_EQ(_VemCreateImage(device(), device()->NvmModule.ImagePath, 4, &image), 0u);
        gUnified = c.unified;
        gUnifiedAnswer = c.unifiedAnswer;
        gUnifiedAsked = 0;
        gWordWrites = 0;
        gChecksums = 0;
        EXPECT_EQ(_VemDoubleBankDeviceUpdatePfa(device(), 0x28004, &image), c.status);
        // The written TLV leaves the shadow RAM's checksum valid.
        EXPECT_TRUE(ChecksumValid());
        EXPECT_TRUE(c.writes == 0 || gChecksums != 0);
        EXPECT_EQ(gUnifiedAsked, c.version.empty() ? 0 : 1);
        EXPECT_EQ(gWordWrites, c.writes);
        if (c.writes != 0) {
            VEM_TLV_RECORD record = {0x127, 0, nullptr};
            uint32_t offset = 0;
            ASSERT_EQ(_VemSearchTlv(device(), &record, &offset), 0u);
            EXPECT_EQ(Word(adapter().flash, 2 * (offset + 2)), (uint16_t)(c.version[0] | c.version[1] << 8));
            // The simulated adapter reads the text back from its shadow RAM.
            const std::vector<uint16_t> sr = ShadowRam();
            EXPECT_EQ(hostsim::vexa::readPackageVersion(sr.data(), (uint32_t)sr.size()), c.version);
        }
        _VemReleaseImageHandle(&image);
    }
}

}  // namespace

namespace {

// The map's VPD records against a whole new NVM image: its VPD serves the records, and an
// image whose PFA is empty has none to give, so nothing is written and the step succeeds.
TEST_F(DualBankNvm, VpdRecordsTakeTheImageVpdAndAnEmptyPfaGivesNothing) {
    device()->KfoFunctions.VemFuncWriteEeprom16 = WriteWord;
    device()->KfoFunctions.VemFuncGetVpdOffsetFromBuffer = _VemVexaGetVpdOffsetFromBuffer;
    const uint16_t pfa = Word(adapter().flash, 2 * 0x40);
    device()->Pfa.Present = 1;
    device()->Pfa.VpdTlvType = 0x2F;
    device()->Pfa.PointerWord = 0x40;
    device()->Pfa.Start = pfa;
    device()->Pfa.Length = Word(adapter().flash, 2 * pfa);
    VEM_LIST map;
    VemListInitialize(&map);
    VEM_NVMMAP_RECORD record{};
    record.Id = VEM_NVMMAP_ID_OVERWRITE;
    record.Type = VEM_NVMMAP_RECORD_VPD;
    record.Vpd.Access = VEM_VPD_READ;
    strcpy(record.Vpd.Keyword, "SN");  // without a value: the image's serial number
    ASSERT_EQ(VemListAddItemData(&map, &record, sizeof record), 0u);
    for (bool emptyPfa : {false, true}) {
        SCOPED_TRACE(emptyPfa ? "empty PFA" : "the factory PFA");
        std::vector<uint8_t> bytes = FactoryImage();
        if (emptyPfa) {
            PutWord(bytes, 2 * pfa, 0);
        }
        UseRawImage(bytes);
        VEM_IMAGE_HANDLE image = {};
        ASSERT_EQ(_VemCreateImage(device(), device()->NvmModule.ImagePath, 4, &image), 0u);
        std::vector<uint16_t> copy(device()->Pfa.Length);
        for (uint32_t i = 0; i < copy.size(); ++i) {
            copy[i] = Word(adapter().flash, 2 * (pfa + i));
        }
        VEM_IMAGE_HANDLE pfaCopy = {};
        pfaCopy.ImageType = VEM_IMAGE_PFA;
        pfaCopy.Buffer = pfaCopy.Payload = reinterpret_cast<uint8_t*>(copy.data());
        pfaCopy.BufferSize = (uint32_t)(2 * copy.size());
        pfaCopy.PayloadSize = (uint32_t)copy.size();
        gWordWrites = 0;
        EXPECT_EQ(_VemModifyVpdFlat(device(), &map, &pfaCopy, &image, &pfaCopy), 0u);
        if (emptyPfa) {
            EXPECT_EQ(gWordWrites, 0);
        } else {
            // The same VPD laid out again: its TLV is written whole.
            VEM_TLV_RECORD vpd = {0x2F, 0, nullptr};
            ASSERT_EQ(VemReadTlv(device(), &vpd), 0u);
            EXPECT_EQ(gWordWrites, (int)vpd.Length);
        }
        _VemReleaseImageHandle(&image);
    }
    VemListRemoveAllItems(&map);
}

}  // namespace
