// The base driver's NVM transactions of the 40-gigabit module (no tool driver): busy answers
// retried every 100 ms, shadow-RAM range writes in pieces with a read-only word skipped, the
// checksum commit the driver recomputes, module writes in 4 KB pages with the stop of an
// interrupted transaction, the driver's status byte in the readiness wait, and the whole flash
// read in 4 KB pages.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "private/selk_i_internal.h"
#include "shared/selk_nvm.h"
#include "test_selk_nvm_device_fixture.h"

namespace {

using namespace selktest;

class SelkNvmBaseDriver : public SelkNvmDevice {
protected:
    void SetUp() override {
        SelkNvmDevice::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenDevice());
    }
};

// Busy answers are retried every 100 ms, for reads and for the pieces of a write.
TEST_P(SelkNvmBaseDriver, BusyAnswersAreRetried) {
    SetFault("bd_busy", 4);
    uint64_t start = NowMs();
    uint16_t word = 0;
    ASSERT_EQ(KorReadEeprom16(handle_, SELK_SR_NVM_VERSION, &word), KOR_SUCCESS);
    EXPECT_EQ(word, Sr()[SELK_SR_NVM_VERSION]);
    EXPECT_GE(NowMs() - start, 4 * KOR_SELK_BD_NVM_BUSY_DELAY_MS);
    SetFault("bd_busy", 3);
    start = NowMs();
    const uint16_t words[3] = {1, 2, 3};
    ASSERT_EQ(KorWriteShadowRamBuffer16(handle_, 0x7300, 3, words), KOR_SUCCESS);
    EXPECT_EQ(Sr()[0x7302], 3);
    EXPECT_GE(NowMs() - start, 3 * KOR_SELK_BD_NVM_BUSY_DELAY_MS);
}

// A range across two 4 KB pages with a read-only word in the second: the first page goes
// whole, the second word by word with the read-only word left as the device has it; the
// checksum commit then makes the shadow RAM valid again.
TEST_P(SelkNvmBaseDriver, RangeWriteSkipsAReadOnlyWordAndTheChecksumCommits) {
    constexpr uint32_t kFirst = 0x7000;
    constexpr uint32_t kCount = 3000;  // words 0x7000..0x7BB7: pages of 2048 and 952 words
    constexpr uint32_t kReadOnly = 0x7900;
    const uint16_t kept = Sr()[kReadOnly];
    SetFault("nvm_ro_word", kReadOnly);
    std::vector<uint16_t> words(kCount);
    for (uint32_t i = 0; i < kCount; ++i) {
        words[i] = (uint16_t)(0x4000 + i);
    }
    ASSERT_EQ(KorWriteShadowRamBuffer16(handle_, kFirst, kCount, words.data()), KOR_SUCCESS);
    for (uint32_t i = 0; i < kCount; ++i) {
        const uint32_t at = kFirst + i;
        ASSERT_EQ(Sr()[at], at == kReadOnly ? kept : words[i]) << std::hex << at;
    }
    EXPECT_EQ(KorValidateEepromChecksum(handle_), KOR_SELK_CHECKSUM_FAILED);
    ASSERT_EQ(KorUpdateEepromChecksum(handle_), KOR_SUCCESS);
    EXPECT_EQ(KorValidateEepromChecksum(handle_), KOR_SUCCESS);

    // Limits: beyond the shadow RAM (0xC86A200A), more words than it holds (1).
    EXPECT_EQ(KorWriteShadowRamBuffer16(handle_, 0x7FFF, 2, words.data()), KOR_EEPROM_INDEX_BAD);
    std::vector<uint16_t> huge(0x8001, 0);
    EXPECT_EQ(KorWriteShadowRamBuffer16(handle_, 0, 0x8001, huge.data()), KOR_INVALID_PARAMETER);
}

// A range write whose middle page fails stops the driver's open transaction: the failure is
// returned and the next stand-alone write is taken (an open transaction would refuse it).
TEST_P(SelkNvmBaseDriver, AFailedPageStopsTheTransaction) {
    std::vector<uint16_t> words(5000, 0x2222);  // pages of 2048, 2048 and 904 words
    SetFault("nvm_write_fail_at", 2);
    EXPECT_NE(KorWriteShadowRamBuffer16(handle_, 0x6000, (uint32_t)words.size(), words.data()), KOR_SUCCESS);
    EXPECT_EQ(Sr()[0x6000], 0x2222);         // the first page went through
    EXPECT_NE(Sr()[0x6000 + 4999], 0x2222);  // the last never came
    SetFault("nvm_write_fail_at", 0);
    ASSERT_EQ(KorWriteEeprom16(handle_, 0x7400, 0x5151), KOR_SUCCESS);
    EXPECT_EQ(Sr()[0x7400], 0x5151);
}

