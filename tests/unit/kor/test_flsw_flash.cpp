// Sequenced flash access through the FLSW registers, on the simulated FLSW block in front of
// the serial NOR chip: cycles, small accesses, bursts, region erases with their widening and
// ownership, and the region writer.
#include <algorithm>

#include "kor_flsw_flash.h"
#include "kor_ops_logic.h"
#include "long_pass.h"
#include "test_flash_rig_fixture.h"

namespace {

using flashrig::FlashRig;
using flashrig::Ownership;
using flashrig::Pattern;

constexpr uint32_t kFlswSize = 0x10000;
constexpr uint32_t kRead = 0, kWrite = 1, kErase = 2;

class FlswFlash : public FlashRig {
protected:
    void SetUp() override {
        FlashRig::SetUp();
        FitSerialPart(0xEF40, kFlswSize);
        FitFlsw();
        adapter_->Operations.WriteFlash8 = _KorFlswWriteFlash8;
        adapter_->Operations.EraseFlashRegion = KorFlswEraseFlashRegion;
    }
};

TEST_F(FlswFlash, CommandsAreCheckedAndARejectedOneIsReported) {
    EXPECT_EQ(_KorHwSeqIssueCommand(adapter_, KOR_FLSW_COMMAND_READ, 0x1000000), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorHwSeqIssueCommand(adapter_, 0x10000000, 0), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorHwSeqSetByteCount(adapter_, 4096), KOR_INVALID_PARAMETER);
    EXPECT_EQ(flsw_->commandsAccepted(kRead), 0u);
    EXPECT_EQ(_KorHwSeqIssueCommand(adapter_, KOR_FLSW_COMMAND_READ, 0xFFFFFF), KOR_SUCCESS);
    flsw_->faults().rejectCommands = true;
    EXPECT_EQ(_KorHwSeqIssueCommand(adapter_, KOR_FLSW_COMMAND_READ, 0), KOR_INVALID_PARAMETER);
    uint8_t b = 0;
    EXPECT_EQ(_KorFlswReadFlash8(handle_, 0, &b), KOR_INVALID_PARAMETER);

    // A cycle that ends with the error bit is done, with the error reported when asked.
    flsw_->faults().rejectCommands = false;
    flsw_->faults().failCycles = true;
    bool error = false;
    EXPECT_EQ(_KorHwSeqWaitForCycleDone(adapter_, &error), KOR_SUCCESS);
    EXPECT_TRUE(error);
}

TEST_F(FlswFlash, SmallWritesTakeOwnershipAndReadsDoNot) {
    ASSERT_EQ(_KorFlswWriteFlash8(handle_, 0x101, 0xA5), KOR_SUCCESS);
    ASSERT_EQ(_KorFlswWriteFlash16(handle_, 0x202, 0x1234), KOR_SUCCESS);
    ASSERT_EQ(_KorFlswWriteFlash32(handle_, 0x304, 0xCAFEF00D), KOR_SUCCESS);
    EXPECT_EQ(ChipBytes(0x100, 3), (std::vector<uint8_t>{0xFF, 0xA5, 0xFF}));
    EXPECT_EQ(ChipBytes(0x202, 2), (std::vector<uint8_t>{0x34, 0x12}));
    EXPECT_EQ(ChipBytes(0x304, 4), (std::vector<uint8_t>{0x0D, 0xF0, 0xFE, 0xCA}));
    EXPECT_EQ(Ownership().taken, (std::vector<uint32_t>{1, 1, 1}));
    EXPECT_EQ(Ownership().released, 3);

    uint8_t b = 0;
    uint16_t w = 0;
    uint32_t d = 0;
    ASSERT_EQ(_KorFlswReadFlash8(handle_, 0x101, &b), KOR_SUCCESS);
    ASSERT_EQ(_KorFlswReadFlash16(handle_, 0x202, &w), KOR_SUCCESS);
    ASSERT_EQ(_KorFlswReadFlash32(handle_, 0x304, &d), KOR_SUCCESS);
    EXPECT_EQ(b, 0xA5);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(d, 0xCAFEF00Du);
    EXPECT_EQ(Ownership().taken.size(), 3u);

    const struct {
        const char* Name;
        KOR_STATUS Got;
        KOR_STATUS Expected;
    } refusals[] = {
        {"write past the size", _KorFlswWriteFlash32(handle_, kFlswSize - 2, 0), KOR_INVALID_PARAMETER},
        {"read past the size", _KorFlswReadFlash16(handle_, kFlswSize - 1, &w), KOR_INVALID_PARAMETER},
        {"five bytes", _KorFlswWriteFlash(handle_, 0, 5, 0), KOR_INVALID_PARAMETER},
        {"stray handle", _KorFlswWriteFlash8(nullptr, 0, 0), KOR_INVALID_ADAPTER_HANDLE},
    };
    for (const auto& r : refusals) {
        EXPECT_EQ(r.Got, r.Expected) << r.Name;
    }
    // Ownership refused: its status, nothing written.
    Ownership().refuseFrom = 1;
    EXPECT_EQ(_KorFlswWriteFlash8(handle_, 0x400, 0x00), 0xC86A2044u);
    EXPECT_EQ(ChipBytes(0x400, 1)[0], 0xFF);
    EXPECT_EQ(flsw_->commandsAccepted(kWrite), 3u);
}

TEST_F(FlswFlash, A4096ByteReadTakesTwoBursts) {
    const std::vector<uint8_t> bytes = Pattern(0x2000, 0x61);
    FillChip(0x1000, bytes);
    std::vector<uint32_t> dwords(1024, 0);
    std::vector<uint8_t> seen;
    static std::vector<uint8_t>* progress = nullptr;
    progress = &seen;
    ASSERT_EQ(_KorFlswReadFlashData(handle_, 0x1000, 4096, dwords.data(), [](uint8_t p) { progress->push_back(p); }),
              KOR_SUCCESS);
    EXPECT_EQ(flsw_->commandsAccepted(kRead), 2u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 4096, reinterpret_cast<const uint8_t*>(dwords.data())));
    EXPECT_EQ(seen, (std::vector<uint8_t>{1023 * 100 / 1024, 100}));
    EXPECT_TRUE(Ownership().taken.empty());

