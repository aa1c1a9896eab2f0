// The EEPROM test of tqa to TQF_a on simulated functions: it passes on every generation and
// leaves the EEPROM word for word as it was in the model's store; it fails on a spoiled
// checksum, an unconfigured word 0 and a write the EEPROM loses; a put-back that fails is a
// failure and the kept word goes back later; and after a power cut between the write and the
// put-back the word is recovered from the kept copy.
#include <gtest/gtest.h>

#include <vector>

#include "brun_diagnostics.h"
#include "diag/parvox_diag_eeprom.h"
#include "kor_kept_nvm_words.h"
#include "model/parvox/parvox_model.h"
#include "test_parvox_diag_node_fixture.h"

namespace {

using namespace parvoxitest;

constexpr uint32_t kEepWord = BRUN_PARVOX_EEPROM_WRITE_TEST_WORD;

// The generations of the test. On a shadow RAM the write test runs: one word written with its
// checksum takes `programs` EEPROM programs (the word, the checksum word and, where the
// firmware owns the NVM, the commit, which the parts answer without a status the host reads).
struct EepGeneration {
    const char* name;
    uint16_t deviceId;
    bool shadowRam;
    uint32_t programs;
    bool commitUnseen;
};
const EepGeneration kEepGenerations[] = {
    {"tqa", kTqa, false, 0, false}, {"tqb", kTqb, false, 0, false},   {"Tqd", 0x1528, true, 2, false},
    {"Tqe", kTqe, true, 3, true},   {"TQF_x", 0x15AB, true, 3, true}, {"TQF_a", 0x15C2, true, 3, true},
};
using EepNodeSlot = KOR_STATUS (*)(BRUN_ADAPTER_NODE*);

class ParvoxDiagEeprom : public ParvoxDiagNode {
protected:
    hostsim::parvox::ParvoxModel& Model() {
        auto* model = dynamic_cast<hostsim::parvox::ParvoxModel*>(&Function().model());
        EXPECT_NE(model, nullptr);
        return *model;
    }
    // The EEPROM (the shadow RAM on Tqd and later) as the model stores it.
    std::vector<uint16_t> StoredWords() {
        hostsim::parvox::EepromStore& store = Model().eeprom();
        std::vector<uint16_t> words(store.words());
        for (uint32_t i = 0; i < words.size(); i++) {
            words[i] = store.word(i);
        }
        return words;
    }
    // The node again on the same host (after a power cycle).
    void Reopen() {
        BrunFreeAdapterList(&list_);
        ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list_), KOR_SUCCESS);
        node_ = BrunGetNthAdapter(list_, 0);
        ASSERT_NE(node_, nullptr);
        ASSERT_EQ(BrunInitializeAdapter(kNvmFlags, node_), KOR_SUCCESS);
    }
    void TearDown() override {
        // A test that stopped half way leaves no kept word to the next one.
        if (node_ != nullptr) {
            KorForgetNvmWord(node_->AdapterHandle, kEepWord);
        }
        ParvoxDiagNode::TearDown();
    }
    uint32_t KeptWords() { return KorListKeptNvmWords(node_->AdapterHandle, nullptr, 0); }
    // Puts back what a failed run kept and checks the EEPROM is as it was.
    void PutBackAndCompare(const std::vector<uint16_t>& before) {
        uint32_t restored = 0;
        EXPECT_EQ(_BrunParvoxPutBackKeptEepromWords(node_, &restored), KOR_SUCCESS);
        EXPECT_EQ(restored, 1u);
        EXPECT_EQ(KeptWords(), 0u);
        EXPECT_EQ(StoredWords(), before);
    }
    // The installed slot 36 without the engine's adapter reset around it.
    KOR_STATUS RunSlot() { return reinterpret_cast<EepNodeSlot>(node_->Diagnostics.BrunFuncTestEeprom)(node_); }
    uint16_t Word(uint32_t word) {
        uint16_t value = 0;
        EXPECT_EQ(KorReadEeprom16(node_->AdapterHandle, word, &value), KOR_SUCCESS);
        return value;
    }
};

