// The protocol engine's control plane over the small fake 40-gigabit function of the shared-code
// tests (test_selk_shared_fixture.h): a device record on the fake's registers, a control queue
// pair whose send queue and host context are DMA blocks of the fake, and a stand-in engine the
// test gives for what the doorbell does (the default moves the CQP tail register on by the
// WQEs posted, so that commands that complete on the registers complete).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "shared/pe/selkiw_ccq.h"
#include "shared/pe/selkiw_cqp.h"
#include "shared/pe/selkiw_device.h"
#include "shared/pe/selkiw_event_queues.h"
#include "shared/pe/selkiw_hmc.h"
#include "shared/pe/selkiw_osdep.h"
#include "shared/pe/selkiw_pble.h"
#include "test_selk_shared_fixture.h"

namespace selktest {

using PeWqe = std::array<uint64_t, 8>;
// What the stand-in engine does with one posted WQE (its index and words).
using PeEngine = std::function<void(uint32_t index, const PeWqe& wqe)>;

inline PeEngine* g_peEngine = nullptr;
inline uint32_t g_peTail = 0;
inline uint64_t* g_peSq = nullptr;
inline uint32_t g_peSqSize = 0;

inline uint64_t g_peRegisterReads = 0;

inline KOR_STATUS PeFakeRead(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    ++g_peRegisterReads;
    return FakeRead(handle, offset, value);
}

inline KOR_STATUS PeFakeWrite(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    FakeWrite(handle, offset, value);
    if (offset == SELKIW_REG_CQP_DOORBELL.pf && g_peSq != nullptr && g_peSqSize != 0) {
        while (g_peTail != value % g_peSqSize) {
            PeWqe w;
            memcpy(w.data(), g_peSq + 8 * g_peTail, sizeof(w));
            if (g_peEngine != nullptr && *g_peEngine) {
                (*g_peEngine)(g_peTail, w);
            }
            g_peTail = (g_peTail + 1) % g_peSqSize;
            g_device->regs[SELKIW_REG_CQP_TAIL.pf] = (g_device->regs[SELKIW_REG_CQP_TAIL.pf] & ~0x7FFu) | g_peTail;
        }
    }
    return KOR_SUCCESS;
}

class PeFixture : public SelkShared {
protected:
    void SetUp() override {
        SelkShared::SetUp();
        adapter->Operations.WriteMacRegister32 = PeFakeWrite;
        adapter->Operations.ReadMacRegister32 = PeFakeRead;
        g_peEngine = &engine;
        g_peTail = 0;
        device.regs[SELKIW_REG_PE_DOORBELL_CSR] = 1u << 4;
    }
    void TearDown() override {
        FreeQueues();
        g_peEngine = nullptr;
        g_peSq = nullptr;
        g_peSqSize = 0;
        SelkShared::TearDown();
    }

    selkiw_status InitDevice(bool isPf = true, uint8_t fnId = 0) {
        selkiw_device_init_info info = {};
        info.hw = &hw;
        info.hmc_fn_id = fnId;
        info.is_pf = isPf;
        info.reg_base = regBase;
        return selkiw_device_init(&dev, &info);
    }

    // A CQP of `size` WQEs, up at once (the status register reads 1).
    void MakeCqp(uint32_t size = 4) {
        ASSERT_EQ(InitDevice(), SELKIW_SUCCESS);
        ASSERT_EQ(selkiw_allocate_dma_mem(&hw, &sq, size * SELKIW_WQE_BYTES, 128), SELKIW_SUCCESS);
        ASSERT_EQ(selkiw_allocate_dma_mem(&hw, &ctx, SELKIW_CQP_HOST_CTX_BYTES, 128), SELKIW_SUCCESS);
        scratch.assign(size, 0);
        selkiw_cqp_init_info info = {};
        info.host_ctx_pa = ctx.pa;
        info.sq_pa = sq.pa;
        info.dev = &dev;
        info.sq = sq.va;
        info.host_ctx = ctx.va;
        info.scratch_array = scratch.data();
        info.sq_size = size;
        ASSERT_EQ(selkiw_sc_cqp_init(&cqp, &info), SELKIW_SUCCESS);
        device.regs[SELKIW_REG_CQP_STATUS.pf] = 1;
        uint16_t maj = 0, min = 0;
        ASSERT_EQ(selkiw_sc_cqp_create(&cqp, 0, &maj, &min), SELKIW_SUCCESS);
        g_peSq = static_cast<uint64_t*>(sq.va);
        g_peSqSize = size;
    }

    // A CCQ of `entries` CQEs (64 bytes when `large`), initialised only.
    void MakeCcq(uint32_t entries = 4, bool large = true) {
        const uint32_t stride = large ? 64 : 32;
        ASSERT_EQ(selkiw_allocate_dma_mem(&hw, &cqes, entries * stride, 128), SELKIW_SUCCESS);
        ASSERT_EQ(selkiw_allocate_dma_mem(&hw, &shadow, 64, 128), SELKIW_SUCCESS);
        selkiw_ccq_init_info info = {};
        info.cq_pa = cqes.pa;
        info.shadow_area_pa = shadow.pa;
        info.dev = &dev;
        info.cq_base = cqes.va;
        info.shadow_area = shadow.va;
        info.cq_size = entries;
        info.large_cqe = large ? 1 : 0;
        ASSERT_EQ(selkiw_sc_ccq_init(&ccq, &info), SELKIW_SUCCESS);
    }

    // Writes a completion into CQE `slot` of the CCQ.
    void PutCqe(uint32_t slot, uint64_t context, uint64_t ret, uint64_t status) {
        uint64_t* e = reinterpret_cast<uint64_t*>(static_cast<uint8_t*>(cqes.va) + slot * (ccq.large_cqe ? 64 : 32));
        e[1] = context;
        e[2] = ret;
        e[3] = status;
    }

    // A completion of WQE `index` as the engine writes it (valid bit `valid`).
    static uint64_t CqeStatus(uint32_t index, uint64_t valid, bool error = false, uint16_t maj = 0, uint16_t min = 0) {
        return (uint64_t)min | (uint64_t)maj << 16 | (uint64_t)index << 32 | (uint64_t)(error ? 1 : 0) << 55 |
               valid << 63;
    }

    uint64_t* Wqe(uint32_t index) { return static_cast<uint64_t*>(sq.va) + 8 * index; }

    void FreeQueues() {
        for (selkiw_dma_mem* m : {&sq, &ctx, &cqes, &shadow}) {
            if (m->va != nullptr) {
                selkiw_free_dma_mem(&hw, m);
            }
        }
        if (cqp.sdbuf.va != nullptr) {
            selkiw_free_dma_mem(&hw, &cqp.sdbuf);
        }
    }

    PeEngine engine;
    uint8_t* regBase = nullptr;
    selkiw_sc_dev dev = {};
    selkiw_sc_cqp cqp = {};
    selkiw_sc_cq ccq = {};
    selkiw_dma_mem sq = {}, ctx = {}, cqes = {}, shadow = {};
    std::vector<uint64_t> scratch;
};

}  // namespace selktest
