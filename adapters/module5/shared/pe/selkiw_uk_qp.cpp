// The user-level send and receive queues of a queue pair (selkiw_user_queues.h).
#include <cstring>

#include "shared/pe/selkiw_osdep.h"
#include "shared/pe/selkiw_user_queues.h"

namespace {

constexpr uint32_t HEADER_WORD = 3;
constexpr uint32_t SLOT_WORDS = SELKIW_UK_SLOT_BYTES / 8;
constexpr uint32_t INLINE_LEN_SHIFT = 48;
constexpr uint64_t INLINE_BIT = 1ull << 57;
constexpr uint64_t PUSH_BIT = 1ull << 56;
constexpr uint32_t READ_FENCE_SHIFT = 60;
constexpr uint32_t LOCAL_FENCE_SHIFT = 61;
constexpr uint32_t SIGNALED_SHIFT = 62;
constexpr uint32_t VALID_SHIFT = 63;
constexpr uint32_t BIND_ACCESS_A_SHIFT = 50;
constexpr uint32_t BIND_ACCESS_B_SHIFT = 51;
constexpr uint32_t BIND_ADDR_TYPE_SHIFT = 53;
constexpr uint32_t PUSH_INDEX_SHIFT = 20;
constexpr uint32_t INLINE_HEAD_BYTES = 16;

// The counter the padding NOPs carry (one for every QP).
uint32_t g_selkiw_nop_counter = 0;

selk_hw* _hw(const selkiw_qp_uk* qp) { return static_cast<selk_hw*>(qp->hw); }

uint32_t _used(const selkiw_uk_ring& r) { return (r.head + r.size - r.tail) % r.size; }
uint32_t _free(const selkiw_uk_ring& r) { return r.size - 1 - _used(r); }

// The valid bit that marks slot `slot` as not posted in the pass `polarity` is writing.
uint64_t _not_posted(uint32_t slot, uint8_t polarity) { return slot == 0 ? polarity : polarity ^ 1u; }

void _write_unposted(selkiw_qp_uk* qp, uint32_t slot) {
    selkiw_put64(_hw(qp), qp->sq_base + (uint64_t)slot * SLOT_WORDS, HEADER_WORD,
                 _not_posted(slot, qp->swqe_polarity) << VALID_SHIFT);
}

uint64_t _common_header(const selkiw_qp_uk* qp, uint8_t opcode, const selkiw_post_sq_info* info) {
    return selkiw_field(opcode, 37, 32) | (uint64_t)(info->read_fence != 0) << READ_FENCE_SHIFT |
           (uint64_t)(info->local_fence != 0) << LOCAL_FENCE_SHIFT | (uint64_t)(info->signaled != 0) << SIGNALED_SHIFT |
           (uint64_t)(qp->swqe_polarity & 1) << VALID_SHIFT;
}

uint64_t _frag_field(uint32_t count) { return count > 1 ? selkiw_field(count - 1, 40, 38) : 0; }

// Fragment i of a WQE: 0 at words 0-1, i >= 1 at byte (i + 1) x 16.
void _write_frags(selk_hw* hw, uint64_t* wqe, const selkiw_sge* list, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t word = i == 0 ? 0 : 2 * (i + 1);
        selkiw_put64(hw, wqe, word, list[i].tag_off);
        selkiw_put64(hw, wqe, word + 1, (uint64_t)list[i].len | (uint64_t)list[i].stag << 32);
    }
}

bool _qp_ready(const selkiw_qp_uk* qp) {
    return qp != nullptr && qp->signature == SELKIW_TAG_QP && qp->sq_base != nullptr && qp->sq_ring.size != 0;
}

// Takes a WQE for `count` fragments after the common checks.
selkiw_status _take_frag_wqe(selkiw_qp_uk* qp, const selkiw_post_sq_info* info, uint32_t count, uint64_t** wqe) {
    if (count > qp->max_sq_frag_cnt) {
        return SELKIW_ERR_INVALID_FRAG_COUNT;
    }
    uint32_t size = 0;
    const selkiw_status status = selkiw_fragcnt_to_wqesize(count, &size);
    if (status != SELKIW_SUCCESS) {
        return status;
    }
    uint32_t index = 0;
    *wqe = selkiw_qp_get_next_send_wqe(qp, &index, size);
    if (*wqe == nullptr) {
        return SELKIW_ERR_SQ_FULL;
    }
    if (qp->sq_wrtrk_array != nullptr) {
        qp->sq_wrtrk_array[index] = info->wr_id;
    }
    return SELKIW_SUCCESS;
}

