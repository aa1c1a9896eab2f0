// Records of the protocol engine's queue pairs, steering tags and address tables: the
// parameters the queue-pair commands, the STag and memory-registration commands and the table
// commands take (held by value in a queued control command, so that a backlogged command owns
// its arguments), and the queue-pair and protection-domain records.
#pragma once

#include <cstdint>

#include "shared/pe/selkiw_uk_records.h"

struct selkiw_sc_dev;

// ---- Protection domain --------------------------------------------------------------------------
constexpr uint64_t SELKIW_TAG_PD = 0x1850445347;
struct selkiw_sc_pd {
    uint64_t signature;
    selkiw_sc_dev* dev;
    uint64_t pd_id;
};

// ---- Queue pair ---------------------------------------------------------------------------------
constexpr uint32_t SELKIW_QP_CTX_BYTES = 248;
constexpr uint32_t SELKIW_QP_CTX_WORDS = 31;
constexpr uint32_t SELKIW_QP_ID_MAX = 0x3FFFF;
constexpr uint32_t SELKIW_SQ_WQE_BYTES = 32;
constexpr uint32_t SELKIW_SQ_WQE_WORDS = 4;
constexpr uint8_t SELKIW_SQ_OP_RDMA_READ = 0x01;
constexpr uint8_t SELKIW_SQ_OP_SEND = 0x03;

struct selkiw_sc_qp {
    selkiw_qp_uk qp_uk;
    uint64_t sq_pa;
    uint64_t rq_pa;
    uint64_t hw_host_ctx_pa;
    uint64_t shadow_area_pa;
    uint64_t aux_buf_pa;
    selkiw_sc_dev* dev;
    selkiw_sc_pd* pd;
    void* aux_buf;
    uint64_t all_ones;
    uint64_t kept;
    uint16_t tx_handle;
    uint16_t ctx_handle;
    uint16_t ctx_value;
    uint8_t qp_type;
    uint8_t hw_sq_size;
    uint8_t hw_rq_size;
    uint8_t ctx_flag31;
    uint8_t ctx_flag30;
    uint8_t ctx_flag28;
    uint8_t ctx_flag29;
    uint8_t virtual_map;
    uint8_t sq_flushed;
    uint8_t rq_flushed;
};

struct selkiw_rdma_ctx_info {
    uint16_t r_val_a;
    uint16_t r_val_b;
    uint16_t r_val_c;
    uint8_t r_val_d;
    uint8_t r_flag62;
    uint8_t r_val_e;
    uint8_t r_val_f;
    uint8_t r_flag20;
    uint8_t r_flag21;
    uint8_t r_flag22;
    uint8_t r_flag29;
    uint8_t r_flag23;
    uint8_t r_flag24;
    uint8_t r_flag25;
    uint8_t unused;
    uint8_t r_flag28;
    uint8_t r_flag30;
    uint8_t r_flag31;
    uint8_t r_val_g;
};

struct selkiw_conn_ctx_info {
    uint8_t c_w0_flag3;
    uint8_t c_w0_flag4;
    uint8_t c_w0_flag5;
    uint8_t c_w0_flag7;
    uint8_t c_val_a;
    uint8_t c_w0_flag15;
    uint8_t c_w0_flag16;
    uint8_t c_val_b;
    uint8_t c_val_c;
    uint8_t c_w3_flag23;
    uint8_t c_w3_flag24;
    uint16_t c_val_d;
    uint16_t c_val_e;
    uint32_t c_val_f;
    uint32_t c_val_g;
    uint32_t c_val_h;
    uint32_t c_val_i;
    uint32_t c_val_j;
    uint16_t c_val_k;
    uint16_t c_val_l;
    uint32_t c_val_m;
    uint8_t c_w7_flag20;
    uint8_t c_w7_flag28;
    uint8_t c_val_n;
    uint8_t c_val_o;
    uint64_t c_word[7];  // words 9 to 15
    uint32_t c_val_p;
    uint8_t c_val_q;
    uint32_t c_addr_b_hi;
    uint32_t c_addr_b_lo;
    uint32_t c_addr_a_hi;
    uint32_t c_addr_a_lo;
    uint8_t c_w7_flag22;
    uint8_t c_w7_flag23;
};