    EXPECT_EQ(_KorFlswReadFlashData(handle_, 0, 6, dwords.data(), nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorFlswReadFlashData(handle_, kFlswSize - 4, 8, dwords.data(), nullptr), KOR_INVALID_PARAMETER);

    // The image read: the whole reported flash, or the size it needs.
    std::vector<uint8_t> image(kFlswSize, 0);
    uint32_t size = kFlswSize - 1;
    EXPECT_EQ(_KorFlswReadFlashImage(handle_, image.data(), &size, nullptr), KOR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(size, kFlswSize);
    ASSERT_EQ(_KorFlswReadFlashImage(handle_, image.data(), &size, nullptr), KOR_SUCCESS);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.begin() + 0x1000));
    EXPECT_EQ(image[0xFFF], 0xFF);
}

TEST_F(FlswFlash, A258ByteWriteIsOneBurstAndTwoBytes) {
    const std::vector<uint8_t> data = Pattern(258, 0x13);
    ASSERT_EQ(_KorFlswWriteFlashData(handle_, 0x2000, 258, data.data(), nullptr), KOR_SUCCESS);
    EXPECT_EQ(ChipBytes(0x2000, 258), data);
    EXPECT_EQ(ChipBytes(0x2000 + 258, 1)[0], 0xFF);
    EXPECT_EQ(flsw_->commandsAccepted(kWrite), 3u);
    // The burst under one ownership, each single byte under its own.
    EXPECT_EQ(Ownership().taken.size(), 3u);
    EXPECT_EQ(Ownership().released, 3);

    EXPECT_EQ(_KorFlswWriteFlashData(handle_, kFlswSize - 4, 5, data.data(), nullptr), KOR_INVALID_PARAMETER);
    // Ownership refused for the burst: nothing of it is written.
    Ownership() = {};
    Ownership().refuseFrom = 1;
    EXPECT_EQ(_KorFlswWriteFlashData(handle_, 0x3000, 16, data.data(), nullptr), 0xC86A2044u);
    EXPECT_EQ(ChipBytes(0x3000, 16), std::vector<uint8_t>(16, 0xFF));
}

