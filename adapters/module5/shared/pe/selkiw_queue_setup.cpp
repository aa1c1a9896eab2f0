// The control side of the user-level queues (selkiw_user_queues.h): QP initialisation, the
// ordinary CQs with their commands, and the fast-register WQE on a QP's send queue.
#include "shared/pe/selkiw_ccq.h"
#include "shared/pe/selkiw_cqp.h"
#include "shared/pe/selkiw_hmc.h"
#include "shared/pe/selkiw_osdep.h"
#include "shared/pe/selkiw_user_queues.h"

namespace {

constexpr uint32_t SLOT_WORDS = SELKIW_UK_SLOT_BYTES / 8;

uint8_t* _doorbell(const selkiw_sc_dev* dev, const selkiw_reg& reg) {
    return dev->hw != nullptr && dev->hw->reg_base != nullptr ? dev->hw->reg_base + selkiw_reg_of(reg, dev->is_pf)
                                                              : nullptr;
}

bool _cq_ready(const selkiw_sc_cq* cq) {
    return cq != nullptr && cq->signature == SELKIW_TAG_CQ && cq->dev != nullptr &&
           cq->dev->signature == SELKIW_TAG_DEVICE && cq->dev->cqp != nullptr;
}

}  // namespace

selkiw_status selkiw_sc_qp_init(selkiw_sc_qp* qp, const selkiw_qp_init_info* info) {
    if (qp == nullptr || info == nullptr || info->pd == nullptr || info->pd->dev == nullptr ||
        info->pd->dev->signature != SELKIW_TAG_DEVICE) {
        return SELKIW_ERR_BAD_PTR;
    }
    selkiw_sc_dev* dev = info->pd->dev;
    qp->dev = dev;
    qp->pd = info->pd;
    qp->sq_pa = info->sq_pa;
    qp->rq_pa = info->rq_pa;
    qp->hw_host_ctx_pa = info->hw_host_ctx_pa;
    qp->shadow_area_pa = info->shadow_area_pa;
    qp->aux_buf_pa = info->aux_buf_pa;
    qp->aux_buf = info->aux_buf;
    qp->kept = info->kept;
    selkiw_qp_uk_init_info uk = info->qp_uk_init_info;
    uk.wqe_alloc_reg = _doorbell(dev, SELKIW_REG_QP_DOORBELL);
    qp->qp_uk.hw = dev->hw;
    selkiw_status status = selkiw_qp_uk_init(&qp->qp_uk, &uk);
    if (status != SELKIW_SUCCESS) {
        return status;
    }
    qp->virtual_map = info->virtual_map;
    if (info->virtual_map != 0 &&
        (info->sq_pa >= selkiw_pble_object_count(dev) || info->rq_pa >= selkiw_pble_object_count(dev))) {
        return SELKIW_ERR_INVALID_PBLE_INDEX;
    }
    qp->all_ones = ~0ull;
    qp->qp_type = info->qp_type == 0 ? 1 : info->qp_type;
    qp->hw_sq_size = (uint8_t)selkiw_ring_size_code(qp->qp_uk.sq_ring.size, 0);
    selkiw_debug_print(dev, 0, "%s: hw_sq_size[%04d] sq_ring.size[%04d]\n", "selkiw_sc_qp_init", (int)qp->hw_sq_size,
                       (int)qp->qp_uk.sq_ring.size);
    uint32_t wqe_size = 0;
    status = selkiw_qp_wqe_size(info->qp_uk_init_info.max_rq_frag_cnt, &wqe_size);
    if (status != SELKIW_SUCCESS) {
        return status;
    }
    qp->hw_rq_size = (uint8_t)selkiw_ring_size_code(qp->qp_uk.rq_size * wqe_size / SELKIW_UK_SLOT_BYTES, 0);
    selkiw_debug_print(dev, 0, "%s: hw_rq_size[%04d] qp_uk.rq_size[%04d] wqe_size[%04d]\n", "selkiw_sc_qp_init",
                       (int)qp->hw_rq_size, (int)qp->qp_uk.rq_size, (int)wqe_size);
    qp->ctx_value = (uint16_t)(info->ctx_value_lo | info->ctx_value_hi << 8);
    qp->ctx_flag31 = info->ctx_flag31;
    qp->ctx_flag30 = info->ctx_flag30;
    qp->ctx_flag28 = info->ctx_flag28;
    qp->ctx_flag29 = info->ctx_flag29;
    qp->tx_handle = dev->tx_handle;
    qp->ctx_handle = dev->ctx_handle;
    qp->sq_flushed = 0;
    qp->rq_flushed = 0;
    selkiw_qp_detach(qp);
    qp->qp_uk.next_qp = dev->qp_list;
    dev->qp_list = &qp->qp_uk;
    return SELKIW_SUCCESS;
}

