// The dispatcher's rows for the queue-pair, steering-tag and table commands: each runs its
// builder on the arguments a queued control command holds (posted as the command says, except
// where the builder always posts).
#pragma once

#include "shared/pe/selkiw_type.h"

selkiw_status selkiw_cmd_del_local_mac_ipaddr_entry(selkiw_sc_dev* dev, selkiw_cqp_request* r);
selkiw_status selkiw_cmd_del_arp_cache_entry(selkiw_sc_dev* dev, selkiw_cqp_request* r);
selkiw_status selkiw_cmd_manage_apbvt_entry(selkiw_sc_dev* dev, selkiw_cqp_request* r);
selkiw_status selkiw_cmd_alloc_local_mac_ipaddr_entry(selkiw_sc_dev* dev, selkiw_cqp_request* r);
selkiw_status selkiw_cmd_add_local_mac_ipaddr_entry(selkiw_sc_dev* dev, selkiw_cqp_request* r);
selkiw_status selkiw_cmd_manage_qhash_table_entry(selkiw_sc_dev* dev, selkiw_cqp_request* r);
selkiw_status selkiw_cmd_qp_modify(selkiw_sc_dev* dev, selkiw_cqp_request* r);
selkiw_status selkiw_cmd_qp_upload_context(selkiw_sc_dev* dev, selkiw_cqp_request* r);
selkiw_status selkiw_cmd_qp_create(selkiw_sc_dev* dev, selkiw_cqp_request* r);
selkiw_status selkiw_cmd_qp_destroy(selkiw_sc_dev* dev, selkiw_cqp_request* r);
selkiw_status selkiw_cmd_alloc_stag(selkiw_sc_dev* dev, selkiw_cqp_request* r);
selkiw_status selkiw_cmd_mr_reg_non_shared(selkiw_sc_dev* dev, selkiw_cqp_request* r);
selkiw_status selkiw_cmd_dealloc_stag(selkiw_sc_dev* dev, selkiw_cqp_request* r);
selkiw_status selkiw_cmd_mw_alloc(selkiw_sc_dev* dev, selkiw_cqp_request* r);
selkiw_status selkiw_cmd_qp_flush_wqes(selkiw_sc_dev* dev, selkiw_cqp_request* r);
selkiw_status selkiw_cmd_add_arp_cache_entry(selkiw_sc_dev* dev, selkiw_cqp_request* r);
selkiw_status selkiw_cmd_manage_push_page(selkiw_sc_dev* dev, selkiw_cqp_request* r);
selkiw_status selkiw_cmd_suspend_qp(selkiw_sc_dev* dev, selkiw_cqp_request* r);
selkiw_status selkiw_cmd_resume_qp(selkiw_sc_dev* dev, selkiw_cqp_request* r);
selkiw_status selkiw_cmd_manage_vf_pble_bp(selkiw_sc_dev* dev, selkiw_cqp_request* r);
