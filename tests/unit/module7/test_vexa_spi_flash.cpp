// Flash access through the SPI flash controller on virtual time: transfer limits, reads and
// writes with their retries, reads by width, sector erase and rewrite, the flash size probe
// on 8 and 16 MB parts and on a flash that answers nothing, the blank-flash detection by MAC
// type and the flash address.
#include <gtest/gtest.h>

#include "private/vexa_i_flash_banks.h"
#include "private/vexa_i_spi_flash.h"
#include "test_vexa_flash_fixture.h"

namespace {

using vexatest::VexaFlashTest;

// Only transfers of 4..64 bytes, a multiple of 4, inside one 64-byte window reach the
// controller; anything else is refused before the first register write.
TEST_F(VexaFlashTest, TransferLimitsAreCheckedBeforeTheController) {
    struct Case {
        uint32_t offset;
        uint32_t count;
        KOR_STATUS expected;
    };
    const Case cases[] = {
        {0x3C, 8, KOR_INVALID_PARAMETER},  // crosses the window at 0x40
        {0x3C, 4, KOR_SUCCESS},           {0x40, 64, KOR_SUCCESS},          {0x40, 68, KOR_INVALID_PARAMETER},
        {0x00, 0, KOR_INVALID_PARAMETER}, {0x00, 6, KOR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.offset << "/" << c.count);
        device.writes.clear();
        uint32_t buffer[17] = {};
        EXPECT_EQ(_KorVexaSpiReadFlash(handle, c.offset, buffer, c.count), c.expected);
        EXPECT_EQ(_KorVexaSpiWriteFlash(handle, c.offset, buffer, c.count), c.expected);
        EXPECT_EQ(ControlWrites(), c.expected == KOR_SUCCESS ? 2u : 0u);
    }
}

// A written window reads back; the read starts with the dword count in the control word and
// the write with the write start, and an erase returns the sector to all ones.
TEST_F(VexaFlashTest, WriteReadAndEraseThroughTheController) {
    context->BlankFlash = 1;
    adapter->FlashInfo.WindowSize = (uint32_t)spi.bytes.size();
    uint32_t pattern[16];
    for (uint32_t i = 0; i < 16; ++i)
        pattern[i] = 0x01020304u * (i + 1);
    ASSERT_EQ(_KorVexaSpiWriteFlash(handle, 0x2040, pattern, 64), KOR_SUCCESS);
    EXPECT_EQ(device.regs[VEXA_REG_SPI_CONTROL], 0xC0000003u);
    uint32_t back[16] = {};
    ASSERT_EQ(_KorVexaSpiReadFlash(handle, 0x2040, back, 64), KOR_SUCCESS);
    EXPECT_EQ(device.regs[VEXA_REG_SPI_CONTROL], 0x80000003u | (16u << 8));
    EXPECT_EQ(memcmp(back, pattern, sizeof(back)), 0);

    uint16_t word = 0;
    uint8_t byte = 0;
    EXPECT_EQ(_KorVexaSpiReadFlash16(handle, 0x2042, &word), KOR_SUCCESS);
    EXPECT_EQ(word, (uint16_t)(pattern[0] >> 16));
    EXPECT_EQ(_KorVexaSpiReadFlash8(handle, 0x2047, &byte), KOR_SUCCESS);
    EXPECT_EQ(byte, (uint8_t)(pattern[1] >> 24));

    ASSERT_EQ(_KorVexaSpiEraseFlashSector(handle, 2), KOR_SUCCESS);
    EXPECT_EQ(device.regs[VEXA_REG_SPI_COUNT], 16u);
    EXPECT_EQ(_KorVexaSpiReadFlash(handle, 0x2040, back, 64), KOR_SUCCESS);
    for (uint32_t dword : back)
        EXPECT_EQ(dword, 0xFFFFFFFFu);
    // A sector at or past the end of the flash is refused without an erase.
    device.writes.clear();
    EXPECT_EQ(_KorVexaSpiEraseFlashSector(handle, (uint32_t)spi.bytes.size() / 4096), KOR_INVALID_PARAMETER);
    EXPECT_EQ(ControlWrites(), 0u);
}

// Unaligned reads by width are refused without touching the controller.
TEST_F(VexaFlashTest, UnalignedReadsByWidthAreRefused) {
    uint16_t word = 0;
    uint32_t dword = 0;
    EXPECT_EQ(_KorVexaSpiReadFlash16(handle, 0x11, &word), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorVexaSpiReadFlash32(handle, 0x12, &dword), KOR_INVALID_PARAMETER);
    EXPECT_EQ(ControlWrites(), 0u);
}

// Status bits after a transfer: an SPI error is tried four times, a size mismatch on a write
// fails at once; a read that succeeds on the fourth try still succeeds.
TEST_F(VexaFlashTest, ControllerErrorsAndTheirRetries) {
    struct Case {
        bool write;
        uint32_t forced;
        uint32_t forcedTries;
        KOR_STATUS expected;
        uint32_t transfers;
    };
    const Case cases[] = {
        {false, 0x80000000, ~0u, KOR_FLASH_READ_FAILED, 4},
        {false, 0x40000000, ~0u, KOR_FLASH_READ_FAILED, 4},
        {false, 0x80000000, 3, KOR_SUCCESS, 4},
        {true, 0x40000000, ~0u, KOR_FLASH_WRITE_FAILED, 1},
        {true, 0x80000000, ~0u, KOR_FLASH_WRITE_FAILED, 4},
        {true, 0x80000000, 2, KOR_SUCCESS, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.write ? "write " : "read ") << std::hex << c.forced << " x"
                                        << c.forcedTries);
        spi.forcedStatus = c.forced;
        spi.forcedStatusTries = c.forcedTries;
        spi.transfers = 0;
        uint32_t buffer[4] = {1, 2, 3, 4};
        const KOR_STATUS status = c.write ? _KorVexaSpiWriteFlash(handle, 0x100, buffer, 16)
                                          : _KorVexaSpiReadFlash(handle, 0x100, buffer, 16);
        EXPECT_EQ(status, c.expected);
        EXPECT_EQ(spi.transfers, c.transfers);
    }
}

