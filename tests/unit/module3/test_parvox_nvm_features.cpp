// The NVM feature configuration list: reading it from the device and from an image, and the
// preservation of the device's values in a new image.
#include <gtest/gtest.h>

#include "private/parvox_nvm_features.h"
#include "test_parvox_reg_eeprom_fixture.h"

namespace {

using parvoxregtest::BlankEeprom;
using parvoxregtest::Memory;

constexpr uint32_t kFeatureWords = 0x2000;

// A list at `start` of (id, value) pairs behind a length word of 2 x pairs.
void PutList(std::vector<uint16_t>& w, uint16_t pointer, uint32_t start,
             const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
    w[0x49] = pointer;
    w[start] = (uint16_t)(2 * pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        w[start + 1 + 2 * i] = pairs[i].first;
        w[start + 2 + 2 * i] = pairs[i].second;
    }
}

class NvmFeatureConfig : public parvoxregtest::RegisterEeprom {};

// A pointer with bit 15 counts in 4 KB units: 0x8002 is word 0x1000. An id 0xFFFF ends the
// list before its length says.
TEST_F(NvmFeatureConfig, DeviceListInSectorUnitsEndsAtTheMarker) {
    std::vector<uint16_t> w = BlankEeprom(kFeatureWords);
    PutList(w, 0x8002, 0x1000, {{0x0101, 0x1111}, {0x0202, 0x2222}, {0xFFFF, 0}, {0x0404, 0x4444}});
    w[0x3F] = hostsim::parvox::eepromChecksum([&](uint32_t i) { return w[i]; }, kFeatureWords);
    ASSERT_NO_FATAL_FAILURE(OpenWith(w));
    uint32_t count = 0;
    EXPECT_EQ(_KorParvoxReadNvmConfig(handle_, nullptr, &count), KOR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(count, 4u);
    uint8_t entries[16] = {};
    ASSERT_EQ(_KorParvoxReadNvmConfig(handle_, entries, &count), KOR_SUCCESS);
    EXPECT_EQ(count, 2u);
    const uint8_t expected[8] = {0x01, 0x01, 0x11, 0x11, 0x02, 0x02, 0x22, 0x22};
    EXPECT_EQ(memcmp(entries, expected, sizeof(expected)), 0);
}

// The device's values go to the first image entry of each id; the image decides which ids
// exist and keeps its value where the device has none.
TEST_F(NvmFeatureConfig, PreservationCopiesDeviceValuesIntoTheImage) {
    std::vector<uint16_t> w = BlankEeprom(kFeatureWords);
    PutList(w, 0x0400, 0x400, {{0x0001, 0xAAAA}, {0x0002, 0xBBBB}, {0x0009, 0x9999}});
    w[0x3F] = hostsim::parvox::eepromChecksum([&](uint32_t i) { return w[i]; }, kFeatureWords);
    ASSERT_NO_FATAL_FAILURE(OpenWith(w));
    const int64_t allocations = OutstandingAllocations();
    std::vector<uint16_t> image(0x600, 0xFFFF);
    PutList(image, 0x0500, 0x500, {{0x0002, 0x0000}, {0x0001, 0x0000}, {0x0001, 0x0000}, {0x0003, 0x3333}});
    ASSERT_EQ(_KorParvoxPreserveFeatureConfig(handle_, image.data(), (uint32_t)image.size()), KOR_SUCCESS);
    EXPECT_EQ(image[0x502], 0xBBBB);
    EXPECT_EQ(image[0x504], 0xAAAA);
    EXPECT_EQ(image[0x506], 0x0000);  // the second entry of id 1 keeps the image's value
    EXPECT_EQ(image[0x508], 0x3333);
    EXPECT_EQ(OutstandingAllocations(), allocations);  // every buffer freed
}

TEST_F(NvmFeatureConfig, MissingAndBrokenLists) {
    std::vector<uint16_t> w = BlankEeprom(kFeatureWords);
    w[0x49] = 0x7FFF;
    w[0x3F] = hostsim::parvox::eepromChecksum([&](uint32_t i) { return w[i]; }, kFeatureWords);
    ASSERT_NO_FATAL_FAILURE(OpenWith(w));
    std::vector<uint16_t> image(0x600, 0xFFFF);
    PutList(image, 0x0500, 0x500, {{0x0001, 0x1234}});
    const std::vector<uint16_t> before = image;
    EXPECT_EQ(_KorParvoxPreserveFeatureConfig(handle_, image.data(), (uint32_t)image.size()), KOR_FEATURE_NOT_ENABLED);
    EXPECT_EQ(image, before);

    uint32_t count = 8;
    uint8_t entries[32] = {};
    struct Case {
        uint16_t pointer;
        uint16_t length;
        uint32_t words;
        KOR_STATUS expected;
    };
    for (const Case c :
         {Case{0x0800, 2, 0x600, KOR_FLASH_IMAGE_BAD}, Case{0x0500, 1, 0x600, KOR_FEATURE_NOT_ENABLED},
          Case{0x0500, 0x400, 0x600, KOR_FLASH_IMAGE_BAD}, Case{0xFFFF, 2, 0x600, KOR_FEATURE_NOT_ENABLED}}) {
        std::vector<uint16_t> bad = before;
        bad[0x49] = c.pointer;
        bad[0x500] = c.length;
        count = 0x400;
        EXPECT_EQ(_KorParvoxReadNvmConfigFromBuffer(handle_, bad.data(), c.words, entries, &count), c.expected)
            << std::hex << c.pointer << " " << c.length;
    }
}

}  // namespace

namespace {

// The configuration write hands the firmware its type, length and data behind a length field
// that covers them; a refusal of the firmware is a failed write.
class NvmConfigurationWrite : public parvoxitest::ParvoxHost {};

TEST_F(NvmConfigurationWrite, SendsTypeLengthAndData) {
    ASSERT_NO_FATAL_FAILURE(Start({parvoxitest::ParvoxFunction(parvoxitest::kTqe)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(parvoxitest::kNvmFlags, &handle), KOR_SUCCESS);
    uint8_t data[300];
    for (uint32_t i = 0; i < sizeof(data); ++i) {
        data[i] = (uint8_t)(i * 7 + 1);
    }
    auto byteAt = [&](uint32_t at) { return (uint8_t)(DeviceRegister(0x15800 + (at & ~3u)) >> (8 * (at & 3))); };
    SetFault("hi_status", 1);
    ASSERT_EQ(_KorParvoxWriteNvmConfiguration(handle, data, sizeof(data), KOR_PARVOX_NVM_CONFIG_IMMEDIATE_FIELDS),
              KOR_SUCCESS);
    EXPECT_EQ(byteAt(0), 0x3A);
    EXPECT_EQ(byteAt(1), (sizeof(data) + 12) >> 8);  // byte 2 carries the firmware's status now
    EXPECT_EQ(byteAt(3), 0xFF);
    EXPECT_EQ(byteAt(4), KOR_PARVOX_NVM_CONFIG_IMMEDIATE_FIELDS);
    EXPECT_EQ(byteAt(8) | byteAt(9) << 8, (int)sizeof(data));
    for (uint32_t i = 0; i < sizeof(data); ++i) {
        ASSERT_EQ(byteAt(12 + i), data[i]) << i;
    }
    SetFault("hi_status", 7);
    EXPECT_EQ(_KorParvoxWriteNvmConfiguration(handle, data, 8, KOR_PARVOX_NVM_CONFIG_FEATURES), KOR_FLASH_WRITE_FAILED);
    uint8_t tooLong[1781] = {};
    EXPECT_EQ(_KorParvoxWriteNvmConfiguration(handle, tooLong, sizeof(tooLong), 0), KOR_INVALID_PARAMETER);
}

}  // namespace
