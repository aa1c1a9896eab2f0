// The module's NVM operations on a simulated 100-gigabit function, in virtual time: shadow-RAM
// words and their bounds, ownership that a caller holds, the checksum, a PFA with MAC
// addresses by kind and index, flash reads cut at 4 KB borders with the busy retry, and the
// shadow-RAM image write. A spy on the register slots sees the mailbox commands and can make
// the firmware answer busy or fail one opcode.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "kor_ops_logic.h"
#include "private/vexa_i_nvm.h"
#include "shared/vexa_common.h"
#include "shared/vexa_nvm.h"
#include "shared/vexa_osdep.h"
#include "test_vexa_bringup_fixture.h"
#include "test_vexa_register_spy.h"

namespace {

using namespace vexatest;

// A mailbox command as the spy saw it written.
struct SeenCommand {
    vexa_aq_desc desc;
};

class VexaNvmAccess : public VexaHost {
protected:
    void Open(uint32_t flags = kUpdateFlags, bool toolDriver = false) {
        if (toolDriver) {
            StartToolDriverHost({VexaFunction(0xAE, 0, 0x1592)});
        } else {
            StartHost({VexaFunction(0xAE, 0, 0x1592)});
        }
        ASSERT_EQ(KorInitializeAdapter(Location(0xAE, 0), nullptr, &handle_, flags), KOR_SUCCESS);
        context_ = _KorVexaGetContext(handle_);
        ASSERT_NE(context_, nullptr);
        adapter_ = _KorGetAdapterFromHandle(handle_);
        // The flash size the bring-up's later step records; the NVM probe found it.
        adapter_->FlashInfo.WindowSize = context_->Hw.flash.flash_size;
        adapter_->FlashInfo.FlashId = 0x2018;
    }
    void TearDown() override {
        spy_.reset();
        if (handle_ != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
        }
        VexaHost::TearDown();
    }

    // Watches the mailbox: every command is recorded; `answer` may replace the firmware's
    // return code of a command (0 keeps it).
    void Watch(std::function<uint16_t(const vexa_aq_desc&)> answer = nullptr) {
        spy_ = std::make_unique<ScopedSpy>(handle_);
        answer_ = std::move(answer);
        (*spy_)->beforeWrite = [this](uint32_t offset, uint32_t value) {
            if (offset >= VEXA_CSR_DESC && offset < VEXA_CSR_DESC + 32) {
                vexa_desc_put32(&pending_, offset - VEXA_CSR_DESC, value);
            }
            if (offset == VEXA_CSR_CTRL && (value & VEXA_CSR_CTRL_PENDING) != 0) {
                (*spy_)->answers.erase(VEXA_CSR_DESC + 4);
            }
        };
        (*spy_)->afterWrite = [this](uint32_t offset, uint32_t value) {
            if (offset != VEXA_CSR_CTRL || (value & VEXA_CSR_CTRL_PENDING) == 0) {
                return;
            }
            seen_.push_back({pending_});
            const uint16_t rc = answer_ ? answer_(pending_) : 0;
            if (rc != 0) {
                (*spy_)->answers[VEXA_CSR_DESC + 4] = (uint32_t)rc << 16;
            }
        };
    }
    std::vector<vexa_aq_desc> Seen(uint16_t opcode) const {
        std::vector<vexa_aq_desc> picked;
        for (const auto& c : seen_) {
            if (c.desc.opcode == opcode)
                picked.push_back(c.desc);
        }
        return picked;
    }
    void WriteWords(uint32_t first, const std::vector<uint16_t>& words) {
        for (size_t i = 0; i < words.size(); ++i) {
            ASSERT_EQ(KorWriteEeprom16(handle_, first + (uint32_t)i, words[i]), KOR_SUCCESS) << first + i;
        }
    }

