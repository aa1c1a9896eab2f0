// The gqi class on the simulated gqi (SPI EEPROM), gqk and gql (flash behind the EEPROM
// registers): the NVM parameters, the bit rule applied to every write, the EEPROM-register
// writer under the NVM ownership, the flash commit after a checksum update (busy before, never
// done, the firmware reset FLOP asks for), the word-0x23 repair deferred to the next write, the
// LED defaults, the software semaphore with a stale SMBI, the software flag of EXTCNF_CTRL, the
// MAC and PHY initialisers and the smaller MAC operations.
#include <gtest/gtest.h>

#include <vector>

#include "shared/gemlo_api.h"
#include "shared/gemlo_gqi.h"
#include "shared/gemlo_host_interface.h"
#include "shared/gemlo_nvm_content.h"
#include "shared/gemlo_registers.h"
#include "test_gemlo_fixture.h"

namespace {

// Drives the class's functions against the device model and checks what they leave behind:
// register values, write counts and logs, EEPROM words, the bank in use and elapsed time. A test
// usually starts the model for one device id, steers it with knobs, hooks or preset words, makes
// the call and reads the traces back. The table tests that use the model stop it after a row and
// start it afresh for the next. Counters are reset, or the logged register chosen, after start-up
// and before the call under test. A derived fixture scripts the RXCW and STATUS reads that the
// SerDes check depends on.
constexpr uint16_t kGqi = 0x105E;
constexpr uint16_t kGqk = 0x108C;
constexpr uint16_t kGql = 0x10D3;

class GemloGqiTest : public gemlotest::GemloTest {
protected:
    // Starts the function and runs the class's MAC and NVM initialisers.
    void StartClass(uint16_t deviceId, nlohmann::json faults = nlohmann::json::object()) {
        // A failed ASSERT returns from this helper only, so the callers wrap it in
        // ASSERT_NO_FATAL_FAILURE; without that the test body would go on with a function that
        // never started.
        gemlotest::FunctionSpec spec;
        spec.deviceId = deviceId;
        spec.faults = faults;
        ASSERT_NO_FATAL_FAILURE(Start(spec));
        ASSERT_EQ(gemlo_init_mac_params(&hw), GEMLO_STATUS_SUCCESS);
        ASSERT_EQ(gemlo_init_nvm_params(&hw), GEMLO_STATUS_SUCCESS);
        // Drops the accesses made during start-up, so that a test's counts cover its own calls.
        ResetCounts();
    }

