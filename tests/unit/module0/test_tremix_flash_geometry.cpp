// The flash of the simulated shadow-RAM parts, gqab 0x1533 (2 MB, firmware and option ROM) and
// gqag 0x15F2: identification and the slots of the access mode, where the modules lie by the
// device's pointer words and inside an image by the image's, module reads, and the region write
// that keeps the first 8 KB and the running firmware out of reach.
#include <gtest/gtest.h>

#include <vector>

#include "private/tremix_i_flash.h"
#include "private/tremix_i_internal.h"
#include "support.h"
#include "test_tremix_fixture.h"

namespace {

using namespace tremixtest;

constexpr uint16_t kGqab = 0x1533;
constexpr uint16_t kGqabNoFlash = 0x157B;
constexpr uint16_t kGqag = 0x15F2;
constexpr uint32_t kTwoMb = 0x200000;
constexpr KOR_STATUS kCorrupted = 0xC86A2038;
constexpr KOR_STATUS kEmpty = 0xC86A2036;
constexpr KOR_STATUS kImageBad = 0xC86A2010;
constexpr KOR_STATUS kProtected = 0xC86A2035;

class TremixFlashGeometry : public TremixHost {
protected:
    KOR_ADAPTER_HANDLE OpenOne(uint16_t deviceId) {
        EXPECT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, deviceId)}));
        KOR_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
        return handle;
    }
    // Shadow-RAM words as the device reads them (no commit needed for that).
    void SetWord(KOR_ADAPTER_HANDLE handle, uint32_t word, uint16_t value) {
        ASSERT_EQ(KorWriteEeprom16(handle, word, value), KOR_SUCCESS);
    }
};

// A small combo image: two shadow-RAM banks of words, the rest as long as asked.
std::vector<uint8_t> Image(uint32_t bytes, std::initializer_list<std::pair<uint32_t, uint16_t>> words) {
    std::vector<uint8_t> image(bytes, 0xFF);
    for (const auto& [word, value] : words) {
        image[2 * word] = (uint8_t)value;
        image[2 * word + 1] = (uint8_t)(value >> 8);
    }
    return image;
}

TEST_F(TremixFlashGeometry, GqabIsIdentifiedWithDirectAccessSlots) {
    KOR_ADAPTER_HANDLE handle = OpenOne(kGqab);
    ASSERT_NE(handle, nullptr);
    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashSize(handle, &size), KOR_SUCCESS);
    EXPECT_EQ(size, kTwoMb);
    const KOR_ADAPTER_OPERATIONS& ops = Adapter(handle)->Operations;
    // Direct access: no whole-flash erase or write, region writes are checked.
    EXPECT_EQ(ops.EraseFlashImage, nullptr);
    EXPECT_EQ(ops.WriteFlashImage, nullptr);
    EXPECT_NE(ops.ReadFlash32, nullptr);
    EXPECT_NE(ops.ReadFlashModule, nullptr);
    EXPECT_EQ(Adapter(handle)->FlashInfo.FlswControlRegister, 0x12048u);
    EXPECT_EQ(Adapter(handle)->FlashInfo.SpiControlRegister, 0x1201Cu);
}

TEST_F(TremixFlashGeometry, FlashLessGqabAnswersAnEmptyFlashWithoutFlashSlots) {
    KOR_ADAPTER_HANDLE handle = OpenOne(kGqabNoFlash);
    ASSERT_NE(handle, nullptr);
    uint32_t size = 1;
    EXPECT_EQ(KorGetFlashSize(handle, &size), KOR_SUCCESS);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(Adapter(handle)->Operations.ReadFlashModule, nullptr);
    EXPECT_EQ(Adapter(handle)->Operations.WriteFlashRegion, nullptr);
}

