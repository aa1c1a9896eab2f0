// The user-level side of the data completion queues (selkiw_user_queues.h).
#include "shared/pe/selkiw_osdep.h"
#include "shared/pe/selkiw_user_queues.h"

namespace {

constexpr uint32_t SHADOW_WORD_HEAD = 0;
constexpr uint32_t SHADOW_WORD_ARM = 4;
constexpr uint32_t CQE_WORD_CONTEXT = 1;
constexpr uint32_t CQE_WORD_STATUS = 3;
constexpr uint64_t CQE_INDEX_FIELD = 0x3FFFull << 32;

bool _cq_ready(const selkiw_sc_cq* cq) {
    return cq != nullptr && cq->signature == SELKIW_TAG_CQ && cq->cq_base != nullptr && cq->cq_ring.size != 0 &&
           cq->dev != nullptr;
}

uint8_t* _cqe(const selkiw_sc_cq* cq, uint32_t index) {
    return static_cast<uint8_t*>(cq->cq_base) + (uint64_t)index * (cq->large_cqe != 0 ? 64 : 32);
}

// The QP of the device whose record the completion names; the engine's word is compared with
// the records the device knows, never followed.
selkiw_qp_uk* _find_qp(const selkiw_sc_cq* cq, uint64_t context) {
    for (selkiw_qp_uk* qp = cq->dev->qp_list; qp != nullptr; qp = qp->next_qp) {
        if ((uint64_t)(uintptr_t)qp == context && qp->signature == SELKIW_TAG_QP) {
            return qp;
        }
    }
    return nullptr;
}

// Slots of the send WQE at `index`, from its header.
uint32_t _send_wqe_slots(selk_hw* hw, const selkiw_qp_uk* qp, uint32_t index) {
    const uint64_t header = selkiw_get64(hw, qp->sq_base + (uint64_t)index * 4, 3);
    uint32_t size = SELKIW_UK_SLOT_BYTES;
    if (selkiw_bits(header, 57, 57) != 0) {
        selkiw_inline_data_size_to_wqesize((uint32_t)selkiw_bits(header, 54, 48), &size);
    } else {
        const uint32_t field = (uint32_t)selkiw_bits(header, 40, 38);
        selkiw_fragcnt_to_wqesize(field == 0 ? 1 : field + 1, &size);
    }
    return size / SELKIW_UK_SLOT_BYTES;
}

// Moves the CQ's head past the entry; -51 when the ring counts as full.
selkiw_status _consume(selkiw_sc_cq* cq, bool move_head) {
    selkiw_ring& r = cq->cq_ring;
    if ((r.head + r.size - r.tail) % r.size == r.size - 1) {
        return SELKIW_ERR_RING_FULL;
    }
    r.head = (r.head + 1) % r.size;
    if (r.head == 0) {
        cq->polarity ^= 1;
    }
    if (move_head) {
        r.tail = (r.tail + 1) % r.size;
        selkiw_put64(cq->dev->hw, cq->shadow_area, SHADOW_WORD_HEAD, r.head);
    }
    return SELKIW_SUCCESS;
}

}  // namespace

