// The page-buffer-list entry pool (selkiw_pble.h).
#include "shared/pe/selkiw_pble.h"

#include "shared/pe/selkiw_hmc.h"
#include "shared/pe/selkiw_osdep.h"

namespace {

constexpr uint32_t SD_SHIFT = 21;
constexpr uint32_t PD_SHIFT = 12;
constexpr uint32_t CHUNK_256_BYTES = 256;
constexpr uint32_t CHUNK_4K_BYTES = 4096;

selkiw_pble_chunk_type* _selkiw_chunks(selkiw_sc_dev* dev, uint32_t type) {
    if (dev == nullptr || dev->pble_rsrc == nullptr || type >= SELKIW_PBLE_CHUNK_TYPES ||
        dev->pble_rsrc->type[type].chunks == nullptr) {
        return nullptr;
    }
    return &dev->pble_rsrc->type[type];
}

selkiw_status _selkiw_chunk_index(selkiw_sc_dev* dev, uint32_t type, uint32_t index, const char* message,
                                  selkiw_pble_chunk** chunk) {
    selkiw_pble_chunk_type* t = _selkiw_chunks(dev, type);
    if (t == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    if (index >= t->max_chunk_cnt) {
        selkiw_debug_print(dev, 0, message, "selkiw_pble", index);
        return SELKIW_ERR_INVALID_PBLE_INDEX;
    }
    *chunk = &t->chunks[index];
    return SELKIW_SUCCESS;
}

}  // namespace

selkiw_status selkiw_sc_pf_hmc_init_pble(selkiw_sc_dev* dev) {
    const char* fn = "selkiw_sc_pf_hmc_init_pble";
    if (dev == nullptr || dev->signature != SELKIW_TAG_DEVICE) {
        selkiw_debug_print(dev, 0, "%s: selkiw_sc_pf_hmc_init_pble: bad dev ptr\n", fn);
        return SELKIW_ERR_BAD_PTR;
    }
    if (dev->hmc_info == nullptr || dev->hmc_info->signature != SELKIW_TAG_HMC || dev->hmc_info->hmc_obj == nullptr ||
        dev->pble_rsrc == nullptr) {
        selkiw_debug_print(dev, 0, "%s: selkiw_sc_pf_hmc_init_pble: bad hmc_info->signature\n", fn);
        return SELKIW_ERR_BAD_PTR;
    }
    const selkiw_hmc_obj_info& obj = dev->hmc_info->hmc_obj[SELKIW_HMC_TYPE_PBLE];
    const uint32_t total = obj.cnt;
    uint32_t chunk_cnt_4k = total / 1024;
    const uint32_t chunk_cnt_256 = total / 64;
    if ((uint64_t)(chunk_cnt_256 + 16 * chunk_cnt_4k) * 32 != total) {
        selkiw_debug_print(dev, 0, "%s: selkiw_sc_pf_hmc_init_pble: wrong chunk cnt calculation\n", fn);
        return SELKIW_ERR_INVALID_SIZE;
    }
    selkiw_debug_print(dev, 0,
                       "[%s,%04d] base[%llxh] total_pble_cnt[x%04X] chunk_cnt_4k[x%04X] chunk_cnt_256[x%04X] \n", fn, 1,
                       (unsigned long long)obj.base, total, chunk_cnt_4k, chunk_cnt_256);
    uint32_t initial = 0;
    if ((obj.base & (CHUNK_4K_BYTES - 1)) != 0) {
        initial = (uint32_t)((CHUNK_4K_BYTES - (obj.base & (CHUNK_4K_BYTES - 1))) / SELKIW_PBLE_BYTES);
        chunk_cnt_4k = chunk_cnt_4k != 0 ? chunk_cnt_4k - 1 : 0;
        selkiw_debug_print(dev, 0, "[%s,%04d] initial_fpm_idx[%04d] chunk_cnt_4k[%04d] \n", fn, 2, (int)initial,
                           (int)chunk_cnt_4k);
    }
    selkiw_pble_rsrc* pool = dev->pble_rsrc;
    pool->signature = SELKIW_TAG_PBLE;
    pool->type[SELKIW_PBLE_CHUNK_4K].first_fpm_idx = initial;
    pool->type[SELKIW_PBLE_CHUNK_4K].max_chunk_cnt = chunk_cnt_4k;
    pool->type[SELKIW_PBLE_CHUNK_4K].chunk_size = SELKIW_PBLE_PER_4K;
    pool->type[SELKIW_PBLE_CHUNK_256].first_fpm_idx = initial + chunk_cnt_4k * SELKIW_PBLE_PER_4K;
    pool->type[SELKIW_PBLE_CHUNK_256].max_chunk_cnt = chunk_cnt_256;
    pool->type[SELKIW_PBLE_CHUNK_256].chunk_size = SELKIW_PBLE_PER_256;
    for (uint32_t i = 0; i < SELKIW_PBLE_CHUNK_TYPES; ++i) {
        selkiw_pble_chunk_type& t = pool->type[i];
        t.next_avail = 0;
        t.last_added_chunk = SELKIW_PBLE_NONE;
        selkiw_debug_print(dev, 0,
                           "[%s,%04d] i=%d first_fpm_idx[x%04X] max_chunk_cnt[x%04X] next_avail[x%04X]"
                           "last_added_chunk[x%04X] chunk_size[x%04X]\n",
                           fn, 3, (int)i, t.first_fpm_idx, t.max_chunk_cnt, t.next_avail, t.last_added_chunk,
                           t.chunk_size);
    }
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_pf_hmc_add_bp_for_pble(selkiw_sc_dev* dev, uint8_t hmc_fn_id, uint32_t type) {
    const char* fn = "selkiw_pf_hmc_add_bp_for_pble";
    selkiw_hmc_info* hmc = dev != nullptr && hmc_fn_id == dev->hmc_fn_id ? dev->hmc_info : nullptr;
    selkiw_pble_chunk_type* t = _selkiw_chunks(dev, type);
    if (hmc == nullptr || hmc->sd_table.sd_entry == nullptr || t == nullptr) {
        selkiw_debug_print(dev, 0, "%s: selkiw_pf_hmc_add_bp_for_pble: bad hmc_info\n", fn);
        return SELKIW_ERR_BAD_PTR;
    }
    selk_hw* hw = dev->hw;
    const uint64_t base = hmc->hmc_obj[SELKIW_HMC_TYPE_PBLE].base;
    const uint32_t c = (t->last_added_chunk + 1) * t->chunk_size + t->first_fpm_idx;
    const uint64_t offset = (uint64_t)c * SELKIW_PBLE_BYTES + base;
    const uint32_t sd_index = (uint32_t)(offset >> SD_SHIFT);
    const uint32_t pd_index = (uint32_t)(offset >> PD_SHIFT);
    if (sd_index >= hmc->sd_table.sd_cnt) {
        return SELKIW_ERR_INVALID_SD_INDEX;
    }
    selkiw_hmc_sd_entry* sd = &hmc->sd_table.sd_entry[sd_index];
    const bool new_sd = !sd->valid;
    selkiw_status status = SELKIW_SUCCESS;
    if (new_sd) {
        status = SELKIW_ERR_NO_MEMORY;
        if (pd_index % SELKIW_HMC_PD_PER_SD == 0 && dev->is_pf) {
            status = selkiw_add_sd_table_entry(hw, hmc, sd_index, SELKIW_SD_TYPE_DIRECT, SELKIW_HMC_SD_BYTES);
        }
        if (status != SELKIW_SUCCESS) {
            status = selkiw_add_sd_table_entry(hw, hmc, sd_index, SELKIW_SD_TYPE_PAGED, 0);
        }
        if (status != SELKIW_SUCCESS) {
            selkiw_debug_print(dev, 0, "%s: pf_hmc_add_bp_for_pble: error\n", fn);
            return status;
        }
    }
    uint64_t start = 0;
    uint32_t fit = 0;
    if (sd->entry_type == SELKIW_SD_TYPE_PAGED) {
        status = selkiw_add_pd_table_entry(hw, hmc, pd_index, nullptr);
        if (status == SELKIW_SUCCESS) {
            const selkiw_hmc_pd_entry& pd = sd->u.pd.pd_entry[pd_index % SELKIW_HMC_PD_PER_SD];
            const uint32_t in_page = (uint32_t)(offset % SELKIW_HMC_PAGE_BYTES);
            start = (uint64_t)(uintptr_t)pd.bp.va + in_page;
            fit = type == SELKIW_PBLE_CHUNK_256 ? SELKIW_HMC_PAGE_BYTES / CHUNK_256_BYTES - in_page / CHUNK_256_BYTES
                                                : (in_page == 0 ? 1 : 0);
        }
    } else {
        const uint32_t in_sd = (uint32_t)(offset % SELKIW_HMC_SD_BYTES);
        start = (uint64_t)(uintptr_t)sd->u.bp.bp.va + in_sd;
        fit = type == SELKIW_PBLE_CHUNK_256
                  ? (uint32_t)(SELKIW_HMC_SD_BYTES / CHUNK_256_BYTES) - in_sd / CHUNK_256_BYTES
                  : (uint32_t)(SELKIW_HMC_SD_BYTES / CHUNK_4K_BYTES) - in_sd / CHUNK_4K_BYTES;
        if (type == SELKIW_PBLE_CHUNK_4K && in_sd % CHUNK_4K_BYTES != 0) {
            fit = 0;
        }
    }
    if (status == SELKIW_SUCCESS && new_sd) {
        sd->valid = true;
        const uint64_t address = sd->entry_type == SELKIW_SD_TYPE_PAGED ? sd->u.pd.pd_page.pa : sd->u.bp.bp.pa;
        status = selkiw_set_sd_entry(dev, hmc_fn_id, address, sd_index, sd->entry_type, true);
        if (status != SELKIW_SUCCESS) {
            selkiw_debug_print(dev, 0, "%s: CQP FAILURE\n", fn);
        }
    }
    if (status == SELKIW_SUCCESS && fit == 0) {
        status = SELKIW_ERR_BACKING_PAGE;  // a 4 KB chunk that would straddle a page
    }
    if (status != SELKIW_SUCCESS) {
        // What this call added goes back: the PD of a paged SD, and an SD it added.
        if (sd->entry_type == SELKIW_SD_TYPE_PAGED && sd->u.pd.pd_entry != nullptr &&
            sd->u.pd.pd_entry[pd_index % SELKIW_HMC_PD_PER_SD].valid) {
            selkiw_remove_pd_bp(hw, hmc, pd_index, dev->is_pf);
        }
        if (new_sd) {
            const bool programmed = sd->valid;
            const selkiw_status prep = sd->entry_type == SELKIW_SD_TYPE_PAGED
                                           ? selkiw_prep_remove_pd_page(hmc, sd_index)
                                           : selkiw_prep_remove_sd_bp(hmc, sd_index);
            if (prep == SELKIW_SUCCESS) {
                if (programmed) {
                    selkiw_set_sd_entry(dev, hmc_fn_id, 0, sd_index, sd->entry_type, false);
                }
                if (sd->entry_type == SELKIW_SD_TYPE_PAGED) {
                    selkiw_free_dma_mem(hw, &sd->u.pd.pd_page);
                    if (sd->u.pd.pd_entry_virt_mem.va != nullptr) {
                        selkiw_free_virt_mem(hw, &sd->u.pd.pd_entry_virt_mem);
                    }
                    sd->u.pd.pd_entry = nullptr;
                } else {
                    selkiw_free_dma_mem(hw, &sd->u.bp.bp);
                }
                sd->entry_type = 0;
            }
        }
        return status;
    }
    const uint32_t room = t->max_chunk_cnt - (t->last_added_chunk + 1);
    const uint32_t n = fit < room ? fit : room;
    selkiw_debug_print(dev, 0, "[%s,%04d] cnt_to_allocate[x%04x]\n", fn, 1, n);
    selkiw_pble_fill_chunks(t, start, n);
    return SELKIW_SUCCESS;
}

void selkiw_pble_fill_chunks(selkiw_pble_chunk_type* t, uint64_t start, uint32_t n) {
    for (uint32_t k = 1; k <= n; ++k) {
        selkiw_pble_chunk& chunk = t->chunks[t->last_added_chunk + k];
        chunk.va = start + (uint64_t)(k - 1) * t->chunk_size * SELKIW_PBLE_BYTES;
        chunk.fpm_idx = (t->last_added_chunk + k) * t->chunk_size + t->first_fpm_idx;
        chunk.valid = 1;
        chunk.in_use = 0;
    }
    t->last_added_chunk += n;
}

selkiw_status selkiw_sc_pf_hmc_alloc_pble(selkiw_sc_dev* dev, uint32_t type, uint32_t* index) {
    const char* fn = "selkiw_sc_pf_hmc_alloc_pble";
    if (dev == nullptr || dev->signature != SELKIW_TAG_DEVICE) {
        selkiw_debug_print(dev, 0, "%s: selkiw_sc_pf_hmc_alloc_pble: bad dev ptr\n", fn);
        return SELKIW_ERR_BAD_PTR;
    }
    selkiw_pble_chunk_type* t = _selkiw_chunks(dev, type);
    if (t == nullptr || index == nullptr) {
        selkiw_debug_print(dev, 0, "%s: selkiw_sc_pf_hmc_alloc_pble: bad chunk_info ptr\n", fn);
        return SELKIW_ERR_BAD_PTR;
    }
    uint32_t i = 0;
    while (i < t->max_chunk_cnt && t->chunks[i].in_use != 0) {
        ++i;
    }
    if (i == t->max_chunk_cnt) {
        return SELKIW_ERR_NO_PBLE_CHUNK;
    }
    if (t->chunks[i].valid == 0) {
        const selkiw_status status = selkiw_pf_hmc_add_bp_for_pble(dev, dev->hmc_fn_id, type);
        if (status != SELKIW_SUCCESS) {
            return status;
        }
        if (t->chunks[i].valid == 0) {
            return SELKIW_ERR_BACKING_PAGE;
        }
    }
    *index = i;
    t->chunks[i].in_use = 1;
    selkiw_debug_print(dev, 0, "[%s,%04d] next_avail[%04d] \n", fn, 1, (int)t->next_avail);
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_sc_pfvf_hmc_free_pble(selkiw_sc_dev* dev, uint32_t type, uint32_t index) {
    selkiw_pble_chunk* chunk = nullptr;
    const selkiw_status status =
        _selkiw_chunk_index(dev, type, index, "%s: selkiw_sc_pfvf_hmc_free_pble: invalid pble index 0x%x\n", &chunk);
    if (status == SELKIW_SUCCESS) {
        chunk->in_use = 0;
    }
    return status;
}

selkiw_status selkiw_sc_pf_hmc_pble_get_va(selkiw_sc_dev* dev, uint32_t type, uint32_t index, uint64_t* va) {
    selkiw_pble_chunk* chunk = nullptr;
    const selkiw_status status =
        _selkiw_chunk_index(dev, type, index, "%s: selkiw_sc_pf_hmc_pble_get_va: invalid pble index 0x%x\n", &chunk);
    if (status == SELKIW_SUCCESS && va != nullptr) {
        *va = chunk->va;
        selkiw_debug_print(dev, 0, "[%s,%04d] va[%llxh] \n", "selkiw_sc_pf_hmc_pble_get_va", 1,
                           (unsigned long long)chunk->va);
    }
    return status;
}

selkiw_status selkiw_sc_pf_hmc_pble_get_first_fpm_idx(selkiw_sc_dev* dev, uint32_t type, uint32_t index,
                                                      uint32_t* fpm_idx) {
    selkiw_pble_chunk* chunk = nullptr;
    const selkiw_status status =
        _selkiw_chunk_index(dev, type, index, "%s: pble_get_first_fpm_idx: invalid pble index 0x%x\n", &chunk);
    if (status == SELKIW_SUCCESS && fpm_idx != nullptr) {
        *fpm_idx = chunk->fpm_idx;
    }
    return status;
}

selkiw_status selkiw_sc_pf_hmc_del_pble_objects(selkiw_sc_dev* dev, uint8_t hmc_fn_id) {
    const char* fn = "selkiw_sc_pf_hmc_del_pble_objects";
    selkiw_hmc_info* hmc = dev != nullptr && hmc_fn_id == dev->hmc_fn_id ? dev->hmc_info : nullptr;
    if (hmc == nullptr || hmc->sd_table.sd_entry == nullptr || hmc->hmc_obj == nullptr) {
        selkiw_debug_print(dev, 0,
                           "%s: selkiw_pf_hmc_delete_pble_objects: bad hmc_info or hmc_info->sd_table.sd_entry\n", fn);
        return SELKIW_ERR_BAD_PTR;
    }
    const selkiw_hmc_obj_info& obj = hmc->hmc_obj[SELKIW_HMC_TYPE_PBLE];
    if (obj.cnt == 0) {
        return SELKIW_SUCCESS;
    }
    selk_hw* hw = dev->hw;
    const uint32_t sd_first = (uint32_t)(obj.base >> SD_SHIFT);
    const uint32_t sd_last = (uint32_t)((obj.base + (uint64_t)obj.cnt * obj.size - 1) >> SD_SHIFT);
    selkiw_status result = SELKIW_SUCCESS;
    for (uint32_t s = sd_first; s <= sd_last && s < hmc->sd_table.sd_cnt; ++s) {
        selkiw_hmc_sd_entry* sd = &hmc->sd_table.sd_entry[s];
        if (!sd->valid) {
            continue;
        }
        if (sd->entry_type == SELKIW_SD_TYPE_PAGED) {
            for (uint32_t j = 0; j < SELKIW_HMC_PD_PER_SD && sd->u.pd.pd_entry != nullptr; ++j) {
                selkiw_hmc_pd_entry* pd = &sd->u.pd.pd_entry[j];
                if (!pd->valid) {
                    continue;
                }
                if (dev->is_pf) {
                    selkiw_invalidate_pd(hw, hmc_fn_id, s * SELKIW_HMC_PD_PER_SD + j, true);
                }
                selkiw_debug_print(dev, 0, "%s,%04d] index[%04d] pd_entry[%p] rsrc_pg[%s]\n", fn, 1, (int)j, (void*)pd,
                                   pd->rsrc_pg ? "true" : "false");
                if (!pd->rsrc_pg) {
                    selkiw_free_dma_mem(hw, &pd->bp);
                }
                pd->valid = false;
                if (--sd->u.pd.pd_use_cnt == 0) {
                    break;
                }
            }
            // Every PD is gone with its SD: the PD array and the PD page are freed.
            if (sd->u.pd.pd_entry_virt_mem.va != nullptr) {
                selkiw_free_virt_mem(hw, &sd->u.pd.pd_entry_virt_mem);
            }
            sd->u.pd.pd_entry = nullptr;
            selkiw_free_dma_mem(hw, &sd->u.pd.pd_page);
        } else {
            const selkiw_status status = selkiw_set_sd_entry(dev, hmc_fn_id, 0, s, SELKIW_SD_TYPE_DIRECT, false);
            if (status != SELKIW_SUCCESS) {
                selkiw_debug_print(dev, 0, "%s,%04d] CLEAR SD CQP CMD failed\n", fn, 2);
                return status;
            }
            selkiw_free_dma_mem(hw, &sd->u.bp.bp);
        }
        sd->valid = false;
        sd->entry_type = 0;
        --hmc->sd_table.use_cnt;
    }
    return result;
}