// The device's modules by its pointer words (gqab).
TEST_F(TremixFlashGeometry, GqabModulesFollowTheDevicePointerWords) {
    KOR_ADAPTER_HANDLE handle = OpenOne(kGqab);
    ASSERT_NE(handle, nullptr);
    struct Case {
        uint16_t firmware, freeArea, freeSize;
        KOR_FLASH_MODULE_ID module;
        bool sizeAsked;
        KOR_STATUS status;
        uint32_t value;
    };
    const Case cases[] = {
        {0x8010, 0x8080, 0x80, 21, false, KOR_SUCCESS, 0x10000},  // 4 KB units
        {0x2000, 0x8080, 0x80, 21, false, KOR_SUCCESS, 0x2000},   // bytes as they are
        {0xFFFF, 0x8080, 0x80, 21, false, kCorrupted, 0},
        {0x8020, 0x8010, 0x80, 7, true, KOR_SUCCESS, 0xE000},  // up to the nearer module
        {0x8010, 0xFFFF, 0x80, 7, true, kCorrupted, 0},
        {0x8010, 0x8080, 0x80, 7, false, KOR_SUCCESS, 0x2000},
        {0x8010, 0x8080, 0x80, 30, true, KOR_SUCCESS, 0x80000},
        {0x8010, 0x8080, 0x0000, 21, true, kCorrupted, 0},
        {0x8010, 0x8080, 0x80, 0, true, KOR_SUCCESS, 4096},
    };
    for (const Case& c : cases) {
        SetWord(handle, 0x10, c.firmware);
        SetWord(handle, 0x40, c.freeArea);
        SetWord(handle, 0x41, c.freeSize);
        uint32_t value = 0;
        const KOR_STATUS status = c.sizeAsked ? KorGetFlashModuleSize(handle, c.module, &value)
                                              : KorGetFlashModuleOffset(handle, c.module, &value);
        EXPECT_EQ(status, c.status) << "module " << c.module << " words " << std::hex << c.firmware << " "
                                    << c.freeArea;
        if (c.status == KOR_SUCCESS) {
            EXPECT_EQ(value, c.value) << "module " << c.module;
        }
    }
    EXPECT_TRUE(KorIsFlashModuleSupported(handle, 7));  // a 2 MB flash has the option ROM
    EXPECT_FALSE(KorIsFlashModuleSupported(handle, 37));
}

