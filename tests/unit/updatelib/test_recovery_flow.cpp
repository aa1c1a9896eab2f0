// The generic recovery flow over an adapter held in memory whose firmware runs in recovery
// mode: the secure-area readers, the recovery inventory of the NVM and the option ROM, the
// signature check of the configured image and the build of the recovery image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "adapters/vem_kfo.h"
#include "fault_sweep.h"
#include "recovery/vem_recovery.h"
#include "test_generic_adapter_fixture.h"

namespace {

using generictest::adapter;

constexpr KOR_MAC_TYPE kRecoveryMacType = 0x50001;  // a type with recovery rows
constexpr uint32_t kFlashBytes = 0x8000;
constexpr uint32_t kShadowRamWords = 0x800;
constexpr uint32_t kSecure = 0x400;  // word the secure-section pointer (word 0x59) names
constexpr uint16_t kSecurePba[2] = {0x1234, 0x5678};

void PutWord(std::vector<uint8_t>& bytes, uint32_t word, uint16_t value) {
    bytes[2 * word] = (uint8_t)(value & 0xFF);
    bytes[2 * word + 1] = (uint8_t)(value >> 8);
}
uint16_t GetWord(const VEM_IMAGE_HANDLE& image, uint32_t word) {
    uint16_t value = 0;
    EXPECT_EQ(_VemGetImageValue16(&image, word, &value), 0u);
    return value;
}

VEM_NVM_LOCATION Secure(uint32_t type, uint32_t offset1, uint32_t offset2) {
    VEM_NVM_LOCATION location = {};
    location.Type = type;
    location.Offset1 = offset1;
    location.Offset2 = offset2;
    return location;
}

VEM_STATUS gManufacturing = 0;
VEM_STATUS ManufacturingData(VEM_DEVICE*, VEM_LIST*, VEM_IMAGE_HANDLE*, void*) { return gManufacturing; }
VEM_STATUS SecureETrack(VEM_DEVICE* device) { return _VemGenReadETrackIdFromSecureArea(device, Secure(1, 0x59, 2)); }
VEM_STATUS gVersionAnswer = 0;
VEM_STATUS RecoveryVersion(VEM_DEVICE* device) {
    return gVersionAnswer != 0 ? gVersionAnswer : _VemGenRecoveryGetNvmVersion(device);
}
VEM_STATUS gSignature = 0;
VEM_STATUS Signature(VEM_DEVICE*) { return gSignature; }

// Routines the rows name: they mark the image, or fail as asked.
VEM_STATUS gRoutineAnswer = 0;
std::vector<uint32_t> gRoutineIds;
VEM_STATUS Marking(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* record, VEM_NVM_LOCATION*) {
    gRoutineIds.push_back(record->Id);
    _VemSetImageValue16(image, 0x200 + record->Id, 0xC0DE);
    return gRoutineAnswer;
}

class RecoveryFlow : public generictest::GenericAdapterTest {
protected:
    void SetUp() override {
        GenericAdapterTest::SetUp();
        gManufacturing = 0;
        gVersionAnswer = 0;
        gSignature = 0;
        gRoutineAnswer = 0;
        gRoutineIds.clear();
        adapter().macType = kRecoveryMacType;
        adapter().eepromType = 2;
        adapter().flash.assign(kFlashBytes, 0);
        PutWord(adapter().flash, 0x59, kSecure);
        PutWord(adapter().flash, kSecure + 1, 0x001F);  // every header bit
        PutWord(adapter().flash, kSecure + 2, 0x0200);  // ETrack id, low word first
        PutWord(adapter().flash, kSecure + 3, 0x8000);
        PutWord(adapter().flash, kSecure + 4, kSecurePba[0]);
        PutWord(adapter().flash, kSecure + 5, kSecurePba[1]);
        PutWord(adapter().flash, kSecure + 10, 0x1100);  // MAC entry 0
        PutWord(adapter().flash, kSecure + 11, 0x3322);
        PutWord(adapter().flash, kSecure + 12, 0x5544);
        adapter().eeprom.assign(kShadowRamWords, 0);
        adapter().shadowRamBytes = 0x1000;
        ASSERT_NO_FATAL_FAILURE(Open());
        VEM_KFO_FUNCTIONS& table = device()->KfoFunctions;
        table.VemFuncReadETrackIdFromSecureArea = SecureETrack;
        table.VemFuncGetNvmVersion = RecoveryVersion;
        table.VemFuncValidateImageSignature = Signature;
        table.VemFuncValidateManufacturingData = ManufacturingData;
        table.VemFuncCreateNvmImage = _VemGenRecoveryCreateNvmImage;
        VemSetRecoveryRoutine(VEM_RECOVERY_ROUTINE_SUB_IDS, Marking);
        VemSetRecoveryRoutine(VEM_RECOVERY_ROUTINE_PBA, _VemRecoveryPba);
        VemSetRecoveryRoutine(VEM_RECOVERY_ROUTINE_MAC_ADDRESSES, Marking);
        VemSetRecoveryRoutine(VEM_RECOVERY_ROUTINE_MNG_MAC_ADDRESSES, Marking);
    }
    void TearDown() override {
        VemClearRecoveryRoutines();
        _VemReleaseImageHandle(&image);
        GenericAdapterTest::TearDown();
    }
    // The configured NVM image: a valid first shadow-RAM bank, a part number in the direct form
    // and one module whose CRC the build recomputes (pointer word 9: length 3, CRC after it).
    std::vector<uint8_t> ImageBytes() {
        std::vector<uint8_t> bytes(0x2000, 0);
        PutWord(bytes, 0, 0x0040);
        PutWord(bytes, 0x15, 0x1111);
        PutWord(bytes, 0x16, 0x2222);
        PutWord(bytes, 9, 0x100);
        PutWord(bytes, 0x100, 3);
        PutWord(bytes, 0x101, 0xABCD);
        PutWord(bytes, 0x102, 0x0123);
        PutWord(bytes, 0x103, 0xFFFF);
        return bytes;
    }
    void UseImageFile() {
        const std::vector<uint8_t> bytes = ImageBytes();
        const std::string path = tmp_.write("nvm.bin", std::string(bytes.begin(), bytes.end()));
        snprintf(device()->NvmModule.ImagePath, VEM_PATH_SIZE, "%s", path.c_str());
    }
    VEM_IMAGE_HANDLE image{};
};

TEST_F(RecoveryFlow, TheSecureAreaGivesTheETrackIdAndTheMacAddress) {
    ASSERT_EQ(SecureETrack(device()), 0u);
    EXPECT_EQ(device()->EepromModule.ETrackId, 0x80000200u);
    VEM_FUNCTION* function = device()->CurrentFunction;
    ASSERT_NE(function, nullptr);
    ASSERT_EQ(_VemGenReadMacAddressFromSecureArea(function, Secure(1, 0x59, 10)), 0u);
    const uint8_t expected[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(memcmp(function->LanMac, expected, 6), 0);

    // A location past the NVM is no MAC address; an unset pointer gives the resolver's answer.
    EXPECT_NE(_VemGenReadMacAddressFromSecureArea(function, Secure(1, 0x59, 0x7000)), 0u);
    EXPECT_EQ(_VemGenReadMacAddressFromSecureArea(function, Secure(1, 0x5B, 10)), VEM_PRESERVE_NOT_USED);
    EXPECT_EQ(_VemGenReadETrackIdFromSecureArea(device(), Secure(1, 0x5B, 2)), VEM_PRESERVE_NOT_USED);
    EXPECT_EQ(_VemGenReadMacAddressFromSecureArea(nullptr, {}), 101u);
    EXPECT_EQ(_VemGenReadETrackIdFromSecureArea(nullptr, {}), 101u);
}

TEST_F(RecoveryFlow, TheInventoryMakesTheNvmDueUnlessTheImageIsRefusedOrMissing) {
    struct Case {
        const char* name;
        bool image;
        VEM_STATUS signature;
        VEM_STATUS result;
        uint32_t state;
        uint32_t reason;
    };
    const Case cases[] = {
        {"no image", false, 0, 0, VEM_MODULE_SKIPPED, VEM_SKIP_NO_IMAGE},
        {"image", true, 0, 0, VEM_MODULE_UPDATE_REQUIRED, VEM_RECOVERY_UPDATE_REASON},
        {"no signature check", true, 100, 0, VEM_MODULE_UPDATE_REQUIRED, VEM_RECOVERY_UPDATE_REASON},
        {"lower revision", true, 25, 25, VEM_MODULE_SKIPPED, VEM_SKIP_ROLLBACK_BLOCKED},
        {"refused", true, 113, 113, VEM_MODULE_SKIPPED, VEM_SKIP_VALIDATION_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device()->NvmModule.ModuleState = {};
        device()->NvmModule.ImagePath[0] = '\0';
        device()->EepromModule.PreviousETrackId = 0;
        device()->EepromModule.NvmVersion.Parts[0] = 6;
        if (c.image) {
            UseImageFile();
        }
        gSignature = c.signature;
        EXPECT_EQ(_VemGenRecoveryInventoryNvm(device(), nullptr), c.result);
        EXPECT_EQ(device()->NvmModule.ModuleState.State, c.state);
        EXPECT_EQ(device()->NvmModule.ModuleState.Reason, c.reason);
        EXPECT_EQ(device()->EepromModule.ETrackId, 0x80000200u);
        EXPECT_STREQ(device()->SerialNumber, "0011223344556677");
        EXPECT_EQ(device()->EepromModule.NvmVersion.Parts[0], 0u) << "cleared in recovery";
        EXPECT_EQ(device()->EepromModule.PreviousETrackId, c.state == VEM_MODULE_UPDATE_REQUIRED ? 0x80000200u : 0u);
        const std::string log = Log();
        EXPECT_EQ(log.find("Image for update has lower security revision.") != std::string::npos, c.signature == 25)
            << log;
    }
}

TEST_F(RecoveryFlow, AnUnreadableSecureAreaOrVersionIsReported) {
    UseImageFile();
    device()->KfoFunctions.VemFuncReadETrackIdFromSecureArea = nullptr;
    device()->EepromModule.ETrackId = 0x1234;
    EXPECT_EQ(_VemGenRecoveryInventoryNvm(device(), nullptr), VEM_INVENTORY_ERROR);
    EXPECT_EQ(device()->EepromModule.ETrackId, 0u);
    EXPECT_EQ(device()->NvmModule.ModuleState.State, VEM_MODULE_UPDATE_REQUIRED) << "the inventory goes on";

    device()->NvmModule.ModuleState = {};
    gVersionAnswer = 8;
    EXPECT_EQ(_VemGenRecoveryInventoryNvm(device(), nullptr), 8u);
    EXPECT_EQ(device()->NvmModule.ModuleState.State, VEM_MODULE_NONE) << "ended before the state";

    adapter().flash.clear();  // the flash size cannot be read
    EXPECT_EQ(_VemGenRecoveryInventoryNvm(device(), nullptr), VEM_INVENTORY_ERROR);
    EXPECT_NE(Log().find("Can't read flash size."), std::string::npos);
    EXPECT_EQ(_VemGenRecoveryInventoryNvm(nullptr, nullptr), 101u);
}

TEST_F(RecoveryFlow, TheOptionRomIsDueOnlyWithBothImages) {
    struct Case {
        bool orom;
        bool nvm;
        uint32_t state;
    };
    const Case cases[] = {{true, true, VEM_MODULE_UPDATE_REQUIRED},
                          {true, false, VEM_MODULE_NONE},
                          {false, true, VEM_MODULE_NONE},
                          {false, false, VEM_MODULE_NONE}};
    for (const Case& c : cases) {
        snprintf(device()->OromModule.ImagePath, VEM_PATH_SIZE, "%s", c.orom ? "orom.flb" : "");
        snprintf(device()->NvmModule.ImagePath, VEM_PATH_SIZE, "%s", c.nvm ? "nvm.bin" : "");
        VemSetStateAndReason(&device()->OromModule.ModuleState, VemMakeStateAndReason(3, 4));
        EXPECT_EQ(_VemGenRecoveryInventoryOrom(device()), 0u);
        EXPECT_EQ(device()->OromModule.ModuleState.State, c.state) << c.orom << c.nvm;
        EXPECT_EQ(device()->OromModule.ModuleState.Reason, c.state == 0 ? 0u : VEM_RECOVERY_UPDATE_REASON);
    }
    EXPECT_EQ(_VemGenRecoveryInventoryOrom(nullptr), 101u);
}

TEST_F(RecoveryFlow, TheSignatureCheckOfTheConfiguredImage) {
    UseImageFile();
    struct Case {
        KOR_STATUS answer;
        VEM_STATUS result;
    };
    const Case cases[] = {{0, 0}, {0xC86A0003, 0}, {0xC86A205A, 25}, {0xC86A2000, 113}};
    for (const Case& c : cases) {
        adapter().signatureAnswer = c.answer;
        EXPECT_EQ(_VemGenRecoveryValidateImageSignature(device()), c.result) << std::hex << c.answer;
        EXPECT_EQ(adapter().validateFlags, 1u);
    }
    snprintf(device()->NvmModule.ImagePath, VEM_PATH_SIZE, "%s", (tmp_.str() + "/missing.bin").c_str());
    EXPECT_NE(_VemGenRecoveryValidateImageSignature(device()), 0u);
    EXPECT_EQ(device()->NvmModule.ModuleState.State, VEM_MODULE_SKIPPED);
    uint8_t loaded = 0;
    device()->NvmModule.Image.Buffer = &loaded;  // an image already built: nothing to check here
    EXPECT_EQ(_VemGenRecoveryValidateImageSignature(device()), 101u);
    device()->NvmModule.Image.Buffer = nullptr;
}

TEST_F(RecoveryFlow, TheImageTakesTheManufacturingDataAndFreshModuleCrcs) {
    UseImageFile();
    ASSERT_EQ(_VemGenRecoveryCreateNvmImage(device(), nullptr, &image), 0u);
    EXPECT_EQ(GetWord(image, 0x15), kSecurePba[0]);
    EXPECT_EQ(GetWord(image, 0x16), kSecurePba[1]);
    const std::vector<uint32_t> ids = {201, 202, 111, 112};
    EXPECT_EQ(gRoutineIds, ids);
    EXPECT_EQ(GetWord(image, 0x200 + 112), 0xC0DEu);
    // The module's CRC over its words 0x100..0x102.
    const uint8_t bytes[6] = {3, 0, 0xCD, 0xAB, 0x23, 0x01};
    EXPECT_EQ(GetWord(image, 0x103) & 0xFF, _VemCrc8(bytes, 6));
    EXPECT_NE(device()->CrcArray, nullptr);
    EXPECT_EQ(device()->CrcCount, 4u);
    EXPECT_NE(Log().find("Manufacturing data was restored successfully."), std::string::npos);
}

TEST_F(RecoveryFlow, AFailedRestoreIsReportedButTheImageIsStillBuilt) {
    UseImageFile();
    gRoutineAnswer = VEM_RECOVERY_ERROR;
    EXPECT_EQ(_VemGenRecoveryCreateNvmImage(device(), nullptr, &image), VEM_RECOVERY_ERROR);
    EXPECT_EQ(GetWord(image, 0x15), kSecurePba[0]) << "the other items are restored";
    EXPECT_NE(GetWord(image, 0x103), 0xFFFFu) << "the CRCs are computed";
    const std::string log = Log();
    EXPECT_NE(log.find("Restore manufacturing data failed. Please check your device configuration to avoid network "
                       "outages."),
              std::string::npos);
    EXPECT_EQ(log.find("restored successfully"), std::string::npos);
}

#if defined(KOR_TRACK_ALLOCATIONS)
TEST_F(RecoveryFlow, EveryFailedAllocationOfTheBuildEndsWithAStatusAndLeavesNothingBehind) {
    UseImageFile();
    lumora_test::AllocationFault fault(false);
    lumora_test::SweepScenario scenario;
    scenario.run = [this] {
        VEM_IMAGE_HANDLE built{};
        const VEM_STATUS status = _VemGenRecoveryCreateNvmImage(device(), nullptr, &built);
        if (status == 0) {
            EXPECT_EQ(GetWord(built, 0x15), kSecurePba[0]);
        }
        _VemReleaseImageHandle(&built);
        return (KOR_STATUS)status;
    };
    const lumora_test::SweepReport report = lumora_test::SweepFaults(fault, scenario);
    EXPECT_GT(report.chances, 0u);
    for (const std::string& site : report.absorbed) {
        ADD_FAILURE() << "the build succeeded without the block of " << site;
    }
}
#endif

TEST_F(RecoveryFlow, TheManufacturingCheckDecidesBeforeAnythingIsRead) {
    UseImageFile();
    gManufacturing = 124;
    EXPECT_EQ(_VemGenRecoveryCreateNvmImage(device(), nullptr, &image), 124u);
    EXPECT_EQ(image.Buffer, nullptr);
    EXPECT_TRUE(gRoutineIds.empty());
    gManufacturing = 100;  // no check in the family
    EXPECT_EQ(_VemGenRecoveryCreateNvmImage(device(), nullptr, &image), 0u);
    EXPECT_EQ(GetWord(image, 0x15), kSecurePba[0]);
}

TEST_F(RecoveryFlow, AnImageWithoutAShadowRamModuleOrCrcPlaceFails) {
    UseImageFile();
    adapter().shadowRamBytes = 0x4000;  // larger than the image: no module in it
    EXPECT_EQ(_VemGenRecoveryCreateNvmImage(device(), nullptr, &image), 113u);
    _VemReleaseImageHandle(&image);
    adapter().shadowRamBytes = 0x1000;
    std::vector<uint8_t> bytes = ImageBytes();
    PutWord(bytes, 9, 0x0FFF);  // the module's length word lies at the image's last word
    PutWord(bytes, 0x0FFF, 0x2000);
    const std::string path = tmp_.write("bad.bin", std::string(bytes.begin(), bytes.end()));
    snprintf(device()->NvmModule.ImagePath, VEM_PATH_SIZE, "%s", path.c_str());
    EXPECT_EQ(_VemGenRecoveryCreateNvmImage(device(), nullptr, &image), VEM_RECOVERY_ERROR);
}

TEST_F(RecoveryFlow, TheWholeVpdIsCarriedOnlyWhenTheMapAsksForAllOfIt) {
    UseImageFile();
    ASSERT_EQ(_VemCreateImage(device(), device()->NvmModule.ImagePath, VEM_IMAGE_KIND_NVM, &image), 0u);
    ASSERT_EQ(_VemMakeImageHandleWritable(&image), 0u);
    const std::vector<uint8_t> before(image.Payload, image.Payload + image.PayloadSize);
    VEM_NVMMAP_VPD entries[2] = {};
    entries[0].Access = 1;
    entries[1].Access = 2;
    EXPECT_EQ(_VemGenRecoveryPreserveVpd(device(), &image, entries, 2), 0u);
    EXPECT_EQ(_VemGenRecoveryPreserveVpd(device(), &image, nullptr, 0), 0u);
    EXPECT_EQ(std::vector<uint8_t>(image.Payload, image.Payload + image.PayloadSize), before);
    EXPECT_EQ(_VemGenRecoveryPreserveVpd(nullptr, &image, entries, 2), 101u);
    EXPECT_EQ(_VemGenRecoveryPreserveVpd(device(), nullptr, entries, 2), 101u);
}

}  // namespace
