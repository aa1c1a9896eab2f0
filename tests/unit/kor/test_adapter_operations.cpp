// The slot table and the plain public operations: positions and names, the invalid-handle,
// missing-argument and empty-slot answers, and that a filled slot receives the call.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "kor_adapter.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "support.h"

namespace {

class Operations : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(_KorAllocateAdapter(KOR_DEVICE_LOCATION{}, &a_), KOR_SUCCESS);
        a_->ValidStamp = _KorGetAdapterStamp(a_);
    }
    void TearDown() override { _KorFreeAdapter(a_); }
    KorAdapter* a_ = nullptr;
    KorAdapter stranger_{};
};

TEST(OperationTable, PositionsAndNames) {
    EXPECT_STREQ(KorGetOperationName(0), "InitializeAdapter");
    EXPECT_STREQ(KorGetOperationName(102), "ReadEeprom16");
    EXPECT_STREQ(KorGetOperationName(229), "SetupAdapterOperations");
    EXPECT_STREQ(KorGetOperationName(479), "SetGpioPinValue");
    EXPECT_STREQ(KorGetOperationName(28), "Reserved28");
    EXPECT_EQ(KorGetOperationName(480), nullptr);
    std::set<std::string> names;
    uint32_t reserved = 0;
    for (uint32_t i = 0; i < KOR_ADAPTER_OPERATION_COUNT; i++) {
        ASSERT_NE(KorGetOperationName(i), nullptr) << i;
        names.insert(KorGetOperationName(i));
        reserved += KorIsReservedOperation(i) ? 1 : 0;
    }
    EXPECT_EQ(names.size(), KOR_ADAPTER_OPERATION_COUNT);
    EXPECT_EQ(reserved, 46u);
}

KOR_STATUS _Answer0003(KOR_ADAPTER_HANDLE) { return KOR_NOT_IMPLEMENTED; }
uint32_t gRegister = 0;
KOR_ADAPTER_HANDLE gSeen = nullptr;
KOR_STATUS _SendAq(KOR_ADAPTER_HANDLE h, void*, uint32_t size, void*, uint32_t, uint8_t) {
    gSeen = h;
    gRegister = size;
    return 0xC86A0A02;
}
KOR_STATUS _Reserved(KOR_ADAPTER_HANDLE, void* argument) {
    *static_cast<int*>(argument) = 7;
    return 0;
}