// A write or erase cycle that the sequencer ends with its error bit failed: the writers stop
// there with the failure and its cause, never with success. Reads go on (the error bit belongs
// to the cycle that set it).
TEST_F(FlswFlash, ACycleEndingWithTheErrorBitFailsTheWriteOrErase) {
    const std::vector<uint8_t> data = Pattern(16, 0x5A);
    flsw_->faults().failCycles = true;
    const struct {
        const char* Name;
        KOR_STATUS Got;
        KOR_STATUS Expected;
    } cases[] = {
        {"small write", _KorFlswWriteFlash32(handle_, 0x100, 0x12345678), KOR_FLASH_WRITE_FAILED},
        {"burst", _KorFlswWriteFlashData(handle_, 0x2000, 16, data.data(), nullptr), KOR_FLASH_WRITE_FAILED},
        {"erase", KorFlswEraseFlashRegion(handle_, 0x3000, 0x1000), KOR_FLASH_ERASE_FAILED},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.Got, c.Expected) << c.Name;
    }
    EXPECT_STREQ(KorGetNvmWriteFailure(handle_), "the flash sequencer ended a write or erase cycle with its error bit");
    EXPECT_EQ((int)Ownership().taken.size(), Ownership().released) << "ownership given back after the failure";
    uint32_t d = 0;
    EXPECT_EQ(_KorFlswReadFlash32(handle_, 0x100, &d), KOR_SUCCESS);
}

TEST_F(FlswFlash, RegionErasesAreWidenedToSectorsAndBounded) {
    struct Case {
        uint32_t Offset;
        uint32_t Size;
        KOR_STATUS Expected;
        uint32_t Sectors;
    };
    const Case cases[] = {
        {0x1800, 0x100, KOR_SUCCESS, 1},                         // the single sector at 0x1000
        {0x0FFF, 0x2, KOR_SUCCESS, 2},                           // both sectors it touches
        {kFlswSize - 0x1000, 0x1000, KOR_SUCCESS, 1},            // ends at the flash size
        {kFlswSize - 0x1000, 0x1001, KOR_INVALID_PARAMETER, 0},  // one sector more
    };
    for (const Case& c : cases) {
        FillChip(0, std::vector<uint8_t>(kFlswSize, 0x00));
        const uint32_t before = flsw_->commandsAccepted(kErase);
        EXPECT_EQ(KorFlswEraseFlashRegion(handle_, c.Offset, c.Size), c.Expected) << std::hex << c.Offset;
        EXPECT_EQ(flsw_->commandsAccepted(kErase) - before, c.Sectors) << std::hex << c.Offset;
        if (c.Expected == KOR_SUCCESS) {
            const uint32_t sector = c.Offset & ~0xFFFu;
            EXPECT_EQ(ChipBytes(sector, 0x1000), std::vector<uint8_t>(0x1000, 0xFF)) << std::hex << c.Offset;
            if (sector != 0) {
                EXPECT_EQ(ChipBytes(sector - 1, 1)[0], 0x00);
            }
        }
    }
}