// The engine's EEPROM entry point runs the family's test on every generation: it passes and
// the EEPROM is word for word as before, with nothing kept to put back. Only on a shadow RAM
// does the write test run: there a lost next EEPROM program (the pattern's) fails the test and
// the put-back still leaves the EEPROM as it was; a serial EEPROM takes no write, the knob
// stays unfired and the test passes.
TEST_F(ParvoxDiagEeprom, PassesOnEveryGenerationAndLeavesTheEepromAsItWas) {
    for (const EepGeneration& g : kEepGenerations) {
        SCOPED_TRACE(g.name);
        ASSERT_NO_FATAL_FAILURE(BringNode(g.deviceId, nlohmann::json::object(), 0));
        ASSERT_NE(node_->Diagnostics.BrunFuncTestEeprom, nullptr);
        const std::vector<uint16_t> before = StoredWords();
        EXPECT_EQ(BrunTestEeprom(node_), KOR_SUCCESS);
        EXPECT_EQ(StoredWords(), before);
        EXPECT_EQ(KeptWords(), 0u);
        // A program lost now shows whether the test writes at all.
        SetFault("eeprom_write_fail_at", 1);
        EXPECT_EQ(RunSlot(), g.shadowRam ? BRUN_STATUS_EEPROM_TEST_FAILED : KOR_SUCCESS);
        EXPECT_EQ(Function().fault("eeprom_write_fail_at"), g.shadowRam ? 0 : 1) << "the knob fires on a write";
        EXPECT_EQ(StoredWords(), before);
        EXPECT_EQ(KeptWords(), 0u);
        Drop();
    }
}

// Each check fails the test with its own status on every generation when the EEPROM breaks
// what it checks.
TEST_F(ParvoxDiagEeprom, FailsOnWhatItChecks) {
    enum class Spoil { Checksum, UnconfiguredWord0 };
    const struct {
        const char* what;
        Spoil spoil;
        KOR_STATUS status;
    } spoils[] = {
        {"a word changed without its checksum", Spoil::Checksum, BRUN_STATUS_EEPROM_TEST_FAILED},
        // Bits 7:6 of word 0 are 10, the checksum made right: unconfigured, not failed.
        {"word 0 without the configured mark", Spoil::UnconfiguredWord0, BRUN_STATUS_EEPROM_UNCONFIGURED},
    };
    for (const EepGeneration& g : kEepGenerations) {
        SCOPED_TRACE(g.name);
        ASSERT_NO_FATAL_FAILURE(BringNode(g.deviceId, nlohmann::json::object(), 0));
        const KOR_ADAPTER_HANDLE handle = node_->AdapterHandle;
        const std::vector<uint16_t> sound = StoredWords();
        for (const auto& s : spoils) {
            SCOPED_TRACE(s.what);
            const uint32_t word = s.spoil == Spoil::Checksum ? kEepWord : 0;
            if (s.spoil == Spoil::Checksum) {
                ASSERT_EQ(KorWriteEeprom16(handle, word, (uint16_t)(sound[word] ^ 1)), KOR_SUCCESS);
            } else {
                ASSERT_EQ(KorWriteEeprom16(handle, word, (uint16_t)((sound[word] & ~0xC0) | 0x80)), KOR_SUCCESS);
                ASSERT_EQ(KorUpdateEepromChecksum(handle), KOR_SUCCESS);
            }
            const std::vector<uint16_t> spoiled = StoredWords();
            EXPECT_EQ(RunSlot(), s.status);
            EXPECT_EQ(StoredWords(), spoiled) << "a failed check writes nothing";
            // Sound again for the next row.
            ASSERT_EQ(KorWriteEeprom16(handle, word, sound[word]), KOR_SUCCESS);
            ASSERT_EQ(KorUpdateEepromChecksum(handle), KOR_SUCCESS);
            EXPECT_EQ(RunSlot(), KOR_SUCCESS);
        }
        Drop();
    }
}

