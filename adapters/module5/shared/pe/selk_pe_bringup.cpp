// The bring-up of the 40-gigabit protocol engine (selk_pe_bringup.h).
#include "shared/pe/selk_pe_bringup.h"

#include <cstring>

#include "kor_debug.h"
#include "kor_os.h"
#include "selk_i.h"
#include "shared/pe/selkiw_ccq.h"
#include "shared/pe/selkiw_cqp.h"
#include "shared/pe/selkiw_device.h"
#include "shared/pe/selkiw_event_queues.h"
#include "shared/pe/selkiw_hmc.h"
#include "shared/pe/selkiw_osdep.h"
#include "shared/pe/selkiw_pble.h"
#include "shared/pe/selkiw_vchnl.h"
#include "shared/selk_osdep.h"

namespace {

// Brings one adapter's protocol engine up and down through the shared code's operation tables,
// with a single KOR_SELK_PE_ENGINE record holding the device and its DMA memory.
// _KorSelkInitializeProtocolEngine hangs that record on the adapter's PeInterface and then runs
// its steps in a fixed order, each starting only if the one before it succeeded. The failure path
// of the bring-up and the public release share one walk, _Release, which goes from the AEQ back to
// the device buffers. That is why the destroy routines must cope with objects that were never
// made.
constexpr uint32_t CQP_ENTRIES = 4;
constexpr uint32_t CQP_ALIGN = 128;
constexpr uint32_t CCQ_ENTRIES = 4;
constexpr uint32_t CCQ_CQE_BYTES = 64;
constexpr uint32_t SHADOW_BYTES = 64;
constexpr uint32_t FPM_ALIGN = 4;
constexpr uint32_t EVENT_ALIGN = 256;
constexpr uint32_t CEQE_BYTES = 64;
constexpr uint32_t AEQE_BYTES = 128;
// The two limits also keep the ring sizes inside 32 bits: 0x1FFFF entries of 64 bytes are
// 8,388,544 bytes and 0x7FFFF entries of 128 bytes are 67,108,736, so the multiplication in
// _NewEventQueue cannot wrap.
constexpr uint32_t CEQ_MAX = 0x1FFFF;
constexpr uint32_t AEQ_MAX = 0x7FFFF;
constexpr uint32_t ENGINE_QPS = 128;
// Divisors that turn the PBLE count into chunk array lengths: 4096 PBLEs give 64 records of the
// smaller chunk and 4 of the larger.
constexpr uint32_t PBLE_PER_CHUNK_256 = 64;
constexpr uint32_t PBLE_PER_CHUNK_4K = 1024;
constexpr uint32_t VSI_PE_BIT = 0x2;
// Bits 2, 3 and 5, which are switched together by the `second` argument of
// _KorSelkEnableProtocolEngineForVsi.
constexpr uint32_t VSI_SECOND_BITS = 0x2C;
constexpr uint32_t VSI_LOOPBACK_BIT = 0x100000;
constexpr char DISABLED[] = "Failed to initialize PE: Protocol Engine is disabled\n";

// The engine's records: the shared code's device and the engine memory the layer owns.
struct KOR_SELK_PE_ENGINE {
    // Embedded, not pointed to: the address that _KorSelkGetProtocolEngineDevice gives out is
    // invalid once _Release has freed the engine record.
    selkiw_sc_dev Device;
    // A null va marks a block that is not held. The record starts zeroed, so the free routines can
    // pass over blocks that were never allocated.
    selkiw_dma_mem Commit, Query, Sq, HostContext, Cqes, CcqShadow, CeqRing, AeqRing;
    // One 64-bit word for each CQP entry. The CQP is given this array at its set-up, so it must
    // live as long as the CQP does.
    uint64_t* Scratch;
};

// A null handle, a handle without an adapter and an adapter without a module context all come back
// as null, so callers need one test before touching the hardware.
KOR_SELK_ADAPTER_INTERFACE* _Context(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = handle != nullptr ? _KorGetAdapterFromHandle(handle) : nullptr;
    return adapter != nullptr ? static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext) : nullptr;
}

// Null covers two states alike: no usable context, and an engine that is not up. A caller that
// must tell them apart checks the context first, as the release routine does.
KOR_SELK_PE_ENGINE* _Engine(KOR_ADAPTER_HANDLE handle) {
    KOR_SELK_ADAPTER_INTERFACE* context = _Context(handle);
    return context != nullptr && context->PeInterface != nullptr
               ? static_cast<KOR_SELK_PE_ENGINE*>(context->PeInterface->Engine)
               : nullptr;
}

