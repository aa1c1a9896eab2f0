// The shadow-RAM operations where the firmware says no, on a simulated 100-gigabit function in
// virtual time: the commit that falls back to rewriting the port-address TLV's word when the
// write-activate command fails, the checksum statuses, word writes refused with a code other
// than "not permitted", the version words read from the flash in recovery mode, the sanitize
// operation's answers and the opt-in question by MAC type and firmware version. A spy on the
// mailbox sees every command, may give a command another return code and may rewrite a dword
// of its answer.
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
#include "shared/vexa_registers.h"
#include "test_vexa_bringup_fixture.h"
#include "test_vexa_register_spy.h"

namespace {

using namespace vexatest;

constexpr uint32_t kAnswerDword = VEXA_CSR_DESC + 16;   // bytes 16-19 of the answer
constexpr uint32_t kVersionDword = VEXA_CSR_DESC + 24;  // bytes 24-27: branch, major, minor, patch
constexpr uint16_t kPortAddressTlv = 0x10F;
constexpr uint16_t kRcNoSpace = 14;

// Where a command went: the flash itself (a raw or module read) or the shadow RAM.
bool ReadsTheFlash(const vexa_aq_desc& d) {
    return (vexa_desc_get8(&d, 19) & VEXA_NVM_FLASH_ONLY) != 0 || vexa_desc_get16(&d, 20) != 0;
}

class VexaShadowRamErrors : public VexaHost {
protected:
    void Open(uint16_t deviceId = 0x1592) {
        StartHost({VexaFunction(0xAE, 0, deviceId)});
        ASSERT_EQ(KorInitializeAdapter(Location(0xAE, 0), nullptr, &handle_, kUpdateFlags), KOR_SUCCESS);
        context_ = _KorVexaGetContext(handle_);
        ASSERT_NE(context_, nullptr);
        ASSERT_EQ(context_->Hw.tools_q_in_csr, 1);
        adapter_ = _KorGetAdapterFromHandle(handle_);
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
    // Watches the mailbox. `answer` may give a command another return code (0 keeps the
    // firmware's); `patch` may rewrite one dword of the answer (it gets the command, the
    // dword's register and its value, and answers whether it changed it).
    using Patch = std::function<bool(const vexa_aq_desc&, uint32_t, uint32_t&)>;
    void Watch(std::function<uint16_t(const vexa_aq_desc&)> answer = nullptr, Patch patch = nullptr) {
        spy_.reset();  // the slots it took over come back before the next spy takes them
        spy_ = std::make_unique<ScopedSpy>(handle_);
        answer_ = std::move(answer);
        patch_ = std::move(patch);
        seen_.clear();
        (*spy_)->beforeWrite = [this](uint32_t offset, uint32_t value) {
            if (offset >= VEXA_CSR_DESC && offset < VEXA_CSR_DESC + 32) {
                vexa_desc_put32(&pending_, offset - VEXA_CSR_DESC, value);
            }
            if (offset == VEXA_CSR_CTRL && (value & VEXA_CSR_CTRL_PENDING) != 0) {
                for (uint32_t dword = 0; dword < 32; dword += 4)
                    (*spy_)->answers.erase(VEXA_CSR_DESC + dword);
            }
        };
        (*spy_)->afterWrite = [this](uint32_t offset, uint32_t value) {
            if (offset != VEXA_CSR_CTRL || (value & VEXA_CSR_CTRL_PENDING) == 0) {
                return;
            }
            seen_.push_back(pending_);
            const uint16_t rc = answer_ ? answer_(pending_) : 0;
            if (rc != 0) {
                uint32_t word = 0;
                (*spy_)->read(handle_, VEXA_CSR_DESC + 4, &word);
                (*spy_)->answers[VEXA_CSR_DESC + 4] = (word & 0xFFFF) | (uint32_t)rc << 16;
            }
            if (patch_) {
                for (uint32_t reg : {kAnswerDword, kVersionDword}) {
                    uint32_t word = 0;
                    (*spy_)->read(handle_, reg, &word);
                    if (patch_(pending_, reg, word))
                        (*spy_)->answers[reg] = word;
                }
            }
        };
    }
    std::vector<vexa_aq_desc> Seen(uint16_t opcode) const {
        std::vector<vexa_aq_desc> picked;
        for (const auto& d : seen_) {
            if (d.opcode == opcode)
                picked.push_back(d);
        }
        return picked;
    }
    void Recovery(bool on) {
        if (on) {
            (*spy_)->answers[VEXA_REG_FW_MODE] = 0x0B << 16;
        } else {
            (*spy_)->answers.erase(VEXA_REG_FW_MODE);
        }
    }
    void ExpectNothingHeld() {
        EXPECT_EQ(context_->FlashOwnershipHeld, 0);
        EXPECT_EQ(Seen(0x0008).size(), Seen(0x0009).size()) << "every NVM resource taken was given back";
    }

    KOR_ADAPTER_HANDLE handle_ = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context_ = nullptr;
    KorAdapter* adapter_ = nullptr;
    std::unique_ptr<ScopedSpy> spy_;
    std::function<uint16_t(const vexa_aq_desc&)> answer_;
    Patch patch_;
    vexa_aq_desc pending_ = {};
    std::vector<vexa_aq_desc> seen_;
};

// The commit after a checksum update: write-activate first; when it fails, the word of the
// port-address TLV is read from the flash and written back with the last-command flag, which
// makes the firmware commit. A failing rewrite, or no such TLV, fails the commit.
TEST_F(VexaShadowRamErrors, CommitFallsBackToRewritingThePortAddressWord) {
    Open();
    uint32_t tlv = 0;
    ASSERT_EQ(KorGetTlvOffset(handle_, kPortAddressTlv, 0, 0, &tlv), KOR_SUCCESS);
    struct Case {
        const char* what;
        bool activationFails;
        bool rewriteFails;
        bool noPfa;
        KOR_STATUS result;
    } cases[] = {
        {"activation commits", false, false, false, KOR_SUCCESS},
        {"activation refused, the rewrite commits", true, false, false, KOR_SUCCESS},
        {"activation refused, the rewrite fails", true, true, false, KOR_AQ_COMMAND_FAILED},
        {"activation refused, no PFA to find the word in", true, false, true, KOR_EEPROM_IMAGE_BAD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint16_t pfaPointer = 0;
        ASSERT_EQ(KorReadEeprom16(handle_, VEXA_SR_PFA_PTR_WORD, &pfaPointer), KOR_SUCCESS);
        if (c.noPfa) {
            ASSERT_EQ(KorWriteEeprom16(handle_, VEXA_SR_PFA_PTR_WORD, 0), KOR_SUCCESS);
        }
        Watch([&c](const vexa_aq_desc& d) -> uint16_t {
            if (d.opcode == VEXA_AQC_NVM_ACTIVATE && c.activationFails)
                return kRcNoSpace;
            if (d.opcode == VEXA_AQC_NVM_UPDATE && c.rewriteFails)
                return kRcNoSpace;
            return 0;
        });
        EXPECT_EQ(KorUpdateEepromChecksum(handle_), c.result);
        const auto activations = Seen(VEXA_AQC_NVM_ACTIVATE);
        ASSERT_EQ(activations.size(), 1u);
        EXPECT_EQ((uint16_t)(vexa_desc_get8(&activations[0], 18) << 8 | vexa_desc_get8(&activations[0], 19)), 0x100)
            << "the commit request alone";
        const auto updates = Seen(VEXA_AQC_NVM_UPDATE);
        if (c.activationFails && !c.noPfa) {
            ASSERT_EQ(updates.size(), 1u);
            const vexa_aq_desc& u = updates[0];
            EXPECT_EQ(vexa_desc_get16(&u, 20), 0u) << "the flat NVM";
            EXPECT_EQ((uint32_t)vexa_desc_get16(&u, 16) | (uint32_t)vexa_desc_get8(&u, 18) << 16, 2 * tlv);
            EXPECT_EQ(vexa_desc_get16(&u, 22), 2u);
            EXPECT_NE(vexa_desc_get8(&u, 19) & VEXA_NVM_LAST_CMD, 0);
        } else {
            EXPECT_TRUE(updates.empty());
        }
        ExpectNothingHeld();
        spy_.reset();
        if (c.noPfa) {
            ASSERT_EQ(KorWriteEeprom16(handle_, VEXA_SR_PFA_PTR_WORD, pfaPointer), KOR_SUCCESS);
        }
    }
}

// The checksum verify: a firmware whose answer is not the checksum target says the checksum is
// wrong; a failed command is an admin failure. The update: a failed recalculation is an admin
// failure and nothing is committed.
TEST_F(VexaShadowRamErrors, ChecksumStatuses) {
    Open();
    struct Case {
        const char* what;
        uint16_t rc;       // return code of the checksum command
        bool wrongAnswer;  // the verify answers another value than the target
        KOR_STATUS verify;
        KOR_STATUS update;
    } cases[] = {
        {"a good checksum", 0, false, KOR_SUCCESS, KOR_SUCCESS},
        {"a wrong checksum", 0, true, KOR_FW_CHECKSUM_VALIDATION_FAILED, KOR_SUCCESS},
        {"the command fails", kRcNoSpace, false, KOR_AQ_COMMAND_FAILED, KOR_AQ_COMMAND_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Watch([&c](const vexa_aq_desc& d) -> uint16_t { return d.opcode == VEXA_AQC_NVM_CHECKSUM ? c.rc : 0; },
              [&c](const vexa_aq_desc& d, uint32_t reg, uint32_t& word) {
                  if (!c.wrongAnswer || d.opcode != VEXA_AQC_NVM_CHECKSUM || reg != kAnswerDword)
                      return false;
                  word = (word & 0xFFFF) | (uint32_t)0x1234 << 16;
                  return true;
              });
        EXPECT_EQ(KorValidateEepromChecksum(handle_), c.verify);
        EXPECT_EQ(KorUpdateEepromChecksum(handle_), c.update);
        EXPECT_EQ(Seen(VEXA_AQC_NVM_ACTIVATE).size(), c.update == KOR_SUCCESS ? 1u : 0u)
            << "committed only after a good recalculation";
        ExpectNothingHeld();
    }
}

// A word the firmware refuses with "not permitted" is a read-only word; any other refusal is a
// write failure, and no completion is waited for. Either way ownership goes back.
TEST_F(VexaShadowRamErrors, RefusedWordWritesByTheirCode) {
    Open();
    const struct {
        uint16_t rc;
        KOR_STATUS status;
    } cases[] = {{1, KOR_RO_WORD_WRITE_FAILED},
                 {2, KOR_EEPROM_WRITE_FAILURE},
                 {kRcNoSpace, KOR_EEPROM_WRITE_FAILURE},
                 {5, KOR_EEPROM_WRITE_FAILURE}};
    uint16_t before = 0;
    ASSERT_EQ(KorReadEeprom16(handle_, 0x31, &before), KOR_SUCCESS);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rc);
        Watch([&c](const vexa_aq_desc& d) -> uint16_t { return d.opcode == VEXA_AQC_NVM_UPDATE ? c.rc : 0; });
        EXPECT_EQ(KorWriteEeprom16(handle_, 0x31, (uint16_t)(before ^ 0xFFFF)), c.status);
        ExpectNothingHeld();
    }
}

// In recovery mode the ETrack id comes from the NVM module of the active bank and the NVM
// version words from the flash of the valid bank; otherwise both come from the shadow RAM.
// Failing only one kind of read shows which one each mode uses, and which status it gives.
TEST_F(VexaShadowRamErrors, VersionWordsComeFromTheFlashInRecoveryMode) {
    Open();
    uint32_t etrack = 0;
    ASSERT_EQ(KorReadETrackId(handle_, &etrack), KOR_SUCCESS);
    char version[KOR_VEXA_NVM_VERSION_TEXT_SIZE] = {};
    ASSERT_EQ(KorGetNvmVersion(handle_, version), KOR_SUCCESS);
    ASSERT_NE(version[0], '\0');
    enum Fail { kNone, kShadowRam, kFlash };
    struct Case {
        const char* what;
        bool recovery;
        Fail fail;
        KOR_STATUS etrack;
        bool versionRead;
    } cases[] = {
        {"normal", false, kNone, KOR_SUCCESS, true},
        {"normal, shadow RAM reads fail", false, kShadowRam, KOR_EEPROM_READ_FAILED, false},
        {"normal, flash reads fail", false, kFlash, KOR_SUCCESS, true},
        {"recovery", true, kNone, KOR_SUCCESS, true},
        {"recovery, shadow RAM reads fail", true, kShadowRam, KOR_SUCCESS, true},
        {"recovery, flash reads fail", true, kFlash, KOR_FLASH_READ_FAILED, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Watch([&c](const vexa_aq_desc& d) -> uint16_t {
            if (d.opcode != VEXA_AQC_NVM_READ || c.fail == kNone)
                return 0;
            return ReadsTheFlash(d) == (c.fail == kFlash) ? kRcNoSpace : 0;
        });
        Recovery(c.recovery);
        uint32_t value = 0;
        EXPECT_EQ(KorReadETrackId(handle_, &value), c.etrack);
        if (c.etrack == KOR_SUCCESS) {
            EXPECT_EQ(value, etrack);
        }
        char text[KOR_VEXA_NVM_VERSION_TEXT_SIZE] = {};
        const KOR_STATUS read = KorGetNvmVersion(handle_, text);
        if (c.versionRead) {
            ASSERT_EQ(read, KOR_SUCCESS);
            EXPECT_STREQ(text, version);
        } else {
            EXPECT_NE(read, KOR_SUCCESS);
        }
        ExpectNothingHeld();
    }
}

// Sanitize: a finished operation succeeds; an operation the firmware reports unfinished or
// failed, and a failed command, are admin failures.
TEST_F(VexaShadowRamErrors, SanitizeAnswers) {
    Open();
    struct Case {
        const char* what;
        uint16_t rc;
        int status;  // the answer's status byte, or -1 to keep the firmware's
        KOR_STATUS result;
    } cases[] = {
        {"done and verified", 0, -1, KOR_SUCCESS},
        {"not finished", 0, 0x00, KOR_AQ_COMMAND_FAILED},
        {"finished with a failure", 0, 0x01, KOR_AQ_COMMAND_FAILED},
        {"the command fails", kRcNoSpace, -1, KOR_AQ_COMMAND_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Watch([&c](const vexa_aq_desc& d) -> uint16_t { return d.opcode == VEXA_AQC_NVM_SANITIZE ? c.rc : 0; },
              [&c](const vexa_aq_desc& d, uint32_t reg, uint32_t& word) {
                  if (c.status < 0 || d.opcode != VEXA_AQC_NVM_SANITIZE || reg != kAnswerDword)
                      return false;
                  word = (word & ~0xFF00u) | (uint32_t)c.status << 8;
                  return true;
              });
        EXPECT_EQ(KorSanitizeOperate(handle_, 0), c.result);
        EXPECT_EQ(Seen(VEXA_AQC_NVM_SANITIZE).size(), 1u);
        EXPECT_EQ(context_->ToolsQRefCount, 0);
    }
}

// The opt-in is offered on the MAC types that always have it, and elsewhere from firmware 2.1
// on; a firmware whose version cannot be read offers none.
TEST_F(VexaShadowRamErrors, OptInByMacTypeAndFirmwareVersion) {
    struct Case {
        const char* what;
        uint16_t deviceId;
        int major, minor;  // the version the firmware reports (-1: its own)
        bool versionFails;
        bool offered;
    } cases[] = {
        {"firmware 4.40", 0x1592, -1, -1, false, true},
        {"firmware 2.0", 0x1592, 2, 0, false, false},
        {"firmware 2.1", 0x1592, 2, 1, false, true},
        {"firmware 1.9", 0x1592, 1, 9, false, false},
        {"firmware 3.0", 0x1592, 3, 0, false, true},
        {"no version", 0x1592, -1, -1, true, false},
        {"the MAC type that always offers it, firmware 1.0", 0x12D3, 1, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Open(c.deviceId));
        Watch([&c](const vexa_aq_desc& d) -> uint16_t { return d.opcode == 0x0001 && c.versionFails ? 5 : 0; },
              [&c](const vexa_aq_desc& d, uint32_t reg, uint32_t& word) {
                  if (c.major < 0 || d.opcode != 0x0001 || reg != kVersionDword)
                      return false;
                  word = (word & 0xFF0000FFu) | (uint32_t)c.major << 8 | (uint32_t)c.minor << 16;
                  return true;
              });
        EXPECT_EQ(KorIsOptInSupported(handle_), c.offered);
        spy_.reset();
        TearDown();
        handle_ = nullptr;
        SetUp();
    }
}

}  // namespace
