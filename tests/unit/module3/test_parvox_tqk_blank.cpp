// The Tqk flash reached around its firmware on virtual time, in both driver modes: the SPI
// controller's command rules and retries, its image writer on a flash with no image (MAC
// addresses kept when an image was there), and the bit-banged commands and blank-skipping
// programming of the global blank-flash mode.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kor_ops_logic.h"
#include "model/flash_store.h"
#include "private/parvox_i_tqk_blank.h"
#include "parvox_i_tqk_nvm.h"
#include "test_parvox_i_fixture.h"

namespace {

using namespace parvoxitest;

// What the module wrote to the registers, through the adapter's register slot.
struct RegisterLog {
    KOR_SLOT_WriteMacRegister32 next = nullptr;
    std::vector<std::pair<uint32_t, uint32_t>> writes;
};
RegisterLog* gLog = nullptr;

KOR_STATUS LoggedWrite(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    gLog->writes.emplace_back(offset, value);
    return gLog->next(handle, offset, value);
}

// The bit-banged transfers in the log: the bytes clocked out in each, chip select to release.
std::vector<std::vector<uint8_t>> BitBangTransfers(const RegisterLog& log) {
    std::vector<std::vector<uint8_t>> transfers;
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;
    uint8_t byte = 0;
    bool open = false;
    for (const auto& [offset, value] : log.writes) {
        if (offset != KOR_TQK_BIT_BANG) {
            continue;
        }
        if (value == KOR_TQK_BIT_BANG_RELEASE) {
            if (open) {
                transfers.push_back(bytes);
            }
            bytes.clear();
            bits = 0;
            open = false;
            continue;
        }
        open = true;
        if ((value & KOR_TQK_BIT_BANG_CLOCK) != 0) {
            byte = (uint8_t)(byte << 1 | ((value >> KOR_TQK_BIT_BANG_OUT_SHIFT) & 1));
            if (++bits % 8 == 0) {
                bytes.push_back(byte);
            }
        }
    }
    return transfers;
}

class TqkBlank : public ParvoxHost, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override {
        gLog = nullptr;
        ParvoxHost::TearDown();
    }
    void OpenWith(const nlohmann::json& faults) {
        ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqk, 0x41, 0, faults)}, GetParam()));
        ASSERT_EQ(ParvoxHost::Open(kNvmFlags, &handle_), KOR_SUCCESS);
    }
    void LogRegisters() {
        log_.next = Adapter(handle_)->Operations.WriteMacRegister32;
        Adapter(handle_)->Operations.WriteMacRegister32 = LoggedWrite;
        gLog = &log_;
    }
    size_t WritesOf(uint32_t offset) const {
        size_t n = 0;
        for (const auto& w : log_.writes) {
            n += w.first == offset;
        }
        return n;
    }
    std::vector<uint8_t> Flash(uint32_t offset, uint32_t length) {
        hostsim::FlashStore flash(Function().folder() + "/memory/flash.bin", 0);
        std::vector<uint8_t> bytes(length, 0);
        EXPECT_TRUE(flash.read(offset, bytes.data(), length));
        return bytes;
    }
    void SetFlash(uint32_t offset, const std::vector<uint8_t>& bytes) {
        hostsim::FlashStore flash(Function().folder() + "/memory/flash.bin", 0);
        EXPECT_TRUE(flash.replace(offset, bytes.data(), (uint32_t)bytes.size()));
    }
    KOR_ADAPTER_HANDLE handle_ = nullptr;
    RegisterLog log_;
};

TEST_P(TqkBlank, SpiBlankModeInstallsTheControllerAndSizesTheFlash) {
    ASSERT_NO_FATAL_FAILURE(OpenWith({{"blank_flash", 1}, {"flash_mib", 8}}));
    EXPECT_EQ(_KorTqkGetFlashAccessMode(handle_), KOR_PARVOX_FLASH_MODE_BLANK);
    const KOR_ADAPTER_OPERATIONS& ops = Adapter(handle_)->Operations;
    EXPECT_EQ(ops.WriteSharedFlashImageEx, _KorTqkSpiWriteFlashImageEx);
    EXPECT_EQ(ops.EraseFlashImage, _KorTqkSpiEraseFlashImage);
    EXPECT_EQ(ops.ReadFlash32, _KorTqkSpiReadFlash32);
    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashSize(handle_, &size), KOR_SUCCESS);
    EXPECT_EQ(size, 0x800000u) << "sized by SPI reads, the last probe at 0x7FF000";
}