// The zero fill matters beyond tidiness: the free and destroy routines read a null pointer as "not
// made". No constructor runs, so T has to be a type for which all-zero bytes are a valid state.
template <typename T>
T* _Zeroed(uint32_t count = 1) {
    void* block = KOR_ALLOCATE(sizeof(T) * count);
    if (block != nullptr) {
        memset(block, 0, sizeof(T) * count);
    }
    return static_cast<T*>(block);
}

// Engine memory, cleared; false when it cannot be had.
bool _Dma(selk_hw* hw, selkiw_dma_mem* mem, uint32_t size, uint32_t alignment) {
    // On failure the descriptor is emptied, so that a later _FreeDma finds a null va and does not
    // hand back a block that was never obtained.
    if (selkiw_allocate_dma_mem(hw, mem, size, alignment) != SELKIW_SUCCESS) {
        *mem = {};
        return false;
    }
    selkiw_clear(hw, mem->va, size);
    return true;
}

void _FreeDma(selk_hw* hw, selkiw_dma_mem* mem) {
    if (mem->va != nullptr) {
        selkiw_free_dma_mem(hw, mem);
    }
}

// Gives back the two FPM buffers and wipes the device's pointers and bus addresses to them, so
// that the device record does not go on naming freed memory. It also serves when just one of the
// buffers was allocated.
KOR_STATUS _FreeDevice(KOR_SELK_PE_ENGINE* e) {
    selk_hw* hw = e->Device.hw;
    _FreeDma(hw, &e->Commit);
    _FreeDma(hw, &e->Query);
    e->Device.fpm_query_buf = nullptr;
    e->Device.fpm_commit_buf = nullptr;
    e->Device.fpm_query_buf_pa = 0;
    e->Device.fpm_commit_buf_pa = 0;
    return KOR_SUCCESS;
}

KOR_STATUS _InitDevice(KOR_ADAPTER_HANDLE handle, KOR_SELK_ADAPTER_INTERFACE* context, KOR_SELK_PE_ENGINE* e,
                       uint8_t pf) {
    selk_hw* hw = &context->Hw;
    // Must be set before the first allocation: _FreeDevice, and later the whole of _Release, take
    // the hardware record from here.
    e->Device.hw = hw;
    if (!_Dma(hw, &e->Commit, SELKIW_FPM_BUF_BYTES, FPM_ALIGN) ||
        !_Dma(hw, &e->Query, SELKIW_FPM_BUF_BYTES, FPM_ALIGN)) {
        _FreeDevice(e);
        return KOR_NOT_ENOUGH_SPACE;
    }
    selkiw_device_init_info info = {};
    // The shared code gets each buffer twice, by the address the device uses (pa) and by the
    // address the CPU uses (va). The pairs have to come from the same block.
    info.fpm_query_buf_pa = e->Query.pa;
    info.fpm_commit_buf_pa = e->Commit.pa;
    info.fpm_query_buf = e->Query.va;
    info.fpm_commit_buf = e->Commit.va;
    info.hw = hw;
    // The adapter's mapped register base as it stands now (the doorbells are reached from it).
    info.reg_base = reinterpret_cast<uint8_t*>(_KorGetAdapterFromHandle(handle)->RegisterBase);
    info.hmc_fn_id = hw->pf_id;
    info.is_pf = pf != 0;
    if (selkiw_device_init(&e->Device, &info) != SELKIW_SUCCESS) {
        _FreeDevice(e);
        return KOR_INITIALIZATION_FAILED;
    }
    return KOR_SUCCESS;
}

// Frees host memory without telling the hardware, so a running CQP has to go through _DestroyCqp
// first. The pointer is nulled so that a later _DestroyCqp reports the object as absent.
void _FreeCqp(KOR_SELK_PE_ENGINE* e) {
    selk_hw* hw = e->Device.hw;
    _FreeDma(hw, &e->Sq);
    _FreeDma(hw, &e->HostContext);
    KOR_FREE(e->Scratch);
    e->Scratch = nullptr;
    KOR_FREE(e->Device.cqp);
    e->Device.cqp = nullptr;
}

