// The completion and asynchronous event queues (selkiw_event_queues.h).
#include "shared/pe/selkiw_event_queues.h"

#include "shared/pe/selkiw_ccq.h"
#include "shared/pe/selkiw_cqp.h"
#include "shared/pe/selkiw_hmc.h"
#include "shared/pe/selkiw_osdep.h"

namespace {

bool _selkiw_dev_ready(const selkiw_sc_dev* dev) {
    return dev != nullptr && dev->signature == SELKIW_TAG_DEVICE && dev->cqp != nullptr;
}

// The words of an event-queue command: count, ring address, first PBLE index, aux value, the
// header fields.
struct selkiw_eq_command {
    uint8_t opcode;
    uint32_t elem_cnt;
    uint64_t ring_pa;
    uint32_t first_pble_idx;
    uint8_t aux_value;
    uint32_t ceq_id;
    uint8_t pbl_chunk_size;
    uint8_t virtual_map;
    uint8_t aux_enable;
};

selkiw_status _selkiw_eq_build(selkiw_sc_dev* dev, uint64_t scratch, const selkiw_eq_command& c, const char* title,
                               bool post_sq) {
    selkiw_sc_cqp* cqp = dev->cqp;
    void* wqe = selkiw_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr) {
        return SELKIW_ERR_RING_FULL;
    }
    selk_hw* hw = dev->hw;
    selkiw_put64(hw, wqe, 2, c.elem_cnt);
    selkiw_put64(hw, wqe, 4, c.ring_pa);
    selkiw_put64(hw, wqe, 6, c.first_pble_idx);
    selkiw_put64(hw, wqe, 7, c.aux_value);
    selkiw_cqp_write_header(cqp, wqe,
                            selkiw_field(c.ceq_id, 31, 0) | selkiw_field(c.opcode, 37, 32) |
                                selkiw_field(c.pbl_chunk_size, 45, 44) | selkiw_field(c.virtual_map, 47, 47) |
                                selkiw_field(c.aux_enable, 60, 60));
    return selkiw_cqp_finish(cqp, wqe, title, post_sq);
}

}  // namespace

