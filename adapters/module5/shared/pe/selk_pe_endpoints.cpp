// The endpoints of the protocol engine's bring-up layer (selk_pe_endpoints.h).
#include "shared/pe/selk_pe_endpoints.h"

#include <cstring>

#include "kor_debug.h"
#include "kor_os.h"
#include "shared/pe/selk_pe_bringup.h"
#include "shared/pe/selkiw_cqp.h"
#include "shared/pe/selkiw_osdep.h"
#include "shared/pe/selkiw_qp.h"
#include "shared/pe/selkiw_stag.h"

namespace {

// Sets up, uses and tears down what an iWARP connection needs on an engine that is already up:
// table entries, a protection domain, a completion queue, a queue pair and steering tags. The
// table, queue and tag routines share one path: find the device with its CQP, post a command and
// let _Await wait for its completion. _KorSelkInitializeIwarpResources chains them and notes its
// progress in KOR_SELK_IWARP_RESOURCES, from which _KorSelkFreeIwarpResources works backwards.
// Posting and polling use the queues in that record directly and send no CQP command.
constexpr uint32_t ALIGN = 128;
constexpr uint32_t SHADOW_BYTES = 64;
constexpr uint32_t AUX_BYTES = 348;
constexpr uint32_t RING_BYTES = 4096;
constexpr uint32_t CQE_RING_BYTES = 2048;
constexpr uint8_t FRAG_LIMIT = 4;
constexpr uint32_t ARP_VALUE = 0xFFFFFFFF;
constexpr uint32_t DEFAULT_MSS = 1482;
constexpr uint32_t DEFAULT_TTL = 50;
// Used as a format string, like the `failure` texts given to _Await. Each must take exactly one
// unsigned argument, the status.
constexpr char WAIT_FAILED[] = "poll_for_cqp_op_done returned error 0x%x \n";

void _Entering(const char* name) { KorDebugPrint(KOR_SELK_PE_TRACE_ENTRY, "Entering %s\n", name); }

// The device with its CQP, or null.
selkiw_sc_dev* _Device(KOR_ADAPTER_HANDLE handle) {
    // An engine whose CQP is missing is treated as absent, because the commands of these routines
    // go through dev->cqp.
    selkiw_sc_dev* dev = _KorSelkGetProtocolEngineDevice(handle);
    return dev != nullptr && dev->cqp != nullptr ? dev : nullptr;
}

// The device for a routine given `argument`: an engine without a CQP, then a missing argument,
// are refused with `status` set.
selkiw_sc_dev* _DeviceFor(KOR_ADAPTER_HANDLE handle, const void* argument, KOR_STATUS* status) {
    selkiw_sc_dev* dev = _Device(handle);
    *status = dev == nullptr ? KOR_SELK_PE_OBJECT_ABSENT : argument == nullptr ? KOR_SELK_PE_BAD_ARGUMENT : KOR_SUCCESS;
    return *status == KOR_SUCCESS ? dev : nullptr;
}

// A command built (`built`) and then awaited on the CCQ.
KOR_STATUS _Await(selkiw_sc_dev* dev, selkiw_status built, uint8_t opcode, const char* failure,
                  selkiw_ccq_cqe_info* info = nullptr) {
    // The caller posts the command in the argument list, so it is already on its way when this
    // runs. One that could not be posted must not be awaited, since no completion would come for
    // it.
    if (built != SELKIW_SUCCESS) {
        KorDebugPrint(KOR_SELK_PE_TRACE_SHARED, failure, (unsigned)built);
        return KOR_INITIALIZATION_FAILED;
    }
    // The opcode has to be that of the command just posted. A caller that needs the completion's
    // return value passes `info`; the others leave it null.
    const selkiw_status done = dev->cqp_ops->poll_for_cqp_op_done(dev->cqp, opcode, info);
    if (done != SELKIW_SUCCESS) {
        KorDebugPrint(KOR_SELK_PE_TRACE_SHARED, WAIT_FAILED, (unsigned)done);
        return KOR_INITIALIZATION_FAILED;
    }
    return KOR_SUCCESS;
}

// Queue memory relies on the default clearing. Only the data region of a steering tag is taken
// with `clear` off, so its first content is whatever the allocation returned.
bool _Dma(selk_hw* hw, selkiw_dma_mem* mem, uint32_t size, uint32_t alignment, bool clear = true) {
    if (selkiw_allocate_dma_mem(hw, mem, size, alignment) != SELKIW_SUCCESS) {
        *mem = {};
        return false;
    }
    if (clear) {
        selkiw_clear(hw, mem->va, size);
    }
    return true;
}

void _FreeDma(selk_hw* hw, selkiw_dma_mem* mem) {
    if (mem->va != nullptr) {
        selkiw_free_dma_mem(hw, mem);
    }
}

// Tests each DMA block on its own, so it serves for a partly allocated set as well as a full one.
// The id arrays are nulled because nothing else marks them as gone.
void _FreeQpMemory(selk_hw* hw, KOR_SELK_PE_QUEUE_MEMORY* m) {
    for (selkiw_dma_mem* d : {&m->QpShadow, &m->Aux, &m->HostContext, &m->Sq, &m->Rq}) {
        _FreeDma(hw, d);
    }
    KOR_FREE(m->SqIds);
    KOR_FREE(m->RqIds);
    m->SqIds = nullptr;
    m->RqIds = nullptr;
}

// A CQ or QP taken out of the device's lists, its record cleared and its memory freed.
void _ReleaseCq(selk_hw* hw, KOR_SELK_IWARP_RESOURCES* resources) {
    // The detach has to come before the record is cleared, or the device's list would be left with
    // a wiped entry. Clearing also makes cq_base null, which is how the other routines see that
    // there is no CQ.
    selkiw_cq_detach(&resources->cq);
    resources->cq = {};
    _FreeDma(hw, &resources->memory.CqShadow);
    _FreeDma(hw, &resources->memory.Cqes);
}

void _ReleaseQp(selk_hw* hw, KOR_SELK_IWARP_RESOURCES* resources) {
    // The same order as for the CQ. Afterwards qp_uk.sq_base is null and the QP counts as absent.
    selkiw_qp_detach(&resources->qp);
    resources->qp = {};
    _FreeQpMemory(hw, &resources->memory);
}

// This and _PostQpDestroy give the two destroy calls one signature, so that _DestroyAwaited can
// take either as its `post` argument.
selkiw_status _PostCqDestroy(KOR_SELK_IWARP_RESOURCES* resources) {
    return selkiw_sc_cq_destroy(&resources->cq, 0, true);
}
selkiw_status _PostQpDestroy(KOR_SELK_IWARP_RESOURCES* resources) {
    return selkiw_sc_qp_destroy(&resources->qp, 0, false, false, true);
}

// A CQ's or QP's destroy awaited on the CCQ: refused, failed (nothing freed), or released.
KOR_STATUS _DestroyAwaited(KOR_ADAPTER_HANDLE handle, KOR_SELK_IWARP_RESOURCES* resources,
                           selkiw_status (*post)(KOR_SELK_IWARP_RESOURCES*), uint8_t opcode, const char* failure,
                           void (*release)(selk_hw*, KOR_SELK_IWARP_RESOURCES*)) {
    KOR_STATUS refused = KOR_SUCCESS;
    selkiw_sc_dev* dev = _DeviceFor(handle, resources, &refused);
    if (dev == nullptr) {
        return refused;
    }
    // Nothing is posted until the device and the resources have been checked. The memory is
    // released only after the completion was seen, since until then the engine may still use the
    // rings.
    const KOR_STATUS status = _Await(dev, post(resources), opcode, failure);
    if (status == KOR_SUCCESS) {
        release(dev->hw, resources);
    }
    return status;
}

// A zeroed array with one 64-bit slot for each queue entry. A QP takes two, one for its send ring
// and one for its receive ring, and _FreeQpMemory frees them.
uint64_t* _Ids() {
    void* block = KOR_ALLOCATE(sizeof(uint64_t) * KOR_SELK_PE_QUEUE_ENTRIES);
    if (block != nullptr) {
        memset(block, 0, sizeof(uint64_t) * KOR_SELK_PE_QUEUE_ENTRIES);
    }
    return static_cast<uint64_t*>(block);
}

// The fallback when the configuration brings no connection info. c_word[0] stands for context word
// 9, so c_word[1] is word 10 and c_word[5] is word 14. The defaults go into the upper halves: 1482
// is 0x5CA, and shifted by 32 it becomes 0x5CA00000000. Ports, addresses and the ARP index stay 0
// here and are filled in by _KorSelkInitializeIwarpResources.
void _DefaultConnection(selkiw_conn_ctx_info* c) {
    *c = {};
    c->c_w0_flag3 = 1;
    c->c_w0_flag4 = 1;
    c->c_w0_flag15 = 1;
    c->c_val_b = 0xFF;
    c->c_val_j = DEFAULT_MSS;
    c->c_word[1] = (uint64_t)DEFAULT_MSS << 32;  // word 10
    c->c_word[2] = (uint64_t)DEFAULT_MSS << 32;  // word 11
    c->c_word[4] = (uint64_t)DEFAULT_TTL << 32;  // word 13
    c->c_word[5] = (uint64_t)DEFAULT_MSS << 32;  // word 14
    c->c_val_p = DEFAULT_MSS;
    c->c_val_q = DEFAULT_TTL;
}

// The fallback when the configuration brings no RDMA info. The PD id is left at 0 and set later,
// once the protection domain exists.
void _DefaultRdma(selkiw_rdma_ctx_info* r) {
    *r = {};
    r->r_val_e = 4;
    r->r_flag20 = r->r_flag21 = r->r_flag22 = r->r_flag23 = r->r_flag24 = r->r_flag25 = 1;
    r->r_flag28 = r->r_flag29 = r->r_flag31 = 1;
}

// The base pointers double as existence flags: they are null in a zeroed record and again after
// _ReleaseQp and _ReleaseCq. Posting needs the CQ too, because the completion has to land
// somewhere.
bool _Present(const KOR_SELK_IWARP_RESOURCES* r) { return r->qp.qp_uk.sq_base != nullptr && r->cq.cq_base != nullptr; }

// The checks of both posts and the one-fragment list over the whole registration.
KOR_STATUS _PostChecks(const KOR_SELK_PE_STAG* stag, const KOR_SELK_IWARP_RESOURCES* resources, selkiw_sge* sge) {
    if (stag == nullptr || resources == nullptr) {
        return KOR_SELK_PE_BAD_ARGUMENT;
    }
    // stag->pd is tested here because the next check reads through it. A tag that was freed fails
    // at this point, as its record has been wiped.
    if (!_Present(resources) || stag->pd == nullptr) {
        return KOR_SELK_PE_NO_QUEUE;
    }
    // Compared by id and not by address, so a tag registered through another record of the same
    // domain is accepted.
    if (stag->pd->pd_id != resources->pd.pd_id) {
        return KOR_SELK_PE_PD_MISMATCH;
    }
    // The fragment names the memory by its STag: the index with the key (0) it was registered with.
    *sge = {0, stag->length, stag->stag_idx << 8};
    return KOR_SUCCESS;
}

}  // namespace

