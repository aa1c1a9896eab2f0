// Checks around a 40-gigabit update on the simulated adapter: a signed module of an image must
// match the device's module header field by field and carry no lower security revision (the
// minimal revision in the shadow RAM once the firmware keeps one); the minimal revisions are
// raised only for all of the family's modules at once; the security-check query gives back
// exactly the flash ownership its caller held; the flash verification names the module that
// differs from the image.
#include <ostream>
#include <vector>

#include "kor_flash_verify.h"
#include "test_selk_write_fixture.h"

namespace selktest {
namespace {

constexpr uint32_t kAllFields = KOR_SELK_VALIDATE_SREV | KOR_SELK_VALIDATE_LAD_ID | KOR_SELK_VALIDATE_SIZE |
                                KOR_SELK_VALIDATE_DEVICE_ID | KOR_SELK_VALIDATE_KEY;

class SelkWriteValidation : public SelkWriteHost {
protected:
    std::vector<uint8_t> DeviceModule(uint32_t module) {
        uint32_t size = 0;
        EXPECT_EQ(KorGetFlashModuleSize(handle_, module, &size), KOR_SUCCESS);
        std::vector<uint8_t> bytes(size);
        EXPECT_EQ(KorReadFlashModule(handle_, module, 0, bytes.data(), size), KOR_SUCCESS);
        return bytes;
    }
    static void Put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b[at + i] = (uint8_t)(v >> (8 * i));
        }
    }
};

struct FieldCase {
    const char* name;
    uint32_t module;
    uint32_t flags;
    int32_t changeAt;  // header-relative byte changed in the image's module; -1 none
    bool fromEnd;      // the header is the module's last 660 bytes (false: at its start)
    KOR_STATUS expected;
};
// Test names print the case's name, not its bytes.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class SelkWriteFields : public SelkWriteValidation, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(SelkWriteFields, HeaderFieldsOfTheDevicesModule) {
    const FieldCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(true));
    std::vector<uint8_t> module = DeviceModule(c.module);
    ASSERT_GE(module.size(), KOR_SELK_SIGNED_HEADER_SIZE);
    if (c.changeAt >= 0) {
        const uint32_t header = c.fromEnd ? (uint32_t)module.size() - KOR_SELK_SIGNED_HEADER_SIZE : 0;
        module[header + (uint32_t)c.changeAt] ^= 0x40;
    }
    EXPECT_EQ(KorValidateModuleForUpdate(handle_, c.module, c.flags, module.data(), (uint32_t)module.size()),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelkWriteFields,
    ::testing::Values(
        FieldCase{"SameModule", 21, kAllFields, -1, false, KOR_SUCCESS},
        FieldCase{"LadModuleId", 21, KOR_SELK_VALIDATE_LAD_ID, KOR_SELK_HDR_LAD_ID, false, KOR_FLASH_IMAGE_BAD},
        FieldCase{"ModuleSizeField", 21, KOR_SELK_VALIDATE_SIZE, KOR_SELK_HDR_MODULE_SIZE, false, KOR_FLASH_IMAGE_BAD},
        FieldCase{"DeviceId", 21, KOR_SELK_VALIDATE_DEVICE_ID, KOR_SELK_HDR_DEVICE_ID, false, KOR_FLASH_IMAGE_BAD},
        FieldCase{"KeyBlock", 21, KOR_SELK_VALIDATE_KEY, KOR_SELK_HDR_KEY + 200, false, KOR_FLASH_IMAGE_BAD},
        FieldCase{"UnaskedFieldIsNotCompared", 21, KOR_SELK_VALIDATE_LAD_ID, KOR_SELK_HDR_KEY, false, KOR_SUCCESS},
        // Every other signed module carries its header in its last 660 bytes.
        FieldCase{"OptionRomHeaderAtItsEnd", 7, KOR_SELK_VALIDATE_DEVICE_ID, KOR_SELK_HDR_DEVICE_ID, true,
                  KOR_FLASH_IMAGE_BAD},
        FieldCase{"OptionRomStartIsNotItsHeader", 7, kAllFields, KOR_SELK_HDR_DEVICE_ID, false, KOR_SUCCESS}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelkWriteValidation, ModuleOfAnotherSizeIsRefusedBeforeAnyRead) {
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(true));
    std::vector<uint8_t> module = DeviceModule(21);
    EXPECT_EQ(KorValidateModuleForUpdate(handle_, 21, kAllFields, module.data(), (uint32_t)module.size() - 1),
              KOR_FLASH_IMAGE_BAD);
    // Too short to hold a header at all.
    EXPECT_EQ(KorValidateModuleForUpdate(handle_, 21, kAllFields, module.data(), 100), KOR_FLASH_IMAGE_BAD);
    EXPECT_EQ(KorValidateModuleForUpdate(handle_, 4, kAllFields, module.data(), (uint32_t)module.size()),
              KOR_INVALID_PARAMETER);
}