KOR_STATUS _InitCqp(KOR_SELK_PE_ENGINE* e) {
    selkiw_sc_dev* dev = &e->Device;
    e->Scratch = _Zeroed<uint64_t>(CQP_ENTRIES);
    selkiw_sc_cqp* cqp = _Zeroed<selkiw_sc_cqp>();
    if (e->Scratch == nullptr || cqp == nullptr) {
        // The new record is not yet stored in Device.cqp, where _FreeCqp would look for it, so it
        // has to be freed here by hand.
        KOR_FREE(cqp);
        _FreeCqp(e);
        return KOR_NOT_ENOUGH_SPACE;
    }
    if (!_Dma(dev->hw, &e->Sq, CQP_ENTRIES * SELKIW_WQE_BYTES, CQP_ALIGN) ||
        !_Dma(dev->hw, &e->HostContext, SELKIW_CQP_HOST_CTX_BYTES, CQP_ALIGN)) {
        KOR_FREE(cqp);
        _FreeCqp(e);
        return KOR_NOT_ENOUGH_SPACE;
    }
    selkiw_cqp_init_info info = {};
    info.host_ctx_pa = e->HostContext.pa;
    info.sq_pa = e->Sq.pa;
    info.dev = dev;
    info.sq = e->Sq.va;
    info.host_ctx = e->HostContext.va;
    info.scratch_array = e->Scratch;
    // The count must agree with the one used to size Sq and Scratch above. The shared code is told
    // this number and not the block sizes, so raising it alone would let it run past both.
    info.sq_size = CQP_ENTRIES;
    uint16_t major = 0, minor = 0;
    // The create is tried only after the init succeeded. The success path does not store cqp
    // itself: it relies on cqp_init having put it into Device.cqp, where _AllocateHmc and
    // _DestroyCqp expect it.
    if (dev->cqp_ops->cqp_init(cqp, &info) != SELKIW_SUCCESS ||
        dev->cqp_ops->cqp_create(cqp, 0, &major, &minor) != SELKIW_SUCCESS) {
        dev->cqp = cqp;  // cqp_init may have set it; the record is freed either way
        _FreeCqp(e);
        return KOR_INITIALIZATION_FAILED;
    }
    return KOR_SUCCESS;
}

// The HMC objects and the PBLE pool are given back while the tables that describe them still
// exist, then the descriptor table goes, and the host records last. _AllocateHmc uses this for its
// own failures, so any part may still be missing. Without hmc_info the result is
// KOR_SELK_PE_BAD_ARGUMENT, which _Release merely logs.
KOR_STATUS _FreeHmc(KOR_SELK_PE_ENGINE* e) {
    selkiw_sc_dev* dev = &e->Device;
    selkiw_hmc_info* hmc = dev->hmc_info;
    if (hmc == nullptr) {
        return KOR_SELK_PE_BAD_ARGUMENT;
    }
    if (hmc->hmc_obj != nullptr && hmc->sd_table.sd_entry != nullptr) {
        for (uint32_t type = 0; type < SELKIW_HMC_OBJ_TYPES; ++type) {
            const uint32_t count = hmc->hmc_obj[type].cnt;
            // The create loop in _AllocateHmc skipped the same types, so there is no object to
            // delete.
            if (count == 0) {
                continue;
            }
            selkiw_hmc_del_obj_info info = {hmc, type, 0, count, 0, true};
            // A failed delete is logged and the loop goes on, so one stuck type does not keep the
            // other types or the host memory from being released.
            const selkiw_status status = dev->hmc_ops->del_hmc_obj(dev, &info);
            if (status != SELKIW_SUCCESS) {
                KorDebugPrint(KOR_SELK_PE_TRACE_SHARED,
                              "delete_hmc_object returned error 0x%x for type 0x%X, count 0x%X\n", (unsigned)status,
                              type, count);
            }
        }
        dev->hmc_ops->pf_hmc_del_pble_objects(dev, hmc->hmc_fn_id);
    }
    // Goes after the deletions above, since they are handed the same hmc and work from its table.
    if (hmc->sd_table.addr.va != nullptr) {
        selkiw_free_virt_mem(dev->hw, &hmc->sd_table.addr);
    }
    if (dev->pble_rsrc != nullptr) {
        // The chunk arrays are reachable only through the pool record, so they are freed before
        // it.
        KOR_FREE(dev->pble_rsrc->type[SELKIW_PBLE_CHUNK_256].chunks);
        KOR_FREE(dev->pble_rsrc->type[SELKIW_PBLE_CHUNK_4K].chunks);
        KOR_FREE(dev->pble_rsrc);
        dev->pble_rsrc = nullptr;
    }
    KOR_FREE(hmc->hmc_obj);
    KOR_FREE(hmc);
    dev->hmc_info = nullptr;
    return KOR_SUCCESS;
}

