// The EEPROM module on a gigabit adapter held in memory: the word by word comparison with its
// excluded words, padding and debug modes; the EEPROM image built from the image file with the
// adapter's words, the EEPROM map and the user settings carried over; the device's NVM image
// built from the EEPROM image file; the update with its verification, reboot request and
// module result; and the module step of the update sequences.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "adapters/vem_gen_update.h"
#include "core/vem_exit_code.h"
#include "core/vem_options.h"
#include "log/vem_log.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_eeprom.h"
#include "nvmmap/vem_nvmmap.h"
#include "fault_sweep.h"
#include "test_generic_adapter_fixture.h"
#include "test_word_image.h"

namespace {

using namespace generictest;

constexpr uint32_t kWords = 64;
constexpr const char* kMapHeader = "EEPROM MAP FILE VERSION: 1.1.0\n";
// Words whose pointers the gigabit rules follow; "not set" on both sides.
constexpr uint32_t kPointerWords[] = {0x2F, 0x37, 0x3C, 0x3D};

uint16_t AdapterWord(uint32_t i) { return (uint16_t)(0xA500 + i); }
uint16_t FileWord(uint32_t i) { return (uint16_t)(0x5A00 + i); }

std::vector<uint16_t> Words(uint32_t count, uint16_t (*fill)(uint32_t)) {
    std::vector<uint16_t> words(count);
    for (uint32_t i = 0; i < count; ++i) {
        words[i] = fill(i);
    }
    for (uint32_t pointer : kPointerWords) {
        if (pointer < count) {
            words[pointer] = 0x7FFF;
        }
    }
    return words;
}

using wordimage::WordImage;

VEM_NVM_LOCATION Direct(uint32_t word, uint32_t size) {
    VEM_NVM_LOCATION record = {};
    record.Type = VEM_NVM_LOCATION_DIRECT;
    record.Offset1 = word;
    record.Size = size;
    record.Mask = 0xFFFF;
    return record;
}

std::vector<uint32_t> gProgress;
void RecordProgress(uint32_t percent) { gProgress.push_back(percent); }

VEM_STATUS gVpdIntegrity = 0;
VEM_STATUS VpdIntegrity(VEM_DEVICE*, VEM_IMAGE_HANDLE*) { return gVpdIntegrity; }

class EepromModule : public GenericAdapterTest {
protected:
    void SetUp() override {
        GenericAdapterTest::SetUp();
        gProgress.clear();
        gVpdIntegrity = 0;
        adapter().eeprom = Words(kWords, AdapterWord);
        adapter().eepromFlashSizes = {0x100};
    }
    void OpenWithImageFile(const std::vector<uint16_t>& file) {
        ASSERT_NO_FATAL_FAILURE(Open());
        // The VPD location of the gigabit family, as its fill installs it.
        device()->KfoFunctions.VemFuncGetVpdOffsetFromBuffer = _VemGenGetVpdOffsetFromBuffer;
        const std::string path = WriteWords("image.eep", file);
        snprintf(device()->EepromModule.ImagePath, VEM_PATH_SIZE, "%s", path.c_str());
    }
    void UseMap(const std::string& text) {
        const std::string path = WriteFile("map.txt", kMapHeader + text);
        snprintf(device()->NvmMapPath, VEM_PATH_SIZE, "%s", path.c_str());
    }
    void UseSettings(const std::string& text) {
        const std::string path = WriteFile("settings.txt", text);
        snprintf(device()->EepromModule.SettingsPath, VEM_PATH_SIZE, "%s", path.c_str());
    }
    static uint16_t Get(const VEM_IMAGE_HANDLE& image, uint32_t word) {
        uint16_t value = 0;
        EXPECT_EQ(_VemGetImageValue16(&image, word, &value), 0u);
        return value;
    }
};

// ---- Comparison -------------------------------------------------------------------------------

struct CompareCase {
    const char* name;
    uint32_t imageWords;
    std::vector<std::pair<uint32_t, uint16_t>> changes;  // image words that differ from the adapter
    uint32_t options;
    bool excludeWord0x30;
    VEM_STATUS expected;
    std::vector<std::string> logged;
    std::vector<std::string> notLogged;
};

class EepromCompare : public EepromModule, public ::testing::WithParamInterface<CompareCase> {};

TEST_P(EepromCompare, ComparesTheWordsTheRulesLeave) {
    const CompareCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open());
    std::vector<uint16_t> image = adapter().eeprom;
    image.resize(c.imageWords, 0xFFFF);
    for (const auto& [word, value] : c.changes) {
        image[word] = value;
    }
    const std::vector<uint16_t> before = image;
    const VEM_NVM_LOCATION exclude[] = {Direct(0x30, 1)};
    VemSetOptionFlags(c.options);
    EXPECT_EQ(_VemCompareEeprom(handle(), c.excludeWord0x30 ? exclude : nullptr, c.excludeWord0x30 ? 1 : 0,
                                RecordProgress, WordImage(image)),
              c.expected);
    EXPECT_EQ(image, before) << "the caller's image is never changed";
    const std::string log = Log();
    for (const std::string& text : c.logged) {
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    }
    for (const std::string& text : c.notLogged) {
        EXPECT_EQ(log.find(text), std::string::npos) << text << "\n" << log;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EepromCompare,
    ::testing::Values(
        CompareCase{"equal", kWords, {}, 0, false, 0, {}, {"Difference"}},
        CompareCase{"one word differs",
                    kWords,
                    {{5, 0x1234}},
                    0,
                    false,
                    115,
                    {"Difference found at offset 0x5 [Device=0xA505, Buffer=0x1234] - update required.",
                     "\tEEPROM update is required."},
                    {}},
        CompareCase{"an excluded word is hidden", kWords, {{0x30, 0x1234}}, 0, true, 0, {}, {"Difference"}},
        CompareCase{"an excluded word in the device-excluded debug mode",
                    kWords,
                    {{0x30, 0x1234}},
                    VEM_OPTION_DEBUG_SKIP_DEVICE_EXCLUDED,
                    true,
                    0,
                    {"Difference was found at offset 0x30 [Device=0xA530, Buffer=0x1234]. Skipping module "
                     "verification [Start offset=0x30, Size=0x1]."},
                    {"update required"}},
        CompareCase{"a difference outside the excluded words in a debug mode",
                    kWords,
                    {{0x31, 0x1234}},
                    VEM_OPTION_DEBUG_SKIP_ALL_EXCLUDED,
                    true,
                    115,
                    {"Difference found at offset 0x31"},
                    {}},
        CompareCase{"a larger image padded with 0xFFFF, its last word not looked at",
                    80,
                    {{79, 0x1234}},
                    0,
                    false,
                    0,
                    {"EEPROM image size is bigger than physical EEPROM size (Device=64, Buffer=80)"},
                    {"isn't padded"}},
        CompareCase{"a larger image not padded",
                    80,
                    {{70, 0x1234}},
                    0,
                    false,
                    115,
                    {"Verification failed: Buffer isn't padded with 0xFF's above Device EEPROM size."},
                    {}},
        CompareCase{"a smaller image compares its own words",
                    48,
                    {},
                    0,
                    false,
                    0,
                    {"EEPROM image size is smaller than physical EEPROM size (Device=64, Buffer=48)."},
                    {}},
        CompareCase{"full verification logs every difference area",
                    kWords,
                    {{3, 0}, {4, 0}, {9, 0}},
                    VEM_OPTION_DEBUG_FULL_VERIFY,
                    false,
                    115,
                    {"Image difference area starts at offset 0x3 [size=0x2].",
                     "Image difference area starts at offset 0x9 [size=0x1].", "\tEEPROM update is required."},
                    {"Difference found"}}),
    [](const ::testing::TestParamInfo<CompareCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (!isalnum((unsigned char)ch)) {
                ch = '_';
            }
        }
        return name;
    });

