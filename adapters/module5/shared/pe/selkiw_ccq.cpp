// The control completion queue (selkiw_ccq.h).
#include "shared/pe/selkiw_ccq.h"

#include "shared/pe/selkiw_cqp.h"
#include "shared/pe/selkiw_hmc.h"
#include "shared/pe/selkiw_osdep.h"

namespace {

constexpr uint32_t CQE_WORD_CONTEXT = 1;
constexpr uint32_t CQE_WORD_RETURN = 2;
constexpr uint32_t CQE_WORD_STATUS = 3;
constexpr uint32_t SHADOW_WORD_HEAD = 0;
constexpr uint32_t SHADOW_WORD_ARM = 4;

bool _selkiw_ccq_valid(const selkiw_sc_cq* ccq) {
    return ccq != nullptr && ccq->signature == SELKIW_TAG_CQ && ccq->dev != nullptr &&
           ccq->dev->signature == SELKIW_TAG_DEVICE && ccq->dev->cqp != nullptr;
}

}  // namespace

selkiw_status selkiw_cq_command(selkiw_sc_cq* ccq, uint64_t scratch, uint8_t opcode, uint8_t hdr_bit46,
                                const char* title, bool post_sq, bool is_ccq) {
    selkiw_sc_cqp* cqp = ccq->dev->cqp;
    void* wqe = selkiw_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr) {
        return SELKIW_ERR_RING_FULL;
    }
    selk_hw* hw = ccq->dev->hw;
    const bool create = opcode == SELKIW_OP_CQ_CREATE;
    // A CQ's destroy repeats its mapping; the CCQ's does not.
    const bool mapping = create || !is_ccq;
    selkiw_put64(hw, wqe, 0, ccq->cq_size);
    selkiw_put64(hw, wqe, 1, (uint64_t)(uintptr_t)ccq >> 1);
    selkiw_put64(hw, wqe, 2, create ? selkiw_field(ccq->ctx_threshold, 17, 0) : 0);
    selkiw_put64(hw, wqe, 4, create && ccq->virtual_map == 0 ? ccq->cq_pa : 0);
    selkiw_put64(hw, wqe, 5, ccq->shadow_area_pa);
    selkiw_put64(hw, wqe, 6, mapping && ccq->virtual_map != 0 ? ccq->first_pble_idx : 0);
    selkiw_put64(hw, wqe, 7, create ? ccq->aux_value : 0);
    uint64_t header = selkiw_field(ccq->cq_id, 31, 0) | selkiw_field(opcode, 37, 32) |
                      selkiw_field(ccq->hdr_bit48, 48, 48) | selkiw_field(ccq->ceq_id_valid, 49, 49) |
                      selkiw_field(ccq->aux_enable, 60, 60) | selkiw_field(ccq->large_cqe, 61, 61);
    if (ccq->ceq_id_valid != 0) {
        header |= selkiw_field(ccq->ceq_id, 30, 24);
    }
    if (mapping) {
        header |= selkiw_field(ccq->pbl_chunk_size, 45, 44) | selkiw_field(create ? hdr_bit46 : 0, 46, 46) |
                  selkiw_field(ccq->virtual_map, 47, 47);
    }
    selkiw_cqp_write_header(cqp, wqe, header);
    return selkiw_cqp_finish(cqp, wqe, title, post_sq);
}

bool selkiw_is_device_cq(const selkiw_sc_dev* dev, const selkiw_sc_cq* cq) {
    if (dev == nullptr || cq == nullptr) {
        return false;
    }
    if (cq == dev->ccq) {
        return true;
    }
    for (const selkiw_sc_cq* c = dev->cq_list; c != nullptr; c = c->next_cq) {
        if (c == cq) {
            return true;
        }
    }
    return false;
}

