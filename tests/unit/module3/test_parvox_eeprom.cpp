// EEPROM detection, the EEPROM read/write registers, the bit-banged serial EEPROM and the
// semaphores on a simulated function.
#include <vector>

#include "shared/parvox_api.h"
#include "shared/parvox_eeprom.h"
#include "shared/parvox_registers.h"
#include "test_parvox_fixture.h"

namespace parvoxtest {
namespace {

constexpr uint32_t kEec = 0x10010;
// Bits 0x1F of this register are the software claims, and ExpectReleased tests just those. A
// firmware claim such as the 0x20 used further down lies above them and is not counted as ours.
constexpr uint32_t kSync = 0x10160;

// Each test starts its own simulated function through StartWith. Tests that loop over cases also
// call Stop at the end of each pass, so the next case begins with a fresh function and a fresh hw.
class ParvoxEeprom : public ParvoxTest {
protected:
    // The ASSERT inside returns from this helper only, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE; otherwise a test would go on with a function that never started.
    void StartWith(const nlohmann::json& faults, uint16_t device = 0x10FB, uint32_t macType = 2) {
        FunctionSpec spec;
        spec.deviceId = device;
        spec.macType = macType;
        spec.extra = {{"faults", faults}};
        ASSERT_NO_FATAL_FAILURE(Start(spec));
    }
    // What every path must give back: both semaphore bits, our SW/FW bits, the grant request.
    void ExpectReleased() {
        // These are EXPECT checks, so a path that leaks more than one of the three shows all of
        // them in one run. Failing paths are held to this as well as successful ones.
        EXPECT_EQ(PeekSoftwareSemaphore() & 0x3, 0u) << "software semaphore";
        EXPECT_EQ(Reg(kSync) & 0x1F, 0u) << "SW/FW sync software bits";
        EXPECT_EQ(Reg(kEec) & PARVOX_EEC_REQUEST, 0u) << "bit-bang request";
    }
};

TEST_F(ParvoxEeprom, DetectionFollowsTheControlRegister) {
    struct Case {
        nlohmann::json faults;
        uint32_t type;
        uint32_t words;
        uint16_t bits;
    };
    // The expected size and address width follow the knobs: 0x2000 words and 16 bits when nothing
    // is set. The absent part reports no words but still 16 address bits.
    const Case cases[] = {
        {nlohmann::json::object(), PARVOX_EEPROM_SPI, 0x2000, 16},
        {{{"eeprom_words", 256}, {"eeprom_addr_bits", 8}}, PARVOX_EEPROM_SPI, 256, 8},
        {{{"eeprom_words", 1024}}, PARVOX_EEPROM_SPI, 1024, 16},
        {{{"eeprom_absent", 1}}, PARVOX_EEPROM_NONE, 0, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults.dump());
        ASSERT_NO_FATAL_FAILURE(StartWith(c.faults));
        ASSERT_EQ(parvox_init_eeprom_params(&hw), PARVOX_SUCCESS);
        EXPECT_EQ(hw.eeprom.type, c.type);
        EXPECT_EQ(hw.eeprom.word_size, c.words);
        EXPECT_EQ(hw.eeprom.address_bits, c.bits);
        EXPECT_EQ(hw.eeprom.semaphore_delay, 10u);
        // Counting starts after the first detection, so the zero below belongs to the second call
        // alone: it must answer from what hw.eeprom already holds, without touching a register.
        ResetCounts();
        EXPECT_EQ(parvox_init_eeprom_params(&hw), PARVOX_SUCCESS);
        EXPECT_EQ(counts().calls(), 0u) << "detection runs once";
        uint16_t word = 0;
        // An absent part has a size of 0 words, so even word 0 must be refused.
        EXPECT_EQ(parvox_read_eeprom(&hw, 0, &word), c.words != 0 ? PARVOX_SUCCESS : PARVOX_ERR_EEPROM);
        Stop();
    }
}

TEST_F(ParvoxEeprom, RegisterInterfaceReadsAndWritesWords) {
    ASSERT_NO_FATAL_FAILURE(StartWith(nlohmann::json::object()));
    std::vector<uint16_t> words(16);
    ASSERT_EQ(parvox_read_eeprom_buffer(&hw, 0, 16, words.data()), PARVOX_SUCCESS);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(words[i], EepromWord(i)) << i;
    }
    // Each word costs one write that starts the read and one read that finds it done. With 16
    // words, a separate data read after the poll would make 32 reads instead of 16.
    EXPECT_EQ(counts().writesOf[PARVOX_EERD], 16u);
    EXPECT_EQ(counts().readsOf[PARVOX_EERD], 16u) << "the done poll carries the data";