TEST_F(EepromModule, TheAdapterWordsNotInASmallerImageAreNotRead) {
    ASSERT_NO_FATAL_FAILURE(Open());
    std::vector<uint16_t> image(adapter().eeprom.begin(), adapter().eeprom.begin() + 48);
    adapter().eeprom[50] = 0;  // differs from nothing the image holds
    EXPECT_EQ(_VemCompareEeprom(handle(), nullptr, 0, RecordProgress, WordImage(image)), 0u);
    ASSERT_FALSE(gProgress.empty());
    EXPECT_EQ(gProgress.back(), 100u);
    // A failed adapter read is an adapter failure, never "equal".
    adapter().readBufferAnswer = 0xC86A2000;
    EXPECT_EQ(_VemCompareEeprom(handle(), nullptr, 0, nullptr, WordImage(image)), 8u);
}

TEST_F(EepromModule, AFlashImageIsComparedByItsShadowRamModule) {
    ASSERT_NO_FATAL_FAILURE(Open());
    adapter().shadowRamBytes = kWords * 2;
    std::vector<uint8_t> flash(kWords * 2 + 256, 0x77);  // words past the module differ
    for (uint32_t i = 0; i < kWords; ++i) {
        flash[2 * i] = (uint8_t)adapter().eeprom[i];
        flash[2 * i + 1] = (uint8_t)(adapter().eeprom[i] >> 8);
    }
    VEM_IMAGE_HANDLE image = {};
    image.ImageType = VEM_IMAGE_FLASH;
    image.Buffer = flash.data();
    image.BufferSize = (uint32_t)flash.size();
    image.Payload = flash.data();
    image.PayloadSize = (uint32_t)flash.size();
    EXPECT_EQ(_VemCompareEeprom(handle(), nullptr, 0, nullptr, image), 0u);
    flash[2 * 7] ^= 1;
    EXPECT_EQ(_VemCompareEeprom(handle(), nullptr, 0, nullptr, image), 115u);
    // No shadow-RAM module in the image: an adapter failure.
    adapter().shadowRamBytes = 0;
    EXPECT_EQ(_VemCompareEeprom(handle(), nullptr, 0, nullptr, image), 8u);
}

