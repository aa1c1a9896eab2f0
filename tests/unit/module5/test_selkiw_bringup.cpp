// The protocol engine's control plane on the default host's 40-gigabit function with the tool
// kernel driver: brought up in the bring-up's order (device, CQP, HMC with its PBLE pool, CCQ,
// CEQ 0, AEQ) against the model's engine, which executes what the WQEs ask; then released in
// reverse. Nothing may stay behind: no DMA block, no host block, no object in the engine; and
// so after a failed allocation, DMA allocation or CQP command at every step of the bring-up.
#include <gtest/gtest.h>

#include <optional>

#include "fault_sweep.h"
#include "kernel/tool_driver.h"
#include "model/selk/selk_model.h"
#include "shared/pe/selkiw_ccq.h"
#include "shared/pe/selkiw_cqp.h"
#include "shared/pe/selkiw_device.h"
#include "shared/pe/selkiw_event_queues.h"
#include "shared/pe/selkiw_hmc.h"
#include "shared/pe/selkiw_osdep.h"
#include "shared/pe/selkiw_pble.h"
#include "test_selk_i_fixture.h"
#include "test_selkiw_control_plane.h"
#include "test_selk_pe_host.h"

namespace selktest {
namespace {

class SelkiwBringUp : public SelkHost {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({SelkFunction()}));
        ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
        hw.adapter = handle;
        hw.pf_id = 0;
        plane.hw = &hw;
        dmaBefore = DmaBlocks();
        blocksBefore = OutstandingAllocations();  // the open adapter's among them
    }
    hostsim::selk::ProtocolEngine& Engine() { return DefaultPeEngine(host()); }
    static size_t DmaBlocks() { return ToolDriverDmaBlocks(); }
    // One bring-up and release; what the test's checks need stays true after every run.
    KOR_STATUS UpAndDown() {
        const selkiw_status up = plane.Up();
        Engine().failWqeAt(0);  // a CQP fault is for the bring-up only
        if (up == SELKIW_SUCCESS) {
            EXPECT_EQ(plane.Down(), SELKIW_SUCCESS);
        }
        plane.failed = SELKIW_SUCCESS;
        EXPECT_EQ(Engine().counts().objects(), 0u) << "engine objects left";
        EXPECT_EQ(DmaBlocks(), dmaBefore) << "DMA blocks left";
        return up == SELKIW_SUCCESS ? KOR_SUCCESS : (KOR_STATUS)0xC86A8001;
    }

    KOR_ADAPTER_HANDLE handle = nullptr;
    selk_hw hw = {};
    ControlPlane plane;
    size_t dmaBefore = 0;
    int64_t blocksBefore = 0;
};

TEST_F(SelkiwBringUp, UpInOrderAgainstTheEngineAndDownToNothing) {
    ASSERT_EQ(plane.Up(), SELKIW_SUCCESS);
    const hostsim::selk::PeCounts up = Engine().counts();
    ExpectBroughtUp(up);
    EXPECT_GE(up.pdInvalidates, 1u) << "the PBLE chunk's page";
    // The engine holds what the driver decided: the committed counts and the bases it gave.
    const selkiw_hmc_obj_info* obj = plane.dev->hmc_info->hmc_obj;
    for (uint32_t t = 0; t < SELKIW_HMC_OBJ_TYPES; ++t) {
        EXPECT_EQ(Engine().committedCounts()[t], t == 5 ? 1u : obj[t].cnt) << "type " << t;
        EXPECT_EQ(Engine().committedBases()[t], obj[t].base) << "type " << t;
    }
    EXPECT_EQ(obj[0].cnt, kRequestedQps);
    EXPECT_EQ(obj[SELKIW_HMC_TYPE_PBLE].cnt, 0x80000u);
    // Every SD the driver made valid is programmed in the engine with its PD page.
    const selkiw_hmc_sd_table& sds = plane.dev->hmc_info->sd_table;
    size_t valid = 0;
    for (uint32_t i = 0; i < sds.sd_cnt; ++i) {
        if (sds.sd_entry[i].valid) {
            ++valid;
            ASSERT_EQ(Engine().segments().count(i), 1u) << "SD " << i;
            EXPECT_EQ(Engine().segments().at(i) & ~0xFFFull, sds.sd_entry[i].u.pd.pd_page.pa) << "SD " << i;
        }
    }
    EXPECT_EQ(valid, Engine().segments().size());
    EXPECT_EQ(valid, 3u) << "types 0-13 and the 4 MB of PBLEs";
    EXPECT_EQ(up.wqes, 8u) << "query, commit, two SD updates, static pages, CCQ, CEQ, AEQ";
    EXPECT_EQ(plane.dev->ccq->cq_ring.head, 3u) << "the CCQ, CEQ and AEQ creates completed on the CCQ";
    EXPECT_EQ(plane.dev->cqp->sq_ring.head, plane.dev->cqp->sq_ring.tail) << "every WQE completed";

    ASSERT_EQ(plane.Down(), SELKIW_SUCCESS);
    const hostsim::selk::PeCounts down = Engine().counts();
    EXPECT_EQ(down.objects(), 0u);
    EXPECT_EQ(down.errors, 0u);
    EXPECT_EQ(DmaBlocks(), dmaBefore);
    EXPECT_EQ(OutstandingAllocations(), blocksBefore);
}