TEST_P(TqkBlank, SpiCommandsKeepToOneWindowAndRetry) {
    ASSERT_NO_FATAL_FAILURE(OpenWith({{"blank_flash", 1}}));
    LogRegisters();
    const std::vector<uint8_t> head = Flash(0x30, 16);
    uint32_t dwords[16] = {};
    // Refused before the controller is touched: a window crossing, an odd size, too many bytes,
    // a 16-bit read at an odd offset.
    EXPECT_EQ(_KorTqkSpiReadFlash(handle_, 0x3C, dwords, 8), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorTqkSpiReadFlash(handle_, 0x38, dwords, 6), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorTqkSpiReadFlash(handle_, 0x00, dwords, 68), KOR_INVALID_PARAMETER);
    uint16_t half = 0;
    EXPECT_EQ(_KorTqkSpiReadFlash16(handle_, 0x31, &half), KOR_INVALID_PARAMETER);
    EXPECT_EQ(log_.writes.size(), 0u);

    ASSERT_EQ(_KorTqkSpiReadFlash(handle_, 0x38, dwords, 8), KOR_SUCCESS);
    EXPECT_EQ(memcmp(dwords, head.data() + 8, 8), 0);
    uint8_t byte = 0;
    ASSERT_EQ(_KorTqkSpiReadFlash8(handle_, 0x33, &byte), KOR_SUCCESS);
    EXPECT_EQ(byte, head[3]);
    ASSERT_EQ(_KorTqkSpiReadFlash16(handle_, 0x36, &half), KOR_SUCCESS);
    EXPECT_EQ(half, (uint16_t)(head[6] | head[7] << 8));

    // Three bus errors are outlived, four are not.
    SetFault("spi_error", 3);
    EXPECT_EQ(_KorTqkSpiReadFlash(handle_, 0x38, dwords, 8), KOR_SUCCESS);
    SetFault("spi_error", 4);
    EXPECT_EQ(_KorTqkSpiReadFlash(handle_, 0x38, dwords, 8), KOR_FLASH_READ_FAILED);

    // A sector erased and written in 64-byte commands; a size mismatch fails the write at once.
    const uint32_t sector = 0x300;
    ASSERT_EQ(_KorTqkSpiEraseFlashSector(handle_, sector), KOR_SUCCESS);
    EXPECT_EQ(Flash(sector * 4096, 4096), std::vector<uint8_t>(4096, 0xFF));
    std::vector<uint8_t> data(4096);
    for (size_t i = 0; i < data.size(); i++) {
        data[i] = (uint8_t)(i * 7 + 1);
    }
    log_.writes.clear();
    ASSERT_EQ(_KorTqkSpiWriteFlashSector(handle_, sector, data.data(), 4096), KOR_SUCCESS);
    EXPECT_EQ(Flash(sector * 4096, 4096), data);
    EXPECT_EQ(WritesOf(KOR_TQK_SPI_WRITE_DATA), 1024u);
    SetFault("spi_size_mismatch", 1);
    log_.writes.clear();
    EXPECT_EQ(_KorTqkSpiWriteFlash(handle_, sector * 4096, data.data(), 64), KOR_FLASH_WRITE_FAILED);
    EXPECT_EQ(WritesOf(KOR_TQK_SPI_OPERATION), 1u) << "no second attempt";
    SetFault("spi_error", 4);
    EXPECT_EQ(_KorTqkSpiWriteFlash(handle_, sector * 4096, data.data(), 64), KOR_FLASH_WRITE_FAILED);
    SetFault("spi_error", 0);

    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashSize(handle_, &size), KOR_SUCCESS);
    EXPECT_EQ(_KorTqkSpiEraseFlashSector(handle_, size / 4096), KOR_INVALID_PARAMETER);
}

