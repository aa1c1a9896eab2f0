// The protocol engine's control plane of one function brought up as the bring-up layer does
// (device, CQP, HMC with its PBLE pool, CCQ, CEQ 0, AEQ) and taken down in reverse, for the
// tests that run against the simulated engine; a failed step takes down what was made before.
#pragma once

#include <cstring>
#include <functional>
#include <string>

#include "fault_sweep.h"
#include "kor_generic_services.h"
#include "model/selk/selk_pe_engine.h"

#include "kor_os.h"
#include "shared/pe/selkiw_ccq.h"
#include "shared/pe/selkiw_cqp.h"
#include "shared/pe/selkiw_device.h"
#include "shared/pe/selkiw_event_queues.h"
#include "shared/pe/selkiw_hmc.h"
#include "shared/pe/selkiw_osdep.h"
#include "shared/pe/selkiw_pble.h"

namespace selktest {

// A CQP ring of 4 takes three commands at a time. That is enough here, because the bring-up waits
// for its commands rather than piling them up.
constexpr uint32_t kCqpEntries = 4;
constexpr uint32_t kCcqEntries = 4;
constexpr uint32_t kRequestedQps = 128;

// Returns zeroed memory, or null when the allocation fails, and runs no constructor, so it suits
// plain records. The zeroing matters for the teardown, which decides by null pointers and zero
// counts what there is to release.
template <typename T>
inline T* AllocateRecord(size_t count = 1) {
    void* block = KOR_ALLOCATE(sizeof(T) * count);
    if (block != nullptr) {
        memset(block, 0, sizeof(T) * count);
    }
    return static_cast<T*>(block);
}

// The caller sets hw and then calls Up. The four flags record which destroy commands are owed to
// the engine, while null pointers record which memory exists. Keeping the two apart lets Down
// handle a bring-up that stopped at any step, for example with the CQ memory allocated but the CCQ
// not created.
struct ControlPlane {
    selk_hw* hw = nullptr;
    selkiw_sc_dev* dev = nullptr;
    selkiw_dma_mem query = {}, commit = {}, sq = {}, ctx = {}, cqes = {}, shadow = {}, ceqRing = {}, aeqRing = {};
    uint64_t* scratch = nullptr;
    selkiw_status failed = SELKIW_SUCCESS;  // the shared code's status of the failed step
    bool cqpUp = false, ccqUp = false, ceqUp = false, aeqUp = false;

    // Keeps the first failure only, so an error that follows from it, such as a destroy failing
    // after a failed create, does not hide the cause. Up and Down share the field, and nothing
    // here resets it.
    bool Step(selkiw_status status) {
        if (status != SELKIW_SUCCESS && failed == SELKIW_SUCCESS) {
            failed = status;
        }
        return status == SELKIW_SUCCESS;
    }
    // The block is cleared because the queues tell new entries by a valid bit that is 1 on the
    // first pass. Leftover bits in fresh memory could otherwise pass for a completion or an event.
    selkiw_status Dma(selkiw_dma_mem* m, uint32_t size, uint32_t alignment) {
        const selkiw_status status = selkiw_allocate_dma_mem(hw, m, size, alignment);
        if (status == SELKIW_SUCCESS) {
            selkiw_clear(hw, m->va, size);
        }
        return status;
    }

    // The order is forced by use: device init fills in the operation tables the later steps call
    // through, the HMC step issues commands on the CQP, and the queues after it are created by CQP
    // commands too. The || chain stops at the first failed step, and Fail then takes down what
    // exists.
    selkiw_status Up() {
        dev = AllocateRecord<selkiw_sc_dev>();
        if (dev == nullptr || !Step(Dma(&commit, SELKIW_FPM_BUF_BYTES, 4)) ||
            !Step(Dma(&query, SELKIW_FPM_BUF_BYTES, 4))) {
            // The caller sees SELKIW_ERR_NO_MEMORY for any failure up to here, while the failed
            // field keeps the status the DMA call really gave.
            return Fail(SELKIW_ERR_NO_MEMORY);
        }
        selkiw_device_init_info info = {};
        info.fpm_query_buf_pa = query.pa;
        info.fpm_commit_buf_pa = commit.pa;
        info.fpm_query_buf = query.va;
        info.fpm_commit_buf = commit.va;
        info.hw = hw;
        info.reg_base = hw->reg_base;
        info.hmc_fn_id = hw->pf_id;
        info.is_pf = true;
        if (!Step(selkiw_device_init(dev, &info)) || !Step(MakeCqp()) || !Step(MakeHmc()) || !Step(MakeCcq()) ||
            !Step(MakeCeq()) || !Step(MakeAeq())) {
            return Fail(failed);
        }
        return SELKIW_SUCCESS;
    }
    // The status arrives by value, so nothing Down records can change it. The fallback makes sure
    // that a failed bring-up is not reported as SELKIW_SUCCESS.
    selkiw_status Fail(selkiw_status status) {
        Down();
        return status != SELKIW_SUCCESS ? status : SELKIW_ERR_NO_MEMORY;
    }