// Works in stages: the configuration supplies the object counts, each type with a non-zero count
// is created, the engine is told through the CQP that the pages are in place, and the PBLE pool is
// set up on top. It needs the CQP that _InitCqp made. A failure after the first allocation goes
// through _FreeHmc, which leaves Device.hmc_info null, so _Release will not free it twice.
KOR_STATUS _AllocateHmc(KOR_SELK_PE_ENGINE* e) {
    selkiw_sc_dev* dev = &e->Device;
    dev->hmc_info = _Zeroed<selkiw_hmc_info>();
    if (dev->hmc_info == nullptr) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    dev->hmc_info->signature = SELKIW_TAG_HMC;
    dev->hmc_info->hmc_obj = _Zeroed<selkiw_hmc_obj_info>(SELKIW_HMC_OBJ_TYPES);
    if (dev->hmc_info->hmc_obj == nullptr) {
        _FreeHmc(e);
        return KOR_NOT_ENOUGH_SPACE;
    }
    // Has to run first: the create loop and the pool sizes below read the cnt values, which are
    // still zero from the allocation.
    selkiw_status status = selkiw_config_fpm_values(dev, ENGINE_QPS);
    if (status != SELKIW_SUCCESS) {
        KorDebugPrint(KOR_SELK_PE_TRACE_SHARED, "Init PE HMC FPM failed 0x%X\n", (unsigned)status);
        _FreeHmc(e);
        return KOR_INITIALIZATION_FAILED;
    }
    for (uint32_t type = 0; type < SELKIW_HMC_OBJ_TYPES; ++type) {
        const uint32_t count = dev->hmc_info->hmc_obj[type].cnt;
        if (count == 0) {
            continue;
        }
        // One call covers the whole type, from index 0 for `count` objects; _FreeHmc deletes the
        // same range.
        selkiw_hmc_create_obj_info info = {dev->hmc_info, type, 0, count, 0, SELKIW_SD_TYPE_PAGED, true};
        status = dev->hmc_ops->create_hmc_obj(dev, &info);
        if (status != SELKIW_SUCCESS) {
            KorDebugPrint(KOR_SELK_PE_TRACE_SHARED, "Create_hmc_object returned error 0x%x for type 0x%X, count 0x%X\n",
                          (unsigned)status, type, count);
            _FreeHmc(e);
            return KOR_INITIALIZATION_FAILED;
        }
    }
    // Comes after the loop because it reports the pages behind those objects as allocated.
    status = dev->cqp_misc_ops->static_hmc_pages_allocated(dev->cqp, 0, dev->hmc_fn_id, true, true);
    if (status != SELKIW_SUCCESS) {
        KorDebugPrint(KOR_SELK_PE_TRACE_SHARED, "static_hmc_pages_allocated returned error 0x%x \n", (unsigned)status);
        _FreeHmc(e);
        return KOR_INITIALIZATION_FAILED;
    }
    KorDebugPrint(KOR_SELK_PE_TRACE_SHARED, "PBLE hmc initialization \n");
    const uint32_t pbles = dev->hmc_info->hmc_obj[SELKIW_HMC_TYPE_PBLE].cnt;
    dev->pble_rsrc = _Zeroed<selkiw_pble_rsrc>();
    if (dev->pble_rsrc == nullptr) {
        _FreeHmc(e);
        return KOR_NOT_ENOUGH_SPACE;
    }
    // Each array is sized as if the entire pool were cut into its own chunk size. The division
    // drops a remainder: 4100 PBLEs still give 64 and 4 records.
    dev->pble_rsrc->type[SELKIW_PBLE_CHUNK_256].chunks = _Zeroed<selkiw_pble_chunk>(pbles / PBLE_PER_CHUNK_256);
    dev->pble_rsrc->type[SELKIW_PBLE_CHUNK_4K].chunks = _Zeroed<selkiw_pble_chunk>(pbles / PBLE_PER_CHUNK_4K);
    // A missing chunk array is not given to the pool: nothing is built on it.
    if (dev->pble_rsrc->type[SELKIW_PBLE_CHUNK_256].chunks == nullptr ||
        dev->pble_rsrc->type[SELKIW_PBLE_CHUNK_4K].chunks == nullptr) {
        _FreeHmc(e);
        return KOR_NOT_ENOUGH_SPACE;
    }
    status = dev->hmc_ops->pf_hmc_init_pble(dev);
    if (status != SELKIW_SUCCESS) {
        KorDebugPrint(KOR_SELK_PE_TRACE_SHARED, "pf_hmc_init_pble returned error 0x%x \n", (unsigned)status);
        _FreeHmc(e);
        return KOR_INITIALIZATION_FAILED;
    }
    uint32_t chunk = 0;
    // Draws one chunk from the fresh pool. Only the status counts here, so a pool that cannot
    // serve a single 4K chunk fails the bring-up.
    status = dev->hmc_ops->pf_hmc_alloc_pble(dev, SELKIW_PBLE_CHUNK_4K, &chunk);
    if (status != SELKIW_SUCCESS) {
        KorDebugPrint(KOR_SELK_PE_TRACE_SHARED, "pf_hmc_allocate_pble returned error 0x%x \n", (unsigned)status);
        _FreeHmc(e);
        return KOR_INITIALIZATION_FAILED;
    }
    return KOR_SUCCESS;
}