TEST_P(TqkBlank, SpiImageWriteKeepsTheMacAddressesOfTheImageInTheFlash) {
    ASSERT_NO_FATAL_FAILURE(OpenWith({{"blank_flash", 1}, {"flash_mib", 8}}));
    // The update image: the flash's first megabyte as it is, another MAC address in it and a
    // mark in a sector the flash has blank.
    const uint32_t imageSize = 0x100000;
    std::vector<uint8_t> image = Flash(0, imageSize);
    uint32_t macWord = 0;
    ASSERT_EQ(_KorTqkGetMacAddressOffset(handle_, 0, 0, &macWord, reinterpret_cast<const uint16_t*>(image.data()),
                                         imageSize / 2),
              KOR_SUCCESS);
    for (uint32_t i = 0; i < 6; i++) {
        image[2 * macWord + i] = (uint8_t)(0xA0 + i);
    }
    const std::vector<uint8_t> before = Flash(2 * macWord, 6);
    const uint32_t mark = 0xFF000;
    ASSERT_EQ(image[mark], 0xFF);
    image[mark] = 0x5A;
    LogRegisters();
    ASSERT_EQ(KorWriteSharedFlashImageEx(handle_, image.data(), imageSize, 0, nullptr), KOR_SUCCESS);
    const std::vector<uint8_t> after = Flash(0, imageSize);
    EXPECT_EQ(after[mark], 0x5A);
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + 2 * macWord, after.begin() + 2 * macWord + 6), before)
        << "the device's address kept";
    EXPECT_TRUE(after == image) << "the caller's image carries the kept addresses";
    EXPECT_EQ(Flash(0x7FFFF0, 16), std::vector<uint8_t>(16, 0xFF)) << "the whole flash was erased first";
    size_t pieces = 0;
    for (uint32_t at = 0; at < imageSize; at += 64) {
        pieces += std::vector<uint8_t>(image.begin() + at, image.begin() + at + 64) != std::vector<uint8_t>(64, 0xFF);
    }
    size_t writes = 0;
    for (const auto& [offset, value] : log_.writes) {
        writes += offset == KOR_TQK_SPI_OPERATION && value == KOR_TQK_SPI_OP_WRITE;
    }
    EXPECT_EQ(writes, pieces) << "one command a 64-byte piece, blank pieces left out";
    EXPECT_LT(pieces, imageSize / 64);

    // An erased flash keeps nothing: the image's own address goes in.
    SetFlash(0, std::vector<uint8_t>(4096, 0xFF));
    for (uint32_t i = 0; i < 6; i++) {
        image[2 * macWord + i] = (uint8_t)(0xB0 + i);
    }
    ASSERT_EQ(KorWriteSharedFlashImageEx(handle_, image.data(), imageSize, 0, nullptr), KOR_SUCCESS);
    EXPECT_EQ(Flash(2 * macWord, 1)[0], 0xB0);
}

