// Parallel JEDEC flash on the simulated parallel chip behind the adapter's byte-wide flash
// operations: identification, the erases, the toggle poll and the three programmers by id.
#include <algorithm>

#include "kor_flash_parts.h"
#include "kor_parallel_flash.h"
#include "kor_serial_flash.h"
#include "test_flash_rig_fixture.h"

namespace {

using flashrig::FlashRig;
using flashrig::Pattern;
using hostsim::ParallelProgramming;

constexpr uint32_t kParallelSize = 0x8000;

class ParallelFlash : public FlashRig {};

TEST_F(ParallelFlash, IdentificationReadsTheMakerAndDeviceAndLeavesAutoselect) {
    FitParallelPart(0x1FDC, ParallelProgramming::Page, kParallelSize);
    parallel_->store().replace(0, "\x12\x34", 2);
    uint32_t size = 0;
    uint16_t id = 0;
    ASSERT_EQ(_KorGetFlashIdAndSize(adapter_, &size, &id), KOR_SUCCESS);
    EXPECT_EQ(id, 0x1FDC);
    EXPECT_EQ(size, 0x8000u);
    // Back in read mode: offset 0 reads the array.
    uint8_t b = 0;
    ASSERT_EQ(KorReadFlash8(handle_, 0, &b), KOR_SUCCESS);
    EXPECT_EQ(b, 0x12);
}

TEST_F(ParallelFlash, EraseOfABlankFlashSendsNoCommand) {
    FitParallelPart(0xBFD4, ParallelProgramming::Byte, kParallelSize);
    EXPECT_EQ(_KorParallelFlashEraseImage(handle_), KOR_SUCCESS);
    EXPECT_EQ(parallel_->writesSeen(), 0u);
    EXPECT_EQ(_KorParallelFlashIsNotBlank(handle_), 0u);
    EXPECT_EQ(_KorParallelFlashIsNotBlank(nullptr), 1u);
    EXPECT_EQ(_KorParallelFlashEraseImage(nullptr), KOR_INVALID_ADAPTER_HANDLE);
    EXPECT_EQ(_KorParallelFlashEraseRegion(handle_, 0, 0x1000), KOR_TIMEOUT_ERROR);
}

TEST_F(ParallelFlash, ErasesAndProgrammersFollowTheId) {
    struct Case {
        uint16_t Id;
        ParallelProgramming Programming;
        KOR_PARALLEL_PROGRAMMER Expected;
    };
    const Case cases[] = {
        {0x1FBA, ParallelProgramming::Page, _KorParallelFlashPageProgram},  // 256-byte pages
        {0x1FDC, ParallelProgramming::Page, _KorParallelFlashPageProgram},  // 64-byte pages
        {0xBF3D, ParallelProgramming::Page, _KorParallelFlashPageProgram},  // 128-byte pages
        {0x89B4, ParallelProgramming::Verified, _KorParallelFlashVerifiedProgram},
        {0x31B9, ParallelProgramming::Verified, _KorParallelFlashVerifiedProgram},
        {0x1F03, ParallelProgramming::Byte, _KorParallelFlashByteProgram},
        {0xBFD7, ParallelProgramming::Byte, _KorParallelFlashByteProgram},
    };
    for (const Case& c : cases) {
        FitParallelPart(c.Id, c.Programming, kParallelSize);
        EXPECT_EQ(_KorParallelFlashProgrammerFor(c.Id), c.Expected) << std::hex << c.Id;
        parallel_->store().replace(0, Pattern(0x400, 1).data(), 0x400);
        ASSERT_EQ(_KorParallelFlashEraseImage(handle_), KOR_SUCCESS) << std::hex << c.Id;
        EXPECT_EQ(_KorParallelFlashIsNotBlank(handle_), 0u) << std::hex << c.Id;

        // 0x1234 bytes: a short last page, and 0xFF bytes the byte programmer skips.
        std::vector<uint8_t> image = Pattern(0x1234, (uint8_t)c.Id);
        image[0x10] = 0xFF;
        const KOR_STATUS programmed = c.Expected(handle_, image.data(), (uint32_t)image.size(), nullptr);
        std::vector<uint8_t> chip(image.size());
        parallel_->store().read(0, chip.data(), (uint32_t)chip.size());
        ASSERT_EQ(programmed, KOR_SUCCESS) << std::hex << c.Id;
        EXPECT_EQ(chip, image) << std::hex << c.Id;
    }
    // Serial parts have none.
    EXPECT_EQ(_KorParallelFlashProgrammerFor(0xEF40), nullptr);
    EXPECT_EQ(_KorParallelFlashProgrammerFor(0xFDFD), nullptr);
}

TEST_F(ParallelFlash, TheImageWriterProgramsParallelPartsByTheirProgrammer) {
    FitParallelPart(0x1F05, ParallelProgramming::Byte, kParallelSize);
    // No serial part applied: the erase is the adapter's EraseFlashImage operation.
    adapter_->Operations.EraseFlashImage = _KorParallelFlashEraseImage;
    parallel_->store().replace(0, Pattern(0x100, 3).data(), 0x100);
    const std::vector<uint8_t> image = Pattern(0x900, 0x44);
    ASSERT_EQ(_KorSerialFlashWriteImage(handle_, image.data(), (uint32_t)image.size(), nullptr), KOR_SUCCESS);
    std::vector<uint8_t> chip(kParallelSize);
    parallel_->store().read(0, chip.data(), kParallelSize);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.begin()));
    EXPECT_TRUE(std::all_of(chip.begin() + image.size(), chip.end(), [](uint8_t b) { return b == 0xFF; }));
}

