// The NVM read side of Tqk and Vqh against the simulated firmware on virtual time: shadow-RAM
// words (busy answers, a read-only word, the checksum and its commit with the fall-back when
// the activation fails), the identity words, the write-activate flag mapping, flash buffer,
// module and page reads with the busy re-take, the banks and module copies on the device and
// in images, the netlist text, the image type, the PFA walk and the MAC address locations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "kor_ops_logic.h"
#include "model/flash_store.h"
#include "parvox_i_tqk_nvm.h"
#include "private/parvox_i_internal.h"
#include "shared/parvox_aci.h"
#include "shared/parvox_osdep.h"
#include "shared/parvox_type.h"
#include "test_parvox_i_fixture.h"

namespace {

using namespace parvoxitest;

// Stands between the module and the tools command interface: answers chosen commands with a
// firmware error and records what was sent.
struct Interposer {
    parvox_aci_sender next = nullptr;
    std::map<uint16_t, uint32_t> busyLeft;  // opcode: answers of status 12 still to give
    std::map<uint16_t, uint16_t> failWith;  // opcode: a firmware status for every command
    int32_t busyModule = -1;                // when set, only NVM commands of this module type are busy
    uint16_t stampTakenAfter = 0;           // opcode after whose answer another agent stamps the mailbox
    std::vector<parvox_aci_desc> sent;
};
Interposer* gInterposer = nullptr;

int InterposedSend(parvox_hw* hw, parvox_aci_desc* desc, void* buffer, uint16_t size) {
    Interposer& i = *gInterposer;
    i.sent.push_back(*desc);
    auto busy = i.busyLeft.find(desc->opcode);
    const bool chosen = i.busyModule < 0 || parvox_desc_get16(desc, 20) == i.busyModule;
    if (busy != i.busyLeft.end() && busy->second > 0 && chosen) {
        busy->second--;
        hw->aci.last_status = 12;
        return PARVOX_ERR_ACI_ERROR;
    }
    auto fail = i.failWith.find(desc->opcode);
    if (fail != i.failWith.end()) {
        hw->aci.last_status = fail->second;
        return PARVOX_ERR_ACI_ERROR;
    }
    const uint16_t opcode = desc->opcode;
    const int status = i.next(hw, desc, buffer, size);
    if (i.stampTakenAfter != 0 && opcode == i.stampTakenAfter) {
        parvox_write_reg(hw, KOR_PARVOX_TOOLS_STAMP, parvox_read_reg(hw, KOR_PARVOX_TOOLS_STAMP) + 1);
    }
    return status;
}

// The transport itself sends a command this often while the firmware answers busy: only then
// does a busy answer reach the module.
constexpr uint32_t kTransportTries = 10;

class ParvoxTqkNvm : public ParvoxHost {
protected:
    void TearDown() override {
        gInterposer = nullptr;
        ParvoxHost::TearDown();
    }
    void Open(uint16_t id = kTqk) {
        ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(id)}));
        ASSERT_EQ(ParvoxHost::Open(kNvmFlags, &handle_), KOR_SUCCESS);
        hw_ = &Context(handle_)->Hw;
        ASSERT_TRUE(hw_->aci.use_tools) << "these tests stand in the tools command interface";
        interposer_.next = hw_->aci.tools_send;
        hw_->aci.tools_send = InterposedSend;
        gInterposer = &interposer_;
    }
    std::vector<uint8_t> Flash(uint32_t offset, uint32_t length) {
        hostsim::FlashStore flash(Function().folder() + "/memory/flash.bin", 0);
        std::vector<uint8_t> bytes(length, 0);
        EXPECT_TRUE(flash.read(offset, bytes.data(), length));
        return bytes;
    }
    uint16_t FlashWord(uint32_t offset) {
        const std::vector<uint8_t> b = Flash(offset, 2);
        return (uint16_t)(b[0] | b[1] << 8);
    }
    uint16_t Word(uint32_t index) {
        uint16_t value = 0;
        EXPECT_EQ(_KorTqkReadShadowRam16(handle_, index, &value), KOR_SUCCESS);
        return value;
    }
    size_t Sent(uint16_t opcode) const {
        size_t n = 0;
        for (const parvox_aci_desc& d : interposer_.sent) {
            n += d.opcode == opcode;
        }
        return n;
    }
    uint64_t NowMs() { return KorGetTimeStamp() / 1000000ull; }

    KOR_ADAPTER_HANDLE handle_ = nullptr;
    parvox_hw* hw_ = nullptr;
    Interposer interposer_;
};

TEST_F(ParvoxTqkNvm, ShadowRamReadOutlastsFortyNineBusyAnswersButNotFifty) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const uint16_t etrack = Word(0x2D);
    const struct {
        uint32_t busy;
        KOR_STATUS status;
    } cases[] = {{0, KOR_SUCCESS}, {49, KOR_SUCCESS}, {50, KOR_EEPROM_READ_FAILED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.busy);
        interposer_.busyLeft[PARVOX_ACI_OPC_NVM_READ] = c.busy * kTransportTries;
        interposer_.sent.clear();
        const uint64_t before = NowMs();
        uint16_t value = 0;
        EXPECT_EQ(_KorTqkReadShadowRam16(handle_, 0x2D, &value), c.status);
        EXPECT_EQ(Sent(PARVOX_ACI_OPC_NVM_READ), c.busy * kTransportTries + (c.busy == 50 ? 0 : 1));
        EXPECT_GE(NowMs() - before, 10u * (c.busy == 50 ? 49 : c.busy)) << "10 ms between tries";
        if (c.status == KOR_SUCCESS) {
            EXPECT_EQ(value, etrack);
        }
        EXPECT_EQ(Context(handle_)->NvmHeld, 0) << "ownership given back";
        EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 0);
    }
    uint16_t value = 0;
    EXPECT_EQ(_KorTqkReadShadowRam16(handle_, hw_->eeprom.word_size, &value), KOR_INVALID_PARAMETER);
    std::vector<uint16_t> words(4, 0);
    EXPECT_EQ(_KorTqkReadShadowRamBuffer16(handle_, hw_->eeprom.word_size - 2, 4, words.data()), KOR_INVALID_PARAMETER)
        << "a range past the end";
    ASSERT_EQ(_KorTqkReadShadowRamBuffer16(handle_, 0x2D, 2, words.data()), KOR_SUCCESS);
    EXPECT_EQ(words[0], etrack);
}

TEST_F(ParvoxTqkNvm, WritesAWordAndRefusesTheReadOnlyOne) {
    ASSERT_NO_FATAL_FAILURE(Open());
    SetFault("nvm_ro_word", 0x18);
    ASSERT_EQ(_KorTqkWriteShadowRam16(handle_, 0x70, 0x1234), KOR_SUCCESS);
    EXPECT_EQ(Word(0x70), 0x1234);
    const uint16_t version = Word(0x18);
    EXPECT_EQ(_KorTqkWriteShadowRam16(handle_, 0x18, (uint16_t)(version + 1)), KOR_RO_WORD_WRITE_FAILED);
    EXPECT_EQ(Word(0x18), version);
    EXPECT_EQ(_KorTqkWriteShadowRam16(handle_, hw_->eeprom.word_size, 1), KOR_INVALID_PARAMETER);
    EXPECT_EQ(Context(handle_)->NvmHeld, 0);
}

