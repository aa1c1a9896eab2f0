// Bit-banged SPI flash of the 100-gigabit module: the blank-run split of a piece, and the
// whole-flash write, read, verify and erase on a globally blank simulated adapter, through
// the pin register (MAC type 0x70003) and through RDA (the other MAC types).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kor_ops_logic.h"
#include "model/function.h"
#include "private/vexa_bit_bang.h"
#include "test_vexa_bringup_fixture.h"

namespace {

using namespace vexatest;

TEST(VexaBitBangRuns, BlankBytesSplitRuns) {
    struct Case {
        std::vector<uint8_t> piece;
        std::vector<std::pair<uint32_t, uint32_t>> runs;
    };
    const Case cases[] = {
        {std::vector<uint8_t>(32, 0xFF), {}},
        {{0x41, 0x42, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x43}, {{0, 6}, {9, 1}}},
        {{1, 2, 3, 4, 5, 6, 7, 0xFF}, {{0, 7}}},
        {{0xFF, 0xFF, 0x00}, {{2, 1}}},
        {{0x00, 0xFF, 0x00, 0xFF, 0x00}, {{0, 5}}},
    };
    for (const Case& c : cases) {
        uint32_t runs[KOR_VEXA_BB_PAGE][2];
        const uint32_t n = _KorVexaBitBangBlankRuns(c.piece.data(), (uint32_t)c.piece.size(), runs, KOR_VEXA_BB_PAGE);
        std::vector<std::pair<uint32_t, uint32_t>> got;
        for (uint32_t i = 0; i < n; ++i)
            got.emplace_back(runs[i][0], runs[i][1]);
        EXPECT_EQ(got, c.runs);
    }
}

class VexaBitBangHost : public VexaHost {
protected:
    void Open(uint16_t deviceId, const std::map<std::string, int64_t>& faults = {}) {
        std::map<std::string, int64_t> knobs = faults;
        knobs["blank_flash"] = 2;
        knobs["flash_mib"] = 8;
        ASSERT_NO_FATAL_FAILURE(StartHost({VexaFunction(0xAF, 0, deviceId, knobs)}));
        ASSERT_EQ(KorInitializeAdapter(Location(0xAF, 0), nullptr, &handle, kUpdateFlags), KOR_SUCCESS);
        ASSERT_EQ(KorGetFlashAccessMode(handle), 5u);
    }
    void TearDown() override {
        if (handle != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        }
        VexaHost::TearDown();
    }
    KOR_ADAPTER_HANDLE handle = nullptr;
};

// A smaller chip for the whole-flash reads (each bit costs three pin accesses): the adapter
// reports `g_reportedSize` while a test wants it.
uint32_t g_reportedSize = 0;
KOR_STATUS SmallFlashSize(KOR_ADAPTER_HANDLE, uint32_t* size) {
    *size = g_reportedSize;
    return KOR_SUCCESS;
}

uint32_t g_lastPercent = 0;
void Progress(uint8_t percent) { g_lastPercent = percent; }

TEST_F(VexaBitBangHost, WholeFlashWriteAtTheTrueSizeThroughThePinRegister) {
    ASSERT_NO_FATAL_FAILURE(Open(0x12D3));
    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashSize(handle, &size), KOR_SUCCESS);
    EXPECT_EQ(size, 8u << 20) << "the chip's own identification gives its size";

    // An image of the flash's size, blank but for a few places; longer than the flash, it is cut.
    std::vector<uint8_t> image((8u << 20) + 4096, 0xFF);
    for (uint32_t i = 0; i < 300; ++i)
        image[i] = (uint8_t)(i * 7 + 1);
    const uint8_t sparse[] = {0x41, 0x42, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x43};
    memcpy(&image[0x400000], sparse, sizeof sparse);
    image[size - 1] = 0x5A;
    image[size] = 0x00;  // beyond the flash: never written
    g_lastPercent = 0;
    ASSERT_EQ(KorWriteSharedFlashImageEx(handle, image.data(), (uint32_t)image.size(), 0x8000 | 0x20000, Progress),
              KOR_SUCCESS);
    EXPECT_GT(g_lastPercent, 90u);

    uint8_t back[320];
    ASSERT_EQ(_KorVexaBitBangRead(handle, 0, back, sizeof back), KOR_SUCCESS);
    EXPECT_EQ(memcmp(back, image.data(), sizeof back), 0);
    ASSERT_EQ(_KorVexaBitBangRead(handle, 0x400000, back, 16), KOR_SUCCESS);
    EXPECT_EQ(memcmp(back, &image[0x400000], 16), 0);
    ASSERT_EQ(_KorVexaBitBangRead(handle, size - 4, back, 4), KOR_SUCCESS);
    EXPECT_EQ(back[3], 0x5A);
    EXPECT_EQ(back[0], 0xFF);