    KOR_ADAPTER_HANDLE handle_ = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context_ = nullptr;
    KorAdapter* adapter_ = nullptr;
    std::unique_ptr<ScopedSpy> spy_;
    std::function<uint16_t(const vexa_aq_desc&)> answer_;
    vexa_aq_desc pending_ = {};
    std::vector<SeenCommand> seen_;
};

TEST_F(VexaNvmAccess, ShadowRamWordsAreReadInsideTheShadowRamOnly) {
    Open();
    uint32_t words = 0;
    ASSERT_EQ(KorGetEepromSize(handle_, &words), KOR_SUCCESS);
    ASSERT_EQ(words, context_->Hw.flash.sr_words);
    ASSERT_GT(words, 0x100u);
    // The size read fills the adapter's EEPROM information: the size, a shadow RAM in flash
    // (type 2) and both of the module's flag bytes.
    const KOR_EEPROM_INFO* info = KorGetEepromInfo(handle_);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Size, words);
    EXPECT_EQ(info->Type, 2u);
    EXPECT_EQ(info->Flags[0], 1);
    EXPECT_EQ(info->Flags[1], 1);
    Watch();
    uint16_t control = 0;
    ASSERT_EQ(KorReadEeprom16(handle_, 0, &control), KOR_SUCCESS);
    EXPECT_EQ((control >> 6) & 0x3, 0x1);  // the valid bank's control word
    uint16_t last = 0;
    EXPECT_EQ(KorReadEeprom16(handle_, words - 1, &last), KOR_SUCCESS);
    const size_t before = seen_.size();
    EXPECT_EQ(KorReadEeprom16(handle_, words, &last), KOR_INVALID_PARAMETER);
    std::vector<uint16_t> buffer(4);
    EXPECT_EQ(KorReadEepromBuffer16(handle_, words - 2, 4, buffer.data()), KOR_INVALID_PARAMETER);
    EXPECT_EQ(seen_.size(), before);  // refused without any command
    // Word and buffer reads agree, and the ETrack id is the two words joined.
    ASSERT_EQ(KorReadEepromBuffer16(handle_, 0x2D, 2, buffer.data()), KOR_SUCCESS);
    uint32_t etrack = 0;
    ASSERT_EQ(KorReadETrackId(handle_, &etrack), KOR_SUCCESS);
    EXPECT_EQ(etrack, (uint32_t)buffer[0] | (uint32_t)buffer[1] << 16);
    EXPECT_EQ(context_->FlashOwnershipHeld, 0);
    EXPECT_EQ(Seen(0x0008).size(), Seen(0x0009).size());
}

TEST_F(VexaNvmAccess, AWordReadRetriesWhileTheFirmwareIsBusy) {
    Open();
    uint32_t busy = 0;
    Watch([&busy](const vexa_aq_desc& d) -> uint16_t {
        return d.opcode == VEXA_AQC_NVM_READ && busy > 0 ? (--busy, VEXA_AQ_RC_EBUSY) : 0;
    });
    uint16_t value = 0;
    // The send wrapper retries ten times itself; the word read adds up to ten rounds more.
    busy = 10 * 3;
    EXPECT_EQ(KorReadEeprom16(handle_, 0x2D, &value), KOR_SUCCESS);
    busy = 10 * 11;
    EXPECT_EQ(KorReadEeprom16(handle_, 0x2D, &value), KOR_EEPROM_READ_FAILED);
    EXPECT_EQ(context_->FlashOwnershipHeld, 0);
}

TEST_F(VexaNvmAccess, OwnershipACallerHoldsIsNeitherTakenNorGivenBack) {
    Open();
    ASSERT_EQ(KorAcquireFlashOwnership(handle_, KOR_FLASH_ACCESS_WRITE), KOR_SUCCESS);
    ASSERT_EQ(context_->FlashOwnershipHeld, 1);
    Watch();
    uint16_t value = 0;
    EXPECT_EQ(KorReadEeprom16(handle_, 0x18, &value), KOR_SUCCESS);
    uint16_t checksum = 0;
    EXPECT_EQ(KorCalculateShadowRamSwChecksum(handle_, &checksum), KOR_SUCCESS);
    EXPECT_EQ(KorSaveFactorySettings(handle_), KOR_SUCCESS);
    EXPECT_TRUE(Seen(0x0008).empty());
    EXPECT_TRUE(Seen(0x0009).empty());
    EXPECT_EQ(Seen(VEXA_AQC_NVM_SAVE_FACTORY).size(), 1u);
    EXPECT_EQ(context_->FlashOwnershipHeld, 1);
    EXPECT_EQ(adapter_->FlashInfo.WriteOwnershipHeld, 1);
    EXPECT_EQ(KorReleaseFlashOwnership(handle_), KOR_SUCCESS);
    EXPECT_EQ(context_->FlashOwnershipHeld, 0);
    EXPECT_EQ(Seen(0x0009).size(), 1u);
}

