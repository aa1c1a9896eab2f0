// The gigabit NVM tests on simulated functions: the EEPROM test on every generation it is
// installed for and under the faults it checks, the chipset-hub write test, the shadow-RAM test
// of the flash parts, and the words a test changed being put back, also after a power cut
// between the change and its put-back. Every test that writes leaves the NVM as it was, byte
// for byte in the model's store.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "brun_diagnostics.h"
#include "diag/tremix_diag.h"
#include "diag/tremix_diag_nvm.h"
#include "model/vosk/vosk_model.h"
#include "test_tremix_fixture.h"

namespace {

using namespace tremixtest;

constexpr uint16_t kNvmGqai = 0x1521;
constexpr uint16_t kNvmGqab = 0x1533;
constexpr uint16_t kNvmGqag = 0x15F2;
constexpr uint16_t kNvmGqac = 0x1532;
constexpr uint16_t kNvmHub = 0x10BD;
using NvmNodeSlot = KOR_STATUS (*)(BRUN_ADAPTER_NODE*);

class TremixDiagNvm : public TremixHost {
protected:
    void TearDown() override {
        node_.reset();
        TremixHost::TearDown();
    }
    // Opens the function on the tool driver with the NVM operations and fills a node's slots.
    BRUN_ADAPTER_NODE* OpenNode(uint16_t deviceId, const nlohmann::json& faults = nlohmann::json::object()) {
        if (!started_) {
            Start(true, {TremixFunction(kBus, deviceId, faults)});
        }
        KOR_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS) << std::hex << deviceId;
        node_ = std::make_unique<BRUN_ADAPTER_NODE>();
        node_->AdapterHandle = handle;
        node_->InitFlags = kNvmFlags;
        EXPECT_EQ(_BrunTremixInitFunctionPointers(node_.get()), KOR_SUCCESS);
        return node_.get();
    }
    void Reopen() {
        for (KOR_ADAPTER_HANDLE handle : open_) {
            KorReleaseAdapter(handle);
        }
        open_.clear();
        node_.reset();
    }
    hostsim::vosk::VoskModel& Model() {
        auto* m = dynamic_cast<hostsim::vosk::VoskModel*>(
            &host().function(*hostsim::PciLocation::parse("0000:18:00.0"))->model());
        EXPECT_NE(m, nullptr);
        return *m;
    }
    std::vector<uint8_t> NvmBytes() {
        hostsim::vosk::EepromStore& store = Model().eeprom();
        std::vector<uint8_t> bytes(store.bytes());
        for (uint32_t i = 0; i < bytes.size(); i++) {
            bytes[i] = store.byte(i);
        }
        return bytes;
    }
    static KOR_STATUS Call(BRUN_DIAGNOSTIC_SLOT slot, BRUN_ADAPTER_NODE* node) {
        return reinterpret_cast<NvmNodeSlot>(slot)(node);
    }
    std::unique_ptr<BRUN_ADAPTER_NODE> node_;
};