// ---- Image building ---------------------------------------------------------------------------

TEST_F(EepromModule, TheImageKeepsTheAdaptersWordsTheMapAndTheUserSettings) {
    ASSERT_NO_FATAL_FAILURE(OpenWithImageFile(Words(kWords, FileWord)));
    UseSettings("[1]:BEEF\n[22]:1111\n");
    VEM_LIST map;
    VemListInitialize(&map);
    const std::string mapPath =
        WriteFile("map.txt", std::string(kMapHeader) +
                                 "BEGIN PRESERVE\nBEGIN DIRECT\n0x20 0xFFFF 1\nEND DIRECT\nEND PRESERVE\n"
                                 "BEGIN OVERWRITE\nBEGIN DIRECT\n0x21 : 0x4321\nEND DIRECT\nEND OVERWRITE\n");
    ASSERT_EQ(_VemReadNvmMapFile(mapPath.c_str(), &map), 0u);
    VEM_IMAGE_HANDLE image = {};
    ASSERT_EQ(_VemCreateEepromImage(device(), &map, &image), 0u);
    _VemFreeNvmMapList(&map);
    ASSERT_EQ(image.ImageType, VEM_IMAGE_EEPROM);
    ASSERT_EQ(image.PayloadSize, kWords);
    EXPECT_EQ(Get(image, 0), AdapterWord(0));  // the MAC address
    EXPECT_EQ(Get(image, 1), 0xBEEF);          // a user setting at a preserved word
    EXPECT_EQ(Get(image, 2), AdapterWord(2));
    EXPECT_EQ(Get(image, 8), AdapterWord(8));        // the part number
    EXPECT_EQ(Get(image, 0x20), AdapterWord(0x20));  // the map's PRESERVE word
    EXPECT_EQ(Get(image, 0x21), 0x4321);             // the map's OVERWRITE value
    EXPECT_EQ(Get(image, 0x22), FileWord(0x22));     // a setting no rule covers is not written
    EXPECT_EQ(Get(image, 0x10), FileWord(0x10));     // a word no rule keeps
    EXPECT_NE(Log().find("User settings EEPROM address (0x22) not valid."), std::string::npos);
    _VemReleaseImageHandle(&image);
}

TEST_F(EepromModule, InRollbackModeTheImageIsTheFile) {
    const std::vector<uint16_t> file = Words(kWords, FileWord);
    ASSERT_NO_FATAL_FAILURE(OpenWithImageFile(file));
    UseSettings("[1]:BEEF\n");
    VemSetOptionFlags(VEM_OPTION_ROLLBACK);
    VEM_IMAGE_HANDLE image = {};
    ASSERT_EQ(_VemCreateEepromImage(device(), nullptr, &image), 0u);
    for (uint32_t i = 0; i < kWords; ++i) {
        EXPECT_EQ(Get(image, i), file[i]) << i;
    }
    _VemReleaseImageHandle(&image);
}

TEST_F(EepromModule, AFailedBuildHandsOutNothing) {
    ASSERT_NO_FATAL_FAILURE(OpenWithImageFile(Words(kWords, FileWord)));
    UseSettings("[1]:nothex\n");
    VEM_IMAGE_HANDLE image = {};
    EXPECT_EQ(_VemCreateEepromImage(device(), nullptr, &image), 6u);
    EXPECT_EQ(image.Buffer, nullptr);
    // A missing image file.
    snprintf(device()->EepromModule.ImagePath, VEM_PATH_SIZE, "%s/none.eep", tmp_.str().c_str());
    EXPECT_EQ(_VemCreateEepromImage(device(), nullptr, &image), 104u);
    EXPECT_EQ(image.Buffer, nullptr);
}

