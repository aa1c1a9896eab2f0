// The protocol engine's data path: the user-level send and receive queues of a queue pair
// (WQE sizes, the ring discipline with padding NOPs and valid bits, the work requests, the
// doorbell), the data completion queues (polling, arming, cleaning), and the control side that
// makes them: QP initialisation, ordinary CQs and their commands, and the fast-register WQE.
#pragma once

#include <cstdint>

#include "shared/pe/selkiw_type.h"

// Doorbell registers of the user-level queues (PF, VF), written with the queue's id. The PF
// offsets are placeholders inside the 4 MB register window this module maps; the engine's own
// PF doorbell pages are not reached through that window.
constexpr selkiw_reg SELKIW_REG_QP_DOORBELL = {0x3E3000, 0x30000};
constexpr selkiw_reg SELKIW_REG_CQ_DOORBELL = {0x3C4200, 0x2D000};

// ---- Sizes -----------------------------------------------------------------------------------------
// WQE bytes for a fragment count (-21 above 7) or an inline length (-26 above 112); a receive
// WQE's bytes from its shift code (-21 above 7); the ring shift for a fragment limit.
selkiw_status selkiw_fragcnt_to_wqesize(uint32_t frag_cnt, uint32_t* wqe_size);
selkiw_status selkiw_inline_data_size_to_wqesize(uint32_t data_size, uint32_t* wqe_size);
selkiw_status selkiw_qp_wqe_size(uint32_t code, uint32_t* wqe_size);
uint8_t selkiw_get_wqe_shift(uint32_t frag_limit);

// ---- User-level QP -----------------------------------------------------------------------------------
selkiw_status selkiw_qp_uk_init(selkiw_qp_uk* qp, const selkiw_qp_uk_init_info* info);
// The next send WQE of `size` bytes (padding NOPs before it when it would cross a 128-byte
// line); null when the ring has no room.
uint64_t* selkiw_qp_get_next_send_wqe(selkiw_qp_uk* qp, uint32_t* index, uint32_t size);
selkiw_status selkiw_qp_post_wr(selkiw_qp_uk* qp);
selkiw_status selkiw_qp_ring_push_db(selkiw_qp_uk* qp, uint32_t wqe_index);
selkiw_status selkiw_rdma_write(selkiw_qp_uk* qp, const selkiw_post_sq_info* info, bool post_sq);
selkiw_status selkiw_rdma_read(selkiw_qp_uk* qp, const selkiw_post_sq_info* info, bool inv_stag, bool post_sq);
selkiw_status selkiw_send(selkiw_qp_uk* qp, const selkiw_post_sq_info* info, uint32_t value, bool post_sq);
selkiw_status selkiw_inline_rdma_write(selkiw_qp_uk* qp, const selkiw_post_sq_info* info, bool post_sq);
selkiw_status selkiw_inline_send(selkiw_qp_uk* qp, const selkiw_post_sq_info* info, uint32_t value, bool post_sq);
selkiw_status selkiw_stag_local_invalidate(selkiw_qp_uk* qp, const selkiw_post_sq_info* info, bool post_sq);
selkiw_status selkiw_mw_bind(selkiw_qp_uk* qp, const selkiw_post_sq_info* info, bool post_sq);
selkiw_status selkiw_post_receive(selkiw_qp_uk* qp, const selkiw_post_rq_info* info);
selkiw_status selkiw_nop(selkiw_qp_uk* qp, uint64_t wr_id, bool signaled, bool post_sq);
extern const selkiw_qp_uk_ops selkiw_qp_uk_ops_table;

// ---- User-level CQ -------------------------------------------------------------------------------------
selkiw_status selkiw_cq_uk_init(selkiw_sc_cq* cq, const selkiw_cq_uk_init_info* info);
selkiw_status selkiw_cq_request_notification(selkiw_sc_cq* cq, uint32_t notify_type);
selkiw_status selkiw_cq_poll_completion(selkiw_sc_cq* cq, selkiw_cq_poll_info* info, bool move_head);
selkiw_status selkiw_cq_post_entries(selkiw_sc_cq* cq, uint8_t count);
selkiw_status selkiw_clean_cq(void* context, selkiw_sc_cq* cq);
extern const selkiw_cq_uk_ops selkiw_cq_uk_ops_table;