selkiw_status _finish(selkiw_qp_uk* qp, uint64_t* wqe, uint64_t header, bool post_sq) {
    selkiw_put64(_hw(qp), wqe, HEADER_WORD, header);
    return post_sq ? qp->ops.qp_post_wr(qp) : SELKIW_SUCCESS;
}

selkiw_status _inline(selkiw_qp_uk* qp, const selkiw_post_sq_info* info, uint8_t opcode, bool write_remote,
                      uint64_t low_header, bool post_sq) {
    if (!_qp_ready(qp) || info == nullptr || (info->op.inline_op.len != 0 && info->op.inline_op.data == nullptr)) {
        return SELKIW_ERR_BAD_PTR;
    }
    const selkiw_inline_info& in = info->op.inline_op;
    uint32_t size = 0;
    selkiw_status status = selkiw_inline_data_size_to_wqesize(in.len, &size);
    if (status != SELKIW_SUCCESS) {
        return status;
    }
    uint32_t index = 0;
    uint64_t* wqe = selkiw_qp_get_next_send_wqe(qp, &index, size);
    if (wqe == nullptr) {
        return SELKIW_ERR_SQ_FULL;
    }
    if (qp->sq_wrtrk_array != nullptr) {
        qp->sq_wrtrk_array[index] = info->wr_id;
    }
    selk_hw* hw = _hw(qp);
    const uint8_t* data = static_cast<const uint8_t*>(in.data);
    uint64_t head[2] = {0, 0};
    memcpy(head, data, in.len < INLINE_HEAD_BYTES ? in.len : INLINE_HEAD_BYTES);
    selkiw_put64(hw, wqe, 0, head[0]);
    selkiw_put64(hw, wqe, 1, head[1]);
    if (write_remote) {
        selkiw_put64(hw, wqe, 2, in.rem_addr);
    }
    // Bytes 16 on from byte 32 of the WQE, a word at a time.
    for (uint32_t at = INLINE_HEAD_BYTES, word = SLOT_WORDS; at < in.len; at += 8, ++word) {
        uint64_t v = 0;
        memcpy(&v, data + at, in.len - at < 8 ? in.len - at : 8);
        selkiw_put64(hw, wqe, word, v);
    }
    const bool push = qp->push_db != nullptr && qp->push_wqe != nullptr;
    const uint64_t header = low_header | _common_header(qp, opcode, info) | selkiw_field(in.len, 54, INLINE_LEN_SHIFT) |
                            INLINE_BIT | (push ? PUSH_BIT : 0);
    selkiw_put64(hw, wqe, HEADER_WORD, header);
    if (!push) {
        return post_sq ? qp->ops.qp_post_wr(qp) : SELKIW_SUCCESS;
    }
    // The whole WQE goes into the push page too, at its place in a 128-byte line.
    const uint32_t bytes = in.len < INLINE_HEAD_BYTES ? SELKIW_UK_SLOT_BYTES : in.len + INLINE_HEAD_BYTES;
    uint64_t* target = qp->push_wqe + ((uint64_t)index * SELKIW_UK_SLOT_BYTES % SELKIW_UK_LINE_BYTES) / 8;
    for (uint32_t w = 0; w < (bytes + 7) / 8; ++w) {
        selkiw_put64(hw, target, w, selkiw_get64(hw, wqe, w));
    }
    return qp->ops.qp_ring_push_db(qp, index);
}

}  // namespace