TEST_F(ParvoxTqkNvm, ChecksumIsRecalculatedAndCommittedOrCommittedByTheFallBack) {
    for (bool activationFails : {false, true}) {
        SCOPED_TRACE(activationFails);
        ASSERT_NO_FATAL_FAILURE(Open());
        uint16_t checksum = 0;
        ASSERT_EQ(_KorTqkCalculateShadowRamSwChecksum(handle_, &checksum), KOR_SUCCESS);
        EXPECT_EQ(checksum, Word(0x3F));
        ASSERT_EQ(_KorTqkVerifyShadowRamSwChecksum(handle_), KOR_SUCCESS);
        ASSERT_EQ(_KorTqkWriteShadowRam16(handle_, 0x70, (uint16_t)(Word(0x70) ^ 0x5A5A)), KOR_SUCCESS);
        EXPECT_EQ(_KorTqkVerifyShadowRamSwChecksum(handle_), KOR_FW_CHECKSUM_VALIDATION_FAILED);
        if (activationFails) {
            interposer_.failWith[PARVOX_ACI_OPC_NVM_WRITE_ACTIVATE] = 5;
        }
        interposer_.sent.clear();
        ASSERT_EQ(KorUpdateEepromChecksum(handle_), KOR_SUCCESS);
        EXPECT_EQ(_KorTqkVerifyShadowRamSwChecksum(handle_), KOR_SUCCESS);
        EXPECT_EQ(Sent(PARVOX_ACI_OPC_NVM_WRITE_ACTIVATE), 1u);
        // The fall-back rewrites one word of the port-address record as the last command.
        bool rewrote = false;
        for (const parvox_aci_desc& d : interposer_.sent) {
            rewrote = rewrote || (d.opcode == 0x0703 && (parvox_desc_get8(&d, 19) & 1) != 0);
        }
        EXPECT_EQ(rewrote, activationFails);
        if (!activationFails) {
            // The commit made the other bank the valid one, holding the new word.
            const uint32_t bank = (FlashWord(0) & 0xC0) == 0x40 ? 0 : 0x10000;
            EXPECT_EQ(FlashWord(bank + 2 * 0x70), Word(0x70));
            EXPECT_EQ(bank, 0x10000u);
        }
        EXPECT_EQ(Context(handle_)->NvmHeld, 0);
        ASSERT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
        open_.clear();
        Finish();
    }
}

// Another agent stamps the tools mailbox between the checksum's recalculation and its commit:
// the commit finds the mailbox no longer ours and sends nothing, and the update says so.
TEST_F(ParvoxTqkNvm, ChecksumCommitStopsWhenTheToolsMailboxIsLostMidway) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(_KorTqkWriteShadowRam16(handle_, 0x70, (uint16_t)(Word(0x70) ^ 0x5A5A)), KOR_SUCCESS);
    const std::vector<uint8_t> flash = Flash(0, 2 * KOR_TQK_SR_BANK_SIZE);
    interposer_.stampTakenAfter = PARVOX_ACI_OPC_NVM_CHECKSUM;
    interposer_.sent.clear();
    EXPECT_EQ(KorUpdateEepromChecksum(handle_), KOR_RESOURCE_UNAVAILABLE);
    EXPECT_EQ(Sent(PARVOX_ACI_OPC_NVM_CHECKSUM), 1u);
    EXPECT_EQ(Sent(PARVOX_ACI_OPC_NVM_WRITE_ACTIVATE), 0u) << "no commit without the mailbox";
    EXPECT_EQ(Sent(0x0703), 0u) << "nor the fall-back's word rewrite";
    EXPECT_EQ(Flash(0, 2 * KOR_TQK_SR_BANK_SIZE), flash) << "neither bank changed";
}

TEST_F(ParvoxTqkNvm, IdentityWordsFromTheShadowRamAndInRecoveryFromTheFlash) {
    ASSERT_NO_FATAL_FAILURE(Open());
    uint32_t etrack = 0;
    ASSERT_EQ(KorReadETrackId(handle_, &etrack), KOR_SUCCESS);
    EXPECT_EQ(etrack, (uint32_t)Word(0x2D) | (uint32_t)Word(0x2E) << 16);
    EXPECT_NE(etrack, 0u);
    char text[64] = {};
    ASSERT_EQ(_KorTqkGetNvmVersionString(handle_, text), KOR_SUCCESS);
    char expected[64];
    snprintf(expected, sizeof(expected), "%.1X.%02X MAP%.1X.%02X", Word(0x18) >> 12, Word(0x18) & 0xFF,
             Word(0x29) >> 12, Word(0x29) & 0xFF);
    EXPECT_STREQ(text, expected);
    char pba[32] = {};
    uint32_t size = sizeof(pba);
    ASSERT_EQ(_KorTqkReadPartNumberString(handle_, pba, &size), KOR_SUCCESS);
    EXPECT_GT(strlen(pba), 0u);
    // In recovery mode the same values come from the valid bank and the NVM module.
    SetFault("fw_recovery", 0x0B);
    ASSERT_TRUE(_KorTqkIsInRecoveryMode(handle_));
    char fromFlash[64] = {};
    ASSERT_EQ(_KorTqkGetNvmVersionString(handle_, fromFlash), KOR_SUCCESS);
    EXPECT_STREQ(fromFlash, expected);
    uint32_t flashEtrack = 0;
    ASSERT_EQ(_KorTqkReadETrackId(handle_, &flashEtrack), KOR_SUCCESS);
    uint32_t nvm = 0;
    ASSERT_EQ(_KorTqkGetFlashModuleOffset(handle_, KOR_TQK_MODULE_FLAT_NVM, &nvm), KOR_SUCCESS);
    EXPECT_EQ(flashEtrack, (uint32_t)FlashWord(nvm + 1818) | (uint32_t)FlashWord(nvm + 1820) << 16);
    EXPECT_EQ(_KorTqkWriteShadowRam16(handle_, 0x70, 1), KOR_EEPROM_WRITE_FAILURE) << "no writes in recovery";
}

TEST_F(ParvoxTqkNvm, WriteActivateMapsUpdateFlagsToCommandFlags) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // The simulated firmware activates only the shadow-RAM commit: every activation is
    // answered here, so that what was sent is what is compared.
    interposer_.failWith[PARVOX_ACI_OPC_NVM_WRITE_ACTIVATE] = 0;
    const struct {
        uint32_t update;
        uint16_t command;
        bool eligible;
    } cases[] = {
        {0x200 | 0x1000, 0x08, false},
        {0x80 | 0x1000, 0x0A, true},
        {0x400 | 0x2000, 0x14, false},
        {0x4000, 0x26, false},
        {0x4000 | 0x10000, 0x66, false},
        {0x10000, 0x46, false},
        {0, 0x100, false},
        {0x200 | 0x80, 0x00, false},
    };
    interposer_.failWith.clear();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.update);
        interposer_.sent.clear();
        interposer_.failWith[PARVOX_ACI_OPC_NVM_WRITE_ACTIVATE] = 17;  // not supported: nothing changes
        (void)_KorTqkWriteActivate(handle_, c.update);
        ASSERT_EQ(Sent(PARVOX_ACI_OPC_NVM_WRITE_ACTIVATE), 1u);
        for (const parvox_aci_desc& d : interposer_.sent) {
            if (d.opcode == PARVOX_ACI_OPC_NVM_WRITE_ACTIVATE) {
                EXPECT_EQ((uint16_t)(parvox_desc_get8(&d, 18) << 8 | parvox_desc_get8(&d, 19)), c.command);
            }
        }
        EXPECT_EQ(Context(handle_)->EmprEligible, c.eligible ? 1 : 0);
    }
    interposer_.sent.clear();
    EXPECT_EQ(_KorTqkWriteActivate(handle_, 0x8000 | 0x1000), KOR_SUCCESS);
    EXPECT_TRUE(interposer_.sent.empty()) << "skipped activations send nothing";
    EXPECT_EQ(Context(handle_)->NvmHeld, 0);
}