// Releases host memory only. The hardware must have let go of the CCQ before, which _DestroyCcq
// sees to.
void _FreeCcq(KOR_SELK_PE_ENGINE* e) {
    _FreeDma(e->Device.hw, &e->Cqes);
    _FreeDma(e->Device.hw, &e->CcqShadow);
    KOR_FREE(e->Device.ccq);
    e->Device.ccq = nullptr;
}

KOR_STATUS _InitCcq(KOR_SELK_PE_ENGINE* e) {
    selkiw_sc_dev* dev = &e->Device;
    selkiw_sc_cq* ccq = _Zeroed<selkiw_sc_cq>();
    // Stored before the ring and shadow are allocated, unlike the CQP's record, so that _FreeCcq
    // reaches it on each failure path below.
    dev->ccq = ccq;
    if (ccq == nullptr || !_Dma(dev->hw, &e->Cqes, CCQ_ENTRIES * CCQ_CQE_BYTES, CQP_ALIGN) ||
        !_Dma(dev->hw, &e->CcqShadow, SHADOW_BYTES, CQP_ALIGN)) {
        _FreeCcq(e);
        return KOR_NOT_ENOUGH_SPACE;
    }
    selkiw_ccq_init_info info = {};
    info.cq_pa = e->Cqes.pa;
    info.shadow_area_pa = e->CcqShadow.pa;
    info.dev = dev;
    info.cq_base = e->Cqes.va;
    info.shadow_area = e->CcqShadow.va;
    // Counted in entries, not bytes: 4 entries of CCQ_CQE_BYTES make up the 256-byte ring
    // allocated above.
    info.cq_size = CCQ_ENTRIES;
    info.large_cqe = 1;
    info.pbl_chunk_size = 1;
    if (dev->ccq_ops->ccq_init(ccq, &info) != SELKIW_SUCCESS ||
        dev->ccq_ops->ccq_create(ccq, 0, 1, true) != SELKIW_SUCCESS) {
        // _FreeCcq frees the record through Device.ccq, so the pointer is put back in case the
        // failed calls changed it.
        dev->ccq = ccq;
        _FreeCcq(e);
        return KOR_INITIALIZATION_FAILED;
    }
    return KOR_SUCCESS;
}

// An event queue's record and its ring of `count` entries (1 to `max`), or nothing.
template <typename Queue>
KOR_STATUS _NewEventQueue(KOR_SELK_PE_ENGINE* e, uint32_t count, uint32_t max, uint32_t entry_bytes,
                          selkiw_dma_mem* ring, Queue** queue) {
    // Tested before anything is touched: a refused count leaves both *queue and the ring
    // descriptor as they were.
    if (count < 1 || count > max) {
        return KOR_SELK_PE_BAD_ARGUMENT;
    }
    *queue = _Zeroed<Queue>();
    if (*queue == nullptr || !_Dma(e->Device.hw, ring, count * entry_bytes, EVENT_ALIGN)) {
        // A failed _Dma has already emptied the ring descriptor, so the record is the one thing
        // left to give back.
        KOR_FREE(*queue);
        *queue = nullptr;
        return KOR_NOT_ENOUGH_SPACE;
    }
    return KOR_SUCCESS;
}

// An event queue's ring and record go.
template <typename Queue>
void _FreeEventQueue(KOR_SELK_PE_ENGINE* e, selkiw_dma_mem* ring, Queue** queue) {
    _FreeDma(e->Device.hw, ring);
    KOR_FREE(*queue);
    *queue = nullptr;
}

// Makes CEQ 0. If the init or the create fails, ring and record go and ceq[0] is null again, so
// that the release walk takes the queue as absent. The bring-up asks for one entry, which makes a
// 64-byte ring.
KOR_STATUS _InitCeq(KOR_SELK_PE_ENGINE* e, uint32_t count) {
    selkiw_sc_dev* dev = &e->Device;
    const KOR_STATUS made = _NewEventQueue(e, count, CEQ_MAX, CEQE_BYTES, &e->CeqRing, &dev->ceq[0]);
    if (made != KOR_SUCCESS) {
        return made;
    }
    selkiw_ceq_init_info info = {};
    info.ceqe_pa = e->CeqRing.pa;
    info.dev = dev;
    info.ceqe_base = e->CeqRing.va;
    info.elem_cnt = count;
    if (dev->ceq_ops->ceq_init(dev->ceq[0], &info) != SELKIW_SUCCESS ||
        dev->ceq_ops->cceq_create(dev->ceq[0], 0) != SELKIW_SUCCESS) {
        _FreeEventQueue(e, &e->CeqRing, &dev->ceq[0]);
        return KOR_INITIALIZATION_FAILED;
    }
    return KOR_SUCCESS;
}