// While the queues are up, commands complete on the CCQ: around both rings several times (the
// valid bits of both sides follow the passes), a full ring refused, an unknown opcode and a WQE
// of the wrong pass answered as the engine does.
TEST_F(SelkiwBringUp, CommandsOnTheCcqAroundTheRings) {
    ASSERT_EQ(plane.Up(), SELKIW_SUCCESS);
    selkiw_sc_cqp* cqp = plane.dev->cqp;
    for (int i = 0; i < 3 * (int)kCqpEntries; ++i) {
        void* wqe = selkiw_sc_cqp_get_next_send_wqe(cqp, 0x500 + i);
        ASSERT_NE(wqe, nullptr) << i;
        selkiw_cqp_write_header(cqp, wqe, (uint64_t)SELKIW_OP_NOP << 32);
        selkiw_sc_cqp_post_sq(cqp);
        selkiw_ccq_cqe_info info = {};
        ASSERT_EQ(selkiw_sc_poll_for_cqp_op_done(cqp, SELKIW_OP_NOP, &info), SELKIW_SUCCESS) << i;
        EXPECT_EQ(info.scratch, 0x500u + i);
    }
    for (uint32_t i = 0; i + 1 < kCqpEntries; ++i) {
        void* wqe = selkiw_sc_cqp_get_next_send_wqe(cqp, i);
        ASSERT_NE(wqe, nullptr);
        selkiw_cqp_write_header(cqp, wqe, (uint64_t)SELKIW_OP_NOP << 32);
    }
    EXPECT_EQ(selkiw_sc_cqp_get_next_send_wqe(cqp, 9), nullptr) << "three outstanding fill a ring of four";
    selkiw_sc_cqp_post_sq(cqp);
    for (uint32_t i = 0; i + 1 < kCqpEntries; ++i) {
        EXPECT_EQ(selkiw_sc_poll_for_cqp_op_done(cqp, SELKIW_OP_NOP, nullptr), SELKIW_SUCCESS) << i;
    }

    void* wqe = selkiw_sc_cqp_get_next_send_wqe(cqp, 0x77);
    ASSERT_NE(wqe, nullptr);
    selkiw_cqp_write_header(cqp, wqe, 0x3Full << 32);
    selkiw_sc_cqp_post_sq(cqp);
    selkiw_ccq_cqe_info info = {};
    EXPECT_EQ(selkiw_sc_poll_for_cqp_op_done(cqp, 0x3F, &info), SELKIW_ERR_CQP_COMPL_ERROR);
    EXPECT_TRUE(info.error);
    EXPECT_EQ(info.maj_err_code, hostsim::selk::kPeMajorError);
    EXPECT_EQ(info.min_err_code, hostsim::selk::kPeMinorUnknownOpcode);
    EXPECT_EQ(info.op_code, 0x3F);

    // A WQE whose valid bit is not the pass's is not taken: no completion comes.
    const uint64_t taken = Engine().counts().wqes;
    wqe = selkiw_sc_cqp_get_next_send_wqe(cqp, 0x78);
    ASSERT_NE(wqe, nullptr);
    selkiw_put64(&hw, wqe, SELKIW_WQE_HEADER_WORD,
                 (uint64_t)SELKIW_OP_NOP << 32 | (uint64_t)(cqp->polarity ^ 1) << SELKIW_WQE_VALID_SHIFT);
    selkiw_sc_cqp_post_sq(cqp);
    EXPECT_EQ(selkiw_sc_poll_for_cqp_op_done(cqp, SELKIW_OP_NOP, nullptr), SELKIW_ERR_TIMEOUT);
    EXPECT_EQ(Engine().counts().wqes, taken);
    // Written right, the engine takes it at the next doorbell.
    selkiw_cqp_write_header(cqp, wqe, (uint64_t)SELKIW_OP_NOP << 32);
    selkiw_sc_cqp_post_sq(cqp);
    EXPECT_EQ(selkiw_sc_poll_for_cqp_op_done(cqp, SELKIW_OP_NOP, nullptr), SELKIW_SUCCESS);
    ASSERT_EQ(plane.Down(), SELKIW_SUCCESS);
    EXPECT_EQ(Engine().counts().objects(), 0u);
}

TEST_F(SelkiwBringUp, ACqpThatNeverComesUpLeavesNothing) {
    SetFault("pe_cqp_down", 1);
    EXPECT_EQ(plane.Up(), SELKIW_ERR_TIMEOUT);
    EXPECT_EQ(Engine().counts().objects(), 0u);
    EXPECT_EQ(DmaBlocks(), dmaBefore);
    EXPECT_EQ(OutstandingAllocations(), blocksBefore);
}

#if defined(KOR_TRACK_ALLOCATIONS)
TEST_F(SelkiwBringUp, EveryFailedAllocationLeavesNothingBehind) {
    lumora_test::SweepScenario s;
    s.run = [this] { return UpAndDown(); };
    for (const bool persistent : {false, true}) {
        SCOPED_TRACE(persistent ? "allocations from the N-th on" : "the N-th allocation");
        lumora_test::AllocationFault fault(persistent);
        const lumora_test::SweepReport report = lumora_test::SweepFaults(fault, s);
        EXPECT_GT(report.chances, 5u);
    }
}
#endif

TEST_F(SelkiwBringUp, EveryFailedCommandOrDmaBlockLeavesNothingBehind) {
    lumora_test::SweepScenario s;
    s.run = [this] { return UpAndDown(); };
    SweepCommandsAndDmaBlocks(
        s, [this]() -> hostsim::selk::ProtocolEngine& { return Engine(); }, hw, handle);
}

}  // namespace
}  // namespace selktest
