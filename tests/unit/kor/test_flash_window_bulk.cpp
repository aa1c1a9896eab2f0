// Bulk transfers through the mapped flash window: reads that the bit-banged bus finishes beyond
// the window, ownership given up every 4096 bytes and lost in the middle, the window and
// slot-based image writers, and a program that the window covers only partly. The window lies
// over the register file of a simulated function; the serial chip behind the pins holds what
// lies beyond it, with other bytes than the window, so that each byte shows where it came from.
#include <algorithm>

#include "kor_flash_window.h"
#include "kor_ops_logic.h"
#include "kor_serial_flash.h"
#include "test_flash_rig_fixture.h"

namespace {

using flashrig::FlashRig;
using flashrig::Ownership;
using flashrig::Pattern;

constexpr uint32_t kWindowSize = 0x2000;
constexpr uint32_t kSerialSize = 0x40000;
constexpr uint16_t kWindowChipPart = 0xEF40;

std::vector<uint8_t> g_bulkProgress;
void BulkProgress(uint8_t percent) { g_bulkProgress.push_back(percent); }

class WindowBulk : public FlashRig {
protected:
    void SetUp() override {
        FlashRig::SetUp();
        g_bulkProgress.clear();
        FitSerialPart(kWindowChipPart, kSerialSize);
        MapWindow(kWindowSize);
        windowBytes_ = Pattern(kWindowSize, 0x10);
        chipBytes_ = Pattern(0x4000, 0x99);
        FillWindow(0, windowBytes_);
        FillChip(0, chipBytes_);
    }
    std::vector<uint8_t> windowBytes_;
    std::vector<uint8_t> chipBytes_;
};

TEST_F(WindowBulk, AReadPastTheWindowFinishesOverTheBusInPlace) {
    struct Case {
        uint32_t Start;
        uint32_t Count;
    };
    // Inside and beyond, wholly beyond, wholly inside ending at the window's end.
    for (const Case c : {Case{0x1F00, 0x300}, Case{0x3000, 0x100}, Case{0x1000, 0x1000}}) {
        std::vector<uint8_t> buffer(c.Count, 0);
        ASSERT_EQ(KorMemReadFlashData(handle_, c.Start, c.Count, buffer.data(), nullptr), KOR_SUCCESS) << c.Start;
        for (uint32_t i = 0; i < c.Count; i++) {
            const uint32_t at = c.Start + i;
            ASSERT_EQ(buffer[i], at < kWindowSize ? windowBytes_[at] : chipBytes_[at]) << std::hex << at;
        }
        const std::vector<uint8_t> opcodes = TakeOpcodes();
        EXPECT_EQ(!opcodes.empty(), c.Start + c.Count > kWindowSize) << c.Start;
    }
    // Ownership for reading around each window part; the third read's 4096th byte gives it up
    // and takes it again once more.
    EXPECT_EQ(Ownership().taken, (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(Ownership().released, 4);
}

TEST_F(WindowBulk, OwnershipIsGivenUpEvery4096BytesAndItsLossEndsTheRead) {
    std::vector<uint8_t> buffer(kWindowSize, 0);
    const uint64_t before = flashrig::NowNs();
    ASSERT_EQ(KorMemReadFlashData(handle_, 0, kWindowSize, buffer.data(), BulkProgress), KOR_SUCCESS);
    EXPECT_EQ(buffer, windowBytes_);
    EXPECT_EQ(Ownership().taken.size(), 3u);
    EXPECT_EQ(Ownership().released, 3);
    EXPECT_GE(flashrig::NowNs() - before, 2u * 5000000u);  // two pauses of 5 ms
    EXPECT_EQ(g_bulkProgress, (std::vector<uint8_t>{50, 100}));

    Ownership() = {};
    Ownership().refuseFrom = 2;
    std::fill(buffer.begin(), buffer.end(), 0);
    EXPECT_EQ(KorMemReadFlashData(handle_, 0, kWindowSize, buffer.data(), nullptr), 0xC86A2044u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 4096, windowBytes_.begin()));
    EXPECT_EQ(buffer[4096], 0);
    // Given up for the pause; the refused acquisition left nothing to give back.
    EXPECT_EQ(Ownership().released, 1);
    EXPECT_EQ(Ownership().taken.size(), 2u);

    // Refused at once: nothing read.
    Ownership() = {};
    Ownership().refuseFrom = 1;
    EXPECT_EQ(KorMemReadFlashData(handle_, 0, 0x10, buffer.data(), nullptr), 0xC86A2044u);
    EXPECT_EQ(Ownership().released, 0);
}

TEST_F(WindowBulk, ReadChecksAndTheWholeImageRead) {
    std::vector<uint8_t> buffer(kSerialSize + 1, 0);
    EXPECT_EQ(KorMemReadFlashData(handle_, kSerialSize - 4, 5, buffer.data(), nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorMemReadFlashData(handle_, 0, 4, nullptr, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorMemReadFlashData(nullptr, 0, 4, buffer.data(), nullptr), KOR_INVALID_ADAPTER_HANDLE);
    EXPECT_TRUE(Ownership().taken.empty());

    uint32_t size = kWindowSize - 1;
    EXPECT_EQ(KorMemReadFlashImageWithSemaphore(handle_, buffer.data(), &size, nullptr), KOR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(size, kWindowSize);
    size = 0;
    EXPECT_EQ(KorMemReadFlashImageWithSemaphore(handle_, nullptr, &size, nullptr), KOR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(size, kWindowSize);
    size = kSerialSize + 1;
    EXPECT_EQ(KorMemReadFlashImageWithSemaphore(handle_, buffer.data(), &size, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(size, kSerialSize);
    size = kWindowSize + 0x100;
    ASSERT_EQ(KorMemReadFlashImageWithSemaphore(handle_, buffer.data(), &size, nullptr), KOR_SUCCESS);
    EXPECT_TRUE(std::equal(windowBytes_.begin(), windowBytes_.end(), buffer.begin()));
    EXPECT_TRUE(std::equal(chipBytes_.begin() + kWindowSize, chipBytes_.begin() + kWindowSize + 0x100,
                           buffer.begin() + kWindowSize));

    // Without a window the whole range goes over the bus.
    adapter_->FlashInfo.MappedAddress = nullptr;
    std::vector<uint8_t> serial(0x80, 0);
    ASSERT_EQ(KorMemReadFlashData(handle_, 0x100, 0x80, serial.data(), nullptr), KOR_SUCCESS);
    EXPECT_TRUE(std::equal(serial.begin(), serial.end(), chipBytes_.begin() + 0x100));
    EXPECT_EQ(KorMemReadFlashImageWithSemaphore(handle_, buffer.data(), &size, nullptr), KOR_INVALID_PARAMETER);
}

TEST_F(WindowBulk, TheWindowWriterWritesUnderOwnershipAndTheBusFinishesTheTail) {
    const std::vector<uint8_t> data = Pattern(0x300, 0x5C);
    // Only the bytes below the window's end go through the window.
    ASSERT_EQ(_KorMemWriteFlashImage(handle_, data.data(), 0x300, 0x1F00, nullptr), KOR_SUCCESS);
    EXPECT_EQ(WindowBytes(0x1F00, 0x100), std::vector<uint8_t>(data.begin(), data.begin() + 0x100));
    EXPECT_EQ(Ownership().taken, (std::vector<uint32_t>{1}));
    EXPECT_EQ(Ownership().released, 1);
    EXPECT_TRUE(TakeOpcodes().empty());

    // The program path: the window part, then the rest bit-banged from the window's end.
    FillChip(0, std::vector<uint8_t>(0x4000, 0xFF));
    const std::vector<uint8_t> other = Pattern(0x300, 0x3A);
    ASSERT_EQ(_KorSerialFlashProgram(handle_, other.data(), 0x300, 0x1F00, BulkProgress), KOR_SUCCESS);
    EXPECT_EQ(WindowBytes(0x1F00, 0x100), std::vector<uint8_t>(other.begin(), other.begin() + 0x100));
    EXPECT_EQ(ChipBytes(kWindowSize, 0x200), std::vector<uint8_t>(other.begin() + 0x100, other.end()));
    EXPECT_EQ(ChipBytes(kWindowSize - 0x100, 0x100), std::vector<uint8_t>(0x100, 0xFF));
    ASSERT_FALSE(g_bulkProgress.empty());
    EXPECT_EQ(g_bulkProgress.back(), 100);
}

TEST_F(WindowBulk, WithoutOwnershipTheSlotWriterWritesAndABadByteFailsAfter25Tries) {
    adapter_->Operations.AcquireFlashOwnership = nullptr;
    adapter_->Operations.ReleaseFlashOwnership = nullptr;
    adapter_->Operations.ReadFlash8 = KorMemReadFlash8;
    adapter_->Operations.WriteFlash8 = KorMemWriteFlash8;
    const std::vector<uint8_t> data = Pattern(0x40, 0x71);
    EXPECT_EQ(_KorMemWriteFlashImage(handle_, data.data(), 0x40, 0, nullptr), KOR_NOT_IMPLEMENTED);
    ASSERT_EQ(_KorSerialFlashProgram(handle_, data.data(), 0x40, 0x80, nullptr), KOR_SUCCESS);
    EXPECT_EQ(WindowBytes(0x80, 0x40), data);
    EXPECT_TRUE(TakeOpcodes().empty());

    // A byte that never reads back: 25 tries of 15 us and 100 us, then the failure.
    adapter_->Operations.WriteFlash8 = [](KOR_ADAPTER_HANDLE, uint32_t, uint8_t) { return KOR_SUCCESS; };
    const uint64_t before = flashrig::NowNs();
    const uint8_t byte = (uint8_t)~windowBytes_[0x200];
    EXPECT_EQ(_KorSerialFlashUsingBarsWriteImage(handle_, &byte, 1, 0x200, nullptr), KOR_FLASH_WRITE_FAILED);
    EXPECT_GE(flashrig::NowNs() - before, 25u * 115000u);
    EXPECT_EQ(WindowBytes(0x200, 1)[0], windowBytes_[0x200]);
}

}  // namespace