    // Adds the words from 0 up to and including the checksum word, cut to 16 bits at each step, so
    // the total wraps: 0xFFFF plus 0x0002 gives 0x0001. It reads the EEPROM registers' view, which
    // changes before a commit does; FlashWord is what shows that a commit happened.
    bool ChecksumBalances() {
        uint16_t sum = 0;
        for (uint32_t i = 0; i <= GEMLO_NVM_CHECKSUM_REG; i++) {
            sum = (uint16_t)(sum + EepromWord(i));
        }
        return sum == GEMLO_NVM_SUM;
    }
    // The word as the bank in use of the flash holds it.
    uint16_t FlashWord(uint32_t word) {
        // A bank is 2048 words long, so word 0x30 of bank 1 is flash word 2048 + 48 = 2096. The
        // bank is looked up at the call, so the same word can read differently before and after a
        // commit.
        auto* flash = model().flash();
        return (uint16_t)flash->word(model().activeBank() * 2048 + word);
    }
};

TEST_F(GemloGqiTest, NvmParametersFollowTheTypeAndTheEepromControlRegister) {
    struct Row {
        const char* name;
        uint16_t device;
        uint32_t eecd;  // 0: as the model answers
        gemlo_nvm_type type;
        uint16_t words;
        uint16_t addressBits;
        int32_t (*acquire)(gemlo_hw*);
    };
    // The size code sits at bit 11 and stands for 1 << (code + 6) words: code 2 gives 1 << 8 =
    // 256, code 8 gives 1 << 14 = 16384, and code 10 would give 1 << 16 without the cap. Bit
    // 0x0400 selects 16 address bits instead of 8, which is why the rows for codes 10 and 8 differ
    // in that column.
    const Row rows[] = {
        {"gqi SPI from the model", kGqi, 0, GEMLO_NVM_EEPROM_SPI, 4096, 16, gemlo_acquire_nvm_gqi},
        {"gqk flash", kGqk, 0, GEMLO_NVM_FLASH_HW, 2048, 8, gemlo_acquire_nvm_gqi},
        {"gql flash, the flag as ownership", kGql, 0, GEMLO_NVM_FLASH_HW, 2048, 8, gemlo_get_hw_semaphore_gql},
        // Size code 10 gives 16384 words like 8: the count stops at 1 << 14.
        {"size code 10", kGqk, 10u << 11 | 0x0400, GEMLO_NVM_EEPROM_SPI, 16384, 16, gemlo_acquire_nvm_gqi},
        {"size code 8", kGqk, 8u << 11, GEMLO_NVM_EEPROM_SPI, 16384, 8, gemlo_acquire_nvm_gqi},
        // gqi never has a flash, whatever bits 15 and 16 say.
        {"gqi with the flash bits", kGqi, 0x00018000 | 2u << 11, GEMLO_NVM_EEPROM_SPI, 256, 8, gemlo_acquire_nvm_gqi},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(Start({r.device}));
        ASSERT_EQ(gemlo_init_mac_params(&hw), GEMLO_STATUS_SUCCESS);
        if (r.eecd != 0) {
            const uint32_t eecd = r.eecd;
            // Answers reads of EECD with the row's value; returning false leaves the other
            // registers to the model. The value is captured by copy because the hook is kept
            // beyond this block.
            hooks().read = [eecd](uint32_t offset, uint32_t* value) {
                if (offset != GEMLO_EECD) {
                    return false;
                }
                *value = eecd;
                return true;
            };
        }
        // Chosen after the MAC initialiser, so the log holds what gemlo_init_nvm_params writes to
        // EECD: one value for a flash part, none for SPI.
        counts().logged = GEMLO_EECD;
        ASSERT_EQ(gemlo_init_nvm_params(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(hw.nvm.type, r.type);
        EXPECT_EQ(hw.nvm.word_size, r.words);
        EXPECT_EQ(hw.nvm.address_bits, r.addressBits);
        EXPECT_EQ(hw.nvm.ops.acquire, r.acquire);
        EXPECT_EQ(hw.nvm.ops.write, gemlo_write_nvm_gqi);
        if (r.type == GEMLO_NVM_FLASH_HW) {
            // The flash parts have bit 20 cleared at set-up.
            ASSERT_EQ(counts().log.size(), 1u);
            EXPECT_EQ(counts().log[0] & GEMLO_EECD_SEC1VAL, 0u);
        } else {
            EXPECT_TRUE(counts().log.empty());
        }
        Stop();
    }
}

TEST_F(GemloGqiTest, BitRuleChangesOnlyTheClassWordsOfItsType) {
    struct Row {
        const char* name;
        gemlo_mac_type type;
        gemlo_nvm_type nvm;
        uint16_t offset;
        std::vector<uint16_t> in;
        std::vector<uint16_t> out;
    };
    // In the first row the buffer starts at 0x18, so index 1 is word 0x19 and index 3 is word
    // 0x1B: 0x0000 | 0x1000 = 0x1000 and 0xFFFF & ~0x03C0 = 0xFC3F. The words between them must
    // come back as they went in, which catches a rule that uses the index without the offset.
    const Row rows[] = {
        // Offset 0x18, four words: 0x19 gains 0x1000, 0x1B loses 0x03C0.
        {"gqi across 0x19 and 0x1B",
         GEMLO_MAC_GQI,
         GEMLO_NVM_EEPROM_SPI,
         0x18,
         {0xFFFF, 0x0000, 0xFFFF, 0xFFFF},
         {0xFFFF, 0x1000, 0xFFFF, 0xFC3F}},
        {"gqt clears 0x03C0 like gqi", GEMLO_MAC_GQT, GEMLO_NVM_FLASH_HW, 0x1B, {0xFFFF}, {0xFC3F}},
        {"gql clears 0x0040 alone", GEMLO_MAC_GQL, GEMLO_NVM_FLASH_HW, 0x1B, {0xFFFF}, {0xFFBF}},
        {"gqk SPI keeps 0x4A", GEMLO_MAC_GQK, GEMLO_NVM_EEPROM_SPI, 0x4A, {0xFFFF}, {0xFFFF}},
        {"gqk flash clears 0x0020 of 0x4A", GEMLO_MAC_GQK, GEMLO_NVM_FLASH_HW, 0x4A, {0xFFFF}, {0xFFDF}},
        {"gqi flash type does not touch 0x4A", GEMLO_MAC_GQI, GEMLO_NVM_FLASH_HW, 0x4A, {0xFFFF}, {0xFFFF}},
        {"words elsewhere untouched", GEMLO_MAC_GQL, GEMLO_NVM_FLASH_HW, 0x1C, {0x1234, 0x5678}, {0x1234, 0x5678}},
        {"a type outside the class", GEMLO_MAC_GQAI, GEMLO_NVM_EEPROM_SPI, 0x19, {0x0000}, {0x0000}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A zeroed record with the two types filled in is enough here: the rule edits the caller's
        // buffer in place, and no device is started.
        gemlo_hw record = {};
        record.mac.type = r.type;
        record.nvm.type = r.nvm;
        std::vector<uint16_t> words = r.in;
        EXPECT_EQ(gemlo_validate_nvm_bits_gqi(&record, r.offset, (uint16_t)words.size(), words.data()),
                  GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(words, r.out);
    }
}

TEST_F(GemloGqiTest, EewrWritesUnderTheSemaphoreAndGivesItBackOnAFailedPoll) {
    ASSERT_NO_FATAL_FAILURE(StartClass(kGqk));
    // The third word lands on 0x1B, but it is zero and has no bits for the rule to clear, so 0x19
    // is the one word that ends up different from the input.
    uint16_t words[] = {0x0000, 0xABCD, 0x0000};  // at 0x19: gains 0x1000
    ASSERT_EQ(gemlo_write_nvm(&hw, 0x19, 3, words), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(EepromWord(0x19), 0x1000);
    EXPECT_EQ(EepromWord(0x1A), 0xABCD);
    EXPECT_EQ(EepromWord(0x1B), 0x0000);
    // One EEWR write per word; no checksum validation has run in this test, so no repair of word
    // 0x23 is added to the count.
    EXPECT_EQ(counts().writesOf[GEMLO_EEWR], 3u);
    EXPECT_GE(counts().writesOf[GEMLO_SWSM], 2u) << "taken and given back";
    EXPECT_EQ(Reg(GEMLO_SWSM) & (GEMLO_SWSM_SMBI | GEMLO_SWSM_SWESMBI), 0u);

    // Out of bounds: nothing is written and nothing taken.
    ResetCounts();
    // The part has 2048 words: offset 2047 with two words would reach 2048, one past the end. A
    // count of zero is refused too, rather than taken as a write with nothing to do.
    EXPECT_EQ(gemlo_write_nvm_eewr_gqi(&hw, 2047, 2, words), GEMLO_STATUS_NVM_ERROR);
    EXPECT_EQ(gemlo_write_nvm_eewr_gqi(&hw, 0, 0, words), GEMLO_STATUS_NVM_ERROR);
    EXPECT_EQ(counts().writes, 0u);

    // A write register that never finishes stops the loop; the semaphore is given back.
    SetKnob("eerd_stuck", 1000);
    ResetCounts();
    uint16_t one = 0x5555;
    EXPECT_EQ(gemlo_write_nvm(&hw, 0x30, 1, &one), GEMLO_STATUS_NVM_ERROR);
    // The single write shows that the word was issued and that the error came from the poll after
    // it, not from a refused semaphore.
    EXPECT_EQ(counts().writesOf[GEMLO_EEWR], 1u);
    EXPECT_NE(EepromWord(0x30), 0x5555);
    SetKnob("eerd_stuck", 0);
    EXPECT_EQ(Reg(GEMLO_SWSM) & (GEMLO_SWSM_SMBI | GEMLO_SWSM_SWESMBI), 0u);
}

TEST_F(GemloGqiTest, GqlWritesUnderTheExtcnfFlagAndFailsWithoutIt) {
    ASSERT_NO_FATAL_FAILURE(StartClass(kGql));
    uint16_t word = 0x2222;
    ASSERT_EQ(gemlo_write_nvm(&hw, 0x30, 1, &word), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(EepromWord(0x30), 0x2222);
    // The flag must be clear again after a successful write, otherwise the next owner would be
    // kept out.
    EXPECT_EQ(Reg(GEMLO_EXTCNF_CTRL) & GEMLO_EXTCNF_CTRL_SWFLAG, 0u) << "given back";

    // With the flag refused the write ends before it reaches the EEPROM registers. The status is
    // the PHY error of the flag's acquire function, passed on unchanged, and not
    // GEMLO_STATUS_NVM_ERROR; the word keeps the 0x2222 of the first write.
    SetKnob("extcnf_refused", 1);
    const uint64_t before = NowUs();
    word = 0x3333;
    EXPECT_EQ(gemlo_write_nvm(&hw, 0x30, 1, &word), GEMLO_STATUS_PHY_ERROR);
    EXPECT_GE(NowUs() - before, 10u * 2000u) << "ten attempts 2 ms apart";
    EXPECT_EQ(EepromWord(0x30), 0x2222);
}

TEST_F(GemloGqiTest, ChecksumUpdateOfAFlashPartCommitsTheBankAndRefusesABusyOrStuckCommit) {
    ASSERT_NO_FATAL_FAILURE(StartClass(kGqk));
    // Noted before the update, because a commit is recognised by the bank in use being a different
    // one afterwards.
    const uint32_t bank = model().activeBank();
    uint16_t word = 0x4321;
    ASSERT_EQ(gemlo_write_nvm(&hw, 0x30, 1, &word), GEMLO_STATUS_SUCCESS);
    ASSERT_EQ(gemlo_update_nvm_checksum(&hw), GEMLO_STATUS_SUCCESS);
    // These checks cover both sides of the commit: the sum is taken over the EEPROM registers,
    // while FlashWord looks into the newly active bank, so the written word must have been carried
    // over.
    EXPECT_TRUE(ChecksumBalances());
    EXPECT_NE(model().activeBank(), bank) << "the commit switched banks";
    EXPECT_EQ(FlashWord(0x30), 0x4321);
    EXPECT_EQ(Reg(GEMLO_EECD) & GEMLO_EECD_FLUPD, 0u);

    // A commit already running for the whole wait: -1 after 2000 ms, before the commit step.
    SetKnob("flash_update_busy", 5000);
    ResetCounts();
    uint64_t start = NowUs();
    EXPECT_EQ(gemlo_update_nvm_checksum(&hw), GEMLO_STATUS_NVM_ERROR);
    EXPECT_GE(NowUs() - start, 2000u * 1000u);
    // FLOP is read as part of the commit step, so a count of zero shows that the update stopped
    // before it.
    EXPECT_EQ(counts().readsOf[GEMLO_FLOP], 0u);
    // Cleared before the next case, or the wait in front of the commit would fail again and the
    // never-ending commit would not be reached.
    SetKnob("flash_update_busy", 0);

    // A commit that never ends: -1 after 2000 ms of polls; the bank in use stays.
    SetKnob("flash_update_never", 1);
    const uint32_t before = model().activeBank();
    start = NowUs();
    EXPECT_EQ(gemlo_update_nvm_checksum(&hw), GEMLO_STATUS_NVM_ERROR);
    EXPECT_GE(NowUs() - start, 2000u * 1000u);
    EXPECT_EQ(model().activeBank(), before);
}

TEST_F(GemloGqiTest, FlopAskingForTheFirmwareResetWritesHicrBeforeTheCommit) {
    // The two values differ in the high byte alone, 0xDB against 0xDA, and just the first one asks
    // for the reset.
    for (const uint32_t flop : {0x0000DB00u, 0x0000DA00u}) {
        SCOPED_TRACE(flop);
        ASSERT_NO_FATAL_FAILURE(StartClass(kGqk));
        SetReg(GEMLO_FLOP, flop);
        counts().logged = GEMLO_HICR;
        ASSERT_EQ(gemlo_update_nvm_checksum(&hw), GEMLO_STATUS_SUCCESS);
        if (flop == 0x0000DB00u) {
            // The order matters as well as the values: the enable bit is written first and the
            // reset bit in a second write of its own.
            EXPECT_EQ(counts().log, (std::vector<uint32_t>{GEMLO_HICR_FW_RESET_ENABLE, GEMLO_HICR_FW_RESET}));
        } else {
            EXPECT_TRUE(counts().log.empty());
        }
        Stop();
    }
}

// Validation never writes; a flash part that wants word 0x23's bit 15 gets it at the next
// write, and the checksum update that ends the write commits it with the written words (one
// commit, not one for the repair and another for the words).
TEST_F(GemloGqiTest, WordRepairWaitsForTheNextWriteAndIsSkippedWhenGuarded) {
    struct Row {
        const char* name;
        uint16_t word10;
        uint16_t word23;
        bool repaired;
    };
    // The repair needs bit 4 of word 0x10 clear and bit 15 of word 0x23 clear. The second row
    // breaks the first condition; the third breaks the other, since 0x9234 is 0x1234 with bit 15
    // already there.
    const Row rows[] = {
        {"repair wanted", 0x0000, 0x1234, true},
        {"word 0x10 bit 4 set", 0x0010, 0x1234, false},
        {"bit 15 already set", 0x0000, 0x9234, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(StartClass(kGqk));
        SetEepromWord(0x10, r.word10);
        SetEepromWord(0x23, r.word23);
        // Changing the two words has upset the sum, so it is put right first; otherwise the
        // validation below would fail for that reason. This update commits too, so the bank is
        // noted after it.
        ASSERT_EQ(gemlo_update_nvm_checksum(&hw), GEMLO_STATUS_SUCCESS);
        const uint32_t bank = model().activeBank();
        ResetCounts();
        EXPECT_EQ(gemlo_validate_nvm_checksum(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(counts().writesOf[GEMLO_EEWR], 0u) << "a read-only run leaves the part alone";
        EXPECT_EQ(EepromWord(0x23), r.word23);
        EXPECT_EQ(model().activeBank(), bank);

        // A write to an unrelated word is what sets off the pending repair: 0x1234 becomes 0x9234
        // in the EEPROM registers, while the flash still holds the old word until the checksum
        // update.
        uint16_t word = 0x0777;
        ASSERT_EQ(gemlo_write_nvm(&hw, 0x31, 1, &word), GEMLO_STATUS_SUCCESS);
        if (r.repaired) {
            EXPECT_EQ(EepromWord(0x23), (uint16_t)(r.word23 | 0x8000));
            EXPECT_EQ(model().activeBank(), bank) << "not committed before the checksum update";
            ASSERT_EQ(gemlo_update_nvm_checksum(&hw), GEMLO_STATUS_SUCCESS);
            EXPECT_TRUE(ChecksumBalances());
            EXPECT_NE(model().activeBank(), bank) << "committed";
            EXPECT_EQ(FlashWord(0x23), (uint16_t)(r.word23 | 0x8000));
            EXPECT_EQ(FlashWord(0x31), 0x0777);
        } else {
            EXPECT_EQ(EepromWord(0x23), r.word23);
            EXPECT_EQ(model().activeBank(), bank);
        }
        // Once made, the repair is not made again.
        ResetCounts();
        ASSERT_EQ(gemlo_write_nvm(&hw, 0x31, 1, &word), GEMLO_STATUS_SUCCESS);
        // The count is the word itself; a repair made a second time would raise it to 2.
        EXPECT_EQ(counts().writesOf[GEMLO_EEWR], 1u);
        Stop();
    }
}

// Takes the place of hw.nvm.ops.read in the rows with word4 at -1. It leaves the caller's buffer
// alone, so the LED default cannot come from a word that was read.
int32_t FailingRead(gemlo_hw*, uint16_t, uint16_t, uint16_t*) { return GEMLO_STATUS_NVM_ERROR; }

TEST_F(GemloGqiTest, LedDefaultsByTypeAndTheFailedRead) {
    struct Row {
        uint16_t device;
        // Signed and wider than a word, so that -1 stays apart from 0xFFFF, which is a word the
        // NVM can really hold.
        int32_t word4;  // -1: the read fails
        uint16_t expected;
    };
    // gqi replaces 0x0000, 0xFFFF and a failed read by 0x8911 but keeps 0xF746. gqk replaces
    // 0xF746 by 0x1811 and passes 0x0000 through. gql shows 0xFFFF after a failed read and keeps
    // 0x1234. A failed read is not reported: the status is success in each row.
    const Row rows[] = {
        {kGqi, 0x0000, 0x8911}, {kGqi, 0xFFFF, 0x8911}, {kGqi, -1, 0x8911}, {kGqi, 0xF746, 0xF746},
        {kGqk, 0xF746, 0x1811}, {kGqk, 0x0000, 0x0000}, {kGql, -1, 0xFFFF}, {kGql, 0x1234, 0x1234},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.device << " " << r.word4);
        ASSERT_NO_FATAL_FAILURE(StartClass(r.device));
        if (r.word4 < 0) {
            hw.nvm.ops.read = FailingRead;
        } else {
            SetEepromWord(4, (uint16_t)r.word4);
        }
        uint16_t led = 0;
        EXPECT_EQ(hw.nvm.ops.valid_led_default(&hw, &led), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(led, r.expected);
        Stop();
    }
}

// A stale SMBI (a boot agent that never gave it back) does not block the driver: it waits,
// counts the wait and takes SWESMBI, which still guards against the firmware. After three
// full waits a single read is made.
TEST_F(GemloGqiTest, StaleSmbiWaitsThreeTimesInFullThenOnceAndStillTakesSwesmbi) {
    ASSERT_NO_FATAL_FAILURE(StartClass(kGqk));
    hw.nvm.word_size = 64;  // the wait scales with the word count; a small one keeps the test quick
    SetKnob("smbi_stuck", 1000000);
    // A full wait is one poll more than the word count, 50 us apart: 65 * 50 = 3250 us.
    const uint64_t full = (64u + 1u) * 50u;
    uint64_t took[4] = {};
    uint64_t waited[4] = {};  // the virtual waits alone, free of the real time of the reads
    for (uint32_t call = 0; call < 4; call++) {
        const uint64_t before = NowUs();
        const uint64_t virtualBefore = VirtualUs();
        EXPECT_EQ(gemlo_get_hw_semaphore_gqi(&hw), GEMLO_STATUS_SUCCESS) << call;
        took[call] = NowUs() - before;
        waited[call] = VirtualUs() - virtualBefore;
        // Giving the semaphore back does not free SMBI here, as the knob holds it set, so the next
        // call meets the same stale bit.
        gemlo_put_hw_semaphore_gqi(&hw);
    }
    // A lower bound alone, because NowUs also includes real time and may run past the 3250 us.
    for (uint32_t call = 0; call < 3; call++) {
        EXPECT_GE(took[call], full) << call;
    }
    // The fourth makes one read: the 64 waits of 50 us are gone.
    EXPECT_LE(waited[3] + 64u * 50u, waited[0]);
    // The fourth, shortened call counts as a timeout like the three full ones.
    EXPECT_EQ(hw.dev_spec.gqi.smbi_timeouts, 4u);

    // The firmware holding SWESMBI is what refuses the semaphore.
    SetKnob("smbi_stuck", 0);
    // SMBI is free again and can be taken, so the failure comes from SWESMBI. The SMBI taken on
    // the way must be released, or a failed call would itself leave a stale one.
    SetKnob("swesmbi_refused", 1);
    EXPECT_EQ(gemlo_get_hw_semaphore_gqi(&hw), GEMLO_STATUS_NVM_ERROR);
    EXPECT_EQ(Reg(GEMLO_SWSM) & GEMLO_SWSM_SMBI, 0u) << "given back on failure";
}

TEST_F(GemloGqiTest, MacParametersClearSmbiOnlyWhileThePortFlagIsClear) {
    for (const bool flagSet : {false, true}) {
        SCOPED_TRACE(flagSet);
        // Start is used and not StartClass, which would already run the MAC initialiser; that sets
        // the port flag, and the case with the flag clear could not be seen.
        ASSERT_NO_FATAL_FAILURE(Start({kGqi}));
        if (flagSet) {
            SetReg(GEMLO_GQI_PORT_FLAG, GEMLO_GQI_PORT_FLAG_SET);
        }
        counts().logged = GEMLO_SWSM;
        // A count left over from earlier use, which the initialiser has to put back to zero.
        hw.dev_spec.gqi.smbi_timeouts = 7;
        ASSERT_EQ(gemlo_init_mac_params(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(hw.dev_spec.gqi.smbi_timeouts, 0u);
        // A write to SWSM is expected just when the flag was clear. With the flag set, the SMBI
        // may belong to the other port and must not be touched; either way the flag is set
        // afterwards.
        EXPECT_EQ(counts().log.empty(), flagSet);
        EXPECT_NE(Reg(GEMLO_GQI_PORT_FLAG) & GEMLO_GQI_PORT_FLAG_SET, 0u);
        EXPECT_EQ(hw.mac.rar_count, 15u);
        EXPECT_EQ(hw.mac.ops.reset_hw, gemlo_reset_hw_gqi);
        Stop();
    }
}

TEST_F(GemloGqiTest, MediaAndTypeSlotsByDeviceId) {
    struct Row {
        uint16_t device;  // the function's id (the record's is set below)
        uint16_t recordId;
        uint32_t media;
        bool gqlLed;
    };
    const Row rows[] = {
        {kGqi, 0x10A5, GEMLO_MEDIA_FIBER, false},
        {kGqi, 0x10A3, GEMLO_MEDIA_COPPER, false},
        {kGqi, 0x10DA, GEMLO_MEDIA_SERDES, false},
        {kGql, 0x10D3, GEMLO_MEDIA_COPPER, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.recordId);
        ASSERT_NO_FATAL_FAILURE(Start({r.device}));
        // The model keeps running as the row's device; the id is changed in the record alone,
        // before the MAC initialiser derives the media type from it.
        hw.device_id = r.recordId;
        ASSERT_EQ(gemlo_init_mac_params(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(hw.phy.media_type, r.media);
        EXPECT_EQ(hw.mac.ops.led_on == gemlo_led_on_gql, r.gqlLed);
        EXPECT_EQ(hw.mac.ops.check_mng_mode == gemlo_check_mng_mode_gql, r.gqlLed);
        // Without copper there is no PHY to identify, and the PHY initialiser reports that as
        // success with GEMLO_PHY_NONE, not as an error.
        if (r.media != GEMLO_MEDIA_COPPER) {
            EXPECT_EQ(gemlo_init_phy_params(&hw), GEMLO_STATUS_SUCCESS);
            EXPECT_EQ(hw.phy.type, GEMLO_PHY_NONE);
        }
        Stop();
    }
}

TEST_F(GemloGqiTest, PhyIdentifiersAreCheckedPerType) {
    struct Row {
        uint16_t device;
        int64_t phyId;  // knob; 0: the generation's
        int32_t status;
        uint32_t id;
        gemlo_phy_type type;
    };
    // An id of 0 in the fourth column means that the identifier is not compared. The type is set
    // even where the identifier is refused, so a caller has to look at the status and not at
    // hw.phy.type.
    const Row rows[] = {
        {kGqi, 0x01410CC0, GEMLO_STATUS_SUCCESS, 0x02A80380, GEMLO_PHY_YQP},  // not read: fixed
        {kGqk, 0, GEMLO_STATUS_SUCCESS, 0x01410CC0, GEMLO_PHY_M88},
        {kGqk, 0x01410CB1, GEMLO_STATUS_PHY_ERROR, 0, GEMLO_PHY_M88},
        {kGql, 0, GEMLO_STATUS_SUCCESS, 0x01410CB1, GEMLO_PHY_YQB},
        {kGql, 0x01410CD0, GEMLO_STATUS_SUCCESS, 0x01410CD0, GEMLO_PHY_YQB},
        // The revision stays in the identifier: 0x01410CB0 is not 0x01410CB1.
        {kGql, 0x01410CB0, GEMLO_STATUS_PHY_ERROR, 0x01410CB0, GEMLO_PHY_YQB},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.device << " " << r.phyId);
        nlohmann::json faults = nlohmann::json::object();
        if (r.phyId != 0) {
            // Handed over as a fault at start-up, so the model has the identifier before any
            // initialiser runs.
            faults["phy_id"] = r.phyId;
        }
        ASSERT_NO_FATAL_FAILURE(StartClass(r.device, faults));
        EXPECT_EQ(gemlo_init_phy_params(&hw), r.status);
        EXPECT_EQ(hw.phy.type, r.type);
        if (r.id != 0) {
            EXPECT_EQ(hw.phy.id, r.id);
        }
        Stop();
    }
}

TEST_F(GemloGqiTest, VlanFilterKeepsTheManageabilityVlanOnGqk) {
    for (const uint16_t device : {kGqk, kGqi}) {
        SCOPED_TRACE(device);
        ASSERT_NO_FATAL_FAILURE(StartClass(device));
        hw.mng.dhcp_cookie[6] = 100;  // VLAN 100: entry 3, bit 4
        // Filling the table with ones makes the clearing visible and shows that the kept entry is
        // rebuilt from the cookie: entry 3 ends as 1 << 4 = 0x10, not as its old 0xFFFFFFFF. 100
        // is 3 * 32 + 4.
        for (uint32_t i = 0; i < 128; i++) {
            SetReg(GEMLO_VFTA + 4 * i, 0xFFFFFFFF);
        }
        hw.mac.ops.clear_vfta(&hw);
        for (uint32_t i = 0; i < 128; i++) {
            EXPECT_EQ(Reg(GEMLO_VFTA + 4 * i), device == kGqk && i == 3 ? 0x10u : 0u) << i;
        }
        Stop();
    }
}

TEST_F(GemloGqiTest, LowPowerLinkUpOfGql) {
    ASSERT_NO_FATAL_FAILURE(StartClass(kGql));
    SetReg(0x0F10, 0);
    EXPECT_EQ(gemlo_set_d0_lplu_state_gql(&hw, true), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(0x0F10), 0x2u);
    EXPECT_EQ(gemlo_set_d0_lplu_state_gql(&hw, false), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(0x0F10), 0x0u);
    // Enabling the D3 state depends on the advertised speeds: 0x0F, 0x2F and 0x03 set bit 0x4,
    // while 0x20 and 0x01 leave the register alone and still return success.
    const struct {
        uint16_t advertised;
        uint32_t expected;
    } rows[] = {{0x0F, 0x4}, {0x2F, 0x4}, {0x03, 0x4}, {0x20, 0x0}, {0x01, 0x0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.advertised);
        SetReg(0x0F10, 0);
        hw.phy.autoneg_advertised = r.advertised;
        EXPECT_EQ(gemlo_set_d3_lplu_state_gql(&hw, true), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(Reg(0x0F10), r.expected);
    }
    // Switching D3 off clears 0x4 and must keep 0x2, the bit of the D0 state: 0x6 becomes 0x2.
    SetReg(0x0F10, 0x6);
    EXPECT_EQ(gemlo_set_d3_lplu_state_gql(&hw, false), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(0x0F10), 0x2u);
}

TEST_F(GemloGqiTest, LedOnOfGqlInvertsModeBytesWithoutLink) {
    ASSERT_NO_FATAL_FAILURE(StartClass(kGql));
    // Taken a byte at a time, the two 0x0E bytes gain 0x40 and become 0x4E, while 0x0F and 0x07
    // stay as they are, which gives 0x4E0F4E07.
    hw.mac.ledctl_mode2 = 0x0E0F0E07;
    hooks().read = [](uint32_t offset, uint32_t* value) {
        if (offset != GEMLO_STATUS) {
            return false;
        }
        *value = 0;  // no link
        return true;
    };
    EXPECT_EQ(gemlo_led_on_gql(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(GEMLO_LEDCTL), 0x4E0F4E07u);
}

// The semaphore around the global reset is not required: a reset with the flag refused still
// resets the MAC.
TEST_F(GemloGqiTest, ResetGoesOnWhenTheFlagIsRefused) {
    ASSERT_NO_FATAL_FAILURE(StartClass(kGql, {{"extcnf_refused", 1}}));
    counts().logged = GEMLO_CTRL;
    EXPECT_EQ(gemlo_reset_hw(&hw), GEMLO_STATUS_SUCCESS);
    bool reset = false;
    // The reset bit is looked for among the values written, since a later write of CTRL may no
    // longer carry it.
    for (uint32_t value : counts().log) {
        reset = reset || (value & GEMLO_CTRL_RST) != 0;
    }
    EXPECT_TRUE(reset);
}

TEST_F(GemloGqiTest, GqiResetKeepsTheLocallyAdministeredAddressInTheLastEntry) {
    ASSERT_NO_FATAL_FAILURE(StartClass(kGqi));
    // Bit 0x02 of the first byte marks the address as locally administered. The low register takes
    // the first four bytes with the first one lowest: 02 11 22 33 reads as 0x33221102.
    const uint8_t address[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    memcpy(hw.mac.addr, address, 6);
    ASSERT_EQ(gemlo_reset_hw(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_TRUE(gemlo_get_laa_state_gqi(&hw));
    // An entry takes 8 bytes, and with 15 entries the last one is number 14.
    const uint32_t low = Reg(GEMLO_RAL_BASE + 8 * 14);
    EXPECT_EQ(low, 0x33221102u);
    (void)gemlo_init_hw(&hw);
    EXPECT_EQ(Reg(GEMLO_RAL_BASE + 8 * 14), 0x33221102u) << "entry 14 left to the address";
    // Entry 13 being zero shows that the initialisation did clear the unused entries, and stopped
    // short of the one that holds the address.
    EXPECT_EQ(Reg(GEMLO_RAL_BASE + 8 * 13), 0u);
}

TEST_F(GemloGqiTest, ConfigurationDoneWaitsAHundredMilliseconds) {
    ASSERT_NO_FATAL_FAILURE(StartClass(kGqi));
    SetReg(GEMLO_EEMNGCTL, 0);
    const uint64_t before = NowUs();
    EXPECT_EQ(gemlo_get_cfg_done_gqi(&hw), GEMLO_STATUS_CYCLE_TIMEOUT);
    EXPECT_GE(NowUs() - before, 100u * 1000u);
    // With the done bit of port 0 present the same call succeeds, so the timeout above came from
    // the missing bit.
    SetReg(GEMLO_EEMNGCTL, GEMLO_NVM_DONE_PORT_0);
    EXPECT_EQ(gemlo_get_cfg_done_gqi(&hw), GEMLO_STATUS_SUCCESS);
}

}  // namespace

namespace {

class GemloGqiLinkTest : public GemloGqiTest {
protected:
    uint32_t rxcw = 0;
    std::vector<uint32_t> rereads;  // values of the re-reads after the second read, in order
    bool link = false;
    // The first two RXCW reads give rxcw and later ones take the next value from rereads. Once the
    // list is empty, or if it was empty from the start, rxcw is returned again and reads_ stops
    // counting. The hook captures this, so changes to rxcw and link take effect without installing
    // it again.
    void HookSerdes() {
        hooks().read = [this](uint32_t offset, uint32_t* value) {
            if (offset == GEMLO_RXCW) {
                *value = rxcw;
                if (!rereads.empty() && reads_++ >= 2) {
                    *value = rereads.front();
                    rereads.erase(rereads.begin());
                }
                return true;
            }
            if (offset == GEMLO_STATUS) {
                *value = link ? GEMLO_STATUS_LU : 0;
                return true;
            }
            return false;
        };
    }
    uint32_t reads_ = 0;
};

// The SerDes link state machine, one transition a check.
TEST_F(GemloGqiLinkTest, SerdesLinkStateMachine) {
    constexpr uint32_t kSync = 0x40000000, kC = 0x20000000, kInvalid = 0x08000000;
    struct Row {
        const char* name;
        uint32_t state;
        uint32_t rxcw;
        bool link;
        std::vector<uint32_t> rereads;
        uint32_t next;
        uint8_t linkUp;
        int txcwAne;  // -1 TXCW not written, 0 written without bit 31, 1 with it
        bool slu;     // CTRL written with set link up
    };
    // The order of the tests shows in the rows: lost sync takes the link down even with STATUS
    // reporting link. An invalid word seen together with /C/ passes a look, but one without /C/
    // ends in DOWN. After five passed looks autonegotiation is started again, with bit 31 in TXCW.
    const Row rows[] = {
        {"AN_UP keeps with link", GEMLO_SERDES_LINK_AN_UP, kSync | kC, true, {}, GEMLO_SERDES_LINK_AN_UP, 1, -1, false},
        {"AN_UP loses link", GEMLO_SERDES_LINK_AN_UP, kSync, false, {}, GEMLO_SERDES_LINK_AN_PROG, 0, -1, false},
        {"FORCED_UP without /C/",
         GEMLO_SERDES_LINK_FORCED_UP,
         kSync,
         true,
         {},
         GEMLO_SERDES_LINK_FORCED_UP,
         1,
         -1,
         false},
        {"FORCED_UP sees /C/",
         GEMLO_SERDES_LINK_FORCED_UP,
         kSync | kC,
         true,
         {},
         GEMLO_SERDES_LINK_AN_PROG,
         0,
         1,
         false},
        {"AN_PROG with /C/ and link",
         GEMLO_SERDES_LINK_AN_PROG,
         kSync | kC,
         true,
         {},
         GEMLO_SERDES_LINK_AN_UP,
         1,
         -1,
         false},
        {"AN_PROG with /C/, no link",
         GEMLO_SERDES_LINK_AN_PROG,
         kSync | kC,
         false,
         {},
         GEMLO_SERDES_LINK_DOWN,
         7,
         -1,
         false},
        {"AN_PROG without /C/ forces",
         GEMLO_SERDES_LINK_AN_PROG,
         kSync,
         false,
         {},
         GEMLO_SERDES_LINK_FORCED_UP,
         1,
         0,
         true},
        {"DOWN restarts", GEMLO_SERDES_LINK_DOWN, kSync, false, {}, GEMLO_SERDES_LINK_AN_PROG, 0, 1, false},
        {"invalid words that pass five looks",
         GEMLO_SERDES_LINK_AN_UP,
         kSync | kInvalid,
         true,
         {kSync, kSync | kC | kInvalid, kSync, kSync, kSync},
         GEMLO_SERDES_LINK_AN_PROG,
         0,
         1,
         false},
        {"one look with invalid words",
         GEMLO_SERDES_LINK_AN_UP,
         kSync | kInvalid,
         true,
         {kSync, kSync | kInvalid},
         GEMLO_SERDES_LINK_DOWN,
         0,
         -1,
         false},
        {"no sync", GEMLO_SERDES_LINK_AN_UP, 0, true, {}, GEMLO_SERDES_LINK_DOWN, 0, -1, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(StartClass(kGqi));
        hw.device_id = 0x10DA;  // SerDes
        // Run a second time because StartClass used the model's own id; this call puts the SerDes
        // check into the check_for_link slot.
        ASSERT_EQ(gemlo_init_mac_params(&hw), GEMLO_STATUS_SUCCESS);
        ASSERT_EQ(hw.mac.ops.check_for_link, gemlo_check_for_serdes_link_gqi);
        hw.mac.serdes_link_state = r.state;
        // 7 is a mark that the state machine does not produce: a row that expects 7 says that the
        // check must leave serdes_link_up alone.
        hw.mac.serdes_link_up = 7;
        hw.mac.tx_config_word = 0x800001A0;
        rxcw = r.rxcw;
        link = r.link;
        rereads = r.rereads;
        // The rows share one fixture object, so the read position has to go back to zero along
        // with the new list.
        reads_ = 0;
        HookSerdes();
        counts().logged = GEMLO_TXCW;
        SetReg(GEMLO_CTRL, 0);
        // Taken after CTRL is zeroed, so that a higher count later means that the link check
        // itself wrote the register.
        const uint64_t ctrlWrites = counts().writesOf[GEMLO_CTRL];
        EXPECT_EQ(gemlo_check_for_link(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(hw.mac.serdes_link_state, r.next);
        EXPECT_EQ(hw.mac.serdes_link_up, r.linkUp);
        if (r.txcwAne < 0) {
            EXPECT_TRUE(counts().log.empty());
        } else {
            ASSERT_FALSE(counts().log.empty());
            EXPECT_EQ((counts().log[0] & 0x80000000u) != 0, r.txcwAne == 1);
        }
        // Forcing the link must leave both bits of 0x41 set. In the other rows CTRL need not be
        // written at all, but if it was, set link up has to be clear.
        if (r.slu) {
            EXPECT_EQ(Reg(GEMLO_CTRL) & 0x41u, 0x41u);
        } else if (counts().writesOf[GEMLO_CTRL] > ctrlWrites) {
            EXPECT_EQ(Reg(GEMLO_CTRL) & GEMLO_CTRL_SLU, 0u);
        }
        Stop();
    }
}

TEST_F(GemloGqiLinkTest, LinkSetUpTakesFullFlowControlOnTheLaterTypesOnly) {
    for (const uint16_t device : {kGqk, kGqi}) {
        SCOPED_TRACE(device);
        ASSERT_NO_FATAL_FAILURE(StartClass(device));
        SetEepromWord(0x0F, 0x0000);  // the NVM's default: no flow control
        // Only a request for the default leaves the choice to the set-up. gqk then takes full flow
        // control despite the zero word, while gqi follows the NVM and ends with none. The status
        // is dropped, as only the chosen mode matters here.
        hw.fc.requested_mode = GEMLO_FC_DEFAULT;
        (void)gemlo_setup_link_gqi(&hw);
        EXPECT_EQ(hw.fc.requested_mode, device == kGqk ? GEMLO_FC_FULL : GEMLO_FC_NONE);
        Stop();
    }
}

}  // namespace