TEST_P(TqkBlank, SetMacAddressWritesThisFunctionsPortEntryNotTheFirstWords) {
    // The second function of the adapter: its port address is entry 1 of the PFA's list.
    const nlohmann::json faults = {{"blank_flash", 1}, {"flash_mib", 8}};
    ASSERT_NO_FATAL_FAILURE(
        Start({ParvoxFunction(kTqk, 0x41, 0, faults), ParvoxFunction(kTqk, 0x41, 1, faults)}, GetParam()));
    const std::string second = LocationText(0x41, 1);
    ASSERT_EQ(ParvoxHost::Open(kNvmFlags, &handle_, Location(0x41, 1)), KOR_SUCCESS);
    ASSERT_EQ(_KorTqkGetFlashAccessMode(handle_), KOR_PARVOX_FLASH_MODE_BLANK);
    uint32_t bank = 0;
    ASSERT_EQ(_KorTqkGetValidBankOffset(handle_, &bank), KOR_SUCCESS);
    auto flash = [&](uint32_t offset, uint32_t length) {
        hostsim::FlashStore store(Function(second).folder() + "/memory/flash.bin", 0);
        std::vector<uint8_t> bytes(length, 0);
        EXPECT_TRUE(store.read(offset, bytes.data(), length));
        return bytes;
    };
    const std::vector<uint8_t> sr = flash(bank, KOR_TQK_SR_BANK_SIZE);
    const uint16_t* words = reinterpret_cast<const uint16_t*>(sr.data());
    uint32_t entry0 = 0, entry1 = 0;
    ASSERT_EQ(_KorTqkGetMacAddressOffset(handle_, 0, 0, &entry0, words, KOR_TQK_SR_BANK_SIZE / 2), KOR_SUCCESS);
    ASSERT_EQ(_KorTqkGetMacAddressOffset(handle_, 0, 1, &entry1, words, KOR_TQK_SR_BANK_SIZE / 2), KOR_SUCCESS);
    const std::vector<uint8_t> firstWords = flash(bank, 6);
    const std::vector<uint8_t> otherEntry = flash(bank + 2 * entry0, 6);
    auto liveWords = [&] {
        std::vector<uint16_t> w(3, 0);
        for (uint32_t i = 0; i < 3; i++) {
            EXPECT_EQ(KorReadEeprom16(handle_, i, &w[i]), KOR_SUCCESS);
        }
        return w;
    };
    const std::vector<uint16_t> liveBefore = liveWords();

    const uint8_t mac[6] = {0x02, 0x5A, 0x11, 0x22, 0x33, 0x44};
    ASSERT_EQ(KorSetMacAddress(handle_, 0, mac), KOR_SUCCESS);
    EXPECT_EQ(flash(bank + 2 * entry1, 6), std::vector<uint8_t>(mac, mac + 6)) << "this function's entry";
    EXPECT_EQ(flash(bank, 6), firstWords) << "shadow-RAM words 0-2 untouched";
    EXPECT_EQ(flash(bank + 2 * entry0, 6), otherEntry) << "the first function's entry untouched";
    EXPECT_EQ(liveWords(), liveBefore) << "nor the firmware's copy of words 0-2";
    uint8_t read[6] = {};
    ASSERT_EQ(KorReadAdapterMacAddress(handle_, read), KOR_SUCCESS);
    EXPECT_EQ(memcmp(read, mac, 6), 0) << "the address reads back through the public call";
}

TEST_P(TqkBlank, SpiImageWriteGivesBackTheFlashOwnershipItTookAndKeepsTheCallers) {
    ASSERT_NO_FATAL_FAILURE(OpenWith({{"flash_mib", 8}}));
    // SPI debug access: the controller writes while the firmware runs, so the NVM resource
    // is the firmware's to grant.
    Context(handle_)->FlashAccessBit = 1;
    _KorParvoxSetupAdapterOperations(Adapter(handle_), Adapter(handle_)->InitFlags);
    ASSERT_EQ(_KorTqkGetFlashAccessMode(handle_), KOR_PARVOX_FLASH_MODE_SPI_DEBUG);
    ASSERT_EQ(Adapter(handle_)->Operations.WriteFlashImageEx, _KorTqkSpiWriteFlashImageEx);
    const uint32_t imageSize = 0x100000;
    std::vector<uint8_t> image = Flash(0, imageSize);
    ASSERT_EQ(KorWriteFlashImageEx(handle_, image.data(), imageSize, 0, nullptr), KOR_SUCCESS);
    EXPECT_EQ(Context(handle_)->NvmHeld, 0) << "the ownership the write took is given back";
    ASSERT_EQ(_KorTqkAcquireFlashOwnership(handle_, 1), KOR_SUCCESS) << "and the firmware grants it again";
    ASSERT_EQ(KorWriteFlashImageEx(handle_, image.data(), imageSize, 0, nullptr), KOR_SUCCESS);
    EXPECT_EQ(Context(handle_)->NvmHeld, 1) << "the caller's ownership stays the caller's";
    EXPECT_EQ(_KorTqkReleaseFlashOwnership(handle_), KOR_SUCCESS);
}