TEST_F(EepromModule, TheDevicesNvmImageFromTheEepromFileCarriesTheMapsRecords) {
    ASSERT_NO_FATAL_FAILURE(OpenWithImageFile(Words(kWords, FileWord)));
    UseMap("BEGIN OVERWRITE\nBEGIN DIRECT\n0x21 : 0x4321\nEND DIRECT\nEND OVERWRITE\n");
    VEM_IMAGE_HANDLE image = {};
    ASSERT_EQ(_VemGetNvmImage(device(), &image), 0u);
    EXPECT_EQ(Get(image, 0x21), 0x4321);
    EXPECT_EQ(Get(image, 0), AdapterWord(0));
    EXPECT_EQ(image.Buffer, device()->EepromModule.Image.Buffer);
    // Built once: a second call hands out the same buffer.
    VEM_IMAGE_HANDLE again = {};
    ASSERT_EQ(_VemGetNvmImage(device(), &again), 0u);
    EXPECT_EQ(again.Buffer, image.Buffer);
    // A map that cannot be read builds nothing.
    _VemReleaseImageHandle(&device()->EepromModule.Image);
    UseMap("BEGIN PRESERVE\nBEGIN DIRECT\nnot a number\nEND DIRECT\nEND PRESERVE\n");
    EXPECT_NE(_VemGetNvmImage(device(), &image), 0u);
    EXPECT_EQ(device()->EepromModule.Image.Buffer, nullptr);
}

// ---- Verification -------------------------------------------------------------------------------

TEST_F(EepromModule, VerificationSetsTheModuleState) {
    ASSERT_NO_FATAL_FAILURE(Open());
    device()->KfoFunctions.VemFuncGetVpdOffsetFromBuffer = _VemGenGetVpdOffsetFromBuffer;
    std::vector<uint16_t> image = adapter().eeprom;
    EXPECT_EQ(_VemVerifyEeprom(device(), nullptr, WordImage(image)), 0u);
    EXPECT_EQ(device()->EepromModule.ModuleState.State, VEM_MODULE_SKIPPED);
    EXPECT_EQ(device()->EepromModule.ModuleState.Reason, VEM_SKIP_SAME_VERSION);
    std::string log = Log();
    EXPECT_NE(log.find("\tEEPROM verification started."), std::string::npos) << log;
    EXPECT_NE(log.find("\tEEPROM is up to date."), std::string::npos) << log;
    image[0x10] ^= 1;
    EXPECT_EQ(_VemVerifyEeprom(device(), nullptr, WordImage(image)), 115u);
    EXPECT_EQ(device()->EepromModule.ModuleState.State, VEM_MODULE_UPDATE_REQUIRED);
}

TEST_F(EepromModule, OnAShadowRamAdapterTheVerificationStateGoesToTheNvmModule) {
    adapter().eepromType = 2;
    adapter().flash.assign(0x2000, 0xFF);
    const std::vector<uint16_t> words = Words(kWords, AdapterWord);
    for (uint32_t i = 0; i < kWords; ++i) {
        adapter().flash[2 * i] = (uint8_t)words[i];
        adapter().flash[2 * i + 1] = (uint8_t)(words[i] >> 8);
    }
    ASSERT_NO_FATAL_FAILURE(Open());
    device()->KfoFunctions.VemFuncGetVpdOffsetFromBuffer = _VemGenGetVpdOffsetFromBuffer;
    std::vector<uint16_t> image = adapter().eeprom;
    image[3] ^= 1;
    EXPECT_EQ(_VemVerifyEeprom(device(), nullptr, WordImage(image)), 115u);
    EXPECT_EQ(device()->NvmModule.ModuleState.State, VEM_MODULE_UPDATE_REQUIRED);
    EXPECT_EQ(device()->EepromModule.ModuleState.State, VEM_MODULE_NONE);
    const std::string log = Log();
    EXPECT_NE(log.find("\tShadow RAM verification started."), std::string::npos) << log;
    EXPECT_NE(log.find("\tNVM update is required."), std::string::npos) << log;
}

// ---- Update -----------------------------------------------------------------------------------------