// One routine for two commands: a null mac deletes the entry at `index`, any other adds a
// permanent one there. Both are awaited under the same opcode.
KOR_STATUS _KorSelkManagePeArpTable(KOR_ADAPTER_HANDLE handle, const uint8_t* mac, uint16_t index) {
    _Entering(__func__);
    selkiw_sc_dev* dev = _Device(handle);
    if (dev == nullptr) {
        return KOR_SELK_PE_OBJECT_ABSENT;
    }
    if (mac == nullptr) {
        return _Await(dev, selkiw_sc_del_arp_cache_entry(dev->cqp, 0, index, true), SELKIW_OP_ARP_CACHE,
                      "delete_arp_cache_entry returned error 0x%x \n");
    }
    selkiw_add_arp_cache_entry_info info = {};
    memcpy(info.mac, mac, sizeof(info.mac));
    info.value = ARP_VALUE;
    info.arp_index = index;
    info.permanent = 1;
    return _Await(dev, selkiw_sc_add_arp_cache_entry(dev->cqp, &info, 0, true), SELKIW_OP_ARP_CACHE,
                  "add_arp_cache_entry returned error 0x%x \n");
}

// The engine chooses the slot and returns its number in the completion, of which the low 8 bits
// are kept. On failure *index is not written.
KOR_STATUS _KorSelkAllocatePeIpTableEntry(KOR_ADAPTER_HANDLE handle, uint8_t* index) {
    _Entering(__func__);
    KOR_STATUS refused = KOR_SUCCESS;
    selkiw_sc_dev* dev = _DeviceFor(handle, index, &refused);
    if (dev == nullptr) {
        return refused;
    }
    selkiw_ccq_cqe_info info = {};
    const KOR_STATUS status =
        _Await(dev, selkiw_sc_alloc_local_mac_ipaddr_entry(dev->cqp, 0, true), SELKIW_OP_ALLOC_LOCAL_MAC_IPADDR,
               "alloc_local_mac_ipaddr_entry returned error 0x%x \n", &info);
    if (status == KOR_SUCCESS) {
        *index = (uint8_t)info.op_ret_val;
    }
    return status;
}

