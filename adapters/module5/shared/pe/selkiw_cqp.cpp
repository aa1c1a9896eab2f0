// The control queue pair (selkiw_cqp.h).
#include "shared/pe/selkiw_cqp.h"

#include "shared/pe/selkiw_event_queues.h"
#include "shared/pe/selkiw_hmc.h"
#include "shared/pe/selkiw_osdep.h"
#include "shared/pe/selkiw_qp_commands.h"
#include "shared/pe/selkiw_user_queues.h"
#include "shared/selk_osdep.h"

namespace {

// Host context words and fields.
constexpr uint32_t CTX_WORD_SIZE = 0;
constexpr uint32_t CTX_WORD_SQ_PA = 1;
constexpr uint32_t CTX_WORD_ATTR = 2;
constexpr uint32_t CTX_WORD_SELF = 3;

selk_hw* _selkiw_cqp_hw(const selkiw_sc_cqp* cqp) { return cqp->dev->hw; }
bool _selkiw_cqp_pf(const selkiw_sc_cqp* cqp) { return cqp->dev->is_pf; }

uint32_t _selkiw_cqp_reg(const selkiw_sc_cqp* cqp, const selkiw_reg& reg) {
    return selkiw_reg_of(reg, _selkiw_cqp_pf(cqp));
}

bool _selkiw_cqp_valid(const selkiw_sc_cqp* cqp) {
    return cqp != nullptr && cqp->signature == SELKIW_TAG_CQP && cqp->dev != nullptr &&
           cqp->dev->signature == SELKIW_TAG_DEVICE;
}

selkiw_status _selkiw_cqp_wait(selkiw_sc_cqp* cqp, uint8_t opcode) {
    return selkiw_sc_poll_for_cqp_op_done(cqp, opcode, nullptr);
}

}  // namespace

uint32_t selkiw_ring_size_code(uint32_t n, uint32_t base) {
    if (n < 8) {
        return base;
    }
    uint32_t bits = 0;
    for (uint32_t v = n / 8; v != 0; v >>= 1) {
        ++bits;
    }
    return base + bits;
}

bool selkiw_cqp_ring_full(const selkiw_sc_cqp* cqp) {
    const selkiw_ring& r = cqp->sq_ring;
    return r.size != 0 && (r.head + r.size - r.tail) % r.size == r.size - 1;
}