    // Both host records are requested before either is checked. Leaving early is fine at any
    // point, since the pointers are already stored where Down finds them.
    selkiw_status MakeCqp() {
        scratch = AllocateRecord<uint64_t>(kCqpEntries);
        dev->cqp = AllocateRecord<selkiw_sc_cqp>();
        if (scratch == nullptr || dev->cqp == nullptr) {
            return SELKIW_ERR_NO_MEMORY;
        }
        selkiw_status status = Dma(&sq, kCqpEntries * SELKIW_WQE_BYTES, 128);
        // This form, used in all the Make methods, runs the next call only if the status so far is
        // good, and otherwise passes the first error through.
        status = status != SELKIW_SUCCESS ? status : Dma(&ctx, SELKIW_CQP_HOST_CTX_BYTES, 128);
        if (status != SELKIW_SUCCESS) {
            return status;
        }
        selkiw_cqp_init_info info = {};
        info.host_ctx_pa = ctx.pa;
        info.sq_pa = sq.pa;
        info.dev = dev;
        info.sq = sq.va;
        info.host_ctx = ctx.va;
        info.scratch_array = scratch;
        info.sq_size = kCqpEntries;
        status = dev->cqp_ops->cqp_init(dev->cqp, &info);
        uint16_t maj = 0, min = 0;
        status = status != SELKIW_SUCCESS ? status : dev->cqp_ops->cqp_create(dev->cqp, 0, &maj, &min);
        // Set only after a successful create. If create fails, Down frees the memory but sends no
        // destroy for a CQP that is not running.
        cqpUp = status == SELKIW_SUCCESS;
        return status;
    }

    // Config works out how many objects of each type there are, then each type with a count gets
    // its backing pages, then the engine is told that the static pages are in place. The PBLE pool
    // comes last because its size is one of the counts config produced.
    selkiw_status MakeHmc() {
        dev->hmc_info = AllocateRecord<selkiw_hmc_info>();
        if (dev->hmc_info == nullptr) {
            return SELKIW_ERR_NO_MEMORY;
        }
        dev->hmc_info->signature = SELKIW_TAG_HMC;
        dev->hmc_info->hmc_obj = AllocateRecord<selkiw_hmc_obj_info>(SELKIW_HMC_OBJ_TYPES);
        if (dev->hmc_info->hmc_obj == nullptr) {
            return SELKIW_ERR_NO_MEMORY;
        }
        selkiw_status status = selkiw_config_fpm_values(dev, kRequestedQps);
        // The status is part of the loop condition, so the first type that fails ends the loop and
        // its error is returned below.
        for (uint32_t type = 0; type < SELKIW_HMC_OBJ_TYPES && status == SELKIW_SUCCESS; ++type) {
            const uint32_t cnt = dev->hmc_info->hmc_obj[type].cnt;
            if (cnt != 0) {
                selkiw_hmc_create_obj_info info = {};
                info.hmc_info = dev->hmc_info;
                info.rsrc_type = type;
                info.count = cnt;
                info.entry_type = SELKIW_SD_TYPE_PAGED;
                info.is_pf = true;
                status = dev->hmc_ops->create_hmc_obj(dev, &info);
            }
        }
        if (status == SELKIW_SUCCESS) {
            status = dev->cqp_misc_ops->static_hmc_pages_allocated(dev->cqp, 0, dev->hmc_fn_id, true, true);
        }
        if (status != SELKIW_SUCCESS) {
            return status;
        }
        const uint32_t pbles = dev->hmc_info->hmc_obj[SELKIW_HMC_TYPE_PBLE].cnt;
        dev->pble_rsrc = AllocateRecord<selkiw_pble_rsrc>();
        if (dev->pble_rsrc == nullptr) {
            return SELKIW_ERR_NO_MEMORY;
        }
        // The tracking arrays scale with the pool: one record per 64 PBLEs in the first and one
        // per 1024 in the second. A pool of 4096 would get 64 and 4 records.
        dev->pble_rsrc->type[SELKIW_PBLE_CHUNK_256].chunks = AllocateRecord<selkiw_pble_chunk>(pbles / 64);
        dev->pble_rsrc->type[SELKIW_PBLE_CHUNK_4K].chunks = AllocateRecord<selkiw_pble_chunk>(pbles / 1024);
        if (dev->pble_rsrc->type[0].chunks == nullptr || dev->pble_rsrc->type[1].chunks == nullptr) {
            return SELKIW_ERR_NO_MEMORY;
        }
        status = dev->hmc_ops->pf_hmc_init_pble(dev);
        uint32_t chunk = 0;
        // One chunk is taken so that the pool is really used during the run. Its index is not
        // kept, because FreeHmc deletes the pool's objects as a whole.
        return status != SELKIW_SUCCESS ? status : dev->hmc_ops->pf_hmc_alloc_pble(dev, SELKIW_PBLE_CHUNK_4K, &chunk);
    }

