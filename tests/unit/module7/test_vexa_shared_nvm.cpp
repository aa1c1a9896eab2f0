// The NVM commands and the flat NVM access of the shared code against a fake NVM engine:
// read pieces at 4 KB borders, shadow-RAM bounds and sectors, the flash-size probe, the
// software checksum, the PFA walk with lengths that lie, NVM initialisation and the
// register-access handler.
#include <gtest/gtest.h>

#include <cstring>

#include "test_vexa_nvm_fake.h"

namespace vexatest {
namespace {

// The read starts 96 bytes below the 4096 border, so 6000 bytes split into 4096 - 4000 = 96, one
// full 4096 sector, and 6000 - 96 - 4096 = 1808. The final loop checks that the pieces were joined
// in the caller's buffer without a gap or a shift.
TEST_F(VexaNvmTest, FlatReadIsCutAtSectorBordersAndOnlyTheLastPieceIsLast) {
    for (uint32_t i = 0; i < 12000; ++i)
        nvm.flash[i] = (uint8_t)(i * 7);
    std::vector<uint8_t> out(6000, 0);
    // The length is both input and output: it goes in as the wanted size and comes back as the
    // number of bytes read, which equals the request when all pieces succeed.
    uint32_t length = 6000;
    ASSERT_EQ(vexa_read_flat_nvm(&hw, 4000, &length, out.data(), false), VEXA_SUCCESS);
    EXPECT_EQ(length, 6000u);
    const auto reads = Commands(VEXA_AQC_NVM_READ);
    ASSERT_EQ(reads.size(), 3u);
    const uint16_t sizes[] = {96, 4096, 1808};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(vexa_desc_get16(&reads[i], 22), sizes[i]);
        EXPECT_EQ(vexa_desc_get8(&reads[i], 19), i == 2 ? 0x81 : 0x80) << i;  // raw flash, last on the end
    }
    for (uint32_t i = 0; i < 6000; ++i)
        ASSERT_EQ(out[i], (uint8_t)((4000 + i) * 7)) << i;
}

// A read that fails part way returns the error and still tells the caller how much of the buffer
// is valid. The request splits into 0-4095 and 4096-8191; the flash ends at byte 4196, so the
// second piece fails and the length drops from 8192 to 4096.
TEST_F(VexaNvmTest, FlatReadReportsTheBytesOfTheSuccessfulPieces) {
    std::vector<uint8_t> out(8192, 0);
    uint32_t length = 8192;
    nvm.flash.resize(4096 + 100);  // the second piece runs past the end
    EXPECT_EQ(vexa_read_flat_nvm(&hw, 0, &length, out.data(), false), VEXA_ERR_AQ_ERROR);
    EXPECT_EQ(length, 4096u);
}

TEST_F(VexaNvmTest, ShadowRamBoundsAreCheckedBeforeAnyCommand) {
    uint16_t word = 0;
    // Shadow RAM holds 0x8000 words, so 0x7FFF is the last valid index and 0x8000 the first
    // refused one.
    EXPECT_EQ(vexa_read_sr_word_aq(&hw, 0x8000, &word), VEXA_ERR_PARAM);
    uint32_t length = 4;
    uint8_t bytes[4];
    // In the shadow-RAM view the offset counts bytes: 0xFFFE + 4 = 0x10002 runs two bytes past the
    // 0x10000 available. The whole read is refused rather than shortened, and the length comes
    // back as 0.
    EXPECT_EQ(vexa_read_flat_nvm(&hw, 0xFFFE, &length, bytes, true), VEXA_ERR_PARAM);
    EXPECT_EQ(length, 0u);
    // 0x1000000 is the first offset that no longer fits in 24 bits; the read and the update
    // command both refuse it.
    EXPECT_EQ(vexa_aq_read_nvm(&hw, 0, 0x1000000, 1, bytes, true, false), VEXA_ERR_PARAM);
    EXPECT_EQ(vexa_aq_update_nvm(&hw, 0, 0x1000000, 1, bytes, true, 0), VEXA_ERR_PARAM);
    // This has to stand before the valid read below, which does add a command to the list.
    EXPECT_TRUE(device.commands.empty());
    nvm.sr[0x7FFF] = 0x1234;
    ASSERT_EQ(vexa_read_sr_word_aq(&hw, 0x7FFF, &word), VEXA_SUCCESS);
    EXPECT_EQ(word, 0x1234);
    EXPECT_EQ(vexa_desc_get8(&device.commands.back(), 19), 0x01);  // shadow RAM view, last
}

// A sector is 2048 words (4 KB). Words 2046 and 2047 share the first sector, while a write of two
// words from 2047 would also touch word 2048 in the next one.
TEST_F(VexaNvmTest, ShadowRamWritesStayInsideOneSectorAndTheShadowRam) {
    const struct {
        uint32_t offset;
        uint32_t count;
        int result;
    } cases[] = {
        {2047, 2, VEXA_ERR_PARAM},                               // two sectors
        {2046, 2, VEXA_SUCCESS},     {0, 2049, VEXA_ERR_PARAM},  // above the per-command limit
        {0x7FFF, 2, VEXA_ERR_PARAM},                             // beyond the shadow RAM
        {0x7FFF, 1, VEXA_SUCCESS},
    };
    // Sized for the largest count in the table, so the source buffer covers every case, including
    // those expected to be refused.
    std::vector<uint16_t> words(2049, 0xA55A);
    for (const auto& c : cases) {
        device.commands.clear();
        EXPECT_EQ(__vexa_write_sr_buf(&hw, c.offset, c.count, words.data()), c.result) << c.offset << "+" << c.count;
        if (c.result == VEXA_SUCCESS) {
            ASSERT_EQ(device.commands.size(), 1u);
            // The API counts in words and the descriptor in bytes, hence the doubling of offset
            // and count: word 0x7FFF becomes byte offset 0xFFFE.
            EXPECT_EQ(vexa_desc_get16(&device.commands[0], 16), (uint16_t)(2 * c.offset));
            EXPECT_EQ(vexa_desc_get16(&device.commands[0], 22), 2 * c.count);
            // The flag marks a command whose buffer carries data to the firmware, which a write
            // needs.
            EXPECT_NE(device.commands[0].flags & VEXA_AQ_FLAG_RD, 0);
            EXPECT_EQ(nvm.sr[c.offset + c.count - 1], 0xA55A);
        } else {
            EXPECT_TRUE(device.commands.empty());
        }
    }
}

TEST_F(VexaNvmTest, FlashSizeProbeLandsOnTheTrueSize) {
    // The sizes cover a mid-range power of two, the full 24-bit range (0x1000000), and an odd
    // value that a probe working in coarse steps would miss.
    for (uint32_t size : {0x800000u, 0x1000000u, 0x123457u}) {
        nvm.flash.assign(size, 0xFF);
        // Cleared so that the size found for the previous flash cannot pass as this round's
        // answer.
        hw.flash.flash_size = 0;
        ASSERT_EQ(vexa_discover_flash_size(&hw), VEXA_SUCCESS) << size;
        EXPECT_EQ(hw.flash.flash_size, size);
    }
    EXPECT_EQ(nvm.lockRequests, nvm.lockReleases);
}

// The probe relies on failed reads to learn where the flash ends, so it must tell that failure
// from others. With a different error on the first read it gives up after one command, leaves the
// size at 0 and still releases the lock.
TEST_F(VexaNvmTest, FlashSizeProbeStopsAtAnotherFailureAndGivesTheLockBack) {
    nvm.failAllReadsWith = 5;
    hw.flash.flash_size = 0;
    EXPECT_EQ(vexa_discover_flash_size(&hw), VEXA_ERR_AQ_ERROR);
    EXPECT_EQ(hw.flash.flash_size, 0u);
    EXPECT_EQ(Commands(VEXA_AQC_NVM_READ).size(), 1u);
    EXPECT_EQ(nvm.lockRequests, 1u);
    EXPECT_EQ(nvm.lockReleases, 1u);
}

TEST_F(VexaNvmTest, ChecksumLeavesOutItsWordAndBothPointerAreas) {
    // Each pointer word names an area of 0x200 words that the sum skips. The fill values would not
    // cancel out if counted: 0x200 x 0x1111 leaves 0x2200 in 16 bits and 0x200 x 0x2222 leaves
    // 0x4400.
    nvm.sr[VEXA_SR_VPD_PTR_WORD] = 0x1000;
    nvm.sr[VEXA_SR_ALT_AUTOLOAD_PTR_WORD] = 0x2000;
    // Only the pointer words themselves count: 0x1000 + 0x2000.
    for (uint32_t w = 0x1000; w < 0x1200; ++w)
        nvm.sr[w] = 0x1111;
    for (uint32_t w = 0x2000; w < 0x2200; ++w)
        nvm.sr[w] = 0x2222;
    nvm.sr[VEXA_SR_CHECKSUM_WORD] = 0x7777;
    uint16_t checksum = 0;
    ASSERT_EQ(vexa_calc_sr_checksum(&hw, &checksum), VEXA_SUCCESS);
    // The checksum is whatever brings the 16-bit sum of the counted words to 0xBABA, here 0xBABA -
    // 0x3000 = 0x8ABA. The 0x7777 in the checksum word itself has no influence.
    EXPECT_EQ(checksum, (uint16_t)(0xBABA - 0x3000));
    // A shadow RAM whose counted words sum to 0 gets 0xBABA.
    nvm.sr.assign(0x8000, 0);
    nvm.sr[VEXA_SR_VPD_PTR_WORD] = 0x4000;
    nvm.sr[VEXA_SR_ALT_AUTOLOAD_PTR_WORD] = 0x6000;
    // The two pointers add up to 0xA000, so this word is 0x6000 and the total 0x10000 wraps to 0.
    // It lies outside both skipped areas and is therefore counted.
    nvm.sr[0x300] = (uint16_t)(0x10000 - 0xA000);
    ASSERT_EQ(vexa_calc_sr_checksum(&hw, &checksum), VEXA_SUCCESS);
    EXPECT_EQ(checksum, 0xBABA);
}

TEST_F(VexaNvmTest, ChecksumUpdateWritesWordThreeFAndValidateFindsAMismatch) {
    nvm.sr[VEXA_SR_VPD_PTR_WORD] = 0x1000;
    // Both pointers may name the same area; each pointer word still counts, giving 0x1000 + 0x1000
    // + 0x0100 = 0x2100.
    nvm.sr[VEXA_SR_ALT_AUTOLOAD_PTR_WORD] = 0x1000;
    nvm.sr[0x300] = 0x0100;
    uint16_t computed = 0;
    EXPECT_EQ(vexa_validate_sr_checksum(&hw, &computed), VEXA_ERR_NVM_CHECKSUM);
    // Validation hands back the computed value even when it reports a mismatch, and the update
    // below must store that same value.
    EXPECT_EQ(computed, (uint16_t)(0xBABA - 0x2100));
    ASSERT_EQ(vexa_update_sr_checksum(&hw), VEXA_SUCCESS);
    EXPECT_EQ(nvm.sr[VEXA_SR_CHECKSUM_WORD], computed);
    EXPECT_EQ(vexa_desc_get8(&Commands(VEXA_AQC_NVM_UPDATE).back(), 19) & 0x01, 0x01);
    EXPECT_EQ(vexa_validate_sr_checksum(&hw, &computed), VEXA_SUCCESS);
    EXPECT_EQ(nvm.lockRequests, nvm.lockReleases);
}

TEST_F(VexaNvmTest, FirmwareChecksumVerifyNeedsTheTargetValue) {
    EXPECT_EQ(vexa_aq_nvm_verify_checksum(&hw), VEXA_SUCCESS);
    // One below the target 0xBABA: the command itself succeeds, and the mismatch is found by
    // comparing the value the firmware returned.
    nvm.checksumAnswer = 0xBAB9;
    EXPECT_EQ(vexa_aq_nvm_verify_checksum(&hw), VEXA_ERR_NVM_CHECKSUM);
    EXPECT_EQ(vexa_desc_get8(&device.commands.back(), 16), VEXA_CHECKSUM_VERIFY);
}

// A PFA at word 0x100 holding the given words after its length word.
void PutPfa(FakeNvm& nvm, uint16_t length, const std::vector<uint16_t>& body) {
    // The length is stored exactly as given and not derived from the body, so a case can claim a
    // PFA shorter or longer than its content.
    nvm.sr[VEXA_SR_PFA_PTR_WORD] = 0x100;
    nvm.sr[0x100] = length;
    for (size_t i = 0; i < body.size(); ++i)
        nvm.sr[0x101 + i] = body[i];
}

// Each TLV is a type word, a length word and its data, and the PFA length includes its own word.
// From 0x101 a data length of 1 leads to the next TLV at 0x101 + 2 + 1 = 0x104. In the overflow
// case 0x101 + 2 + 0xFFF0 = 0x100F3 would wrap to 0xF3 in 16 bits and send the walk backwards.
TEST_F(VexaNvmTest, PfaSearchFindsATlvInsideThePfaOnly) {
    const struct {
        uint16_t length;
        std::vector<uint16_t> body;
        uint16_t type;
        int result;
        uint16_t offset;
    } cases[] = {
        {8, {0x10F, 1, 0xAAAA, 0x16, 2, 3, 4}, 0x16, VEXA_SUCCESS, 0x104},
        {8, {0x10F, 1, 0xAAAA, 0x16, 2, 3, 4}, 0x10F, VEXA_SUCCESS, 0x101},
        {8, {0x10F, 1, 0xAAAA, 0x16, 2, 3, 4}, 0x133, VEXA_ERR_DOES_NOT_EXIST, 0},
        {8, {0x10F, 0, 0x16, 2, 3, 4}, 0x10F, VEXA_ERR_INVAL_SIZE, 0},         // zero length
        {6, {0x10F, 1, 0xAAAA, 0x16, 0x40, 3}, 0x16, VEXA_ERR_INVAL_SIZE, 0},  // data past the PFA
        {6, {0x10F, 0xFFF0, 0, 0}, 0x16, VEXA_ERR_INVAL_SIZE, 0},              // advance overflows
        {0, {}, 0x16, VEXA_ERR_DOES_NOT_EXIST, 0},
    };
    for (const auto& c : cases) {
        // Wiped for each case, because a longer body from an earlier case would otherwise leave
        // TLVs behind a shorter one.
        nvm.sr.assign(0x8000, 0);
        PutPfa(nvm, c.length, c.body);
        uint16_t offset = 0;
        uint16_t length = 0;
        EXPECT_EQ(vexa_find_pfa_tlv(&hw, &offset, &length, c.type), c.result) << c.type << "/" << c.length;
        if (c.result == VEXA_SUCCESS) {
            EXPECT_EQ(offset, c.offset);
        }
    }
    // A PFA whose end passes 0xFFFF.
    nvm.sr[VEXA_SR_PFA_PTR_WORD] = 0x7FF0;
    // 0x7FF0 + 0x9000 = 0x10FF0, which would look like 0x0FF0 if the end were kept in 16 bits.
    nvm.sr[0x7FF0] = 0x9000;
    uint16_t offset = 0;
    uint16_t length = 0;
    EXPECT_EQ(vexa_find_pfa_tlv(&hw, &offset, &length, 0x16), VEXA_ERR_INVAL_SIZE);
}

TEST_F(VexaNvmTest, PartNumberStringIsReadHighByteFirstAndBoundedByItsBuffer) {
    // The TLV of type 0x16 has 5 data words. The first is the section size, 4, which counts itself
    // and the three text words: 0x4B31 is "K1", 0x3233 is "23" and 0x2D30 is "-0".
    PutPfa(nvm, 8, {0x16, 5, 4, 0x4B31, 0x3233, 0x2D30});
    char text[16] = {};
    ASSERT_EQ(vexa_read_pba_string(&hw, reinterpret_cast<uint8_t*>(text), sizeof text), VEXA_SUCCESS);
    EXPECT_STREQ(text, "K123-0");
    // Six characters need seven bytes with the terminator, so a buffer of 6 is refused instead of
    // receiving a cut string.
    EXPECT_EQ(vexa_read_pba_string(&hw, reinterpret_cast<uint8_t*>(text), 6), VEXA_ERR_PARAM);
    nvm.sr[0x103] = 6;  // section size above the TLV length
    EXPECT_EQ(vexa_read_pba_string(&hw, reinterpret_cast<uint8_t*>(text), sizeof text), VEXA_ERR_INVAL_SIZE);
}

// A flash whose shadow RAM names an NVM bank at 0x20000, an Option ROM bank at 0x40000 and
// a netlist bank at 0x60000, each 0x10000 bytes, with the first banks active.
void PutBanks(VexaNvmTest*, FakeNvm& nvm, vexa_hw& hw) {
    nvm.flash.assign(0x100000, 0);
    // Bits 7:6 of this control word hold 01, which initialisation accepts; a later test sets them
    // to 11 and gets a configuration error.
    nvm.sr[0] = 0x0040;
    // A pointer with its top bit set counts in 4 KB units: 0x8020 gives 0x20 x 0x1000 = 0x20000.
    // The sizes use the same unit, so 16 means 0x10000 bytes.
    const uint16_t words[][2] = {{0x42, 0x8020}, {0x43, 16}, {0x44, 0x8040}, {0x45, 16}, {0x46, 0x8060}, {0x47, 16}};
    for (const auto& w : words)
        nvm.sr[w[0]] = w[1];
    // NVM bank: header length words 0 and 0 (8 words, rounded to 32), versions after it.
    nvm.Put16(0x20000 + 2 * (32 + 0x18), 0x2014);
    // The low half of the eetrack id, with the high half in the next word; together they read
    // 0x80015678.
    nvm.Put16(0x20000 + 2 * (32 + 0x2D), 0x5678);
    nvm.Put16(0x20000 + 2 * (32 + 0x2E), 0x8001);
    // The security revision sits at byte 40, inside the 64-byte header, so unlike the versions it
    // is not shifted by the header length.
    nvm.Put16(0x20000 + 40, 7);
    // Option ROM: a CIVD record at 512.
    uint8_t civd[74] = {'$', 'C', 'I', 'V'};
    // Bytes 5 to 8 form the little-endian value 0x01020304, which splits into major 1, build
    // 0x0203 and patch 4.
    civd[5] = 0x04;
    civd[6] = 0x03;
    civd[7] = 0x02;
    civd[8] = 0x01;
    uint8_t sum = 0;
    for (int i = 0; i < 73; ++i)
        sum = (uint8_t)(sum + civd[i]);
    // The last byte makes all 74 bytes sum to 0 modulo 256: the first 73 leave 0x10, so it becomes
    // 0xF0. Changing a field above needs no other edit, since the sum is taken afterwards.
    civd[73] = (uint8_t)(0x100 - sum);
    memcpy(&nvm.flash[0x40000 + 512], civd, sizeof civd);
    // Netlist: module id, 48 words, n = 1, identification block at 16.
    nvm.Put16(0x60000, VEXA_NETLIST_MODULE_ID);
    nvm.Put16(0x60004, 48);
    nvm.Put16(0x60006, 1);
    nvm.Put16(0x60000 + 16 + 4, 0x0102);
    hw.platform_type = 1;
}

TEST_F(VexaNvmTest, InitialisationReadsBanksVersionsAndTheFlashSize) {
    PutBanks(this, nvm, hw);
    device.regs[VEXA_REG_NVM_STATUS] = 6u << 5;  // 512 << 6 words
    // With this register at 0 initialisation stops in blank mode before reading any bank.
    device.regs[VEXA_REG_NVM_ACCESS] = 0x40;
    ASSERT_EQ(vexa_init_nvm(&hw), VEXA_SUCCESS);
    EXPECT_EQ(hw.flash.sr_words, 0x8000u);
    EXPECT_EQ(hw.flash.flash_size, 0x100000u);
    EXPECT_EQ(hw.flash.nvm.first_bank_offset, 0x20000u);
    EXPECT_EQ(hw.flash.orom.bank_size, 0x10000u);
    EXPECT_EQ(hw.flash.nvm_info.dev_starter_major, 2);
    EXPECT_EQ(hw.flash.nvm_info.dev_starter_minor, 0x14);
    EXPECT_EQ(hw.flash.nvm_info.eetrack, 0x80015678u);
    EXPECT_EQ(hw.flash.nvm_info.srev, 7u);
    EXPECT_EQ(hw.flash.orom_info.major, 1);
    EXPECT_EQ(hw.flash.orom_info.build, 0x0203);
    EXPECT_EQ(hw.flash.orom_info.patch, 4);
    EXPECT_EQ(hw.flash.netlist_info.major, 0x0102u);
    EXPECT_EQ(nvm.lockRequests, nvm.lockReleases);
}

TEST_F(VexaNvmTest, InitialisationSurvivesABadNetlistAndStopsAtABadControlWord) {
    PutBanks(this, nvm, hw);
    device.regs[VEXA_REG_NVM_STATUS] = 6u << 5;
    device.regs[VEXA_REG_NVM_ACCESS] = 0x40;
    // A wrong module id makes the netlist unusable, but its version is not essential, so
    // initialisation still succeeds.
    nvm.Put16(0x60000, 0x011C);
    EXPECT_EQ(vexa_init_nvm(&hw), VEXA_SUCCESS);
    nvm.sr[0] = 0x00C0;
    EXPECT_EQ(vexa_init_nvm(&hw), VEXA_ERR_CFG);
    // The control word is still bad here, yet the blank-mode error is returned, which shows that
    // this register is checked first.
    device.regs[VEXA_REG_NVM_ACCESS] = 0;
    EXPECT_EQ(vexa_init_nvm(&hw), VEXA_ERR_NVM_BLANK_MODE);
    EXPECT_EQ(hw.flash.blank_nvm_mode, 1);
}

TEST_F(VexaNvmTest, BankReadsPickTheBankAndStayInsideIt) {
    PutBanks(this, nvm, hw);
    hw.flash.flash_size = 0x100000;
    // Bank 2 is active, so active reads go to 0x20000 + 0x10000 = 0x30000 and inactive ones to
    // 0x20000. The fields are set by hand because this test does not run the initialisation.
    hw.flash.nvm = {0x20000, 0x10000, 2};
    nvm.flash[0x20000 + 5] = 0x11;  // first bank
    nvm.flash[0x30000 + 5] = 0x22;  // second bank
    uint8_t byte = 0;
    ASSERT_EQ(vexa_read_flash_module(&hw, VEXA_ACTIVE_FLASH_BANK, VEXA_SR_NVM_PTR_WORD, 5, &byte, 1), VEXA_SUCCESS);
    EXPECT_EQ(byte, 0x22);
    ASSERT_EQ(vexa_read_flash_module(&hw, VEXA_INACTIVE_FLASH_BANK, VEXA_SR_NVM_PTR_WORD, 5, &byte, 1), VEXA_SUCCESS);
    EXPECT_EQ(byte, 0x11);
    device.commands.clear();
    uint8_t two[2];
    // 0xFFFF + 2 = 0x10001 is one byte more than the bank holds; a read that went on would return
    // data of the second bank.
    EXPECT_EQ(vexa_read_flash_module(&hw, 0, VEXA_SR_NVM_PTR_WORD, 0xFFFF, two, 2), VEXA_ERR_INVAL_SIZE);
    EXPECT_EQ(vexa_read_flash_module(&hw, 2, VEXA_SR_NVM_PTR_WORD, 0, two, 2), VEXA_ERR_PARAM);
    EXPECT_EQ(vexa_read_flash_module(&hw, 0, 0x48, 0, two, 2), VEXA_ERR_PARAM);
    // Bank numbers are 1 and 2; with any other value there is no way to tell which copy is active,
    // so the read is refused.
    hw.flash.nvm.active_bank = 3;
    EXPECT_EQ(vexa_read_flash_module(&hw, 0, VEXA_SR_NVM_PTR_WORD, 0, two, 2), VEXA_ERR_PARAM);
    EXPECT_TRUE(device.commands.empty());
    // A header length from the flash larger than the bank is refused, not followed.
    hw.flash.nvm.active_bank = 1;
    // This sets the upper half of the 32-bit header length, making it 0x10000 words or 0x20000
    // bytes, twice the size of the bank.
    nvm.Put16(0x20006, 0x0001);
    uint16_t word = 0;
    EXPECT_EQ(vexa_read_nvm_module_word(&hw, 0, 0x18, &word), VEXA_ERR_INVAL_SIZE);
}

TEST_F(VexaNvmTest, MinimumSecurityRevisionsMergeTheValidValues) {
    vexa_minsrev_info none = {};
    // With no validity bit set there is nothing to write, and the call is refused before it sends
    // a command.
    EXPECT_EQ(vexa_update_nvm_minsrevs(&hw, &none), VEXA_ERR_PARAM);
    EXPECT_TRUE(device.commands.empty());
    vexa_minsrev_info orom = {VEXA_MINSREV_OROM_VALID, 0, 9};
    ASSERT_EQ(vexa_update_nvm_minsrevs(&hw, &orom), VEXA_SUCCESS);
    EXPECT_EQ(vexa_desc_get8(&Commands(VEXA_AQC_NVM_UPDATE).back(), 19), VEXA_NVM_MINSREV_WRITE);
    EXPECT_EQ(Commands(VEXA_AQC_NVM_ACTIVATE).size(), 1u);
    vexa_minsrev_info read = {};
    ASSERT_EQ(vexa_get_nvm_minsrevs(&hw, &read), VEXA_SUCCESS);
    // Reading back shows the Option ROM value as valid and nothing else: the NVM value that was
    // not supplied must not become valid through the write.
    EXPECT_EQ(read.validity, VEXA_MINSREV_OROM_VALID);
    EXPECT_EQ(read.orom, 9u);
    EXPECT_EQ(nvm.lockRequests, nvm.lockReleases);
}

// The status has two pairs of bits, 0x03 and 0x0C, and at least one pair must be complete. A
// single bit such as 0x01 or 0x04 counts as a failure.
TEST_F(VexaNvmTest, SanitizeAcceptsOnlyAFinishedOperation) {
    const struct {
        uint8_t status;
        int result;
    } cases[] = {{0x03, VEXA_SUCCESS},      {0x0C, VEXA_SUCCESS},      {0x01, VEXA_ERR_AQ_ERROR},
                 {0x04, VEXA_ERR_AQ_ERROR}, {0x00, VEXA_ERR_AQ_ERROR}, {0x0F, VEXA_SUCCESS}};
    for (const auto& c : cases) {
        nvm.sanitizeStatus = c.status;
        EXPECT_EQ(vexa_nvm_sanitize(&hw), c.result) << (int)c.status;
    }
}

TEST_F(VexaNvmTest, EraseSendsTheLengthFromTheShadowRam) {
    // The pointer word 14 is followed by the module's length in word 15; the erase command has to
    // carry both.
    nvm.sr[14 + 1] = 0x0123;  // byte offset 2 x 14 + 2
    ASSERT_EQ(vexa_aq_erase_nvm(&hw, 14), VEXA_SUCCESS);
    const auto erase = Commands(VEXA_AQC_NVM_ERASE);
    ASSERT_EQ(erase.size(), 1u);
    EXPECT_EQ(vexa_desc_get16(&erase[0], 20), 14);
    EXPECT_EQ(vexa_desc_get16(&erase[0], 22), 0x0123);
}

TEST_F(VexaNvmTest, RegisterAccessHandlerKeepsToItsRegisters) {
    // The upper half of a request's config must equal this id: 0x15920100 matches, while 0x1593 in
    // the same place is refused.
    hw.device_id = 0x1592;
    uint8_t data[16] = {};
    vexa_nvm_access_request write = {VEXA_NVM_ACCESS_WRITE, 0x15920100u, VEXA_CSR_CTRL, 4};
    vexa_put_le32(data, 0x55);
    EXPECT_EQ(vexa_handle_nvm_access(&hw, &write, data), VEXA_SUCCESS);
    EXPECT_EQ(device.regs[VEXA_CSR_CTRL], 0x55u);
    // Being a mailbox register is not enough: the enable register cannot be written through this
    // handler, although the control register can.
    write.offset = VEXA_CSR_ENABLE;
    EXPECT_EQ(vexa_handle_nvm_access(&hw, &write, data), VEXA_ERR_OUT_OF_RANGE);
    write.offset = 0x90000;
    EXPECT_EQ(vexa_handle_nvm_access(&hw, &write, data), VEXA_ERR_OUT_OF_RANGE);
    // The last dword of the 4096-byte mailbox buffer, so the upper end of the readable range is
    // covered.
    vexa_nvm_access_request read = {VEXA_NVM_ACCESS_READ, 0x15920100u, VEXA_CSR_DATA + 4 * 1023, 4};
    device.regs[VEXA_CSR_DATA + 4 * 1023] = 0xABCD;
    ASSERT_EQ(vexa_handle_nvm_access(&hw, &read, data), VEXA_SUCCESS);
    EXPECT_EQ(vexa_le32(data), 0xABCDu);
    read.config = 0x15931100u;  // another device
    EXPECT_EQ(vexa_handle_nvm_access(&hw, &read, data), VEXA_ERR_PARAM);
    // This config value asks for the feature record instead of a register. The answer carries its
    // own size, 16, at byte 2, and a buffer of 8 bytes is refused below rather than filled in
    // part.
    vexa_nvm_access_request features = {VEXA_NVM_ACCESS_READ, 0x15920F0Eu, 0, 16};
    ASSERT_EQ(vexa_handle_nvm_access(&hw, &features, data), VEXA_SUCCESS);
    EXPECT_EQ(data[1], 0x05);
    EXPECT_EQ(vexa_le16(data + 2), 16);
    EXPECT_EQ(vexa_le32(data + 4), 2u);
    features.data_size = 8;
    EXPECT_EQ(vexa_handle_nvm_access(&hw, &features, data), VEXA_ERR_NO_MEMORY);
}

}  // namespace
}  // namespace vexatest