// The image's modules by the image's own words.
TEST_F(TremixFlashGeometry, ImageModulesFollowTheImageWords) {
    KOR_ADAPTER_HANDLE handle = OpenOne(kGqab);
    ASSERT_NE(handle, nullptr);
    uint32_t value = 0;
    // Bank 0's signature byte 0x80, bank 1's 0x40: the shadow RAM is the second bank.
    std::vector<uint8_t> image = Image(0x3000, {{0x12, 0x8000}, {0x800 + 0x12, 0x4000}, {0x10, 0x8002}});
    EXPECT_EQ(_KorGqabGetModuleOffsetFromBuffer(handle, 0, image.data(), (uint32_t)image.size(), &value), KOR_SUCCESS);
    EXPECT_EQ(value, 4096u);
    EXPECT_EQ(_KorGqabGetModuleOffsetFromBuffer(handle, 21, image.data(), (uint32_t)image.size(), &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0x2000u);
    image[0x1000 + 37] = 0x80;  // no valid bank left
    EXPECT_EQ(_KorGqabGetModuleOffsetFromBuffer(handle, 0, image.data(), (uint32_t)image.size(), &value), kImageBad);
    // An empty pointer, and a pointer word past a short image.
    EXPECT_EQ(_KorGqabGetModuleOffsetFromBuffer(handle, 30, image.data(), (uint32_t)image.size(), &value), kEmpty);
    EXPECT_EQ(KorGetFlashModuleSizeFromBuffer(handle, 21, image.data(), 0x40, &value), kImageBad);
    std::vector<uint8_t> sized = Image(0x100, {{0x41, 0x20}});
    EXPECT_EQ(KorGetFlashModuleSizeFromBuffer(handle, 21, sized.data(), (uint32_t)sized.size(), &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0x20000u);
}

TEST_F(TremixFlashGeometry, GqagWithoutOptionRomMovesTheSecuredPointerAndSizes) {
    KOR_ADAPTER_HANDLE handle = OpenOne(kGqag);
    ASSERT_NE(handle, nullptr);
    SetWord(handle, 0x4A, 0xFFFF);
    uint32_t word = 0;
    ASSERT_EQ(_KorGqagReadOromPointer(handle, 37, &word), KOR_SUCCESS);
    EXPECT_EQ(word, 0x7F0u);
    uint32_t size = 1;
    for (KOR_FLASH_MODULE_ID module : {21u, 30u, 37u}) {
        ASSERT_EQ(KorGetFlashModuleSize(handle, module, &size), KOR_SUCCESS) << module;
        EXPECT_EQ(size, 0x7B000u) << module;
    }
    ASSERT_EQ(KorGetFlashModuleSize(handle, 7, &size), KOR_SUCCESS);
    EXPECT_EQ(size, 0u);
    // In an image, module 21's place counts from after the option-ROM area; a pointer that lies
    // before that area is no place in the image.
    std::vector<uint8_t> image = Image(0x200, {{0x10, 0x80B0}, {0x4A, 0x8010}});
    uint32_t offset = 0;
    ASSERT_EQ(_KorGqagGetModuleOffsetFromBuffer(handle, 21, image.data(), (uint32_t)image.size(), &offset),
              KOR_SUCCESS);
    EXPECT_EQ(offset, 0xB0000u - 0xA0000u);
    image = Image(0x200, {{0x10, 0x8010}, {0x4A, 0x8010}});
    EXPECT_EQ(_KorGqagGetModuleOffsetFromBuffer(handle, 21, image.data(), (uint32_t)image.size(), &offset), kImageBad);
}

TEST_F(TremixFlashGeometry, ModuleReadStopsAtTheModuleEnd) {
    KOR_ADAPTER_HANDLE handle = OpenOne(kGqab);
    ASSERT_NE(handle, nullptr);
    // The option ROM from 0x2000 to 0x2108: 0x108 bytes.
    SetWord(handle, 0x10, 0x2108);
    SetWord(handle, 0x40, 0x8080);
    uint8_t expected[8] = {};
    for (uint32_t i = 0; i < 8; ++i) {
        ASSERT_EQ(KorReadFlash8(handle, 0x2100 + i, &expected[i]), KOR_SUCCESS);
    }
    uint8_t buffer[16];
    ASSERT_EQ(KorReadFlashModule(handle, 7, 0x100, buffer, sizeof(buffer)), KOR_SUCCESS);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(buffer[i], i < 8 ? expected[i] : 0xFF) << i;
    }
    EXPECT_NE(KorReadFlashModule(handle, 7, 0x108, buffer, sizeof(buffer)), KOR_SUCCESS);
}

TEST_F(TremixFlashGeometry, RegionWritesKeepTheFirst8KbAndTheFirmware) {
    KOR_ADAPTER_HANDLE handle = OpenOne(kGqab);
    ASSERT_NE(handle, nullptr);
    const uint8_t data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Firmware at 0x10000, 0x80000 bytes (word 0x41).
    EXPECT_EQ(KorWriteFlashRegion(handle, data, sizeof(data), 0x1000, nullptr), kProtected);
    EXPECT_EQ(KorWriteFlashRegion(handle, data, sizeof(data), 0xFFF8, nullptr), kProtected);  // ends inside
    EXPECT_EQ(KorWriteFlashRegion(handle, data, sizeof(data), 0x8FFF8, nullptr), kProtected);
    // Past the firmware the write goes through and reads back.
    ASSERT_EQ(KorWriteFlashRegion(handle, data, sizeof(data), 0x90000, nullptr), KOR_SUCCESS);
    for (uint32_t i = 0; i < sizeof(data); ++i) {
        uint8_t value = 0;
        ASSERT_EQ(KorReadFlash8(handle, 0x90000 + i, &value), KOR_SUCCESS);
        EXPECT_EQ(value, data[i]) << i;
    }
}

}  // namespace