TEST_F(ParvoxTqkNvm, AnActivationTheFirmwareDoesNotSupportIsOnlySuccessWithoutModules) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const struct {
        uint32_t update;
        uint16_t answer;
        KOR_STATUS status;
    } cases[] = {
        {0x80, 17, KOR_SUCCESS},                   // preservation only: nothing to activate
        {0x80 | 0x1000, 17, KOR_NOT_IMPLEMENTED},  // the NVM copy was not activated
        {0x4000, 3, KOR_NOT_IMPLEMENTED},
        {0, 17, KOR_NOT_IMPLEMENTED},
        {0x80 | 0x1000, 5, KOR_AQ_COMMAND_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.update);
        interposer_.failWith[PARVOX_ACI_OPC_NVM_WRITE_ACTIVATE] = c.answer;
        EXPECT_EQ(_KorTqkWriteActivate(handle_, c.update), c.status);
        EXPECT_EQ(Context(handle_)->NvmHeld, 0);
    }
    interposer_.failWith.clear();
    EXPECT_EQ(_KorTqkWriteActivate(handle_, 0), KOR_SUCCESS) << "the firmware commits the shadow RAM";
}

TEST_F(ParvoxTqkNvm, BufferModuleAndPageReadsRetakeTheResourceWhenBusy) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // A read across a 4 KB boundary gives the chip's bytes.
    std::vector<uint8_t> got(0x1800, 0);
    ASSERT_EQ(_KorTqkReadFlashBuffer(handle_, 0x0F00, got.data(), (uint32_t)got.size()), KOR_SUCCESS);
    EXPECT_EQ(got, Flash(0x0F00, (uint32_t)got.size()));
    uint32_t netlist = 0;
    ASSERT_EQ(_KorTqkGetFlashModuleOffset(handle_, KOR_TQK_MODULE_NETLIST, &netlist), KOR_SUCCESS);
    const struct {
        uint32_t busy;
        KOR_STATUS status;
    } cases[] = {{3, KOR_SUCCESS}, {4, KOR_AQ_COMMAND_FAILED}};
    interposer_.busyModule = 0x46;  // the netlist's reads, not the shadow-RAM words before them
    for (const auto& c : cases) {
        SCOPED_TRACE(c.busy);
        interposer_.busyLeft[PARVOX_ACI_OPC_NVM_READ] = c.busy * kTransportTries;
        interposer_.sent.clear();
        const uint64_t before = NowMs();
        std::vector<uint8_t> module(0x100, 0);
        EXPECT_EQ(_KorTqkReadFlashModule(handle_, KOR_TQK_MODULE_NETLIST, 0x10, module.data(), 0x100), c.status);
        EXPECT_GE(NowMs() - before, 50u * (c.busy == 4 ? 3 : c.busy)) << "50 ms before each re-take";
        if (c.status == KOR_SUCCESS) {
            EXPECT_EQ(module, Flash(netlist + 0x10, 0x100));
        }
        EXPECT_EQ(Context(handle_)->NvmHeld, 0);
    }
    interposer_.busyLeft.clear();
    uint32_t size = 0;
    ASSERT_EQ(_KorTqkGetFlashModuleSize(handle_, KOR_TQK_MODULE_NETLIST, &size), KOR_SUCCESS);
    std::vector<uint8_t> buffer(16, 0);
    EXPECT_EQ(_KorTqkReadFlashModule(handle_, KOR_TQK_MODULE_NETLIST, size, buffer.data(), 16), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorTqkReadFlashModule(handle_, KOR_TQK_MODULE_NETLIST, size - 8, buffer.data(), 16),
              KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorTqkReadFlashModule(handle_, KOR_TQK_MODULE_RECOVERY_NETLIST, 0, buffer.data(), 16),
              KOR_INVALID_PARAMETER)
        << "no recovery bank on Tqk";
    uint32_t flashSize = 0;
    ASSERT_EQ(KorGetFlashSize(handle_, &flashSize), KOR_SUCCESS);
    EXPECT_EQ(_KorTqkReadFlashBuffer(handle_, flashSize - 8, buffer.data(), 16), KOR_INVALID_PARAMETER);
    // The shadow-RAM module is the valid bank.
    std::vector<uint8_t> sr(64, 0);
    ASSERT_EQ(_KorTqkReadFlashModule(handle_, KOR_TQK_MODULE_SHADOW_RAM, 0, sr.data(), 64), KOR_SUCCESS);
    EXPECT_EQ(sr, Flash(0, 64));
    // A page read into a short buffer is told the size it needs.
    uint32_t length = 4096;
    EXPECT_EQ(_KorTqkReadFlashImageByPages(handle_, buffer.data(), &length, nullptr), KOR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(length, flashSize);
}