// Every generation the EEPROM test is installed for passes it, and the test changes nothing
// (the chipset hub's write test puts its scratch word back). The factory NVM of the legacy
// parts gqd and gqb carries the configuration signature (word 0x0A bits 15:14 = 01); that of
// gqk and gql leaves out the one the test checks there (word 0x12 bits 14:9 set, and on gql its
// bit 7, the FLOP loaded from the NVM): it fails there as unconfigured, and
// passes once the signature is written with the checksum.
TEST_F(TremixDiagNvm, EepromTestPassesOnEveryGenerationAndLeavesTheNvmAsItWas) {
    struct Case {
        uint16_t deviceId;
        uint32_t word;  // 0: the factory NVM passes as it is
        uint16_t keep, set;
    } const cases[] = {
        {kNvmGqai, 0, 0, 0},
        {0x1000, 0, 0, 0},
        {0x1004, 0, 0, 0},
        {0x1076, 0, 0, 0},
        {0x105E, 0, 0, 0},
        {0x108C, 0x12, 0xFFFF, 0x7E00},
        {0x10D3, 0x12, 0xFFFF, 0x7E80},
        {0x10A7, 0, 0, 0},
        {0x150E, 0, 0, 0},
        {kNvmGqab, 0, 0, 0},
        {kNvmGqag, 0, 0, 0},
        {kNvmHub, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.deviceId);
        BRUN_ADAPTER_NODE* node = OpenNode(c.deviceId);
        ASSERT_NE(node->Diagnostics.BrunFuncTestEeprom, nullptr);
        if (c.word != 0) {
            EXPECT_EQ(Call(node->Diagnostics.BrunFuncTestEeprom, node), BRUN_STATUS_EEPROM_UNCONFIGURED);
            uint16_t value = 0;
            ASSERT_EQ(KorReadEeprom16(node->AdapterHandle, c.word, &value), KOR_SUCCESS);
            ASSERT_EQ(KorWriteEeprom16(node->AdapterHandle, c.word, (uint16_t)((value & c.keep) | c.set)), KOR_SUCCESS);
            ASSERT_EQ(KorUpdateEepromChecksum(node->AdapterHandle), KOR_SUCCESS);
        }
        const std::vector<uint8_t> before = NvmBytes();
        EXPECT_EQ(Call(node->Diagnostics.BrunFuncTestEeprom, node), KOR_SUCCESS);
        EXPECT_EQ(NvmBytes(), before);
        EXPECT_EQ(_BrunTremixPendingNvmWordCount(node), 0u);
        Reopen();
        Finish();
    }
}

TEST_F(TremixDiagNvm, TheEepromSlotIsLeftEmptyWhereThereIsNoEeprom) {
    BRUN_ADAPTER_NODE* node = OpenNode(kNvmGqac);
    EXPECT_EQ(node->Diagnostics.BrunFuncTestEeprom, nullptr);
    EXPECT_EQ(node->Diagnostics.BrunFuncTestShadowRam, nullptr);
}

// Each check of the EEPROM test fails with its own status when the NVM breaks what it checks.
TEST_F(TremixDiagNvm, EepromTestFailsOnTheWordItChecks) {
    struct Case {
        const char* what;
        uint16_t deviceId;
        uint32_t word;
        uint16_t set, clear;  // bits changed in the word
        bool checksum;        // the checksum is made right again after the change
        KOR_STATUS expected;
    } const cases[] = {
        {"spoiled checksum", kNvmGqai, 0x20, 0x0001, 0, false, BRUN_STATUS_EEPROM_TEST_FAILED},
        {"word 0x12 signature 11", kNvmGqai, 0x12, 0x8000, 0, true, BRUN_STATUS_EEPROM_UNCONFIGURED},
        {"word 0x12 signature 00", kNvmGqag, 0x12, 0, 0x4000, true, BRUN_STATUS_EEPROM_UNCONFIGURED},
        {"word 0x0A signature 11 (gqb)", 0x1076, 0x0A, 0x8000, 0, true, BRUN_STATUS_EEPROM_UNCONFIGURED},
        {"word 0x12 without the 7E signature (gql)", 0x10D3, 0x12, 0, 0x0200, true, BRUN_STATUS_EEPROM_UNCONFIGURED},
        // The hub's write test runs and passes (it even makes the checksum right), yet the
        // checksum failure found first stays the result.
        {"spoiled checksum (hub)", kNvmHub, 0x20, 0x0001, 0, false, BRUN_STATUS_EEPROM_TEST_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BRUN_ADAPTER_NODE* node = OpenNode(c.deviceId);
        const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
        uint16_t value = 0;
        ASSERT_EQ(KorReadEeprom16(handle, c.word, &value), KOR_SUCCESS);
        ASSERT_EQ(KorWriteEeprom16(handle, c.word, (uint16_t)((value | c.set) & ~c.clear)), KOR_SUCCESS);
        if (c.checksum) {
            ASSERT_EQ(KorUpdateEepromChecksum(handle), KOR_SUCCESS);
        }
        EXPECT_EQ(Call(node->Diagnostics.BrunFuncTestEeprom, node), c.expected);
        Reopen();
        Finish();
    }
}

// The engine's EEPROM entry point reaches the family's test on a node of the adapter list.
TEST_F(TremixDiagNvm, TheEngineRunsTheEepromTestOfTheFamily) {
    Start(true, {TremixFunction(kBus, kNvmGqai)});
    BRUN_ADAPTER_LIST list = nullptr;
    ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list), KOR_SUCCESS);
    BRUN_ADAPTER_NODE* node = BrunGetNthAdapter(list, 0);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(BrunInitializeAdapter(kNvmFlags, node), KOR_SUCCESS);
    volatile uint32_t stop = 0;
    EXPECT_EQ(BrunPerformDiagnosticTest(node, nullptr, 0, BRUN_TEST_EEPROM, &stop, nullptr, nullptr), KOR_SUCCESS);
    uint16_t value = 0;
    ASSERT_EQ(KorReadEeprom16(node->AdapterHandle, 0x20, &value), KOR_SUCCESS);
    ASSERT_EQ(KorWriteEeprom16(node->AdapterHandle, 0x20, (uint16_t)(value ^ 1)), KOR_SUCCESS);
    EXPECT_EQ(BrunPerformDiagnosticTest(node, nullptr, 0, BRUN_TEST_EEPROM, &stop, nullptr, nullptr),
              BRUN_STATUS_EEPROM_TEST_FAILED);
    BrunFreeAdapterList(&list);
}