// Follows _InitCeq with a third step, aeq_create_done. The queue counts as made only when all
// three succeed; otherwise Device.aeq goes back to null. With one entry the ring is 128 bytes.
KOR_STATUS _InitAeq(KOR_SELK_PE_ENGINE* e, uint32_t count) {
    selkiw_sc_dev* dev = &e->Device;
    const KOR_STATUS made = _NewEventQueue(e, count, AEQ_MAX, AEQE_BYTES, &e->AeqRing, &dev->aeq);
    if (made != KOR_SUCCESS) {
        return made;
    }
    selkiw_aeq_init_info info = {};
    info.aeqe_pa = e->AeqRing.pa;
    info.dev = dev;
    info.aeqe_base = e->AeqRing.va;
    info.elem_cnt = count;
    if (dev->aeq_ops->aeq_init(dev->aeq, &info) != SELKIW_SUCCESS ||
        dev->aeq_ops->aeq_create(dev->aeq, 0, true) != SELKIW_SUCCESS ||
        dev->aeq_ops->aeq_create_done(dev->aeq) != SELKIW_SUCCESS) {
        _FreeEventQueue(e, &e->AeqRing, &dev->aeq);
        return KOR_INITIALIZATION_FAILED;
    }
    return KOR_SUCCESS;
}

// The destroy routines: absent, a failing shared-code step (nothing freed), or freed.
KOR_STATUS _DestroyAeq(KOR_SELK_PE_ENGINE* e) {
    selkiw_sc_dev* dev = &e->Device;
    if (dev->aeq == nullptr) {
        return KOR_SELK_PE_OBJECT_ABSENT;
    }
    // Both the destroy and its completion must succeed before the ring is freed, because the
    // engine could otherwise still write events into that memory.
    if (dev->aeq_ops->aeq_destroy(dev->aeq, 0, true) != SELKIW_SUCCESS ||
        dev->aeq_ops->aeq_destroy_done(dev->aeq) != SELKIW_SUCCESS) {
        return KOR_SELK_PE_DESTROY_FAILED;
    }
    _FreeEventQueue(e, &e->AeqRing, &dev->aeq);
    return KOR_SUCCESS;
}

KOR_STATUS _DestroyCeq(KOR_SELK_PE_ENGINE* e) {
    selkiw_sc_dev* dev = &e->Device;
    if (dev->ceq[0] == nullptr) {
        return KOR_SELK_PE_OBJECT_ABSENT;
    }
    // As for the AEQ, a failure keeps the ring and the pointer, so the destroy can be tried again
    // later.
    if (dev->ceq_ops->ceq_destroy(dev->ceq[0], 0, true) != SELKIW_SUCCESS ||
        dev->ceq_ops->cceq_destroy_done(dev->ceq[0]) != SELKIW_SUCCESS) {
        return KOR_SELK_PE_DESTROY_FAILED;
    }
    _FreeEventQueue(e, &e->CeqRing, &dev->ceq[0]);
    return KOR_SUCCESS;
}

KOR_STATUS _DestroyCcq(KOR_SELK_PE_ENGINE* e) {
    selkiw_sc_dev* dev = &e->Device;
    if (dev->ccq == nullptr) {
        return KOR_SELK_PE_OBJECT_ABSENT;
    }
    if (dev->ccq_ops->ccq_destroy(dev->ccq, 0, true) != SELKIW_SUCCESS) {
        return KOR_SELK_PE_DESTROY_FAILED;
    }
    _FreeCcq(e);
    return KOR_SUCCESS;
}

KOR_STATUS _DestroyCqp(KOR_SELK_PE_ENGINE* e) {
    selkiw_sc_dev* dev = &e->Device;
    if (dev->cqp == nullptr) {
        return KOR_SELK_PE_OBJECT_ABSENT;
    }
    // On success _FreeCqp nulls Device.cqp, and a second call then reports
    // KOR_SELK_PE_OBJECT_ABSENT.
    if (dev->cqp_ops->cqp_destroy(dev->cqp) != SELKIW_SUCCESS) {
        return KOR_SELK_PE_DESTROY_FAILED;
    }
    _FreeCqp(e);
    return KOR_SUCCESS;
}

