// The checks of a 40-gigabit module update while the firmware runs in a recovery mode: the
// running module's header may be the very part that is damaged, so an image is held against
// what survives (the device id on the bus, the minimal security revisions in the shadow RAM)
// and not against the header fields only the damaged module could give. In the normal mode
// every header field is still compared.
#include <ostream>
#include <vector>

#include "test_selk_write_fixture.h"

namespace selktest {
namespace {

namespace sk = hostsim::selk;

constexpr uint32_t kAllFields = KOR_SELK_VALIDATE_SREV | KOR_SELK_VALIDATE_LAD_ID | KOR_SELK_VALIDATE_SIZE |
                                KOR_SELK_VALIDATE_DEVICE_ID | KOR_SELK_VALIDATE_KEY;
// The write leaves every setting to the image, as a recovery write does.
constexpr uint32_t kLeaveAllToTheImage = 0x8000004A;
constexpr int64_t kEmpImageNotWhole = 11;

class SelkRecoveryCheck : public SelkWriteHost {
protected:
    std::vector<uint8_t> DeviceModule(uint32_t module) {
        uint32_t size = 0;
        EXPECT_EQ(KorGetFlashModuleSize(handle_, module, &size), KOR_SUCCESS);
        std::vector<uint8_t> bytes(size);
        EXPECT_EQ(KorReadFlashModule(handle_, module, 0, bytes.data(), size), KOR_SUCCESS);
        return bytes;
    }
    KOR_STATUS Validate(uint32_t module, uint32_t flags, const std::vector<uint8_t>& data) {
        return KorValidateModuleForUpdate(handle_, module, flags, data.data(), (uint32_t)data.size());
    }
    // Where module `module`'s signed header starts on flash.
    uint32_t DeviceHeader(uint32_t module) {
        uint32_t pointer = 0;
        EXPECT_EQ(KorGetFlashModulePointerOffset(handle_, module, &pointer), KOR_SUCCESS);
        return ModuleStart((uint16_t)pointer);
    }
    static void Put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b[at + i] = (uint8_t)(v >> (8 * i));
        }
    }
};

struct RecoveryFieldCase {
    const char* name;
    uint32_t module;
    uint32_t changeAt;  // header-relative byte changed in the image's module
    bool fromEnd;       // the header is the module's last bytes (false: at its start)
    KOR_STATUS normal;
    KOR_STATUS recovery;
};
// Test names print the case's name, not its bytes.
void PrintTo(const RecoveryFieldCase& c, std::ostream* os) { *os << c.name; }

class SelkRecoveryFields : public SelkRecoveryCheck, public ::testing::WithParamInterface<RecoveryFieldCase> {};

// One header field differs between the image's module and the device's: in the normal mode
// that refuses the module, in a recovery mode only a field that survives the damage does.
TEST_P(SelkRecoveryFields, OnlyWhatSurvivesIsCompared) {
    const RecoveryFieldCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(true));
    std::vector<uint8_t> module = DeviceModule(c.module);
    ASSERT_GE(module.size(), KOR_SELK_SIGNED_HEADER_SIZE);
    const uint32_t header = c.fromEnd ? (uint32_t)module.size() - KOR_SELK_SIGNED_HEADER_SIZE : 0;
    module[header + c.changeAt] ^= 0x40;
    EXPECT_EQ(Validate(c.module, kAllFields, module), c.normal) << "normal mode";
    SetFault("fw_recovery", kEmpImageNotWhole);
    EXPECT_EQ(Validate(c.module, kAllFields, module), c.recovery) << "recovery mode";
    // A module of another size is refused in either mode: its header is not where it belongs.
    module.pop_back();
    EXPECT_EQ(Validate(c.module, kAllFields, module), KOR_FLASH_IMAGE_BAD) << "recovery mode, short module";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelkRecoveryFields,
    ::testing::Values(
        RecoveryFieldCase{"LadModuleId", 21, KOR_SELK_HDR_LAD_ID, false, KOR_FLASH_IMAGE_BAD, KOR_SUCCESS},
        RecoveryFieldCase{"ModuleSizeField", 21, KOR_SELK_HDR_MODULE_SIZE, false, KOR_FLASH_IMAGE_BAD, KOR_SUCCESS},
        RecoveryFieldCase{"KeyBlock", 21, KOR_SELK_HDR_KEY + 7, false, KOR_FLASH_IMAGE_BAD, KOR_SUCCESS},
        RecoveryFieldCase{"DeviceId", 21, KOR_SELK_HDR_DEVICE_ID, false, KOR_FLASH_IMAGE_BAD, KOR_FLASH_IMAGE_BAD},
        RecoveryFieldCase{"DeviceIdHighByte", 21, KOR_SELK_HDR_DEVICE_ID + 1, false, KOR_FLASH_IMAGE_BAD,
                          KOR_FLASH_IMAGE_BAD},
        RecoveryFieldCase{"OptionRomDeviceIdAtItsEnd", 7, KOR_SELK_HDR_DEVICE_ID, true, KOR_FLASH_IMAGE_BAD,
                          KOR_FLASH_IMAGE_BAD},
        RecoveryFieldCase{"OptionRomKeyAtItsEnd", 7, KOR_SELK_HDR_KEY, true, KOR_FLASH_IMAGE_BAD, KOR_SUCCESS}),
    [](const auto& info) { return std::string(info.param.name); });