// The hub's write test: program and erase cycles the flash refuses fail it even though the adapter's copy of
// the word reads back, and the kept copy puts the scratch word back once the flash takes
// cycles again, the NVM byte for byte as before.
TEST_F(TremixDiagNvm, HubWriteTestFailsOnARefusedCommitAndTheWordIsPutBack) {
    BRUN_ADAPTER_NODE* node = OpenNode(kNvmHub);
    const std::vector<uint8_t> before = NvmBytes();
    ASSERT_EQ(_BrunTremixTestEepromWrite(node), KOR_SUCCESS);
    EXPECT_EQ(NvmBytes(), before);
    SetFault("hub_cut_at", 1);
    EXPECT_EQ(_BrunTremixTestEepromWrite(node), BRUN_STATUS_EEPROM_TEST_FAILED);
    EXPECT_EQ(_BrunTremixPendingNvmWordCount(node), 1u);
    SetFault("hub_cut_at", 0);
    uint32_t restored = 0;
    EXPECT_EQ(_BrunTremixRestorePendingNvmWords(node, &restored), KOR_SUCCESS);
    EXPECT_EQ(restored, 1u);
    EXPECT_EQ(NvmBytes(), before);
}

TEST_F(TremixDiagNvm, ShadowRamTestPassesOnTheFlashPartsAndLeavesTheMacAsItWas) {
    for (uint16_t id : {kNvmGqab, kNvmGqag}) {
        SCOPED_TRACE(testing::Message() << std::hex << id);
        BRUN_ADAPTER_NODE* node = OpenNode(id);
        ASSERT_NE(node->Diagnostics.BrunFuncTestShadowRam, nullptr);
        const std::vector<uint8_t> before = NvmBytes();
        const int bank = Model().flashNvm()->validBank();
        uint32_t ral = 0;
        ASSERT_EQ(KorReadMacRegister32(node->AdapterHandle, 0x5400, &ral), KOR_SUCCESS);
        EXPECT_EQ(Call(node->Diagnostics.BrunFuncTestShadowRam, node), KOR_SUCCESS);
        EXPECT_EQ(NvmBytes(), before);
        // Two commits: the valid bank is the same one again and holds the MAC word.
        EXPECT_EQ(Model().flashNvm()->validBank(), bank);
        EXPECT_EQ(Model().flashNvm()->bankWord(bank, 0), (uint16_t)(before[0] | before[1] << 8));
        uint32_t after = 0;
        ASSERT_EQ(KorReadMacRegister32(node->AdapterHandle, 0x5400, &after), KOR_SUCCESS);
        EXPECT_EQ(after, ral);
        EXPECT_EQ(_BrunTremixPendingNvmWordCount(node), 0u);
        Reopen();
        Finish();
    }
}

