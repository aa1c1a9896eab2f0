// The module's own flash paths on a simulated gqs (its 1 MB serial flash behind FLA and the
// mapped window), on the host's virtual clock: reads through the window, byte programs through
// it while the flash writes are enabled (and the bit-banged bus taking over when the window
// drops them), the FLA chip erase with EECD put back, the image read of the mapped window, a
// bulk read whose end lies past the window, and the slots the installer chooses.
#include <gtest/gtest.h>

#include <vector>

#include "host/virtual_clock.h"
#include "kor_flash_window.h"
#include "kor_parallel_flash.h"
#include "kor_serial_flash.h"
#include "model/flash_store.h"
#include "private/tremix_i_eeprom.h"
#include "private/tremix_i_flash.h"
#include "private/tremix_i_internal.h"
#include "test_tremix_fixture.h"

namespace {

using namespace tremixtest;

constexpr uint16_t kGqs = 0x150E;
constexpr uint32_t kFlashBytes = 0x100000;
constexpr uint32_t kEecdWriteField = 0x30;

std::vector<uint32_t> g_progress;
void RecordProgress(uint8_t percent) { g_progress.push_back(percent); }

class TremixFlashPaths : public TremixHost {
protected:
    KOR_ADAPTER_HANDLE OpenGqs(const nlohmann::json& faults = nlohmann::json::object()) {
        EXPECT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, kGqs, faults)}));
        KOR_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
        return handle;
    }
    // The simulated flash's bytes as the chip holds them.
    std::vector<uint8_t> Chip(uint32_t offset, uint32_t length) {
        hostsim::FlashStore store(host().function(*hostsim::PciLocation::parse("0000:18:00.0"))->folder() +
                                      "/memory/fla_flash.bin",
                                  kFlashBytes);
        std::vector<uint8_t> bytes(length, 0);
        EXPECT_TRUE(store.read(offset, bytes.data(), length));
        return bytes;
    }
    void Program(uint32_t offset, const std::vector<uint8_t>& bytes) {
        hostsim::FlashStore store(host().function(*hostsim::PciLocation::parse("0000:18:00.0"))->folder() +
                                      "/memory/fla_flash.bin",
                                  kFlashBytes);
        ASSERT_TRUE(store.program(offset, bytes.data(), (uint32_t)bytes.size()));
    }
    uint8_t Byte(KOR_ADAPTER_HANDLE handle, uint32_t offset) {
        uint8_t value = 0;
        EXPECT_EQ(KorReadFlash8(handle, offset, &value), KOR_SUCCESS);
        return value;
    }
    uint32_t Eecd(KOR_ADAPTER_HANDLE handle) {
        uint32_t value = 0;
        EXPECT_EQ(KorReadMacRegister32(handle, KOR_TREMIX_REG_EECD, &value), KOR_SUCCESS);
        return value;
    }
};