TEST_F(ParallelFlash, AByteThatNeverVerifiesFailsEachProgrammer) {
    struct Case {
        uint16_t Id;
        ParallelProgramming Programming;
    };
    const Case cases[] = {
        {0x1F35, ParallelProgramming::Page},
        {0x2002, ParallelProgramming::Verified},
        {0x2027, ParallelProgramming::Byte},
    };
    for (const Case& c : cases) {
        FitParallelPart(c.Id, c.Programming, kParallelSize);
        parallel_->faults().neverVerifies = 0x85;
        const std::vector<uint8_t> image(0x100, 0x00);
        EXPECT_EQ(_KorParallelFlashProgrammerFor(c.Id)(handle_, image.data(), 0x100, nullptr), KOR_FLASH_WRITE_FAILED)
            << std::hex << c.Id;
        uint8_t before = 0;
        parallel_->store().read(0x84, &before, 1);
        EXPECT_EQ(before, 0x00) << std::hex << c.Id;
    }
}

TEST_F(ParallelFlash, AToggleThatNeverSettlesFailsThePoll) {
    FitParallelPart(0x1F13, ParallelProgramming::Byte, kParallelSize);
    parallel_->faults().toggleStuck = true;
    const uint64_t before = flashrig::NowNs();
    const std::vector<uint8_t> image = {0x12};  // neither value the toggling reads give
    EXPECT_EQ(_KorParallelFlashByteProgram(handle_, image.data(), 1, nullptr), KOR_FLASH_WRITE_FAILED);
    EXPECT_EQ(_KorParallelFlashPollToggle(handle_), KOR_FLASH_WRITE_FAILED);
    EXPECT_GE(flashrig::NowNs() - before, 1000u * 10000u);
}

TEST_F(ParallelFlash, AChipEraseWhoseToggleNeverSettlesEndsInTimeAndChecksTheFlash) {
    // Reads of a second each: the toggle polls' time bound ends the wait after two polls of
    // 1000 double reads, far before their count would.
    FitParallelPart(0x1F13, ParallelProgramming::Byte, kParallelSize);
    ASSERT_TRUE(parallel_->store().replace(0x10, "\x12", 1));
    parallel_->faults().toggleStuck = true;
    SlowParallelReads(1000000);
    const uint64_t before = flashrig::NowNs();
    EXPECT_EQ(_KorParallelFlashEraseImage(handle_), KOR_FLASH_WRITE_FAILED);  // the bytes still toggle
    const uint64_t seconds = (flashrig::NowNs() - before) / 1000000000u;
    EXPECT_GE(seconds, 2000u);
    EXPECT_LT(seconds, 10000u);
}

}  // namespace
