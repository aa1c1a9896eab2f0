// Steering tags and the engine's tables (selkiw_stag.h).
#include "shared/pe/selkiw_stag.h"

#include "shared/pe/selkiw_cqp.h"
#include "shared/pe/selkiw_osdep.h"

namespace {

constexpr uint32_t STAG_ALLOCATE_BIT = 43;
constexpr uint32_t ADDR_TYPE_VA_BASED = 1;
constexpr uint64_t REMOTE_ACCESS_BITS = 0x0C;  // bits 2 and 3 of the access bits
constexpr uint64_t SHARED_VA_PAGE_MASK = 0xFFF;
constexpr uint64_t VF_BP_ADDRESS_MASK = ~0x7ull;

uint64_t _selkiw_bit(uint64_t flag, uint32_t bit) { return (uint64_t)(flag != 0 ? 1 : 0) << bit; }

// The eight words of a command; the header's opcode is placed by the builder.
struct selkiw_wqe_words {
    uint64_t w[SELKIW_WQE_WORDS];
};

selkiw_status _selkiw_build(selkiw_sc_cqp* cqp, uint64_t scratch, uint8_t opcode, const selkiw_wqe_words& words,
                            const char* title, bool post_sq) {
    if (cqp == nullptr || cqp->dev == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    void* wqe = selkiw_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr) {
        return SELKIW_ERR_RING_FULL;
    }
    selk_hw* hw = cqp->dev->hw;
    for (uint32_t i = 0; i < SELKIW_WQE_WORDS; ++i) {
        if (i != SELKIW_WQE_HEADER_WORD) {
            selkiw_put64(hw, wqe, i, words.w[i]);
        }
    }
    selkiw_cqp_write_header(cqp, wqe, words.w[SELKIW_WQE_HEADER_WORD] | (uint64_t)opcode << SELKIW_WQE_OPCODE_SHIFT);
    return selkiw_cqp_finish(cqp, wqe, title, post_sq);
}

selkiw_sc_cqp* _selkiw_dev_cqp(selkiw_sc_dev* dev) { return dev == nullptr ? nullptr : dev->cqp; }

uint64_t _selkiw_remote(uint64_t access_bits) { return _selkiw_bit(access_bits & REMOTE_ACCESS_BITS, 53); }

// An ARP command that names only an entry: its index in the header with the command's bits.
selkiw_status _selkiw_arp_index_command(selkiw_sc_cqp* cqp, uint64_t scratch, uint16_t arp_index, uint64_t bits,
                                        const char* title, bool post_sq) {
    if (arp_index > SELKIW_ARP_INDEX_MAX) {
        return SELKIW_ERR_INVALID_ARP_INDEX;
    }
    selkiw_wqe_words c = {};
    c.w[3] = arp_index | bits;
    return _selkiw_build(cqp, scratch, SELKIW_OP_ARP_CACHE, c, title, post_sq);
}

uint32_t _selkiw_pble_count(const selkiw_sc_dev* dev) {
    return dev->hmc_info == nullptr || dev->hmc_info->hmc_obj == nullptr
               ? 0
               : dev->hmc_info->hmc_obj[SELKIW_HMC_TYPE_PBLE].cnt;
}

}  // namespace

uint64_t selkiw_mac_word(const uint8_t mac[6]) {
    uint64_t word = 0;
    for (int i = 0; i < 6; ++i) {
        word = word << 8 | mac[i];
    }
    return word;
}

