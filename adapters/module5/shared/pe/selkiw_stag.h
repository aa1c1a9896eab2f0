// Steering tags and the engine's tables: the CQP commands that allocate, register, query and
// free STags and memory windows, and those that keep the push pages, the ARP cache, the
// accelerated port bit-vector table (APBVT), the connection hash table (QHASH), the local
// MAC/IP address table, a VF's page-buffer-list backing pages, and the NOP.
#pragma once

#include <cstdint>

#include "shared/pe/selkiw_type.h"

selkiw_status selkiw_sc_alloc_stag(selkiw_sc_dev* dev, const selkiw_allocate_stag_info* info, uint64_t scratch,
                                   bool post_sq);
selkiw_status selkiw_sc_mr_reg_non_shared(selkiw_sc_dev* dev, const selkiw_reg_ns_stag_info* info, uint64_t scratch,
                                          bool post_sq);
selkiw_status selkiw_sc_mr_reg_shared(selkiw_sc_dev* dev, const selkiw_register_shared_stag* info, uint64_t scratch,
                                      bool post_sq);
selkiw_status selkiw_sc_dealloc_stag(selkiw_sc_dev* dev, const selkiw_dealloc_stag_info* info, uint64_t scratch,
                                     bool post_sq);
selkiw_status selkiw_sc_query_stag(selkiw_sc_dev* dev, uint64_t scratch, uint32_t stag_idx, bool post_sq);
selkiw_status selkiw_sc_mw_alloc(selkiw_sc_dev* dev, uint64_t scratch, uint32_t stag_idx, uint16_t pd_id, bool post_sq);

selkiw_status selkiw_sc_manage_push_page(selkiw_sc_cqp* cqp, const selkiw_manage_push_page_info* info, uint64_t scratch,
                                         bool post_sq);
selkiw_status selkiw_sc_add_arp_cache_entry(selkiw_sc_cqp* cqp, const selkiw_add_arp_cache_entry_info* info,
                                            uint64_t scratch, bool post_sq);
selkiw_status selkiw_sc_del_arp_cache_entry(selkiw_sc_cqp* cqp, uint64_t scratch, uint16_t arp_index, bool post_sq);
selkiw_status selkiw_sc_query_arp_cache_entry(selkiw_sc_cqp* cqp, uint64_t scratch, uint16_t arp_index, bool post_sq);
selkiw_status selkiw_sc_manage_apbvt_entry(selkiw_sc_cqp* cqp, const selkiw_apbvt_info* info, uint64_t scratch,
                                           bool post_sq);
selkiw_status selkiw_sc_manage_qhash_table_entry(selkiw_sc_cqp* cqp, const selkiw_qhash_table_info* info,
                                                 uint64_t scratch, bool post_sq);
selkiw_status selkiw_sc_alloc_local_mac_ipaddr_entry(selkiw_sc_cqp* cqp, uint64_t scratch, bool post_sq);
selkiw_status selkiw_sc_add_local_mac_ipaddr_entry(selkiw_sc_cqp* cqp, const selkiw_local_mac_ipaddr_entry_info* info,
                                                   uint64_t scratch, bool post_sq);
selkiw_status selkiw_sc_del_local_mac_ipaddr_entry(selkiw_sc_cqp* cqp, uint64_t scratch, uint8_t entry_idx,
                                                   uint8_t ignore_ref, bool post_sq);
selkiw_status selkiw_sc_cqp_nop(selkiw_sc_cqp* cqp, uint64_t scratch, bool post_sq);
selkiw_status selkiw_sc_manage_vf_pble_bp(selkiw_sc_cqp* cqp, const selkiw_manage_vf_pble_info* info, uint64_t scratch,
                                          bool post_sq);

// A MAC address as the engine reads it from bits 47:0 of a word: byte 0 highest.
uint64_t selkiw_mac_word(const uint8_t mac[6]);