    selkiw_status MakeCcq() {
        dev->ccq = AllocateRecord<selkiw_sc_cq>();
        if (dev->ccq == nullptr) {
            return SELKIW_ERR_NO_MEMORY;
        }
        // 64 bytes per entry goes with large_cqe = 1 below, so the ring is 4 * 64 = 256 bytes.
        // Changing one without the other would make the stride and the memory disagree.
        selkiw_status status = Dma(&cqes, kCcqEntries * 64, 128);
        status = status != SELKIW_SUCCESS ? status : Dma(&shadow, 64, 128);
        if (status != SELKIW_SUCCESS) {
            return status;
        }
        selkiw_ccq_init_info info = {};
        info.cq_pa = cqes.pa;
        info.shadow_area_pa = shadow.pa;
        info.dev = dev;
        info.cq_base = cqes.va;
        info.shadow_area = shadow.va;
        info.cq_size = kCcqEntries;
        info.large_cqe = 1;
        info.pbl_chunk_size = 1;
        selkiw_sc_cq* ccq = dev->ccq;
        status = dev->ccq_ops->ccq_init(ccq, &info);
        status = status != SELKIW_SUCCESS ? status : dev->ccq_ops->ccq_create(ccq, 0, 1, true);
        ccqUp = status == SELKIW_SUCCESS;
        return status;
    }

    // The id is left at 0 by the zeroed info, which matches the table slot the record is stored
    // in. The record must be in the device's table, as Down looks for it there.
    selkiw_status MakeCeq() {
        dev->ceq[0] = AllocateRecord<selkiw_sc_ceq>();
        if (dev->ceq[0] == nullptr) {
            return SELKIW_ERR_NO_MEMORY;
        }
        selkiw_status status = Dma(&ceqRing, 64, 256);
        if (status != SELKIW_SUCCESS) {
            return status;
        }
        selkiw_ceq_init_info info = {};
        info.ceqe_pa = ceqRing.pa;
        info.dev = dev;
        info.ceqe_base = ceqRing.va;
        info.elem_cnt = 1;
        selkiw_sc_ceq* ceq = dev->ceq[0];
        status = dev->ceq_ops->ceq_init(ceq, &info);
        status = status != SELKIW_SUCCESS ? status : dev->ceq_ops->cceq_create(ceq, 0);
        ceqUp = status == SELKIW_SUCCESS;
        return status;
    }

    selkiw_status MakeAeq() {
        dev->aeq = AllocateRecord<selkiw_sc_aeq>();
        if (dev->aeq == nullptr) {
            return SELKIW_ERR_NO_MEMORY;
        }
        selkiw_status status = Dma(&aeqRing, 128, 256);
        if (status != SELKIW_SUCCESS) {
            return status;
        }
        selkiw_aeq_init_info info = {};
        info.aeqe_pa = aeqRing.pa;
        info.dev = dev;
        info.aeqe_base = aeqRing.va;
        info.elem_cnt = 1;
        selkiw_sc_aeq* aeq = dev->aeq;
        status = dev->aeq_ops->aeq_init(aeq, &info);
        status = status != SELKIW_SUCCESS ? status : dev->aeq_ops->aeq_create(aeq, 0, true);
        // With the AEQ the completion is collected by a separate call, so the flag below needs
        // both the command and its completion to succeed.
        status = status != SELKIW_SUCCESS ? status : dev->aeq_ops->aeq_create_done(aeq);
        aeqUp = status == SELKIW_SUCCESS;
        return status;
    }