TEST_P(TqkBlank, BitBangCommandsAndBlankSkippingRuns) {
    ASSERT_NO_FATAL_FAILURE(OpenWith({{"blank_flash", 2}, {"flash_mib", 8}}));
    ASSERT_EQ(_KorTqkGetFlashAccessMode(handle_), KOR_PARVOX_FLASH_MODE_GLOBAL_BLANK);
    const KOR_ADAPTER_OPERATIONS& ops = Adapter(handle_)->Operations;
    EXPECT_EQ(ops.VerifyFlash, _KorTqkBitBangVerifyFlash);
    EXPECT_EQ(ops.WriteFlashImage, _KorTqkBitBangWriteFlashImage);
    EXPECT_NE(ops.WriteSharedFlashImageEx, nullptr);
    uint32_t size = 0;
    ASSERT_EQ(_KorTqkBitBangGetFlashSize(handle_, &size), KOR_SUCCESS);
    EXPECT_EQ(size, 0x800000u) << "from the part's identification";
    ASSERT_EQ(KorGetFlashSize(handle_, &size), KOR_SUCCESS);
    EXPECT_EQ(size, 0x800000u) << "the mode's flash size query";

    // A sector the factory image leaves blank, erased to be sure.
    const uint32_t base = 0x7F0000;
    ASSERT_EQ(_KorTqkBitBangErase(handle_, base, 4096), KOR_SUCCESS);
    LogRegisters();
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        std::vector<std::pair<uint32_t, uint32_t>> runs;  // start, length
    };
    std::vector<uint8_t> gap(32, 0xFF);
    gap[0] = 0x11;
    gap[20] = 0x22;
    const Case cases[] = {
        {"all erased", std::vector<uint8_t>(32, 0xFF), {}},
        {"short gap inside one run", {0xA1, 0xFF, 0xFF, 0xB2}, {{0, 4}}},
        {"long gap ends the run", gap, {{0, 6}, {20, 6}}},
    };
    uint32_t address = base;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_.writes.clear();
        ASSERT_EQ(_KorTqkBitBangProgramBlank(handle_, address, c.data.data(), (uint32_t)c.data.size()), KOR_SUCCESS);
        std::vector<std::pair<uint32_t, uint32_t>> programs;
        for (const std::vector<uint8_t>& t : BitBangTransfers(log_)) {
            if (!t.empty() && t[0] == 0x02) {
                programs.emplace_back(((uint32_t)t[1] << 16 | t[2] << 8 | t[3]) - address, (uint32_t)t.size() - 4);
            }
        }
        EXPECT_EQ(programs, c.runs);
        EXPECT_EQ(Flash(address, (uint32_t)c.data.size()), c.data);
        address += 0x100;
    }
    // Parameter rules: a page crossing, more than a page, an unaligned or partial erase.
    uint8_t two[2] = {1, 2};
    EXPECT_EQ(_KorTqkBitBangProgramBlank(handle_, 0x100FF, two, 2), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorTqkBitBangProgramBlank(handle_, 0x1000000, two, 2), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorTqkBitBangErase(handle_, 0x800, 4096), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorTqkBitBangErase(handle_, 0, 8192), KOR_FEATURE_NOT_SUPPORTED_IN_MODE);

    // A sub-sector erase, then a read of what is left.
    ASSERT_EQ(_KorTqkBitBangErase(handle_, base, 4096), KOR_SUCCESS);
    uint8_t read[8] = {};
    ASSERT_EQ(_KorTqkBitBangRead(handle_, base, read, sizeof(read)), KOR_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(read, read + 8), std::vector<uint8_t>(8, 0xFF));
}