// A region that starts inside a dword and crosses a sector boundary, the first dword with it:
// every byte reads back, the sectors it touches are erased around it, nothing else changes.
TEST_F(FlswFlash, AnUnalignedRegionWriteAcrossASectorBoundaryReadsBack) {
    adapter_->Operations.WriteFlashRegion = _KorFlswWriteFlashRegion;
    struct Case {
        uint32_t Offset;
        uint32_t Count;
        uint32_t FirstSector;
        uint32_t EndSector;
    };
    const Case cases[] = {
        {0xEFFD, 8, 0xE000, kFlswSize},  // the first dword holds 0xEFFD..0xF000
        {0x1FFE, 0x1004, 0x1000, 0x4000},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> old = Pattern(kFlswSize, 0x5A);
        FillChip(0, old);
        const std::vector<uint8_t> data = Pattern(c.Count, 0x13);
        ASSERT_EQ(KorWriteFlashRegion(handle_, data.data(), c.Count, c.Offset, nullptr), KOR_SUCCESS)
            << std::hex << c.Offset;
        std::vector<uint8_t> expected = old;
        std::fill(expected.begin() + c.FirstSector, expected.begin() + c.EndSector, 0xFF);
        std::copy(data.begin(), data.end(), expected.begin() + c.Offset);
        const std::vector<uint8_t> got = ChipBytes(0, kFlswSize);
        const auto differ = std::mismatch(got.begin(), got.end(), expected.begin());
        EXPECT_TRUE(differ.first == got.end())
            << std::hex << "region at " << c.Offset << ": byte " << (differ.first - got.begin()) << " reads "
            << (int)*differ.first << ", not " << (int)*differ.second;
    }
}

TEST_F(FlswFlash, ErasesGoBy16KbChunksAndAChunkWithoutOwnershipIsNotErased) {
    FillChip(0, std::vector<uint8_t>(0x8000, 0x00));
    const uint64_t before = flashrig::NowNs();
    ASSERT_EQ(KorFlswEraseFlashRegion(handle_, 0, 0x8000), KOR_SUCCESS);
    EXPECT_EQ(Ownership().taken.size(), 2u);
    EXPECT_GE(flashrig::NowNs() - before, 10000000u);  // the pause between the chunks
    EXPECT_EQ(ChipBytes(0, 0x8000), std::vector<uint8_t>(0x8000, 0xFF));

    FillChip(0, std::vector<uint8_t>(0x8000, 0x00));
    Ownership() = {};
    Ownership().refuseFrom = 2;
    EXPECT_EQ(KorFlswEraseFlashRegion(handle_, 0, 0x8000), 0xC86A2044u);
    EXPECT_EQ(ChipBytes(0, 0x4000), std::vector<uint8_t>(0x4000, 0xFF));
    EXPECT_EQ(ChipBytes(0x4000, 0x4000), std::vector<uint8_t>(0x4000, 0x00));
    EXPECT_EQ(Ownership().released, 1);

    // No ownership to take at all: the erase goes ahead.
    adapter_->Operations.AcquireFlashOwnership = nullptr;
    adapter_->Operations.ReleaseFlashOwnership = nullptr;
    ASSERT_EQ(KorFlswEraseFlashRegion(handle_, 0x4000, 0x4000), KOR_SUCCESS);
    EXPECT_EQ(ChipBytes(0x4000, 0x4000), std::vector<uint8_t>(0x4000, 0xFF));
}

