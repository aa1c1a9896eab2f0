// The SPI flash controller helpers: which transfers the controller carries, and the byte,
// word and dword reads made of one dword transfer.
#include <gtest/gtest.h>

#include "kor_spi_flash.h"

namespace {

TEST(SpiTransfer, WholeDwordsInsideOneWindow) {
    const struct {
        uint32_t Offset;
        uint32_t Count;
        bool Fits;
    } cases[] = {
        {0, 4, true},   {0, 64, true}, {60, 4, true},  {64, 64, true}, {0x1FFC0, 64, true},   {0, 0, false},
        {0, 68, false}, {0, 6, false}, {60, 8, false}, {4, 64, false}, {0xFFFFFFFC, 4, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KorSpiTransferFits(c.Offset, c.Count), c.Fits) << c.Offset << " " << c.Count;
    }
}

// A flash whose every dword reads 0x44332211, and what was asked of it.
struct SpiReads {
    uint32_t Offset = 0xFFFFFFFF;
    uint32_t Count = 0;
    int Calls = 0;
    KOR_STATUS Result = KOR_SUCCESS;
};
SpiReads gSpiReads;

KOR_STATUS _SpiDwordRead(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t* dwords, uint32_t count) {
    gSpiReads.Calls++;
    gSpiReads.Offset = offset;
    gSpiReads.Count = count;
    if (gSpiReads.Result == KOR_SUCCESS) {
        dwords[0] = 0x44332211;
    }
    return gSpiReads.Result;
}

TEST(SpiNarrowReads, EachWidthComesOutOfTheDwordThatHoldsIt) {
    for (uint32_t offset = 0x100; offset < 0x104; offset++) {
        gSpiReads = SpiReads{};
        uint8_t byte = 0;
        ASSERT_EQ(KorSpiReadFlash8(_SpiDwordRead, nullptr, offset, &byte), KOR_SUCCESS);
        EXPECT_EQ(byte, (uint8_t)(0x11 * (offset - 0xFF))) << offset;
        EXPECT_EQ(gSpiReads.Offset, 0x100u);
        EXPECT_EQ(gSpiReads.Count, 4u);
    }
    uint16_t word = 0;
    ASSERT_EQ(KorSpiReadFlash16(_SpiDwordRead, nullptr, 0x102, &word), KOR_SUCCESS);
    EXPECT_EQ(word, 0x4433);
    EXPECT_EQ(gSpiReads.Offset, 0x100u);
    ASSERT_EQ(KorSpiReadFlash16(_SpiDwordRead, nullptr, 0x100, &word), KOR_SUCCESS);
    EXPECT_EQ(word, 0x2211);
    uint32_t dword = 0;
    ASSERT_EQ(KorSpiReadFlash32(_SpiDwordRead, nullptr, 0x104, &dword), KOR_SUCCESS);
    EXPECT_EQ(dword, 0x44332211u);
    EXPECT_EQ(gSpiReads.Offset, 0x104u);
}

TEST(SpiNarrowReads, MisalignedOrNullIsRefusedUnreadAndAFailedReadLeavesTheValue) {
    gSpiReads = SpiReads{};
    uint16_t word = 7;
    uint32_t dword = 7;
    EXPECT_EQ(KorSpiReadFlash16(_SpiDwordRead, nullptr, 0x101, &word), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorSpiReadFlash32(_SpiDwordRead, nullptr, 0x102, &dword), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorSpiReadFlash8(_SpiDwordRead, nullptr, 0, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorSpiReadFlash16(_SpiDwordRead, nullptr, 0, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorSpiReadFlash32(_SpiDwordRead, nullptr, 0, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(gSpiReads.Calls, 0);

    gSpiReads.Result = KOR_FLASH_READ_FAILED;
    uint8_t byte = 7;
    EXPECT_EQ(KorSpiReadFlash8(_SpiDwordRead, nullptr, 3, &byte), KOR_FLASH_READ_FAILED);
    EXPECT_EQ(KorSpiReadFlash16(_SpiDwordRead, nullptr, 2, &word), KOR_FLASH_READ_FAILED);
    EXPECT_EQ(KorSpiReadFlash32(_SpiDwordRead, nullptr, 0, &dword), KOR_FLASH_READ_FAILED);
    EXPECT_EQ(byte, 7);
    EXPECT_EQ(word, 7);
    EXPECT_EQ(gSpiReads.Calls, 3);
}

}  // namespace