// A sector rewrite erases the sector and writes it back in 64 pieces of 64 bytes.
TEST_F(VexaFlashTest, SectorRewriteReplacesTheWholeSector) {
    context->BlankFlash = 1;
    adapter->FlashInfo.WindowSize = (uint32_t)spi.bytes.size();
    adapter->Operations.ReadFlash8 = _KorVexaSpiReadFlash8;
    std::vector<uint8_t> sector(4096);
    for (size_t i = 0; i < sector.size(); ++i)
        sector[i] = (uint8_t)(i * 7 + 1);
    spi.bytes[3 * 4096 + 5] = 0x00;  // a programmed byte that the erase must clear
    spi.transfers = 0;
    ASSERT_EQ(_KorVexaSpiWriteFlashSector(handle, 3, sector.data(), (uint32_t)sector.size()), KOR_SUCCESS);
    EXPECT_EQ(spi.transfers, 1u + 64u);
    EXPECT_EQ(memcmp(&spi.bytes[3 * 4096], sector.data(), sector.size()), 0);
    std::vector<uint8_t> back(4096);
    uint32_t length = (uint32_t)back.size();
    ASSERT_EQ(_KorVexaSpiReadFlashSector(handle, 3, back.data(), &length), KOR_SUCCESS);
    EXPECT_EQ(back, sector);
    length = 4095;
    EXPECT_EQ(_KorVexaSpiReadFlashSector(handle, 3, back.data(), &length), KOR_FLASH_READ_FAILED);
    EXPECT_EQ(_KorVexaSpiWriteFlashSector(handle, 3, sector.data(), 4095), KOR_INVALID_PARAMETER);
}

// The size probe lands on the true size of 8 and 16 MB parts, through the controller on a
// blank flash and through the firmware's flash read otherwise, and on 0 when every read
// fails. A global blank flash gives no size rather than a made-up one.
uint32_t gFirmwareFlashSize = 0;
KOR_STATUS FirmwareRead32(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t* value) {
    if ((uint64_t)offset + 4 > gFirmwareFlashSize) {
        return KOR_FLASH_READ_FAILED;
    }
    *value = 0;
    return KOR_SUCCESS;
}
KOR_STATUS GrantOwnership(KOR_ADAPTER_HANDLE, uint32_t) { return KOR_SUCCESS; }
KOR_STATUS ReturnOwnership(KOR_ADAPTER_HANDLE) { return KOR_SUCCESS; }