// `type` chooses the action: 0 reserves a slot, 1 reserves one and writes mac into it, 2 deletes
// the slot in *index. So index is an output for 0 and 1 and an input for 2, and may not be null
// for any of them.
KOR_STATUS _KorSelkManagePeIpTable(KOR_ADAPTER_HANDLE handle, const uint8_t* mac, uint32_t flag, const void* a,
                                   const void* b, uint32_t type, uint8_t* index) {
    _Entering(__func__);
    KOR_STATUS refused = KOR_SUCCESS;
    selkiw_sc_dev* dev = _DeviceFor(handle, index, &refused);
    if (dev == nullptr) {
        return refused;
    }
    switch (type) {
    case 0: return _KorSelkAllocatePeIpTableEntry(handle, index);
    case 1: {
        // A non-zero flag makes a and b optional; with flag 0 both must be given. The test comes
        // before the reservation, so a refused call takes no slot.
        if (mac == nullptr || (flag == 0 && (a == nullptr || b == nullptr))) {
            return KOR_SELK_PE_BAD_ARGUMENT;
        }
        const KOR_STATUS status = _KorSelkAllocatePeIpTableEntry(handle, index);
        if (status != KOR_SUCCESS) {
            return status;
        }
        selkiw_local_mac_ipaddr_entry_info info = {};
        memcpy(info.mac, mac, sizeof(info.mac));
        // The entry goes into the slot that the reservation just wrote to *index, so the two
        // commands cannot change places.
        info.entry_idx = *index;
        return _Await(dev, selkiw_sc_add_local_mac_ipaddr_entry(dev->cqp, &info, 0, true), SELKIW_OP_LOCAL_MAC_IPADDR,
                      "add_local_mac_ipaddr_entry returned error 0x%x \n");
    }
    case 2:
        // Refused before a command is posted. The value comes from the caller here and not from
        // the engine, so it has to be checked.
        if (*index > KOR_SELK_PE_MAX_IP_INDEX) {
            return KOR_SELK_PE_BAD_ARGUMENT;
        }
        return _Await(dev, selkiw_sc_del_local_mac_ipaddr_entry(dev->cqp, 0, *index, 0, true),
                      SELKIW_OP_LOCAL_MAC_IPADDR, "delete_local_ipaddr_entry returned error 0x%x \n");
    default: return KOR_SELK_PE_BAD_ARGUMENT;
    }
}