TEST_F(Operations, EmptySlotsGiveTheirAnswers) {
    uint32_t value = 0;
    EXPECT_EQ(KorStopAdapter(a_), KOR_NOT_IMPLEMENTED);
    EXPECT_FALSE(KorIsFlashModuleSupported(a_, 0));
    EXPECT_EQ(KorGetModuleId(a_), 0xFFFFFFFFu);
    EXPECT_EQ(KorGetMediaType(a_), 0xFFFFu);
    EXPECT_EQ(KorGetTransmitQueueCount(a_), 1u);
    EXPECT_EQ(KorGetFlashAccessMode(a_), 3u);
    EXPECT_EQ(KorGetSfpType(a_), 2u);
    EXPECT_EQ(KorGetEepromSize(a_, &value), KOR_NOT_IMPLEMENTED);
    EXPECT_FALSE(KorIsPciCsrAccessSupported(a_));
    EXPECT_EQ(KorGetInvmVersion(a_, nullptr), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(_KorForceAccessToFlashByRegisters(a_, true), KOR_NOT_IMPLEMENTED);
}

TEST_F(Operations, InvalidHandlesAndMissingArgumentsNeverReachTheSlot) {
    a_->Operations.SendAdminQCommand = _SendAq;
    gSeen = nullptr;
    uint8_t descriptor[32] = {};
    uint32_t value = 0;
    uint8_t version[8] = {};
    struct Case {
        const char* what;
        uint32_t got;
        uint32_t expected;
    };
    const Case cases[] = {
        {"stop, stranger", KorStopAdapter(&stranger_), KOR_INVALID_ADAPTER_HANDLE},
        {"stop, null", KorStopAdapter(nullptr), KOR_INVALID_ADAPTER_HANDLE},
        {"eeprom size, stranger", KorGetEepromSize(&stranger_, &value), KOR_INVALID_ADAPTER_HANDLE},
        {"eeprom size, no out", KorGetEepromSize(a_, nullptr), KOR_INVALID_PARAMETER},
        {"link caps, no out", KorGetLinkCapabilities(a_, nullptr), KOR_INVALID_ADAPTER_HANDLE},
        {"aq, zero size", KorSendAdminQCommand(a_, descriptor, 0, nullptr, 0, 0), KOR_INVALID_PARAMETER},
        {"aq, stranger", KorSendAdminQCommand(&stranger_, descriptor, 32, nullptr, 0, 0), KOR_INVALID_ADAPTER_HANDLE},
        {"phy fw, size 7", KorGetPhyFwVersion(a_, version, 7), KOR_INVALID_PARAMETER},
        {"phy fw, stranger", KorGetPhyFwVersion(&stranger_, version, 8), KOR_INVALID_PARAMETER},
        {"module size, bad id", KorGetFlashModuleSize(a_, 38, &value), KOR_INVALID_PARAMETER},
        {"module offset, 0xFF07", KorGetFlashModuleOffset(a_, 0xFF07, &value), KOR_INVALID_PARAMETER},
        {"admin event, half pair", KorReceiveAdminQEvent(a_, descriptor, 32, descriptor, nullptr),
         KOR_INVALID_PARAMETER},
        {"revoke oem, no data", KorRevokeOemRotKeys(a_, nullptr, 3476), KOR_INVALID_ADAPTER_HANDLE},
        {"media type, stranger", KorGetMediaType(&stranger_), 0xFFFF},
        {"module id, stranger", KorGetModuleId(&stranger_), 0xFFFFFFFF},
        {"sfp, stranger", KorGetSfpType(&stranger_), 2},
        {"flash access, stranger", KorGetFlashAccessMode(&stranger_), 1},
        {"queue count, stranger", KorGetTransmitQueueCount(&stranger_), 0},
        {"packet split, no array", KorSetPacketBufferSplit(a_, 1, nullptr), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.expected) << c.what;
    }
    EXPECT_EQ(gSeen, nullptr);
    // Both halves of the optional pair given, or neither: the call goes through.
    EXPECT_EQ(KorSendAdminQCommand(a_, descriptor, 32, nullptr, 0, 0), 0xC86A0A02u);
    EXPECT_EQ(gSeen, a_);
    EXPECT_EQ(gRegister, 32u);
}

// Register slots that answer from a record of their own: the handle they were called with, the
// offset, and a status per call.
KOR_ADAPTER_HANDLE gRegisterHandle = nullptr;
uint32_t gRegisterOffset = 0;
uint32_t gRegisterCalls = 0;
KOR_STATUS gRegisterAnswer = KOR_SUCCESS;
KOR_STATUS _ReadRegister(KOR_ADAPTER_HANDLE h, uint32_t offset, uint32_t* value) {
    gRegisterHandle = h;
    gRegisterOffset = offset;
    ++gRegisterCalls;
    *value = offset ^ 0xA5A50000u;
    return gRegisterAnswer;
}
KOR_STATUS _WriteRegister(KOR_ADAPTER_HANDLE h, uint32_t offset, uint32_t value) {
    gRegisterHandle = h;
    gRegisterOffset = offset ^ value;
    ++gRegisterCalls;
    return gRegisterAnswer;
}

// The 32-bit register read and write: the slot of the record the handle names gets the call,
// whichever adapter the last lookup found; a stranger, a null handle or out pointer and an
// empty slot never reach a slot; with the register classes on, a success writes its line and a
// failure none.
TEST_F(Operations, RegisterReadsAndWritesReachTheirOwnSlotAndLineOnlyTheirSuccesses) {
    KorAdapter* b = nullptr;
    ASSERT_EQ(_KorAllocateAdapter(KOR_DEVICE_LOCATION{}, &b), KOR_SUCCESS);
    b->ValidStamp = _KorGetAdapterStamp(b);
    // The stranger's slots are filled too: a stranger's record is never used.
    for (KorAdapter* record : {a_, b, &stranger_}) {
        record->Operations.ReadMacRegister32 = _ReadRegister;
        record->Operations.WriteMacRegister32 = _WriteRegister;
    }
    gRegisterAnswer = KOR_SUCCESS;
    // In turn, so that each call finds the other adapter where the last lookup was.
    for (int round = 0; round < 2; ++round) {
        for (KorAdapter* record : {a_, b, a_}) {
            uint32_t value = 0;
            gRegisterHandle = nullptr;
            EXPECT_EQ(KorReadMacRegister32(record, 0x1234, &value), KOR_SUCCESS);
            EXPECT_EQ(gRegisterHandle, record);
            EXPECT_EQ(value, 0xA5A51234u);
            gRegisterHandle = nullptr;
            EXPECT_EQ(KorWriteMacRegister32(record, 0x10, 0x01), KOR_SUCCESS);
            EXPECT_EQ(gRegisterHandle, record);
            EXPECT_EQ(gRegisterOffset, 0x11u);
        }
    }

    gRegisterCalls = 0;
    uint32_t value = 7;
    EXPECT_EQ(KorIsAdapterHandleValid(a_), true);  // a_ is where the last lookup found one
    EXPECT_EQ(KorReadMacRegister32(a_, 0, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorReadMacRegister32(&stranger_, 0, &value), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorReadMacRegister32(nullptr, 0, &value), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorWriteMacRegister32(&stranger_, 0, 0), KOR_INVALID_ADAPTER_HANDLE);
    EXPECT_EQ(KorWriteMacRegister32(nullptr, 0, 0), KOR_INVALID_ADAPTER_HANDLE);
    b->Operations.ReadMacRegister32 = nullptr;
    b->Operations.WriteMacRegister32 = nullptr;
    for (int i = 0; i < 2; ++i) {  // the second time b is where the last lookup found one
        EXPECT_EQ(KorReadMacRegister32(b, 0, &value), KOR_NOT_IMPLEMENTED);
        EXPECT_EQ(KorWriteMacRegister32(b, 0, 0), KOR_NOT_IMPLEMENTED);
    }
    EXPECT_EQ(gRegisterCalls, 0u);
    EXPECT_EQ(value, 7u);

    // With the register classes on.
    lumora_test::TempDir logDir;
    const std::string path = logDir.str() + "/registers.log";
    ASSERT_EQ(KorOpenDebugLogFile(path.c_str()), 0u);
    KorSetDebugPrintMask(0x2 | 0x4);
    for (int i = 0; i < 2; ++i) {
        gRegisterAnswer = KOR_SUCCESS;
        EXPECT_EQ(KorReadMacRegister32(a_, 0x40, &value), KOR_SUCCESS);
        EXPECT_EQ(KorWriteMacRegister32(a_, 0x44, 0x5), KOR_SUCCESS);
        gRegisterAnswer = KOR_FLASH_BUSY;
        EXPECT_EQ(KorReadMacRegister32(a_, 0x48, &value), KOR_FLASH_BUSY);
        EXPECT_EQ(KorWriteMacRegister32(a_, 0x4C, 0x6), KOR_FLASH_BUSY);
    }
    KorSetDebugPrintMask(0);
    KorCloseDebugLogFile();
    const std::string log = lumora_test::readFile(path);
    const auto count = [&log](const std::string& text) {
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("Read MAC Register offset 0x00000040 = 0xa5a50040\n"), 2u) << log;
    EXPECT_EQ(count("Write MAC Register offset 0x00000044 = 0x00000005\n"), 2u) << log;
    EXPECT_EQ(count("0x00000048"), 0u) << log;
    EXPECT_EQ(count("0x0000004c"), 0u) << log;
    gRegisterAnswer = KOR_SUCCESS;
    _KorFreeAdapter(b);
}

TEST_F(Operations, AFilledSlotGetsTheCallAndItsAnswerPassesUnchanged) {
    a_->Operations.StopAdapter = _Answer0003;
    EXPECT_EQ(KorStopAdapter(a_), KOR_NOT_IMPLEMENTED);
    a_->Operations.SendAdminQCommand = _SendAq;
    uint8_t descriptor[16] = {};
    gSeen = nullptr;
    EXPECT_EQ(KorSendAdminQCommand(a_, descriptor, 16, nullptr, 0, 1), 0xC86A0A02u);
    EXPECT_EQ(gSeen, a_);
    EXPECT_EQ(gRegister, 16u);
    // The untyped view of the table sees the same slot at its position.
    EXPECT_EQ(_KorGetOperationSlot(&a_->Operations, 12), reinterpret_cast<void*>(_SendAq));
    EXPECT_EQ(_KorGetOperationSlot(&a_->Operations, 480), nullptr);
    _KorClearAdapterOperations(a_);
    EXPECT_EQ(KorSendAdminQCommand(a_, descriptor, 16, nullptr, 0, 1), KOR_NOT_IMPLEMENTED);
}

TEST_F(Operations, ReservedPositionsDispatchOnlyThemselves) {
    int seen = 0;
    EXPECT_EQ(_KorCallReservedOperation(a_, 28, &seen), KOR_NOT_IMPLEMENTED);
    a_->Operations.Reserved28 = _Reserved;
    EXPECT_EQ(_KorCallReservedOperation(a_, 28, &seen), KOR_SUCCESS);
    EXPECT_EQ(seen, 7);
    EXPECT_EQ(_KorCallReservedOperation(a_, 29, &seen), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorCallReservedOperation(&stranger_, 28, &seen), KOR_INVALID_ADAPTER_HANDLE);
}

}  // namespace