// A module written in place whose write was cut before its header (the flat layout's option
// ROM) reads erased there: the image is checked against what survives (the function's device
// id, the minimal revision) instead of refused for every field of the missing header.
TEST_F(SelkWriteValidation, ErasedRunningHeaderChecksWhatSurvives) {
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(true));
    const std::vector<uint8_t> image = DeviceModule(7);
    const uint32_t start = ModuleStart(0x05);
    const uint32_t headerSector = start + ((uint32_t)image.size() - KOR_SELK_SIGNED_HEADER_SIZE) / 4096 * 4096;
    ASSERT_TRUE(Model().flash().erase(headerSector, start + (uint32_t)image.size() - headerSector));
    EXPECT_EQ(KorValidateModuleForUpdate(handle_, 7, kAllFields, image.data(), (uint32_t)image.size()), KOR_SUCCESS);
    const uint32_t header = (uint32_t)image.size() - KOR_SELK_SIGNED_HEADER_SIZE;
    std::vector<uint8_t> otherDevice = image;
    otherDevice[header + KOR_SELK_HDR_DEVICE_ID] ^= 0x40;
    EXPECT_EQ(KorValidateModuleForUpdate(handle_, 7, kAllFields, otherDevice.data(), (uint32_t)otherDevice.size()),
              KOR_FLASH_IMAGE_BAD);
    std::vector<uint8_t> older = image;
    Put32(older, header + KOR_SELK_HDR_SREV, 0);  // below the factory minimum of 1
    EXPECT_EQ(KorValidateModuleForUpdate(handle_, 7, kAllFields, older.data(), (uint32_t)older.size()),
              KOR_LOWER_SECURITY_REVISION);
}

// Before the firmware keeps minimal revisions (API 1.9) the module's own revision counts; with
// opt-in the shadow RAM's minimum does, and raising it makes an older image fail.
TEST_F(SelkWriteValidation, SecurityRevisionAgainstTheModuleOrTheMinimum) {
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(true, {{"api_version", 0x010900}}));
    EXPECT_FALSE(KorIsOptInSupported(handle_));
    std::vector<uint8_t> older = DeviceModule(21);
    Put32(older, KOR_SELK_HDR_SREV, 0);  // the factory modules carry revision 1
    EXPECT_EQ(KorValidateModuleForUpdate(handle_, 21, KOR_SELK_VALIDATE_SREV, older.data(), (uint32_t)older.size()),
              KOR_LOWER_SECURITY_REVISION);
}

// With opt-in the shadow RAM's minimum counts, not the running module's revision: the factory
// minimum (each module's revision, 1) refuses revision 0; after a module of revision 2 was
// written a module of revision 1 still passes, until the minimum is raised to the running one.
TEST_F(SelkWriteValidation, RaisedMinimumRefusesAnOlderImage) {
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(true));
    ASSERT_TRUE(KorIsOptInSupported(handle_));
    EXPECT_EQ(ViewWord(0x66), 1u);
    std::vector<uint8_t> module = DeviceModule(21);
    auto validate = [&](uint32_t revision) {
        Put32(module, KOR_SELK_HDR_SREV, revision);
        return KorValidateModuleForUpdate(handle_, 21, KOR_SELK_VALIDATE_SREV, module.data(), (uint32_t)module.size());
    };
    EXPECT_EQ(validate(0), KOR_LOWER_SECURITY_REVISION);
    EXPECT_EQ(validate(1), KOR_SUCCESS);

    Put32(module, KOR_SELK_HDR_SREV, 2);
    ASSERT_EQ(KorUpdateFlashModule(handle_, 21, module.data(), (uint32_t)module.size()), KOR_SUCCESS);
    EXPECT_EQ(ViewWord(0x66), 1u) << "the write moved the minimum";
    EXPECT_EQ(validate(1), KOR_SUCCESS) << "the running module's revision counted";
    ASSERT_EQ(KorUpdateMinimalSecurityRevision(handle_, 0x200086), KOR_SUCCESS);
    EXPECT_EQ(ViewWord(0x66), 2u) << "module 21's minimum raised to its running revision";
    EXPECT_EQ(validate(1), KOR_LOWER_SECURITY_REVISION);
    EXPECT_EQ(validate(2), KOR_SUCCESS);
    EXPECT_EQ(KorValidateEepromChecksum(handle_), KOR_SUCCESS);
}

struct MaskCase {
    const char* name;
    uint16_t deviceId;
    uint64_t mask;
    KOR_STATUS expected;
};
// Test names print the case's name, not its bytes.
void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

class SelkWriteRevisionMask : public SelkWriteValidation, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(SelkWriteRevisionMask, OnlyAllOfTheFamilysModulesAtOnce) {
    const MaskCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(true, {}, c.deviceId));
    EXPECT_EQ(KorUpdateMinimalSecurityRevision(handle_, c.mask), c.expected);
    EXPECT_EQ(Adapter(handle_)->FlashInfo.WriteOwnershipHeld, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SelkWriteRevisionMask,
                         ::testing::Values(MaskCase{"Selk", 0x1572, 0x200086, KOR_SUCCESS},
                                           MaskCase{"SelkSubset", 0x1572, 0x86, KOR_NOT_IMPLEMENTED},
                                           MaskCase{"SelkForeignBit", 0x1572, 0x200087, KOR_INVALID_PARAMETER},
                                           MaskCase{"Sqd", 0x37D0, 0x2F0180, KOR_SUCCESS},
                                           MaskCase{"SqdGivenSelksMask", 0x37D0, 0x200086, KOR_INVALID_PARAMETER}),
                         [](const auto& info) { return std::string(info.param.name); });