// `add` goes straight into the command: the set-up of the resources passes 1 to enter the port,
// and their release passes 0 to remove it.
KOR_STATUS _KorSelkManageAcceleratedPortBitVectorTable(KOR_ADAPTER_HANDLE handle, uint16_t port, uint8_t add) {
    _Entering(__func__);
    selkiw_sc_dev* dev = _Device(handle);
    if (dev == nullptr) {
        return KOR_SELK_PE_OBJECT_ABSENT;
    }
    const selkiw_apbvt_info info = {port, add};
    return _Await(dev, selkiw_sc_manage_apbvt_entry(dev->cqp, &info, 0, true), SELKIW_OP_MANAGE_APBVT,
                  "manage_apbvt_entry returned error 0x%x \n");
}

// No completion is awaited here; the status of the init call is the result. The pd record stays
// the caller's and has to outlive the queue pairs and steering tags made with it, because both
// keep or follow a pointer to it.
KOR_STATUS _KorSelkCreateProtectionDomain(KOR_ADAPTER_HANDLE handle, uint16_t pd_id, selkiw_sc_pd* pd) {
    _Entering(__func__);
    KOR_STATUS refused = KOR_SUCCESS;
    selkiw_sc_dev* dev = _DeviceFor(handle, pd, &refused);
    if (dev == nullptr) {
        return refused;
    }
    const selkiw_status status = selkiw_sc_pd_init(dev, pd, pd_id);
    if (status != SELKIW_SUCCESS) {
        KorDebugPrint(KOR_SELK_PE_TRACE_SHARED, "iwarp_pd_init returned error 0x%x \n", (unsigned)status);
        return KOR_INITIALIZATION_FAILED;
    }
    return KOR_SUCCESS;
}

// Allocates the shadow area and the ring, ties them to the cq record and creates the queue through
// the CQP. If memory runs out, the two blocks are simply freed; a later failure goes through
// _ReleaseCq, which also detaches and clears the record.
KOR_STATUS _KorSelkInitializePeCompletionQueue(KOR_ADAPTER_HANDLE handle, uint32_t cq_id,
                                               KOR_SELK_IWARP_RESOURCES* resources) {
    _Entering(__func__);
    KOR_STATUS refused = KOR_SUCCESS;
    selkiw_sc_dev* dev = _DeviceFor(handle, resources, &refused);
    if (dev == nullptr) {
        return refused;
    }
    KOR_SELK_PE_QUEUE_MEMORY& m = resources->memory;
    selk_hw* hw = dev->hw;
    // When the shadow area fails, the ring is never tried and Cqes still holds what the caller
    // left in it. The resources must therefore come in zeroed, or the clean-up would free a stray
    // address.
    if (!_Dma(hw, &m.CqShadow, SHADOW_BYTES, ALIGN) || !_Dma(hw, &m.Cqes, CQE_RING_BYTES, ALIGN)) {
        _FreeDma(hw, &m.CqShadow);
        _FreeDma(hw, &m.Cqes);
        return KOR_NOT_ENOUGH_SPACE;
    }
    selkiw_cq_init_info info = {};
    info.dev = dev;
    info.cq_pa = m.Cqes.pa;
    info.shadow_area_pa = m.CqShadow.pa;
    info.pbl_chunk_size = 1;
    info.cq_uk_init_info.cq_base = static_cast<uint64_t*>(m.Cqes.va);
    info.cq_uk_init_info.shadow_area = static_cast<uint64_t*>(m.CqShadow.va);
    // A number of entries, not bytes. CQE_RING_BYTES has to cover that many entries, so the two
    // must change together.
    info.cq_uk_init_info.cq_size = KOR_SELK_PE_QUEUE_ENTRIES;
    info.cq_uk_init_info.cq_id = cq_id;
    selkiw_sc_cq* cq = &resources->cq;
    selkiw_status status = selkiw_sc_cq_init(cq, &info);
    KOR_STATUS result = KOR_SUCCESS;
    if (status != SELKIW_SUCCESS) {
        KorDebugPrint(KOR_SELK_PE_TRACE_SHARED, "iwarp_cq_init returned error 0x%x \n", (unsigned)status);
        result = KOR_INITIALIZATION_FAILED;
    } else {
        result = _Await(dev, selkiw_sc_cq_create(cq, 0, 1, true), SELKIW_OP_CQ_CREATE,
                        "iwarp_cq_create returned error 0x%x \n");
    }
    if (result != KOR_SUCCESS) {
        _ReleaseCq(hw, resources);
    }
    return result;
}

// A QP that completes to this CQ has to be destroyed first, as _KorSelkFreeIwarpResources does. On
// failure the CQ and its memory stay, and the call can be repeated.
KOR_STATUS _KorSelkDestroyPeCompletionQueue(KOR_ADAPTER_HANDLE handle, KOR_SELK_IWARP_RESOURCES* resources) {
    _Entering(__func__);
    return _DestroyAwaited(handle, resources, _PostCqDestroy, SELKIW_OP_CQ_DESTROY,
                           "iwarp_cq_destroy returned error 0x%x \n", _ReleaseCq);
}