TEST_F(ParvoxTqkNvm, ModuleCopiesOnTheDeviceFollowTheControlWords) {
    for (uint16_t id : {kTqk, kVqh}) {
        SCOPED_TRACE(id);
        ASSERT_NO_FATAL_FAILURE(Open(id));
        uint32_t bank = 0xFFFFFFFF;
        ASSERT_EQ(_KorTqkGetValidBankOffset(handle_, &bank), KOR_SUCCESS);
        EXPECT_EQ(bank, 0u);
        const uint16_t control1 = FlashWord(0);
        const uint16_t control2 = FlashWord(2 * 0x76);
        const struct {
            KOR_FLASH_MODULE_ID module;
            uint16_t pointerWord;
            uint32_t copy;
        } cases[] = {
            {KOR_TQK_MODULE_FLAT_NVM, 0x42, id == kVqh ? (control1 >> 2) & 3u : (control1 & 0x20) != 0},
            {KOR_TQK_MODULE_OPTION_ROM, 0x44, id == kVqh ? (control2 >> 6) & 3u : (control1 & 0x08) != 0},
            {KOR_TQK_MODULE_NETLIST, 0x46, id == kVqh ? (control2 >> 2) & 3u : (control1 & 0x10) != 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.module);
            const uint16_t pointer = FlashWord(2u * c.pointerWord);
            const uint32_t start = (pointer & 0x8000) != 0 ? (pointer & 0x7FFFu) * 4096 : pointer * 2u;
            uint32_t size = 0, offset = 0;
            ASSERT_EQ(_KorTqkGetFlashModuleSize(handle_, c.module, &size), KOR_SUCCESS);
            EXPECT_EQ(size, FlashWord(2u * c.pointerWord + 2) * 4096u);
            ASSERT_EQ(_KorTqkGetFlashModuleOffset(handle_, c.module, &offset), KOR_SUCCESS);
            EXPECT_EQ(offset, start + c.copy * size);
        }
        uint32_t size = 0;
        EXPECT_EQ(_KorTqkGetFlashModuleSize(handle_, KOR_TQK_MODULE_SHADOW_RAM, &size), KOR_SUCCESS);
        EXPECT_EQ(size, 0x10000u);
        uint32_t recovery = 0;
        EXPECT_EQ(_KorTqkGetFlashModuleOffset(handle_, KOR_TQK_MODULE_RECOVERY_FLAT_NVM, &recovery),
                  id == kVqh ? KOR_SUCCESS : KOR_INVALID_PARAMETER);
        if (id == kVqh) {
            // The recovery copy is placed by the recovery bank's own words.
            const uint16_t pointer = FlashWord(0x20000 + 2 * 0x42);
            const uint32_t start = (pointer & 0x8000) != 0 ? (pointer & 0x7FFFu) * 4096 : pointer * 2u;
            const uint32_t copy = (FlashWord(0x20000) >> 2) & 3u;
            EXPECT_EQ(recovery, start + copy * FlashWord(0x20000 + 2 * 0x43) * 4096u);
        }
        char text[64] = {};
        ASSERT_EQ(_KorTqkGetNetlistVersion(handle_, nullptr, 0, text), KOR_SUCCESS);
        uint32_t netlist = 0;
        ASSERT_EQ(_KorTqkGetFlashModuleOffset(handle_, KOR_TQK_MODULE_NETLIST, &netlist), KOR_SUCCESS);
        const std::vector<uint8_t> module = Flash(netlist, 0x1000);
        char expected[64] = {};
        ASSERT_EQ(_KorTqkFormatNetlistVersion(module.data(), (uint32_t)module.size(), expected), KOR_SUCCESS);
        EXPECT_STREQ(text, expected);
        EXPECT_NE(text[0], 0);
        ASSERT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
        open_.clear();
        Finish();
    }
}

// A whole-flash image of `banks` shadow-RAM banks with the given control words.
std::vector<uint8_t> Image(const std::vector<uint16_t>& control, uint32_t size = 0x40000) {
    std::vector<uint8_t> image(size, 0xFF);
    for (size_t b = 0; b < control.size(); b++) {
        image[b * 0x10000] = (uint8_t)control[b];
        image[b * 0x10000 + 1] = (uint8_t)(control[b] >> 8);
    }
    return image;
}
void PutWord(std::vector<uint8_t>& image, uint32_t at, uint16_t value) {
    image[at] = (uint8_t)value;
    image[at + 1] = (uint8_t)(value >> 8);
}

TEST_F(ParvoxTqkNvm, BanksAndModulesOfAnImage) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqk));
    const struct {
        uint16_t c0, c1;
        KOR_STATUS status;
        uint32_t bank;
    } tqk[] = {{0x40, 0x00, KOR_SUCCESS, 0},
               {0x00, 0x40, KOR_SUCCESS, 0x10000},
               {0x40, 0x40, KOR_FLASH_INDEX_BAD, 0},
               {0xC0, 0x00, KOR_FLASH_INDEX_BAD, 0}};
    for (const auto& c : tqk) {
        SCOPED_TRACE(c.c0 * 0x100 + c.c1);
        const std::vector<uint8_t> image = Image({c.c0, c.c1});
        uint32_t bank = 0xFFFFFFFF;
        EXPECT_EQ(_KorTqkGetShadowRamValidBankOffsetFromImage(handle_, image.data(), (uint32_t)image.size(), &bank),
                  c.status);
        if (c.status == KOR_SUCCESS) {
            EXPECT_EQ(bank, c.bank);
        } else {
            uint32_t offset = 0;
            EXPECT_EQ(_KorTqkGetFlashModuleOffsetFromImage(handle_, image.data(), (uint32_t)image.size(),
                                                           KOR_TQK_MODULE_FLAT_NVM, &offset),
                      c.status)
                << "no module without a valid bank";
        }
    }
    // Pointer forms and the copy bit.
    const struct {
        uint16_t control, pointer, units;
        uint32_t offset;
    } modules[] = {{0x0040, 0x8010, 2, 0x10000}, {0x0060, 0x8010, 2, 0x12000}, {0x0040, 0x0100, 1, 0x200}};
    for (const auto& m : modules) {
        SCOPED_TRACE(m.control * 0x10000 + m.pointer);
        std::vector<uint8_t> image = Image({m.control, 0});
        PutWord(image, 2 * 0x42, m.pointer);
        PutWord(image, 2 * 0x43, m.units);
        uint32_t offset = 0, size = 0;
        ASSERT_EQ(_KorTqkGetFlashModuleOffsetFromImage(handle_, image.data(), (uint32_t)image.size(),
                                                       KOR_TQK_MODULE_FLAT_NVM, &offset),
                  KOR_SUCCESS);
        EXPECT_EQ(offset, m.offset);
        ASSERT_EQ(_KorTqkGetFlashModuleSizeFromBuffer(handle_, KOR_TQK_MODULE_FLAT_NVM, image.data(),
                                                      (uint32_t)image.size(), &size),
                  KOR_SUCCESS);
        EXPECT_EQ(size, m.units * 4096u);
    }
    // Outside input: an image shorter than its banks, a module that ends past the image.
    std::vector<uint8_t> short_ = Image({0x40}, 0x18000);
    uint32_t bank = 0;
    EXPECT_EQ(_KorTqkGetShadowRamValidBankOffsetFromImage(handle_, short_.data(), (uint32_t)short_.size(), &bank),
              KOR_INVALID_PARAMETER);
    std::vector<uint8_t> image = Image({0x40, 0});
    PutWord(image, 2 * 0x46, 0x803F);  // at 0x3F000 in a 0x40000-byte image
    PutWord(image, 2 * 0x47, 2);       // 8 KB: past the end
    uint8_t* start = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(_KorTqkGetModuleFromComboImage(handle_, KOR_TQK_MODULE_NETLIST, image.data(), (uint32_t)image.size(),
                                             &start, &size),
              KOR_INVALID_PARAMETER);
    EXPECT_EQ(start, nullptr);
    PutWord(image, 2 * 0x47, 1);
    ASSERT_EQ(_KorTqkGetModuleFromComboImage(handle_, KOR_TQK_MODULE_NETLIST, image.data(), (uint32_t)image.size(),
                                             &start, &size),
              KOR_SUCCESS);
    EXPECT_EQ(start, image.data() + 0x3F000);
}