TEST_F(TremixFlashPaths, TheWindowReadsTheFlashAndTheImageReadGivesItWithProgress) {
    KOR_ADAPTER_HANDLE handle = OpenGqs();
    ASSERT_NE(handle, nullptr);
    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashSize(handle, &size), KOR_SUCCESS);
    EXPECT_EQ(size, kFlashBytes);
    ASSERT_NE(Adapter(handle)->FlashInfo.MappedAddress, nullptr);
    EXPECT_EQ(Adapter(handle)->Operations.ReadFlash8, KorMemReadFlash8);
    // The factory option ROM opens the flash.
    EXPECT_EQ(Byte(handle, 0), 0x55);
    EXPECT_EQ(Byte(handle, 1), 0xAA);

    // An odd length: dwords, then the last bytes one at a time; progress at each 4 KB and 100.
    const uint32_t length = 0x2003;
    std::vector<uint8_t> buffer(length, 0);
    uint32_t asked = length;
    g_progress.clear();
    ASSERT_EQ(_KorGqaiReadFlashImageMemoryMappedIoEx(handle, buffer.data(), &asked, RecordProgress), KOR_SUCCESS);
    EXPECT_EQ(buffer, Chip(0, length));
    EXPECT_EQ(g_progress, (std::vector<uint32_t>{4096u * 100 / length, 8192u * 100 / length, 100}));

    // More than the flash: cut to its size and answered with 1; nothing, or no buffer: 1.
    asked = kFlashBytes + 1;
    EXPECT_EQ(_KorGqaiReadFlashImageMemoryMappedIoEx(handle, buffer.data(), &asked, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(asked, kFlashBytes);
    asked = 0;
    EXPECT_EQ(_KorGqaiReadFlashImageMemoryMappedIoEx(handle, buffer.data(), &asked, nullptr), KOR_INVALID_PARAMETER);
    asked = 4;
    EXPECT_EQ(_KorGqaiReadFlashImageMemoryMappedIoEx(handle, nullptr, &asked, nullptr), KOR_INVALID_PARAMETER);
}

// A window byte program lands only while the flash writes are enabled and the window takes
// programs; the image writer's read-back catches a dropped program and the bit-banged bus
// writes it instead.
TEST_F(TremixFlashPaths, WindowProgramsNeedTheWriteEnableAndADroppedOneGoesOverTheBus) {
    struct Case {
        const char* name;
        bool enable;
        bool windowIgnores;
        bool lands;
    };
    const Case cases[] = {
        {"enabled", true, false, true},
        {"not enabled", false, false, false},
        {"window drops programs", true, true, false},
    };
    constexpr uint32_t kAt = 0x40000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json faults = nlohmann::json::object();
        if (c.windowIgnores) {
            faults["window_writes_ignored"] = 1;
        }
        KOR_ADAPTER_HANDLE handle = OpenGqs(faults);
        ASSERT_NE(handle, nullptr);
        if (c.enable) {
            ASSERT_EQ(KorEnableFlashWrites(handle), KOR_SUCCESS);
            EXPECT_EQ(Eecd(handle) & kEecdWriteField, 0x20u);
        }
        ASSERT_EQ(KorWriteFlash8(handle, kAt, 0x5A), KOR_SUCCESS);
        EXPECT_EQ(Byte(handle, kAt), c.lands ? 0x5A : 0xFF);
        ASSERT_EQ(KorDisableFlashWrites(handle), KOR_SUCCESS);
        EXPECT_EQ(Eecd(handle) & kEecdWriteField, 0x10u);

        // The common write path: whatever the window does, the bytes end up in the chip.
        const std::vector<uint8_t> data = {0x01, 0x23, 0x45, 0x67, 0x89};
        ASSERT_EQ(KorEnableFlashWrites(handle), KOR_SUCCESS);
        EXPECT_EQ(_KorSerialFlashProgram(handle, data.data(), (uint32_t)data.size(), kAt + 0x100, nullptr),
                  KOR_SUCCESS);
        EXPECT_EQ(Chip(kAt + 0x100, (uint32_t)data.size()), data);
        Finish();
    }
}

// FLA's chip erase empties the flash, takes its time on the virtual clock and puts EECD back as
// it found it.
TEST_F(TremixFlashPaths, TheChipEraseEmptiesTheFlashAndRestoresEecd) {
    KOR_ADAPTER_HANDLE handle = OpenGqs();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(Adapter(handle)->Operations.EraseFlashImage, _KorTremixEraseFlashImage);
    ASSERT_EQ(KorEnableFlashWrites(handle), KOR_SUCCESS);
    const uint32_t before = Eecd(handle);
    const uint64_t start = hostsim::VirtualClock(dir()).offsetNs();
    ASSERT_EQ(KorEraseFlashImage(handle), KOR_SUCCESS);
    EXPECT_GT(hostsim::VirtualClock(dir()).offsetNs() - start, 100'000'000u);  // the part's erase time passed
    EXPECT_EQ(Eecd(handle) & kEecdWriteField, before & kEecdWriteField);
    EXPECT_EQ(Chip(0, 4), (std::vector<uint8_t>(4, 0xFF)));
    EXPECT_EQ(Byte(handle, 0), 0xFF);
}

// An NVM that does not give the whole part to the window (word 0x0F without its full-size bit)
// leaves the flash's top beyond it: a bulk read across the window's end takes the rest over the
// bit-banged bus.
TEST_F(TremixFlashPaths, ABulkReadPastTheWindowTakesTheTailOverTheBus) {
    KOR_ADAPTER_HANDLE handle = OpenGqs();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(KorWriteEeprom16(handle, 0x0F, 0x0400), KOR_SUCCESS);  // 1 MB, top 128 KB reserved
    ASSERT_EQ(KorUpdateEepromChecksum(handle), KOR_SUCCESS);
    KorReleaseAdapter(handle);
    open_.clear();
    constexpr uint32_t kWindow = kFlashBytes - 0x20000;
    std::vector<uint8_t> pattern(0x200);
    for (uint32_t i = 0; i < pattern.size(); ++i) {
        pattern[i] = (uint8_t)(i * 7 + 3);
    }
    ASSERT_NO_FATAL_FAILURE(Program(kWindow - 0x100, pattern));
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashSize(handle, &size), KOR_SUCCESS);
    EXPECT_EQ(size, kWindow);
    std::vector<uint8_t> read(pattern.size(), 0);
    ASSERT_EQ(KorMemReadFlashData(handle, kWindow - 0x100, (uint32_t)read.size(), read.data(), nullptr), KOR_SUCCESS);
    EXPECT_EQ(read, pattern);
    // Wholly beyond the window.
    std::vector<uint8_t> beyond(0x80, 0);
    ASSERT_EQ(KorMemReadFlashData(handle, kWindow, (uint32_t)beyond.size(), beyond.data(), nullptr), KOR_SUCCESS);
    EXPECT_EQ(beyond, std::vector<uint8_t>(pattern.begin() + 0x100, pattern.begin() + 0x180));
}