// After the allocations the order is fixed: the init ties the memory to the qp record, setctx
// fills the host context buffer, and the create hands both to the engine. resources->pd must be
// set up beforehand, because the QP is made in that domain.
KOR_STATUS _KorSelkInitializePeQueuePair(KOR_ADAPTER_HANDLE handle, const selkiw_qp_host_ctx_info* context,
                                         uint32_t qp_id, KOR_SELK_IWARP_RESOURCES* resources) {
    _Entering(__func__);
    selkiw_sc_dev* dev = _Device(handle);
    if (dev == nullptr) {
        return KOR_SELK_PE_OBJECT_ABSENT;
    }
    if (resources == nullptr || context == nullptr) {
        return KOR_SELK_PE_BAD_ARGUMENT;
    }
    selk_hw* hw = dev->hw;
    KOR_SELK_PE_QUEUE_MEMORY& m = resources->memory;
    // The chain stops at the first allocation that fails, and _FreeQpMemory then frees whatever is
    // not null. Fields after the failing one have not been written, so they must have been zero on
    // entry. The id arrays are assigned inside the condition to share this one failure path.
    if (!_Dma(hw, &m.QpShadow, SHADOW_BYTES, ALIGN) || !_Dma(hw, &m.Aux, AUX_BYTES, ALIGN) ||
        !_Dma(hw, &m.HostContext, SELKIW_QP_CTX_BYTES, ALIGN) || !_Dma(hw, &m.Sq, RING_BYTES, ALIGN) ||
        !_Dma(hw, &m.Rq, RING_BYTES, ALIGN) || (m.SqIds = _Ids()) == nullptr || (m.RqIds = _Ids()) == nullptr) {
        _FreeQpMemory(hw, &m);
        return KOR_NOT_ENOUGH_SPACE;
    }
    selkiw_qp_init_info info = {};
    info.qp_uk_init_info.sq = static_cast<uint64_t*>(m.Sq.va);
    info.qp_uk_init_info.rq = static_cast<uint64_t*>(m.Rq.va);
    info.qp_uk_init_info.shadow_area = static_cast<uint64_t*>(m.QpShadow.va);
    info.qp_uk_init_info.sq_wrtrk_array = m.SqIds;
    info.qp_uk_init_info.rq_wrid_array = m.RqIds;
    info.qp_uk_init_info.qp_id = qp_id;
    info.qp_uk_init_info.sq_size = KOR_SELK_PE_QUEUE_ENTRIES;
    info.qp_uk_init_info.rq_size = KOR_SELK_PE_QUEUE_ENTRIES;
    info.qp_uk_init_info.max_sq_frag_cnt = FRAG_LIMIT;
    info.qp_uk_init_info.max_rq_frag_cnt = FRAG_LIMIT;
    info.pd = &resources->pd;
    info.aux_buf = m.HostContext.va;
    info.kept = (uint64_t)(uintptr_t)m.Aux.va;
    info.sq_pa = m.Sq.pa;
    info.rq_pa = m.Rq.pa;
    info.hw_host_ctx_pa = m.HostContext.pa;
    info.aux_buf_pa = m.Aux.pa;
    info.shadow_area_pa = m.QpShadow.pa;
    selkiw_sc_qp* qp = &resources->qp;
    // The completion context the engine hands back with every completion of the QP: its
    // record, which the CQ's poll knows from the device's list of QPs.
    selkiw_qp_host_ctx_info ctx = *context;
    // This is an address inside `resources`, so the structure must neither move nor be freed while
    // the QP exists. The caller's context is const, which is why the word is set in a copy.
    ctx.ctx_word21 = (uint64_t)(uintptr_t)&qp->qp_uk;
    selkiw_create_qp_info create = {};
    create.flag47 = 1;
    // Stands for a failing init or setctx: _Await does not run then and gives no status of its
    // own.
    KOR_STATUS status = KOR_INITIALIZATION_FAILED;
    if (selkiw_sc_qp_init(qp, &info) == SELKIW_SUCCESS && selkiw_sc_qp_setctx(qp, m.HostContext.va, &ctx) == 0) {
        status = _Await(dev, selkiw_sc_qp_create(qp, &create, 0, true), SELKIW_OP_QP_CREATE,
                        "iwarp_qp_create returned error 0x%x \n");
    }
    if (status != KOR_SUCCESS) {
        // Not just _FreeQpMemory: by now the QP may be in the device's list, so it has to be
        // detached and its record cleared too.
        _ReleaseQp(hw, resources);
    }
    return status;
}

// If the destroy fails, the rings stay allocated and sq_base stays set, so the QP still counts as
// present and a later call can try again.
KOR_STATUS _KorSelkDestroyPeQueuePair(KOR_ADAPTER_HANDLE handle, KOR_SELK_IWARP_RESOURCES* resources) {
    _Entering(__func__);
    return _DestroyAwaited(handle, resources, _PostQpDestroy, SELKIW_OP_QP_DESTROY,
                           "iwarp_qp_destroy returned error 0x%x \n", _ReleaseQp);
}

