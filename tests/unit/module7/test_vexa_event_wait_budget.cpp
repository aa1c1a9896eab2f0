// The wait for an NVM command's completion event on the admin receive ring, on the fake
// function and its virtual clock: a ring that stays empty is given up after its budget (200 a
// poll against 149,999,999: 750,000 polls of 150 us, about 112.5 s), and with the tools queue
// in the CSR mailbox no event is awaited at all.
#include <gtest/gtest.h>

#include <vector>

#include "private/vexa_i_verify.h"
#include "shared/vexa_nvm.h"
#include "test_vexa_flash_fixture.h"

namespace {

using vexatest::VexaFlashTest;

constexpr uint32_t kHead = 0x80380;  // the receive ring's head register in this fake
constexpr uint32_t kTail = 0x80300;
constexpr uint16_t kEntries = 8;

// The ring's head: always at the reclaim point (nothing posted); its reads are counted.
uint64_t gHeadReads = 0;
vexa_ctl_q_info* gQueue = nullptr;
KOR_STATUS RingRead(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    if (offset == kHead) {
        ++gHeadReads;
        *value = gQueue->rq.next_reclaim;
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
    const uint64_t before = vexatest::g_virtualNs;
    EXPECT_EQ(_KorVexaWaitForEventCompletion(handle, VEXA_AQC_NVM_ERASE), KOR_AQ_COMMAND_FAILED);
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

}  // namespace