struct selkiw_qp_host_ctx_info {
    uint64_t ctx_word21;
    const selkiw_conn_ctx_info* conn;
    const selkiw_rdma_ctx_info* rdma;
    uint32_t ctx_val17_lo;
    uint32_t ctx_val17_hi;
    uint16_t ctx_val0;
    uint8_t ctx_flag47;
    uint8_t conn_valid;
    uint8_t rdma_valid;
};

struct selkiw_create_qp_info {
    uint8_t state_code;
    uint8_t flag42;
    uint8_t flag43;
    uint8_t flag47;
    uint8_t flag53;
    uint8_t flag59;
};

struct selkiw_modify_qp_info {
    uint64_t unused[2];
    uint16_t mod_val32;
    uint8_t state_code;
    uint8_t mod_val48;
    uint8_t flag42;
    uint8_t flag43;
    uint8_t flag47;
    uint8_t flag53;
    uint8_t flag59;
    uint8_t flag58;
    uint8_t flag55;
    uint8_t len_adjust;
    uint8_t state5_len;
    uint8_t flag44;
    uint8_t flag52;
    uint8_t flag46;
};

struct selkiw_qp_flush_info {
    uint16_t sq_code;
    uint16_t sq_code_hi;
    uint32_t rq_code;
    uint16_t event_code;
    uint8_t event_source;
    uint8_t flush_sq;
    uint8_t flush_rq;
    uint8_t codes_valid;
    uint8_t event_valid;
};

struct selkiw_upload_context_info {
    uint64_t buf_pa;
    uint8_t flag_a;
    uint8_t flag_b;
    uint32_t qp_id;
    uint8_t value4;
};

// ---- Steering tags ------------------------------------------------------------------------------
struct selkiw_allocate_stag_info {
    uint64_t total_len;
    uint32_t pbl_chunk_size;
    uint32_t stag_idx;
    uint32_t flag46;
    uint16_t pd_id;
    uint16_t access_bits;
    uint8_t flag53;
    uint8_t flag60;
    uint8_t hmc_fn_value;
    uint8_t flag61;
};

struct selkiw_reg_ns_stag_info {
    uint64_t reg_addr_pa;
    uint64_t va;
    uint64_t first_page_addr;
    uint64_t total_len;
    uint32_t flag46;
    uint32_t pbl_chunk_size;
    uint32_t first_pble_idx;
    uint32_t addr_type;
    uint32_t stag_idx;
    uint8_t access_bits;
    uint16_t pd_id;
    uint8_t stag_key;
    uint8_t flag60;
    uint8_t hmc_fn_value;
    uint8_t flag61;
};

struct selkiw_register_shared_stag {
    uint64_t va;
    uint32_t addr_type;
    uint32_t new_stag_idx;
    uint32_t parent_stag_idx;
    uint8_t access_bits;
    uint16_t pd_id;
    uint8_t new_stag_key;
};

struct selkiw_dealloc_stag_info {
    uint32_t stag_idx;
    uint16_t pd_id;
    uint8_t flag43;
};

// ---- Tables -------------------------------------------------------------------------------------
constexpr uint32_t SELKIW_ARP_INDEX_MAX = 4095;
constexpr uint32_t SELKIW_PUSH_INDEX_MAX = 4095;

struct selkiw_manage_push_page_info {
    uint32_t push_idx;
    uint16_t qs_value;
    uint8_t free_page;
};

struct selkiw_add_arp_cache_entry_info {
    uint8_t mac[6];
    uint32_t value;
    uint16_t arp_index;
    uint8_t permanent;
};

struct selkiw_apbvt_info {
    uint16_t port;
    uint8_t add_port;
};

struct selkiw_local_mac_ipaddr_entry_info {
    uint8_t mac[6];
    uint8_t entry_idx;
};

struct selkiw_qhash_table_info {
    uint32_t entry_type;
    uint32_t manage;
    uint8_t tag_valid;
    uint8_t ipv4;
    uint8_t mac[6];
    uint16_t tag_id;
    uint32_t qp_num;
    uint32_t dest_addr[4];
    uint32_t src_addr[4];
    uint16_t dest_port;
    uint16_t src_port;
};

struct selkiw_manage_vf_pble_info {
    uint32_t bp_val_hi;
    uint16_t bp_val_mid;
    uint16_t bp_val_lo;
    uint8_t invalidate;
    uint64_t bp_pa;
};