// A program the EEPROM loses at any step of the write test (the pattern, its checksum, the
// put-back or its checksum) fails the test; a lost commit the firmware does not report goes
// unseen, and the shadow RAM holds the words all the same. When the lost step is the
// put-back's, the word stays kept, and it goes back once the EEPROM takes writes again: the
// EEPROM is then word for word as before.
TEST_F(ParvoxDiagEeprom, ALostWriteAtAnyStepFailsAndAFailedPutBackIsKeptAndPutBackLater) {
    for (const EepGeneration& g : kEepGenerations) {
        if (!g.shadowRam) {
            continue;
        }
        SCOPED_TRACE(g.name);
        ASSERT_NO_FATAL_FAILURE(BringNode(g.deviceId, nlohmann::json::object(), 0));
        const std::vector<uint16_t> before = StoredWords();
        // Two writes (the pattern, then the put-back), and one step past them.
        for (uint32_t step = 1; step <= 2 * g.programs + 1; step++) {
            SCOPED_TRACE(step);
            const uint32_t write = (step - 1) / g.programs;  // 0 the pattern, 1 the put-back, 2 none
            const bool unseen = g.commitUnseen && (step - 1) % g.programs == g.programs - 1;
            SetFault("eeprom_write_fail_at", step);
            const KOR_STATUS result = _BrunParvoxTestEepromWrite(node_);
            EXPECT_EQ(Function().fault("eeprom_write_fail_at"), write < 2 ? 0 : (int64_t)(step - 2 * g.programs));
            SetFault("eeprom_write_fail_at", 0);
            EXPECT_EQ(result, write == 2 || unseen ? KOR_SUCCESS : BRUN_STATUS_EEPROM_TEST_FAILED);
            const bool putBackFailed = write == 1 && !unseen;
            EXPECT_EQ(KeptWords(), putBackFailed ? 1u : 0u);
            if (putBackFailed && KeptWords() == 1) {
                PutBackAndCompare(before);
            }
            EXPECT_EQ(StoredWords(), before);
        }
        Drop();
    }
}

// A word an earlier run could not put back is put back by the next run before it writes;
// while it cannot be put back, the test fails without writing the pattern.
TEST_F(ParvoxDiagEeprom, TheNextRunPutsBackWhatAnEarlierRunKept) {
    ASSERT_NO_FATAL_FAILURE(BringNode(kTqe, nlohmann::json::object(), 0));
    const KOR_ADAPTER_HANDLE handle = node_->AdapterHandle;
    const std::vector<uint16_t> before = StoredWords();
    // As an interrupted run leaves it: the pattern written, the old value kept.
    ASSERT_TRUE(KorKeepNvmWord(handle, kEepWord, before[kEepWord]));
    ASSERT_EQ(KorWriteEeprom16(handle, kEepWord, 0xDEAD), KOR_SUCCESS);
    ASSERT_EQ(KorUpdateEepromChecksum(handle), KOR_SUCCESS);
    SetFault("eeprom_write_fail_at", 1);
    EXPECT_EQ(BrunTestEeprom(node_), BRUN_STATUS_EEPROM_TEST_FAILED);
    EXPECT_EQ(KeptWords(), 1u);
    EXPECT_EQ(Word(kEepWord), 0xDEAD);
    EXPECT_EQ(BrunTestEeprom(node_), KOR_SUCCESS) << "the kept word goes back first";
    EXPECT_EQ(KeptWords(), 0u);
    EXPECT_EQ(StoredWords(), before);
}