// A single word goes as a stand-alone piece; a read-only one answers 0xC86A2035.
TEST_P(SelkNvmBaseDriver, WordWrites) {
    ASSERT_EQ(KorWriteEeprom16(handle_, 0x7100, 0xBEEF), KOR_SUCCESS);
    EXPECT_EQ(Sr()[0x7100], 0xBEEF);
    SetFault("nvm_ro_word", 0x7101);
    EXPECT_EQ(KorWriteEeprom16(handle_, 0x7101, 0x1234), KOR_FLASH_PROTECTED);
    EXPECT_NE(Sr()[0x7101], 0x1234);
    EXPECT_EQ(KorWriteEeprom16(handle_, 0x8000, 0x1234), KOR_INVALID_PARAMETER);
}

// A module in 4 KB pages through its free area: written whole it reads back; a failed page ends
// the write with 0xC86A2051 and the module keeps its old contents; the next write goes through.
TEST_P(SelkNvmBaseDriver, ModuleWriteAndTheStopOfAFailedOne) {
    const uint32_t module = SELK_NVM_MODULE_EMP_GLOBAL;
    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashModuleSize(handle_, module, &size), KOR_SUCCESS);
    ASSERT_EQ(size, 0x2000u);
    std::vector<uint8_t> before(size), image(size), read(size);
    ASSERT_EQ(KorReadFlashModule(handle_, module, 0, before.data(), size), KOR_SUCCESS);
    for (uint32_t i = 0; i < size; ++i) {
        image[i] = (uint8_t)(i * 3 + 7);
    }

    SetFault("nvm_write_fail_at", 2);
    ASSERT_EQ(_KorSelkBaseDriverEraseFlashModuleFpa(adapter_, module), KOR_SUCCESS);
    EXPECT_EQ(_KorSelkBaseDriverWriteFlashModule(adapter_, module, 0, image.data(), size, nullptr),
              KOR_FLASH_WRITE_FAILED);
    ASSERT_EQ(KorReadFlashModule(handle_, module, 0, read.data(), size), KOR_SUCCESS);
    EXPECT_EQ(read, before);

    SetFault("nvm_write_fail_at", 0);
    ASSERT_EQ(_KorSelkBaseDriverEraseFlashModuleFpa(adapter_, module), KOR_SUCCESS);
    ASSERT_EQ(_KorSelkBaseDriverWriteFlashModule(adapter_, module, 0, image.data(), size, nullptr), KOR_SUCCESS);
    ASSERT_EQ(KorReadFlashModule(handle_, module, 0, read.data(), size), KOR_SUCCESS);
    EXPECT_EQ(read, image);

    // The data must be the module's size; module 0 is not a module write.
    EXPECT_EQ(_KorSelkBaseDriverWriteFlashModule(adapter_, module, 0, image.data(), size - 1, nullptr),
              KOR_FLASH_IMAGE_BAD);
    EXPECT_EQ(_KorSelkBaseDriverWriteFlashModule(adapter_, 0, 0, image.data(), size, nullptr), KOR_INVALID_PARAMETER);
}

// After the last page of a module only the completion wait runs: while the driver commits the
// module it reads busy (10 s here, past the 4 s a wait between pages allows), and the write
// waits that out in its 100 ms steps, no more; a commit longer than the 180 s completion wait is
// a time-out. The time the writes take is read on the virtual clock against a write of the same
// module without the commit's busy time.
TEST_P(SelkNvmBaseDriver, AfterTheLastPageOnlyTheCompletionWaitRuns) {
    const uint32_t module = SELK_NVM_MODULE_EMP_GLOBAL;
    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashModuleSize(handle_, module, &size), KOR_SUCCESS);
    ASSERT_GT(size, 4096u) << "more than one page";
    std::vector<uint8_t> image(size), read(size);
    for (uint32_t i = 0; i < size; ++i) {
        image[i] = (uint8_t)(i * 5 + 1);
    }
    uint64_t start = NowMs();
    ASSERT_EQ(KorUpdateFlashModule(handle_, module, image.data(), size), KOR_SUCCESS);
    const uint64_t plain = NowMs() - start;

    constexpr uint32_t kCommitMs = 10000;
    SetFault("bd_commit_busy_ms", kCommitMs);
    for (uint32_t i = 0; i < size; ++i) {
        image[i] = (uint8_t)(i * 7 + 3);
    }
    start = NowMs();
    ASSERT_EQ(KorUpdateFlashModule(handle_, module, image.data(), size), KOR_SUCCESS);
    const uint64_t committed = NowMs() - start;
    EXPECT_GE(committed, kCommitMs) << "the completion wait waited the commit out";
    EXPECT_LT(committed, plain + kCommitMs + 2 * 100) << "one wait in 100 ms steps";
    ASSERT_EQ(KorReadFlashModule(handle_, module, 0, read.data(), size), KOR_SUCCESS);
    EXPECT_EQ(read, image);

    SetFault("bd_commit_busy_ms", 181000);
    start = NowMs();
    EXPECT_NE(KorUpdateFlashModule(handle_, module, image.data(), size), KOR_SUCCESS);
    const uint64_t timedOut = NowMs() - start;
    EXPECT_GE(timedOut, 180000u);
    EXPECT_LT(timedOut, plain + 181000);
    SetFault("bd_commit_busy_ms", 0);
    KorDelayMilliseconds(1000);  // the driver ends that commit
}

