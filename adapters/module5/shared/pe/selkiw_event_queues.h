// The completion event queues (CEQ; the control CEQ serves the CCQ) and the asynchronous event
// queue (AEQ): initialisation, their create and destroy commands, and the decoding of entries.
#pragma once

#include <cstdint>

#include "shared/pe/selkiw_type.h"

constexpr uint32_t SELKIW_CEQ_MAX_ELEMENTS = 0x1FFFF;
constexpr uint32_t SELKIW_AEQ_MAX_ELEMENTS = 0x7FFFF;
constexpr uint32_t SELKIW_CEQE_BYTES = 8;
constexpr uint32_t SELKIW_AEQE_BYTES = 16;
constexpr uint32_t SELKIW_AEQ_MAX_REPOST = 255;

selkiw_status selkiw_sc_ceq_init(selkiw_sc_ceq* ceq, const selkiw_ceq_init_info* info);
selkiw_status selkiw_sc_ceq_create(selkiw_sc_ceq* ceq, uint64_t scratch, bool post_sq);
selkiw_status selkiw_sc_cceq_create_done(selkiw_sc_ceq* ceq);
selkiw_status selkiw_sc_cceq_destroy_done(selkiw_sc_ceq* ceq);
selkiw_status selkiw_sc_cceq_create(selkiw_sc_ceq* ceq, uint64_t scratch);
selkiw_status selkiw_sc_ceq_destroy(selkiw_sc_ceq* ceq, uint64_t scratch, bool post_sq);
selkiw_sc_cq* selkiw_sc_process_ceq(selkiw_sc_dev* dev, selkiw_sc_ceq* ceq);

selkiw_status selkiw_sc_aeq_init(selkiw_sc_aeq* aeq, const selkiw_aeq_init_info* info);
selkiw_status selkiw_sc_aeq_create(selkiw_sc_aeq* aeq, uint64_t scratch, bool post_sq);
selkiw_status selkiw_sc_aeq_destroy(selkiw_sc_aeq* aeq, uint64_t scratch, bool post_sq);
selkiw_status selkiw_sc_get_next_aeqe(selkiw_sc_aeq* aeq, selkiw_aeqe_info* info);
selkiw_status selkiw_sc_repost_aeq_entries(selkiw_sc_dev* dev, uint32_t count);
selkiw_status selkiw_sc_aeq_create_done(selkiw_sc_aeq* aeq);
selkiw_status selkiw_sc_aeq_destroy_done(selkiw_sc_aeq* aeq);

extern const selkiw_ceq_ops selkiw_ceq_ops_table;
extern const selkiw_aeq_ops selkiw_aeq_ops_table;