TEST_F(ParvoxTqkNvm, VqhBanksOfAnImage) {
    ASSERT_NO_FATAL_FAILURE(Open(kVqh));
    const struct {
        uint16_t c0, c1, c2;
        KOR_STATUS valid;
        uint32_t validBank;
        KOR_STATUS recovery;
        uint32_t recoveryBank;
    } cases[] = {
        {0x40, 0x00, 0x80, KOR_SUCCESS, 0, KOR_SUCCESS, 0x20000},
        {0x00, 0x40, 0x80, KOR_SUCCESS, 0x10000, KOR_SUCCESS, 0x20000},
        {0x40, 0x80, 0x80, KOR_SUCCESS, 0, KOR_SUCCESS, 0x10000},
        {0x40, 0x40, 0x00, KOR_FLASH_INDEX_BAD, 0, KOR_FLASH_INDEX_BAD, 0},
        {0x00, 0x00, 0x00, KOR_FLASH_INDEX_BAD, 0, KOR_FLASH_INDEX_BAD, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.c0 * 0x10000 + c.c1 * 0x100 + c.c2);
        const std::vector<uint8_t> image = Image({c.c0, c.c1, c.c2});
        uint32_t bank = 0xFFFFFFFF;
        EXPECT_EQ(_KorVqhGetShadowRamValidBankOffsetFromImage(handle_, image.data(), (uint32_t)image.size(), &bank),
                  c.valid);
        if (c.valid == KOR_SUCCESS) {
            EXPECT_EQ(bank, c.validBank);
        }
        EXPECT_EQ(_KorVqhGetShadowRamRecoveryBankOffsetFromImage(handle_, image.data(), (uint32_t)image.size(), &bank),
                  c.recovery);
        if (c.recovery == KOR_SUCCESS) {
            EXPECT_EQ(bank, c.recoveryBank);
        }
    }
    const std::vector<uint8_t> twoBanks = Image({0x40, 0x80}, 0x20000);
    uint32_t bank = 0;
    EXPECT_EQ(_KorVqhGetShadowRamValidBankOffsetFromImage(handle_, twoBanks.data(), (uint32_t)twoBanks.size(), &bank),
              KOR_INVALID_PARAMETER)
        << "three banks or none";
    // Vqh copy indexes: NVM from control word 1 bits 3:2, OROM from control word 2 bits 7:6.
    std::vector<uint8_t> image = Image({0x40 | (2 << 2), 0, 0x80});
    PutWord(image, 2 * 0x76, 3 << 6);
    PutWord(image, 2 * 0x42, 0x8001);
    PutWord(image, 2 * 0x43, 1);
    PutWord(image, 2 * 0x44, 0x8001);
    PutWord(image, 2 * 0x45, 2);
    uint32_t offset = 0;
    ASSERT_EQ(_KorTqkGetFlashModuleOffsetFromImage(handle_, image.data(), (uint32_t)image.size(),
                                                   KOR_TQK_MODULE_FLAT_NVM, &offset),
              KOR_SUCCESS);
    EXPECT_EQ(offset, 0x1000u + 2 * 0x1000);
    ASSERT_EQ(_KorTqkGetFlashModuleOffsetFromImage(handle_, image.data(), (uint32_t)image.size(),
                                                   KOR_TQK_MODULE_OPTION_ROM, &offset),
              KOR_SUCCESS);
    EXPECT_EQ(offset, 0x1000u + 3 * 0x2000);
}

TEST(ParvoxTqkNetlistText, FormatsTheIdentificationBlockAndRefusesOneOutsideTheModule) {
    // Node count 2: the block starts at word 10.
    std::vector<uint8_t> module(2 * (10 + 0x30), 0);
    auto put = [&module](uint32_t word, uint16_t value) {
        module[2 * word] = (uint8_t)value;
        module[2 * word + 1] = (uint8_t)(value >> 8);
    };
    put(0, 0x011B);
    put(3, 0xFC02);  // only bits 9:0 count
    const uint32_t b = 10;
    put(b + 2, 0x0004), put(b + 3, 0x0001);  // 0x10004
    put(b + 4, 0x0025), put(b + 5, 0);
    put(b + 6, 0x0002), put(b + 7, 0x0003);
    put(b + 8, 0xBEEF), put(b + 9, 0x00AD);
    put(b + 0x18, 0x5678), put(b + 0x19, 0x1234);
    put(b + 0x2F, 0x0007);
    char text[64] = {};
    ASSERT_EQ(_KorTqkFormatNetlistVersion(module.data(), (uint32_t)module.size(), text), KOR_SUCCESS);
    EXPECT_STREQ(text, "10004.25.3-2.ADBEEF.7.12345678");
    put(3, 3);  // the block would end past the module
    EXPECT_EQ(_KorTqkFormatNetlistVersion(module.data(), (uint32_t)module.size(), text), KOR_FLASH_INDEX_BAD);
    EXPECT_EQ(_KorTqkFormatNetlistVersion(module.data(), 6, text), KOR_FLASH_INDEX_BAD);
}

TEST(ParvoxTqkImageType, TheFirstTwentyBytesDecide) {
    const uint8_t package[16] = {0xf0, 0x18, 0x87, 0x8c, 0xcb, 0x7d, 0x49, 0x43,
                                 0x98, 0x00, 0xa0, 0x2f, 0x05, 0x9a, 0xca, 0x02};
    const struct {
        bool zero, pkg, marker;
        uint32_t type;
    } cases[] = {{true, false, true, 1},  {false, true, false, 4},  {false, true, true, 4},
                 {false, false, true, 3}, {false, false, false, 2}, {true, false, false, 2}};
    for (const auto& c : cases) {
        std::vector<uint8_t> image(32, 0x11);
        if (c.zero) {
            memset(image.data(), 0, 16);
        }
        if (c.pkg) {
            memcpy(image.data(), package, 16);
        }
        if (c.marker) {
            image[16] = 0x5A, image[17] = 0xA5, image[18] = 0xF0, image[19] = 0x0F;
        }
        uint32_t type = 0;
        ASSERT_EQ(_KorTqkGetFlashImageType(image.data(), (uint32_t)image.size(), &type), KOR_SUCCESS);
        EXPECT_EQ(type, c.type) << c.zero << c.pkg << c.marker;
    }
    uint32_t type = 0;
    std::vector<uint8_t> tiny(19, 0);
    EXPECT_EQ(_KorTqkGetFlashImageType(tiny.data(), 19, &type), KOR_INVALID_PARAMETER);
}

