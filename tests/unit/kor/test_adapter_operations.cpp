// The slot table and the plain public operations: positions and names, the invalid-handle,
// missing-argument and empty-slot answers, and that a filled slot receives the call.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "kor_adapter.h"
#include "kor_os.h"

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