// Goes through three stages: a tag is allocated under the caller's index, a DMA region of `length`
// bytes is obtained, and the registration binds the two. A failure undoes the stages before it,
// and *stag is written only when all three succeeded. The tag keeps the pd pointer, so pd must
// stay valid until the tag is freed.
KOR_STATUS _KorSelkRegisterPeSteeringTag(KOR_ADAPTER_HANDLE handle, selkiw_sc_pd* pd, uint32_t stag_idx,
                                         uint32_t length, uint16_t access, KOR_SELK_PE_STAG* stag) {
    _Entering(__func__);
    selkiw_sc_dev* dev = _Device(handle);
    if (dev == nullptr) {
        return KOR_SELK_PE_OBJECT_ABSENT;
    }
    if (pd == nullptr || stag == nullptr || length == 0) {
        return KOR_SELK_PE_BAD_ARGUMENT;
    }
    selkiw_allocate_stag_info alloc = {};
    alloc.total_len = length;
    alloc.stag_idx = stag_idx;
    alloc.pd_id = (uint16_t)pd->pd_id;
    alloc.flag53 = 1;
    alloc.flag61 = 1;
    KOR_STATUS status = _Await(dev, selkiw_sc_alloc_stag(dev, &alloc, 0, true), SELKIW_OP_ALLOC_STAG,
                               "alloc_stag returned error 0x%x \n");
    if (status != KOR_SUCCESS) {
        return status;
    }
    selkiw_dma_mem region = {};
    // A plain data buffer: it asks for no alignment beyond one byte and is not cleared.
    if (!_Dma(dev->hw, &region, length, 1, false)) {
        // The allocated STag is given back: nothing stays behind the failure.
        const selkiw_dealloc_stag_info undo = {stag_idx, (uint16_t)pd->pd_id, 0};
        // The outcome of the undo is dropped, so that the caller learns of the missing memory and
        // not of the clean-up.
        _Await(dev, selkiw_sc_dealloc_stag(dev, &undo, 0, true), SELKIW_OP_DEALLOC_STAG,
               "dealloc_stag returned error 0x%x \n");
        return KOR_NOT_ENOUGH_SPACE;
    }
    selkiw_reg_ns_stag_info reg = {};
    reg.reg_addr_pa = region.pa;
    reg.first_page_addr = (uint64_t)(uintptr_t)region.va;
    reg.total_len = length;
    reg.flag46 = 4096;
    reg.stag_idx = stag_idx;
    reg.access_bits = (uint8_t)access;
    reg.pd_id = (uint16_t)pd->pd_id;
    reg.flag61 = 1;
    status = _Await(dev, selkiw_sc_mr_reg_non_shared(dev, &reg, 0, true), SELKIW_OP_MR_REG_NS,
                    "mr_reg_non_shared returned error 0x%x \n");
    if (status != KOR_SUCCESS) {
        const selkiw_dealloc_stag_info undo = {stag_idx, (uint16_t)pd->pd_id, 0};
        // The tag goes before the region, so that at no time does a valid tag name memory that has
        // already been freed.
        _Await(dev, selkiw_sc_dealloc_stag(dev, &undo, 0, true), SELKIW_OP_DEALLOC_STAG,
               "dealloc_stag returned error 0x%x \n");
        _FreeDma(dev->hw, &region);
        return status;
    }
    *stag = {region.va, region.pa, length, pd, stag_idx, access, 0};
    return KOR_SUCCESS;
}

// A failing deallocation of the tag is logged by _Await but does not stop the rest, so the result
// is success for any non-null stag. The record is wiped at the end: a second call finds a null pd
// and region and does nothing, and _PostChecks refuses the tag from then on.
KOR_STATUS _KorSelkFreePeSteeringTag(KOR_ADAPTER_HANDLE handle, KOR_SELK_PE_STAG* stag) {
    _Entering(__func__);
    if (stag == nullptr) {
        return KOR_SELK_PE_BAD_ARGUMENT;
    }
    selkiw_sc_dev* dev = _Device(handle);
    if (dev != nullptr && stag->pd != nullptr) {
        const selkiw_dealloc_stag_info info = {stag->stag_idx, (uint16_t)stag->pd->pd_id, 0};
        _Await(dev, selkiw_sc_dealloc_stag(dev, &info, 0, true), SELKIW_OP_DEALLOC_STAG,
               "dealloc_stag returned error 0x%x \n");
    }
    if (stag->region != nullptr && dev != nullptr) {
        // The original descriptor was not kept, so it is put together again from address, bus
        // address and length. These fields must still be as the registration left them.
        selkiw_dma_mem region = {stag->region, stag->region_pa, stag->length};
        selkiw_free_dma_mem(dev->hw, &region);
    }
    *stag = {};
    return KOR_SUCCESS;
}