TEST(ParvoxTqkPfaWalk, FindsRecordsInsideThePfaOnly) {
    // Length word, then records: 0x10 {2 words}, 0x3F {1 word}, 0x20 {4 words, one too many}.
    const std::vector<uint16_t> pfa = {11, 0x10, 2, 0xA, 0xB, 0x3F, 1, 0xC, 0x20, 4, 0xD};
    const struct {
        uint16_t type;
        KOR_STATUS status;
        uint32_t offset;
    } cases[] = {{0x10, KOR_SUCCESS, 3},
                 {0x3F, KOR_SUCCESS, 7},
                 {0x20, KOR_EEPROM_IMAGE_BAD, 0},
                 {0x99, KOR_EEPROM_IMAGE_BAD, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        uint32_t offset = 0xFFFF;
        EXPECT_EQ(_KorTqkFindPfaSubmoduleOffsetInBuffer(c.type, pfa.data(), (uint32_t)pfa.size(), &offset), c.status);
        EXPECT_EQ(offset, c.offset);
    }
    const uint16_t* data = nullptr;
    uint16_t length = 0;
    ASSERT_EQ(_KorTqkFindPfaSubmoduleInBuffer(0x10, pfa.data(), (uint32_t)pfa.size(), &data, &length), KOR_SUCCESS);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(data, pfa.data() + 3);
    EXPECT_EQ(_KorTqkFindPfaSubmoduleInBuffer(0xFFFF, pfa.data(), (uint32_t)pfa.size(), &data, &length),
              KOR_INVALID_PARAMETER);
    uint32_t offset = 0;
    EXPECT_EQ(_KorTqkFindPfaSubmoduleOffsetInBuffer(0x10, pfa.data(), 0, &offset), KOR_INVALID_PARAMETER);
    // A length word that runs the walk far past the end stops it.
    const std::vector<uint16_t> wild = {5, 0x11, 0xFFFF, 0x10, 0};
    EXPECT_EQ(_KorTqkFindPfaSubmoduleOffsetInBuffer(0x10, wild.data(), (uint32_t)wild.size(), &offset),
              KOR_EEPROM_IMAGE_BAD);
}

// A shadow-RAM image whose PFA at word 0x100 holds 21 port addresses and a serial address.
std::vector<uint16_t> PfaImage() {
    std::vector<uint16_t> sr(0x800, 0xFFFF);
    const uint32_t at = 0x100;
    sr[0x40] = (uint16_t)at;
    std::vector<uint16_t> pfa = {0, KOR_TQK_TLV_PORT_MACS, 21 * 4};
    for (uint16_t i = 0; i < 21 * 4; i++) {
        pfa.push_back((uint16_t)(0x1000 + i));
    }
    pfa.insert(pfa.end(), {KOR_TQK_TLV_SERIAL_MAC, 4, 0x0201, 0x0403, 0x0605, 0});
    pfa[0] = (uint16_t)pfa.size();
    std::copy(pfa.begin(), pfa.end(), sr.begin() + at);
    return sr;
}

TEST_F(ParvoxTqkNvm, MacAddressLocationsInAnImage) {
    ASSERT_NO_FATAL_FAILURE(Open());
    std::vector<uint16_t> sr = PfaImage();
    const struct {
        uint32_t type, index;
        KOR_STATUS status;
        uint32_t offset;
    } cases[] = {
        {0, 0, KOR_SUCCESS, 0x103},
        {4, 20, KOR_SUCCESS, 0x103 + 80},
        {3, 21, KOR_EEPROM_IMAGE_BAD, 0},
        {5, 0, KOR_SUCCESS, 0x103 + 84 + 2},
        {5, 1, KOR_EEPROM_IMAGE_BAD, 0},
        {6, 0, KOR_EEPROM_IMAGE_BAD, 0},
        {1, 0, KOR_FEATURE_UNSUPPORTED_BY_ADAPTER, 0},
        {9, 0, KOR_FEATURE_UNSUPPORTED_BY_ADAPTER, 0},
        {10, 0, KOR_EEPROM_IMAGE_BAD, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type * 100 + c.index);
        uint32_t offset = 0;
        EXPECT_EQ(_KorTqkGetMacAddressOffset(handle_, c.type, c.index, &offset, sr.data(), (uint32_t)sr.size()),
                  c.status);
        if (c.status == KOR_SUCCESS) {
            EXPECT_EQ(offset, c.offset);
        }
    }
    // Outside input: a PFA that would end past the image, a pointer left unset.
    std::vector<uint16_t> bad = sr;
    bad[0x100] = 0x7FF;
    uint32_t offset = 0;
    EXPECT_EQ(_KorTqkGetMacAddressOffset(handle_, 0, 0, &offset, bad.data(), (uint32_t)bad.size()),
              KOR_EEPROM_IMAGE_BAD);
    bad = sr;
    bad[0x40] = 0x7FFF;
    EXPECT_EQ(_KorTqkGetMacAddressOffset(handle_, 0, 0, &offset, bad.data(), (uint32_t)bad.size()),
              KOR_EEPROM_IMAGE_BAD);
    EXPECT_EQ(_KorTqkGetMacAddressOffset(handle_, 0, 0, &offset, sr.data(), 0x40), KOR_EEPROM_INDEX_BAD)
        << "the pointer word lies past a short image";
}

TEST_F(ParvoxTqkNvm, ImagePfaChecksumMakesThePfaSumToBabaInTheValidBank) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqk));
    // Bank 1 is the valid one; its PFA at word 0x100 holds a record and the checksum record.
    std::vector<uint8_t> image = Image({0x00, 0x40}, 0x20000);
    const uint32_t bank = 0x10000;
    const std::vector<uint16_t> pfa = {9, 0x10F, 4, 0x1111, 0x2222, 0x3333, 0x0044, 0x3F, 1, 0x7777};
    PutWord(image, bank + 2 * 0x40, 0x100);
    std::vector<uint16_t> words = pfa;
    words[0] = (uint16_t)pfa.size();
    for (size_t i = 0; i < words.size(); i++) {
        PutWord(image, bank + 2 * (0x100 + (uint32_t)i), words[i]);
    }
    ASSERT_EQ(_KorTqkUpdateChecksumInBuffer(handle_, image.data(), (uint32_t)image.size()), KOR_SUCCESS);
    uint16_t sum = 0;
    for (size_t i = 0; i < words.size(); i++) {
        sum = (uint16_t)(sum + (image[bank + 2 * (0x100 + i)] | image[bank + 2 * (0x100 + i) + 1] << 8));
    }
    EXPECT_EQ(sum, 0xBABA);
    EXPECT_EQ(image[2 * (0x100 + 9)], 0xFF) << "the other bank is left alone";
    // A PFA length that runs past the bank, and an image without its checksum record.
    PutWord(image, bank + 2 * 0x100, 0x7F80);
    EXPECT_EQ(_KorTqkUpdateChecksumInBuffer(handle_, image.data(), (uint32_t)image.size()), KOR_EEPROM_IMAGE_BAD);
    PutWord(image, bank + 2 * 0x100, 7);
    EXPECT_EQ(_KorTqkUpdateChecksumInBuffer(handle_, image.data(), (uint32_t)image.size()), KOR_EEPROM_IMAGE_BAD);
}

TEST_F(ParvoxTqkNvm, FactorySettingsHoldTheFactoryCopyOfThePfa) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqk));
    uint32_t factory = 0;
    ASSERT_EQ(_KorTqkGetFactorySettingsTlvOffset(handle_, KOR_TQK_TLV_PORT_MACS, &factory), KOR_SUCCESS);
    uint32_t device = 0;
    ASSERT_EQ(_KorTqkGetTlvOffset(handle_, KOR_TQK_TLV_PORT_MACS, nullptr, 0, &device), KOR_SUCCESS);
    // The factory copy holds the addresses the device left the factory with.
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(FlashWord(2 * (factory + i)), Word(device + i)) << i;
    }
    EXPECT_EQ(_KorTqkGetFactorySettingsTlvOffset(handle_, 0x7777, &factory), KOR_EEPROM_IMAGE_BAD);
    // A size word of 0xFFF in its low twelve bits is "not set", whatever its upper bits.
    ASSERT_EQ(_KorTqkWriteShadowRam16(handle_, 0x62, 0xFFFF), KOR_SUCCESS);
    EXPECT_EQ(_KorTqkGetFactorySettingsTlvOffset(handle_, KOR_TQK_TLV_PORT_MACS, &factory), KOR_EEPROM_IMAGE_BAD);
    ASSERT_EQ(_KorTqkWriteShadowRam16(handle_, 0x62, 0xF001), KOR_SUCCESS);
    EXPECT_EQ(_KorTqkGetFactorySettingsTlvOffset(handle_, KOR_TQK_TLV_PORT_MACS, &factory), KOR_SUCCESS);
    EXPECT_EQ(Context(handle_)->NvmHeld, 0);
}

