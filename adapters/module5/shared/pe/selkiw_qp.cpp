// Queue pairs on the control side (selkiw_qp.h).
#include "shared/pe/selkiw_qp.h"

#include "shared/pe/selkiw_cqp.h"
#include "shared/pe/selkiw_osdep.h"

namespace {

// Where QP_MODIFY carries the length of state 5 (word 1 bits 7:0). A placeholder: the engine's
// own place for it is not given; this one stays clear of the header's valid bit and state code.
constexpr uint32_t QP_MODIFY_LEN_WORD = 1;
constexpr uint32_t QP_MODIFY_LEN_STATE = 5;
constexpr uint32_t QP_UPLOAD_ID_MASK = 0x3FFFF;
constexpr uint64_t SQ_LSMM_HEADER = (uint64_t)SELKIW_SQ_OP_SEND << 32 | 1ull << 58 | 1ull << 59;
constexpr uint64_t SQ_RTR_READ_HEADER = (uint64_t)SELKIW_SQ_OP_RDMA_READ << 32 | 0x1234;
constexpr uint64_t SQ_RTR_READ_WORD1 = 0xABCD00000000ull;

bool _selkiw_qp_ready(const selkiw_sc_qp* qp) {
    return qp != nullptr && qp->dev != nullptr && qp->dev->signature == SELKIW_TAG_DEVICE && qp->dev->cqp != nullptr;
}

uint64_t _selkiw_bit(uint64_t flag, uint32_t bit) { return (uint64_t)(flag != 0 ? 1 : 0) << bit; }

// The words of a QP command: words 1, 2 and 5, and the header without opcode and valid bit.
struct selkiw_qp_command {
    uint8_t opcode;
    uint64_t word1;
    uint64_t word2;
    uint64_t word5;
    uint64_t header;
};

selkiw_status _selkiw_qp_build(selkiw_sc_cqp* cqp, uint64_t scratch, const selkiw_qp_command& c, const char* title,
                               bool post_sq) {
    void* wqe = selkiw_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr) {
        return SELKIW_ERR_RING_FULL;
    }
    selk_hw* hw = cqp->dev->hw;
    selkiw_put64(hw, wqe, 1, c.word1);
    selkiw_put64(hw, wqe, 2, c.word2);
    selkiw_put64(hw, wqe, 5, c.word5);
    selkiw_cqp_write_header(cqp, wqe, c.header | (uint64_t)c.opcode << SELKIW_WQE_OPCODE_SHIFT);
    return selkiw_cqp_finish(cqp, wqe, title, post_sq);
}

uint64_t _selkiw_qp_common_header(const selkiw_sc_qp* qp) {
    return qp->qp_uk.qp_id | selkiw_field(qp->qp_type, 49, 48);
}

// Writes the four words of a special WQE at WQE 0 of the send queue, the header last.
selkiw_status _selkiw_qp_special_wqe(selkiw_sc_qp* qp, uint64_t w0, uint64_t w1, uint64_t header, const char* title) {
    if (qp == nullptr || qp->dev == nullptr || qp->qp_uk.sq_base == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    selk_hw* hw = qp->dev->hw;
    uint64_t* wqe = qp->qp_uk.sq_base;
    selkiw_put64(hw, wqe, 0, w0);
    selkiw_put64(hw, wqe, 1, w1);
    selkiw_put64(hw, wqe, 2, 0);
    selkiw_put64(hw, wqe, 3, header | (uint64_t)(qp->qp_uk.swqe_polarity & 1) << SELKIW_WQE_VALID_SHIFT);
    selkiw_debug_dump(qp->dev, 0, title, wqe, SELKIW_SQ_WQE_BYTES);
    return SELKIW_SUCCESS;
}

}  // namespace

