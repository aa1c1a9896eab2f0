// The control queue pair: its initialisation, creation and destruction over the host context
// and the CQP registers, the ring discipline of its send queue (valid-bit polarity, full ring),
// posting, waiting for a completion on the CCQ or on the registers, and the command dispatcher
// with its backlog.
#pragma once

#include <cstdint>

#include "shared/pe/selkiw_type.h"

// Size code of a ring of n entries: base below 8, else base plus the bit length of n / 8.
uint32_t selkiw_ring_size_code(uint32_t n, uint32_t base);

selkiw_status selkiw_sc_cqp_init(selkiw_sc_cqp* cqp, const selkiw_cqp_init_info* info);
selkiw_status selkiw_sc_cqp_create(selkiw_sc_cqp* cqp, uint8_t flag, uint16_t* maj, uint16_t* min);
selkiw_status selkiw_sc_cqp_post_sq(selkiw_sc_cqp* cqp);
void* selkiw_sc_cqp_get_next_send_wqe(selkiw_sc_cqp* cqp, uint64_t scratch);
selkiw_status selkiw_sc_cqp_destroy(selkiw_sc_cqp* cqp);
selkiw_status selkiw_sc_poll_for_cqp_op_done(selkiw_sc_cqp* cqp, uint8_t op_code, selkiw_ccq_cqe_info* info);
selkiw_status selkiw_cqp_poll_registers(selkiw_sc_cqp* cqp, uint32_t tail, uint32_t count);
bool selkiw_cqp_ring_full(const selkiw_sc_cqp* cqp);

// The builders' common steps: the header word (written last, with the valid bit of the pass),
// and the end of a builder (dump, post when asked).
void selkiw_cqp_write_header(selkiw_sc_cqp* cqp, void* wqe, uint64_t header);
selkiw_status selkiw_cqp_finish(selkiw_sc_cqp* cqp, void* wqe, const char* title, bool post_sq);
// Reads the CQP tail register before a posted command that completes on the registers: bit
// 31 set gives -29; else `tail` receives bits 10:0.
selkiw_status selkiw_cqp_read_tail(selkiw_sc_cqp* cqp, uint32_t* tail);
// Builds nothing more: checks the tail, posts when asked and waits `polls` times on the registers.
selkiw_status selkiw_cqp_post_and_poll(selkiw_sc_cqp* cqp, bool post_sq, uint32_t polls, uint32_t tail);

// The wait operations: each awaits its opcode on the CCQ.
selkiw_status selkiw_sc_manage_hmc_pm_func_table_done(selkiw_sc_cqp* cqp);
selkiw_status selkiw_sc_query_fpm_values_done(selkiw_sc_cqp* cqp);
selkiw_status selkiw_sc_commit_fpm_values_done(selkiw_sc_cqp* cqp);

selkiw_status selkiw_process_cqp_cmd(selkiw_sc_dev* dev, selkiw_cqp_request* request);
selkiw_status selkiw_process_cqp_backlog(selkiw_sc_dev* dev);
selkiw_status selkiw_exec_cqp_cmd(selkiw_sc_dev* dev, selkiw_cqp_request* request);

extern const selkiw_cqp_ops selkiw_cqp_ops_table;
