// The single NVM version of the discovery report: read from the adapter and from an image
// behind pointer word 0x1B, refused for the MAC types that keep none, and its printed form.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "images/vem_images.h"
#include "kor_adapter.h"
#include "kor_os.h"
#include "oem/vem_oem.h"
#include "parvox_mac_types.h"
#include "test_generic_adapter_fixture.h"

namespace {

using generictest::adapter;

constexpr uint32_t kWords = 0x100;
constexpr uint16_t kBlock = 0x60;

class SingleNvmVersion : public generictest::GenericAdapterTest {
protected:
    void SetUp() override {
        GenericAdapterTest::SetUp();
        adapter().eeprom.assign(kWords, 0);
        adapter().eepromFlashSizes = {0x100};
    }
    // Pointer word 0x1B at the block, the version's halves at block + 2 and + 3.
    static void Place(std::vector<uint16_t>& words, uint16_t pointer, uint32_t version) {
        words[VEM_SINGLE_NVM_VERSION_POINTER_WORD] = pointer;
        if (pointer < kWords - 3) {
            words[pointer + 2] = (uint16_t)(version >> 16);
            words[pointer + 3] = (uint16_t)version;
        }
    }
    // An image handle over the words.
    void Image(const std::vector<uint16_t>& words) {
        // The handle owns the buffer and gives it back through the library's allocator.
        uint8_t* bytes = (uint8_t*)KOR_ALLOCATE((uint32_t)words.size() * 2);
        ASSERT_NE(bytes, nullptr);
        memcpy(bytes, words.data(), words.size() * 2);
        ASSERT_EQ(_VemInitializeImageHandle(device(), VEM_IMAGE_EEPROM, bytes, (uint32_t)words.size() * 2, &image_),
                  0u);
    }
    void TearDown() override {
        _VemReleaseImageHandle(&image_);
        GenericAdapterTest::TearDown();
    }
    VEM_IMAGE_HANDLE image_ = {};
};

TEST_F(SingleNvmVersion, ReadFromTheAdapterAndFromTheImageOfTypesThatKeepOne) {
    struct Case {
        const char* Name;
        KOR_MAC_TYPE MacType;
        uint16_t Pointer;
        VEM_STATUS Device;
        VEM_STATUS Image;
    };
    const Case cases[] = {
        {"tqe keeps one", KOR_MAC_TYPE_PARVOX_TQE, kBlock, 0, 0},
        {"tqf_a keeps one", KOR_MAC_TYPE_PARVOX_TQF_A, kBlock, 0, 0},
        {"tqb keeps none", KOR_MAC_TYPE_PARVOX_TQB, kBlock, VEM_STATUS_NOT_AVAILABLE, VEM_STATUS_NOT_AVAILABLE},
        {"no block behind the pointer", KOR_MAC_TYPE_PARVOX_TQE, 0xFFFF, 8, 110},
    };
    ASSERT_NO_FATAL_FAILURE(Open());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The open adapter takes each case's MAC type; its words are read as they stand.
        _KorGetAdapterFromHandle(handle())->MacType = c.MacType;
        Place(adapter().eeprom, c.Pointer, 0x20050013);
        std::vector<uint16_t> image(kWords, 0);
        Place(image, c.Pointer, 0x01020099);
        ASSERT_NO_FATAL_FAILURE(Image(image));
        uint32_t version = 0xAAAA;
        EXPECT_EQ(_VemReadProductVersionFromDevice(handle(), &version), c.Device);
        EXPECT_EQ(version, c.Device == 0 ? 0x20050013u : 0xAAAAu);
        version = 0xAAAA;
        EXPECT_EQ(_VemReadProductVersionFromBuffer(handle(), &image_, &version), c.Image);
        EXPECT_EQ(version, c.Image == 0 ? 0x01020099u : 0xAAAAu);
        _VemReleaseImageHandle(&image_);
    }
}

TEST_F(SingleNvmVersion, PrintedFormReadsTheNibblesAsDecimalDigits) {
    struct Case {
        uint32_t Version, Major, Minor, Build;
    };
    const Case cases[] = {{0x20050013, 20, 5, 13}, {0x01020099, 1, 2, 99}, {0x12345678, 12, 34, 13838}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        uint32_t major = 0, minor = 0, build = 0;
        _VemSingleNvmVersionParts(c.Version, &major, &minor, &build);
        EXPECT_EQ(major, c.Major) << std::hex << c.Version;
        EXPECT_EQ(minor, c.Minor) << std::hex << c.Version;
        EXPECT_EQ(build, c.Build) << std::hex << c.Version;
    }
}

}  // namespace