// A commit that never ends fails the test and its put-back loudly; the kept word is put back
// once the flash commits again.
TEST_F(TremixDiagNvm, ShadowRamTestWithAStuckCommitFailsAndKeepsTheWordToPutBack) {
    BRUN_ADAPTER_NODE* node = OpenNode(kNvmGqab);
    const std::vector<uint8_t> before = NvmBytes();
    SetFault("flash_commit_never", 1);
    EXPECT_EQ(_BrunGqabTestShadowRam(node), BRUN_TREMIX_STATUS_SHADOW_RAM_TEST_FAILED);
    SetFault("flash_commit_never", 0);
    Model().powerCycle();
    Reopen();
    node = OpenNode(kNvmGqab);
    EXPECT_EQ(_BrunTremixPendingNvmWordCount(node), 1u) << "the word is still owed";
    EXPECT_EQ(_BrunGqabTestShadowRam(node), KOR_SUCCESS) << "it first puts the word back";
    EXPECT_EQ(NvmBytes(), before);
    EXPECT_EQ(_BrunTremixPendingNvmWordCount(node), 0u);
}

// A power cut at any NVM write step of the test, between the change of the MAC word and its
// put-back included, fails the test; after the power comes back the kept copy puts the MAC word
// back and the NVM is byte for byte as before.
TEST_F(TremixDiagNvm, APowerCutDuringTheShadowRamTestLeavesTheMacRecoverable) {
    bool cutBetweenChangeAndPutBack = false;
    for (int64_t step = 1; step <= 8; step++) {
        SCOPED_TRACE(step);
        BRUN_ADAPTER_NODE* node = OpenNode(kNvmGqab);
        const std::vector<uint8_t> before = NvmBytes();
        SetFault("power_loss_after", step);
        const KOR_STATUS result = _BrunGqabTestShadowRam(node);
        const bool cut = Model().powerLost();
        SetFault("power_loss_after", 0);
        if (!cut) {
            EXPECT_EQ(result, KOR_SUCCESS) << "no cut fell inside the test";
            EXPECT_EQ(NvmBytes(), before);
            Reopen();
            Finish();
            break;
        }
        EXPECT_EQ(result, BRUN_TREMIX_STATUS_SHADOW_RAM_TEST_FAILED);
        Model().powerCycle();
        Reopen();
        node = OpenNode(kNvmGqab);
        uint16_t word = 0;
        ASSERT_EQ(KorReadEeprom16(node->AdapterHandle, 0, &word), KOR_SUCCESS);
        cutBetweenChangeAndPutBack |= word != (uint16_t)(before[0] | before[1] << 8);
        EXPECT_EQ(_BrunTremixPendingNvmWordCount(node), 1u);
        uint32_t restored = 0;
        EXPECT_EQ(_BrunTremixRestorePendingNvmWords(node, &restored), KOR_SUCCESS);
        EXPECT_EQ(restored, 1u);
        EXPECT_EQ(NvmBytes(), before);
        EXPECT_EQ(_BrunTremixPendingNvmWordCount(node), 0u);
        Reopen();
        Finish();
    }
    EXPECT_TRUE(cutBetweenChangeAndPutBack) << "some cut left the changed MAC word in the NVM";
}

}  // namespace
