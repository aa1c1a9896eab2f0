// Generic flash verifications, the shared-image writer and the base-driver flash checks.
#include "kor_basedriver_flash.h"
#include "kor_flash_verify.h"
#include "test_ops_logic_fixture.h"

namespace {

using kor_ops_test::AdapterTest;
using kor_ops_test::g_device;

// A combined image made of fixed 16-byte modules: module m lives at m * 16.
constexpr uint32_t kModuleBytes = 16;
std::set<uint32_t> g_supported;
std::set<uint32_t> g_emptyModules;
std::vector<uint32_t> g_shadowWrites;
std::vector<uint8_t> g_progress;

bool Supported(KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID m) { return g_supported.count(m) != 0; }
KOR_STATUS ModuleSize(KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID, uint32_t* size) {
    *size = kModuleBytes;
    return KOR_SUCCESS;
}
KOR_STATUS FromCombo(KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID m, uint8_t* image, uint32_t size, uint8_t** data,
                     uint32_t* length) {
    if (g_emptyModules.count(m) != 0) {
        return 0xC86A2036;
    }
    if ((m + 1) * kModuleBytes > size) {
        return 0xC86A2010;
    }
    *data = image + m * kModuleBytes;
    *length = kModuleBytes;
    return KOR_SUCCESS;
}
KOR_STATUS ReadModule(KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID m, uint32_t offset, uint8_t* buffer, uint32_t size) {
    for (uint32_t i = 0; i < size; ++i) {
        buffer[i] = g_device->flash[m * kModuleBytes + offset + i];
    }
    return KOR_SUCCESS;
}
KOR_STATUS UpdateModule(KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID m, uint32_t, const uint8_t*, uint32_t) {
    g_device->updatedModules.push_back(m);
    return KOR_SUCCESS;
}
KOR_STATUS WriteShadow(KOR_ADAPTER_HANDLE, const uint16_t*, uint32_t length, uint8_t flag, uint8_t keepPointers,
                       void* current) {
    g_shadowWrites.push_back(length);
    g_shadowWrites.push_back(flag);
    g_shadowWrites.push_back(keepPointers);
    g_shadowWrites.push_back(current != nullptr ? 1 : 0);
    return KOR_SUCCESS;
}
KOR_STATUS Crcs(KOR_ADAPTER_HANDLE, void* words, uint32_t) {
    static_cast<uint16_t*>(words)[0] = 0xBEEF;  // the checksum goes back into the image
    return KOR_SUCCESS;
}
void RecordProgress(uint8_t percent) { g_progress.push_back(percent); }

class FlashVerifyTest : public AdapterTest {
protected:
    void SetUp() override {
        AdapterTest::SetUp();
        g_supported.clear();
        g_emptyModules.clear();
        g_shadowWrites.clear();
        g_progress.clear();
        adapter->Operations.IsFlashModuleSupported = Supported;
        adapter->Operations.GetFlashModuleSize = ModuleSize;
        adapter->Operations.GetModuleFromComboImage = FromCombo;
        adapter->Operations.ReadFlashModule = ReadModule;
    }
};

TEST_F(FlashVerifyTest, WholeNvmVerifySkipsModule22AndNamesTheFailingModule) {
    installFlash(30 * kModuleBytes);
    std::vector<uint8_t> image = device.flash;
    g_supported = {1, 5, 22};
    uint32_t failing = 0;
    uint32_t detail = 0;
    image[22 * kModuleBytes] ^= 0xFF;  // module 22 differs but is never looked at
    EXPECT_EQ(KorGenericVerifyNvm(handle, image.data(), (uint32_t)image.size(), &failing, &detail, RecordProgress),
              KOR_SUCCESS);
    EXPECT_EQ(g_progress, (std::vector<uint8_t>{50, 100}));

    image[5 * kModuleBytes + 3] ^= 0x01;
    EXPECT_EQ(KorGenericVerifyNvm(handle, image.data(), (uint32_t)image.size(), &failing, &detail, nullptr),
              0xC86A2010u);
    EXPECT_EQ(failing, 5u);
    EXPECT_EQ(detail, 3u);
}

TEST_F(FlashVerifyTest, AnEmptyLastModuleIsTheVerifyResult) {
    installFlash(30 * kModuleBytes);
    const std::vector<uint8_t> image = device.flash;
    g_supported = {1, 2, 5};
    uint32_t failing = 0;
    g_emptyModules = {2};  // an empty module in the middle only warns
    EXPECT_EQ(KorGenericVerifyNvm(handle, image.data(), (uint32_t)image.size(), &failing, nullptr, nullptr),
              KOR_SUCCESS);
    g_emptyModules = {5};
    EXPECT_EQ(KorGenericVerifyNvm(handle, image.data(), (uint32_t)image.size(), &failing, nullptr, nullptr),
              0xC86A2036u);
    EXPECT_EQ(failing, 0u);
    g_supported.clear();
    EXPECT_EQ(KorGenericVerifyNvm(handle, image.data(), (uint32_t)image.size(), &failing, nullptr, nullptr),
              KOR_SUCCESS);
}

TEST_F(FlashVerifyTest, ModuleVerifyChecksSupportSizesAndArguments) {
    installFlash(30 * kModuleBytes);
    const std::vector<uint8_t> image = device.flash;
    uint32_t offset = 0;
    EXPECT_EQ(_KorGenericVerifyNvmModule(handle, image.data(), 0, 1, &offset, nullptr), 1u);
    EXPECT_EQ(_KorGenericVerifyNvmModule(handle, image.data(), (uint32_t)image.size(), 1, nullptr, nullptr), 1u);
    EXPECT_EQ(_KorGenericVerifyNvmModule(handle, image.data(), (uint32_t)image.size(), 1, &offset, nullptr),
              0xC86A201Fu);
    g_supported = {1};
    EXPECT_EQ(_KorGenericVerifyNvmModule(handle, image.data(), (uint32_t)image.size(), 1, &offset, nullptr),
              KOR_SUCCESS);
    // Through the public operation with no module verify of its own.
    EXPECT_EQ(KorVerifyNvmModule(handle, image.data(), (uint32_t)image.size(), 1, &offset, nullptr), KOR_SUCCESS);
}

TEST_F(FlashVerifyTest, FlashVerifyComparesFromTheStartAndStopsAtTheFirstDifference) {
    installFlash(4000);
    std::vector<uint8_t> image = device.flash;
    uint32_t offset = 0;
    ASSERT_EQ(KorGenericVerifyFlash(handle, 0, image.data(), (uint32_t)image.size(), &offset, RecordProgress),
              KOR_SUCCESS);
    EXPECT_EQ(g_progress, (std::vector<uint8_t>{0, 25, 50, 75, 100}));

    image[2500] ^= 0x10;
    EXPECT_EQ(KorGenericVerifyFlash(handle, 0, image.data(), (uint32_t)image.size(), &offset, nullptr), 0xC86A2010u);
    EXPECT_EQ(offset, 2500u);
    // Skipped bytes are not compared at either end.
    image[2500] ^= 0x10;
    image[1] ^= 0x10;
    image[3998] ^= 0x10;
    EXPECT_EQ(KorGenericVerifyFlash(handle, 2, image.data(), (uint32_t)image.size(), &offset, nullptr), KOR_SUCCESS);

    image[1] ^= 0x10;
    image[3998] ^= 0x10;
    device.failingFlashBytes = {100};
    EXPECT_EQ(KorGenericVerifyFlash(handle, 0, image.data(), (uint32_t)image.size(), &offset, nullptr), 0xC86A2052u);
    EXPECT_EQ(offset, 100u);

    image.resize(4001);
    EXPECT_EQ(KorGenericVerifyFlash(handle, 0, image.data(), (uint32_t)image.size(), &offset, nullptr), 0xC86A203Fu);
}

TEST_F(FlashVerifyTest, ADifferenceInsideTheWindowWinsOverTheBytesBeyondIt) {
    installFlash(200);
    adapter->FlashInfo.WindowSize = 100;  // the part is larger than the mapped window
    std::vector<uint8_t> image = device.flash;
    image[40] ^= 1;
    uint32_t offset = 0;
    EXPECT_EQ(KorGenericVerifyFlash(handle, 0, image.data(), (uint32_t)image.size(), &offset, nullptr), 0xC86A2010u);
    EXPECT_EQ(offset, 40u);
    // The bytes beyond the window cannot be read here: the verify fails at the first of them.
    image[40] ^= 1;
    EXPECT_EQ(KorGenericVerifyFlash(handle, 0, image.data(), (uint32_t)image.size(), &offset, nullptr), 0xC86A2052u);
    EXPECT_EQ(offset, 100u);
}

TEST_F(FlashVerifyTest, SharedImageWriterChecksSizeAndWritesModuleByModule) {
    installFlash(0x200000);
    adapter->EepromInfo.Type = 2;
    adapter->EepromInfo.Size = 0x800;
    adapter->Operations.UpdateFlashModule = UpdateModule;
    adapter->Operations.WriteSharedShadowRamImage = WriteShadow;
    adapter->Operations.UpdateManageabilityCrcs = Crcs;
    g_supported = {0, 3, 7};
    std::vector<uint8_t> image(0x100000, 0x11);

    EXPECT_EQ(KorGenericWriteSharedFlashImageEx(handle, image.data(), 0xFFFFF, 0, nullptr), 0xC86A2010u);
    EXPECT_EQ(KorGenericWriteSharedFlashImageEx(handle, nullptr, 0x100000, 0, nullptr), 1u);

    ASSERT_EQ(KorGenericWriteSharedFlashImageEx(handle, image.data(), 0x100000, 0x4 | 0x2, RecordProgress),
              KOR_SUCCESS);
    EXPECT_EQ(image[0], 0xEF);  // the updated checksum word, low byte first
    EXPECT_EQ(image[1], 0xBE);
    EXPECT_EQ(device.updatedModules, (std::vector<uint32_t>{3}));  // 7 skipped with 0x4
    // Flag 0x2 handed on, the pointers kept, no current copy.
    EXPECT_EQ(g_shadowWrites, (std::vector<uint32_t>{kModuleBytes, 1, 1, 0}));
    EXPECT_EQ(g_progress.back(), 100);

    device.updatedModules.clear();
    g_shadowWrites.clear();
    ASSERT_EQ(KorGenericWriteSharedFlashImage(handle, image.data(), 0x100000, nullptr), KOR_SUCCESS);
    EXPECT_EQ(device.updatedModules, (std::vector<uint32_t>{3, 7}));
    EXPECT_EQ(g_shadowWrites, (std::vector<uint32_t>{kModuleBytes, 0, 1, 0}));

    // A physical EEPROM has no shared image.
    adapter->EepromInfo.Type = 1;
    EXPECT_EQ(KorGenericWriteSharedFlashImage(handle, image.data(), 0x100000, nullptr), 0xC86A0003u);
}

TEST(ConvertWordsToBytes, HighByteComesFirst) {
    const uint16_t words[] = {0x1234, 0xABCD};
    uint8_t bytes[4] = {};
    KorConvertWordsToBytes(words, 2, bytes);
    EXPECT_EQ(bytes[0], 0x12);
    EXPECT_EQ(bytes[1], 0x34);
    EXPECT_EQ(bytes[2], 0xAB);
    EXPECT_EQ(bytes[3], 0xCD);
}

KOR_STATUS WindowSize(KOR_ADAPTER_HANDLE, uint32_t* size) {
    *size = 0x1000;
    return KOR_SUCCESS;
}

TEST_F(FlashVerifyTest, BaseDriverAccessRefusesOutOfRangeAndMisalignedOffsets) {
    installFlash(0x100);
    adapter->Operations.GetFlashWindowSize = WindowSize;
    uint8_t b = 0;
    uint16_t w = 0;
    uint32_t d = 0;
    EXPECT_EQ(_KorBaseDriverReadFlash8(handle, 0x100, &b), 1u);
    EXPECT_EQ(_KorBaseDriverReadFlash16(handle, 0xFF, &w), 1u);
    EXPECT_EQ(_KorBaseDriverReadFlash32(handle, 0xFD, &d), 1u);
    EXPECT_EQ(_KorBaseDriverReadFlash16(handle, 3, &w), 0xC86A200Fu);
    EXPECT_EQ(_KorBaseDriverReadFlash32(handle, 2, &d), 0xC86A200Fu);
    EXPECT_EQ(_KorBaseDriverWriteFlash32(handle, 6, 1), 0xC86A200Fu);
    EXPECT_EQ(_KorBaseDriverReadFlash8(kor_ops_test::StrayHandle(), 0, &b), 0xC86A2001u);
    // A valid access reaches the base driver, which is not connected here.
    EXPECT_EQ(_KorBaseDriverReadFlash16(handle, 2, &w), 0xC86A2016u);

    // A comparison needs an image of exactly the flash size.
    const std::vector<uint8_t> image(0xFF);
    uint32_t mismatch = 0;
    EXPECT_EQ(_KorBaseDriverVerifyFlash(handle, 0, image.data(), 0xFF, &mismatch, nullptr), 1u);
    // Reading more than the part holds is refused; a short buffer gets the needed size.
    uint8_t buffer[0x100] = {};
    uint32_t size = 0x101;
    EXPECT_EQ(_KorBaseDriverReadFlashImage(handle, buffer, &size, nullptr), 1u);
    EXPECT_EQ(size, 0x100u);
    size = 0x80;
    EXPECT_EQ(_KorBaseDriverReadFlashImage(handle, buffer, &size, nullptr), 0xC86A0002u);
    EXPECT_EQ(size, 0x100u);
    EXPECT_EQ(_KorBaseDriverReadFlashData(handle, 0x80, 0x81, buffer, nullptr), 1u);
}

}  // namespace
