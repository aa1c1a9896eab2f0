// The feature-configuration area of the 40-gigabit NVM, from the device (both modes) and from
// an image, and its write into an image; and the firmware's element commands: an odd length
// word reads whole records only, a missing area is 0xC86A0005, an area past the shadow RAM or
// the image 0xC86A2010, too small a buffer 0xC86A0002, too many records for the image's area 1.
#include <gtest/gtest.h>

#include <vector>

#include "test_selk_nvm_device_fixture.h"

namespace {

using namespace selktest;

constexpr uint32_t kArea = 0x7800;

class SelkNvmFeatures : public SelkNvmDevice {
protected:
    void SetUp() override {
        SelkNvmDevice::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenDevice());
    }
    void SetArea(uint16_t pointer, uint16_t length) {
        Sr()[SELK_SR_FEATURE_CONFIG_PTR] = pointer;
        Sr()[kArea] = length;
        for (uint32_t i = 1; i <= 8; ++i) {
            Sr()[kArea + i] = (uint16_t)(0x1100 * i + i);
        }
    }
};

TEST_P(SelkNvmFeatures, AreaFromTheDevice) {
    struct Case {
        const char* name;
        uint16_t pointer, length;
        uint32_t room;  // records the caller has room for
        KOR_STATUS status;
        uint32_t count;
    };
    const Case cases[] = {
        {"four words", kArea, 4, 2, KOR_SUCCESS, 2},
        {"an odd length reads whole records only", kArea, 5, 2, KOR_SUCCESS, 2},
        {"too little room", kArea, 6, 2, KOR_NOT_ENOUGH_SPACE, 2},
        {"sector pointer", 0x800F, 4, 2, KOR_SUCCESS, 2},  // 0xF << 11 = 0x7800
        {"no area (0x7FFF)", 0x7FFF, 4, 2, KOR_SELK_NO_NVM_AREA, 0},
        {"no area (0xFFFF)", 0xFFFF, 4, 2, KOR_SELK_NO_NVM_AREA, 0},
        {"past the shadow RAM", kArea, 0x900, 0x500, KOR_FLASH_IMAGE_BAD, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetArea(c.pointer, c.length);
        uint32_t count = 0;
        ASSERT_EQ(_KorSelkReadFeatureConfig(handle_, nullptr, &count),
                  c.status == KOR_NOT_ENOUGH_SPACE ? KOR_SUCCESS : c.status);
        // Room for exactly `room` records, and a guard behind it that must stay untouched.
        std::vector<uint8_t> records(c.room * KOR_SELK_FEATURE_RECORD_SIZE + 8, 0xEE);
        count = c.room;
        EXPECT_EQ(_KorSelkReadFeatureConfig(handle_, records.data(), &count), c.status);
        if (c.status == KOR_SUCCESS) {
            EXPECT_EQ(count, c.count);
            // Each word high byte first: record 0 is words 1 and 2 of the area.
            EXPECT_EQ(records[0], 0x11);
            EXPECT_EQ(records[1], 0x01);
            EXPECT_EQ(records[2], 0x22);
            EXPECT_EQ(records[3], 0x02);
            EXPECT_EQ(records[7], 0x04);
        }
        for (size_t i = c.room * KOR_SELK_FEATURE_RECORD_SIZE; i < records.size(); ++i) {
            ASSERT_EQ(records[i], 0xEE) << "written past the records at " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothModes, SelkNvmFeatures, ::testing::Bool(), ModeName);

// The same area in an image, and written into one.
class SelkNvmFeatureImage : public SelkNvmDevice {
protected:
    void SetUp() override {
        SelkNvmDevice::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenDevice());
        image_.assign(0x100, 0);
        image_[SELK_SR_FEATURE_CONFIG_PTR] = 0x80;
        image_[0x80] = 4;
        for (uint32_t i = 1; i <= 4; ++i) {
            image_[0x80 + i] = (uint16_t)(0xA0A0 + i);
        }
    }
    std::vector<uint16_t> image_;
};

TEST_P(SelkNvmFeatureImage, ReadFromAndWriteToAnImage) {
    uint32_t count = 0;
    ASSERT_EQ(_KorSelkReadFeatureConfigFromBuffer(handle_, image_.data(), (uint32_t)image_.size(), nullptr, &count),
              KOR_SUCCESS);
    EXPECT_EQ(count, 2u);
    uint8_t records[3 * KOR_SELK_FEATURE_RECORD_SIZE] = {};
    count = 1;
    EXPECT_EQ(_KorSelkReadFeatureConfigFromBuffer(handle_, image_.data(), (uint32_t)image_.size(), records, &count),
              KOR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(count, 2u);
    // An image that ends inside record 1: one record copied, 0xC86A2010.
    count = 3;
    EXPECT_EQ(_KorSelkReadFeatureConfigFromBuffer(handle_, image_.data(), 0x84, records, &count), KOR_FLASH_IMAGE_BAD);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(records[0], 0xA0);
    EXPECT_EQ(records[1], 0xA1);
    // The area's pointer past the image.
    image_[SELK_SR_FEATURE_CONFIG_PTR] = 0x200;
    EXPECT_EQ(_KorSelkReadFeatureConfigFromBuffer(handle_, image_.data(), (uint32_t)image_.size(), records, &count),
              KOR_FLASH_IMAGE_BAD);
    image_[SELK_SR_FEATURE_CONFIG_PTR] = 0x80;

    // Three records into an area of two: 1, and nothing changes.
    const uint8_t three[12] = {0x12, 0x34, 0x56, 0x78, 1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<uint16_t> before = image_;
    EXPECT_EQ(_KorSelkWriteFeatureConfigToBuffer(handle_, image_.data(), (uint32_t)image_.size(), three, 3),
              KOR_INVALID_PARAMETER);
    EXPECT_EQ(image_, before);
    // One record: the length word becomes 2, the words high byte first.
    ASSERT_EQ(_KorSelkWriteFeatureConfigToBuffer(handle_, image_.data(), (uint32_t)image_.size(), three, 1),
              KOR_SUCCESS);
    EXPECT_EQ(image_[0x80], 2);
    EXPECT_EQ(image_[0x81], 0x1234);
    EXPECT_EQ(image_[0x82], 0x5678);
    EXPECT_EQ(image_[0x83], before[0x83]);
}

INSTANTIATE_TEST_SUITE_P(BothModes, SelkNvmFeatureImage, ::testing::Bool(), ModeName);

// The firmware's element commands on a part that keeps feature records and immediate fields
// (MAC type 0x50003): field id 0 takes the first element, another id that element.
class SelkNvmElements : public SelkNvmDevice {
protected:
    void SetUp() override {
        SelkNvmDevice::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenDevice({SelkFunction(kBus, 0, 0x374C)}));
    }
};

TEST_P(SelkNvmElements, FirstAndNamedElements) {
    uint8_t data[4] = {};
    uint32_t count = 0;
    ASSERT_EQ(KorReadNvmFeatureConfig(handle_, 0, data, sizeof(data), &count), KOR_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(data[0], 0x01);  // the first record, id 1 (records travel little-endian)
    ASSERT_EQ(KorReadNvmFeatureConfig(handle_, 7, data, sizeof(data), &count), KOR_SUCCESS);
    EXPECT_EQ(data[0], 0x07);
    EXPECT_EQ(data[3], 0x01);  // value 0x0100
    EXPECT_EQ(KorReadNvmFeatureConfig(handle_, 0x1234, data, sizeof(data), &count), KOR_SELK_FW_COMMAND_FAILED);
    uint8_t field[6] = {};
    ASSERT_EQ(KorReadNvmImmediateFields(handle_, 0, field, sizeof(field), &count), KOR_SUCCESS);
    EXPECT_EQ(count, 1u);
}

INSTANTIATE_TEST_SUITE_P(BothModes, SelkNvmElements, ::testing::Bool(), ModeName);

}  // namespace