    // The blocks start out with a null va, so one that was not reached by the bring-up is skipped.
    void FreeDma(selkiw_dma_mem* m) {
        if (m->va != nullptr) {
            selkiw_free_dma_mem(hw, m);
        }
    }

    // AEQ, CEQ 0, CCQ, HMC, CQP, device buffers; each queue's memory after its destroy. The
    // first failed destroy is kept in `failed`.
    selkiw_status Down() {
        // No device record means nothing was brought up or it is already down, so a second call
        // does nothing. Fail has already run Down after a failed Up, and a test may still call it
        // again.
        if (dev == nullptr) {
            return SELKIW_SUCCESS;
        }
        if (aeqUp) {
            // The result goes to Step but does not stop the teardown. The completion is collected
            // and the memory freed even when the destroy failed, so an injected fault shows up as
            // a status and not as a leak.
            Step(dev->aeq_ops->aeq_destroy(dev->aeq, 0, true));
            Step(dev->aeq_ops->aeq_destroy_done(dev->aeq));
            aeqUp = false;
        }
        FreeDma(&aeqRing);
        KOR_FREE(dev->aeq);
        dev->aeq = nullptr;
        if (ceqUp) {
            Step(dev->ceq_ops->ceq_destroy(dev->ceq[0], 0, true));
            Step(dev->ceq_ops->cceq_destroy_done(dev->ceq[0]));
            ceqUp = false;
        }
        FreeDma(&ceqRing);
        KOR_FREE(dev->ceq[0]);
        dev->ceq[0] = nullptr;
        if (ccqUp) {
            Step(dev->ccq_ops->ccq_destroy(dev->ccq, 0, true));
            ccqUp = false;
        }
        FreeDma(&cqes);
        FreeDma(&shadow);
        KOR_FREE(dev->ccq);
        dev->ccq = nullptr;
        // Placed after the queues and before the CQP, the reverse of Up. The SD updates go through
        // a handler in the CQP record, so the record has to outlive the objects.
        FreeHmc();
        if (cqpUp) {
            Step(dev->cqp_ops->cqp_destroy(dev->cqp));
            cqpUp = false;
        }
        // The queue and its context are memory the engine was given at create, so they are
        // released after the destroy, not before.
        FreeDma(&sq);
        FreeDma(&ctx);
        KOR_FREE(scratch);
        scratch = nullptr;
        KOR_FREE(dev->cqp);
        dev->cqp = nullptr;
        FreeDma(&query);
        FreeDma(&commit);
        KOR_FREE(dev);
        dev = nullptr;
        // The status lives in this struct and not in the device record, so it can be read after
        // the record is gone. It may also be the error of an earlier failed Up step.
        return failed;
    }