struct OptInCase {
    const char* name;
    uint16_t deviceId;
    int64_t api;
    bool supported;
};
// Test names print the case's name, not its bytes.
void PrintTo(const OptInCase& c, std::ostream* os) { *os << c.name; }

class SelkWriteOptIn : public SelkWriteValidation, public ::testing::WithParamInterface<OptInCase> {};

TEST_P(SelkWriteOptIn, ByMacTypeAndApi) {
    const OptInCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(true, {{"api_version", c.api}}, c.deviceId));
    EXPECT_EQ(KorIsOptInSupported(handle_), c.supported);
}

INSTANTIATE_TEST_SUITE_P(Cases, SelkWriteOptIn,
                         ::testing::Values(OptInCase{"Selk1_9", 0x1572, 0x010900, false},
                                           OptInCase{"Selk1_10", 0x1572, 0x010A00, true},
                                           OptInCase{"Sqd1_10", 0x37D0, 0x010A00, false},
                                           OptInCase{"Sqd1_11", 0x37D0, 0x010B00, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The query rediscovers the capabilities with the NVM let go, and gives back what it found.
TEST_F(SelkWriteValidation, SecurityCheckQueryGivesBackTheCallersOwnership) {
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(true));
    KorAdapter* adapter = Adapter(handle_);
    bool disabled = true;
    ASSERT_EQ(KorIsSecurityCheckDisabled(handle_, &disabled), KOR_SUCCESS);
    EXPECT_FALSE(disabled);
    EXPECT_EQ(adapter->FlashInfo.WriteOwnershipHeld, 0) << "took ownership the caller did not hold";
    EXPECT_EQ(adapter->FlashInfo.ReadOwnershipHeld, 0);
    for (uint32_t access : {KOR_FLASH_ACCESS_READ, KOR_FLASH_ACCESS_WRITE}) {
        ASSERT_EQ(KorAcquireFlashOwnership(handle_, access), KOR_SUCCESS);
        ASSERT_EQ(KorIsSecurityCheckDisabled(handle_, &disabled), KOR_SUCCESS);
        EXPECT_EQ(adapter->FlashInfo.WriteOwnershipHeld, access == KOR_FLASH_ACCESS_WRITE ? 1 : 0);
        EXPECT_EQ(adapter->FlashInfo.ReadOwnershipHeld, access == KOR_FLASH_ACCESS_READ ? 1 : 0);
        ASSERT_EQ(KorReleaseFlashOwnership(handle_), KOR_SUCCESS);
    }
    EXPECT_EQ(_KorSelkIsSecurityCheckDisabled(handle_, nullptr), KOR_INVALID_PARAMETER);
}

class SelkWriteVerify : public SelkWriteValidation, public ::testing::WithParamInterface<bool> {};

// The device's own flash verifies; a byte changed in one module names that module.
TEST_P(SelkWriteVerify, FlashAgainstTheImage) {
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(GetParam()));
    std::vector<uint8_t> image = WholeFlash();
    uint32_t failing = 0xFFFF;
    uint32_t detail = 0;
    EXPECT_EQ(KorVerifyNvm(handle_, image.data(), (uint32_t)image.size(), &failing, &detail, nullptr), KOR_SUCCESS);
    image[ModuleStart(0x09) + 0x123] ^= 0x01;  // module 3
    EXPECT_NE(KorVerifyNvm(handle_, image.data(), (uint32_t)image.size(), &failing, &detail, nullptr), KOR_SUCCESS);
    EXPECT_EQ(failing, 3u);
}

// The factory image as the image maker writes it for this function (shorter than the chip)
// verifies against the device; one module byte changed, at the same ETrack id, does not.
TEST_P(SelkWriteVerify, FactoryImageOfTheImageMaker) {
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(GetParam()));
    std::vector<uint8_t> image = hostsim::selk::buildFactoryImage(Engine().deviceSpec());
    ASSERT_LT(image.size(), Model().flash().size());
    uint32_t failing = 0xFFFF;
    uint32_t detail = 0;
    EXPECT_EQ(KorVerifyNvm(handle_, image.data(), (uint32_t)image.size(), &failing, &detail, nullptr), KOR_SUCCESS);
    image[ModuleStart(0x0B) + 0x400] ^= 0x01;  // module 21
    EXPECT_NE(KorVerifyNvm(handle_, image.data(), (uint32_t)image.size(), &failing, &detail, nullptr), KOR_SUCCESS);
    EXPECT_EQ(failing, 21u);
}

INSTANTIATE_TEST_SUITE_P(Modes, SelkWriteVerify, ::testing::Bool(), WriteModeName);

}  // namespace
}  // namespace selktest