TEST_F(VexaNvmAccess, SoftwareChecksumFollowsTheRuleOverTheDeviceWords) {
    Open();
    std::vector<uint16_t> sr(context_->Hw.flash.sr_words);
    ASSERT_EQ(KorReadEepromBuffer16(handle_, 0, (uint32_t)sr.size(), sr.data()), KOR_SUCCESS);
    uint16_t sum = 0;
    for (uint32_t w = 0; w < sr.size(); ++w) {
        const bool vpd = w >= sr[0x2F] && w < sr[0x2F] + 512u;
        const bool autoload = w >= sr[0x3E] && w < sr[0x3E] + 512u;
        if (w != 0x3F && !vpd && !autoload)
            sum = (uint16_t)(sum + sr[w]);
    }
    uint16_t checksum = 0;
    ASSERT_EQ(KorCalculateShadowRamSwChecksum(handle_, &checksum), KOR_SUCCESS);
    EXPECT_EQ(checksum, (uint16_t)(0xBABA - sum));
}

TEST_F(VexaNvmAccess, MacAddressesAreFoundByKindAndIndexInThePfa) {
    Open();
    // A PFA at word 0x200: the port table (0x10F) with two entries and the serial address.
    const std::vector<uint16_t> pfa = {17,     0x10F, 8,     0x1E00, 0x006C, 0x0100, 0,      0x1E00, 0x006C,
                                       0x0200, 0,     0x133, 4,      0x0403, 0x0201, 0x0605, 0};
    WriteWords(0x200, pfa);
    WriteWords(VEXA_SR_PFA_PTR_WORD, {0x200});
    uint32_t offset = 0;
    ASSERT_EQ(KorGetTlvOffset(handle_, 0x10F, 0, 0, &offset), KOR_SUCCESS);
    EXPECT_EQ(offset, 0x203u);
    uint8_t mac[6] = {};
    ASSERT_EQ(KorReadMacAddressFromEepromByIndex(handle_, 4, mac, 1), KOR_SUCCESS);
    const uint8_t second[6] = {0x00, 0x1E, 0x6C, 0x00, 0x00, 0x02};
    EXPECT_EQ(memcmp(mac, second, 6), 0);
    ASSERT_EQ(KorReadMacAddressFromEepromByIndex(handle_, 5, mac, 0), KOR_SUCCESS);
    const uint8_t serial[6] = {0x06, 0x05, 0x02, 0x01, 0x04, 0x03};  // kept last byte first
    EXPECT_EQ(memcmp(mac, serial, 6), 0);
    const struct {
        uint32_t kind;
        uint32_t index;
        KOR_STATUS status;
    } refused[] = {
        {4, 2, KOR_EEPROM_IMAGE_BAD},   // inside the index range, past the table
        {4, 21, KOR_EEPROM_IMAGE_BAD},  // past the index range
        {5, 1, KOR_EEPROM_IMAGE_BAD},
        {1, 0, KOR_FEATURE_UNSUPPORTED_BY_ADAPTER},
        {8, 0, KOR_FEATURE_UNSUPPORTED_BY_ADAPTER},
        {9, 0, KOR_EEPROM_IMAGE_BAD},   // no HLP table
        {10, 0, KOR_EEPROM_IMAGE_BAD},  // no such kind
    };
    for (const auto& r : refused) {
        EXPECT_EQ(KorReadMacAddressFromEepromByIndex(handle_, r.kind, mac, r.index), r.status)
            << r.kind << "/" << r.index;
    }
    // A write by index lands in its entry and reads back.
    const uint8_t fresh[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
    ASSERT_EQ(KorWriteMacAddressByIndex(handle_, 4, fresh, 0), KOR_SUCCESS);
    ASSERT_EQ(KorReadMacAddressFromEepromByIndex(handle_, 4, mac, 0), KOR_SUCCESS);
    EXPECT_EQ(memcmp(mac, fresh, 6), 0);
}

TEST_F(VexaNvmAccess, PfaLengthsThatLieAreRefusedWithoutFollowingThem) {
    Open();
    uint32_t words = context_->Hw.flash.sr_words;
    const struct {
        uint16_t pointer;
        uint16_t length;
    } cases[] = {
        {0, 5},                          // no PFA
        {0x7FFF, 5},                     // pointer not set
        {0x200, 0},                      // length not set
        {0x200, (uint16_t)(words + 1)},  // longer than the shadow RAM
        {(uint16_t)(words - 4), 16},     // runs past the end of the shadow RAM
    };
    for (const auto& c : cases) {
        if (c.pointer != 0 && c.pointer != 0x7FFF)
            WriteWords(c.pointer, {c.length});
        WriteWords(VEXA_SR_PFA_PTR_WORD, {c.pointer});
        uint32_t offset = 0;
        EXPECT_EQ(KorGetTlvOffset(handle_, 0x10F, 0, 0, &offset), KOR_EEPROM_IMAGE_BAD) << c.pointer << "+" << c.length;
    }
    // In a buffer: L = 4 holds a one-word TLV, L = 3 cuts it.
    const uint16_t pfa[] = {4, 0x10F, 1, 0xAAAA};
    uint32_t index = 0;
    EXPECT_EQ(KorFindPfaSubmoduleOffsetInBuffer(handle_, 0x10F, pfa, 4, &index), KOR_SUCCESS);
    EXPECT_EQ(index, 3u);
    EXPECT_EQ(KorFindPfaSubmoduleOffsetInBuffer(handle_, 0x10F, pfa, 3, &index), KOR_EEPROM_IMAGE_BAD);
}

TEST_F(VexaNvmAccess, FlashBufferReadsAreCutAtSectorBordersAndAgreeWithWordReads) {
    Open();
    Watch();
    std::vector<uint8_t> buffer(0x1800);
    ASSERT_EQ(KorReadFlashBuffer(handle_, 0x0F00, buffer.data(), (uint32_t)buffer.size()), KOR_SUCCESS);
    const auto reads = Seen(VEXA_AQC_NVM_READ);
    ASSERT_EQ(reads.size(), 3u);
    const uint16_t sizes[] = {0x100, 0x1000, 0x700};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(vexa_desc_get16(&reads[i], 22), sizes[i]);
        EXPECT_EQ(vexa_desc_get8(&reads[i], 19) & VEXA_NVM_LAST_CMD, i == 2 ? 1 : 0) << i;
    }
    for (uint32_t at : {0x0F00u, 0x1000u, 0x1FFEu, 0x26FEu}) {
        uint16_t word = 0;
        ASSERT_EQ(KorReadFlash16(handle_, at, &word), KOR_SUCCESS);
        EXPECT_EQ(word, (uint16_t)(buffer[at - 0xF00] | buffer[at - 0xF00 + 1] << 8)) << at;
    }
    EXPECT_EQ(KorReadFlashBuffer(handle_, context_->Hw.flash.flash_size - 1, buffer.data(), 2), KOR_INVALID_PARAMETER);
}