selkiw_status selkiw_sc_pd_init(selkiw_sc_dev* dev, selkiw_sc_pd* pd, uint64_t pd_id) {
    pd->signature = SELKIW_TAG_PD;
    pd->dev = dev;
    pd->pd_id = pd_id;
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_sc_qp_setctx(selkiw_sc_qp* qp, void* host_ctx, const selkiw_qp_host_ctx_info* info) {
    if (qp == nullptr || qp->dev == nullptr || host_ctx == nullptr || info == nullptr ||
        (info->rdma_valid != 0 && info->rdma == nullptr) || (info->conn_valid != 0 && info->conn == nullptr)) {
        return SELKIW_ERR_BAD_PTR;
    }
    selk_hw* hw = qp->dev->hw;
    uint64_t w0 = selkiw_field(qp->qp_uk.rq_wqe_size, 9, 8) | _selkiw_bit(qp->ctx_flag28, 28) |
                  _selkiw_bit(qp->ctx_flag29, 29) | _selkiw_bit(qp->ctx_flag30, 30) | _selkiw_bit(qp->ctx_flag31, 31) |
                  selkiw_field(info->ctx_val0, 41, 32) | _selkiw_bit(info->ctx_flag47, 47);
    uint64_t w3 = selkiw_field(qp->hw_rq_size, 11, 8) | selkiw_field(qp->hw_sq_size, 15, 12);
    uint64_t w7 = 0;
    selkiw_put64(hw, host_ctx, 1, qp->sq_pa);
    selkiw_put64(hw, host_ctx, 2, qp->rq_pa);
    selkiw_put64(hw, host_ctx, 17, selkiw_field(info->ctx_val17_lo, 16, 0) | selkiw_field(info->ctx_val17_hi, 48, 32));
    selkiw_put64(hw, host_ctx, 21, info->ctx_word21);
    selkiw_put64(hw, host_ctx, 22,
                 qp->ctx_value | selkiw_field(qp->tx_handle, 25, 16) | selkiw_field(qp->ctx_handle, 43, 32));
    if (info->rdma_valid != 0) {
        const selkiw_rdma_ctx_info& r = *info->rdma;
        selkiw_put64(hw, host_ctx, 20,
                     selkiw_field(r.r_val_a, 41, 33) | selkiw_field(r.r_val_b, 56, 48) | selkiw_field(r.r_val_e, 6, 0) |
                         selkiw_field(r.r_val_f, 17, 16) | (uint64_t)r.r_flag20 << 20 | (uint64_t)r.r_flag21 << 21 |
                         (uint64_t)r.r_flag22 << 22 | (uint64_t)r.r_flag29 << 29 | (uint64_t)r.r_flag23 << 23 |
                         (uint64_t)r.r_flag24 << 24 | (uint64_t)r.r_flag25 << 25 | (uint64_t)r.r_flag28 << 28 |
                         (uint64_t)r.r_flag30 << 30 | (uint64_t)r.r_flag31 << 31);
        selkiw_put64(hw, host_ctx, 19, r.r_val_g);
        selkiw_put64(hw, host_ctx, 18, qp->aux_buf_pa);
        w7 |= selkiw_field(r.r_val_c, 62, 48);
        w0 |= selkiw_field(r.r_val_d, 1, 0) | (uint64_t)r.r_flag62 << 62;
    }
    if (info->conn_valid != 0) {
        const selkiw_conn_ctx_info& c = *info->conn;
        w0 |= (uint64_t)c.c_w0_flag3 << 3 | (uint64_t)c.c_w0_flag4 << 4 | (uint64_t)c.c_w0_flag5 << 5 |
              (uint64_t)c.c_w0_flag7 << 7 | selkiw_field(c.c_val_a, 13, 12) | (uint64_t)c.c_w0_flag15 << 15 |
              (uint64_t)c.c_w0_flag16 << 16;
        w3 |= selkiw_field(c.c_val_b, 7, 0) | selkiw_field(c.c_val_c, 22, 16) | (uint64_t)c.c_w3_flag23 << 23 |
              (uint64_t)c.c_w3_flag24 << 24 | selkiw_field(c.c_val_d, 47, 32) | selkiw_field(c.c_val_e, 63, 48);
        selkiw_put64(hw, host_ctx, 5, (uint64_t)c.c_val_f << 32 | c.c_val_g);
        selkiw_put64(hw, host_ctx, 4, (uint64_t)c.c_val_h << 32 | c.c_val_i);
        selkiw_put64(hw, host_ctx, 6,
                     selkiw_field(c.c_val_j, 29, 16) | selkiw_field(c.c_val_k, 47, 32) |
                         selkiw_field(c.c_val_l, 59, 48));
        w7 |= selkiw_field(c.c_val_m, 19, 0) | (uint64_t)c.c_w7_flag20 << 20 | (uint64_t)c.c_w7_flag28 << 28 |
              selkiw_field(c.c_val_n, 43, 40) | selkiw_field(c.c_val_o, 35, 32) | (uint64_t)c.c_w7_flag22 << 22 |
              (uint64_t)c.c_w7_flag23 << 23;
        for (uint32_t i = 0; i < 7; ++i) {
            selkiw_put64(hw, host_ctx, 9 + i, c.c_word[i]);
        }
        selkiw_put64(hw, host_ctx, 16, c.c_val_p | selkiw_field(c.c_val_q, 53, 48));
        selkiw_put64(hw, host_ctx, 24, (uint64_t)c.c_addr_b_hi << 32 | c.c_addr_b_lo);
        selkiw_put64(hw, host_ctx, 23, (uint64_t)c.c_addr_a_hi << 32 | c.c_addr_a_lo);
    }
    selkiw_put64(hw, host_ctx, 0, w0);
    selkiw_put64(hw, host_ctx, 3, w3);
    selkiw_put64(hw, host_ctx, 7, w7);
    selkiw_debug_dump(qp->dev, 0, "QP_HOST)CTX WQE", host_ctx, SELKIW_QP_CTX_BYTES);
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_sc_qp_create(selkiw_sc_qp* qp, const selkiw_create_qp_info* info, uint64_t scratch, bool post_sq) {
    if (!_selkiw_qp_ready(qp) || info == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    if (qp->qp_uk.qp_id < 1 || qp->qp_uk.qp_id > SELKIW_QP_ID_MAX) {
        return SELKIW_ERR_INVALID_QP_ID;
    }
    const selkiw_qp_command c = {SELKIW_OP_QP_CREATE, 0, qp->hw_host_ctx_pa, qp->shadow_area_pa,
                                 _selkiw_qp_common_header(qp) | _selkiw_bit(info->flag42, 42) |
                                     _selkiw_bit(info->flag43, 43) | _selkiw_bit(qp->virtual_map, 45) |
                                     _selkiw_bit(info->flag47, 47) | _selkiw_bit(info->flag53, 53) |
                                     _selkiw_bit(info->flag59, 59) | selkiw_field(info->state_code, 62, 60)};
    return _selkiw_qp_build(qp->dev->cqp, scratch, c, "QP_CREATE WQE", post_sq);
}

selkiw_status selkiw_sc_qp_modify(selkiw_sc_qp* qp, const selkiw_modify_qp_info* info, uint64_t scratch, bool post_sq) {
    if (!_selkiw_qp_ready(qp) || info == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    uint64_t word1 = selkiw_field(info->mod_val32, 45, 32) | selkiw_field(info->mod_val48, 51, 48);
    if (info->state_code == QP_MODIFY_LEN_STATE) {
        const uint8_t length = (uint8_t)(info->state5_len + (info->len_adjust != 0 ? 2 : 0));
        word1 |= length;
    }
    static_assert(QP_MODIFY_LEN_WORD == 1, "the state-5 length shares word 1");
    const selkiw_qp_command c = {
        SELKIW_OP_QP_MODIFY, word1, qp->hw_host_ctx_pa, qp->shadow_area_pa,
        _selkiw_qp_common_header(qp) | _selkiw_bit(info->flag42, 42) | _selkiw_bit(info->flag43, 43) |
            _selkiw_bit(info->flag44, 44) | _selkiw_bit(qp->virtual_map, 45) | _selkiw_bit(info->flag46, 46) |
            _selkiw_bit(info->flag47, 47) | _selkiw_bit(info->flag52, 52) | _selkiw_bit(info->flag53, 53) |
            _selkiw_bit(info->flag55, 55) | _selkiw_bit(info->flag58, 58) | _selkiw_bit(info->flag59, 59) |
            selkiw_field(info->state_code, 62, 60)};
    return _selkiw_qp_build(qp->dev->cqp, scratch, c, "QP_MODIFY WQE", post_sq);
}

selkiw_status selkiw_sc_qp_destroy(selkiw_sc_qp* qp, uint64_t scratch, bool first_flag, bool second_flag,
                                   bool post_sq) {
    if (!_selkiw_qp_ready(qp)) {
        return SELKIW_ERR_BAD_PTR;
    }
    const selkiw_qp_command c = {SELKIW_OP_QP_DESTROY, 0, qp->hw_host_ctx_pa, qp->shadow_area_pa,
                                 _selkiw_qp_common_header(qp) | _selkiw_bit(second_flag, 54) |
                                     _selkiw_bit(first_flag, 55)};
    return _selkiw_qp_build(qp->dev->cqp, scratch, c, "QP_DESTROY WQE", post_sq);
}

selkiw_status selkiw_sc_qp_flush_wqes(selkiw_sc_qp* qp, const selkiw_qp_flush_info* info, uint64_t scratch,
                                      bool post_sq) {
    if (!_selkiw_qp_ready(qp) || info == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    bool flush_sq = false;
    bool flush_rq = false;
    if (info->flush_rq != 0 && qp->rq_flushed == 0) {
        qp->rq_flushed = 1;
        flush_rq = true;
        if (info->flush_sq != 0 && qp->sq_flushed == 0) {
            qp->sq_flushed = 1;
            flush_sq = true;
        }
    } else {
        if (info->flush_sq == 0 || qp->sq_flushed != 0) {
            return SELKIW_SUCCESS;
        }
        qp->sq_flushed = 1;
        flush_sq = true;
    }
    const bool codes = info->codes_valid != 0;
    const bool event = info->event_valid != 0;
    const uint64_t word1 = event ? selkiw_field(info->event_code, 15, 0) | selkiw_field(info->event_source, 19, 16) : 0;
    const uint64_t word2 =
        (codes && flush_rq ? info->rq_code : 0) |
        (codes && flush_sq ? selkiw_field(info->sq_code, 47, 32) | selkiw_field(info->sq_code_hi, 63, 48) : 0);
    const selkiw_qp_command c = {SELKIW_OP_QP_FLUSH, word1, word2, 0,
                                 qp->qp_uk.qp_id | _selkiw_bit(event, 59) | _selkiw_bit(codes, 60) |
                                     _selkiw_bit(flush_sq, 61) | _selkiw_bit(flush_rq, 62)};
    return _selkiw_qp_build(qp->dev->cqp, scratch, c, "QP_FLUSH WQE", post_sq);
}

selkiw_status selkiw_sc_qp_upload_context(selkiw_sc_dev* dev, const selkiw_upload_context_info* info, uint64_t scratch,
                                          bool post_sq) {
    if (dev == nullptr || dev->cqp == nullptr || info == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    const selkiw_qp_command c = {SELKIW_OP_QP_UPLOAD_CTX, 0, info->buf_pa, 0,
                                 (info->qp_id & QP_UPLOAD_ID_MASK) | selkiw_field(info->value4, 51, 48) |
                                     _selkiw_bit(info->flag_b, 61) | _selkiw_bit(info->flag_a, 62)};
    return _selkiw_qp_build(dev->cqp, scratch, c, "QP_UPLOAD_CTX WQE", post_sq);
}

selkiw_status selkiw_sc_suspend_qp(selkiw_sc_cqp* cqp, selkiw_sc_qp* qp, uint64_t scratch) {
    if (cqp == nullptr || cqp->dev == nullptr || qp == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    const selkiw_qp_command c = {SELKIW_OP_SUSPEND_QP, 0, 0, 0, qp->qp_uk.qp_id & QP_UPLOAD_ID_MASK};
    return _selkiw_qp_build(cqp, scratch, c, "SUSPEND_QP WQE", true);
}

selkiw_status selkiw_sc_resume_qp(selkiw_sc_cqp* cqp, selkiw_sc_qp* qp, uint64_t scratch) {
    if (cqp == nullptr || cqp->dev == nullptr || qp == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    const selkiw_qp_command c = {SELKIW_OP_RESUME_QP, 0, qp->tx_handle, 0, qp->qp_uk.qp_id & QP_UPLOAD_ID_MASK};
    return _selkiw_qp_build(cqp, scratch, c, "RESUME_QP WQE", true);
}

selkiw_status selkiw_sc_send_lsmm(selkiw_sc_qp* qp, uint64_t buffer, uint32_t size, uint32_t stag) {
    return _selkiw_qp_special_wqe(qp, buffer, (uint64_t)stag << 32 | size, SQ_LSMM_HEADER, "SEND_LSMM WQE");
}

selkiw_status selkiw_sc_send_lsmm_nostag(selkiw_sc_qp* qp, uint64_t buffer, uint32_t size) {
    return _selkiw_qp_special_wqe(qp, buffer, size, SQ_LSMM_HEADER, "SEND_LSMM_NOSTAG WQE");
}

selkiw_status selkiw_sc_send_rtr(selkiw_sc_qp* qp, bool read) {
    return _selkiw_qp_special_wqe(qp, 0, read ? SQ_RTR_READ_WORD1 : 0, read ? SQ_RTR_READ_HEADER : 0, "RTR WQE");
}