// One release step: an object that is there is destroyed; its failure is reported.
bool _ReleaseStep(KOR_STATUS (*destroy)(KOR_SELK_PE_ENGINE*), KOR_SELK_PE_ENGINE* e, const char* failure,
                  KOR_STATUS* status) {
    const KOR_STATUS result = destroy(e);
    // Absent counts as done. This lets the same walk take down a complete engine and one whose
    // bring-up stopped halfway.
    if (result == KOR_SUCCESS || result == KOR_SELK_PE_OBJECT_ABSENT) {
        return true;
    }
    KorDebugPrint(KOR_SELK_PE_TRACE_FAILURE, "%s", failure);
    *status = result;
    return false;
}

// The VFs' records (their HMC functions given back), AEQ, CEQ 0, CCQ, HMC, CQP, device
// buffers; the engine record goes with the last.
KOR_STATUS _Release(KOR_SELK_ADAPTER_INTERFACE* context, KOR_SELK_PE_ENGINE* e) {
    KOR_STATUS status = KOR_SUCCESS;
    selkiw_vchnl_release_vfs(&e->Device);
    // The first failure ends the walk, with the later objects intact and PeInterface->Engine still
    // set. A repeated release can therefore pick up where this one stopped, since what is already
    // gone reports itself absent.
    if (!_ReleaseStep(_DestroyAeq, e, "Failed to deinitialize PE: Failed to destroy AEQ\n", &status) ||
        !_ReleaseStep(_DestroyCeq, e, "Failed to deinitialize PE: Failed to destroy CCEQ\n", &status) ||
        !_ReleaseStep(_DestroyCcq, e, "Failed to deinitialize PE: Failed to destroy CCQ\n", &status)) {
        return status;
    }
    // The one failing status is a missing hmc_info, which is the normal state after a bring-up
    // that stopped before or inside _AllocateHmc. It must not end the walk, because the CQP and
    // the buffers still have to go.
    if (_FreeHmc(e) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_PE_TRACE_FAILURE, "Failed to free HMC structure\n");
    }
    // The CQP was made before the HMC and the queues, so it is taken down after them.
    if (!_ReleaseStep(_DestroyCqp, e, "Failed to deinitialize PE: Failed to destroy CQP\n", &status)) {
        return status;
    }
    if (_FreeDevice(e) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_PE_TRACE_FAILURE, "Failed to destroy Shared Code device structure\n");
    }
    // The slot is emptied along with the free, so that _Engine cannot hand out a dangling pointer
    // and the next bring-up starts afresh.
    context->PeInterface->Engine = nullptr;
    KOR_FREE(e);
    return KOR_SUCCESS;
}

}  // namespace

// The record is in place from the first step of the bring-up, so a non-null device does not prove
// that its CQP exists. Code that sends commands has to check Device.cqp as well.
selkiw_sc_dev* _KorSelkGetProtocolEngineDevice(KOR_ADAPTER_HANDLE handle) {
    KOR_SELK_PE_ENGINE* e = _Engine(handle);
    return e != nullptr ? &e->Device : nullptr;
}