TEST_P(TqkBlank, BitBangImageWriteVerifyAndTheModeCheck) {
    ASSERT_NO_FATAL_FAILURE(OpenWith({{"blank_flash", 2}, {"flash_mib", 8}}));
    std::vector<uint8_t> image(0x800000, 0xFF);
    for (uint32_t i = 0; i < 0x200; i++) {  // two pages
        image[i] = (uint8_t)(i * 13);
    }
    image[0x7FFFF0] = 0x42;
    ASSERT_EQ(KorWriteFlashImage(handle_, image.data(), (uint32_t)image.size(), nullptr), KOR_SUCCESS);
    EXPECT_EQ(Flash(0, 0x200), std::vector<uint8_t>(image.begin(), image.begin() + 0x200));
    EXPECT_EQ(Flash(0x7FFFF0, 1)[0], 0x42) << "the whole flash, not one sector";
    // The verify stops at the first difference (a whole-flash pass over the pins is long).
    image[0x134] ^= 0xFF;
    uint32_t difference = 0;
    EXPECT_EQ(_KorTqkBitBangVerifyFlash(handle_, 0, image.data(), (uint32_t)image.size(), &difference, nullptr),
              KOR_FLASH_IMAGE_BAD);
    EXPECT_EQ(difference, 0x134u);
    EXPECT_EQ(_KorTqkBitBangVerifyFlash(handle_, 0, image.data(), 4096, &difference, nullptr), KOR_FLASH_IMAGE_BAD)
        << "an image smaller than the flash";
    uint32_t small = 4096;
    std::vector<uint8_t> buffer(small);
    EXPECT_EQ(_KorTqkBitBangReadFlashImage(handle_, buffer.data(), &small, nullptr), KOR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(small, 0x800000u);
}

TEST_P(TqkBlank, BitBangRefusedOutsideTheGlobalBlankMode) {
    ASSERT_NO_FATAL_FAILURE(OpenWith({{"blank_flash", 1}}));
    const std::vector<uint8_t> before = Flash(0, 4096);
    std::vector<uint8_t> image(4096, 0);
    EXPECT_EQ(_KorTqkBitBangWriteFlashImage(handle_, image.data(), 4096, nullptr), KOR_FEATURE_NOT_ENABLED);
    EXPECT_EQ(_KorTqkBitBangEraseFlashImage(handle_), KOR_FEATURE_NOT_ENABLED);
    EXPECT_EQ(Flash(0, 4096), before) << "the flash is not touched";
}

TEST_P(TqkBlank, SpiChecksumOfTheValidBank) {
    ASSERT_NO_FATAL_FAILURE(OpenWith({{"blank_flash", 1}, {"flash_mib", 8}}));
    EXPECT_EQ(Adapter(handle_)->Operations.UpdateEepromChecksum, _KorTqkSpiUpdateChecksum);
    uint32_t bank = 0;
    ASSERT_EQ(_KorTqkGetValidBankOffset(handle_, &bank), KOR_SUCCESS);
    auto stored = [&] {
        const std::vector<uint8_t> b = Flash(bank + 0x7E, 2);
        return (uint16_t)(b[0] | b[1] << 8);
    };
    uint16_t checksum = 0;
    ASSERT_EQ(_KorTqkSpiCalculateChecksum(handle_, &checksum), KOR_SUCCESS);
    EXPECT_EQ(checksum, stored()) << "the factory bank holds its checksum";

    // A word inside the VPD area does not count; one outside it does, and the update stores
    // the new sum in the bank.
    const std::vector<uint8_t> pointers = Flash(bank + 2 * 0x2F, 2);
    const uint32_t vpd = 2u * (uint32_t)(pointers[0] | pointers[1] << 8);
    std::vector<uint8_t> inside = Flash(bank + vpd + 2, 2);
    inside[0] ^= 0x11;
    SetFlash(bank + vpd + 2, inside);
    ASSERT_EQ(_KorTqkSpiCalculateChecksum(handle_, &checksum), KOR_SUCCESS);
    EXPECT_EQ(checksum, stored());
    std::vector<uint8_t> word = Flash(bank + 0x20, 2);
    word[0] = (uint8_t)(word[0] + 1);
    SetFlash(bank + 0x20, word);
    ASSERT_EQ(_KorTqkSpiCalculateChecksum(handle_, &checksum), KOR_SUCCESS);
    EXPECT_EQ(checksum, (uint16_t)(stored() - 1));
    ASSERT_EQ(KorUpdateEepromChecksum(handle_), KOR_SUCCESS);
    EXPECT_EQ(stored(), checksum);

    // A VPD pointer whose area would end past the shadow RAM is refused.
    SetFlash(bank + 2 * 0x2F, {0xFF, 0x7F});
    EXPECT_EQ(_KorTqkSpiCalculateChecksum(handle_, &checksum), KOR_SHADOW_RAM_POINTERS_CORRUPTED);
}

INSTANTIATE_TEST_SUITE_P(BothModes, TqkBlank, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ToolDriver" : "BaseDriver";
                         });

}  // namespace
