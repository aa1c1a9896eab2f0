// Records of the protocol engine's user-level queues: the send and receive queues of a queue
// pair (rings of 32-byte slots in host memory, their work-request tables and doorbell), the
// completion queues the engine writes data completions into, the work requests posted to them,
// the completions read back, and the operation tables embedded in each QP and CQ record.
#pragma once

#include <cstdint>

struct selkiw_ring;
struct selkiw_sc_cq;
struct selkiw_qp_uk;

constexpr uint32_t SELKIW_TAG_SRQ = 0x53525347;  // a shared receive queue (checked, never created)
constexpr uint32_t SELKIW_UK_SLOT_BYTES = 32;
constexpr uint32_t SELKIW_UK_LINE_BYTES = 128;  // a WQE never crosses such a line
constexpr uint32_t SELKIW_UK_MAX_FRAGS = 7;
constexpr uint32_t SELKIW_UK_MAX_RING_SLOTS = 16384;
constexpr uint32_t SELKIW_UK_MIN_QUEUE = 4;
constexpr uint32_t SELKIW_UK_MAX_INLINE = 112;
constexpr uint32_t SELKIW_UK_MAX_FRAG_LEN = 0x7FC00000;
constexpr uint32_t SELKIW_UK_POSITION_MASK = 0x3FFF;  // the engine's SQ position in shadow word 0

// Send-queue opcodes (header bits 37:32).
constexpr uint8_t SELKIW_UK_OP_RDMA_WRITE = 0x00;
constexpr uint8_t SELKIW_UK_OP_RDMA_READ = 0x01;
constexpr uint8_t SELKIW_UK_OP_SEND = 0x03;
constexpr uint8_t SELKIW_UK_OP_RECEIVE = 0x07;  // the op_type of a receive completion
constexpr uint8_t SELKIW_UK_OP_BIND_MW = 0x08;
constexpr uint8_t SELKIW_UK_OP_FAST_REGISTER = 0x09;
constexpr uint8_t SELKIW_UK_OP_LOCAL_INVALIDATE = 0x0A;
constexpr uint8_t SELKIW_UK_OP_RDMA_READ_INV = 0x0B;
constexpr uint8_t SELKIW_UK_OP_NOP = 0x0C;

// One fragment of a work request: an address within the memory named by `stag`, a length.
struct selkiw_sge {
    uint64_t tag_off;
    uint32_t len;
    uint32_t stag;
};
static_assert(sizeof(selkiw_sge) == 16, "a fragment is 16 bytes");

struct selkiw_rdma_write_info {
    const selkiw_sge* lo_sg_list;
    uint8_t num_lo_sges;
    uint64_t rem_addr;
    uint32_t rem_stag;
};
struct selkiw_rdma_read_info {
    const selkiw_sge* lo_addr;  // one local fragment
    uint8_t num_lo_sges;
    uint64_t rem_addr;
    uint32_t rem_stag;
};
struct selkiw_post_send_info {
    const selkiw_sge* sg_list;
    uint8_t num_sges;
    uint64_t rem_addr;
    uint32_t rem_stag;
};
struct selkiw_inline_info {
    const void* data;
    uint32_t len;
    uint64_t rem_addr;
    uint32_t rem_stag;
};
struct selkiw_inv_local_stag_info {
    uint32_t target_stag;
};
struct selkiw_bind_window_info {
    uint32_t mr_stag;
    uint64_t bind_len;
    uint64_t va;
    uint32_t addressing_type;  // 1 selects header bit 53
    uint8_t access_a;          // header bit 50
    uint8_t access_b;          // header bit 51
    uint32_t mw_stag;
};

struct selkiw_post_sq_info {
    uint64_t wr_id;
    uint8_t op_type;
    uint8_t signaled;
    uint8_t read_fence;
    uint8_t local_fence;
    union {
        selkiw_rdma_write_info rdma_write;
        selkiw_rdma_read_info rdma_read;
        selkiw_post_send_info send;
        selkiw_inline_info inline_op;
        selkiw_inv_local_stag_info inv_local_stag;
        selkiw_bind_window_info bind_window;
    } op;
};

struct selkiw_post_rq_info {
    uint64_t wr_id;
    const selkiw_sge* sg_list;
    uint32_t num_sges;
};

struct selkiw_cq_poll_info {
    uint64_t wr_id;
    selkiw_qp_uk* qp_handle;
    uint32_t bytes_xfered;
    uint32_t value_8;
    uint32_t qp_id;
    uint32_t imm_data;
    uint32_t comp_status;  // 0 success, 1 error
    uint16_t major_set;
    uint16_t minor_set;
    uint8_t op_type;
    uint8_t imm_valid;
    uint8_t flag51;
    uint8_t error;
    uint8_t srq_flag;
    uint8_t flag54;
};
constexpr uint32_t SELKIW_COMPL_STATUS_SUCCESS = 0;
constexpr uint32_t SELKIW_COMPL_STATUS_ERROR = 1;