TEST_F(VexaFlashTest, SizeProbeFindsTheTrueSize) {
    struct Case {
        bool blank;
        bool global;
        uint32_t size;
        uint32_t expected;
    };
    const Case cases[] = {
        {true, false, 0x1000000, 0x1000000},  {true, false, 0x800000, 0x800000},  {true, false, 0, 0},
        {false, false, 0x1000000, 0x1000000}, {false, false, 0x800000, 0x800000}, {false, false, 0, 0},
        {true, true, 0x1000000, 0},
    };
    adapter->Operations.ReadFlash32 = FirmwareRead32;
    adapter->Operations.AcquireFlashOwnership = GrantOwnership;
    adapter->Operations.ReleaseFlashOwnership = ReturnOwnership;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "blank " << c.blank << " global " << c.global << " size 0x" << std::hex
                                        << c.size);
        context->BlankFlash = c.blank ? 1 : 0;
        context->GlobalBlankFlash = c.global ? 1 : 0;
        spi.bytes.assign(c.size, 0xA5);
        spi.dead = c.size == 0;
        gFirmwareFlashSize = c.size;
        uint32_t size = 0xBAD;
        EXPECT_EQ(_KorVexaDiscoverFlashSize(handle, &size), KOR_SUCCESS);
        EXPECT_EQ(size, c.expected);
        EXPECT_EQ(adapter->FlashInfo.WriteOwnershipHeld, 0) << "ownership taken for the probe is given back";
    }
}

// Debug mode probes the size again at every size query; otherwise the recorded size answers.
TEST_F(VexaFlashTest, DebugModeProbesTheSizeAgain) {
    adapter->Operations.ReadFlash32 = FirmwareRead32;
    adapter->Operations.AcquireFlashOwnership = GrantOwnership;
    adapter->Operations.ReleaseFlashOwnership = ReturnOwnership;
    gFirmwareFlashSize = 0x800000;
    adapter->FlashInfo.WindowSize = 0x1000;
    uint32_t size = 0;
    ASSERT_EQ(_KorVexaSpiGetFlashSize(handle, &size), KOR_SUCCESS);
    EXPECT_EQ(size, 0x1000u) << "no debug mode";
    context->FlashAccessMode = 1;
    ASSERT_EQ(_KorVexaSpiGetFlashSize(handle, &size), KOR_SUCCESS);
    EXPECT_EQ(size, 0x800000u);
    EXPECT_EQ(context->FlashSizeUpdated, 1);
}

// The flash state registers decide blank and global blank flash: the access register's bit 7
// on the newest MAC type, a failing controller read on the others; the status register gives
// the shadow RAM size and the other flags.
TEST_F(VexaFlashTest, BlankFlashDetectionByMacType) {
    struct Case {
        KOR_MAC_TYPE macType;
        uint32_t access;
        bool controllerAnswers;
        uint8_t blank;
        uint8_t global;
    };
    const Case cases[] = {
        {KOR_MAC_TYPE_VEXA_VQF, 0x00, true, 1, 1},  {KOR_MAC_TYPE_VEXA_VQF, 0x80, false, 1, 0},
        {KOR_MAC_TYPE_VEXA_VQF, 0x40, true, 0, 1},  {KOR_MAC_TYPE_VEXA_VQA, 0x00, true, 1, 0},
        {KOR_MAC_TYPE_VEXA_VQA, 0x80, false, 1, 1}, {KOR_MAC_TYPE_VEXA, 0xC0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.macType << " access " << c.access);
        adapter->MacType = c.macType;
        context->GlobalBlankFlash = 0;
        device.regs[VEXA_REG_NVM_STATUS] = 0x1 | (5u << 5) | 0x100 | (1u << 23) | (1u << 25);
        device.regs[VEXA_REG_NVM_ACCESS] = c.access;
        spi.dead = !c.controllerAnswers;
        ASSERT_EQ(_KorVexaReadDebugFlashInfo(handle), KOR_SUCCESS);
        EXPECT_EQ(context->BlankFlash, c.blank);
        EXPECT_EQ(context->GlobalBlankFlash, c.global);
        EXPECT_EQ(context->ShadowRamSize, 1024u << 5);
        EXPECT_EQ(context->NvmPresent, 1);
        EXPECT_EQ(context->Bank1Valid, 1);
        EXPECT_EQ(context->AltStructureEnabled, 1);
        EXPECT_EQ(context->ShadowRamReady, 1);
    }
    adapter->ModuleContext = nullptr;
    EXPECT_EQ(_KorVexaReadDebugFlashInfo(handle), KOR_INVALID_ADAPTER_HANDLE);
    adapter->ModuleContext = context;
}