// The minimal security revisions live in the shadow RAM, which a damaged EMP image leaves
// whole: an image below a raised minimum is refused in a recovery mode too, one at it is taken.
TEST_F(SelkRecoveryCheck, RaisedMinimumStillRefusesAnOlderModule) {
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(true));
    ASSERT_EQ(KorUpdateMinimalSecurityRevision(handle_, 0x200086), KOR_SUCCESS);
    ASSERT_EQ(ViewWord(0x66), 1u) << "module 21's minimum";
    std::vector<uint8_t> module = DeviceModule(21);
    SetFault("fw_recovery", kEmpImageNotWhole);
    Put32(module, KOR_SELK_HDR_SREV, 0);
    EXPECT_EQ(Validate(21, KOR_SELK_VALIDATE_SREV, module), KOR_LOWER_SECURITY_REVISION);
    Put32(module, KOR_SELK_HDR_SREV, 1);
    EXPECT_EQ(Validate(21, KOR_SELK_VALIDATE_SREV, module), KOR_SUCCESS);
    // The revision of the module on flash does not count: a damaged one cannot refuse.
    const uint32_t deviceField = DeviceHeader(21) + KOR_SELK_HDR_SREV;
    const uint32_t high = 0x7FFFFFFF;
    ASSERT_TRUE(Model().flash().replace(deviceField, &high, 4));
    EXPECT_EQ(Validate(21, KOR_SELK_VALIDATE_SREV, module), KOR_SUCCESS);
    // The minimum is both its words: a high word of 1 is a minimum of 0x10000.
    Model().ram().state().shadowRam[0x66] = 0;
    Model().ram().state().shadowRam[0x67] = 1;
    Put32(module, KOR_SELK_HDR_SREV, 0xFFFF);
    EXPECT_EQ(Validate(21, KOR_SELK_VALIDATE_SREV, module), KOR_LOWER_SECURITY_REVISION);
    Put32(module, KOR_SELK_HDR_SREV, 0x10000);
    EXPECT_EQ(Validate(21, KOR_SELK_VALIDATE_SREV, module), KOR_SUCCESS);
}

// The device's own EMP header is damaged (its module size no longer fits): the factory image
// that repairs it is refused while the firmware runs normally, and written whole in a recovery
// mode, after which the device's header is the image's again.
TEST_F(SelkRecoveryCheck, DamagedHeaderOnTheDeviceDoesNotRefuseTheRepair) {
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(true));
    sk::FactorySpec spec = Engine().deviceSpec();
    spec.etrack = 0x8000B000;
    std::vector<uint8_t> image = sk::buildFactoryImage(spec);
    const uint32_t field = DeviceHeader(21) + KOR_SELK_HDR_MODULE_SIZE;
    uint32_t size = 0;
    ASSERT_TRUE(Model().flash().read(field, &size, 4));
    const uint32_t spoiled = ~size;
    ASSERT_TRUE(Model().flash().replace(field, &spoiled, 4));

    const uint32_t steps = Engine().flashSteps();
    EXPECT_EQ(KorWriteSharedFlashImageEx(handle_, image.data(), (uint32_t)image.size(), kLeaveAllToTheImage, nullptr),
              KOR_FLASH_IMAGE_BAD);
    EXPECT_EQ(Engine().flashSteps(), steps) << "nothing written in the normal mode";

    SetFault("fw_recovery", kEmpImageNotWhole);
    EXPECT_EQ(KorWriteSharedFlashImageEx(handle_, image.data(), (uint32_t)image.size(), kLeaveAllToTheImage, nullptr),
              KOR_SUCCESS);
    SetFault("fw_recovery", 0);
    uint32_t written = 0;
    ASSERT_TRUE(Model().flash().read(DeviceHeader(21) + KOR_SELK_HDR_MODULE_SIZE, &written, 4));
    EXPECT_EQ(written, size) << "the header is whole again";
}

}  // namespace
}  // namespace selktest