    void FreeHmc() {
        selkiw_hmc_info* hmc = dev->hmc_info;
        if (hmc == nullptr) {
            return;
        }
        // MakeHmc can stop before the object table or the SD table exists. Without both there are
        // no objects to delete, and only the records below are left to free.
        if (hmc->hmc_obj != nullptr && hmc->sd_table.sd_entry != nullptr) {
            for (uint32_t type = 0; type < SELKIW_HMC_OBJ_TYPES; ++type) {
                // Goes by the configured count, not by what was created, so after a partly failed
                // MakeHmc it also covers types whose create was not reached.
                const uint32_t cnt = hmc->hmc_obj[type].cnt;
                if (cnt != 0) {
                    selkiw_hmc_del_obj_info info = {};
                    info.hmc_info = hmc;
                    info.rsrc_type = type;
                    info.count = cnt;
                    info.is_pf = true;
                    Step(dev->hmc_ops->del_hmc_obj(dev, &info));
                }
            }
            dev->hmc_ops->pf_hmc_del_pble_objects(dev, hmc->hmc_fn_id);
        }
        // The SD table is freed after the deletes above, which need its entries. In the same way
        // the object table goes before the record that holds its pointer.
        if (hmc->sd_table.addr.va != nullptr) {
            selkiw_free_virt_mem(hw, &hmc->sd_table.addr);
        }
        if (dev->pble_rsrc != nullptr) {
            KOR_FREE(dev->pble_rsrc->type[0].chunks);
            KOR_FREE(dev->pble_rsrc->type[1].chunks);
            KOR_FREE(dev->pble_rsrc);
            dev->pble_rsrc = nullptr;
        }
        KOR_FREE(hmc->hmc_obj);
        KOR_FREE(hmc);
        dev->hmc_info = nullptr;
    }
};

// The N-th DMA allocation of the run fails (through the family's DMA service, which hands out
// the same driver blocks).
inline KOR_ADAPTER_HANDLE g_dmaAdapter = nullptr;
// 0 in g_dmaFailAt switches the fault off, and calls are counted only while it is on.
inline uint64_t g_dmaCalls = 0, g_dmaFailAt = 0, g_dmaFired = 0;
inline void* CountedDma(selk_hw*, uint32_t size, uint32_t alignment, uint64_t* bus) {
    // The count goes on past the chosen call, so exactly one allocation fails per run. With 3
    // armed, calls 1 and 2 succeed, the third returns null, and the fourth succeeds again.
    if (g_dmaFailAt != 0 && ++g_dmaCalls == g_dmaFailAt) {
        ++g_dmaFired;
        return nullptr;
    }
    return _KorAllocateDeviceDmaMemory(g_dmaAdapter, size, alignment, bus, KOR_HERE);
}
inline void CountedDmaFree(selk_hw*, void* va) { _KorFreeDeviceDmaMemory(g_dmaAdapter, va, KOR_HERE); }

class DmaFault : public lumora_test::FaultSource {
public:
    std::string name() const override { return "the N-th DMA allocation"; }
    // The counters are cleared for every round, so n counts from the start of that run and the
    // fired count does not carry over.
    void arm(uint64_t n) override {
        g_dmaCalls = 0;
        g_dmaFired = 0;
        g_dmaFailAt = n;
    }
    uint64_t disarm() override {
        g_dmaFailAt = 0;
        return g_dmaFired;
    }
    bool tookEveryFault(uint64_t, uint64_t fired) const override { return fired > 0; }
};

// The N-th WQE of the bring-up completes with an engine error.
class CqpFault : public lumora_test::FaultSource {
public:
    // Takes a function rather than a reference, so the engine is looked up at each use and may be
    // a different object from one run to the next.
    explicit CqpFault(std::function<hostsim::selk::ProtocolEngine&()> engine) : engine_(std::move(engine)) {}
    std::string name() const override { return "the N-th CQP command"; }
    void arm(uint64_t n) override { engine_().failWqeAt(n); }
    // The engine is asked after the reset, so failStruck has to keep its answer across
    // failWqeAt(0).
    uint64_t disarm() override {
        engine_().failWqeAt(0);
        return engine_().failStruck() ? 1 : 0;
    }
    bool tookEveryFault(uint64_t, uint64_t fired) const override { return fired > 0; }

private:
    std::function<hostsim::selk::ProtocolEngine&()> engine_;
};

// Runs `s` with each CQP command, then each DMA allocation through `hw`'s family service, failing
// in turn; the scenario checks that nothing stays behind.
inline void SweepCommandsAndDmaBlocks(const lumora_test::SweepScenario& s,
                                      std::function<hostsim::selk::ProtocolEngine&()> engine, selk_hw& hw,
                                      KOR_ADAPTER_HANDLE handle) {
    {
        SCOPED_TRACE("CQP commands");
        CqpFault fault(std::move(engine));
        const lumora_test::SweepReport report = lumora_test::SweepFaults(fault, s);
        // A lower bound on the commands the sweep could fail. Without it a scenario that gave up
        // early would pass with hardly any fault tried.
        EXPECT_GE(report.chances, 8u) << "query, commit, SD updates, static pages, CCQ, CEQ, AEQ";
    }
    {
        SCOPED_TRACE("DMA allocations");
        // The whole service table is saved and put back after the sweep. The adapter handle is set
        // before the hooks, which use it from their first call.
        const selk_osdep_services saved = hw.osdep;
        g_dmaAdapter = handle;
        hw.osdep.alloc_dma = CountedDma;
        hw.osdep.free_dma = CountedDmaFree;
        DmaFault fault;
        const lumora_test::SweepReport report = lumora_test::SweepFaults(fault, s);
        // EXPECT and not ASSERT, because an early return would leave the counting hooks installed
        // in hw. A control plane takes eight blocks itself, two for the device and two each for
        // the CQP, the CCQ and the event queues; the rest come from the shared code, such as the
        // SD buffer.
        EXPECT_GE(report.chances, 12u);
        hw.osdep = saved;
    }
}

}  // namespace selktest