// The record keeps a word's first value however often it is kept again, and keeps each
// adapter's words apart; when another adapter's words take every record, the write test
// writes nothing and fails.
TEST_F(ParvoxDiagEeprom, NothingIsWrittenWithoutAKeptCopy) {
    nlohmann::json first = ParvoxFunction(kTqe, 0x41, 0);
    nlohmann::json second = ParvoxFunction(kTqe, 0x41, 1);
    ASSERT_NO_FATAL_FAILURE(Start({first, second}, true));
    ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list_), KOR_SUCCESS);
    node_ = BrunGetNthAdapter(list_, 0);
    BRUN_ADAPTER_NODE* other = BrunGetNthAdapter(list_, 1);
    ASSERT_NE(node_, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(BrunInitializeAdapter(kNvmFlags, node_), KOR_SUCCESS);
    ASSERT_EQ(BrunInitializeAdapter(kNvmFlags, other), KOR_SUCCESS);
    const KOR_ADAPTER_HANDLE handle = other->AdapterHandle;
    ASSERT_TRUE(KorKeepNvmWord(handle, kEepWord, 0x1111));
    EXPECT_TRUE(KorKeepNvmWord(handle, kEepWord, 0x2222));
    uint16_t kept = 0;
    EXPECT_TRUE(KorGetKeptNvmWord(handle, kEepWord, &kept));
    EXPECT_EQ(kept, 0x1111) << "the value from before the first change";
    EXPECT_FALSE(KorGetKeptNvmWord(node_->AdapterHandle, kEepWord, &kept)) << "another adapter's word";
    KorForgetNvmWord(handle, kEepWord);
    EXPECT_FALSE(KorGetKeptNvmWord(handle, kEepWord, &kept));
    // Every record taken by the other adapter's words.
    uint32_t word = 0x100;
    while (KorKeepNvmWord(handle, word, 0)) {
        word++;
    }
    EXPECT_EQ(word - 0x100, KOR_KEPT_NVM_WORD_RECORDS);
    EXPECT_EQ(KorListKeptNvmWords(handle, nullptr, 0), KOR_KEPT_NVM_WORD_RECORDS);
    EXPECT_EQ(KeptWords(), 0u);
    const std::vector<uint16_t> before = StoredWords();
    EXPECT_EQ(_BrunParvoxTestEepromWrite(node_), BRUN_STATUS_EEPROM_TEST_FAILED);
    EXPECT_EQ(StoredWords(), before) << "nothing written";
    for (uint32_t w = 0x100; w < word; w++) {
        KorForgetNvmWord(handle, w);
    }
    EXPECT_EQ(KorListKeptNvmWords(handle, nullptr, 0), 0u);
    EXPECT_EQ(_BrunParvoxTestEepromWrite(node_), KOR_SUCCESS) << "a record is free again";
    EXPECT_EQ(StoredWords(), before);
}

// A power cut at an EEPROM or flash step of the write test fails it; after the power comes
// back the kept copy puts the word back and the EEPROM is word for word as before. Some cut
// falls between the write and the put-back: the EEPROM came back with the pattern in the word.
TEST_F(ParvoxDiagEeprom, APowerCutBetweenWriteAndPutBackLeavesTheWordRecoverable) {
    for (const EepGeneration& g : kEepGenerations) {
        if (!g.shadowRam) {
            continue;
        }
        SCOPED_TRACE(g.name);
        ASSERT_NO_FATAL_FAILURE(BringNode(g.deviceId, nlohmann::json::object(), 0));
        const std::vector<uint16_t> before = StoredWords();
        bool cutBetween = false;
        bool sweptPast = false;
        // Each of the first steps (the words and checksums of Tqe and TQF), then every fifth:
        // a Tqd commit takes a flash step a page, some forty over the test.
        for (int64_t step = 1; step <= 96 && !sweptPast; step += step < 4 ? 1 : 5) {
            SCOPED_TRACE(step);
            SetFault("power_loss_after", step);
            const KOR_STATUS result = RunSlot();
            const bool cut = Model().powerLost();
            SetFault("power_loss_after", 0);
            if (!cut) {
                EXPECT_EQ(result, KOR_SUCCESS) << "no cut fell inside the test";
                EXPECT_EQ(StoredWords(), before);
                sweptPast = true;
                continue;
            }
            EXPECT_EQ(result, BRUN_STATUS_EEPROM_TEST_FAILED);
            Model().powerCycle();
            ASSERT_NO_FATAL_FAILURE(Reopen());
            cutBetween |= Word(kEepWord) == 0xDEAD;
            EXPECT_EQ(KeptWords(), 1u);
            PutBackAndCompare(before);
        }
        EXPECT_TRUE(sweptPast) << "the sweep reached past the test's steps";
        EXPECT_TRUE(cutBetween) << "some cut left the pattern in the word";
        Drop();
    }
}

}  // namespace