selkiw_status selkiw_cq_uk_init(selkiw_sc_cq* cq, const selkiw_cq_uk_init_info* info) {
    if (cq == nullptr || info == nullptr || info->cq_base == nullptr || info->shadow_area == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    if (info->cq_size < 1) {
        return SELKIW_ERR_INVALID_SIZE;
    }
    cq->signature = SELKIW_TAG_CQ;
    cq->cq_base = info->cq_base;
    cq->cq_db = info->cq_db;
    cq->shadow_area = info->shadow_area;
    cq->cq_id = info->cq_id;
    cq->cq_size = info->cq_size;
    cq->cq_ring = {0, 0, info->cq_size};
    cq->polarity = 1;
    cq->large_cqe = info->large_cqe;
    cq->uk_ops = selkiw_cq_uk_ops_table;
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_cq_request_notification(selkiw_sc_cq* cq, uint32_t notify_type) {
    if (!_cq_ready(cq) || cq->shadow_area == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    selk_hw* hw = cq->dev->hw;
    const uint64_t old = selkiw_get64(hw, cq->shadow_area, SHADOW_WORD_ARM);
    const uint64_t value = selkiw_field(selkiw_bits(old, 13, 0), 13, 0) | selkiw_field(notify_type == 0, 14, 14) |
                           selkiw_field(1, 15, 15) | selkiw_field(selkiw_bits(old, 17, 16) + 1, 17, 16);
    selkiw_put64(hw, cq->shadow_area, SHADOW_WORD_ARM, value);
    selkiw_write_doorbell(hw, static_cast<const uint8_t*>(cq->cq_db), cq->cq_id);
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_cq_post_entries(selkiw_sc_cq* cq, uint8_t count) {
    if (!_cq_ready(cq)) {
        return SELKIW_ERR_BAD_PTR;
    }
    cq->cq_ring.tail = (cq->cq_ring.tail + count) % cq->cq_ring.size;
    selkiw_put64(cq->dev->hw, cq->shadow_area, SHADOW_WORD_HEAD, cq->cq_ring.head);
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_clean_cq(void* context, selkiw_sc_cq* cq) {
    if (!_cq_ready(cq)) {
        return SELKIW_ERR_BAD_PTR;
    }
    selk_hw* hw = cq->dev->hw;
    uint32_t index = cq->cq_ring.head;
    uint8_t polarity = cq->polarity;
    for (uint32_t n = 0; n < cq->cq_ring.size; ++n) {
        uint8_t* cqe = _cqe(cq, index);
        if (selkiw_bits(selkiw_get64(hw, cqe, CQE_WORD_STATUS), 63, 63) != polarity) {
            break;
        }
        if (selkiw_get64(hw, cqe, CQE_WORD_CONTEXT) == (uint64_t)(uintptr_t)context) {
            selkiw_put64(hw, cqe, CQE_WORD_CONTEXT, 0);
        }
        index = (index + 1) % cq->cq_ring.size;
        if (index == 0) {
            polarity ^= 1;
        }
    }
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_cq_poll_completion(selkiw_sc_cq* cq, selkiw_cq_poll_info* info, bool move_head) {
    if (!_cq_ready(cq) || info == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    selk_hw* hw = cq->dev->hw;
    uint8_t* cqe = _cqe(cq, cq->cq_ring.head);
    const uint64_t w3 = selkiw_get64(hw, cqe, CQE_WORD_STATUS);
    if (selkiw_bits(w3, 63, 63) != cq->polarity) {
        return SELKIW_ERR_QUEUE_EMPTY;
    }
    const uint64_t w0 = selkiw_get64(hw, cqe, 0);
    const uint64_t w2 = selkiw_get64(hw, cqe, 2);
    *info = {};
    info->error = (uint8_t)selkiw_bits(w3, 55, 55);
    info->flag51 = (uint8_t)selkiw_bits(w3, 51, 51);
    info->flag54 = (uint8_t)selkiw_bits(w3, 54, 54);
    info->srq_flag = (uint8_t)selkiw_bits(w3, 52, 52);
    info->value_8 = (uint32_t)selkiw_bits(w0, 39, 32);
    info->qp_id = (uint32_t)selkiw_bits(w2, 49, 32);
    if (info->error != 0) {
        info->comp_status = SELKIW_COMPL_STATUS_ERROR;
        info->minor_set = selkiw_bits(w3, 15, 0) != 0;
        info->major_set = selkiw_bits(w3, 31, 16) != 0;
    }
    // No shared receive queue is ever made here: a completion naming one has no record to
    // take, and so has a context that is not a QP.
    selkiw_qp_uk* qp = info->srq_flag != 0 ? nullptr : _find_qp(cq, selkiw_get64(hw, cqe, CQE_WORD_CONTEXT));
    const uint32_t wqe_index = (uint32_t)selkiw_bits(w3, 45, 32);
    const bool send = selkiw_bits(w3, 62, 62) != 0;
    selkiw_status result = SELKIW_SUCCESS;
    if (qp == nullptr) {
        result = SELKIW_ERR_INVALID_CQE_CONTEXT;
    } else if (!send) {
        selkiw_uk_ring& rq = qp->rq_ring;
        const uint32_t slot = info->error != 0
                                  ? rq.tail
                                  : wqe_index * 4 / (qp->rq_wqe_size_multiplier != 0 ? qp->rq_wqe_size_multiplier : 4);
        if (rq.size == 0 || slot >= rq.size) {
            result = SELKIW_ERR_INVALID_CQE_CONTEXT;
        } else {
            info->qp_handle = qp;
            info->wr_id = qp->rq_wrid_array != nullptr ? qp->rq_wrid_array[slot] : 0;
            info->op_type = SELKIW_UK_OP_RECEIVE;
            info->imm_valid = (uint8_t)selkiw_bits(w3, 53, 53);
            info->imm_data = info->imm_valid != 0 ? (uint32_t)w2 : 0;
            info->bytes_xfered = (uint32_t)w0;
            rq.tail = (slot + 1) % rq.size;
            if (info->error != 0 && rq.head != rq.tail) {
                selkiw_put64(hw, cqe, CQE_WORD_STATUS, (w3 & ~CQE_INDEX_FIELD) | selkiw_field(rq.tail, 45, 32));
                return SELKIW_SUCCESS;
            }
        }
    } else {
        selkiw_uk_ring& sq = qp->sq_ring;
        if (info->error == 0) {
            if (wqe_index >= sq.size) {
                result = SELKIW_ERR_INVALID_CQE_CONTEXT;
            } else {
                info->qp_handle = qp;
                info->op_type = (uint8_t)selkiw_bits(w3, 61, 56);
                info->wr_id = qp->sq_wrtrk_array != nullptr ? qp->sq_wrtrk_array[wqe_index] : 0;
                info->bytes_xfered = (uint32_t)w0;
                sq.tail = (wqe_index + _send_wqe_slots(hw, qp, wqe_index)) % sq.size;
            }
        } else {
            // Flushed work: the first WQE at the tail that is not padding.
            info->qp_handle = qp;
            while (sq.tail != sq.head) {
                const uint32_t at = sq.tail;
                const uint64_t header = selkiw_get64(hw, qp->sq_base + (uint64_t)at * 4, 3);
                sq.tail = (at + _send_wqe_slots(hw, qp, at)) % sq.size;
                const uint8_t opcode = (uint8_t)selkiw_bits(header, 37, 32);
                if (opcode != SELKIW_UK_OP_NOP) {
                    info->op_type = opcode;
                    info->wr_id = qp->sq_wrtrk_array != nullptr ? qp->sq_wrtrk_array[at] : 0;
                    break;
                }
            }
            if (sq.head != sq.tail) {
                selkiw_put64(hw, cqe, CQE_WORD_STATUS, (w3 & ~CQE_INDEX_FIELD) | selkiw_field(sq.tail, 45, 32));
                return SELKIW_SUCCESS;
            }
        }
    }
    const selkiw_status consumed = _consume(cq, move_head);
    return result != SELKIW_SUCCESS ? result : consumed;
}

const selkiw_cq_uk_ops selkiw_cq_uk_ops_table = {
    selkiw_cq_request_notification,
    selkiw_cq_poll_completion,
    selkiw_cq_post_entries,
    selkiw_clean_cq,
};
