// The wait for an NVM command's completion event on the admin receive ring, on the fake
// function and its virtual clock: a ring that stays empty is given up after its budget (200 a
// poll against 149,999,999: 750,000 polls of 150 us, about 112.5 s) with the time-out line, foreign
// events after theirs (100 a poll) unless more are pending, and with the tools queue in the CSR
// mailbox no event is awaited at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "private/vexa_i_internal.h"
#include "private/vexa_i_verify.h"
#include "support.h"
#include "shared/vexa_nvm.h"
#include "test_vexa_flash_fixture.h"

namespace {

using vexatest::VexaFlashTest;

constexpr uint32_t kHead = 0x80380;  // the receive ring's head register in this fake
constexpr uint32_t kTail = 0x80300;
constexpr uint16_t kEntries = 8;

// The ring's head: always at the reclaim point (nothing posted) unless the test feeds events;
// its reads are counted.
uint64_t gHeadReads = 0;
vexa_ctl_q_info* gQueue = nullptr;
// Fed events: every read of the head that does not follow a receive shows an event in the
// next slot (in this fake the descriptor the wait gets is blank: a foreign opcode); a read
// that follows its receive (the count of those left) shows one more before the poll
// gPendingUntil, else none. Polls are counted by the events shown.
bool gFeed = false;
uint64_t gPendingUntil = 0;
uint64_t gPolls = 0;
int32_t gShownSlot = -1;
KOR_STATUS RingRead(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    if (offset == kHead) {
        ++gHeadReads;
        vexa_cq_ring& rq = gQueue->rq;
        const uint32_t next = (rq.next_reclaim + 1u) % rq.entries;
        if (!gFeed) {
            *value = rq.next_reclaim;
        } else if (gShownSlot >= 0 && rq.next_reclaim == ((uint32_t)gShownSlot + 1u) % rq.entries) {
            gShownSlot = -1;  // received: this read counts what is left
            *value = gPolls < gPendingUntil ? next : rq.next_reclaim;
        } else {
            gShownSlot = rq.next_reclaim;
            ++gPolls;
            *value = next;
        }
        return KOR_SUCCESS;
    }
    return vexatest::FakeRead(handle, offset, value);
}

class VexaEventWaitBudget : public VexaFlashTest {
protected:
    void SetUp() override {
        VexaFlashTest::SetUp();
        context->Hw.tools_q_in_csr = 0;
        vexa_cq_ring& rq = context->Hw.adminq.rq;
        ring_.assign(kEntries, vexa_aq_desc{});
        slots_.assign(kEntries, vexa_dma_region{});
        rq.ring_mem.va = ring_.data();
        rq.slot_bufs = slots_.data();
        rq.entries = kEntries;
        rq.reg_head = kHead;
        rq.reg_tail = kTail;
        rq.head_mask = 0x3FF;
        gQueue = &context->Hw.adminq;
        gHeadReads = 0;
        gFeed = false;
        gPendingUntil = 0;
        gPolls = 0;
        gShownSlot = -1;
        adapter->Operations.ReadMacRegister32 = RingRead;
    }
    void TearDown() override {
        context->Hw.adminq.rq = vexa_cq_ring{};
        gQueue = nullptr;
        VexaFlashTest::TearDown();
    }
    std::vector<vexa_aq_desc> ring_;
    std::vector<vexa_dma_region> slots_;
};

TEST_F(VexaEventWaitBudget, AnEmptyRingIsGivenUpAfterItsBudget) {
    lumora_test::TempDir dir;
    const std::string log = dir.str() + "/debug.log";
    const uint32_t mask = KorGetDebugPrintMask();
    ASSERT_EQ(KorOpenDebugLogFile(log.c_str()), KOR_SUCCESS);
    KorSetDebugPrintMask(KOR_VEXA_TRACE_ERROR);
    const uint64_t before = vexatest::g_virtualNs;
    EXPECT_EQ(_KorVexaWaitForEventCompletion(handle, VEXA_AQC_NVM_ERASE), KOR_AQ_COMMAND_FAILED);
    KorSetDebugPrintMask(mask);
    KorCloseDebugLogFile();
    EXPECT_NE(lumora_test::readFile(log).find("ERROR: Failed to confirm CQ NVM cmd 0xC86A0A02 - "), std::string::npos)
        << lumora_test::readFile(log);
    const uint64_t polls = gHeadReads / 2;  // each poll reads the head for the event and for the count
    EXPECT_EQ(polls, 750000u);
    const double seconds = (double)(vexatest::g_virtualNs - before) / 1e9;
    EXPECT_GE(seconds, 112.5);
    EXPECT_LT(seconds, 115.0);
    // With the tools queue in the mailbox the firmware posts no events: nothing is read.
    context->Hw.tools_q_in_csr = 1;
    gHeadReads = 0;
    EXPECT_EQ(_KorVexaWaitForEventCompletion(handle, VEXA_AQC_NVM_ERASE), KOR_SUCCESS);
    EXPECT_EQ(gHeadReads, 0u);
}

// Foreign events cost 100 a poll: with none left pending the wait gives up after 1,500,000
// of them; while more are pending the budget is not looked at, and the wait goes on until
// none is.
TEST_F(VexaEventWaitBudget, ForeignEventsAreGivenUpAfterTheirBudgetUnlessMoreArePending) {
    gFeed = true;
    EXPECT_EQ(_KorVexaWaitForEventCompletion(handle, VEXA_AQC_NVM_ERASE), KOR_AQ_COMMAND_FAILED);
    EXPECT_EQ(gPolls, 1500000u);

    gPolls = 0;
    gShownSlot = -1;
    gPendingUntil = 1600000;
    EXPECT_EQ(_KorVexaWaitForEventCompletion(handle, VEXA_AQC_NVM_ERASE), KOR_AQ_COMMAND_FAILED);
    EXPECT_EQ(gPolls, 1600000u);
}

}  // namespace