TEST_F(VexaNvmAccess, ABusyRetryKeepsTheWriteOwnershipTheCallerHolds) {
    Open();
    ASSERT_EQ(KorAcquireFlashOwnership(handle_, KOR_FLASH_ACCESS_WRITE), KOR_SUCCESS);
    uint32_t reads = 0;
    uint32_t busy = 0;
    Watch([&](const vexa_aq_desc& d) -> uint16_t {
        if (d.opcode != VEXA_AQC_NVM_READ)
            return 0;
        if (++reads == 2)
            busy = 10;  // the second piece: one round of the send wrapper
        return busy > 0 ? (--busy, VEXA_AQ_RC_EBUSY) : 0;
    });
    std::vector<uint8_t> buffer(0x2000);
    ASSERT_EQ(KorReadFlashBuffer(handle_, 0, buffer.data(), (uint32_t)buffer.size()), KOR_SUCCESS);
    const auto requests = Seen(0x0008);
    ASSERT_EQ(requests.size(), 1u);  // the retry took ownership back once
    EXPECT_EQ(vexa_desc_get16(&requests[0], 18), VEXA_RES_WRITE);
    EXPECT_EQ(context_->FlashOwnershipHeld, 1);
    EXPECT_EQ(adapter_->FlashInfo.WriteOwnershipHeld, 1);
    EXPECT_EQ(adapter_->FlashInfo.ReadOwnershipHeld, 0);
    EXPECT_EQ(KorReleaseFlashOwnership(handle_), KOR_SUCCESS);
}