TEST_F(EepromModule, TheUpdateWritesVerifiesAndAsksForARebootWhenTheSizeChanged) {
    ASSERT_NO_FATAL_FAILURE(OpenWithImageFile(Words(kWords, FileWord)));
    adapter().eepromFlashSizes = {0x100, 0x200};
    device()->RequiredActions = VEM_ACTION_BMC_RESET;
    EXPECT_EQ(_VemUpdateEeprom(device()), 0u);
    EXPECT_EQ(adapter().eepromWrites, 1u);
    EXPECT_EQ(adapter().eeprom[0x10], FileWord(0x10));
    EXPECT_EQ(adapter().eeprom[0], AdapterWord(0));  // kept
    EXPECT_EQ(device()->EepromModule.ModuleState.State, VEM_MODULE_DONE);
    EXPECT_EQ(device()->EepromModule.ModuleState.Result, 0u);
    EXPECT_EQ(device()->RequiredActions, VEM_ACTION_BMC_RESET | VEM_ACTION_REBOOT);
    const std::string log = Log();
    EXPECT_NE(log.find("\tEEPROM verification started."), std::string::npos) << log;
    EXPECT_NE(log.find("\tEEPROM verification finished."), std::string::npos) << log;
}

TEST_F(EepromModule, TheRebootRequestLeavesAStrongerActionAlone) {
    ASSERT_NO_FATAL_FAILURE(OpenWithImageFile(Words(kWords, FileWord)));
    adapter().eepromFlashSizes = {0x100, 0x200};
    device()->RequiredActions = VEM_ACTION_DOUBLE_REBOOT;
    EXPECT_EQ(_VemUpdateEeprom(device()), 0u);
    EXPECT_EQ(device()->RequiredActions, VEM_ACTION_DOUBLE_REBOOT);
}

TEST_F(EepromModule, SkippedVerificationNeitherComparesNorAsksTheSize) {
    ASSERT_NO_FATAL_FAILURE(OpenWithImageFile(Words(kWords, FileWord)));
    adapter().corruptWordOnWrite = 0x10;  // a comparison would see it
    adapter().eepromFlashSizes = {0x100, 0x200};
    VemSetOptionFlags(VEM_OPTION_SKIP_VERIFICATION);
    EXPECT_EQ(_VemUpdateEeprom(device()), 0u);
    EXPECT_EQ(adapter().eepromFlashSizeCalls, 1u);
    EXPECT_EQ(device()->RequiredActions, 0u);
    EXPECT_NE(Log().find("\tEEPROM verification skipped."), std::string::npos);
}

TEST_F(EepromModule, AWriteTheVerificationCatchesFailsTheModule) {
    ASSERT_NO_FATAL_FAILURE(OpenWithImageFile(Words(kWords, FileWord)));
    adapter().corruptWordOnWrite = 0x10;
    EXPECT_EQ(_VemUpdateEeprom(device()), 115u);
    EXPECT_EQ(device()->EepromModule.ModuleState.State, VEM_MODULE_DONE);
    EXPECT_EQ(device()->EepromModule.ModuleState.Result, 6u);  // an internal code shows as 6
    EXPECT_NE(Log().find("Difference found at offset 0x10"), std::string::npos);
}