// Runs the steps in the order ARP, IP, port, protection domain, CQ, QP and stops at the first
// failure without undoing the earlier ones; the caller does that with _KorSelkFreeIwarpResources.
// To make this work, the address and port fields are filled in only after their step succeeded.
// The resources should be zeroed before the call, since leftover values would be taken for
// finished steps.
KOR_STATUS _KorSelkInitializeIwarpResources(KOR_ADAPTER_HANDLE handle, const KOR_SELK_IWARP_CONFIG* config,
                                            KOR_SELK_IWARP_RESOURCES* resources) {
    _Entering(__func__);
    // A local_ip of 0 is refused because the release reads 0 as "no IP table entry".
    if (config == nullptr || resources == nullptr || config->mac == nullptr || config->local_ip == 0) {
        return KOR_SELK_PE_BAD_ARGUMENT;
    }
    selkiw_conn_ctx_info conn = {};
    selkiw_rdma_ctx_info rdma = {};
    if (config->conn_info != nullptr) {
        // Copied, since several fields are overwritten below and the caller's configuration must
        // stay as it is.
        conn = *config->conn_info;
    } else {
        _DefaultConnection(&conn);
    }
    if (config->rdma_info != nullptr) {
        rdma = *config->rdma_info;
    } else {
        _DefaultRdma(&rdma);
    }
    KOR_STATUS status = _KorSelkManagePeArpTable(handle, config->mac, config->arp_index);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_PE_TRACE_FAILURE, "Failed to initialize ARP Table entry\n");
        return status;
    }
    resources->arp_index = config->arp_index;
    memcpy(resources->mac, config->mac, sizeof(resources->mac));
    // Type 1 reserves a slot and fills it. local_ip is passed as the flag; being non-zero, it
    // allows the two null pointers.
    status = _KorSelkManagePeIpTable(handle, config->mac, config->local_ip, nullptr, nullptr, 1, &resources->ip_index);
    if (status != KOR_SUCCESS) {
        resources->ip_index = 0;
        KorDebugPrint(KOR_SELK_PE_TRACE_FAILURE, "Failed to initialize IP Table entry\n");
        return status;
    }
    resources->local_ip = config->local_ip;
    status = _KorSelkManageAcceleratedPortBitVectorTable(handle, config->local_port, 1);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_PE_TRACE_FAILURE, "Failed to initialize APBVT entry\n");
        return status;
    }
    resources->local_port = config->local_port;
    status = _KorSelkCreateProtectionDomain(handle, config->pd_id, &resources->pd);
    if (status != KOR_SUCCESS) {
        resources->pd = {};
        KorDebugPrint(KOR_SELK_PE_TRACE_FAILURE, "Failed to initialize Protection Domain\n");
        return status;
    }
    status = _KorSelkInitializePeCompletionQueue(handle, config->cq_id, resources);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_PE_TRACE_FAILURE, "Failed to initialize Completion Queue\n");
        return status;
    }
    // The QP's context names its peer: the configuration's remote port and address (the
    // resources learn them only once the QP exists).
    conn.c_val_d = resources->local_port;
    conn.c_val_e = config->remote_port;
    conn.c_val_i = config->remote_ip;
    // Ties the connection to the ARP entry made in the first step. Like the ports and the peer
    // address, it replaces whatever conn_info held.
    conn.c_val_l = resources->arp_index;
    conn.c_w7_flag28 = 0;
    // Keeps the upper half and clears the lower: a default of 0x5CA00000000 is unchanged, while
    // 0x5CA00000007 from conn_info becomes 0x5CA00000000.
    conn.c_word[1] &= ~0xFFFFFFFFull;
    conn.c_word[2] &= ~0xFFFFFFFFull;
    conn.c_word[3] = 0;
    conn.c_word[6] = 0;
    // Has to be the domain of these resources: _PostChecks compares the same id with the one of
    // the steering tag.
    rdma.r_val_c = (uint16_t)resources->pd.pd_id;
    selkiw_qp_host_ctx_info ctx = {};
    // conn and rdma are locals, so this context holds only until the function returns. The QP's
    // set-up must be finished with it by then.
    ctx.conn = &conn;
    ctx.rdma = &rdma;
    // Both halves get the id of the one CQ created above, which is why that CQ has to exist before
    // the QP.
    ctx.ctx_val17_lo = config->cq_id;
    ctx.ctx_val17_hi = config->cq_id;
    ctx.conn_valid = 1;
    ctx.rdma_valid = 1;
    status = _KorSelkInitializePeQueuePair(handle, &ctx, config->qp_id, resources);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_PE_TRACE_FAILURE, "Failed to initialize Queue Pair\n");
        return status;
    }
    resources->remote_ip = config->remote_ip;
    resources->remote_port = config->remote_port;
    return KOR_SUCCESS;
}

