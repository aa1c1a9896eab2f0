// NVM commands and the flash layout over the admin command interface, on a scripted
// firmware with a flash chip and a shadow-RAM view.
#include <gtest/gtest.h>

#include <vector>

#include "shared/parvox_aci_nvm.h"
#include "shared/parvox_registers.h"
#include "test_parvox_aci_nvm_firmware.h"

namespace parvoxtest {
namespace {

using AciNvmCommands = ParvoxAciNvmTest;
using AciFlashLayout = ParvoxAciNvmTest;

// The fields each NVM command puts in the descriptor.
TEST_F(AciNvmCommands, ReadAndUpdateFields) {
    struct Case {
        const char* name;
        bool update;
        uint16_t module;
        uint32_t offset;
        bool last;
        bool shadowRam;
        uint8_t commandFlags;
        uint8_t byte19;
    };
    // Byte 19 carries the flags: 0x01 for the last command of a sequence and 0x80 for a raw flash
    // read, which is set just for module 0 outside the shadow RAM. An update adds the caller's
    // flags, so 0x40 with last gives 0x41.
    const Case cases[] = {
        {"flash read of module 0", false, 0, 0x123456, false, false, 0, 0x80},
        {"shadow-RAM read", false, 0, 0x10, true, true, 0, 0x01},
        {"other module never raw", false, 0x130, 0xFFFFFF, true, false, 0, 0x01},
        {"update", true, 0x130, 0x000102, true, false, 0x40, 0x41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fw.log.clear();
        uint8_t data[4] = {1, 2, 3, 4};
        const int status = c.update ? parvox_aci_update_nvm(&hw, c.module, c.offset, 4, data, c.last, c.commandFlags)
                                    : parvox_aci_read_nvm(&hw, c.module, c.offset, 4, data, c.last, c.shadowRam);
        (void)status;  // the scripted chip may refuse the place; the fields are what count
        // One command even where the chip refuses: the third row lies past the end of the flash
        // and is answered with error 14, which must not be retried.
        ASSERT_EQ(fw.log.size(), 1u);
        const parvox_aci_desc& d = fw.log[0].sent;
        EXPECT_EQ(d.opcode, c.update ? 0x0703 : 0x0701);
        // The offset is split over three bytes: 0x123456 puts 0x3456 at byte 16 and 0x12 at byte
        // 18.
        EXPECT_EQ(parvox_desc_get16(&d, 16), (uint16_t)c.offset);
        EXPECT_EQ(parvox_desc_get8(&d, 18), (uint8_t)(c.offset >> 16));
        EXPECT_EQ(parvox_desc_get8(&d, 19), c.byte19);
        EXPECT_EQ(parvox_desc_get16(&d, 20), c.module);
        EXPECT_EQ(parvox_desc_get16(&d, 22), 4);
        // The flag marks a buffer that the firmware has to read, so an update carries it and a
        // read does not.
        EXPECT_EQ((d.flags & PARVOX_ACI_FLAG_RD) != 0, c.update);
    }
    fw.log.clear();
    uint8_t byte = 0;
    // The descriptor has 24 bits for the offset. 0xFFFFFF was accepted above; 0x1000000 would lose
    // its top bit and address byte 0, so it is refused before a command is built.
    EXPECT_EQ(parvox_aci_read_nvm(&hw, 0, 0x1000000, 1, &byte, true, false), PARVOX_ERR_PARAM);
    EXPECT_EQ(parvox_aci_update_nvm(&hw, 0, 0x1000000, 1, &byte, true, 0), PARVOX_ERR_PARAM);
    EXPECT_TRUE(fw.log.empty());
}

// The erase command carries the module's length, which is fetched first with a separate shadow-RAM
// read. For module 0x10 that is word 2 x 0x10 / 2 + 1 = 0x11, at byte 0x22. The exact opcode list
// also shows that the erase does not take the NVM resource by itself.
TEST_F(AciNvmCommands, EraseSendsTheModuleLengthWordAsRead) {
    nvm.sr[2 * 0x10 / 2 + 1] = 0x1234;  // the word at byte 2 x 0x10 + 2
    ASSERT_EQ(parvox_aci_erase_nvm(&hw, 0x10), PARVOX_SUCCESS);
    ASSERT_EQ(fw.opcodes(), (std::vector<uint16_t>{0x0701, 0x0702}));
    EXPECT_EQ(nvm.seen[0].offset, 0x22u);
    EXPECT_EQ(nvm.seen[0].flags, 0x01);  // last, shadow RAM
    const parvox_aci_desc& erase = fw.log[1].sent;
    EXPECT_EQ(parvox_desc_get16(&erase, 20), 0x10);
    EXPECT_EQ(parvox_desc_get16(&erase, 22), 0x1234);
}

TEST_F(AciNvmCommands, ChecksumActivationAndSanitize) {
    EXPECT_EQ(parvox_nvm_validate_checksum(&hw), PARVOX_SUCCESS);
    // One off the accepted word. Validation judges the word the firmware returns, while the
    // recalculation below succeeds with the same word still in place, so it does not look at it.
    nvm.checksumWord = 0xBAB9;
    EXPECT_EQ(parvox_nvm_validate_checksum(&hw), PARVOX_ERR_NVM_CHECKSUM);
    EXPECT_EQ(parvox_desc_get8(&fw.log.back().sent, 16), 1);
    EXPECT_EQ(parvox_nvm_recalc_checksum(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(parvox_desc_get8(&fw.log.back().sent, 16), 2);

    int resetChecks = 0;
    // The hook is a lambda without a capture, as a plain function pointer requires, so it reaches
    // the local count through a static.
    static int* counter = nullptr;
    counter = &resetChecks;
    hw.aci.check_reset_level = [](parvox_hw*, const parvox_aci_desc*) {
        (*counter)++;
        return 0;
    };
    fw.handlers[0x0707] = [](AciCommand& c) { parvox_desc_set8(&c.reply, 19, 0x5A); };
    uint8_t response = 0;
    // The flag word is split with its high byte at byte 18 and its low byte at byte 19, so 0x0100
    // arrives as 0x01 and 0x00. The reply uses byte 19 again for the response, which the caller
    // may decline with a null pointer, as the second activation does.
    EXPECT_EQ(parvox_nvm_write_activate(&hw, 0x0100, &response), PARVOX_SUCCESS);
    EXPECT_EQ(parvox_desc_get8(&fw.log.back().sent, 18), 0x01);
    EXPECT_EQ(parvox_desc_get8(&fw.log.back().sent, 19), 0x00);
    EXPECT_EQ(response, 0x5A);
    // 0x0100 must not consult the reset-level hook; 0x0008 consults it once, which brings the
    // running count to 1.
    EXPECT_EQ(resetChecks, 0);
    EXPECT_EQ(parvox_nvm_write_activate(&hw, 0x0008, nullptr), PARVOX_SUCCESS);
    EXPECT_EQ(resetChecks, 1);

    struct Sanitize {
        uint8_t status;
        int result;
    };
    // The bits work in two pairs, 0x1 with 0x2 and 0x4 with 0x8. These rows pass when at least one
    // pair is complete and neither has its lower bit without its upper one. So 0x0B passes (0x3
    // complete, 0x8 alone), 0x07 fails (0x4 without 0x8), and 0x00 fails because no pair is
    // complete.
    const Sanitize cases[] = {{0x03, 0},    {0x0C, 0},    {0x0F, 0},    {0x0B, 0},   {0x00, -100},
                              {0x01, -100}, {0x02, -100}, {0x04, -100}, {0x07, -100}};
    for (const Sanitize& c : cases) {
        SCOPED_TRACE(c.status);
        fw.handlers[0x070C] = [&c](AciCommand& command) { parvox_desc_set8(&command.reply, 17, c.status); };
        EXPECT_EQ(parvox_nvm_check_sanitize_status(&hw), c.result);
        EXPECT_EQ(parvox_desc_get8(&fw.log.back().sent, 16), 1);
    }
}

// On a blank NVM the acquire succeeds without a command, and the release has to stay silent too,
// or the firmware would be asked to free something it never granted. The opcode list at the end
// therefore holds just the pair from the second half.
TEST_F(AciNvmCommands, BlankNvmHasNoResourceToTake) {
    fw.regs[PARVOX_GL_NVM_STATUS] = 0;
    EXPECT_EQ(parvox_acquire_nvm(&hw, 1), PARVOX_SUCCESS);
    parvox_release_nvm(&hw);
    EXPECT_TRUE(fw.log.empty());
    fw.regs[PARVOX_GL_NVM_STATUS] = PARVOX_GL_NVM_STATUS_NOT_BLANK;
    EXPECT_EQ(parvox_acquire_nvm(&hw, 2), PARVOX_SUCCESS);
    parvox_release_nvm(&hw);
    ASSERT_EQ(fw.opcodes(), (std::vector<uint16_t>{0x0008, 0x0009}));
    EXPECT_EQ(parvox_desc_get16(&fw.log[0].sent, 18), 2);
    EXPECT_EQ(parvox_desc_get32(&fw.log[0].sent, 20), 360000u);
}

TEST_F(AciNvmCommands, MinimumSecurityRevisions) {
    // The record of module 0x130: length, validity (NVM valid), NVM 5, option ROM 9.
    nvm.PutFlash16(0x2000, 12);
    // Bit 0 of the validity word covers the NVM revision and bit 1 the option ROM. The 9 stored
    // below has no validity bit, so the read must report 0 for it and not the stored number.
    nvm.PutFlash16(0x2002, 0x1);
    nvm.PutFlash32(0x2004, 5);
    nvm.PutFlash32(0x2008, 9);
    parvox_minsrev_info got = {};
    ASSERT_EQ(parvox_get_nvm_minsrevs(&hw, &got), PARVOX_SUCCESS);
    EXPECT_EQ(got.nvm, 5u);
    EXPECT_TRUE(got.nvm_valid);
    EXPECT_FALSE(got.orom_valid);
    EXPECT_EQ(got.orom, 0u);

    parvox_minsrev_info orom = {};
    orom.orom = 11;
    orom.orom_valid = 1;
    // Only the option ROM revision is given, so the update has to read the record first and merge:
    // validity 0x1 becomes 0x3, the NVM revision 5 is kept and 9 becomes 11. Writing the request
    // alone would wipe the NVM revision.
    ASSERT_EQ(parvox_update_nvm_minsrevs(&hw, &orom), PARVOX_SUCCESS);
    EXPECT_EQ(nvm.flash[0x2002], 0x3);  // both valid now
    EXPECT_EQ(nvm.flash[0x2004], 5);    // the NVM value as found
    EXPECT_EQ(nvm.flash[0x2008], 11);
    EXPECT_EQ(fw.opcodes().back(), 0x0009);
    EXPECT_EQ(nvm.seen.back().flags, 0x40);  // written not as last, with flags 0x40
    EXPECT_EQ(nvm.resourceRequests, nvm.resourceReleases);

    // A failing read still gives the resource back.
    nvm.failReadsAt = 0x2000;
    EXPECT_EQ(parvox_update_nvm_minsrevs(&hw, &orom), PARVOX_ERR_ACI_ERROR);
    EXPECT_EQ(nvm.resourceRequests, nvm.resourceReleases);
    parvox_minsrev_info none = {};
    // The read failure is still armed, so a parameter error instead of an ACI error shows that a
    // request with nothing valid is refused before the flash is read.
    EXPECT_EQ(parvox_update_nvm_minsrevs(&hw, &none), PARVOX_ERR_PARAM);
}

// ---- Flash layout ---------------------------------------------------------------------------------
TEST_F(AciFlashLayout, ShadowRamWriteAccessRule) {
    // Set by hand because the access check compares with this size and the EEPROM parameters have
    // not been initialised here.
    hw.eeprom.word_size = 8192;
    struct Case {
        uint32_t offset;
        uint16_t words;
        int status;
    };
    // A write has to stay within one sector of 2048 words and within the 8192 words. Words 2047
    // and 2048 lie in different sectors, so {2047, 2} is refused although it is short. {6144,
    // 2048} ends exactly at the end and passes, as does an empty write at 8192.
    const Case cases[] = {{0, 2048, 0}, {0, 2049, -5}, {2047, 2, -5},   {2047, 1, 0},
                          {8191, 1, 0}, {8191, 2, -5}, {6144, 2048, 0}, {8192, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.words);
        EXPECT_EQ(parvox_check_sr_access_params(&hw, c.offset, c.words), c.status);
    }
    std::vector<uint16_t> words(2, 0x4242);
    fw.log.clear();
    EXPECT_EQ(parvox_write_sr_buf_aci(&hw, 2047, 2, words.data()), PARVOX_ERR_PARAM);
    EXPECT_TRUE(fw.log.empty());
    EXPECT_EQ(parvox_write_sr_buf_aci(&hw, 2046, 2, words.data()), PARVOX_SUCCESS);
    EXPECT_EQ(nvm.sr[2047], 0x4242);
    // The write goes out without the last flag.
    EXPECT_EQ(nvm.seen.back().flags, 0x00);
}

TEST_F(AciFlashLayout, FlatReadsSplitAtSectors) {
    hw.eeprom.word_size = 8192;
    struct Case {
        uint32_t offset;
        uint32_t length;
        std::vector<uint16_t> chunks;
    };
    // Chunks end at multiples of 4096 bytes. From 100 the first has 4096 - 100 = 3996 bytes, then
    // comes a full sector, and 100 bytes remain of the 8192. The last row is the final word of the
    // 16384-byte shadow RAM.
    const Case cases[] = {{4094, 4, {2, 2}}, {0, 4096, {4096}}, {100, 8192, {3996, 4096, 100}}, {16382, 2, {2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        nvm.seen.clear();
        std::vector<uint8_t> data(c.length);
        uint32_t length = c.length;
        ASSERT_EQ(parvox_read_flat_nvm(&hw, c.offset, &length, data.data(), true), PARVOX_SUCCESS);
        EXPECT_EQ(length, c.length);
        ASSERT_EQ(nvm.seen.size(), c.chunks.size());
        for (size_t i = 0; i < c.chunks.size(); i++) {
            EXPECT_EQ(nvm.seen[i].length, c.chunks[i]);
            // Just the final chunk may carry the last flag; the chunks before it belong to the
            // same sequence.
            EXPECT_EQ(nvm.seen[i].flags, i + 1 == c.chunks.size() ? 0x01 : 0x00);
        }
    }
    // Beyond the shadow RAM: refused before anything is sent; a failing chunk reports what
    // came before it.
    nvm.seen.clear();
    uint32_t length = 4;
    std::vector<uint8_t> data(0x3000);
    // 16382 + 4 passes the end at 16384. The length is both input and result, so a refused read
    // has to set it to 0 or the caller would take the buffer as filled.
    EXPECT_EQ(parvox_read_flat_nvm(&hw, 16382, &length, data.data(), true), PARVOX_ERR_PARAM);
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(nvm.seen.empty());
    nvm.failReadsAt = 0x3000;
    length = 0x3000;
    // The sectors at 0x1000 and 0x2000 are read and the third, at 0x3000, fails, so the length
    // comes back as 0x2000 along with the error.
    EXPECT_EQ(parvox_read_flat_nvm(&hw, 0x1000, &length, data.data(), false), PARVOX_ERR_ACI_ERROR);
    EXPECT_EQ(length, 0x2000u);
}

TEST_F(AciFlashLayout, PointerWords) {
    // With the top bit set the other 15 bits count 4 KiB sectors, so 0x8003 is 3 x 0x1000 =
    // 0x3000. Without it they count words, so 0x0003 is byte 6.
    const std::pair<uint16_t, uint32_t> cases[] = {{0x8003, 0x3000}, {0x0003, 6}, {0xFFFF, 0x7FFF000}, {0, 0}};
    for (const auto& [word, offset] : cases) {
        nvm.sr[0x42] = word;
        // Starts at 1 so that the pointer word 0 has to be written as 0 and not merely left alone.
        uint32_t pointer = 1;
        ASSERT_EQ(parvox_read_sr_pointer(&hw, 0x42, &pointer), PARVOX_SUCCESS);
        EXPECT_EQ(pointer, offset) << std::hex << word;
    }
    EXPECT_EQ(hw.eeprom.word_size, 8192u);  // set up by the first EEPROM operation
    EXPECT_EQ(hw.eeprom.type, PARVOX_EEPROM_FLASH);
}

// Initialisation finds the size by probing, and error 14 from a probe past the end is an answer
// and not a failure. At 1 MiB the netlist at 0x221000 lies outside the chip as well, and
// initialisation still has to succeed.
TEST_F(AciFlashLayout, FlashSizeAt8And16MiB) {
    LayOutBanks();
    for (uint32_t mib : {8u, 16u, 1u}) {
        SCOPED_TRACE(mib);
        nvm.flash.resize(mib << 20, 0xFF);
        nvm.seen.clear();
        ASSERT_EQ(parvox_init_nvm(&hw), PARVOX_SUCCESS);
        EXPECT_EQ(hw.flash_info.flash_size, mib << 20);
        uint32_t probes = 0;
        for (const NvmCommandSeen& s : nvm.seen) {
            // A probe is a raw read of a single byte. Halving the 24-bit address range, 16 MiB,
            // down to one byte takes 24 of them whatever the size of the chip.
            probes += s.length == 1 && (s.flags & 0x80) != 0;
        }
        EXPECT_EQ(probes, 24u);
    }
    EXPECT_EQ(nvm.resourceRequests, nvm.resourceReleases);
}

TEST_F(AciFlashLayout, ActiveBanksAndBankReads) {
    struct Case {
        uint16_t control;
        int status;
        uint32_t nvm, orom, netlist;
    };
    // Bits 6 and 7 have to read 01, which is why 0x00C0 and 0x0000 are refused. Then 0x20 selects
    // the second NVM bank, 0x08 the second option ROM bank and 0x10 the second netlist bank:
    // 0x0058 is 0x40 + 0x10 + 0x08.
    const Case cases[] = {
        {0x0060, 0, 2, 1, 1}, {0x0058, 0, 1, 2, 2}, {0x0040, 0, 1, 1, 1}, {0x00C0, -4, 0, 0, 0}, {0x0000, -4, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        // Cleared for each row, so that the refused ones must show bank 0 and cannot pass or fail
        // on numbers left by the row before.
        hw.flash_info = {};
        LayOutBanks(c.control);
        EXPECT_EQ(parvox_init_nvm(&hw), c.status);
        EXPECT_EQ(hw.flash_info.nvm.active_bank, c.nvm);
        EXPECT_EQ(hw.flash_info.orom.active_bank, c.orom);
        EXPECT_EQ(hw.flash_info.netlist.active_bank, c.netlist);
    }
    // NVM bank 2 active: the active bank is read at 0x101000, the inactive one at 0x1000.
    LayOutBanks(0x0060);
    ASSERT_EQ(parvox_init_nvm(&hw), PARVOX_SUCCESS);
    // The stored offset is the start of the first bank and the size is that of one bank, whichever
    // is active. Bank 2 is therefore found at 0x1000 + 0x100000 = 0x101000.
    EXPECT_EQ(hw.flash_info.nvm.offset, 0x1000u);
    EXPECT_EQ(hw.flash_info.nvm.size, 0x100000u);
    EXPECT_EQ(hw.nvm_info.major, 2);  // bank 2's copy
    EXPECT_EQ(hw.nvm_info.minor, 7);
    EXPECT_EQ(hw.nvm_info.eetrack, 0x80003333u);
    EXPECT_EQ(hw.nvm_info.srev, 6u);
    parvox_nvm_info inactive = {};
    ASSERT_EQ(parvox_get_nvm_ver_inactive(&hw, &inactive), PARVOX_SUCCESS);
    EXPECT_EQ(inactive.major, 3);
    EXPECT_EQ(inactive.minor, 0x15);
    EXPECT_EQ(inactive.eetrack, 0x80001111u);
    EXPECT_EQ(inactive.srev, 7u);
    // The inactive copy's header length with a high word: no copy is read at either offset.
    nvm.flash[0x1000 + 6] = 1;
    EXPECT_EQ(parvox_get_nvm_ver_inactive(&hw, &inactive), PARVOX_ERR_NVM);
    nvm.flash[0x1000 + 6] = 0;
    nvm.seen.clear();
    uint8_t byte = 0;
    ASSERT_EQ(parvox_read_flash_module(&hw, PARVOX_INACTIVE_FLASH_BANK, 0x42, 0, &byte, 1), PARVOX_SUCCESS);
    ASSERT_EQ(parvox_read_flash_module(&hw, PARVOX_ACTIVE_FLASH_BANK, 0x42, 0, &byte, 1), PARVOX_SUCCESS);
    // One command for each read: the bank position comes from flash_info as parvox_init_nvm left
    // it, and the pointer words are not read again.
    ASSERT_EQ(nvm.seen.size(), 2u);
    EXPECT_EQ(nvm.seen[0].offset, 0x1000u);
    EXPECT_EQ(nvm.seen[1].offset, 0x101000u);
    // Word 0x43 holds the size of the NVM bank and is not a module pointer, so it is refused.
    EXPECT_EQ(parvox_read_flash_module(&hw, 0, 0x43, 0, &byte, 1), PARVOX_ERR_PARAM);
}

TEST_F(AciFlashLayout, BankReadsFailUntilTheNvmIsInitialised) {
    // The chip is laid out completely, so the refusal below is due to the missing parvox_init_nvm
    // alone: without its bank positions nothing may be sent.
    LayOutBanks();
    parvox_nvm_info info = {};
    EXPECT_EQ(parvox_get_nvm_ver_active(&hw, &info), PARVOX_ERR_PARAM);
    EXPECT_TRUE(fw.log.empty());
}

TEST_F(AciFlashLayout, NetlistInformation) {
    LayOutBanks(0x0050);  // netlist bank 2
    ASSERT_EQ(parvox_init_nvm(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(hw.netlist_info.major, 2u);
    EXPECT_EQ(hw.netlist_info.minor, 2u);
    EXPECT_EQ(hw.netlist_info.type, 3u);
    EXPECT_EQ(hw.netlist_info.rev, 4u);
    EXPECT_EQ(hw.netlist_info.hash, 0xABCD0123u);
    EXPECT_EQ(hw.netlist_info.cust_ver, 0x0506);

    // Faults of the netlist module: each refused, and none fails the NVM initialisation.
    struct Case {
        const char* name;
        uint32_t at;
        uint16_t value;
    };
    // The identification block is 96 bytes, or 48 words, and starts after 12 bytes and 4 bytes per
    // node. In the 200-word (400-byte) module 74 nodes end it at 12 + 296 + 96 = 404, just too
    // far, while the 73 nodes tried after the loop end it at exactly 400.
    const Case cases[] = {{"module id", 0, 0x011C},
                          {"length under 48 words", 4, 47},
                          {"node count pushing the block past the module", 6, 0x3FF},
                          {"node count just past the module", 6, 74}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the fields spoilt by the row before. The fault is put in after a good
        // initialisation, so the refusal comes from reading the netlist and not from missing bank
        // positions.
        LayOutBanks(0x0040);
        ASSERT_EQ(parvox_init_nvm(&hw), PARVOX_SUCCESS);
        nvm.PutFlash16(0x221000 + c.at, c.value);
        parvox_netlist_info info = {};
        EXPECT_EQ(parvox_get_netlist_info(&hw, PARVOX_ACTIVE_FLASH_BANK, &info), PARVOX_ERR_NVM);
        EXPECT_EQ(parvox_init_nvm(&hw), PARVOX_SUCCESS);
    }
    LayOutBanks(0x0040);
    nvm.PutFlash16(0x221000 + 6, 73);  // 12 + 292 + 96 bytes: the block ends with the 200-word module
    // The last word of the block, at bytes 398 and 399 of the module, so this also shows that the
    // block is read to its very end.
    nvm.PutFlash16(0x221000 + 12 + 292 + 94, 0x0909);
    parvox_netlist_info info = {};
    EXPECT_EQ(parvox_get_netlist_info(&hw, PARVOX_ACTIVE_FLASH_BANK, &info), PARVOX_SUCCESS);
    EXPECT_EQ(info.cust_ver, 0x0909);
}

TEST_F(AciFlashLayout, BlankNvmAndFailedProbe) {
    fw.regs[PARVOX_GL_NVM_STATUS] = 0;
    EXPECT_EQ(parvox_init_nvm(&hw), PARVOX_ERR_NVM_BLANK_MODE);
    // Blank mode is reported as an error, yet the flag and the shadow-RAM size must be filled in
    // for the caller. Both come from registers, since no command is sent.
    EXPECT_EQ(hw.flash_info.blank_nvm_mode, 1);
    EXPECT_EQ(hw.flash_info.sr_words, 8192u);
    EXPECT_TRUE(fw.log.empty());

    fw.regs[PARVOX_GL_NVM_STATUS] = PARVOX_GL_NVM_STATUS_NOT_BLANK;
    LayOutBanks();
    nvm.failReadsAt = 0x800000;  // the first probe
    // The probe is answered with error 5 and not 14. Taking it for the end of the flash would give
    // a wrong size, so initialisation has to stop and still give the resource back.
    EXPECT_EQ(parvox_init_nvm(&hw), PARVOX_ERR_ACI_ERROR);
    EXPECT_EQ(nvm.resourceRequests, nvm.resourceReleases);
}

TEST_F(AciFlashLayout, ShadowRamChecksum) {
    hw.eeprom.word_size = 8192;
    hw.eeprom.type = PARVOX_EEPROM_FLASH;
    nvm.sr.assign(8192, 1);
    nvm.sr[0x2F] = 0x0700;  // area A: words 0x0700-0x08FF, across a sector boundary
    nvm.sr[0x3E] = 0x1F00;  // area B: words 0x1F00-0x20FF, half of it past the end
    nvm.sr[0x3F] = 0x7777;
    // 8192 words minus the checksum word and the two areas, each 1 except the two pointers.
    const uint32_t summed = 8192 - 1 - 512 - 256;
    // 7423 words are summed. The two pointer words count with their own values instead of 1, which
    // gives 7421 + 0x0700 + 0x1F00 = 0x42FD and a checksum of 0xBABA - 0x42FD = 0x77BD. The 0x7777
    // in the checksum word would show if it were added.
    const uint16_t sum = (uint16_t)(summed - 2 + 0x0700 + 0x1F00);
    EXPECT_EQ(parvox_calc_eeprom_checksum_Tqk(&hw), (uint16_t)(0xBABA - sum));
    nvm.seen.clear();

    // A small shadow RAM is read as far as it goes.
    fw.regs[PARVOX_GL_SR_GEOMETRY] = 0;
    // Makes the next EEPROM operation work out the size from the geometry register again;
    // otherwise the 8192 words set above would still apply. The size field of 0 gives 512 words.
    hw.eeprom.type = PARVOX_EEPROM_UNINITIALIZED;
    nvm.sr.assign(512, 0);
    EXPECT_EQ(parvox_calc_eeprom_checksum_Tqk(&hw), 0xBABA);
    ASSERT_EQ(nvm.seen.size(), 3u);  // the two pointers and one read of 512 words
    EXPECT_EQ(nvm.seen[2].length, 1024);
}

TEST_F(AciFlashLayout, EepromOperationsOfTheGeneration) {
    nvm.sr[0x3F] = 0x4321;
    uint16_t checksum = 0;
    // The verdict is the firmware's: 0x4321 does not match the otherwise empty shadow RAM and is
    // still returned as the stored checksum. When the firmware rejects it, the caller's variable
    // stays untouched.
    EXPECT_EQ(parvox_validate_eeprom_checksum_Tqk(&hw, &checksum), PARVOX_SUCCESS);
    EXPECT_EQ(checksum, 0x4321);
    nvm.checksumWord = 0;
    checksum = 0;
    EXPECT_EQ(parvox_validate_eeprom_checksum_Tqk(&hw, &checksum), PARVOX_ERR_NVM_CHECKSUM);
    EXPECT_EQ(checksum, 0);
    fw.log.clear();
    EXPECT_EQ(parvox_update_eeprom_checksum_Tqk(&hw), PARVOX_SUCCESS);
    // The order is needed: the checksum is recalculated first, and the activation that follows
    // covers it.
    ASSERT_EQ(fw.opcodes(), (std::vector<uint16_t>{0x0706, 0x0707}));
    EXPECT_EQ(parvox_desc_get8(&fw.log[1].sent, 18), 0x01);

    EXPECT_EQ(parvox_write_ee_aci_Tqk(&hw, 0x100, 0xBEEF), PARVOX_SUCCESS);
    uint16_t words[3] = {};
    EXPECT_EQ(parvox_read_ee_aci_buffer_Tqk(&hw, 0xFF, 3, words), PARVOX_SUCCESS);
    // The read starts at word 0xFF, so the word written at 0x100 is the second of the three.
    EXPECT_EQ(words[1], 0xBEEF);
    EXPECT_EQ(parvox_write_ee_aci_Tqk(&hw, 8192, 1), PARVOX_ERR_PARAM);
}

}  // namespace
}  // namespace parvoxtest
