// Generic NVM access on the simulated parts: the EEPROM read register (with the gqai address
// echo), SPI and Microwire EEPROMs driven bit by bit, bounds, pages, the ninth address bit of
// 8-bit SPI parts, the request/grant handshake and the gqai write-failure retries.
#include <gtest/gtest.h>

#include <vector>

#include "shared/gemlo_api.h"
#include "shared/gemlo_nvm.h"
#include "shared/gemlo_nvm_content.h"
#include "shared/gemlo_registers.h"
#include "test_gemlo_fixture.h"

namespace {

using gemlotest::FunctionSpec;

class GemloNvmTest : public gemlotest::GemloTest {
protected:
    std::vector<uint16_t> Words(uint32_t first, uint32_t count) {
        std::vector<uint16_t> words;
        for (uint32_t i = 0; i < count; i++) {
            words.push_back(EepromWord(first + i));
        }
        return words;
    }
};

TEST_F(GemloNvmTest, OutOfBoundsTransfersTouchNoRegister) {
    struct Case {
        uint16_t offset;
        uint16_t words;
    };
    const Case cases[] = {{0, 0}, {4096, 1}, {4095, 2}, {0, 4097}, {0xFFFF, 1}};
    ASSERT_NO_FATAL_FAILURE(Start());
    uint16_t buffer[8] = {};
    for (int transport = 0; transport < 3; transport++) {
        if (transport == 0) {
            UseEerd(4096);
        } else if (transport == 1) {
            UseSpi(4096, 16, 32);
        } else {
            UseMicrowire(4096, 8);
        }
        for (const Case& c : cases) {
            ResetCounts();
            EXPECT_EQ(hw.nvm.ops.read(&hw, c.offset, c.words, buffer), GEMLO_STATUS_NVM_ERROR)
                << transport << " " << c.offset << "+" << c.words;
            EXPECT_EQ(hw.nvm.ops.write(&hw, c.offset, c.words, buffer), GEMLO_STATUS_NVM_ERROR);
            EXPECT_EQ(counts().calls(), 0u);
        }
    }
}

TEST_F(GemloNvmTest, EerdReadsTheWholeGqaiEepromOneWriteAndOneDoneReadAWord) {
    ASSERT_NO_FATAL_FAILURE(Start());
    UseEerd(4096);
    hw.mac.type = GEMLO_MAC_GQN;  // no echo check: the floor of one request and one read a word
    std::vector<uint16_t> buffer(4096);
    ASSERT_EQ(gemlo_read_nvm(&hw, 0, 4096, buffer.data()), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(buffer, Words(0, 4096));
    EXPECT_EQ(counts().writesOf[GEMLO_EERD], 4096u);
    // The done bit comes after a virtual delay, so a word takes a few polls, then the data read.
    EXPECT_GE(counts().readsOf[GEMLO_EERD], 2u * 4096u);
}

TEST_F(GemloNvmTest, GqaiEchoMismatchesAreRetriedTwiceThenFail) {
    struct Case {
        int wrongEchoes;
        int32_t status;
    };
    for (const Case& c : {Case{0, 0}, Case{2, 0}, Case{3, GEMLO_STATUS_NVM_ERROR}}) {
        ASSERT_NO_FATAL_FAILURE(Start());
        UseEerd(4096);
        SetKnob("eerd_echo_wrong", c.wrongEchoes);
        uint16_t word = 0xDEAD;
        EXPECT_EQ(gemlo_read_nvm(&hw, 0x42, 1, &word), c.status) << c.wrongEchoes;
        if (c.status == 0) {
            EXPECT_EQ(word, EepromWord(0x42));
            EXPECT_EQ(counts().writesOf[GEMLO_EERD], (uint64_t)c.wrongEchoes + 1);
        } else {
            EXPECT_EQ(counts().writesOf[GEMLO_EERD], 3u);
        }
        Stop();
    }
}

TEST_F(GemloNvmTest, EerdThatNeverFinishesTimesOutKeepingTheWordsRead) {
    ASSERT_NO_FATAL_FAILURE(Start());
    UseEerd(4096);
    uint16_t buffer[2] = {0x1111, 0x2222};
    ASSERT_EQ(gemlo_read_nvm(&hw, 0, 1, buffer), GEMLO_STATUS_SUCCESS);
    SetKnob("eerd_stuck", 1000000);
    const uint64_t before = NowUs();
    EXPECT_EQ(gemlo_read_nvm(&hw, 0, 2, buffer), GEMLO_STATUS_NVM_ERROR);
    EXPECT_GE(NowUs() - before, 500000u);  // 100000 polls 5 us apart
    EXPECT_EQ(buffer[0], EepromWord(0));
    EXPECT_EQ(buffer[1], 0x2222);
}

TEST_F(GemloNvmTest, SpiReadsAndPageWritesOnTheSixteenBitPart) {
    ASSERT_NO_FATAL_FAILURE(Start({.faults = {{"eeprom_page_words", 4}}}));
    UseSpi(4096, 16, 8);
    std::vector<uint16_t> buffer(64);
    ASSERT_EQ(gemlo_read_nvm(&hw, 0x100, 64, buffer.data()), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(buffer, Words(0x100, 64));

    // Six words from word 2 on 8-byte pages: words 2-3, then 4-7, a write cycle after each.
    uint16_t data[6] = {0xA1A2, 0xB1B2, 0xC1C2, 0xD1D2, 0xE1E2, 0xF1F2};
    const uint16_t after = EepromWord(8);
    counts().logged = GEMLO_EECD;
    const uint64_t before = NowUs();
    ASSERT_EQ(gemlo_write_nvm(&hw, 2, 6, data), GEMLO_STATUS_SUCCESS);
    EXPECT_GE(NowUs() - before, 20000u);
    // One request and one release a page: the writes that withdraw the request.
    uint32_t releases = 0;
    for (uint32_t value : counts().log) {
        releases += (value & GEMLO_EECD_REQ) == 0 ? 1 : 0;
    }
    EXPECT_EQ(releases, 2u);
    EXPECT_EQ(Words(2, 6), std::vector<uint16_t>(data, data + 6));
    EXPECT_EQ(EepromWord(8), after);
    // The request bit is clear after every transfer.
    EXPECT_EQ(Reg(GEMLO_EECD) & GEMLO_EECD_REQ, 0u);
}

TEST_F(GemloNvmTest, EightBitSpiPartTakesTheNinthAddressBitPerPage) {
    ASSERT_NO_FATAL_FAILURE(
        Start({.faults = {{"eeprom_words", 512}, {"eeprom_addr_bits", 8}, {"eeprom_page_words", 4}}}));
    UseSpi(256, 8, 8);  // the part reaches 256 words with its ninth address bit
    std::vector<uint16_t> buffer(8);
    ASSERT_EQ(gemlo_read_nvm(&hw, 128, 8, buffer.data()), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(buffer, Words(128, 8));
    ASSERT_EQ(gemlo_read_nvm(&hw, 200, 2, buffer.data()), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(buffer[0], EepromWord(200));

    // A write from word 126 over word 127: the page at 128 must land at 128, not at 0.
    const std::vector<uint16_t> low = Words(0, 4);
    uint16_t data[4] = {0x1126, 0x1127, 0x1128, 0x1129};
    ASSERT_EQ(gemlo_write_nvm(&hw, 126, 4, data), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Words(126, 4), std::vector<uint16_t>(data, data + 4));
    EXPECT_EQ(Words(0, 4), low);
}

TEST_F(GemloNvmTest, MicrowireReadsAndWritesOnGqc) {
    ASSERT_NO_FATAL_FAILURE(Start({.deviceId = 0x1000}));
    ASSERT_EQ(gemlo_setup_init_funcs(&hw, true), GEMLO_STATUS_SUCCESS);
    std::vector<uint16_t> buffer(64);
    ASSERT_EQ(gemlo_read_nvm(&hw, 0, 64, buffer.data()), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(buffer, Words(0, 64));
    EXPECT_EQ(gemlo_validate_nvm_checksum(&hw), GEMLO_STATUS_SUCCESS);

    uint16_t data[3] = {0x0102, 0x0304, 0x0506};
    ASSERT_EQ(gemlo_write_nvm(&hw, 0x30, 3, data), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Words(0x30, 3), std::vector<uint16_t>(data, data + 3));
    EXPECT_EQ(gemlo_validate_nvm_checksum(&hw), GEMLO_STATUS_NVM_ERROR);
    ASSERT_EQ(gemlo_update_nvm_checksum(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(gemlo_validate_nvm_checksum(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(gemlo_read_nvm(&hw, 64, 1, data), GEMLO_STATUS_NVM_ERROR);
}

TEST_F(GemloNvmTest, NoGrantFailsAndWithdrawsTheRequest) {
    ASSERT_NO_FATAL_FAILURE(Start({.faults = {{"eecd_grant_never", 1}}}));
    UseSpi(4096, 16, 32);
    uint16_t word = 0;
    EXPECT_EQ(gemlo_read_nvm(&hw, 0, 1, &word), GEMLO_STATUS_NVM_ERROR);
    EXPECT_EQ(gemlo_write_nvm(&hw, 0, 1, &word), GEMLO_STATUS_NVM_ERROR);
    EXPECT_EQ(Reg(GEMLO_EECD) & GEMLO_EECD_REQ, 0u);
}

TEST_F(GemloNvmTest, GqaiWriteMakesAFailedWriteAgainAndTheChecksumTellsAnUnfinishedOne) {
    ASSERT_NO_FATAL_FAILURE(Start({.faults = {{"eeprom_page_words", 4}}}));
    UseSpi(4096, 16, 8);
    hw.nvm.ops.write = gemlo_write_nvm_gqai;
    hw.nvm.ops.validate = gemlo_validate_nvm_checksum_generic;
    ASSERT_EQ(gemlo_validate_nvm_checksum(&hw), GEMLO_STATUS_SUCCESS);

    // The second page's program fails once: the whole write is made again.
    SetKnob("eeprom_write_fail_at", 2);
    uint16_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(gemlo_write_nvm(&hw, 0x10, 8, data), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Words(0x10, 8), std::vector<uint16_t>(data, data + 8));
    EXPECT_EQ(Reg(GEMLO_EECD) & GEMLO_EECD_WRITE_ERROR, 0u);
    // The words changed without the checksum: validation tells it until the update.
    EXPECT_EQ(gemlo_validate_nvm_checksum(&hw), GEMLO_STATUS_NVM_ERROR);
}

}  // namespace