TEST_F(VexaNvmAccess, AFirmwareBusyBeyondTheRetriesEndsTheReadAfterFourReacquisitions) {
    Open();
    Watch([](const vexa_aq_desc& d) -> uint16_t { return d.opcode == VEXA_AQC_NVM_READ ? VEXA_AQ_RC_EBUSY : 0; });
    std::vector<uint8_t> buffer(16, 0);
    EXPECT_EQ(KorReadFlashBuffer(handle_, 0, buffer.data(), 16), KOR_AQ_COMMAND_FAILED);
    EXPECT_EQ(Seen(VEXA_AQC_NVM_READ).size(), 5u * 10u);  // five rounds of ten sends
    EXPECT_EQ(buffer[0], 0xFF);                           // unread bytes keep the fill
    EXPECT_EQ(context_->FlashOwnershipHeld, 0);
    EXPECT_EQ(Seen(0x0008).size(), Seen(0x0009).size());
}

TEST_F(VexaNvmAccess, ToolDriverModeReadsTheSameShadowRamAndFlashWords) {
    Open(kUpdateFlags, true);
    uint16_t words[2] = {};
    ASSERT_EQ(KorReadEepromBuffer16(handle_, 0x42, 2, words), KOR_SUCCESS);
    EXPECT_EQ(context_->Hw.flash.nvm.bank_size, (uint32_t)words[1] * 4096u);
    std::vector<uint8_t> buffer(0x1800);
    ASSERT_EQ(KorReadFlashBuffer(handle_, 0x0F00, buffer.data(), (uint32_t)buffer.size()), KOR_SUCCESS);
    uint32_t dword = 0;
    ASSERT_EQ(KorReadFlash32(handle_, 0x1000, &dword), KOR_SUCCESS);
    EXPECT_EQ(dword, vexa_le32(&buffer[0x100]));
    EXPECT_EQ(context_->FlashOwnershipHeld, 0);
}

// The combo-image lookup stands in for the image library: the whole image is the module.
KOR_STATUS WholeImageIsTheModule(KOR_ADAPTER_HANDLE, KOR_FLASH_MODULE_ID, uint8_t* image, uint32_t size,
                                 uint8_t** module, uint32_t* moduleSize) {
    *module = image;
    *moduleSize = size;
    return KOR_SUCCESS;
}

TEST_F(VexaNvmAccess, NetlistVersionReadsOnlyInsideTheModule) {
    Open();
    adapter_->Operations.GetModuleFromComboImage = WholeImageIsTheModule;
    // n = 1: the identification block at word 8, the extra version word at 2n + 53 = 55.
    std::vector<uint8_t> module(2 * 56, 0);
    auto put = [&module](uint32_t word, uint16_t v) {
        module[2 * word] = (uint8_t)v;
        module[2 * word + 1] = (uint8_t)(v >> 8);
    };
    put(3, 1);
    put(8 + 2, 0x0004);
    put(8 + 3, 0x0001);
    put(8 + 7, 0x0010);
    put(55, 0x00AB);
    char text[KOR_VEXA_NVM_VERSION_TEXT_SIZE] = {};
    ASSERT_EQ(KorGetNetlistVersion(handle_, module.data(), (uint32_t)module.size(), text), KOR_SUCCESS);
    EXPECT_STREQ(text, "10004.0.10-0.0.AB.0");
    // One byte short of the last word read.
    EXPECT_EQ(KorGetNetlistVersion(handle_, module.data(), (uint32_t)module.size() - 1, text), KOR_FLASH_INDEX_BAD);
    put(3, 0x3FF);  // an n that points far past the module
    EXPECT_EQ(KorGetNetlistVersion(handle_, module.data(), (uint32_t)module.size(), text), KOR_FLASH_INDEX_BAD);
}