// Writes a user-level doorbell (a register of the mapped window given by its address).
void selkiw_write_doorbell(selk_hw* hw, const uint8_t* address, uint32_t value);

// ---- Control side ----------------------------------------------------------------------------------------
struct selkiw_qp_init_info {
    selkiw_qp_uk_init_info qp_uk_init_info;
    selkiw_sc_pd* pd;
    void* aux_buf;
    uint64_t kept;
    uint64_t sq_pa;
    uint64_t rq_pa;
    uint64_t hw_host_ctx_pa;
    uint64_t aux_buf_pa;
    uint64_t shadow_area_pa;
    uint8_t ctx_value_lo;
    uint8_t ctx_value_hi;
    uint8_t qp_type;
    uint8_t ctx_flag31;
    uint8_t ctx_flag30;
    uint8_t ctx_flag28;
    uint8_t ctx_flag29;
    uint8_t virtual_map;
};

struct selkiw_cq_init_info {
    selkiw_sc_dev* dev;
    uint64_t cq_pa;
    uint64_t shadow_area_pa;
    uint32_t ceq_id;
    uint32_t ctx_threshold;
    uint8_t virtual_map;
    uint8_t hdr_bit48;
    uint8_t pbl_chunk_size;
    uint32_t first_pble_idx;
    uint8_t ceq_id_valid;
    uint8_t aux_enable;
    uint8_t aux_value;
    uint8_t kept;
    selkiw_cq_uk_init_info cq_uk_init_info;
};

struct selkiw_fast_reg_stag_info {
    uint64_t wr_id;
    uint64_t va;
    uint64_t reg_addr_pa;
    uint64_t first_pble_addr;
    uint64_t total_len;
    uint32_t flag46_2;
    uint32_t pbl_chunk_size;
    uint16_t len_hi16;
    uint16_t first_page_offset;
    uint32_t addr_type;
    uint32_t stag_idx;
    uint16_t access_bits;
    uint8_t stag_key;
    uint8_t flag61;
    uint8_t flag60;
    uint8_t flag62;
};

struct selkiw_modify_cq_info {
    uint64_t cq_pa;
    uint64_t unused;
    void* pbl_list;
    uint32_t new_ceq_id;
    uint32_t new_cq_size;
    uint32_t ctx_threshold;
    uint8_t virtual_map;
    uint8_t pbl_chunk_size;
    uint8_t hdr_bit46;
    uint8_t cq_resize;
    uint8_t ceq_change;
    uint8_t hdr_bit46_change;
    uint32_t first_pble_idx;
    uint8_t ceq_check;
};

// Initialises a QP record (its user-level queues included) and enters it in the device's list
// of QPs that completions may name; selkiw_qp_detach takes it out (after its destroy).
selkiw_status selkiw_sc_qp_init(selkiw_sc_qp* qp, const selkiw_qp_init_info* info);
void selkiw_qp_detach(selkiw_sc_qp* qp);
selkiw_status selkiw_sc_mr_fast_register(selkiw_sc_qp* qp, const selkiw_fast_reg_stag_info* info, bool post_sq);

// Ordinary CQs: entered in the device's CQ list by cq_init, taken out by selkiw_cq_detach.
selkiw_status selkiw_sc_cq_init(selkiw_sc_cq* cq, const selkiw_cq_init_info* info);
selkiw_status selkiw_sc_cq_create(selkiw_sc_cq* cq, uint64_t scratch, uint8_t hdr_bit46, bool post_sq);
selkiw_status selkiw_sc_cq_destroy(selkiw_sc_cq* cq, uint64_t scratch, bool post_sq);
// CQ_MODIFY: what the call does not change repeats the record's (size, CEQ, mapping, bit 46).
selkiw_status selkiw_sc_cq_modify(selkiw_sc_cq* cq, const selkiw_modify_cq_info* info, uint64_t scratch, bool post_sq);
void selkiw_cq_detach(selkiw_sc_cq* cq);

// The dispatcher's rows of the CQ commands.
selkiw_status selkiw_cmd_cq_create(selkiw_sc_dev* dev, selkiw_cqp_request* r);
selkiw_status selkiw_cmd_cq_destroy(selkiw_sc_dev* dev, selkiw_cqp_request* r);