TEST_F(ParvoxTqkNvm, ModuleEraseClearsTheCopyNotInUse) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqk));
    uint32_t running = 0, size = 0;
    ASSERT_EQ(_KorTqkGetFlashModuleOffset(handle_, KOR_TQK_MODULE_NETLIST, &running), KOR_SUCCESS);
    ASSERT_EQ(_KorTqkGetFlashModuleSize(handle_, KOR_TQK_MODULE_NETLIST, &size), KOR_SUCCESS);
    const uint16_t pointer = Word(0x46);
    const uint32_t first = (pointer & 0x8000) != 0 ? (pointer & 0x7FFFu) * 4096 : pointer * 2u;
    const uint32_t spare = running == first ? first + size : first;
    const std::vector<uint8_t> before = Flash(running, 64);
    interposer_.sent.clear();
    ASSERT_EQ(_KorTqkEraseFlashModuleFpa(handle_, KOR_TQK_MODULE_NETLIST), KOR_SUCCESS);
    ASSERT_EQ(Sent(PARVOX_ACI_OPC_NVM_ERASE), 1u);
    for (const parvox_aci_desc& d : interposer_.sent) {
        if (d.opcode == PARVOX_ACI_OPC_NVM_ERASE) {
            EXPECT_EQ(parvox_desc_get16(&d, 20), 0x46) << "addressed by its pointer word";
        }
    }
    EXPECT_EQ(Flash(spare, 64), std::vector<uint8_t>(64, 0xFF));
    EXPECT_EQ(Flash(running, 64), before) << "the running copy stays";
    interposer_.sent.clear();
    EXPECT_EQ(_KorTqkEraseFlashModuleFpa(handle_, KOR_TQK_MODULE_SHADOW_RAM), KOR_SUCCESS);
    EXPECT_EQ(_KorTqkEraseFlashModuleFpa(handle_, KOR_TQK_MODULE_RECOVERY_NETLIST), KOR_SUCCESS) << "none on Tqk";
    EXPECT_EQ(Sent(PARVOX_ACI_OPC_NVM_ERASE), 0u);
    interposer_.failWith[PARVOX_ACI_OPC_NVM_ERASE] = 5;
    EXPECT_EQ(_KorTqkEraseFlashModuleFpa(handle_, KOR_TQK_MODULE_OPTION_ROM), KOR_FLASH_ERASE_FAILED);
    EXPECT_EQ(Context(handle_)->NvmHeld, 0);
}

TEST_F(ParvoxTqkNvm, PublicPfaAndEepromCallsReachTheFamilysOperations) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqk));
    // The TLV lookups on the device: the port addresses' record, its length word before it.
    uint32_t offset = 0, length = 0;
    ASSERT_EQ(KorGetTlvOffset(handle_, KOR_TQK_TLV_PORT_MACS, 0, 0, &offset), KOR_SUCCESS);
    ASSERT_EQ(KorGetTlvSize(handle_, KOR_TQK_TLV_PORT_MACS, 0, 0, &length), KOR_SUCCESS);
    EXPECT_GT(offset, (uint32_t)Word(0x40)) << "inside the PFA that word 0x40 points to";
    EXPECT_EQ(length, Word(offset - 1));
    EXPECT_GE(length, 4u);
    uint8_t mac[6] = {};
    ASSERT_EQ(KorReadMacAddressFromEepromByIndex(handle_, 0, mac, 0), KOR_SUCCESS);
    EXPECT_EQ(Word(offset), (uint16_t)(mac[0] | mac[1] << 8)) << "the first entry is the first port address";
    EXPECT_EQ(KorGetTlvOffset(handle_, 0x7777, 0, 0, &offset), KOR_EEPROM_IMAGE_BAD);
    const uint16_t pfa[] = {6, 0x10, 2, 0xA, 0xB, 0x11};
    uint16_t found = 0;
    ASSERT_EQ(KorFindPfaSubmoduleInBuffer(handle_, 0x10, 0, 6, pfa, &found), KOR_SUCCESS);
    EXPECT_EQ(found, 2);

    // The two unnamed slots beside them: the PFA's words and its TLV types in order, on the
    // device and in an image.
    const uint32_t start = Word(0x40);
    uint32_t pfaLength = 0;
    KOR_TQK_PFA_READ_ARGUMENT read = {nullptr, 0, &pfaLength, nullptr};
    ASSERT_EQ(_KorCallReservedOperation(handle_, 143, &read), KOR_SUCCESS);
    EXPECT_EQ(pfaLength, Word(start));
    std::vector<uint16_t> device(pfaLength, 0);
    read.Words = device.data();
    ASSERT_EQ(_KorCallReservedOperation(handle_, 143, &read), KOR_SUCCESS);
    for (uint32_t i = 0; i < pfaLength; i++) {
        ASSERT_EQ(device[i], Word(start + i)) << i;
    }
    uint32_t count = 0;
    KOR_TQK_PFA_TYPES_ARGUMENT list = {nullptr, 0, &count, nullptr};
    ASSERT_EQ(_KorCallReservedOperation(handle_, 141, &list), KOR_SUCCESS);
    std::vector<uint32_t> types(count, 0);
    list.Types = types.data();
    ASSERT_EQ(_KorCallReservedOperation(handle_, 141, &list), KOR_SUCCESS);
    ASSERT_GE(count, 2u);
    EXPECT_EQ(types[0], device[1]) << "the first record's type";
    EXPECT_EQ(types[1], device[3 + device[2]]) << "the record after it";
    EXPECT_NE(std::find(types.begin(), types.end(), KOR_TQK_TLV_PORT_MACS), types.end());
    const std::vector<uint16_t> image = PfaImage();
    list = {image.data(), (uint32_t)image.size(), &count, types.data()};
    ASSERT_EQ(_KorCallReservedOperation(handle_, 141, &list), KOR_SUCCESS);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(types[0], KOR_TQK_TLV_PORT_MACS);
    EXPECT_EQ(types[1], KOR_TQK_TLV_SERIAL_MAC);
    std::vector<uint16_t> unset = image;
    unset[0x40] = 0x7FFF;
    list.Image = unset.data();
    EXPECT_EQ(_KorCallReservedOperation(handle_, 141, &list), KOR_EEPROM_IMAGE_BAD) << "no PFA pointer";
    read = {unset.data(), (uint32_t)unset.size(), &pfaLength, nullptr};
    EXPECT_EQ(_KorCallReservedOperation(handle_, 143, &read), KOR_EEPROM_IMAGE_BAD);

    // The EEPROM slots every generation shares.
    EXPECT_EQ(KorGetEepromType(handle_), 2u);
    ASSERT_EQ(KorWriteETrackId(handle_, 0x8001ABCD), KOR_SUCCESS);
    uint32_t etrack = 0;
    ASSERT_EQ(KorReadETrackId(handle_, &etrack), KOR_SUCCESS);
    EXPECT_EQ(etrack, 0x8001ABCDu);
    const uint16_t words[] = {0x1357, 0x2468};
    ASSERT_EQ(KorWriteShadowRamBuffer16(handle_, 0x70, 2, words), KOR_SUCCESS);
    EXPECT_EQ(Word(0x70), 0x1357);
    EXPECT_EQ(Word(0x71), 0x2468);
    // The simulated firmware does not answer the save command; that it reaches it is the point.
    interposer_.sent.clear();
    (void)KorSaveFactorySettings(handle_);
    EXPECT_EQ(Sent(PARVOX_ACI_OPC_NVM_SR_DUMP), 1u);
    EXPECT_EQ(Context(handle_)->NvmHeld, 0);
    EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 0);
}

