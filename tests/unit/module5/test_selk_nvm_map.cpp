// The module map of a 40-gigabit function over its device and over update images: which bank
// of an image holds the shadow RAM (bad first banks), a module located inside an image by the
// image's own pointers (second copies, pointers and sizes that leave the image), sizes read
// from an image, the map version of the device, and the support answers through the slots.
#include <gtest/gtest.h>

#include <vector>

#include "test_selk_nvm_device_fixture.h"

namespace {

using namespace selktest;

constexpr uint32_t kImageSize = 0x400000;

class SelkNvmMap : public SelkNvmDevice {
protected:
    void SetUp() override {
        SelkNvmDevice::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenDevice());
    }
    static void PutWord(std::vector<uint8_t>& image, uint32_t byte, uint16_t value) {
        image[byte] = (uint8_t)value;
        image[byte + 1] = (uint8_t)(value >> 8);
    }
};

// The shadow RAM of an image: the first bank whose control word has bits 7:6 = 01.
TEST_P(SelkNvmMap, ImageBanks) {
    struct Case {
        uint16_t bank0, bank1;
        uint32_t imageSize;
        KOR_STATUS status;
        uint32_t offset;
    };
    const Case cases[] = {
        {0x0040, 0x0040, kImageSize, KOR_SUCCESS, 0},       {0x0080, 0x0040, kImageSize, KOR_SUCCESS, 0x10000},
        {0x00C0, 0x1040, kImageSize, KOR_SUCCESS, 0x10000}, {0xFFFF, 0x0000, kImageSize, KOR_FLASH_IMAGE_BAD, 0},
        {0x0080, 0x0040, 0x10000, KOR_FLASH_IMAGE_BAD, 0},  // the image ends before bank 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bank0) + "/" + std::to_string(c.bank1));
        std::vector<uint8_t> image(c.imageSize, 0xFF);
        PutWord(image, 0, c.bank0);
        if (c.imageSize > 0x10000) {
            PutWord(image, 0x10000, c.bank1);
        }
        uint8_t* module = nullptr;
        uint32_t length = 0;
        EXPECT_EQ(KorGetModuleFromComboImage(handle_, SELK_NVM_MODULE_SHADOW_RAM, image.data(), c.imageSize, &module,
                                             &length),
                  c.status);
        if (c.status == KOR_SUCCESS) {
            EXPECT_EQ(module, image.data() + c.offset);
            EXPECT_EQ(length, SELK_NVM_BANK_SIZE);
        }
    }
}

// A module of the image through the image's pointer word: sectors or words, missing, or
// leaving the image; the RO update module is never taken from an image.
TEST_P(SelkNvmMap, ModulesInsideAnImage) {
    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashModuleSize(handle_, SELK_NVM_MODULE_EMP_GLOBAL, &size), KOR_SUCCESS);
    struct Case {
        uint16_t pointer;
        KOR_STATUS status;
        uint32_t offset;
    };
    const Case cases[] = {
        {0x8100, KOR_SUCCESS, 0x100000},  {0x4000, KOR_SUCCESS, 0x8000},      {0xFFFF, KOR_FLASH_INDEX_BAD, 0},
        {0x7FFF, KOR_FLASH_INDEX_BAD, 0}, {0x8400, KOR_INVALID_PARAMETER, 0},  // starts at the image's end
        {0x83FF, KOR_FLASH_IMAGE_BAD, 0},                                      // starts inside, ends past it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pointer);
        std::vector<uint8_t> image(kImageSize, 0xFF);
        PutWord(image, 0, 0x0040);
        PutWord(image, 0x09 * 2, c.pointer);
        uint8_t* module = nullptr;
        uint32_t length = 0;
        EXPECT_EQ(
            KorGetModuleFromComboImage(handle_, SELK_NVM_MODULE_EMP_GLOBAL, image.data(), kImageSize, &module, &length),
            c.status);
        if (c.status == KOR_SUCCESS) {
            EXPECT_EQ(module, image.data() + c.offset);
            EXPECT_EQ(length, size);
        }
    }
    std::vector<uint8_t> image(kImageSize, 0xFF);
    PutWord(image, 0, 0x0040);
    uint8_t* module = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(KorGetModuleFromComboImage(handle_, 13, image.data(), kImageSize, &module, &length),
              KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorGetModuleFromComboImage(handle_, SELK_NVM_MODULE_EMP_GLOBAL, image.data(), 0, &module, &length),
              KOR_INVALID_PARAMETER);
}