selkiw_status selkiw_sc_cqp_init(selkiw_sc_cqp* cqp, const selkiw_cqp_init_info* info) {
    if (cqp == nullptr || info == nullptr || info->dev == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    const uint32_t n = info->sq_size;
    if (n < SELKIW_CQP_SQ_MIN || n > SELKIW_CQP_SQ_MAX || (n & (n - 1)) != 0) {
        return SELKIW_ERR_INVALID_SIZE;
    }
    cqp->signature = SELKIW_TAG_CQP;
    cqp->sq_size = n;
    cqp->hw_sq_size = selkiw_ring_size_code(n, 1);
    cqp->sq_base = info->sq;
    cqp->host_ctx = info->host_ctx;
    cqp->sq_pa = info->sq_pa;
    cqp->host_ctx_pa = info->host_ctx_pa;
    cqp->dev = info->dev;
    cqp->scratch_array = info->scratch_array;
    cqp->ctx_attr_a = info->ctx_attr_a;
    cqp->ctx_attr_b = info->ctx_attr_b;
    cqp->ctx_attr_c = info->ctx_attr_c;
    cqp->polarity = 0;
    cqp->process_cqp_sds = nullptr;
    cqp->sdbuf = {};
    info->dev->cqp = cqp;
    cqp->sq_ring = {0, 0, n};
    selkiw_debug_print(cqp->dev, 0,
                       "%s: sq_size[%04d] hw_sq_size[%04d] sq_base[%p] sq_pa[%llxh] cqp[%p] polarity[x%04X]\n",
                       "selkiw_sc_cqp_init", (int)cqp->sq_size, (int)cqp->hw_sq_size, cqp->sq_base,
                       (unsigned long long)cqp->sq_pa, (void*)cqp, (unsigned)cqp->polarity);
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_sc_cqp_create(selkiw_sc_cqp* cqp, uint8_t flag, uint16_t* maj, uint16_t* min) {
    if (!_selkiw_cqp_valid(cqp)) {
        return SELKIW_ERR_BAD_PTR;
    }
    selk_hw* hw = _selkiw_cqp_hw(cqp);
    const selkiw_status status =
        selkiw_allocate_dma_mem(hw, &cqp->sdbuf, SELKIW_CQP_SDBUF_BYTES, SELKIW_CQP_SDBUF_ALIGN);
    if (status != SELKIW_SUCCESS) {
        return status;
    }
    selkiw_put64(hw, cqp->host_ctx, CTX_WORD_SIZE,
                 selkiw_field(cqp->hw_sq_size, 11, 8) | selkiw_field(flag, 1, 1) |
                     selkiw_field(cqp->ctx_attr_a, 31, 24));
    selkiw_put64(hw, cqp->host_ctx, CTX_WORD_SQ_PA, cqp->sq_pa);
    selkiw_put64(hw, cqp->host_ctx, CTX_WORD_ATTR,
                 selkiw_field(cqp->ctx_attr_b, 2, 0) | selkiw_field(cqp->ctx_attr_c, 37, 32));
    selkiw_put64(hw, cqp->host_ctx, CTX_WORD_SELF, (uint64_t)(uintptr_t)cqp);
    for (uint32_t w = CTX_WORD_SELF + 1; w < SELKIW_CQP_HOST_CTX_BYTES / 8; ++w) {
        selkiw_put64(hw, cqp->host_ctx, w, 0);
    }
    selkiw_debug_dump(cqp->dev, 0, "CQP_HOST_CTX", cqp->host_ctx, SELKIW_CQP_HOST_CTX_BYTES);
    selkiw_wr32(hw, _selkiw_cqp_reg(cqp, SELKIW_REG_CQP_CTX_HIGH), (uint32_t)(cqp->host_ctx_pa >> 32));
    selkiw_wr32(hw, _selkiw_cqp_reg(cqp, SELKIW_REG_CQP_CTX_LOW), (uint32_t)cqp->host_ctx_pa);
    for (uint32_t i = 0; i < SELKIW_CQP_POLL_ATTEMPTS; ++i) {
        selkiw_usec_delay(SELKIW_POLL_DELAY_US);
        if (selkiw_rd32(hw, _selkiw_cqp_reg(cqp, SELKIW_REG_CQP_STATUS)) != 0) {
            cqp->process_cqp_sds = selkiw_update_pe_sds_polled;
            return SELKIW_SUCCESS;
        }
    }
    selkiw_free_dma_mem(hw, &cqp->sdbuf);
    const uint32_t code = selkiw_rd32(hw, _selkiw_cqp_reg(cqp, SELKIW_REG_CQP_ERROR_CODE));
    if (maj != nullptr) {
        *maj = (uint16_t)(code >> 16);
    }
    if (min != nullptr) {
        *min = (uint16_t)code;
    }
    return SELKIW_ERR_TIMEOUT;
}

selkiw_status selkiw_sc_cqp_destroy(selkiw_sc_cqp* cqp) {
    if (!_selkiw_cqp_valid(cqp)) {
        return SELKIW_ERR_BAD_PTR;
    }
    selk_hw* hw = _selkiw_cqp_hw(cqp);
    selkiw_wr32(hw, _selkiw_cqp_reg(cqp, SELKIW_REG_CQP_CTX_HIGH), 0);
    selkiw_wr32(hw, _selkiw_cqp_reg(cqp, SELKIW_REG_CQP_CTX_LOW), 0);
    selkiw_status status = SELKIW_ERR_TIMEOUT;
    for (uint32_t i = 0; i < SELKIW_CQP_POLL_ATTEMPTS; ++i) {
        selkiw_usec_delay(SELKIW_POLL_DELAY_US);
        if (selkiw_rd32(hw, _selkiw_cqp_reg(cqp, SELKIW_REG_CQP_STATUS)) == 0) {
            status = SELKIW_SUCCESS;
            break;
        }
    }
    selkiw_free_dma_mem(hw, &cqp->sdbuf);
    return status;
}

void* selkiw_sc_cqp_get_next_send_wqe(selkiw_sc_cqp* cqp, uint64_t scratch) {
    if (!_selkiw_cqp_valid(cqp) || cqp->sq_base == nullptr) {
        return nullptr;
    }
    selkiw_ring& r = cqp->sq_ring;
    if (selkiw_cqp_ring_full(cqp)) {
        selkiw_debug_print(cqp->dev, 0, "%s: ring is full head %x tail %x size %x\n", "selkiw_sc_cqp_get_next_send_wqe",
                           r.head, r.tail, r.size);
        return nullptr;
    }
    const uint32_t index = r.head;
    r.head = (r.head + 1) % r.size;
    if (index == 0) {
        cqp->polarity = (uint8_t)(cqp->polarity ^ 1);
    }
    if (cqp->scratch_array != nullptr) {
        cqp->scratch_array[index] = scratch;
    }
    uint8_t* wqe = static_cast<uint8_t*>(cqp->sq_base) + (uint64_t)index * SELKIW_WQE_BYTES;
    selkiw_clear(_selkiw_cqp_hw(cqp), wqe, SELKIW_WQE_BYTES);
    return wqe;
}

void selkiw_cqp_write_header(selkiw_sc_cqp* cqp, void* wqe, uint64_t header) {
    selkiw_put64(_selkiw_cqp_hw(cqp), wqe, SELKIW_WQE_HEADER_WORD,
                 header | ((uint64_t)(cqp->polarity & 1) << SELKIW_WQE_VALID_SHIFT));
}

selkiw_status selkiw_sc_cqp_post_sq(selkiw_sc_cqp* cqp) {
    if (!_selkiw_cqp_valid(cqp)) {
        return SELKIW_ERR_BAD_PTR;
    }
    selkiw_wr32(_selkiw_cqp_hw(cqp), _selkiw_cqp_reg(cqp, SELKIW_REG_CQP_DOORBELL), cqp->sq_ring.head);
    selkiw_debug_print(cqp->dev, 0, "%s: HEAD_TAIL[%04d,%04d,%04d]\n", "selkiw_sc_cqp_post_sq", (int)cqp->sq_ring.head,
                       (int)cqp->sq_ring.tail, (int)cqp->sq_ring.size);
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_cqp_finish(selkiw_sc_cqp* cqp, void* wqe, const char* title, bool post_sq) {
    selkiw_debug_dump(cqp->dev, 0, title, wqe, SELKIW_WQE_BYTES);
    return post_sq ? selkiw_sc_cqp_post_sq(cqp) : SELKIW_SUCCESS;
}

selkiw_status selkiw_sc_poll_for_cqp_op_done(selkiw_sc_cqp* cqp, uint8_t op_code, selkiw_ccq_cqe_info* info) {
    if (!_selkiw_cqp_valid(cqp) || cqp->dev->ccq == nullptr || cqp->dev->ccq_ops == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    selkiw_sc_cq* ccq = cqp->dev->ccq;
    uint32_t attempts = 0;
    while (attempts < SELKIW_CQP_POLL_ATTEMPTS) {
        selkiw_ccq_cqe_info got = {};
        if (cqp->dev->ccq_ops->ccq_get_cqe_info(ccq, &got) != SELKIW_SUCCESS) {
            selkiw_usec_delay(SELKIW_POLL_DELAY_US);
            ++attempts;
            continue;
        }
        if (got.error || got.op_code == op_code) {
            if (info != nullptr) {
                *info = got;
            }
            return got.error ? SELKIW_ERR_CQP_COMPL_ERROR : SELKIW_SUCCESS;
        }
        selkiw_debug_print(cqp->dev, 0, "%s: opcode mismatch for my op code 0x%x, returned opcode %x\n",
                           "selkiw_sc_poll_for_cqp_op_done", (unsigned)op_code, (unsigned)got.op_code);
        ++attempts;
    }
    return SELKIW_ERR_TIMEOUT;
}

selkiw_status selkiw_cqp_poll_registers(selkiw_sc_cqp* cqp, uint32_t tail, uint32_t count) {
    if (count == 0) {
        return SELKIW_ERR_TIMEOUT;
    }
    if (!_selkiw_cqp_valid(cqp)) {
        return SELKIW_ERR_BAD_PTR;
    }
    selk_hw* hw = _selkiw_cqp_hw(cqp);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t value = selkiw_rd32(hw, _selkiw_cqp_reg(cqp, SELKIW_REG_CQP_TAIL));
        if ((value & SELKIW_CQP_TAIL_ERROR) != 0) {
            (void)selkiw_rd32(hw, _selkiw_cqp_reg(cqp, SELKIW_REG_CQP_ERROR_CODE));
            return SELKIW_ERR_CQP_COMPL_ERROR;
        }
        if ((value & SELKIW_CQP_TAIL_MASK) != tail) {
            cqp->sq_ring.tail = (cqp->sq_ring.tail + 1) % cqp->sq_ring.size;
            return SELKIW_SUCCESS;
        }
        selkiw_usec_delay(SELKIW_POLL_DELAY_US);
    }
    return SELKIW_ERR_TIMEOUT;
}

selkiw_status selkiw_cqp_read_tail(selkiw_sc_cqp* cqp, uint32_t* tail) {
    const uint32_t value = selkiw_rd32(_selkiw_cqp_hw(cqp), _selkiw_cqp_reg(cqp, SELKIW_REG_CQP_TAIL));
    if ((value & SELKIW_CQP_TAIL_ERROR) != 0) {
        return SELKIW_ERR_CQP_COMPL_ERROR;
    }
    *tail = value & SELKIW_CQP_TAIL_MASK;
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_cqp_post_and_poll(selkiw_sc_cqp* cqp, bool post_sq, uint32_t polls, uint32_t tail) {
    if (!post_sq) {
        return SELKIW_SUCCESS;
    }
    selkiw_sc_cqp_post_sq(cqp);
    return selkiw_cqp_poll_registers(cqp, tail, polls);
}

selkiw_status selkiw_sc_manage_hmc_pm_func_table_done(selkiw_sc_cqp* cqp) {
    return _selkiw_cqp_wait(cqp, SELKIW_OP_MANAGE_HMC_PM_FUNC_TABLE);
}
selkiw_status selkiw_sc_query_fpm_values_done(selkiw_sc_cqp* cqp) { return _selkiw_cqp_wait(cqp, SELKIW_OP_QUERY_FPM); }
selkiw_status selkiw_sc_commit_fpm_values_done(selkiw_sc_cqp* cqp) {
    return _selkiw_cqp_wait(cqp, SELKIW_OP_COMMIT_FPM);
}

// ---- Dispatcher ------------------------------------------------------------------------------------
namespace {

using selkiw_cmd_builder = selkiw_status (*)(selkiw_sc_dev* dev, selkiw_cqp_request* r);

selkiw_status _selkiw_cmd_ceq_destroy(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_ceq_destroy(r->u.ceq.ceq, r->scratch, r->post_sq);
}
selkiw_status _selkiw_cmd_aeq_destroy(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_aeq_destroy(r->u.aeq.aeq, r->scratch, r->post_sq);
}
selkiw_status _selkiw_cmd_ceq_create(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_ceq_create(r->u.ceq.ceq, r->scratch, r->post_sq);
}
selkiw_status _selkiw_cmd_aeq_create(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_aeq_create(r->u.aeq.aeq, r->scratch, r->post_sq);
}
selkiw_status _selkiw_cmd_update_sds(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_update_pe_sds(r->u.sds.cqp, &r->u.sds.info, r->scratch);
}
selkiw_status _selkiw_cmd_pm_func_table(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_manage_hmc_pm_func_table(r->u.pm_func.cqp, r->scratch, r->u.pm_func.vf_index, r->u.pm_func.free,
                                              true);
}
selkiw_status _selkiw_cmd_query_fpm(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_query_fpm_values(r->u.fpm.cqp, r->scratch, r->u.fpm.hmc_fn_id, &r->u.fpm.buf, r->post_sq,
                                      SELKIW_WAIT_NONE);
}
selkiw_status _selkiw_cmd_commit_fpm(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_commit_fpm_values(r->u.fpm.cqp, r->scratch, r->u.fpm.hmc_fn_id, &r->u.fpm.buf, r->post_sq,
                                       SELKIW_WAIT_NONE);
}

// Indexed by command code (an empty row answers -49).
const selkiw_cmd_builder kSelkiwCommands[SELKIW_CQP_CMD_COUNT] = {
    nullptr,                                  // 0: no builder
    selkiw_cmd_del_local_mac_ipaddr_entry,    // 1
    _selkiw_cmd_ceq_destroy,                  // 2
    _selkiw_cmd_aeq_destroy,                  // 3
    selkiw_cmd_del_arp_cache_entry,           // 4
    selkiw_cmd_manage_apbvt_entry,            // 5
    _selkiw_cmd_ceq_create,                   // 6
    _selkiw_cmd_aeq_create,                   // 7
    selkiw_cmd_alloc_local_mac_ipaddr_entry,  // 8
    selkiw_cmd_add_local_mac_ipaddr_entry,    // 9
    selkiw_cmd_manage_qhash_table_entry,      // 10
    selkiw_cmd_qp_modify,                     // 11
    selkiw_cmd_qp_upload_context,             // 12
    selkiw_cmd_cq_create,                     // 13
    selkiw_cmd_cq_destroy,                    // 14
    selkiw_cmd_qp_create,                     // 15
    selkiw_cmd_qp_destroy,                    // 16
    selkiw_cmd_alloc_stag,                    // 17
    selkiw_cmd_mr_reg_non_shared,             // 18
    selkiw_cmd_dealloc_stag,                  // 19
    selkiw_cmd_mw_alloc,                      // 20
    selkiw_cmd_qp_flush_wqes,                 // 21
    selkiw_cmd_add_arp_cache_entry,           // 22
    selkiw_cmd_manage_push_page,              // 23
    _selkiw_cmd_update_sds,                   // 24
    _selkiw_cmd_pm_func_table,                // 25
    selkiw_cmd_suspend_qp,                    // 26
    selkiw_cmd_resume_qp,                     // 27
    selkiw_cmd_manage_vf_pble_bp,             // 28
    _selkiw_cmd_query_fpm,                    // 29
    _selkiw_cmd_commit_fpm,                   // 30
};

void _selkiw_backlog_append(selkiw_sc_dev* dev, selkiw_cqp_request* r) {
    r->next = nullptr;
    if (dev->backlog_tail == nullptr) {
        dev->backlog_head = r;
    } else {
        dev->backlog_tail->next = r;
    }
    dev->backlog_tail = r;
}

}  // namespace

selkiw_status selkiw_exec_cqp_cmd(selkiw_sc_dev* dev, selkiw_cqp_request* request) {
    if (request->cmd >= SELKIW_CQP_CMD_COUNT) {
        return SELKIW_ERR_NOT_SUPPORTED;
    }
    ++dev->cqp_cmd_stats[request->cmd];
    const selkiw_cmd_builder builder = kSelkiwCommands[request->cmd];
    return builder == nullptr ? SELKIW_ERR_NOT_SUPPORTED : builder(dev, request);
}

selkiw_status selkiw_process_cqp_cmd(selkiw_sc_dev* dev, selkiw_cqp_request* request) {
    if (dev == nullptr || dev->cqp == nullptr || request == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    selk_acquire_lock(&dev->cqp_lock);
    selkiw_status status = SELKIW_SUCCESS;
    if (selkiw_cqp_ring_full(dev->cqp) || dev->backlog_head != nullptr) {
        _selkiw_backlog_append(dev, request);
    } else {
        status = selkiw_exec_cqp_cmd(dev, request);
    }
    selk_release_lock(&dev->cqp_lock);
    return status;
}

selkiw_status selkiw_process_cqp_backlog(selkiw_sc_dev* dev) {
    if (dev == nullptr || dev->cqp == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    selk_acquire_lock(&dev->cqp_lock);
    selkiw_status status = SELKIW_SUCCESS;
    while (dev->backlog_head != nullptr && !selkiw_cqp_ring_full(dev->cqp)) {
        selkiw_cqp_request* r = dev->backlog_head;
        dev->backlog_head = r->next;
        if (dev->backlog_head == nullptr) {
            dev->backlog_tail = nullptr;
        }
        status = selkiw_exec_cqp_cmd(dev, r);
        if (status != SELKIW_SUCCESS) {
            break;
        }
    }
    selk_release_lock(&dev->cqp_lock);
    return status;
}

const selkiw_cqp_ops selkiw_cqp_ops_table = {
    selkiw_sc_cqp_init,    selkiw_sc_cqp_create,           selkiw_sc_cqp_post_sq, selkiw_sc_cqp_get_next_send_wqe,
    selkiw_sc_cqp_destroy, selkiw_sc_poll_for_cqp_op_done,
};