// The byte, erase, image and verification slots by register access, flash window and MAC type.
TEST_F(TremixFlashPaths, TheInstallerChoosesThePathsByAccessAndMacType) {
    // Through the tool driver (the base-driver mode of this platform always takes the bus and
    // the mapped window).
    ASSERT_NO_FATAL_FAILURE(Start(true, {TremixFunction(kBus, kGqs)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    KorAdapter* adapter = Adapter(handle);
    using Read8 = KOR_STATUS (*)(KOR_ADAPTER_HANDLE, uint32_t, uint8_t*);
    using Erase = KOR_STATUS (*)(KOR_ADAPTER_HANDLE);
    using WriteImage = KOR_STATUS (*)(KOR_ADAPTER_HANDLE, const uint8_t*, uint32_t, KOR_PROGRESS_CALLBACK);
    using ReadImage = KOR_STATUS (*)(KOR_ADAPTER_HANDLE, uint8_t*, uint32_t*);
    struct Case {
        const char* name;
        KOR_MAC_TYPE mac;
        uint32_t flags;
        bool mapped;
        Read8 read8;
        Erase erase;
        WriteImage write;
        ReadImage readImage;
        uint32_t verifyStart;  // GetFlashVerifyStartOffset of 0x100
    };
    const Case cases[] = {
        {"mapped window", 66, 0, true, KorMemReadFlash8, _KorTremixEraseFlashImage, _KorSerialFlashWriteImage, nullptr,
         0x100},
        {"no window", 66, 0, false, _KorSpiReadFlash8, _KorTremixEraseFlashImage, _KorSerialFlashWriteImage, nullptr,
         0x100},
        {"I/O window asked for", 66, KOR_TREMIX_FLAG_IO_FLASH_WINDOW, true, _KorTremixIoReadFlash8,
         _KorTremixEraseFlashImage, _KorSerialFlashWriteImage, nullptr, 0x100},
        {"registers through the configuration window", 66, 0x2, true, _KorSpiReadFlash8, _KorTremixEraseFlashImage,
         _KorSerialFlashWriteImage, nullptr, 0x100},
        {"type 67 reads its image through the window", 67, 0, true, KorMemReadFlash8, _KorTremixEraseFlashImage,
         _KorSerialFlashWriteImage, _KorGqaiReadFlashImageMemoryMappedIo, 0x100},
        {"serial part below 63", 20, 0, true, KorMemReadFlash8, _KorSerialFlashEraseImage, _KorSerialFlashWriteImage,
         nullptr, 0x100},
        {"parallel part", 8, 0, true, KorMemReadFlash8, _KorParallelFlashEraseImage, _KorSerialFlashWriteImage, nullptr,
         0x100},
        {"type 31 keeps its first 8 KB", 31, 0, true, KorMemReadFlash8, nullptr, nullptr, nullptr, 0x2100},
    };
    const KOR_MAC_TYPE mac = adapter->MacType;
    uint8_t* const mapping = adapter->FlashInfo.MappedAddress;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KOR_ADAPTER_OPERATIONS ops = {};
        adapter->MacType = c.mac;
        adapter->FlashInfo.MappedAddress = c.mapped ? mapping : nullptr;
        _KorTremixInstallFlashPaths(adapter, ops, c.flags);
        EXPECT_EQ(ops.ReadFlash8, c.read8);
        EXPECT_EQ(ops.EraseFlashImage, c.erase);
        EXPECT_EQ(ops.WriteFlashImage, c.write);
        EXPECT_EQ(ops.ReadFlashImage, c.readImage);
        EXPECT_EQ(ops.EnableFlashWrites, _KorTremixEnableFlashWrites);
        uint32_t start = 0x100;
        ASSERT_NE(ops.GetFlashVerifyStartOffset, nullptr);
        EXPECT_EQ(ops.GetFlashVerifyStartOffset(handle, &start), KOR_SUCCESS);
        EXPECT_EQ(start, c.verifyStart);
    }
    // The shadow-RAM parts keep what their installers chose.
    KOR_ADAPTER_OPERATIONS ops = {};
    adapter->MacType = 70;
    _KorTremixInstallFlashPaths(adapter, ops, 0);
    EXPECT_EQ(ops.ReadFlash8, nullptr);
    EXPECT_EQ(ops.EraseFlashImage, nullptr);
    EXPECT_EQ(ops.EnableFlashWrites, nullptr);
    adapter->MacType = mac;
    adapter->FlashInfo.MappedAddress = mapping;
}

}  // namespace