TEST_F(ParvoxTqkNvm, WordCallsLeaveOwnershipAloneWhileTheCallerHoldsIt) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqk));
    ASSERT_EQ(_KorTqkAcquireFlashOwnership(handle_, 1), KOR_SUCCESS);
    interposer_.sent.clear();
    uint16_t value = 0;
    ASSERT_EQ(KorReadEeprom16(handle_, 0x2D, &value), KOR_SUCCESS);
    std::vector<uint16_t> words(4, 0);
    ASSERT_EQ(KorReadEepromBuffer16(handle_, 0x2D, 2, words.data()), KOR_SUCCESS);
    uint32_t etrack = 0;
    ASSERT_EQ(KorReadETrackId(handle_, &etrack), KOR_SUCCESS);
    uint16_t checksum = 0;
    ASSERT_EQ(KorCalculateShadowRamSwChecksum(handle_, &checksum), KOR_SUCCESS);
    ASSERT_EQ(KorWriteEeprom16(handle_, 0x70, 0x4321), KOR_SUCCESS);
    ASSERT_EQ(KorUpdateEepromChecksum(handle_), KOR_SUCCESS);
    EXPECT_EQ(KorValidateEepromChecksum(handle_), KOR_SUCCESS);
    EXPECT_EQ(Sent(PARVOX_ACI_OPC_REQ_RES) + Sent(PARVOX_ACI_OPC_RELEASE_RES), 0u)
        << "the resource is neither asked for again nor given back";
    EXPECT_GT(interposer_.sent.size(), 0u);
    EXPECT_EQ(Context(handle_)->NvmHeld, 1);
    EXPECT_EQ(Word(0x70), 0x4321);
    ASSERT_EQ(_KorTqkReleaseFlashOwnership(handle_), KOR_SUCCESS);
    EXPECT_EQ(Sent(PARVOX_ACI_OPC_RELEASE_RES), 1u);
}

KOR_STATUS NoPointerWord(KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID, uint32_t*) { return KOR_FLASH_READ_FAILED; }

TEST_F(ParvoxTqkNvm, ModuleUpdateErasesNothingWhenTheModulesPointerIsNotKnown) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqk));
    uint32_t running = 0, size = 0, bank = 0;
    ASSERT_EQ(_KorTqkGetFlashModuleOffset(handle_, KOR_TQK_MODULE_NETLIST, &running), KOR_SUCCESS);
    ASSERT_EQ(_KorTqkGetFlashModuleSize(handle_, KOR_TQK_MODULE_NETLIST, &size), KOR_SUCCESS);
    ASSERT_EQ(_KorTqkGetValidBankOffset(handle_, &bank), KOR_SUCCESS);
    const std::vector<uint8_t> module = Flash(running, size);
    const std::vector<uint8_t> flash = Flash(0, 2 * KOR_TQK_SR_BANK_SIZE);
    Adapter(handle_)->Operations.GetFlashModulePointerOffset = NoPointerWord;
    interposer_.sent.clear();
    EXPECT_NE(KorUpdateFlashModuleEx(handle_, KOR_TQK_MODULE_NETLIST, module.data(), size, 0), KOR_SUCCESS);
    EXPECT_EQ(Sent(PARVOX_ACI_OPC_NVM_ERASE), 0u) << "no module erased, the shadow RAM's least of all";
    EXPECT_EQ(Flash(0, 2 * KOR_TQK_SR_BANK_SIZE), flash);
    EXPECT_EQ(Context(handle_)->NvmHeld, 0);
    EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 0);
}

TEST_F(ParvoxTqkNvm, MacAddressesRoundTripInOneByteOrderOnEveryPath) {
    ASSERT_NO_FATAL_FAILURE(Open());
    for (uint32_t type : {0u, 5u}) {
        SCOPED_TRACE(type);
        uint32_t offset = 0;
        ASSERT_EQ(_KorTqkGetMacAddressOffset(handle_, type, 0, &offset, nullptr, 0), KOR_SUCCESS);
        const uint16_t words[3] = {Word(offset), Word(offset + 1), Word(offset + 2)};
        uint8_t mac[6] = {};
        ASSERT_EQ(KorReadMacAddressFromEepromByIndex(handle_, type, mac, 0), KOR_SUCCESS);
        if (type == 5) {
            // The words in reverse order, each high byte first.
            const uint8_t expected[6] = {(uint8_t)(words[2] >> 8), (uint8_t)words[2],        (uint8_t)(words[1] >> 8),
                                         (uint8_t)words[1],        (uint8_t)(words[0] >> 8), (uint8_t)words[0]};
            EXPECT_EQ(memcmp(mac, expected, 6), 0);
        } else {
            const uint8_t expected[6] = {(uint8_t)words[0],        (uint8_t)(words[0] >> 8), (uint8_t)words[1],
                                         (uint8_t)(words[1] >> 8), (uint8_t)words[2],        (uint8_t)(words[2] >> 8)};
            EXPECT_EQ(memcmp(mac, expected, 6), 0);
        }
        // Writing back what was read leaves the NVM words as they were.
        ASSERT_EQ(KorWriteMacAddressByIndex(handle_, type, mac, 0), KOR_SUCCESS);
        EXPECT_EQ(Word(offset), words[0]);
        EXPECT_EQ(Word(offset + 1), words[1]);
        EXPECT_EQ(Word(offset + 2), words[2]);
        // A new address written reads back the same.
        const uint8_t fresh[6] = {0x02, 0x11, 0x22, 0x33, 0x44, (uint8_t)(0x50 + type)};
        ASSERT_EQ(KorWriteMacAddressByIndex(handle_, type, fresh, 0), KOR_SUCCESS);
        uint8_t again[6] = {};
        ASSERT_EQ(KorReadMacAddressFromEepromByIndex(handle_, type, again, 0), KOR_SUCCESS);
        EXPECT_EQ(memcmp(again, fresh, 6), 0);
        // Carried into an image, the image holds the device's words.
        std::vector<uint16_t> image(hw_->eeprom.word_size, 0);
        for (uint32_t i = 0; i < 0x400; i++) {
            image[i] = Word(i);
        }
        image[offset] = image[offset + 1] = image[offset + 2] = 0;
        ASSERT_EQ(_KorTqkWriteMacAddressToImageByIndex(handle_, type, 0, image.data(), (uint32_t)image.size()),
                  KOR_SUCCESS);
        EXPECT_EQ(image[offset], Word(offset));
        EXPECT_EQ(image[offset + 1], Word(offset + 1));
        EXPECT_EQ(image[offset + 2], Word(offset + 2));
    }
    EXPECT_EQ(Context(handle_)->NvmHeld, 0);
}

}  // namespace