selkiw_status selkiw_sc_ccq_init(selkiw_sc_cq* ccq, const selkiw_ccq_init_info* info) {
    if (ccq == nullptr || info == nullptr || info->dev == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    if (info->cq_size < 1 || info->cq_size > SELKIW_CQ_MAX_SIZE) {
        return SELKIW_ERR_INVALID_SIZE;
    }
    if (info->ceq_id > SELKIW_CQ_MAX_CEQ_ID) {
        return SELKIW_ERR_INVALID_CEQ_ID;
    }
    if (info->virtual_map != 0 && info->first_pble_idx >= selkiw_pble_object_count(info->dev)) {
        return SELKIW_ERR_INVALID_PBLE_INDEX;
    }
    *ccq = {};
    ccq->signature = SELKIW_TAG_CQ;
    ccq->cq_pa = info->cq_pa;
    ccq->cq_base = info->cq_base;
    ccq->shadow_area_pa = info->shadow_area_pa;
    ccq->shadow_area = info->shadow_area;
    ccq->dev = info->dev;
    ccq->pbl_list = info->pbl_list;
    ccq->cq_size = info->cq_size;
    ccq->ceq_id = info->ceq_id;
    ccq->ctx_threshold = info->ctx_threshold;
    ccq->hdr_bit48 = info->hdr_bit48;
    ccq->ceq_id_valid = info->ceq_id_valid;
    ccq->aux_enable = info->aux_enable;
    ccq->aux_value = info->aux_value;
    ccq->large_cqe = info->large_cqe;
    ccq->virtual_map = info->virtual_map;
    ccq->pbl_chunk_size = info->pbl_chunk_size;
    ccq->first_pble_idx = info->first_pble_idx;
    ccq->cq_id = 0;
    ccq->cq_ring = {0, 0, info->cq_size};
    ccq->polarity = 1;
    ccq->cq_db = nullptr;
    info->dev->ccq = ccq;
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_sc_ccq_create(selkiw_sc_cq* ccq, uint64_t scratch, uint8_t hdr_bit46, bool post_sq) {
    if (!_selkiw_ccq_valid(ccq)) {
        return SELKIW_ERR_BAD_PTR;
    }
    selkiw_status status =
        selkiw_cq_command(ccq, scratch, SELKIW_OP_CQ_CREATE, hdr_bit46, "CCQ_CREATE WQE", post_sq, true);
    if (status != SELKIW_SUCCESS) {
        return status;
    }
    if (post_sq) {
        status = selkiw_sc_ccq_create_done(ccq);
        if (status != SELKIW_SUCCESS) {
            // No CCQ took the answer: the engine's error code tells (and reading it clears the
            // error the tail register shows, so that later commands are not refused).
            const uint32_t code = selkiw_rd32(ccq->dev->hw, selkiw_reg_of(SELKIW_REG_CQP_ERROR_CODE, ccq->dev->is_pf));
            selkiw_debug_print(ccq->dev, 0, "%s: CCQ create failed (%d), CQP error code 0x%x\n", "selkiw_sc_ccq_create",
                               (int)status, code);
            return status;
        }
    }
    ccq->dev->cqp->process_cqp_sds = selkiw_update_pe_sds_ccq;
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_sc_ccq_create_done(selkiw_sc_cq* ccq) {
    if (!_selkiw_ccq_valid(ccq)) {
        return SELKIW_ERR_BAD_PTR;
    }
    return selkiw_sc_poll_for_cqp_op_done(ccq->dev->cqp, SELKIW_OP_CQ_CREATE, nullptr);
}

selkiw_status selkiw_sc_ccq_destroy(selkiw_sc_cq* ccq, uint64_t scratch, bool post_sq) {
    if (!_selkiw_ccq_valid(ccq)) {
        return SELKIW_ERR_BAD_PTR;
    }
    selkiw_sc_cqp* cqp = ccq->dev->cqp;
    const selkiw_status status =
        selkiw_cq_command(ccq, scratch, SELKIW_OP_CQ_DESTROY, 0, "CCQ_DESTROY WQE", false, true);
    if (status != SELKIW_SUCCESS) {
        return status;
    }
    uint32_t tail = 0;
    if (selkiw_cqp_read_tail(cqp, &tail) != SELKIW_SUCCESS) {
        return SELKIW_ERR_CQP_COMPL_ERROR;
    }
    const selkiw_status done = selkiw_cqp_post_and_poll(cqp, post_sq, SELKIW_POLL_SHORT, tail);
    if (done == SELKIW_SUCCESS && post_sq) {
        // Without a CCQ, segment-descriptor updates complete on the registers again (also when
        // no CEQ was there to restore them on its destroy).
        cqp->process_cqp_sds = selkiw_update_pe_sds_polled;
    }
    return done;
}

selkiw_status selkiw_sc_ccq_get_cqe_info(selkiw_sc_cq* ccq, selkiw_ccq_cqe_info* info) {
    if (!_selkiw_ccq_valid(ccq) || info == nullptr || ccq->cq_base == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    selk_hw* hw = ccq->dev->hw;
    const uint32_t stride = ccq->large_cqe != 0 ? SELKIW_CQE_BYTES_LARGE : SELKIW_CQE_BYTES_SMALL;
    const uint8_t* cqe = static_cast<const uint8_t*>(ccq->cq_base) + (uint64_t)ccq->cq_ring.head * stride;
    const uint64_t status = selkiw_get64(hw, cqe, CQE_WORD_STATUS);
    if (selkiw_bits(status, 63, 63) != (ccq->polarity & 1u)) {
        return SELKIW_ERR_QUEUE_EMPTY;
    }
    // The context the engine hands back names a CQP record: only the device's own is taken,
    // and the WQE index must lie in its ring; the engine's word is never followed as a pointer.
    const uint64_t context = selkiw_get64(hw, cqe, CQE_WORD_CONTEXT);
    selkiw_sc_cqp* cqp = ccq->dev->cqp;
    if (context == 0 || context != (uint64_t)(uintptr_t)cqp || (uint32_t)cqp->signature != SELKIW_TAG_QP ||
        cqp->sq_base == nullptr || cqp->dev == nullptr || cqp->dev->signature != SELKIW_TAG_DEVICE) {
        return SELKIW_ERR_BAD_PTR;
    }
    const uint32_t index = (uint32_t)selkiw_bits(status, 45, 32);
    if (index >= cqp->sq_size) {
        return SELKIW_ERR_BAD_PTR;
    }
    *info = {};
    info->min_err_code = (uint16_t)selkiw_bits(status, 15, 0);
    info->error = selkiw_bits(status, 55, 55) != 0;
    info->maj_err_code = info->error ? (uint16_t)selkiw_bits(status, 31, 16) : 0;
    info->scratch = cqp->scratch_array != nullptr ? cqp->scratch_array[index] : 0;
    info->op_ret_val = (uint32_t)selkiw_get64(hw, cqe, CQE_WORD_RETURN);
    const uint8_t* wqe = static_cast<const uint8_t*>(cqp->sq_base) + (uint64_t)index * SELKIW_WQE_BYTES;
    info->op_code = (uint8_t)selkiw_bits(selkiw_get64(hw, wqe, SELKIW_WQE_HEADER_WORD), 37, 32);
    info->cqp = cqp;

    selkiw_ring& r = ccq->cq_ring;
    selkiw_status result = SELKIW_SUCCESS;
    if ((r.head + r.size - r.tail) % r.size == r.size - 1) {
        result = SELKIW_ERR_RING_FULL;
    } else {
        r.head = (r.head + 1) % r.size;
    }
    if (r.head == 0) {
        ccq->polarity = (uint8_t)(ccq->polarity ^ 1);
    }
    r.tail = (r.tail + 1) % r.size;
    selkiw_put64(hw, ccq->shadow_area, SHADOW_WORD_HEAD, r.head);
    cqp->sq_ring.tail = (cqp->sq_ring.tail + 1) % cqp->sq_ring.size;
    return result;
}

void selkiw_sc_ccq_arm(selkiw_sc_cq* ccq) {
    if (!_selkiw_ccq_valid(ccq) || ccq->shadow_area == nullptr) {
        return;
    }
    selk_hw* hw = ccq->dev->hw;
    const uint64_t old = selkiw_get64(hw, ccq->shadow_area, SHADOW_WORD_ARM);
    const uint64_t value = selkiw_field(selkiw_bits(old, 13, 0), 13, 0) | selkiw_field(1, 14, 14) |
                           selkiw_field(selkiw_bits(old, 15, 15), 15, 15) |
                           selkiw_field(selkiw_bits(old, 17, 16) + 1, 17, 16);
    selkiw_put64(hw, ccq->shadow_area, SHADOW_WORD_ARM, value);
    selkiw_wr32(hw, selkiw_reg_of(SELKIW_REG_CCQ_ARM, ccq->dev->is_pf), ccq->cq_id);
}

const selkiw_ccq_ops selkiw_ccq_ops_table = {
    selkiw_sc_ccq_init,        selkiw_sc_ccq_create,       selkiw_sc_ccq_destroy,
    selkiw_sc_ccq_create_done, selkiw_sc_ccq_get_cqe_info, selkiw_sc_ccq_arm,
};
