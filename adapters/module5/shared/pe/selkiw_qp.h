// Queue pairs on the control side: the protection domain, the 248-byte host context a QP's
// connection behaviour is read from, the CQP commands that create, modify, destroy, flush,
// upload, suspend and resume a QP, and the special send-queue WQEs of connection set-up (LSMM
// with and without a steering tag, RTR) written at WQE 0 of the QP's send queue.
#pragma once

#include <cstdint>

#include "shared/pe/selkiw_type.h"

selkiw_status selkiw_sc_pd_init(selkiw_sc_dev* dev, selkiw_sc_pd* pd, uint64_t pd_id);

selkiw_status selkiw_sc_qp_setctx(selkiw_sc_qp* qp, void* host_ctx, const selkiw_qp_host_ctx_info* info);

selkiw_status selkiw_sc_qp_create(selkiw_sc_qp* qp, const selkiw_create_qp_info* info, uint64_t scratch, bool post_sq);
selkiw_status selkiw_sc_qp_modify(selkiw_sc_qp* qp, const selkiw_modify_qp_info* info, uint64_t scratch, bool post_sq);
selkiw_status selkiw_sc_qp_destroy(selkiw_sc_qp* qp, uint64_t scratch, bool first_flag, bool second_flag, bool post_sq);
// Flushes what is asked and not flushed yet; nothing left to flush: 0 and no WQE.
selkiw_status selkiw_sc_qp_flush_wqes(selkiw_sc_qp* qp, const selkiw_qp_flush_info* info, uint64_t scratch,
                                      bool post_sq);
selkiw_status selkiw_sc_qp_upload_context(selkiw_sc_dev* dev, const selkiw_upload_context_info* info, uint64_t scratch,
                                          bool post_sq);
selkiw_status selkiw_sc_suspend_qp(selkiw_sc_cqp* cqp, selkiw_sc_qp* qp, uint64_t scratch);
selkiw_status selkiw_sc_resume_qp(selkiw_sc_cqp* cqp, selkiw_sc_qp* qp, uint64_t scratch);

selkiw_status selkiw_sc_send_lsmm(selkiw_sc_qp* qp, uint64_t buffer, uint32_t size, uint32_t stag);
selkiw_status selkiw_sc_send_lsmm_nostag(selkiw_sc_qp* qp, uint64_t buffer, uint32_t size);
selkiw_status selkiw_sc_send_rtr(selkiw_sc_qp* qp, bool read);