    // A second write erases what the first left.
    std::vector<uint8_t> blank(size, 0xFF);
    blank[100] = 0x11;
    ASSERT_EQ(KorWriteFlashImage(handle, blank.data(), size, nullptr), KOR_SUCCESS);
    ASSERT_EQ(_KorVexaBitBangRead(handle, 96, back, 8), KOR_SUCCESS);
    const uint8_t expected[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0x11, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(memcmp(back, expected, 8), 0);
}

TEST_F(VexaBitBangHost, ReadAndVerifyReportTheFirstMismatch) {
    ASSERT_NO_FATAL_FAILURE(Open(0x12D3));
    g_reportedSize = 4096;
    _KorGetAdapterFromHandle(handle)->Operations.GetFlashSize = SmallFlashSize;
    std::vector<uint8_t> image(4096, 0xFF);
    for (uint32_t i = 0; i < 200; ++i)
        image[i * 19 % 4096] = (uint8_t)i;
    ASSERT_EQ(KorWriteFlashImage(handle, image.data(), 4096, nullptr), KOR_SUCCESS);

    uint32_t mismatch = 0xFFFFFFFF;
    EXPECT_EQ(KorVerifyFlash(handle, 0, image.data(), 4096, &mismatch, nullptr), KOR_SUCCESS);
    std::vector<uint8_t> other = image;
    other[65] ^= 0x01;  // the second byte of the third piece
    other[300] ^= 0x01;
    EXPECT_EQ(KorVerifyFlash(handle, 0, other.data(), 4096, &mismatch, nullptr), KOR_FLASH_IMAGE_BAD);
    EXPECT_EQ(mismatch, 65u);
    EXPECT_EQ(KorVerifyFlash(handle, 0, image.data(), 4095, &mismatch, nullptr), KOR_FLASH_IMAGE_BAD)
        << "an image shorter than the flash";

    std::vector<uint8_t> read(4096);
    uint32_t length = 4095;
    EXPECT_EQ(KorReadFlashImage(handle, read.data(), &length), KOR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(length, 4096u) << "the needed size";
    ASSERT_EQ(KorReadFlashImage(handle, read.data(), &length), KOR_SUCCESS);
    EXPECT_EQ(read, image);
}

TEST_F(VexaBitBangHost, EraseSizesAndArguments) {
    ASSERT_NO_FATAL_FAILURE(Open(0x12D3));
    const uint8_t data[4] = {1, 2, 3, 4};
    ASSERT_EQ(_KorVexaBitBangProgramBuffer(handle, 0x2000, data, 4), KOR_SUCCESS);
    EXPECT_EQ(_KorVexaBitBangErase(handle, 0x2000, 8192), KOR_FEATURE_NOT_SUPPORTED_IN_MODE);
    EXPECT_EQ(_KorVexaBitBangErase(handle, 0x2001, 4096), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorVexaBitBangErase(handle, 0x1000000, 4096), KOR_INVALID_PARAMETER);
    ASSERT_EQ(_KorVexaBitBangErase(handle, 0x2000, 4096), KOR_SUCCESS);
    uint8_t back[4] = {};
    ASSERT_EQ(_KorVexaBitBangRead(handle, 0x2000, back, 4), KOR_SUCCESS);
    EXPECT_EQ(back[0], 0xFF);
    // A blank-skipping program stays inside one page.
    uint8_t page[256];
    memset(page, 0, sizeof page);
    EXPECT_EQ(_KorVexaBitBangProgramBlank(handle, 0x100, page, 256), KOR_SUCCESS);
    EXPECT_EQ(_KorVexaBitBangProgramBlank(handle, 0x180, page, 256), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorVexaBitBangProgramBlank(handle, 0x100, page, 257), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorVexaBitBangProgramBlank(handle, 0x1000000, page, 1), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorVexaBitBang(handle, nullptr, 1, nullptr, 0), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorVexaBitBang(handle, data, 1, nullptr, 1), KOR_INVALID_PARAMETER);
}

TEST_F(VexaBitBangHost, RdaPathAndItsFailure) {
    ASSERT_NO_FATAL_FAILURE(Open(0x1592));
    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashSize(handle, &size), KOR_SUCCESS);
    EXPECT_EQ(size, 8u << 20);
    const uint8_t data[6] = {0x10, 0x20, 0xFF, 0x30, 0x40, 0x50};
    ASSERT_EQ(_KorVexaBitBangErase(handle, 0, 4096), KOR_SUCCESS);
    ASSERT_EQ(_KorVexaBitBangProgramBlank(handle, 0x10, data, 6), KOR_SUCCESS);
    uint8_t back[6] = {};
    ASSERT_EQ(_KorVexaBitBangRead(handle, 0x10, back, 6), KOR_SUCCESS);
    EXPECT_EQ(memcmp(back, data, 6), 0);

    hostsim::PciLocation location;
    location.bus = 0xAF;
    host().function(location)->update([](hostsim::FunctionDescription& d) { d.faults["rda_error"] = 1; });
    // The enable write fails: the transfer ends there and says so (on this path too).
    EXPECT_EQ(_KorVexaBitBangRead(handle, 0x10, back, 1), KOR_RDA_TRANSACTION_FAILED);
    ASSERT_EQ(_KorVexaBitBangRead(handle, 0x10, back, 1), KOR_SUCCESS) << "the chip was released after the failure";
    EXPECT_EQ(back[0], 0x10);
}

TEST_F(VexaBitBangHost, OnlyInGlobalBlankFlashMode) {
    ASSERT_NO_FATAL_FAILURE(StartHost({VexaFunction(0xAF, 0, 0x12D3)}));
    ASSERT_EQ(KorInitializeAdapter(Location(0xAF, 0), nullptr, &handle, kUpdateFlags), KOR_SUCCESS);
    ASSERT_NE(KorGetFlashAccessMode(handle), 5u);
    EXPECT_EQ(_KorGetAdapterFromHandle(handle)->Operations.WriteFlashImage == _KorVexaBitBangWriteFlashImage, false);
    uint8_t image[16] = {};
    uint32_t mismatch = 0;
    EXPECT_EQ(_KorVexaBitBangWriteFlashImage(handle, image, 16, nullptr), KOR_FEATURE_NOT_ENABLED);
    EXPECT_EQ(_KorVexaBitBangVerifyFlash(handle, image, 16, &mismatch, nullptr), KOR_FEATURE_NOT_ENABLED);
    EXPECT_EQ(_KorVexaBitBangEraseFlashImage(handle), KOR_FEATURE_NOT_ENABLED);
}

}  // namespace