selkiw_status selkiw_fragcnt_to_wqesize(uint32_t frag_cnt, uint32_t* wqe_size) {
    if (frag_cnt > SELKIW_UK_MAX_FRAGS) {
        return SELKIW_ERR_INVALID_FRAG_COUNT;
    }
    *wqe_size = (frag_cnt < 2 ? 1 : frag_cnt / 2 + 1) * SELKIW_UK_SLOT_BYTES;
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_inline_data_size_to_wqesize(uint32_t data_size, uint32_t* wqe_size) {
    if (data_size > SELKIW_UK_MAX_INLINE) {
        return SELKIW_ERR_INVALID_INLINE_DATA_SIZE;
    }
    *wqe_size = data_size <= INLINE_HEAD_BYTES ? SELKIW_UK_SLOT_BYTES
                                               : ((data_size - INLINE_HEAD_BYTES + 31) / 32 + 1) * SELKIW_UK_SLOT_BYTES;
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_qp_wqe_size(uint32_t code, uint32_t* wqe_size) {
    if (code > SELKIW_UK_MAX_FRAGS) {
        return SELKIW_ERR_INVALID_FRAG_COUNT;
    }
    *wqe_size = code < 2 ? 32 : code < 4 ? 64 : 128;
    return SELKIW_SUCCESS;
}

uint8_t selkiw_get_wqe_shift(uint32_t frag_limit) { return frag_limit < 2 ? 0 : frag_limit < 4 ? 1 : 2; }

selkiw_status selkiw_qp_uk_init(selkiw_qp_uk* qp, const selkiw_qp_uk_init_info* info) {
    if (qp == nullptr || info == nullptr || info->sq == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    if (info->max_sq_frag_cnt > SELKIW_UK_MAX_FRAGS || info->max_rq_frag_cnt > SELKIW_UK_MAX_FRAGS) {
        return SELKIW_ERR_INVALID_FRAG_COUNT;
    }
    const uint8_t sq_shift = selkiw_get_wqe_shift(info->max_sq_frag_cnt);
    const uint8_t rq_shift = selkiw_get_wqe_shift(info->max_rq_frag_cnt);
    // Ring slots are counted in 14 bits: a ring of 16,384 slots or more cannot be.
    const auto fits = [](uint32_t n, uint8_t shift) {
        return n >= SELKIW_UK_MIN_QUEUE && (n & (n - 1)) == 0 && ((uint64_t)n << shift) < SELKIW_UK_MAX_RING_SLOTS;
    };
    if (!fits(info->sq_size, sq_shift) || (qp->no_rq == 0 && (info->rq == nullptr || !fits(info->rq_size, rq_shift)))) {
        return SELKIW_ERR_INVALID_SIZE;
    }
    qp->signature = SELKIW_TAG_QP;
    qp->sq_base = info->sq;
    qp->rq_base = info->rq;
    qp->wqe_alloc_reg = info->wqe_alloc_reg;
    qp->sq_wrtrk_array = info->sq_wrtrk_array;
    qp->rq_wrid_array = info->rq_wrid_array;
    qp->shadow_area = info->shadow_area;
    qp->push_db = info->push_db;
    qp->push_wqe = info->push_wqe;
    qp->qp_id = info->qp_id;
    qp->sq_size = info->sq_size;
    qp->max_sq_frag_cnt = info->max_sq_frag_cnt;
    qp->max_rq_frag_cnt = info->max_rq_frag_cnt;
    const uint32_t slots = info->sq_size << sq_shift;
    // Slot 0 stays for the connection WQEs: the first WQE posted sits at slot 1.
    qp->sq_ring = {1, 1, slots};
    qp->initial_ring = {1, 1, slots};
    qp->swqe_polarity = 1;
    qp->rwqe_polarity = 1;
    if (qp->no_rq == 0) {
        qp->rq_size = info->rq_size;
        qp->rq_ring = {0, 0, info->rq_size};
        qp->rq_wqe_size = rq_shift;
        qp->rq_wqe_size_multiplier = (uint8_t)(4u << rq_shift);
    }
    qp->ops = selkiw_qp_uk_ops_table;
    return SELKIW_SUCCESS;
}

uint64_t* selkiw_qp_get_next_send_wqe(selkiw_qp_uk* qp, uint32_t* index, uint32_t size) {
    if (!_qp_ready(qp) || index == nullptr || size == 0 || size > SELKIW_UK_LINE_BYTES) {
        return nullptr;
    }
    selkiw_uk_ring& r = qp->sq_ring;
    const uint32_t slots = size / SELKIW_UK_SLOT_BYTES;
    if (_free(r) < slots) {
        return nullptr;  // nothing changed
    }
    if (r.head == 0) {
        qp->swqe_polarity ^= 1;
    }
    const uint32_t offset = r.head * SELKIW_UK_SLOT_BYTES % SELKIW_UK_LINE_BYTES;
    if (offset + size > SELKIW_UK_LINE_BYTES) {
        selk_hw* hw = _hw(qp);
        for (uint32_t pad = (SELKIW_UK_LINE_BYTES - offset) / SELKIW_UK_SLOT_BYTES; pad > 0; --pad) {
            if (_free(r) < 1) {
                return nullptr;
            }
            uint64_t* nop = qp->sq_base + (uint64_t)r.head * SLOT_WORDS;
            selkiw_put64(hw, nop, 0, 0);
            selkiw_put64(hw, nop, 1, 0);
            selkiw_put64(hw, nop, 2, 0);
            selkiw_put64(hw, nop, HEADER_WORD,
                         g_selkiw_nop_counter++ | (uint64_t)SELKIW_UK_OP_NOP << 32 |
                             (uint64_t)(qp->swqe_polarity & 1) << VALID_SHIFT);
            r.head = (r.head + 1) % r.size;
            _write_unposted(qp, r.head);
        }
        if (_free(r) < slots) {
            return nullptr;  // the padding stays: the engine skips it
        }
        if (r.head == 0) {
            qp->swqe_polarity ^= 1;
        }
    }
    *index = r.head;
    r.head = (r.head + slots) % r.size;
    if (r.head * SELKIW_UK_SLOT_BYTES % SELKIW_UK_LINE_BYTES != 0) {
        _write_unposted(qp, r.head);
    }
    return qp->sq_base + (uint64_t)*index * SLOT_WORDS;
}

selkiw_status selkiw_qp_post_wr(selkiw_qp_uk* qp) {
    if (!_qp_ready(qp) || qp->shadow_area == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    const uint32_t p = (uint32_t)selkiw_get64(_hw(qp), qp->shadow_area, 0) & SELKIW_UK_POSITION_MASK;
    const uint32_t h = qp->sq_ring.head;
    const uint32_t i = qp->initial_ring.head;
    if (p != h) {
        const bool ring = i < h ? (i <= p && p < h) : (p >= i || p < h);
        if (ring) {
            selkiw_write_doorbell(_hw(qp), qp->wqe_alloc_reg, qp->qp_id);
        }
    }
    qp->initial_ring.head = h;
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_qp_ring_push_db(selkiw_qp_uk* qp, uint32_t wqe_index) {
    if (qp == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    if (qp->push_db != nullptr) {
        selkiw_write_doorbell(_hw(qp), qp->push_db, (wqe_index / 4) << PUSH_INDEX_SHIFT | qp->qp_id);
    }
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_rdma_write(selkiw_qp_uk* qp, const selkiw_post_sq_info* info, bool post_sq) {
    if (!_qp_ready(qp) || info == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    const selkiw_rdma_write_info& op = info->op.rdma_write;
    if (op.num_lo_sges > qp->max_sq_frag_cnt) {
        return SELKIW_ERR_INVALID_FRAG_COUNT;
    }
    if (op.num_lo_sges != 0 && op.lo_sg_list == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    uint64_t total = 0;
    for (uint32_t i = 0; i < op.num_lo_sges; ++i) {
        total += op.lo_sg_list[i].len;
    }
    if (total > SELKIW_UK_MAX_FRAG_LEN) {
        return SELKIW_ERR_INVALID_FRAG_LEN;
    }
    if (op.rem_stag == 0) {
        return SELKIW_ERR_INVALID_REMOTE_STAG;
    }
    uint64_t* wqe = nullptr;
    const selkiw_status status = _take_frag_wqe(qp, info, op.num_lo_sges, &wqe);
    if (status != SELKIW_SUCCESS) {
        return status;
    }
    _write_frags(_hw(qp), wqe, op.lo_sg_list, op.num_lo_sges);
    selkiw_put64(_hw(qp), wqe, 2, op.rem_addr);
    return _finish(qp, wqe,
                   op.rem_stag | _common_header(qp, SELKIW_UK_OP_RDMA_WRITE, info) | _frag_field(op.num_lo_sges),
                   post_sq);
}

selkiw_status selkiw_rdma_read(selkiw_qp_uk* qp, const selkiw_post_sq_info* info, bool inv_stag, bool post_sq) {
    if (!_qp_ready(qp) || info == nullptr || info->op.rdma_read.lo_addr == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    const selkiw_rdma_read_info& op = info->op.rdma_read;
    uint64_t* wqe = nullptr;
    const selkiw_status status = _take_frag_wqe(qp, info, 1, &wqe);
    if (status != SELKIW_SUCCESS) {
        return status;
    }
    _write_frags(_hw(qp), wqe, op.lo_addr, 1);
    selkiw_put64(_hw(qp), wqe, 2, op.rem_addr);
    const uint8_t opcode = inv_stag ? SELKIW_UK_OP_RDMA_READ_INV : SELKIW_UK_OP_RDMA_READ;
    return _finish(qp, wqe, op.rem_stag | _common_header(qp, opcode, info), post_sq);
}

selkiw_status selkiw_send(selkiw_qp_uk* qp, const selkiw_post_sq_info* info, uint32_t value, bool post_sq) {
    if (!_qp_ready(qp) || info == nullptr || (info->op.send.num_sges != 0 && info->op.send.sg_list == nullptr)) {
        return SELKIW_ERR_BAD_PTR;
    }
    const selkiw_post_send_info& op = info->op.send;
    uint64_t* wqe = nullptr;
    const selkiw_status status = _take_frag_wqe(qp, info, op.num_sges, &wqe);
    if (status != SELKIW_SUCCESS) {
        return status;
    }
    _write_frags(_hw(qp), wqe, op.sg_list, op.num_sges);
    selkiw_put64(_hw(qp), wqe, 2, 0);
    return _finish(
        qp, wqe, value | _common_header(qp, (uint8_t)(info->op_type & 0x3F), info) | _frag_field(op.num_sges), post_sq);
}

selkiw_status selkiw_inline_rdma_write(selkiw_qp_uk* qp, const selkiw_post_sq_info* info, bool post_sq) {
    return _inline(qp, info, SELKIW_UK_OP_RDMA_WRITE, true, info != nullptr ? info->op.inline_op.rem_stag : 0, post_sq);
}

selkiw_status selkiw_inline_send(selkiw_qp_uk* qp, const selkiw_post_sq_info* info, uint32_t value, bool post_sq) {
    return _inline(qp, info, info != nullptr ? (uint8_t)(info->op_type & 0x3F) : 0, false, value, post_sq);
}

selkiw_status selkiw_stag_local_invalidate(selkiw_qp_uk* qp, const selkiw_post_sq_info* info, bool post_sq) {
    if (!_qp_ready(qp) || info == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    uint64_t* wqe = nullptr;
    const selkiw_status status = _take_frag_wqe(qp, info, 0, &wqe);
    if (status != SELKIW_SUCCESS) {
        return status;
    }
    selkiw_put64(_hw(qp), wqe, 0, 0);
    selkiw_put64(_hw(qp), wqe, 1, (uint64_t)info->op.inv_local_stag.target_stag << 32);
    selkiw_put64(_hw(qp), wqe, 2, 0);
    return _finish(qp, wqe, _common_header(qp, SELKIW_UK_OP_LOCAL_INVALIDATE, info), post_sq);
}

selkiw_status selkiw_mw_bind(selkiw_qp_uk* qp, const selkiw_post_sq_info* info, bool post_sq) {
    if (!_qp_ready(qp) || info == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    const selkiw_bind_window_info& op = info->op.bind_window;
    uint64_t* wqe = nullptr;
    const selkiw_status status = _take_frag_wqe(qp, info, 0, &wqe);
    if (status != SELKIW_SUCCESS) {
        return status;
    }
    selkiw_put64(_hw(qp), wqe, 0, op.va);
    selkiw_put64(_hw(qp), wqe, 1, (uint64_t)op.mw_stag << 32 | op.mr_stag);
    selkiw_put64(_hw(qp), wqe, 2, op.bind_len);
    return _finish(qp, wqe,
                   _common_header(qp, SELKIW_UK_OP_BIND_MW, info) |
                       (uint64_t)(op.access_a != 0) << BIND_ACCESS_A_SHIFT |
                       (uint64_t)(op.access_b != 0) << BIND_ACCESS_B_SHIFT |
                       (uint64_t)(op.addressing_type == 1) << BIND_ADDR_TYPE_SHIFT,
                   post_sq);
}

selkiw_status selkiw_nop(selkiw_qp_uk* qp, uint64_t wr_id, bool signaled, bool post_sq) {
    if (!_qp_ready(qp)) {
        return SELKIW_ERR_BAD_PTR;
    }
    selkiw_post_sq_info info = {};
    info.wr_id = wr_id;
    info.signaled = signaled ? 1 : 0;
    uint64_t* wqe = nullptr;
    const selkiw_status status = _take_frag_wqe(qp, &info, 0, &wqe);
    if (status != SELKIW_SUCCESS) {
        return status;
    }
    for (uint32_t w = 0; w < HEADER_WORD; ++w) {
        selkiw_put64(_hw(qp), wqe, w, 0);
    }
    return _finish(qp, wqe, _common_header(qp, SELKIW_UK_OP_NOP, &info), post_sq);
}

selkiw_status selkiw_post_receive(selkiw_qp_uk* qp, const selkiw_post_rq_info* info) {
    if (qp == nullptr || qp->signature != SELKIW_TAG_QP || info == nullptr || qp->rq_base == nullptr ||
        qp->rq_ring.size == 0 || (info->num_sges != 0 && info->sg_list == nullptr)) {
        return SELKIW_ERR_BAD_PTR;
    }
    if (info->num_sges > qp->max_rq_frag_cnt) {
        return SELKIW_ERR_INVALID_FRAG_COUNT;
    }
    selkiw_uk_ring& r = qp->rq_ring;
    if (_free(r) < 1) {
        return SELKIW_ERR_SQ_FULL;
    }
    const uint32_t index = r.head;
    r.head = (r.head + 1) % r.size;
    if (qp->rq_wrid_array != nullptr) {
        qp->rq_wrid_array[index] = info->wr_id;
    }
    selk_hw* hw = _hw(qp);
    uint64_t* wqe = qp->rq_base + (uint64_t)index * ((SELKIW_UK_SLOT_BYTES << qp->rq_wqe_size) / 8);
    selkiw_put64(hw, wqe, 2, 0);
    _write_frags(hw, wqe, info->sg_list, info->num_sges);
    selkiw_put64(hw, wqe, HEADER_WORD, _frag_field(info->num_sges) | (uint64_t)(qp->rwqe_polarity & 1) << VALID_SHIFT);
    // The first pass is posted with valid bit 1 (cleared memory never reads as posted); the
    // next pass takes the other bit.
    if (r.head == 0) {
        qp->rwqe_polarity ^= 1;
    }
    return SELKIW_SUCCESS;
}

void selkiw_write_doorbell(selk_hw* hw, const uint8_t* address, uint32_t value) {
    if (hw == nullptr || address == nullptr || hw->reg_base == nullptr || address < hw->reg_base) {
        return;
    }
    selkiw_wr32(hw, (uint32_t)(address - hw->reg_base), value);
}

const selkiw_qp_uk_ops selkiw_qp_uk_ops_table = {
    selkiw_qp_post_wr, selkiw_qp_ring_push_db,   selkiw_rdma_write,  selkiw_rdma_read,
    selkiw_send,       selkiw_inline_rdma_write, selkiw_inline_send, selkiw_stag_local_invalidate,
    selkiw_mw_bind,    selkiw_post_receive,      selkiw_nop,
};