    uint16_t data[3] = {0x1111, 0x2222, 0x3333};
    ASSERT_EQ(parvox_write_eewr_buffer_generic(&hw, 0x1F00, 3, data), PARVOX_SUCCESS);
    // The last of the three words is checked: 0x1F00 + 2 holds 0x3333 only if the address advanced
    // with the data.
    EXPECT_EQ(EepromWord(0x1F02), 0x3333);
    EXPECT_EQ(parvox_read_eeprom_buffer(&hw, 0, 0, words.data()), PARVOX_ERR_INVALID_ARGUMENT);
}

// A range that starts inside the EEPROM but runs past its end sends no address at all, by
// either interface.
TEST_F(ParvoxEeprom, RangePastTheEndSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(StartWith({{"eeprom_words", 1024}}));
    // Detection has to be over before the counters are reset, or its own register accesses could
    // be mistaken for an address being sent.
    ASSERT_EQ(parvox_init_eeprom_params(&hw), PARVOX_SUCCESS);
    std::vector<uint16_t> words(10, 0xAAAA);
    ResetCounts();
    // Word 1020 exists, but 1020 + 10 = 1030 is past 1024, so a check of the start alone would let
    // this through.
    EXPECT_EQ(parvox_read_eerd_buffer_generic(&hw, 1020, 10, words.data()), PARVOX_ERR_EEPROM);
    EXPECT_EQ(parvox_read_eeprom_buffer_bit_bang_generic(&hw, 1020, 10, words.data()), PARVOX_ERR_EEPROM);
    EXPECT_EQ(parvox_write_eewr_buffer_generic(&hw, 1020, 10, words.data()), PARVOX_ERR_EEPROM);
    EXPECT_EQ(parvox_write_eeprom_buffer_bit_bang_generic(&hw, 1020, 10, words.data()), PARVOX_ERR_EEPROM);
    EXPECT_EQ(counts().writes, 0u);
    EXPECT_EQ(words[0], 0xAAAA);
    // 1014 + 10 = 1024 ends exactly at the size, so the range check must refuse only what goes
    // beyond it.
    EXPECT_EQ(parvox_read_eerd_buffer_generic(&hw, 1014, 10, words.data()), PARVOX_SUCCESS) << "the last ten";
}

TEST_F(ParvoxEeprom, BitBangReadsMatchTheChip) {
    ASSERT_NO_FATAL_FAILURE(StartWith(nlohmann::json::object()));
    std::vector<uint16_t> words(40);
    ASSERT_EQ(parvox_read_eeprom_buffer_bit_bang_generic(&hw, 0x100, 40, words.data()), PARVOX_SUCCESS);
    for (uint32_t i = 0; i < 40; ++i) {
        EXPECT_EQ(words[i], EepromWord(0x100 + i)) << i;
    }
    ExpectReleased();
}

// An 8-bit-address part: the read opcode takes address bit 8 from word 128 on.
TEST_F(ParvoxEeprom, EightBitAddressingSwitchesOpcodeAtWord128) {
    ASSERT_NO_FATAL_FAILURE(StartWith({{"eeprom_words", 256}, {"eeprom_addr_bits", 8}}));
    for (uint32_t i = 0; i < 256; ++i) {
        // Every word holds its own index, so a read from a wrong address shows which word it came
        // from.
        SetEepromWord(i, (uint16_t)(0xC000 | i));
    }
    uint16_t words[4] = {};
    // The part is addressed in bytes: word 127 is byte 254, but word 128 is byte 256, which no
    // longer fits in 8 bits. Without the extra bit in the opcode, the third word would come back
    // as 0xC000, the content of word 0.
    ASSERT_EQ(parvox_read_eeprom_buffer_bit_bang_generic(&hw, 126, 4, words), PARVOX_SUCCESS);
    EXPECT_EQ(words[0], 0xC07E);
    EXPECT_EQ(words[1], 0xC07F);
    EXPECT_EQ(words[2], 0xC080) << "not word 0: the opcode carries the ninth address bit";
    EXPECT_EQ(words[3], 0xC081);
    uint16_t data[2] = {0x1234, 0x5678};
    hw.eeprom.word_page_size = 0;
    // The write crosses the same boundary. If the write opcode dropped the address bit, 0x5678
    // would land in word 0, which is why word 0 is checked for its old value too.
    ASSERT_EQ(parvox_write_eeprom_buffer_bit_bang_generic(&hw, 127, 2, data), PARVOX_SUCCESS);
    EXPECT_EQ(EepromWord(127), 0x1234);
    EXPECT_EQ(EepromWord(128), 0x5678);
    EXPECT_EQ(EepromWord(0), 0xC000);
}

// A long write detects the page size first, then writes page by page: 10 ms a page.
TEST_F(ParvoxEeprom, PageWritesDetectThePageSize) {
    struct Case {
        uint32_t page;
    };
    const Case cases[] = {{16}, {32}, {64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        ASSERT_NO_FATAL_FAILURE(StartWith({{"eeprom_page_words", c.page}}));
        std::vector<uint16_t> data(300);
        for (uint32_t i = 0; i < data.size(); ++i) {
            // No two of the 300 values are alike, so data that wrapped round inside a page and
            // overwrote earlier words cannot pass the comparison.
            data[i] = (uint16_t)(0x5A00 + i);
        }
        const uint64_t before = NowUs();
        const uint64_t virtualBefore = VirtualUs();
        ASSERT_EQ(parvox_write_eeprom_buffer(&hw, 0x1000, (uint16_t)data.size(), data.data()), PARVOX_SUCCESS);
        const uint64_t elapsed = NowUs() - before;
        EXPECT_EQ(hw.eeprom.word_page_size, c.page);
        for (uint32_t i = 0; i < data.size(); ++i) {
            ASSERT_EQ(EepromWord(0x1000 + i), data[i]) << i;
        }
        // Detection: one 128-word command wrapped in a page; then ceil(300 / page) pages.
        const uint64_t pages = 1 + (300 + c.page - 1) / c.page;
        // With 16-word pages this is 1 + 315 / 16 = 20 waits, at least 200 ms; with 64-word pages
        // 1 + 363 / 64 = 6 waits, 60 ms. The start 0x1000 is a multiple of each page size, so no
        // extra partial page comes in at the front.
        EXPECT_GE(elapsed, pages * 10000);
        // Virtual time runs on with real time too; a wait per word would take 3 s at least.
        EXPECT_LT(VirtualUs() - virtualBefore, 300u * 10000u) << "waits are per page, not per word";
        ExpectReleased();
        Stop();
    }
}

// The status read waits out the part's write cycle before the next command.
TEST_F(ParvoxEeprom, StatusPollWaitsForTheWriteCycle) {
    ASSERT_NO_FATAL_FAILURE(StartWith(nlohmann::json::object()));
    ASSERT_EQ(parvox_init_eeprom_params(&hw), PARVOX_SUCCESS);
    // The write is built by hand from the low-level steps, which need the grant first. The acquire
    // is paired with the release after the status poll.
    ASSERT_EQ(parvox_acquire_eeprom(&hw), PARVOX_SUCCESS);
    parvox_standby_eeprom(&hw);
    parvox_shift_out_eeprom_bits(&hw, PARVOX_SPI_WRITE_ENABLE, 8);
    // Write enable is a command of its own: the part must be deselected after it before the write
    // opcode is sent.
    parvox_standby_eeprom(&hw);
    parvox_shift_out_eeprom_bits(&hw, PARVOX_SPI_WRITE, 8);
    // Byte address 0x40 is word 0x20, the word checked at the end.
    parvox_shift_out_eeprom_bits(&hw, 0x40, 16);
    // The bits go out high byte first while the part stores the low byte of a word first, so
    // 0xCDAB sent here reads back as 0xABCD.
    parvox_shift_out_eeprom_bits(&hw, 0xCDAB, 16);
    parvox_standby_eeprom(&hw);  // deselect: the write cycle starts
    const uint64_t before = NowUs();
    ASSERT_EQ(parvox_ready_eeprom(&hw), PARVOX_SUCCESS);
    EXPECT_GT(NowUs() - before, 1000u) << "the status read saw the part busy";
    parvox_release_eeprom(&hw);
    EXPECT_EQ(EepromWord(0x20), 0xABCD);
    ExpectReleased();
}

TEST_F(ParvoxEeprom, AbsentEepromGivesNoGrantOrStatus) {
    ASSERT_NO_FATAL_FAILURE(StartWith({{"eeprom_absent", 1}}));
    // A size of 64 lets word 0 pass the range check, so the error has to come from the part not
    // answering. This failing path must still withdraw its request and semaphores.
    hw.eeprom.word_size = 64;  // as if a size had been given: the part still does not answer
    hw.eeprom.type = PARVOX_EEPROM_SPI;
    uint16_t word = 0;
    EXPECT_EQ(parvox_read_eeprom_buffer_bit_bang_generic(&hw, 0, 1, &word), PARVOX_ERR_EEPROM);
    ExpectReleased();
}

// ---- Semaphores ---------------------------------------------------------------------------------------
TEST_F(ParvoxEeprom, SwFwSyncFreeIsTakenAndGivenBack) {
    ASSERT_NO_FATAL_FAILURE(StartWith(nlohmann::json::object()));
    ASSERT_EQ(parvox_acquire_swfw_semaphore(&hw, PARVOX_SWFW_PHY0), PARVOX_SUCCESS);
    // The comparison covers all the software bits, so taking more than the one asked for fails as
    // well.
    EXPECT_EQ(Reg(kSync) & 0x1F, PARVOX_SWFW_PHY0);
    EXPECT_EQ(PeekSoftwareSemaphore() & 0x3, 0u) << "the software semaphore is held only inside the operation";
    parvox_release_swfw_semaphore(&hw, PARVOX_SWFW_PHY0);
    ExpectReleased();
}

// Held by another agent: 200 rounds 5 ms apart, then -16, and the holder's bits stay set.
TEST_F(ParvoxEeprom, SwFwSyncHeldElsewhereIsNeverForced) {
    struct Case {
        const char* holder;
        nlohmann::json faults;
        uint32_t software;
    };
    // In the first case firmware's bit blocks the request; in the second the very software bit
    // being asked for is already set, written straight into the register as another port would
    // leave it.
    const Case cases[] = {
        {"firmware", {{"swfw_fw_held", 0x20}}, 0},
        {"the other port", nlohmann::json::object(), PARVOX_SWFW_EEPROM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.holder);
        ASSERT_NO_FATAL_FAILURE(StartWith(c.faults));
        if (c.software != 0) {
            SetReg(kSync, c.software);
        }
        // The whole register is kept for comparison, so the failed attempt may neither clear the
        // holder's bits nor leave a claim of its own behind.
        const uint32_t held = Reg(kSync);
        const uint64_t before = NowUs();
        const uint64_t virtualBefore = VirtualUs();
        EXPECT_EQ(parvox_acquire_swfw_semaphore(&hw, PARVOX_SWFW_EEPROM), PARVOX_ERR_SWFW_SYNC);
        const uint64_t elapsed = NowUs() - before;
        // 200 tries of 5 ms are 1 s. The upper bound of 2 s rules out a second full round of
        // waiting.
        EXPECT_GE(elapsed, 200u * 5000u);
        EXPECT_LT(VirtualUs() - virtualBefore, 2u * 200u * 5000u) << "one wait of 200 tries, not two";
        EXPECT_EQ(Reg(kSync), held) << "not cleared by force";
        EXPECT_EQ(PeekSoftwareSemaphore() & 0x3, 0u);
        Stop();
    }
}

// SMBI held for a while by another agent: the polls outlast it. A skipped semaphore is
// neither taken nor released.
TEST_F(ParvoxEeprom, SoftwareSemaphoreStuckAWhileAndSkipped) {
    ASSERT_NO_FATAL_FAILURE(StartWith({{"smbi_stuck", 30}}));
    EXPECT_EQ(parvox_acquire_swfw_semaphore(&hw, PARVOX_SWFW_EEPROM), PARVOX_SUCCESS);
    parvox_release_swfw_semaphore(&hw, PARVOX_SWFW_EEPROM);
    ExpectReleased();
    hw.mac.skip_eeprom_semaphore = 1;
    // The reset comes after the ordinary acquire and release above, so only the skipped pair is
    // counted. The release must skip too, since it would otherwise clear bits that the get never
    // took.
    ResetCounts();
    EXPECT_EQ(parvox_get_eeprom_semaphore(&hw), PARVOX_SUCCESS);
    parvox_release_eeprom_semaphore(&hw);
    EXPECT_EQ(counts().calls(), 0u);
}

}  // namespace
}  // namespace parvoxtest
