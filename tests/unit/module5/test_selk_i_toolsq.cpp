// Ownership of the tools admin queue on the rings (tool driver loaded): the registers are
// programmed at the first acquire and cleared at the last release; nested acquisitions only
// count; a queue another agent programmed is never taken over nor cleared, also when the
// other agent programs it between this module's check and its own programming.
#include <gtest/gtest.h>

#include "private/selk_i_internal.h"
#include "test_selk_i_fixture.h"

namespace {

using namespace selktest;

class SelkToolsQueue : public SelkHost {
protected:
    void SetUp() override {
        SelkHost::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({SelkFunction()}));
        ASSERT_EQ(Open(kNvmFlags, &handle_), KOR_SUCCESS);
        adapter_ = Adapter(handle_);
    }
    uint32_t SendLength() { return DeviceRegister(SELK_TOOLS_SQ_LEN); }
    uint64_t SendBase() {
        return ((uint64_t)DeviceRegister(SELK_TOOLS_SQ_BASE_HI) << 32) | DeviceRegister(SELK_TOOLS_SQ_BASE_LO);
    }

    KOR_ADAPTER_HANDLE handle_ = nullptr;
    KorAdapter* adapter_ = nullptr;
};

TEST_F(SelkToolsQueue, FirstAcquireProgramsLastReleaseClearsNestedOnlyCount) {
    // Released after bring-up: nothing programmed.
    EXPECT_EQ(SendLength(), 0u);
    ASSERT_EQ(_KorSelkAcquireToolsAq(adapter_, true), KOR_SUCCESS);
    EXPECT_NE(SendLength() & SELK_AQ_LEN_ENABLE, 0u);
    EXPECT_EQ(SendBase(), Context(handle_)->Hw.aq.asq.desc_mem.pa);
    ASSERT_EQ(_KorSelkAcquireToolsAq(adapter_, true), KOR_SUCCESS);
    EXPECT_EQ(Context(handle_)->ToolsQRefCount, 2);
    // A command inside the nesting keeps the registers.
    uint8_t mac[6] = {};
    EXPECT_EQ(KorReadAdapterMacAddress(handle_, mac), KOR_SUCCESS);
    EXPECT_EQ(Context(handle_)->ToolsQRefCount, 2);
    EXPECT_EQ(_KorSelkReleaseToolsAq(adapter_), KOR_SUCCESS);
    EXPECT_NE(SendLength(), 0u) << "an inner release keeps the queue";
    EXPECT_EQ(_KorSelkReleaseToolsAq(adapter_), KOR_SUCCESS);
    EXPECT_EQ(SendLength(), 0u);
    EXPECT_EQ(DeviceRegister(SELK_TOOLS_RQ_LEN), 0u);
    EXPECT_EQ(Context(handle_)->ToolsQRefCount, 0);
    // A release without an acquire finds no queue of this adapter.
    EXPECT_EQ(_KorSelkReleaseToolsAq(adapter_), KOR_RESOURCE_UNAVAILABLE);
}

TEST_F(SelkToolsQueue, ForeignQueueIsNeitherTakenNorCleared) {
    SetDeviceRegister(SELK_TOOLS_SQ_BASE_LO, 0x12345000);
    SetDeviceRegister(SELK_TOOLS_SQ_BASE_HI, 0x7);
    SetDeviceRegister(SELK_TOOLS_SQ_LEN, SELK_AQ_LEN_ENABLE | 32);
    EXPECT_EQ(_KorSelkAcquireToolsAq(adapter_, true), KOR_RESOURCE_UNAVAILABLE);
    EXPECT_EQ(_KorSelkReleaseToolsAq(adapter_), KOR_RESOURCE_UNAVAILABLE);
    uint8_t mac[6] = {};
    EXPECT_EQ(KorReadAdapterMacAddress(handle_, mac), KOR_RESOURCE_UNAVAILABLE);
    EXPECT_EQ(SendBase(), 0x712345000ull);
    EXPECT_EQ(SendLength(), SELK_AQ_LEN_ENABLE | 32);
    EXPECT_EQ(Context(handle_)->ToolsQRefCount, 0);
}