TEST_F(FlswFlash, TheRegionWriterErasesThenWrites) {
    FillChip(0, std::vector<uint8_t>(0x4000, 0x00));
    const std::vector<uint8_t> data = Pattern(0x1003, 0x2E);
    ASSERT_EQ(_KorFlswWriteFlashRegion(handle_, data.data(), (uint32_t)data.size(), 0x1000, nullptr), KOR_SUCCESS);
    EXPECT_EQ(ChipBytes(0x1000, (uint32_t)data.size()), data);
    EXPECT_EQ(ChipBytes(0x2003, 0xFFD), std::vector<uint8_t>(0xFFD, 0xFF));  // the widened erase
    EXPECT_EQ(ChipBytes(0x0FFF, 1)[0], 0x00);
    EXPECT_EQ(ChipBytes(0x3000, 1)[0], 0x00);

    EXPECT_EQ(_KorFlswWriteFlashRegion(handle_, data.data(), 0x1001, kFlswSize - 0x1000, nullptr), KOR_FLASH_IMAGE_BAD);
    EXPECT_EQ(_KorFlswWriteFlashRegion(handle_, nullptr, 4, 0, nullptr), KOR_FLASH_IMAGE_BAD);
    EXPECT_EQ(_KorFlswWriteFlashRegion(handle_, data.data(), 0, 0, nullptr), KOR_FLASH_IMAGE_BAD);
}

// Through the public region write: a write that ends at the flash's last byte is taken,
// goes in one command a 256-byte burst, and reads back; one byte further on it is refused
// with the flash untouched.
TEST_F(FlswFlash, ARegionWriteEndingAtTheLastByteGoesInItsBursts) {
    adapter_->Operations.WriteFlashRegion = _KorFlswWriteFlashRegion;
    FillChip(0, std::vector<uint8_t>(kFlswSize, 0x00));
    const std::vector<uint8_t> data = Pattern(0x1000, 0x47);
    const uint32_t at = kFlswSize - (uint32_t)data.size();
    const uint32_t before = flsw_->commandsAccepted(kWrite);
    ASSERT_EQ(KorWriteFlashRegion(handle_, data.data(), (uint32_t)data.size(), at, nullptr), KOR_SUCCESS);
    EXPECT_EQ(flsw_->commandsAccepted(kWrite) - before, 0x1000u / 256);
    EXPECT_EQ(ChipBytes(at, (uint32_t)data.size()), data);

    FillChip(0, std::vector<uint8_t>(kFlswSize, 0x00));
    const uint32_t refusedAt = flsw_->commandsAccepted(kWrite);
    EXPECT_EQ(KorWriteFlashRegion(handle_, data.data(), (uint32_t)data.size(), at + 1, nullptr), KOR_FLASH_IMAGE_BAD);
    EXPECT_EQ(flsw_->commandsAccepted(kWrite), refusedAt);
    EXPECT_EQ(ChipBytes(at, (uint32_t)data.size()), std::vector<uint8_t>(data.size(), 0x00));
}

TEST_F(FlswFlash, ACycleThatNeverEndsTimesOut) {
    LUMORA_LONG_PASS_IN_GXX_BUILD("ten million cycle polls");
    flsw_->faults().neverReady = true;
    const uint64_t before = flashrig::NowNs();
    EXPECT_EQ(_KorHwSeqWaitForCycleDone(adapter_, nullptr), KOR_TIMEOUT_ERROR);
    EXPECT_GE(flashrig::NowNs() - before, 10000000000u);  // 10,000,000 polls 1 us apart
}

// A function gone from the bus (its power cut) reads all ones: busy and done together, which
// no cycle shows. The wait ends at once instead of polling out its ten seconds, and an erase
// stops at its first sector.
TEST_F(FlswFlash, AnAdapterThatReadsAllOnesEndsTheWaitAtOnce) {
    adapter_->Operations.ReadMacRegister32 = [](KOR_ADAPTER_HANDLE, uint32_t, uint32_t* value) {
        *value = 0xFFFFFFFF;
        return KOR_SUCCESS;
    };
    const uint64_t before = flashrig::NowNs();
    bool error = false;
    EXPECT_EQ(_KorHwSeqWaitForCycleDone(adapter_, &error), KOR_TIMEOUT_ERROR);
    EXPECT_TRUE(error);
    EXPECT_NE(KorFlswEraseFlashRegion(handle_, 0, 0x8000), KOR_SUCCESS);
    EXPECT_LT(flashrig::NowNs() - before, 1000000000u);
}

}  // namespace