selkiw_status selkiw_sc_alloc_stag(selkiw_sc_dev* dev, const selkiw_allocate_stag_info* info, uint64_t scratch,
                                   bool post_sq) {
    if (info == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    selkiw_wqe_words c = {};
    c.w[1] = selkiw_field(info->total_len, 45, 0) | selkiw_field(info->pd_id, 62, 48);
    c.w[2] = selkiw_field(info->stag_idx, 31, 8);
    c.w[5] = selkiw_field(info->hmc_fn_value, 5, 0);
    c.w[3] = 1ull << STAG_ALLOCATE_BIT | selkiw_field(info->pbl_chunk_size, 45, 44) |
             selkiw_field(info->flag46, 46, 46) | selkiw_field(info->access_bits, 52, 48) |
             _selkiw_bit(info->flag53, 53) | _selkiw_bit(info->flag60, 60) | _selkiw_bit(info->flag61, 61);
    return _selkiw_build(_selkiw_dev_cqp(dev), scratch, SELKIW_OP_ALLOC_STAG, c, "ALLOC_STAG WQE", post_sq);
}

selkiw_status selkiw_sc_mr_reg_non_shared(selkiw_sc_dev* dev, const selkiw_reg_ns_stag_info* info, uint64_t scratch,
                                          bool post_sq) {
    if (dev == nullptr || info == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    const bool pble_mode = info->pbl_chunk_size != 0;
    if (pble_mode && info->first_pble_idx >= _selkiw_pble_count(dev)) {
        return SELKIW_ERR_INVALID_PBLE_INDEX;
    }
    const bool va_based = info->addr_type == ADDR_TYPE_VA_BASED;
    selkiw_wqe_words c = {};
    c.w[0] = va_based ? info->first_page_addr : info->va;
    c.w[1] = selkiw_field(info->total_len, 45, 0) | selkiw_field(info->pd_id, 62, 48);
    c.w[2] = info->stag_key | selkiw_field(info->stag_idx, 31, 8);
    c.w[4] = pble_mode ? 0 : info->reg_addr_pa;
    c.w[5] = info->hmc_fn_value;
    c.w[6] = pble_mode ? info->first_pble_idx : 0;
    c.w[3] = 1ull << STAG_ALLOCATE_BIT | selkiw_field(info->pbl_chunk_size, 45, 44) |
             selkiw_field(info->flag46, 46, 46) | selkiw_field(info->access_bits, 52, 48) |
             _selkiw_remote(info->access_bits) | _selkiw_bit(va_based, 59) | _selkiw_bit(info->flag60, 60) |
             _selkiw_bit(info->flag61, 61);
    return _selkiw_build(dev->cqp, scratch, SELKIW_OP_MR_REG_NS, c, "MR_REG_NS WQE", post_sq);
}

selkiw_status selkiw_sc_mr_reg_shared(selkiw_sc_dev* dev, const selkiw_register_shared_stag* info, uint64_t scratch,
                                      bool post_sq) {
    if (info == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    const bool va_based = info->addr_type == ADDR_TYPE_VA_BASED;
    selkiw_wqe_words c = {};
    c.w[0] = va_based ? info->va : info->va & SHARED_VA_PAGE_MASK;
    c.w[1] = selkiw_field(info->pd_id, 62, 48);
    c.w[2] = info->new_stag_key | selkiw_field(info->new_stag_idx, 31, 8) | selkiw_field(info->parent_stag_idx, 55, 32);
    c.w[3] = 1ull << STAG_ALLOCATE_BIT | selkiw_field(info->access_bits, 52, 48) | _selkiw_remote(info->access_bits) |
             _selkiw_bit(va_based, 59);
    return _selkiw_build(_selkiw_dev_cqp(dev), scratch, SELKIW_OP_MR_REG_SHARED, c, "MR_REG_SHARED WQE", post_sq);
}

selkiw_status selkiw_sc_dealloc_stag(selkiw_sc_dev* dev, const selkiw_dealloc_stag_info* info, uint64_t scratch,
                                     bool post_sq) {
    if (info == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    selkiw_wqe_words c = {};
    c.w[1] = selkiw_field(info->pd_id, 62, 48);
    c.w[2] = selkiw_field(info->stag_idx, 31, 8);
    c.w[3] = _selkiw_bit(info->flag43, STAG_ALLOCATE_BIT);
    return _selkiw_build(_selkiw_dev_cqp(dev), scratch, SELKIW_OP_DEALLOC_STAG, c, "DEALLOC_STAG WQE", post_sq);
}

selkiw_status selkiw_sc_query_stag(selkiw_sc_dev* dev, uint64_t scratch, uint32_t stag_idx, bool post_sq) {
    selkiw_wqe_words c = {};
    c.w[2] = selkiw_field(stag_idx, 31, 8);
    return _selkiw_build(_selkiw_dev_cqp(dev), scratch, SELKIW_OP_QUERY_STAG, c, "QUERY_STAG WQE", post_sq);
}

selkiw_status selkiw_sc_mw_alloc(selkiw_sc_dev* dev, uint64_t scratch, uint32_t stag_idx, uint16_t pd_id,
                                 bool post_sq) {
    selkiw_wqe_words c = {};
    c.w[1] = selkiw_field(pd_id, 62, 48);
    c.w[2] = selkiw_field(stag_idx, 31, 8);
    return _selkiw_build(_selkiw_dev_cqp(dev), scratch, SELKIW_OP_ALLOC_STAG, c, "MW_ALLOC WQE", post_sq);
}

selkiw_status selkiw_sc_manage_push_page(selkiw_sc_cqp* cqp, const selkiw_manage_push_page_info* info, uint64_t scratch,
                                         bool post_sq) {
    if (info == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    if (info->push_idx > SELKIW_PUSH_INDEX_MAX) {
        return SELKIW_ERR_INVALID_PUSH_PAGE_INDEX;
    }
    selkiw_wqe_words c = {};
    c.w[2] = info->qs_value;
    c.w[3] = selkiw_field(info->push_idx, 9, 0) | _selkiw_bit(info->free_page, 62);
    return _selkiw_build(cqp, scratch, SELKIW_OP_MANAGE_PUSH_PAGES, c, "MANAGE_PUSH_PAGES WQE", post_sq);
}

selkiw_status selkiw_sc_add_arp_cache_entry(selkiw_sc_cqp* cqp, const selkiw_add_arp_cache_entry_info* info,
                                            uint64_t scratch, bool post_sq) {
    if (info == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    if (info->arp_index > SELKIW_ARP_INDEX_MAX) {
        return SELKIW_ERR_INVALID_ARP_INDEX;
    }
    selkiw_wqe_words c = {};
    c.w[1] = info->value;
    c.w[2] = selkiw_mac_word(info->mac);
    c.w[3] = info->arp_index | 1ull << 42 | _selkiw_bit(info->permanent, 43);
    return _selkiw_build(cqp, scratch, SELKIW_OP_ARP_CACHE, c, "ARP_CACHE_ENTRY WQE", post_sq);
}

selkiw_status selkiw_sc_del_arp_cache_entry(selkiw_sc_cqp* cqp, uint64_t scratch, uint16_t arp_index, bool post_sq) {
    return _selkiw_arp_index_command(cqp, scratch, arp_index, 0, "ARP_CACHE_DEL_ENTRY WQE", post_sq);
}

selkiw_status selkiw_sc_query_arp_cache_entry(selkiw_sc_cqp* cqp, uint64_t scratch, uint16_t arp_index, bool post_sq) {
    return _selkiw_arp_index_command(cqp, scratch, arp_index, 1ull << 44, "QUERY_ARP_CACHE_ENTRY WQE", post_sq);
}

selkiw_status selkiw_sc_manage_apbvt_entry(selkiw_sc_cqp* cqp, const selkiw_apbvt_info* info, uint64_t scratch,
                                           bool post_sq) {
    if (info == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    selkiw_wqe_words c = {};
    c.w[2] = info->port;
    c.w[3] = _selkiw_bit(info->add_port, 62);
    return _selkiw_build(cqp, scratch, SELKIW_OP_MANAGE_APBVT, c, "MANAGE_APBVT WQE", post_sq);
}

selkiw_status selkiw_sc_manage_qhash_table_entry(selkiw_sc_cqp* cqp, const selkiw_qhash_table_info* info,
                                                 uint64_t scratch, bool post_sq) {
    if (cqp == nullptr || cqp->dev == nullptr || info == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    const bool source = info->manage == 1;
    selkiw_wqe_words c = {};
    c.w[0] = selkiw_mac_word(info->mac);
    c.w[1] = info->dest_port | (source ? selkiw_field(info->src_port, 31, 16) : 0) | selkiw_field(info->qp_num, 49, 32);
    c.w[2] = selkiw_field(cqp->dev->tx_handle, 9, 0) | (info->tag_valid != 0 ? selkiw_field(info->tag_id, 43, 32) : 0);
    if (source) {
        if (info->ipv4 != 0) {
            c.w[4] = info->src_addr[0];
        } else {
            c.w[5] = (uint64_t)info->src_addr[0] << 32 | info->src_addr[1];
            c.w[4] = (uint64_t)info->src_addr[2] << 32 | info->src_addr[3];
        }
    }
    if (info->ipv4 != 0) {
        c.w[6] = info->dest_addr[0];
    } else {
        c.w[7] = (uint64_t)info->dest_addr[0] << 32 | info->dest_addr[1];
        c.w[6] = (uint64_t)info->dest_addr[2] << 32 | info->dest_addr[3];
    }
    c.w[3] = selkiw_field(info->manage, 44, 42) | _selkiw_bit(info->tag_valid, 59) | _selkiw_bit(info->ipv4, 60) |
             selkiw_field(info->entry_type, 62, 61);
    return _selkiw_build(cqp, scratch, SELKIW_OP_MANAGE_QHASH, c, "MANAGE_QHASH WQE", post_sq);
}

selkiw_status selkiw_sc_alloc_local_mac_ipaddr_entry(selkiw_sc_cqp* cqp, uint64_t scratch, bool post_sq) {
    const selkiw_wqe_words c = {};
    return _selkiw_build(cqp, scratch, SELKIW_OP_ALLOC_LOCAL_MAC_IPADDR, c, "ALLOCATE_LOCAL_MAC_IPADDR WQE", post_sq);
}

selkiw_status selkiw_sc_add_local_mac_ipaddr_entry(selkiw_sc_cqp* cqp, const selkiw_local_mac_ipaddr_entry_info* info,
                                                   uint64_t scratch, bool post_sq) {
    if (info == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    selkiw_wqe_words c = {};
    c.w[4] = selkiw_mac_word(info->mac);
    c.w[3] = selkiw_field(info->entry_idx, 5, 0);
    return _selkiw_build(cqp, scratch, SELKIW_OP_LOCAL_MAC_IPADDR, c, "ADD_LOCAL_MAC_IPADDR WQE", post_sq);
}

selkiw_status selkiw_sc_del_local_mac_ipaddr_entry(selkiw_sc_cqp* cqp, uint64_t scratch, uint8_t entry_idx,
                                                   uint8_t ignore_ref, bool post_sq) {
    selkiw_wqe_words c = {};
    c.w[3] = selkiw_field(entry_idx, 5, 0) | selkiw_field(ignore_ref, 61, 61) | 1ull << 62;
    return _selkiw_build(cqp, scratch, SELKIW_OP_LOCAL_MAC_IPADDR, c, "DEL_LOCAL_MAC_IPADDR WQE", post_sq);
}

selkiw_status selkiw_sc_cqp_nop(selkiw_sc_cqp* cqp, uint64_t scratch, bool post_sq) {
    const selkiw_wqe_words c = {};
    return _selkiw_build(cqp, scratch, SELKIW_OP_NOP, c, "NOP WQE", post_sq);
}

selkiw_status selkiw_sc_manage_vf_pble_bp(selkiw_sc_cqp* cqp, const selkiw_manage_vf_pble_info* info, uint64_t scratch,
                                          bool post_sq) {
    if (info == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    selkiw_wqe_words c = {};
    c.w[2] = selkiw_field(info->bp_val_lo, 9, 0) | selkiw_field(info->bp_val_mid, 24, 16) |
             selkiw_field(info->bp_val_hi, 43, 32);
    c.w[4] = info->bp_pa & VF_BP_ADDRESS_MASK;
    c.w[3] = _selkiw_bit(info->invalidate, 62);
    return _selkiw_build(cqp, scratch, SELKIW_OP_MANAGE_VF_PBLE_BP, c, "MANAGE VF_PBLE_BP WQE", post_sq);
}