// Free-area sizes come from the image's size words (1 when the word is past the image).
TEST_P(SelkNvmMap, SizesFromAnImage) {
    std::vector<uint8_t> image(0x100, 0);
    PutWord(image, 0x41 * 2, 0x0012);
    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashModuleSizeFromBuffer(handle_, SELK_NVM_MODULE_FPA_1, image.data(), 0x100, &size), KOR_SUCCESS);
    EXPECT_EQ(size, 0x12000u);
    EXPECT_EQ(KorGetFlashModuleSizeFromBuffer(handle_, SELK_NVM_MODULE_FPA_1, image.data(), 0x80, &size),
              KOR_INVALID_PARAMETER);
    // Other modules answer the device's size.
    uint32_t device = 0;
    ASSERT_EQ(KorGetFlashModuleSize(handle_, SELK_NVM_MODULE_EMP_IMAGE, &device), KOR_SUCCESS);
    ASSERT_EQ(KorGetFlashModuleSizeFromBuffer(handle_, SELK_NVM_MODULE_EMP_IMAGE, image.data(), 0x100, &size),
              KOR_SUCCESS);
    EXPECT_EQ(size, device);
}

// The map version of the device (0xFFFF: unreadable) and the support it decides.
TEST_P(SelkNvmMap, MapVersionAndSupport) {
    uint32_t map = 0, structure = 0;
    Sr()[SELK_SR_MAP_VERSION] = 0x1090;
    Sr()[SELK_SR_STRUCTURE_VERSION] = 0xFFFF;
    ASSERT_EQ(_KorSelkGetNvmMapVersion(adapter_, &map, &structure, nullptr, 0), KOR_SUCCESS);
    EXPECT_EQ(map, 0x100090u);
    EXPECT_EQ(structure, 0u);
    EXPECT_EQ(_KorSelkGetNvmMapVersion(adapter_, nullptr, nullptr, nullptr, 0), KOR_INVALID_PARAMETER);
    Sr()[SELK_SR_MAP_VERSION] = 0xFFFF;
    EXPECT_EQ(_KorSelkGetNvmMapVersion(adapter_, &map, nullptr, nullptr, 0), KOR_FLASH_INDEX_BAD);
    // The structured 0x50001 device: the EMP image and its free areas, never module 14.
    Sr()[SELK_SR_MAP_VERSION] = 0x1090;
    EXPECT_TRUE(KorIsFlashModuleSupported(handle_, SELK_NVM_MODULE_EMP_IMAGE));
    EXPECT_TRUE(KorIsFlashModuleSupported(handle_, SELK_NVM_MODULE_FPA_1));
    EXPECT_FALSE(KorIsFlashModuleSupported(handle_, SELK_NVM_MODULE_FLAT_NVM));
    EXPECT_TRUE(KorIsFlashModuleSigned(handle_, SELK_NVM_MODULE_EMP_IMAGE));
    EXPECT_FALSE(KorIsFlashModuleSigned(handle_, SELK_NVM_MODULE_EMP_GLOBAL));
    // Word 0 with the flat bit changes nothing on MAC type 0x50001.
    Sr()[SELK_SR_CONTROL] |= SELK_SR_CONTROL_FLAT;
    EXPECT_FALSE(KorIsFlashModuleSupported(handle_, SELK_NVM_MODULE_FLAT_NVM));
    EXPECT_TRUE(KorIsFlashModuleSupported(handle_, SELK_NVM_MODULE_EMP_GLOBAL));
}

INSTANTIATE_TEST_SUITE_P(BothModes, SelkNvmMap, ::testing::Bool(), ModeName);

}  // namespace