// The other agent programs the queue right after this module's check read the length
// register free: the register write of the module's programming is where it strikes.
KOR_STATUS (*gRealWrite)(KOR_ADAPTER_HANDLE, uint32_t, uint32_t) = nullptr;
bool gStruck = false;
KOR_STATUS RacingWrite(KOR_ADAPTER_HANDLE h, uint32_t offset, uint32_t value) {
    const KOR_STATUS status = gRealWrite(h, offset, value);
    if (!gStruck && offset == SELK_TOOLS_SQ_LEN && (value & SELK_AQ_LEN_ENABLE) != 0) {
        gStruck = true;
        gRealWrite(h, SELK_TOOLS_SQ_BASE_LO, 0xABC00000);
        gRealWrite(h, SELK_TOOLS_SQ_BASE_HI, 0x9);
        gRealWrite(h, SELK_TOOLS_SQ_LEN, SELK_AQ_LEN_ENABLE | 64);
    }
    return status;
}

TEST_F(SelkToolsQueue, AgentProgrammingBetweenCheckAndProgrammingKeepsItsQueue) {
    gRealWrite = adapter_->Operations.WriteMacRegister32;
    gStruck = false;
    adapter_->Operations.WriteMacRegister32 = RacingWrite;
    EXPECT_EQ(_KorSelkAcquireToolsAq(adapter_, true), KOR_RESOURCE_UNAVAILABLE);
    adapter_->Operations.WriteMacRegister32 = gRealWrite;
    EXPECT_TRUE(gStruck);
    EXPECT_EQ(SendBase(), 0x9ABC00000ull) << "the other agent's queue stands";
    EXPECT_EQ(SendLength(), SELK_AQ_LEN_ENABLE | 64);
    EXPECT_EQ(Context(handle_)->ToolsQRefCount, 0);
}

TEST_F(SelkToolsQueue, ReleaseOfTheAdapterLeavesTheQueueFree) {
    ASSERT_EQ(_KorSelkAcquireToolsAq(adapter_, true), KOR_SUCCESS);
    ASSERT_EQ(_KorSelkAcquireToolsAq(adapter_, true), KOR_SUCCESS);
    EXPECT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
    open_.clear();
    EXPECT_EQ(SendLength(), 0u);
}

// The send slot's argument checks come before anything reaches the queue.
TEST_F(SelkToolsQueue, SendRefusesBadDescriptorSizesAndUnpairedBuffers) {
    selk_aq_desc desc = {};
    desc.opcode = 0x0001;
    uint8_t data[8] = {};
    EXPECT_EQ(_KorSelkSendAdminQCmd(handle_, &desc, 31, nullptr, 0, 0), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorSelkSendAdminQCmd(handle_, &desc, 32, data, 0, 0), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorSelkSendAdminQCmd(handle_, &desc, 32, nullptr, 8, 0), KOR_INVALID_PARAMETER);
    EXPECT_EQ(SendLength(), 0u);
    EXPECT_EQ(_KorSelkSendAdminQCmd(handle_, &desc, 32, nullptr, 0, 0), KOR_SUCCESS);
    EXPECT_EQ(desc.retval, 0);
    EXPECT_EQ(SendLength(), 0u) << "the send gives the queue back";
}

TEST_F(SelkToolsQueue, EmptyReceiveRingAnswersNoEvent) {
    selk_aq_desc desc = {};
    uint32_t pending = 7;
    EXPECT_EQ(_KorSelkReceiveAdminQEvent(handle_, &desc, sizeof(desc), nullptr, 0, &pending), KOR_NO_RECEIVE_PENDING);
    EXPECT_EQ(_KorSelkWaitForAqEvent(adapter_, 0x0703, 0, nullptr, 0), KOR_NO_RECEIVE_PENDING);
}

}  // namespace