using selkiw_uk_status = int32_t;

struct selkiw_qp_uk_ops {
    selkiw_uk_status (*qp_post_wr)(selkiw_qp_uk* qp);
    selkiw_uk_status (*qp_ring_push_db)(selkiw_qp_uk* qp, uint32_t wqe_index);
    selkiw_uk_status (*rdma_write)(selkiw_qp_uk* qp, const selkiw_post_sq_info* info, bool post_sq);
    selkiw_uk_status (*rdma_read)(selkiw_qp_uk* qp, const selkiw_post_sq_info* info, bool inv_stag, bool post_sq);
    selkiw_uk_status (*send)(selkiw_qp_uk* qp, const selkiw_post_sq_info* info, uint32_t value, bool post_sq);
    selkiw_uk_status (*inline_rdma_write)(selkiw_qp_uk* qp, const selkiw_post_sq_info* info, bool post_sq);
    selkiw_uk_status (*inline_send)(selkiw_qp_uk* qp, const selkiw_post_sq_info* info, uint32_t value, bool post_sq);
    selkiw_uk_status (*stag_local_invalidate)(selkiw_qp_uk* qp, const selkiw_post_sq_info* info, bool post_sq);
    selkiw_uk_status (*mw_bind)(selkiw_qp_uk* qp, const selkiw_post_sq_info* info, bool post_sq);
    selkiw_uk_status (*post_receive)(selkiw_qp_uk* qp, const selkiw_post_rq_info* info);
    selkiw_uk_status (*nop)(selkiw_qp_uk* qp, uint64_t wr_id, bool signaled, bool post_sq);
};

struct selkiw_cq_uk_ops {
    selkiw_uk_status (*cq_request_notification)(selkiw_sc_cq* cq, uint32_t notify_type);
    selkiw_uk_status (*iw_cq_poll_completion)(selkiw_sc_cq* cq, selkiw_cq_poll_info* info, bool move_head);
    selkiw_uk_status (*cq_post_entries)(selkiw_sc_cq* cq, uint8_t count);
    selkiw_uk_status (*clean_cq)(void* context, selkiw_sc_cq* cq);
};

struct selkiw_qp_uk_init_info {
    uint64_t* sq;
    uint64_t* rq;
    uint8_t* wqe_alloc_reg;
    uint64_t* shadow_area;
    uint64_t* sq_wrtrk_array;
    uint64_t* rq_wrid_array;
    uint8_t* push_db;
    uint64_t* push_wqe;
    uint32_t qp_id;
    uint32_t sq_size;
    uint32_t rq_size;
    uint8_t max_sq_frag_cnt;
    uint8_t max_rq_frag_cnt;
};

struct selkiw_cq_uk_init_info {
    uint8_t* cq_db;
    uint64_t* cq_base;
    uint64_t* shadow_area;
    uint32_t cq_size;
    uint32_t cq_id;
    uint8_t large_cqe;
};

struct selkiw_uk_ring {
    uint32_t head;
    uint32_t tail;
    uint32_t size;
};

// The user-level share of a queue pair (the start of the QP record). Rings count 32-byte slots;
// the receive ring counts WQEs of 32 << rq_wqe_size bytes.
struct selkiw_qp_uk {
    uint32_t signature;
    uint64_t* sq_base;
    uint64_t* rq_base;
    uint8_t* wqe_alloc_reg;
    uint64_t* sq_wrtrk_array;
    uint64_t* rq_wrid_array;
    uint64_t* shadow_area;
    uint8_t* push_db;
    uint64_t* push_wqe;
    selkiw_uk_ring sq_ring;
    selkiw_uk_ring rq_ring;
    selkiw_uk_ring initial_ring;
    uint32_t qp_id;
    uint32_t sq_size;
    uint32_t rq_size;
    selkiw_qp_uk_ops ops;
    uint8_t no_rq;
    uint8_t swqe_polarity;
    uint8_t rwqe_polarity;
    uint8_t rq_wqe_size;  // shift: a receive WQE is 32 << shift bytes
    uint8_t rq_wqe_size_multiplier;
    uint8_t max_sq_frag_cnt;
    uint8_t max_rq_frag_cnt;
    // The hardware record the queue's memory is reached through, and the next QP of the
    // device's list that completions are checked against (both set by the QP's init).
    void* hw;
    selkiw_qp_uk* next_qp;
};