TEST_F(VexaNvmAccess, PageReadNeedsRoomForTheWholeFlash) {
    Open();
    uint32_t length = context_->Hw.flash.flash_size - 1;
    std::vector<uint8_t> one(1);
    EXPECT_EQ(KorReadFlashImage(handle_, one.data(), &length), KOR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(length, context_->Hw.flash.flash_size);
}

TEST_F(VexaNvmAccess, AnImageThatIsNotAWholeNumberOfChunksIsSentInsideItsBounds) {
    Open();
    const uint32_t words = 2048 + 100;
    // Exactly the image's words in their own allocation: a read past it is caught by the
    // address sanitiser of the test build.
    std::unique_ptr<uint16_t[]> image(new uint16_t[words]);
    std::vector<uint16_t> current(words);
    ASSERT_EQ(KorReadEepromBuffer16(handle_, 0, words, current.data()), KOR_SUCCESS);
    for (uint32_t i = 0; i < words; ++i)
        image[i] = current[i];
    image[2048 + 50] = 0x5A5A;
    Watch();
    ASSERT_EQ(KorWriteSharedShadowRamImage(handle_, image.get(), words, 1, 0, nullptr), KOR_SUCCESS);
    const auto updates = Seen(VEXA_AQC_NVM_UPDATE);
    ASSERT_GE(updates.size(), 2u);
    EXPECT_EQ(vexa_desc_get16(&updates[0], 22), 4096);
    EXPECT_EQ(vexa_desc_get16(&updates[1], 16), 4096);
    EXPECT_EQ(vexa_desc_get16(&updates[1], 22), 200);
    uint16_t word = 0;
    ASSERT_EQ(KorReadEeprom16(handle_, 2048 + 50, &word), KOR_SUCCESS);
    EXPECT_EQ(word, 0x5A5A);
    EXPECT_FALSE(Seen(VEXA_AQC_NVM_CHECKSUM).empty());
}

TEST_F(VexaNvmAccess, APartialImageWriteStillUpdatesTheChecksum) {
    Open();
    const uint32_t words = 4096;
    std::vector<uint16_t> image(words);
    ASSERT_EQ(KorReadEepromBuffer16(handle_, 0, words, image.data()), KOR_SUCCESS);
    uint32_t updates = 0;
    // The first chunk is written, everything after it is refused.
    Watch([&updates](const vexa_aq_desc& d) -> uint16_t {
        return d.opcode == VEXA_AQC_NVM_UPDATE && ++updates > 1 ? 14 : 0;
    });
    EXPECT_EQ(KorWriteSharedShadowRamImage(handle_, image.data(), words, 1, 0, nullptr), KOR_EEPROM_WRITE_FAILURE);
    const auto checksum = Seen(VEXA_AQC_NVM_CHECKSUM);
    ASSERT_EQ(checksum.size(), 1u);
    EXPECT_EQ(vexa_desc_get8(&checksum[0], 16), VEXA_CHECKSUM_RECALC);
    EXPECT_EQ(context_->FlashOwnershipHeld, 0);
    EXPECT_EQ(context_->ToolsQRefCount, 0);
}

TEST_F(VexaNvmAccess, ReadOnlyWordsAndRecoveryModeRefuseWrites) {
    Open();
    Watch([](const vexa_aq_desc& d) -> uint16_t {
        return d.opcode == VEXA_AQC_NVM_UPDATE && vexa_desc_get16(&d, 16) == 2 * 0x30 ? 1 : 0;
    });
    EXPECT_EQ(KorWriteEeprom16(handle_, 0x30, 1), KOR_RO_WORD_WRITE_FAILED);
    (*spy_)->answers[VEXA_REG_FW_MODE] = 0x0B << 16;  // recovery mode
    const size_t before = seen_.size();
    EXPECT_EQ(KorWriteEeprom16(handle_, 0x31, 1), KOR_EEPROM_WRITE_FAILURE);
    EXPECT_EQ(seen_.size(), before);
}

}  // namespace
