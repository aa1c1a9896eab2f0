// The queue-pair and table commands on the default host's 40-gigabit function: posted on a CQP
// that completes on its registers, the simulated engine reads the QP's host context from the
// host's DMA memory, keeps the QP and the ARP entry, and answers a command on an object it does
// not hold with an error in the tail register.
#include <gtest/gtest.h>

#include "model/selk/selk_model.h"
#include "shared/pe/selkiw_cqp.h"
#include "shared/pe/selkiw_device.h"
#include "shared/pe/selkiw_osdep.h"
#include "shared/pe/selkiw_qp.h"
#include "shared/pe/selkiw_stag.h"
#include "test_selk_i_fixture.h"

namespace selktest {
namespace {

// Posts commands through the driver's own builders and checks the answers against the state the
// simulated engine keeps. SetUp opens the adapter, fills the device record, allocates the DMA
// blocks and creates the CQP, in that order, because each step uses the one before. Run then takes
// a command through build, post and poll, and the test looks at the engine's objects through
// Engine(). TearDown goes the other way: the CQP is destroyed before its memory is freed, and the
// host goes last.
constexpr uint32_t kEntries = 8;

class SelkiwEngineHost : public SelkHost {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({SelkFunction()}));
        ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
        hw.adapter = handle;
        selkiw_device_init_info info = {};
        info.hw = &hw;
        info.reg_base = hw.reg_base;
        info.is_pf = true;
        ASSERT_EQ(selkiw_device_init(&dev, &info), SELKIW_SUCCESS);
        ASSERT_EQ(selkiw_allocate_dma_mem(&hw, &sq, kEntries * SELKIW_WQE_BYTES, 128), SELKIW_SUCCESS);
        ASSERT_EQ(selkiw_allocate_dma_mem(&hw, &ctx, SELKIW_CQP_HOST_CTX_BYTES, 128), SELKIW_SUCCESS);
        ASSERT_EQ(selkiw_allocate_dma_mem(&hw, &qpCtx, SELKIW_QP_CTX_BYTES, 256), SELKIW_SUCCESS);
        // The context is zeroed first, so the engine reads no leftover bytes from it.
        selkiw_clear(&hw, qpCtx.va, SELKIW_QP_CTX_BYTES);
        selkiw_cqp_init_info c = {};
        c.host_ctx_pa = ctx.pa;
        c.sq_pa = sq.pa;
        c.dev = &dev;
        c.sq = sq.va;
        c.host_ctx = ctx.va;
        c.scratch_array = scratch;
        c.sq_size = kEntries;
        ASSERT_EQ(selkiw_sc_cqp_init(&cqp, &c), SELKIW_SUCCESS);
        ASSERT_EQ(selkiw_sc_cqp_create(&cqp, 0, nullptr, nullptr), SELKIW_SUCCESS);
    }
    void TearDown() override {
        // gtest calls TearDown even after a fatal failure in SetUp. The record starts zeroed, so
        // without the tag there is no CQP to destroy.
        if (cqp.signature == SELKIW_TAG_CQP) {
            EXPECT_EQ(selkiw_sc_cqp_destroy(&cqp), SELKIW_SUCCESS);
        }
        for (selkiw_dma_mem* m : {&sq, &ctx, &qpCtx}) {
            if (m->va != nullptr) {
                selkiw_free_dma_mem(&hw, m);
            }
        }
        SelkHost::TearDown();
    }
    // The cast is to a reference, so a function with another kind of model throws std::bad_cast
    // here instead of yielding a null engine.
    hostsim::selk::ProtocolEngine& Engine() {
        return dynamic_cast<hostsim::selk::SelkModel&>(
                   host().function(*hostsim::PciLocation::parse("0000:5e:00.0"))->model())
            .protocolEngine();
    }
    // Posts what `build` wrote (not posted) and waits for it on the registers.
    selkiw_status Run(const std::function<selkiw_status()>& build) {
        // The tail is read before the command is posted, as the poll needs the old value to see it
        // move. Builders must be called with their post flag false, since posting is done here;
        // the first failing step ends the run with its status.
        uint32_t tail = 0;
        selkiw_status status = selkiw_cqp_read_tail(&cqp, &tail);
        status = status != SELKIW_SUCCESS ? status : build();
        return status != SELKIW_SUCCESS ? status : selkiw_cqp_post_and_poll(&cqp, true, 1000, tail);
    }

    KOR_ADAPTER_HANDLE handle = nullptr;
    selk_hw hw = {};
    selkiw_sc_dev dev = {};
    selkiw_sc_cqp cqp = {};
    selkiw_dma_mem sq = {}, ctx = {}, qpCtx = {};
    uint64_t scratch[kEntries] = {};
};

TEST_F(SelkiwEngineHost, QpFromHostMemoryAndAnArpEntry) {
    selkiw_sc_qp qp = {};
    qp.dev = &dev;
    qp.qp_uk.qp_id = 3;
    qp.sq_pa = 0x5000;
    qp.hw_sq_size = 2;
    qp.hw_host_ctx_pa = qpCtx.pa;
    selkiw_qp_host_ctx_info info = {};
    ASSERT_EQ(selkiw_sc_qp_setctx(&qp, qpCtx.va, &info), SELKIW_SUCCESS);
    const selkiw_create_qp_info create = {1, 0, 0, 0, 0, 0};
    ASSERT_EQ(Run([&] { return selkiw_sc_qp_create(&qp, &create, 0, false); }), SELKIW_SUCCESS);
    ASSERT_EQ(Engine().objects().qps().count(3), 1u);
    EXPECT_EQ(Engine().objects().qps().at(3).context[1], 0x5000u);
    // hw_sq_size is 2, and 2 << 12 is 0x2000.
    EXPECT_EQ(Engine().objects().qps().at(3).context[3], 0x2000u) << "the SQ size code at 15:12";

    selkiw_add_arp_cache_entry_info arp = {{2, 0, 0, 0, 0, 1}, 0x0A000001, 40, 0};
    ASSERT_EQ(Run([&] { return selkiw_sc_add_arp_cache_entry(&cqp, &arp, 0, false); }), SELKIW_SUCCESS);
    EXPECT_EQ(Engine().objects().arp().at(40).value, 0x0A000001u);
    // The QP and the ARP entry make two.
    EXPECT_EQ(Engine().counts().tableObjects, 2u);

    ASSERT_EQ(Run([&] { return selkiw_sc_qp_destroy(&qp, 0, false, false, false); }), SELKIW_SUCCESS);
    // Sampled first, so the check below sees exactly the one error that the second destroy adds.
    const uint64_t errors = Engine().counts().errors;
    EXPECT_EQ(Run([&] { return selkiw_sc_qp_destroy(&qp, 0, false, false, false); }), SELKIW_ERR_CQP_COMPL_ERROR)
        << "no such QP";
    EXPECT_EQ(Engine().counts().errors, errors + 1);
    // This also shows that the CQP still carries out commands after one has failed.
    ASSERT_EQ(Run([&] { return selkiw_sc_del_arp_cache_entry(&cqp, 0, 40, false); }), SELKIW_SUCCESS);
    EXPECT_EQ(Engine().counts().tableObjects, 0u);
}

}  // namespace
}  // namespace selktest