// Gives bit 0 of the register as 0 or 1. A zero `check` or a handle without a context answers 0
// without reading the hardware. The bring-up passes its pf flag as `check`, so pf 0 ends there as
// "disabled".
uint8_t _KorSelkIsProtocolEngineEnabled(KOR_ADAPTER_HANDLE handle, uint8_t check) {
    KorDebugPrint(KOR_SELK_PE_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_SELK_ADAPTER_INTERFACE* context = _Context(handle);
    if (check == 0 || context == nullptr) {
        return 0;
    }
    return (uint8_t)(selk_rd32(&context->Hw, KOR_SELK_REG_PE_ENABLED) & 1);
}

// Clears both bit groups and sets the wanted ones, leaving the other bits of the register alone.
// With engine 1 and second 0, a register holding 0x12C first becomes 0x100 and is written back as
// 0x102.
KOR_STATUS _KorSelkEnableProtocolEngineForVsi(KOR_ADAPTER_HANDLE handle, uint16_t vsi, uint8_t engine, uint8_t second) {
    KorDebugPrint(KOR_SELK_PE_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_SELK_ADAPTER_INTERFACE* context = _Context(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (vsi >= KOR_SELK_PE_VSI_COUNT) {
        return KOR_SELK_PE_BAD_ARGUMENT;
    }
    // One 32-bit register per VSI: VSI 5 is at 0x20D814 and the last one, 383, at 0x20DDFC. The
    // range check above keeps the access inside this block.
    const uint32_t reg = KOR_SELK_REG_VSI_PE_CONTROL + 4u * vsi;
    uint32_t value = selk_rd32(&context->Hw, reg) & ~(VSI_PE_BIT | VSI_SECOND_BITS);
    value |= (engine != 0 ? VSI_PE_BIT : 0) | (second != 0 ? VSI_SECOND_BITS : 0);
    selk_wr32(&context->Hw, reg, value);
    return KOR_SUCCESS;
}

// Changes bit 20 of the VSI's register and keeps the rest; an `enable` of 0 clears the bit.
KOR_STATUS _KorSelkEnableVsiLoopback(KOR_ADAPTER_HANDLE handle, uint16_t vsi, uint8_t enable) {
    KorDebugPrint(KOR_SELK_PE_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_SELK_ADAPTER_INTERFACE* context = _Context(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (vsi >= KOR_SELK_PE_VSI_COUNT) {
        return KOR_SELK_PE_BAD_ARGUMENT;
    }
    const uint32_t reg = KOR_SELK_REG_VSI_LOOPBACK + 4u * vsi;
    const uint32_t value = selk_rd32(&context->Hw, reg) & ~VSI_LOOPBACK_BIT;
    selk_wr32(&context->Hw, reg, value | (enable != 0 ? VSI_LOOPBACK_BIT : 0));
    return KOR_SUCCESS;
}

// The steps form a ladder: each one runs only while status is still KOR_SUCCESS and sets its
// failure text just before it runs. The first failing step's text and status therefore survive to
// the end. A new step has to keep this pattern and needs its counterpart in _Release.
KOR_STATUS _KorSelkInitializeProtocolEngine(KOR_ADAPTER_HANDLE handle, uint16_t vsi, uint8_t pf) {
    KorDebugPrint(KOR_SELK_PE_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_SELK_ADAPTER_INTERFACE* context = _Context(handle);
    if (context == nullptr || context->PeInterface == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (vsi >= KOR_SELK_PE_VSI_COUNT) {
        return KOR_SELK_PE_BAD_ARGUMENT;
    }
    if (context->PeInterface->Engine != nullptr) {
        return KOR_SUCCESS;  // already up
    }
    if (_KorSelkIsProtocolEngineEnabled(handle, pf) == 0) {
        KorDebugPrint(KOR_SELK_PE_TRACE_FAILURE, DISABLED);
        return KOR_INITIALIZATION_FAILED;
    }
    KOR_SELK_PE_ENGINE* e = _Zeroed<KOR_SELK_PE_ENGINE>();
    if (e == nullptr) {
        KorDebugPrint(KOR_SELK_PE_TRACE_FAILURE, DISABLED);
        return KOR_NOT_ENOUGH_SPACE;
    }
    // Stored before the first step, because a failure at any step goes to _Release, which clears
    // this slot and frees the record.
    context->PeInterface->Engine = e;
    KOR_STATUS status = _InitDevice(handle, context, e, pf);
    const char* failure = DISABLED;
    if (status == KOR_SUCCESS) {
        failure = "Failed to initialize PE: Can't enable RDMA and UDA for corresponding VSI\n";
        status = _KorSelkEnableProtocolEngineForVsi(handle, vsi, 1, 1);
    }
    if (status == KOR_SUCCESS) {
        failure = "Failed to initialize PE: Can't enable VSI loopback\n";
        status = _KorSelkEnableVsiLoopback(handle, vsi, 1);
    }
    if (status == KOR_SUCCESS) {
        failure = "Failed to initialize PE: Failed to initialize CQP\n";
        status = _InitCqp(e);
    }
    if (status == KOR_SUCCESS) {
        failure = "Failed to initialize PE: Failed to setup HMC for Protocol Engine\n";
        status = _AllocateHmc(e);
    }
    if (status == KOR_SUCCESS) {
        failure = "Failed to initialize PE: Failed to initialize CCQ/CQ0\n";
        status = _InitCcq(e);
    }
    if (status == KOR_SUCCESS) {
        failure = "Failed to initialize PE: Failed to initialize CCEQ/CEQ0\n";
        status = _InitCeq(e, 1);
    }
    if (status == KOR_SUCCESS) {
        failure = "Failed to initialize PE: Failed to initialize AEQ\n";
        status = _InitAeq(e, 1);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_PE_TRACE_FAILURE, "%s", failure);
        // What the steps before made is taken down again, in reverse.
        _Release(context, e);
        // The caller gets the status of the step that failed, not the outcome of the take-down.
        return status;
    }
    KorDebugPrint(KOR_SELK_PE_TRACE_FAILURE, "Protocol Engine initialization completed successfully\n");
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkReleaseProtocolEngine(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_SELK_PE_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_SELK_ADAPTER_INTERFACE* context = _Context(handle);
    if (context == nullptr || context->PeInterface == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_SELK_PE_ENGINE* e = _Engine(handle);
    if (e == nullptr) {
        KorDebugPrint(KOR_SELK_PE_TRACE_FAILURE, "Failed to free HMC structure\n");
        return KOR_SUCCESS;  // never brought up: nothing to take down
    }
    return _Release(context, e);
}
