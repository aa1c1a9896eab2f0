// The dispatcher's rows for the queue-pair, steering-tag and table commands
// (selkiw_qp_commands.h).
#include "shared/pe/selkiw_qp_commands.h"

#include "shared/pe/selkiw_qp.h"
#include "shared/pe/selkiw_stag.h"

selkiw_status selkiw_cmd_del_local_mac_ipaddr_entry(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_del_local_mac_ipaddr_entry(r->u.table_entry.cqp, r->scratch, (uint8_t)r->u.table_entry.index,
                                                r->u.table_entry.ignore_ref, r->post_sq);
}
selkiw_status selkiw_cmd_del_arp_cache_entry(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_del_arp_cache_entry(r->u.table_entry.cqp, r->scratch, r->u.table_entry.index, r->post_sq);
}
selkiw_status selkiw_cmd_manage_apbvt_entry(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_manage_apbvt_entry(r->u.apbvt.cqp, &r->u.apbvt.info, r->scratch, r->post_sq);
}
selkiw_status selkiw_cmd_alloc_local_mac_ipaddr_entry(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_alloc_local_mac_ipaddr_entry(r->u.table_entry.cqp, r->scratch, r->post_sq);
}
selkiw_status selkiw_cmd_add_local_mac_ipaddr_entry(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_add_local_mac_ipaddr_entry(r->u.add_local_mac.cqp, &r->u.add_local_mac.info, r->scratch,
                                                r->post_sq);
}
selkiw_status selkiw_cmd_manage_qhash_table_entry(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_manage_qhash_table_entry(r->u.qhash.cqp, &r->u.qhash.info, r->scratch, r->post_sq);
}
selkiw_status selkiw_cmd_qp_modify(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_qp_modify(r->u.qp_modify.qp, &r->u.qp_modify.info, r->scratch, r->post_sq);
}
selkiw_status selkiw_cmd_qp_upload_context(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_qp_upload_context(r->u.qp_upload.dev, &r->u.qp_upload.info, r->scratch, r->post_sq);
}
selkiw_status selkiw_cmd_qp_create(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_qp_create(r->u.qp_create.qp, &r->u.qp_create.info, r->scratch, r->post_sq);
}
selkiw_status selkiw_cmd_qp_destroy(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_qp_destroy(r->u.qp_destroy.qp, r->scratch, r->u.qp_destroy.first_flag != 0,
                                r->u.qp_destroy.second_flag != 0, r->post_sq);
}
selkiw_status selkiw_cmd_alloc_stag(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_alloc_stag(r->u.alloc_stag.dev, &r->u.alloc_stag.info, r->scratch, r->post_sq);
}
selkiw_status selkiw_cmd_mr_reg_non_shared(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_mr_reg_non_shared(r->u.mr_reg_ns.dev, &r->u.mr_reg_ns.info, r->scratch, r->post_sq);
}
selkiw_status selkiw_cmd_dealloc_stag(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_dealloc_stag(r->u.dealloc_stag.dev, &r->u.dealloc_stag.info, r->scratch, r->post_sq);
}
selkiw_status selkiw_cmd_mw_alloc(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_mw_alloc(r->u.mw_alloc.dev, r->scratch, r->u.mw_alloc.stag_idx, r->u.mw_alloc.pd_id, r->post_sq);
}
selkiw_status selkiw_cmd_qp_flush_wqes(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_qp_flush_wqes(r->u.qp_flush.qp, &r->u.qp_flush.info, r->scratch, r->post_sq);
}
selkiw_status selkiw_cmd_add_arp_cache_entry(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_add_arp_cache_entry(r->u.add_arp.cqp, &r->u.add_arp.info, r->scratch, r->post_sq);
}
selkiw_status selkiw_cmd_manage_push_page(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_manage_push_page(r->u.push_page.cqp, &r->u.push_page.info, r->scratch, r->post_sq);
}
selkiw_status selkiw_cmd_suspend_qp(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_suspend_qp(r->u.qp_suspend_resume.cqp, r->u.qp_suspend_resume.qp, r->scratch);
}
selkiw_status selkiw_cmd_resume_qp(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_resume_qp(r->u.qp_suspend_resume.cqp, r->u.qp_suspend_resume.qp, r->scratch);
}
selkiw_status selkiw_cmd_manage_vf_pble_bp(selkiw_sc_dev*, selkiw_cqp_request* r) {
    return selkiw_sc_manage_vf_pble_bp(r->u.vf_pble_bp.cqp, &r->u.vf_pble_bp.info, r->scratch, r->post_sq);
}