TEST_F(EepromModule, UpdateFailures) {
    struct Case {
        const char* name;
        KOR_STATUS writeAnswer;
        KOR_STATUS readAnswer;
        const char* map;
        VEM_STATUS expected;
        uint32_t writes;
    };
    const Case cases[] = {
        {"write refused", 0xC86A2000, 0, nullptr, 6, 1},
        {"map unreadable", 0, 0, "BEGIN PRESERVE\nBEGIN DIRECT\nnot a number\nEND DIRECT\nEND PRESERVE\n", 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        adapter().eeprom = Words(kWords, AdapterWord);
        adapter().eepromWrites = 0;
        adapter().writeEepromAnswer = c.writeAnswer;
        adapter().readBufferAnswer = c.readAnswer;
        if (device() == nullptr) {
            ASSERT_NO_FATAL_FAILURE(OpenWithImageFile(Words(kWords, FileWord)));
        }
        device()->NvmMapPath[0] = '\0';
        if (c.map != nullptr) {
            UseMap(c.map);
        }
        const VEM_STATUS status = _VemUpdateEeprom(device());
        EXPECT_NE(status, 0u);
        EXPECT_EQ(VemFilterReturnCode(status, 6), c.expected);
        EXPECT_EQ(adapter().eepromWrites, c.writes);
        EXPECT_EQ(device()->EepromModule.ModuleState.State, VEM_MODULE_DONE);
        EXPECT_EQ(device()->EepromModule.ModuleState.Result, c.expected);
        EXPECT_EQ(adapter().eeprom[0x10], AdapterWord(0x10)) << "nothing written";
    }
    EXPECT_NE(Log().find("Error:   \tEEPROM map read incorrectly. Skipping update."), std::string::npos);
}

// ---- The module step ------------------------------------------------------------------------------

TEST_F(EepromModule, AFailedStepReturns6AndSkipsTheModulesStillDue) {
    ASSERT_NO_FATAL_FAILURE(OpenWithImageFile(Words(kWords, FileWord)));
    adapter().writeEepromAnswer = 0xC86A2000;
    device()->OromModule.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
    uint32_t mask = VEM_MODULE_MASK_EEPROM | VEM_MODULE_MASK_OROM;
    EXPECT_EQ(_VemUpdateEepromModule(device(), &mask), 6u);
    EXPECT_EQ(mask & VEM_MODULE_MASK_OROM, 0u);
    EXPECT_EQ(device()->OromModule.ModuleState.State, VEM_MODULE_SKIPPED);
    EXPECT_EQ(device()->OromModule.ModuleState.Reason, VEM_SKIP_MODULE_FAILED);
    const std::string log = Log();
    EXPECT_NE(log.find("Error:   \tEEPROM update failed."), std::string::npos) << log;
    EXPECT_EQ(log.find("update successful"), std::string::npos) << log;
    EXPECT_EQ(_VemUpdateEepromModule(device(), nullptr), 101u);
}

TEST_F(EepromModule, ADamagedVpdCountsAsASuccessfulStep) {
    ASSERT_NO_FATAL_FAILURE(OpenWithImageFile(Words(kWords, FileWord)));
    device()->KfoFunctions.VemFuncCheckVpdIntegrity = VpdIntegrity;
    gVpdIntegrity = 119;
    uint32_t mask = VEM_MODULE_MASK_EEPROM;
    EXPECT_EQ(_VemUpdateEepromModule(device(), &mask), 119u);
    EXPECT_EQ(adapter().eepromWrites, 1u);  // the write went on
    EXPECT_EQ(mask, VEM_MODULE_MASK_EEPROM);
    const std::string log = Log();
    EXPECT_NE(log.find("Warning: \tVPD corrupted."), std::string::npos) << log;
    EXPECT_NE(log.find("\tEEPROM update successful."), std::string::npos) << log;
}

}  // namespace

#if defined(KOR_TRACK_ALLOCATIONS)
namespace {

// Every allocation of the EEPROM update failing in turn (once, or from then on): each run
// gives back what it took, and a run that reports success has written the preserved image.
class EepromUpdateSweep : public EepromModule, public ::testing::WithParamInterface<bool> {};

TEST_P(EepromUpdateSweep, EveryAllocationFailingInTurn) {
    ASSERT_NO_FATAL_FAILURE(OpenWithImageFile(Words(kWords, FileWord)));
    UseMap("BEGIN OVERWRITE\nBEGIN DIRECT\n0x21 : 0x4321\nEND DIRECT\nEND OVERWRITE\n");
    UseSettings("[1]:BEEF\n");
    lumora_test::SweepScenario scenario;
    scenario.prepare = [&] { adapter().eeprom = Words(kWords, AdapterWord); };
    scenario.run = [&]() -> KOR_STATUS {
        const VEM_STATUS status = _VemUpdateEeprom(device());
        if (status == 0) {
            EXPECT_EQ(adapter().eeprom[0], AdapterWord(0));
            EXPECT_EQ(adapter().eeprom[1], 0xBEEF);
            EXPECT_EQ(adapter().eeprom[0x21], 0x4321);
            EXPECT_EQ(adapter().eeprom[0x10], FileWord(0x10));
        } else {
            EXPECT_NE(device()->EepromModule.ModuleState.Result, 0u);
        }
        return status;
    };
    const lumora_test::SweepReport report =
        lumora_test::SweepFaults(*std::make_unique<lumora_test::AllocationFault>(GetParam()), scenario);
    EXPECT_GT(report.statuses.count(103u), 0u) << "a step that cannot allocate says so";
}

INSTANTIATE_TEST_SUITE_P(Faults, EepromUpdateSweep, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "FromThenOn" : "Once");
});

}  // namespace
#endif
