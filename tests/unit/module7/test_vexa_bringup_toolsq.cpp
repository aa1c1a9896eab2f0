// The holder of the tools-queue mailbox refreshes its stamp on every nested acquisition: the
// refresh fails when another agent has overwritten the stamp, or when more than 200 seconds
// passed since the holder last wrote it; a zero stamp is simply written again.
#include <gtest/gtest.h>

#include "kor_ops_logic.h"
#include "test_vexa_bringup_fixture.h"

namespace {

using namespace vexatest;

class VexaToolsQueueRefresh : public VexaHost {
protected:
    void Open() {
        StartHost({VexaFunction(0xAE, 0, 0x1592)});
        ASSERT_EQ(KorInitializeAdapter(Location(0xAE, 0), nullptr, &handle_, kUpdateFlags), KOR_SUCCESS);
        context_ = _KorVexaGetContext(handle_);
        ASSERT_NE(context_, nullptr);
        ASSERT_EQ(context_->Hw.tools_q_in_csr, 1);
        ASSERT_EQ(context_->ToolsQRefCount, 0);
    }
    uint32_t Register(uint32_t offset) {
        uint32_t value = 0;
        EXPECT_EQ(KorReadMacRegister32(handle_, offset, &value), KOR_SUCCESS);
        return value;
    }
    void Close() {
        ASSERT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
        EXPECT_EQ(OutstandingAllocations(), allocations_);
    }
    KOR_ADAPTER_HANDLE handle_ = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context_ = nullptr;
};

// What happens between the first acquisition and the nested one decides the refresh.
TEST_F(VexaToolsQueueRefresh, NestedAcquireRefreshesOrRefusesTheStamp) {
    struct Case {
        const char* name;
        int64_t stampOffset;  // added to the holder's stamp by another agent; 0 = untouched
        bool zeroStamp;       // another agent cleared the stamp
        uint32_t waitSeconds;
        KOR_STATUS expected;
    };
    const Case cases[] = {
        {"untouched, at once", 0, false, 0, KOR_SUCCESS},
        // The clock reads whole seconds and commands take time of their own, so the waits
        // stay a second clear of the 200-second limit on either side.
        {"untouched, 199 s later", 0, false, 199, KOR_SUCCESS},
        {"untouched, 202 s later", 0, false, 202, KOR_VEXA_RESOURCE_UNAVAILABLE},
        {"overwritten by another agent", 7, false, 0, KOR_VEXA_RESOURCE_UNAVAILABLE},
        {"overwritten with an older stamp", -1, false, 0, KOR_VEXA_RESOURCE_UNAVAILABLE},
        {"cleared", 0, true, 300, KOR_SUCCESS},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
        ASSERT_EQ(context_->ToolsQRefCount, 1);
        const uint32_t taken = Register(kOwnerStamp);
        EXPECT_EQ(taken, context_->ToolsQCsrTimestamp);
        EXPECT_NE(taken, 0u);
        const uint32_t owner = Register(kOwnerWord) >> 16;
        EXPECT_TRUE(owner != 0 && owner != 0xFFFF) << "the mailbox is held: " << std::hex << owner;
        if (c.stampOffset != 0 || c.zeroStamp) {
            const uint32_t other = c.zeroStamp ? 0u : (uint32_t)(taken + c.stampOffset);
            ASSERT_EQ(KorWriteMacRegister32(handle_, kOwnerStamp, other), KOR_SUCCESS);
        }
        KorDelayMilliseconds(c.waitSeconds * 1000);

        const KOR_STATUS status = _KorVexaAcquireToolsAq(handle_);
        EXPECT_EQ(status, c.expected) << std::hex << status;
        if (status == KOR_SUCCESS) {
            EXPECT_EQ(context_->ToolsQRefCount, 2);
            const uint32_t refreshed = Register(kOwnerStamp);
            EXPECT_EQ(refreshed, context_->ToolsQCsrTimestamp);
            EXPECT_GE(refreshed - taken, c.waitSeconds) << "the stamp moved to now";
            EXPECT_LE(refreshed - taken, c.waitSeconds + 1);
            EXPECT_EQ(_KorVexaReleaseToolsAq(handle_), KOR_SUCCESS);
        } else {
            EXPECT_EQ(context_->ToolsQRefCount, 1) << "a refused refresh counts nothing";
            EXPECT_EQ(context_->ToolsQCsrTimestamp, taken) << "and keeps the holder's stamp";
        }
        // The last release gives the mailbox back.
        EXPECT_EQ(_KorVexaReleaseToolsAq(handle_), KOR_SUCCESS);
        EXPECT_EQ(context_->ToolsQRefCount, 0);
        EXPECT_EQ(Register(kOwnerWord), 0xFFFFFFFFu);
    }
    Close();
}

}  // namespace