// The driver's status byte while it writes (2) counts as ready; an error it reports (5) is
// 0xC86A2039; busy to the end of the wait is a time-out.
TEST_P(SelkNvmBaseDriver, ReadinessFollowsTheDriverStatus) {
    SetFault("bd_write_busy_ms", 3000);
    ASSERT_EQ(KorWriteEeprom16(handle_, 0x7200, 0x0102), KOR_SUCCESS);
    EXPECT_EQ(_KorSelkBaseDriverGetDriverStatus(adapter_), KOR_SELK_BD_WRITING);
    EXPECT_EQ(_KorSelkBaseDriverWaitForDriverReadiness(adapter_, 4000, 20000), KOR_SUCCESS);
    SetFault("bd_write_busy_ms", 0);
    KorDelayMilliseconds(3000);  // the driver finishes that write

    SetFault("nvm_ro_word", 0x7201);
    EXPECT_NE(KorWriteEeprom16(handle_, 0x7201, 0x0102), KOR_SUCCESS);
    EXPECT_EQ(_KorSelkBaseDriverWaitForDriverReadiness(adapter_, 4000, 20000), KOR_SELK_BD_DRIVER_ERROR);
    // The next good write clears the driver's error.
    ASSERT_EQ(KorWriteEeprom16(handle_, 0x7202, 0x0102), KOR_SUCCESS);
    EXPECT_EQ(_KorSelkBaseDriverWaitForDriverReadiness(adapter_, 4000, 20000), KOR_SUCCESS);
}

// The whole flash in 4 KB pages; a short buffer learns the size (0xC86A0002).
TEST_P(SelkNvmBaseDriver, WholeFlashRead) {
    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashSize(handle_, &size), KOR_SUCCESS);
    std::vector<uint8_t> flash(size);
    uint32_t length = size - 1;
    EXPECT_EQ(_KorSelkBaseDriverReadFlashImage(handle_, flash.data(), &length, nullptr), KOR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(length, size);
    SetFlash(0x7FF000, {0x5A, 0xA5});
    uint32_t calls = 0;
    static uint32_t* s_calls = nullptr;
    s_calls = &calls;
    ASSERT_EQ(_KorSelkBaseDriverReadFlashImage(handle_, flash.data(), &length, [](uint32_t) { ++*s_calls; }),
              KOR_SUCCESS);
    EXPECT_EQ(calls, size / 4096);
    EXPECT_EQ(flash[0x7FF000], 0x5A);
    EXPECT_EQ(flash[0x7FF001], 0xA5);
    EXPECT_EQ(0, memcmp(flash.data() + 0x20000, FlashBytes(0x20000, 0x1000).data(), 0x1000));
    // The shadow RAM part is the firmware's view.
    EXPECT_EQ(0, memcmp(flash.data(), Sr(), 0x100));
}

// Module 14 of a flat function: written whole through its own area, the reset the firmware asks
// for comes back from the driver's copy of the completion event.
class SelkNvmBaseDriverFlat : public SelkNvmDevice {};

TEST_P(SelkNvmBaseDriverFlat, FlatModuleWriteGivesTheResetLevel) {
    ASSERT_NO_FATAL_FAILURE(OpenDevice({SelkFunction(kBus, 0, 0x374C, {{"nvm_layout", 1}})}));
    ASSERT_TRUE(KorIsFlashModuleSupported(handle_, SELK_NVM_MODULE_FLAT_NVM));
    EXPECT_FALSE(KorIsFlashModuleSupported(handle_, SELK_NVM_MODULE_EMP_IMAGE));
    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashModuleSize(handle_, SELK_NVM_MODULE_FLAT_NVM, &size), KOR_SUCCESS);
    std::vector<uint8_t> module(size);
    ASSERT_EQ(KorReadFlashModule(handle_, SELK_NVM_MODULE_FLAT_NVM, 0, module.data(), size), KOR_SUCCESS);
    for (uint32_t level : {2u, 1u}) {
        SetFault("update_reset_level", level);
        uint32_t reset = 0xEE;
        ASSERT_EQ(
            _KorSelkBaseDriverWriteFlashModule(adapter_, SELK_NVM_MODULE_FLAT_NVM, 2, module.data(), size, &reset),
            KOR_SUCCESS);
        EXPECT_EQ(reset, level == 2 ? KOR_SELK_RESET_LEVEL_PCIE : KOR_SELK_RESET_LEVEL_POWER_ON);
    }
}

INSTANTIATE_TEST_SUITE_P(BaseDriverOnly, SelkNvmBaseDriverFlat, ::testing::Values(false), ModeName);

INSTANTIATE_TEST_SUITE_P(BaseDriverOnly, SelkNvmBaseDriver, ::testing::Values(false), ModeName);

}  // namespace