void selkiw_qp_detach(selkiw_sc_qp* qp) {
    if (qp == nullptr || qp->dev == nullptr) {
        return;
    }
    for (selkiw_qp_uk** link = &qp->dev->qp_list; *link != nullptr; link = &(*link)->next_qp) {
        if (*link == &qp->qp_uk) {
            *link = qp->qp_uk.next_qp;
            qp->qp_uk.next_qp = nullptr;
            return;
        }
    }
}

selkiw_status selkiw_sc_mr_fast_register(selkiw_sc_qp* qp, const selkiw_fast_reg_stag_info* info, bool post_sq) {
    if (qp == nullptr || info == nullptr || qp->dev == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    selkiw_qp_uk* uk = &qp->qp_uk;
    uint32_t index = 0;
    uint64_t* wqe = selkiw_qp_get_next_send_wqe(uk, &index, SELKIW_UK_SLOT_BYTES);
    if (wqe == nullptr) {
        return SELKIW_ERR_SQ_FULL;
    }
    if (uk->sq_wrtrk_array != nullptr) {
        uk->sq_wrtrk_array[index] = info->wr_id;
    }
    selkiw_debug_print(qp->dev, 0, "%s: wr_id[%llxh] wqe_idx[%04d] location[%p]\n", "selkiw_sc_mr_fast_register",
                       (unsigned long long)info->wr_id, (int)index, (void*)wqe);
    selk_hw* hw = qp->dev->hw;
    const bool type1 = info->addr_type == 1;
    selkiw_put64(hw, wqe, 0, type1 ? info->first_pble_addr : info->reg_addr_pa);
    selkiw_put64(hw, wqe, 1, (info->va & ~0xFFFull) | selkiw_field(info->first_page_offset, 11, 0));
    selkiw_put64(hw, wqe, 2, info->total_len | (uint64_t)info->len_hi16 << 48);
    selkiw_put64(hw, wqe, 3,
                 selkiw_field(info->stag_key, 7, 0) | selkiw_field(info->stag_idx, 31, 8) |
                     selkiw_field(SELKIW_UK_OP_FAST_REGISTER, 37, 32) | selkiw_field(info->pbl_chunk_size, 45, 44) |
                     selkiw_field(info->flag46_2, 47, 46) | selkiw_field(info->access_bits, 52, 48) |
                     selkiw_field(type1, 53, 53) | selkiw_field(info->flag60, 60, 60) |
                     selkiw_field(info->flag61, 61, 61) | selkiw_field(info->flag62, 62, 62) |
                     (uint64_t)(uk->swqe_polarity & 1) << 63);
    selkiw_debug_dump(qp->dev, 0, "FAST_REG WQE", wqe, SLOT_WORDS * 8);
    if (post_sq) {
        uk->ops.qp_post_wr(uk);
    }
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_sc_cq_init(selkiw_sc_cq* cq, const selkiw_cq_init_info* info) {
    if (cq == nullptr || info == nullptr || info->dev == nullptr || info->dev->signature != SELKIW_TAG_DEVICE) {
        return SELKIW_ERR_BAD_PTR;
    }
    selkiw_sc_dev* dev = info->dev;
    if (info->virtual_map != 0 && info->first_pble_idx >= selkiw_pble_object_count(dev)) {
        return SELKIW_ERR_INVALID_PBLE_INDEX;
    }
    selkiw_cq_uk_init_info uk = info->cq_uk_init_info;
    uk.cq_db = _doorbell(dev, SELKIW_REG_CQ_DOORBELL);
    cq->dev = dev;
    const selkiw_status status = selkiw_cq_uk_init(cq, &uk);
    if (status != SELKIW_SUCCESS) {
        return status;
    }
    cq->cq_pa = info->cq_pa;
    cq->shadow_area_pa = info->shadow_area_pa;
    cq->pbl_list = nullptr;
    cq->ceq_id = info->ceq_id;
    cq->ctx_threshold = info->ctx_threshold;
    cq->virtual_map = info->virtual_map;
    cq->hdr_bit48 = info->hdr_bit48;
    cq->pbl_chunk_size = info->pbl_chunk_size;
    cq->first_pble_idx = info->first_pble_idx;
    cq->ceq_id_valid = info->ceq_id_valid;
    cq->aux_enable = info->aux_enable;
    cq->aux_value = info->aux_value;
    cq->hdr_bit46 = 0;
    selkiw_cq_detach(cq);
    cq->next_cq = dev->cq_list;
    dev->cq_list = cq;
    return SELKIW_SUCCESS;
}

void selkiw_cq_detach(selkiw_sc_cq* cq) {
    if (cq == nullptr || cq->dev == nullptr) {
        return;
    }
    for (selkiw_sc_cq** link = &cq->dev->cq_list; *link != nullptr; link = &(*link)->next_cq) {
        if (*link == cq) {
            *link = cq->next_cq;
            cq->next_cq = nullptr;
            return;
        }
    }
}

selkiw_status selkiw_sc_cq_create(selkiw_sc_cq* cq, uint64_t scratch, uint8_t hdr_bit46, bool post_sq) {
    if (!_cq_ready(cq)) {
        return SELKIW_ERR_BAD_PTR;
    }
    if (cq->cq_id > SELKIW_CQ_MAX_ID) {
        return SELKIW_ERR_INVALID_CQ_ID;
    }
    if (cq->ceq_id > SELKIW_CQ_MAX_CEQ_ID) {
        return SELKIW_ERR_INVALID_CEQ_ID;
    }
    return selkiw_cq_command(cq, scratch, SELKIW_OP_CQ_CREATE, hdr_bit46, "CQ_CREATE WQE", post_sq, false);
}

selkiw_status selkiw_sc_cq_destroy(selkiw_sc_cq* cq, uint64_t scratch, bool post_sq) {
    if (!_cq_ready(cq)) {
        return SELKIW_ERR_BAD_PTR;
    }
    return selkiw_cq_command(cq, scratch, SELKIW_OP_CQ_DESTROY, 0, "CQ_DESTROY WQE", post_sq, false);
}

selkiw_status selkiw_sc_cq_modify(selkiw_sc_cq* cq, const selkiw_modify_cq_info* info, uint64_t scratch, bool post_sq) {
    if (!_cq_ready(cq) || info == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    if (info->ceq_check != 0 && info->new_ceq_id > SELKIW_CQ_MAX_CEQ_ID) {
        return SELKIW_ERR_INVALID_CEQ_ID;
    }
    if (info->cq_resize != 0 && info->virtual_map != 0 && info->first_pble_idx >= selkiw_pble_object_count(cq->dev)) {
        return SELKIW_ERR_INVALID_PBLE_INDEX;
    }
    selkiw_sc_cqp* cqp = cq->dev->cqp;
    void* wqe = selkiw_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr) {
        return SELKIW_ERR_RING_FULL;
    }
    cq->pbl_list = info->pbl_list;
    cq->cq_pa = info->cq_pa;
    cq->first_pble_idx = info->first_pble_idx;
    const uint32_t size = info->cq_resize != 0 ? info->new_cq_size : cq->cq_size;
    uint32_t ceq_id = 0;
    uint8_t ceq_valid = 0;
    if (info->ceq_change != 0) {
        ceq_id = info->new_ceq_id;
        ceq_valid = 1;
    } else if (cq->ceq_id_valid != 0) {
        ceq_id = cq->ceq_id;
        ceq_valid = 1;
    }
    const uint8_t virtual_map = info->cq_resize != 0 ? info->virtual_map : cq->virtual_map;
    const uint8_t chunk = virtual_map == 0 ? 0 : info->cq_resize != 0 ? info->pbl_chunk_size : cq->pbl_chunk_size;
    if (virtual_map == 0) {
        cq->first_pble_idx = 0;
    }
    const uint8_t bit46 = info->hdr_bit46_change != 0 ? info->hdr_bit46 : cq->hdr_bit46;
    cq->cq_size = size;
    cq->ceq_id = ceq_id;
    cq->ceq_id_valid = ceq_valid;
    cq->virtual_map = virtual_map;
    cq->pbl_chunk_size = chunk;
    cq->hdr_bit46 = bit46;
    selk_hw* hw = cq->dev->hw;
    selkiw_put64(hw, wqe, 0, size);
    selkiw_put64(hw, wqe, 1, (uint64_t)(uintptr_t)cq >> 1);
    selkiw_put64(hw, wqe, 2, selkiw_field(info->ctx_threshold, 17, 0));
    selkiw_put64(hw, wqe, 4, virtual_map == 0 ? cq->cq_pa : 0);
    selkiw_put64(hw, wqe, 5, cq->shadow_area_pa);
    selkiw_put64(hw, wqe, 6, virtual_map != 0 ? cq->first_pble_idx : 0);
    selkiw_put64(hw, wqe, 7, cq->aux_value);
    const uint64_t header = selkiw_field(cq->cq_id, 31, 0) | (ceq_valid != 0 ? selkiw_field(ceq_id, 30, 24) : 0) |
                            selkiw_field(SELKIW_OP_CQ_MODIFY, 37, 32) | selkiw_field(info->cq_resize != 0, 43, 43) |
                            selkiw_field(chunk, 45, 44) | selkiw_field(bit46, 46, 46) |
                            selkiw_field(virtual_map, 47, 47) | selkiw_field(cq->hdr_bit48, 48, 48) |
                            selkiw_field(ceq_valid, 49, 49) | selkiw_field(cq->aux_enable, 60, 60) |
                            selkiw_field(cq->large_cqe, 61, 61);
    selkiw_cqp_write_header(cqp, wqe, header);
    return selkiw_cqp_finish(cqp, wqe, "CQ_MODIFY WQE", post_sq);
}

selkiw_status selkiw_cmd_cq_create(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_cq_create(r->u.cq_command.cq, r->scratch, r->u.cq_command.hdr_bit46, r->post_sq);
}

selkiw_status selkiw_cmd_cq_destroy(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_cq_destroy(r->u.cq_command.cq, r->scratch, r->post_sq);
}