// ---- CEQ --------------------------------------------------------------------------------------------
selkiw_status selkiw_sc_ceq_init(selkiw_sc_ceq* ceq, const selkiw_ceq_init_info* info) {
    if (ceq == nullptr || info == nullptr || info->dev == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    if (info->elem_cnt < 1 || info->elem_cnt > SELKIW_CEQ_MAX_ELEMENTS) {
        return SELKIW_ERR_INVALID_SIZE;
    }
    if (info->ceq_id >= SELKIW_MAX_CEQS) {
        return SELKIW_ERR_INVALID_CEQ_ID;
    }
    if (info->virtual_map != 0 && info->first_pble_idx >= selkiw_pble_object_count(info->dev)) {
        return SELKIW_ERR_INVALID_PBLE_INDEX;
    }
    *ceq = {};
    ceq->signature = SELKIW_TAG_CEQ;
    ceq->ceqe_pa = info->ceqe_pa;
    ceq->dev = info->dev;
    ceq->ceqe_base = info->ceqe_base;
    ceq->ceq_id = info->ceq_id;
    ceq->elem_cnt = info->elem_cnt;
    ceq->virtual_map = info->virtual_map;
    ceq->aux_enable = info->aux_enable;
    ceq->aux_value = info->aux_value;
    if (info->virtual_map != 0) {
        ceq->pbl_chunk_size = info->pbl_chunk_size;
        ceq->first_pble_idx = info->first_pble_idx;
        ceq->pbl_list = info->pbl_list;
    }
    ceq->ceq_ring = {0, 0, info->elem_cnt};
    ceq->polarity = 1;
    info->dev->ceq[info->ceq_id] = ceq;
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_sc_ceq_create(selkiw_sc_ceq* ceq, uint64_t scratch, bool post_sq) {
    if (ceq == nullptr || ceq->signature != SELKIW_TAG_CEQ || !_selkiw_dev_ready(ceq->dev)) {
        return SELKIW_ERR_BAD_PTR;
    }
    const selkiw_eq_command c = {SELKIW_OP_CEQ_CREATE,
                                 ceq->elem_cnt,
                                 ceq->virtual_map != 0 ? 0 : ceq->ceqe_pa,
                                 ceq->virtual_map != 0 ? ceq->first_pble_idx : 0,
                                 ceq->aux_value,
                                 ceq->ceq_id,
                                 ceq->pbl_chunk_size,
                                 ceq->virtual_map,
                                 ceq->aux_enable};
    return _selkiw_eq_build(ceq->dev, scratch, c, "CEQ_CREATE WQE", post_sq);
}

selkiw_status selkiw_sc_ceq_destroy(selkiw_sc_ceq* ceq, uint64_t scratch, bool post_sq) {
    if (ceq == nullptr || ceq->signature != SELKIW_TAG_CEQ || !_selkiw_dev_ready(ceq->dev)) {
        return SELKIW_ERR_BAD_PTR;
    }
    const selkiw_eq_command c = {
        SELKIW_OP_CEQ_DESTROY, ceq->elem_cnt,  0, ceq->first_pble_idx, 0, ceq->ceq_id, ceq->pbl_chunk_size,
        ceq->virtual_map,      ceq->aux_enable};
    return _selkiw_eq_build(ceq->dev, scratch, c, "CEQ_DESTROY WQE", post_sq);
}

selkiw_status selkiw_sc_cceq_create_done(selkiw_sc_ceq* ceq) {
    if (ceq == nullptr || !_selkiw_dev_ready(ceq->dev)) {
        return SELKIW_ERR_BAD_PTR;
    }
    return selkiw_sc_poll_for_cqp_op_done(ceq->dev->cqp, SELKIW_OP_CEQ_CREATE, nullptr);
}

selkiw_status selkiw_sc_cceq_destroy_done(selkiw_sc_ceq* ceq) {
    if (ceq == nullptr || !_selkiw_dev_ready(ceq->dev)) {
        return SELKIW_ERR_BAD_PTR;
    }
    ceq->dev->cqp->process_cqp_sds = selkiw_update_pe_sds_polled;
    return selkiw_sc_poll_for_cqp_op_done(ceq->dev->cqp, SELKIW_OP_CEQ_DESTROY, nullptr);
}

selkiw_status selkiw_sc_cceq_create(selkiw_sc_ceq* ceq, uint64_t scratch) {
    const selkiw_status status = selkiw_sc_ceq_create(ceq, scratch, true);
    return status != SELKIW_SUCCESS ? status : selkiw_sc_cceq_create_done(ceq);
}

selkiw_sc_cq* selkiw_sc_process_ceq(selkiw_sc_dev* dev, selkiw_sc_ceq* ceq) {
    if (dev == nullptr || ceq == nullptr || ceq->ceqe_base == nullptr || ceq->ceq_ring.size == 0) {
        return nullptr;
    }
    const uint64_t entry = selkiw_get64(dev->hw, ceq->ceqe_base, ceq->ceq_ring.tail);
    if (selkiw_bits(entry, 63, 63) != (ceq->polarity & 1u)) {
        return nullptr;
    }
    // The entry names a CQ record; only one of the device's own is taken (never followed first).
    selkiw_sc_cq* cq = reinterpret_cast<selkiw_sc_cq*>((uintptr_t)(entry << 1));
    if (cq == nullptr || !selkiw_is_device_cq(dev, cq) || cq->signature != SELKIW_TAG_CQ || cq->dev == nullptr ||
        cq->dev->signature != SELKIW_TAG_DEVICE || cq->dev->cqp == nullptr ||
        (uint32_t)cq->dev->cqp->signature != SELKIW_TAG_QP || cq->dev->cqp->sq_base == nullptr ||
        cq->dev->cqp->dev == nullptr || cq->dev->cqp->dev->signature != SELKIW_TAG_DEVICE) {
        return nullptr;
    }
    ceq->ceq_ring.tail = (ceq->ceq_ring.tail + 1) % ceq->ceq_ring.size;
    if (ceq->ceq_ring.tail == 0) {
        ceq->polarity = (uint8_t)(ceq->polarity ^ 1);
    }
    selkiw_wr32(dev->hw, selkiw_reg_of(SELKIW_REG_CQ_REARM, dev->is_pf), cq->cq_id);
    return cq;
}

// ---- AEQ --------------------------------------------------------------------------------------------
selkiw_status selkiw_sc_aeq_init(selkiw_sc_aeq* aeq, const selkiw_aeq_init_info* info) {
    if (aeq == nullptr || info == nullptr || info->dev == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    if (info->elem_cnt < 1 || info->elem_cnt > SELKIW_AEQ_MAX_ELEMENTS) {
        return SELKIW_ERR_INVALID_SIZE;
    }
    if (info->virtual_map != 0 && info->first_pble_idx >= selkiw_pble_object_count(info->dev)) {
        return SELKIW_ERR_INVALID_PBLE_INDEX;
    }
    *aeq = {};
    aeq->signature = SELKIW_TAG_AEQ;
    aeq->aeqe_pa = info->aeqe_pa;
    aeq->dev = info->dev;
    aeq->aeqe_base = info->aeqe_base;
    aeq->elem_cnt = info->elem_cnt;
    aeq->virtual_map = info->virtual_map;
    if (info->virtual_map != 0) {
        aeq->pbl_chunk_size = info->pbl_chunk_size;
        aeq->first_pble_idx = info->first_pble_idx;
        aeq->pbl_list = info->pbl_list;
    }
    aeq->aeq_ring = {0, 0, info->elem_cnt};
    aeq->polarity = 1;
    info->dev->aeq = aeq;
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_sc_aeq_create(selkiw_sc_aeq* aeq, uint64_t scratch, bool post_sq) {
    if (aeq == nullptr || aeq->signature != SELKIW_TAG_AEQ || !_selkiw_dev_ready(aeq->dev)) {
        return SELKIW_ERR_BAD_PTR;
    }
    const selkiw_eq_command c = {SELKIW_OP_AEQ_CREATE,
                                 aeq->elem_cnt,
                                 aeq->virtual_map != 0 ? 0 : aeq->aeqe_pa,
                                 aeq->virtual_map != 0 ? aeq->first_pble_idx : 0,
                                 0,
                                 0,
                                 aeq->pbl_chunk_size,
                                 aeq->virtual_map,
                                 0};
    return _selkiw_eq_build(aeq->dev, scratch, c, "AEQ_CREATE WQE", post_sq);
}

selkiw_status selkiw_sc_aeq_destroy(selkiw_sc_aeq* aeq, uint64_t scratch, bool post_sq) {
    if (aeq == nullptr || aeq->signature != SELKIW_TAG_AEQ || !_selkiw_dev_ready(aeq->dev)) {
        return SELKIW_ERR_BAD_PTR;
    }
    const selkiw_eq_command c = {SELKIW_OP_AEQ_DESTROY, aeq->elem_cnt,    0, aeq->first_pble_idx, 0, 0,
                                 aeq->pbl_chunk_size,   aeq->virtual_map, 0};
    return _selkiw_eq_build(aeq->dev, scratch, c, "AEQ_DESTROY WQE", post_sq);
}

selkiw_status selkiw_sc_aeq_create_done(selkiw_sc_aeq* aeq) {
    if (aeq == nullptr || !_selkiw_dev_ready(aeq->dev)) {
        return SELKIW_ERR_BAD_PTR;
    }
    return selkiw_sc_poll_for_cqp_op_done(aeq->dev->cqp, SELKIW_OP_AEQ_CREATE, nullptr);
}

selkiw_status selkiw_sc_aeq_destroy_done(selkiw_sc_aeq* aeq) {
    if (aeq == nullptr || !_selkiw_dev_ready(aeq->dev)) {
        return SELKIW_ERR_BAD_PTR;
    }
    return selkiw_sc_poll_for_cqp_op_done(aeq->dev->cqp, SELKIW_OP_AEQ_DESTROY, nullptr);
}

selkiw_status selkiw_sc_get_next_aeqe(selkiw_sc_aeq* aeq, selkiw_aeqe_info* info) {
    if (aeq == nullptr || info == nullptr || aeq->dev == nullptr || aeq->aeqe_base == nullptr ||
        aeq->aeq_ring.size == 0) {
        return SELKIW_ERR_BAD_PTR;
    }
    selk_hw* hw = aeq->dev->hw;
    const uint32_t word = aeq->aeq_ring.tail * (SELKIW_AEQE_BYTES / 8);
    const uint64_t context = selkiw_get64(hw, aeq->aeqe_base, word);
    const uint64_t event = selkiw_get64(hw, aeq->aeqe_base, word + 1);
    if (selkiw_bits(event, 63, 63) != (aeq->polarity & 1u)) {
        return SELKIW_ERR_QUEUE_EMPTY;
    }
    const uint64_t pair[2] = {context, event};
    selkiw_debug_dump(aeq->dev, 0, "AEQ_ENTRY", pair, SELKIW_AEQE_BYTES);
    const uint16_t kept_wqe_idx = info->wqe_idx;
    *info = {};
    info->qp_cq_id = (uint32_t)selkiw_bits(event, 17, 0);
    info->ae_bit33 = (uint8_t)selkiw_bits(event, 33, 33);
    info->ae_id = (uint16_t)selkiw_bits(event, 49, 34);
    info->source = (uint8_t)selkiw_bits(event, 53, 50);
    info->state_b = (uint8_t)selkiw_bits(event, 56, 54);
    info->state_a = (uint8_t)selkiw_bits(event, 60, 57);
    info->ae_flags = (uint8_t)selkiw_bits(event, 62, 61);
    const uint16_t wqe_idx = (uint16_t)selkiw_bits(event, 31, 18);
    switch (info->source) {
    case 1:
    case 3:
        info->qp = true;
        info->compl_ctx = context;
        info->wqe_idx = wqe_idx;
        break;
    case 5:
    case 7:
        info->qp = true;
        info->src_rd_in = true;
        info->compl_ctx = context;
        info->wqe_idx = wqe_idx;
        break;
    case 9:
    case 11:
        info->qp = true;
        info->src_rd_out = true;
        info->compl_ctx = context;
        break;
    case 13:
    case 15:
        info->qp = true;
        info->src_term = true;
        info->compl_ctx = context;
        break;
    case 2:
    case 6:
    case 10:
    case 14:
        info->cq = true;
        info->compl_ctx = context << 1;
        info->wqe_idx = kept_wqe_idx;  // a CQ event leaves the index as it was
        break;
    default: break;
    }
    aeq->aeq_ring.tail = (aeq->aeq_ring.tail + 1) % aeq->aeq_ring.size;
    if (aeq->aeq_ring.tail == 0) {
        aeq->polarity = (uint8_t)(aeq->polarity ^ 1);
    }
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_sc_repost_aeq_entries(selkiw_sc_dev* dev, uint32_t count) {
    if (dev == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    if (count > SELKIW_AEQ_MAX_REPOST) {
        return SELKIW_ERR_INVALID_SIZE;
    }
    selkiw_wr32(dev->hw, selkiw_reg_of(SELKIW_REG_AEQ_RETURN, dev->is_pf), count);
    return SELKIW_SUCCESS;
}

const selkiw_ceq_ops selkiw_ceq_ops_table = {
    selkiw_sc_ceq_init,    selkiw_sc_ceq_create,  selkiw_sc_cceq_create_done, selkiw_sc_cceq_destroy_done,
    selkiw_sc_cceq_create, selkiw_sc_ceq_destroy, selkiw_sc_process_ceq,
};
const selkiw_aeq_ops selkiw_aeq_ops_table = {
    selkiw_sc_aeq_init,           selkiw_sc_aeq_create,      selkiw_sc_aeq_destroy,      selkiw_sc_get_next_aeqe,
    selkiw_sc_repost_aeq_entries, selkiw_sc_aeq_create_done, selkiw_sc_aeq_destroy_done,
};