// Works backwards through the set-up, guided by the fields that are non-zero. Each mark is cleared
// once its entry is gone, so after a failure a second call skips what is done and resumes at the
// step that failed.
KOR_STATUS _KorSelkFreeIwarpResources(KOR_ADAPTER_HANDLE handle, KOR_SELK_IWARP_RESOURCES* resources) {
    _Entering(__func__);
    if (resources == nullptr) {
        return KOR_SELK_PE_BAD_ARGUMENT;
    }
    if (resources->remote_ip != 0) {
        resources->remote_ip = 0;
        resources->remote_port = 0;
    }
    KOR_STATUS status = KOR_SUCCESS;
    // The QP goes before the CQ it completes to. If it cannot be destroyed, status keeps the next
    // step from running and the CQ stays alive with it.
    if (resources->qp.qp_uk.sq_base != nullptr) {
        status = _KorSelkDestroyPeQueuePair(handle, resources);
    }
    if (status == KOR_SUCCESS && resources->cq.cq_base != nullptr) {
        status = _KorSelkDestroyPeCompletionQueue(handle, resources);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_PE_TRACE_FAILURE, "Failed to free Queue Pair\n");
        return status;
    }
    if (resources->local_port != 0) {
        status = _KorSelkManageAcceleratedPortBitVectorTable(handle, resources->local_port, 0);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_PE_TRACE_FAILURE, "Failed to delete APBVT entry\n");
            return status;
        }
        resources->local_port = 0;
    }
    // local_ip is the mark here and not ip_index, because 0 is also an acceptable slot number.
    // Type 2 then reads the slot from ip_index, so that field is cleared only after the delete.
    if (resources->local_ip != 0) {
        status = _KorSelkManagePeIpTable(handle, nullptr, 0, nullptr, nullptr, 2, &resources->ip_index);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_PE_TRACE_FAILURE, "Failed to delete IP Table entry\n");
            return status;
        }
        resources->local_ip = 0;
        resources->ip_index = 0;
    }
    // No mark guards this step, as 0 is an ordinary index too: the delete is sent on every call
    // that gets this far.
    status = _KorSelkManagePeArpTable(handle, nullptr, resources->arp_index);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_PE_TRACE_FAILURE, "Failed to delete ARP Table entry\n");
        return status;
    }
    memset(resources->mac, 0, sizeof(resources->mac));
    resources->arp_index = 0;
    return KOR_SUCCESS;
}

// Sends the whole registration as one fragment. The request is signaled, so it asks for a
// completion, to be fetched with _KorSelkGetWorkQueueCompletion; wr_id is the caller's own number
// for the request. The registration has to stay in place until then.
KOR_STATUS _KorSelkPostWorkRequestToIwarpSendQueue(const KOR_SELK_PE_STAG* stag, KOR_SELK_IWARP_RESOURCES* resources,
                                                   uint64_t wr_id) {
    _Entering(__func__);
    // Filled in by _PostChecks: 4096 bytes registered under index 0x12 become a fragment of length
    // 4096 with STag 0x1200, the index moved up by 8 bits. The request points to this local, so
    // the send call has to take what it needs before it returns.
    selkiw_sge sge = {};
    const KOR_STATUS checked = _PostChecks(stag, resources, &sge);
    if (checked != KOR_SUCCESS) {
        return checked;
    }
    selkiw_post_sq_info info = {};
    info.wr_id = wr_id;
    info.op_type = SELKIW_UK_OP_SEND;
    info.signaled = 1;
    info.op.send = {&sge, 1, 0, 0};
    selkiw_qp_uk* qp = &resources->qp.qp_uk;
    // Whatever the reason for a refused post, the caller sees KOR_INITIALIZATION_FAILED; the
    // shared code's own status is not passed on.
    return qp->ops.send(qp, &info, 0, true) == SELKIW_SUCCESS ? KOR_SUCCESS : KOR_INITIALIZATION_FAILED;
}

// Offers the whole registration as the buffer for one incoming message, under the same checks as a
// send. The engine may write to it until the request completes, so the tag must not be freed
// before then.
KOR_STATUS _KorSelkPostWorkRequestToIwarpReceiveQueue(const KOR_SELK_PE_STAG* stag, KOR_SELK_IWARP_RESOURCES* resources,
                                                      uint64_t wr_id) {
    _Entering(__func__);
    selkiw_sge sge = {};
    const KOR_STATUS checked = _PostChecks(stag, resources, &sge);
    if (checked != KOR_SUCCESS) {
        return checked;
    }
    const selkiw_post_rq_info info = {wr_id, &sge, 1};
    selkiw_qp_uk* qp = &resources->qp.qp_uk;
    return qp->ops.post_receive(qp, &info) == SELKIW_SUCCESS ? KOR_SUCCESS : KOR_INITIALIZATION_FAILED;
}

// Needs no adapter handle, since it works on the CQ record alone and the CQP takes no part. Any
// status of the poll other than success is logged and returned as KOR_INITIALIZATION_FAILED, so a
// caller polling in a loop cannot tell the reasons apart by the result.
KOR_STATUS _KorSelkGetWorkQueueCompletion(KOR_SELK_IWARP_RESOURCES* resources, selkiw_cq_poll_info* info) {
    _Entering(__func__);
    if (resources == nullptr || info == nullptr) {
        return KOR_SELK_PE_BAD_ARGUMENT;
    }
    if (resources->cq.cq_base == nullptr) {
        return KOR_SELK_PE_NO_QUEUE;
    }
    const selkiw_status status = resources->cq.uk_ops.iw_cq_poll_completion(&resources->cq, info, true);
    if (status != SELKIW_SUCCESS) {
        KorDebugPrint(KOR_SELK_PE_TRACE_SHARED, "iw_cq_poll_completion returned error 0x%x \n", (unsigned)status);
        return KOR_INITIALIZATION_FAILED;
    }
    return KOR_SUCCESS;
}