// The flash's physical address follows the memory BAR when the flash is exposed there; a
// protected flash has none, and then nothing is mapped and the address is not given.
TEST_F(VexaFlashTest, FlashAddressAndProtectedFlash) {
    context->MemoryBarPhysical = 0xF0000000;
    device.regs[VEXA_REG_FLASH_WINDOW] = 0x8;
    ASSERT_EQ(_KorVexaStoreFlashAddress(handle), KOR_SUCCESS);
    EXPECT_EQ(context->FlashPhysicalAddress, 0xF1000000u);
    device.regs[VEXA_REG_FLASH_WINDOW] = 0x0;
    ASSERT_EQ(_KorVexaStoreFlashAddress(handle), KOR_SUCCESS);
    EXPECT_EQ(context->FlashPhysicalAddress, 0u);

    context->BlankFlash = 1;
    spi.bytes.assign(0x800000, 0xFF);
    ASSERT_EQ(_KorVexaMapAndIdFlash(handle), KOR_SUCCESS);
    EXPECT_EQ(adapter->FlashInfo.PartSize, 0x800000u);
    EXPECT_EQ(adapter->FlashInfo.WindowSize, 0x800000u);
    EXPECT_EQ(adapter->FlashInfo.FlashId, 0xFAFA);
    EXPECT_EQ(adapter->FlashWindowAddress, 0u);
    void* virtualAddress = nullptr;
    EXPECT_EQ(_KorVexaGetFlashAddress(handle, &virtualAddress, nullptr), KOR_FLASH_DOES_NOT_EXIST);
}

// The shadow RAM checksum over the valid bank in the flash: the VPD and alternate auto-load
// areas and the checksum word are left out; the update rewrites the word in its sector; a
// pointer area that reaches the end of the shadow RAM is "pointers corrupted".
uint32_t gShadowRamWords = 0x8000;
KOR_STATUS ShadowRamWords(KOR_ADAPTER_HANDLE, uint32_t* words) {
    *words = gShadowRamWords;
    return KOR_SUCCESS;
}

TEST_F(VexaFlashTest, ShadowRamChecksumThroughTheController) {
    context->BlankFlash = 1;
    adapter->FlashInfo.WindowSize = (uint32_t)spi.bytes.size();
    adapter->Operations.GetEepromSize = ShadowRamWords;
    adapter->Operations.ReadFlash8 = _KorVexaSpiReadFlash8;
    gShadowRamWords = 0x800;
    auto put = [&](uint32_t byte, uint16_t value) {
        spi.bytes[byte] = (uint8_t)value;
        spi.bytes[byte + 1] = (uint8_t)(value >> 8);
    };
    // Bank 1 valid; every word 1 except the areas at the two pointers, which hold 0x7777.
    std::fill(spi.bytes.begin(), spi.bytes.begin() + 0x20000, 0);
    for (uint32_t w = 0; w < 0x800; ++w)
        put(0x10000 + 2 * w, 1);
    put(0, 0x00FF);
    put(0x10000, 0x0040);
    put(0x10000 + 2 * 0x2F, 0x0200);
    put(0x10000 + 2 * 0x3E, 0x0400);
    for (uint32_t w = 0; w < 512; ++w) {
        put(0x10000 + 2 * (0x200 + w), 0x7777);
        put(0x10000 + 2 * (0x400 + w), 0x7777);
    }
    // Counted: 0x800 words less the checksum word and the two areas, all 1 but for word 0
    // (0x40) and the two pointer words, which lie outside the areas.
    const uint16_t sum = (uint16_t)((0x800 - 1 - 1024 - 3) + 0x40 + 0x200 + 0x400);
    uint16_t checksum = 0;
    ASSERT_EQ(_KorVexaSpiCalculateChecksum(handle, &checksum), KOR_SUCCESS);
    EXPECT_EQ(checksum, (uint16_t)(0xBABA - sum));
    ASSERT_EQ(_KorVexaSpiUpdateChecksum(handle), KOR_SUCCESS);
    EXPECT_EQ(spi.bytes[0x10000 + 0x7E] | (spi.bytes[0x10000 + 0x7F] << 8), checksum);
    EXPECT_EQ(spi.bytes[0x10000 + 0x80], 1) << "the rest of the sector written back";

    gShadowRamWords = 0x8000;
    put(0x10000 + 2 * 0x2F, 0x7E00);
    EXPECT_EQ(_KorVexaSpiCalculateChecksum(handle, &checksum), KOR_SHADOW_RAM_POINTERS_CORRUPTED);
}

}  // namespace
