// The page-buffer-list entries of a VF and the PF's side of its pages (selkiw_vf_pble.h).
#include "shared/pe/selkiw_vf_pble.h"

#include "shared/pe/selkiw_hmc.h"
#include "shared/pe/selkiw_osdep.h"
#include "shared/pe/selkiw_pble.h"
#include "shared/pe/selkiw_vchnl.h"
#include "shared/pe/selkiw_vf_hmc.h"

namespace {

// Bytes covered by one chunk of each type, used to turn a byte offset into a chunk position within
// a page or segment.
constexpr uint32_t CHUNK_256_BYTES = SELKIW_PBLE_PER_256 * SELKIW_PBLE_BYTES;
constexpr uint32_t CHUNK_4K_BYTES = SELKIW_PBLE_PER_4K * SELKIW_PBLE_BYTES;

// One gate for the callers: a missing or untagged device, a missing resource record, a type out of
// range and an absent chunk array all come back as null.
selkiw_pble_chunk_type* _chunks_of(selkiw_sc_dev* dev, uint32_t type) {
    if (dev == nullptr || dev->signature != SELKIW_TAG_DEVICE || dev->pble_rsrc == nullptr ||
        type >= SELKIW_PBLE_CHUNK_TYPES || dev->pble_rsrc->type[type].chunks == nullptr) {
        return nullptr;
    }
    return &dev->pble_rsrc->type[type];
}

// The segments [first, last] of an HMC information's PBLE range; false when it has none.
bool _pble_sds(const selkiw_hmc_info* hmc, uint32_t* first, uint32_t* last) {
    const selkiw_hmc_obj_info& obj = hmc->hmc_obj[SELKIW_HMC_TYPE_PBLE];
    // Tested first because an empty range has no last byte, and the subtraction of 1 below would
    // point before its base. That subtraction keeps a range ending on a segment boundary out of
    // the next one: with 2 MB segments, a range from 4 MB to 6 MB gives first 2 and last 2, not 3.
    if (obj.cnt == 0) {
        return false;
    }
    *first = (uint32_t)(obj.base / SELKIW_HMC_SD_BYTES);
    *last = (uint32_t)((obj.base + (uint64_t)obj.cnt * SELKIW_PBLE_BYTES - 1) / SELKIW_HMC_SD_BYTES);
    return true;
}

// The HMC information of a function the PF serves (its own or a VF's), after the id checks.
selkiw_status _pf_vf_hmc(selkiw_sc_dev* dev, uint8_t hmc_fn_id, const char* function, selkiw_hmc_info** hmc) {
    // Accepts the device's own id and the VF ids, but not the id of another physical function:
    // with VF ids from 16, a PF whose id is 2 accepts 2 and 16 upward and refuses 3.
    if (dev == nullptr || hmc_fn_id > SELKIW_HMC_MAX_FN_ID ||
        (hmc_fn_id != dev->hmc_fn_id && hmc_fn_id < SELKIW_HMC_FIRST_VF_FN_ID)) {
        selkiw_debug_print(dev, 0, "%s: %s: invalid hmc_fn_id 0x%x\n", function, function, (unsigned)hmc_fn_id);
        return SELKIW_ERR_INVALID_HMC_FN_ID;
    }
    *hmc = hmc_fn_id == dev->hmc_fn_id ? dev->hmc_info : selkiw_find_vf_hmc_info(dev, hmc_fn_id);
    // Success says only that the id is acceptable. The information can still be null, for instance
    // when no VF record has that id, so callers test it themselves.
    return SELKIW_SUCCESS;
}

}  // namespace

// Hands out one free chunk: its index among the PBLEs, its virtual address and its position in the
// chunk array. The outputs are written only on success.
selkiw_status selkiw_vf_hmc_alloc_pble(selkiw_sc_dev* dev, uint32_t type, uint32_t* fpm_idx, uint64_t* va,
                                       uint32_t* index) {
    selkiw_pble_chunk_type* t = _chunks_of(dev, type);
    if (t == nullptr || fpm_idx == nullptr || va == nullptr || index == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    for (uint32_t n = 0; n < t->max_chunk_cnt; ++n) {
        // The search goes round the array from `next_avail`: with 4 chunks and `next_avail` 3 it
        // visits 3, 0, 1, 2. With no chunks the loop does not run, so there is no division by
        // zero.
        const uint32_t i = (t->next_avail + n) % t->max_chunk_cnt;
        selkiw_pble_chunk& chunk = t->chunks[i];
        if (chunk.in_use != 0) {
            continue;
        }
        // A free chunk with no page behind it ends the search with its own status, so the caller
        // can tell a lack of backing from SELKIW_ERR_NO_PBLE_CHUNK, which means that every chunk
        // is in use.
        if (chunk.valid == 0) {
            selkiw_debug_print(dev, 0, "%s: selkiw_vf_hmc_alloc_pble: backing page no valid\n",
                               "selkiw_vf_hmc_alloc_pble");
            return SELKIW_ERR_BACKING_PAGE;
        }
        // Taken: not handed out again until it is freed.
        chunk.in_use = 1;
        *fpm_idx = chunk.fpm_idx;
        *va = chunk.va;
        *index = i;
        // The next search starts after this chunk, so a chunk freed just behind it is not reused
        // at once.
        t->next_avail = (i + 1) % t->max_chunk_cnt;
        return SELKIW_SUCCESS;
    }
    return SELKIW_ERR_NO_PBLE_CHUNK;
}

// The VF's side of backing its PBLEs: works out where the next unbacked chunk falls in the
// function's memory, records the page there and fills in the chunks it covers. It sends nothing to
// the engine; the index returned, an SD index for a direct page and a PD index for a paged one, is
// the kind `selkiw_pf_configure_vf_bp_for_pbles` takes. On success the page belongs to the table
// and `selkiw_vf_free_pbl_chunk_bp` frees it; on an error it stays with the caller.
selkiw_status selkiw_vf_hmc_add_bp(selkiw_sc_dev* dev, const selkiw_dma_mem* page, uint32_t entry_type,
                                   uint32_t chunk_type, uint32_t* pd_sd_idx) {
    const char* fn = "selkiw_vf_hmc_add_bp";
    if (pd_sd_idx == nullptr) {
        selkiw_debug_print(dev, 0, "%s: selkiw_vf_hmc_add_bp: invalid pd_sd_idx 0x%p\n", fn, (void*)pd_sd_idx);
        return SELKIW_ERR_BAD_PTR;
    }
    if (page == nullptr || page->va == nullptr) {
        selkiw_debug_print(dev, 0, "%s: selkiw_vf_hmc_add_bp: bad bp ptr\n", fn);
        return SELKIW_ERR_BAD_PTR;
    }
    selkiw_pble_chunk_type* t = _chunks_of(dev, chunk_type);
    selkiw_hmc_info* hmc = dev != nullptr ? dev->hmc_info : nullptr;
    if (t == nullptr || hmc == nullptr || hmc->hmc_obj == nullptr || hmc->sd_table.sd_entry == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    // `last_added_chunk` + 1 is the number of chunks already backed and also the next one to back:
    // of 8 chunks with the last added being 5, 2 remain.
    const uint32_t room = t->max_chunk_cnt - (t->last_added_chunk + 1);
    if (room == 0) {
        return SELKIW_ERR_NO_PBLE_CHUNK;
    }
    // The PBLE index of the next chunk's first entry. With `chunk_size` 256, `first_fpm_idx` 1024
    // and last added chunk 1 it is 2 x 256 + 1024 = 1536; scaled to bytes and added to the PBLE
    // base, it becomes an offset in the function's memory.
    const uint32_t c = (t->last_added_chunk + 1) * t->chunk_size + t->first_fpm_idx;
    const uint64_t offset = (uint64_t)c * SELKIW_PBLE_BYTES + hmc->hmc_obj[SELKIW_HMC_TYPE_PBLE].base;
    const uint32_t sd_index = (uint32_t)(offset / SELKIW_HMC_SD_BYTES);
    // Counted from the start of the function's memory, not of the segment, hence the modulo
    // wherever it indexes a segment's PD array.
    const uint32_t pd_index = (uint32_t)(offset / SELKIW_HMC_PAGE_BYTES);
    if (sd_index >= hmc->sd_table.sd_cnt) {
        return SELKIW_ERR_INVALID_SD_INDEX;
    }
    selkiw_hmc_sd_entry* sd = &hmc->sd_table.sd_entry[sd_index];
    uint32_t fit = 0;
    uint64_t start = 0;
    if (entry_type == SELKIW_SD_TYPE_DIRECT) {
        // A direct page backs the whole segment, so the segment must be unused and the page at
        // least as large as it.
        if (sd->valid || sd->entry_type != 0 || page->size < SELKIW_HMC_SD_BYTES) {
            selkiw_debug_print(dev, 0, "%s: selkiw_vf_hmc_add_bp: invalid pble idx sd\n", fn);
            return SELKIW_ERR_INVALID_PBLE_INDEX;
        }
        const uint32_t in_sd = (uint32_t)(offset % SELKIW_HMC_SD_BYTES);
        // Counts the chunks from this one to the end of the segment: if a segment held 1024 chunks
        // and the next one were at position 1000, 24 would fit. The larger chunks must also start
        // on a multiple of their own size.
        fit = chunk_type == SELKIW_PBLE_CHUNK_256
                  ? (uint32_t)(SELKIW_HMC_SD_BYTES / CHUNK_256_BYTES) - in_sd / CHUNK_256_BYTES
                  : (in_sd % CHUNK_4K_BYTES == 0
                         ? (uint32_t)(SELKIW_HMC_SD_BYTES / CHUNK_4K_BYTES) - in_sd / CHUNK_4K_BYTES
                         : 0);
        // The chunk may begin partway into the segment the page backs, so its address is offset by
        // the same amount.
        start = (uint64_t)(uintptr_t)page->va + in_sd;
    } else if (entry_type == SELKIW_SD_TYPE_PAGED) {
        if (sd->entry_type == SELKIW_SD_TYPE_DIRECT || page->size < SELKIW_HMC_PAGE_BYTES) {
            return SELKIW_ERR_INVALID_SD_TYPE;
        }
        const selkiw_hmc_pd_entry* pds = sd->u.pd.pd_entry;
        // A segment not used before has no PD array yet, so no page can be in the way. Otherwise
        // an occupied entry is refused, not replaced.
        if (pds != nullptr && pds[pd_index % SELKIW_HMC_PD_PER_SD].valid) {
            selkiw_debug_print(dev, 0, "%s: selkiw_vf_hmc_add_bp: invalid pble idx pd\n", fn);
            return SELKIW_ERR_INVALID_PBLE_INDEX;
        }
        const uint32_t in_page = (uint32_t)(offset % SELKIW_HMC_PAGE_BYTES);
        fit = chunk_type == SELKIW_PBLE_CHUNK_256 ? SELKIW_HMC_PAGE_BYTES / CHUNK_256_BYTES - in_page / CHUNK_256_BYTES
                                                  : (in_page == 0 ? 1 : 0);
        start = (uint64_t)(uintptr_t)page->va + in_page;
    } else {
        return SELKIW_ERR_INVALID_SD_TYPE;
    }
    // The last check before anything is recorded: up to here the table is unchanged.
    if (fit == 0) {
        return SELKIW_ERR_BACKING_PAGE;  // a 4 KB chunk that would straddle the page
    }
    // The page is recorded where it belongs.
    if (entry_type == SELKIW_SD_TYPE_DIRECT) {
        sd->u.bp.bp = *page;
        sd->u.bp.sd_index = sd_index;
        sd->u.bp.bp_ref_cnt = 1;
        *pd_sd_idx = sd_index;
    } else {
        // The first page of a segment brings the PD array; later pages reuse it. It is allocated
        // before the page is recorded, so a failure leaves the page with the caller.
        if (sd->u.pd.pd_entry == nullptr) {
            const selkiw_status status = selkiw_allocate_virt_mem(dev->hw, &sd->u.pd.pd_entry_virt_mem,
                                                                  SELKIW_HMC_PD_PER_SD * sizeof(selkiw_hmc_pd_entry));
            if (status != SELKIW_SUCCESS) {
                return status;
            }
            sd->u.pd.pd_entry = static_cast<selkiw_hmc_pd_entry*>(sd->u.pd.pd_entry_virt_mem.va);
        }
        selkiw_hmc_pd_entry* pd = &sd->u.pd.pd_entry[pd_index % SELKIW_HMC_PD_PER_SD];
        pd->entry_type = SELKIW_SD_TYPE_PAGED;
        pd->bp = *page;
        pd->pd_index = pd_index;
        pd->sd_index = sd_index;
        pd->ref_cnt = 1;
        // Marks the page as supplied, so `selkiw_free_sd_pages` frees it only when asked to with
        // `free_supplied`.
        pd->rsrc_pg = true;
        pd->valid = true;
        ++sd->u.pd.pd_use_cnt;
        *pd_sd_idx = pd_index;
    }
    // `use_cnt` counts segments, not pages: a second page in the same segment does not raise it,
    // and the freeing side lowers it once per segment.
    if (sd->entry_type == 0) {
        sd->entry_type = entry_type;
        ++hmc->sd_table.use_cnt;
    }
    sd->valid = true;
    // The page may have space for more chunks than the type still lacks: with 24 fitting and 10
    // left, 10 are filled.
    const uint32_t n = fit < room ? fit : room;
    selkiw_pble_fill_chunks(t, start, n);
    return SELKIW_SUCCESS;
}

// Undoes every `selkiw_vf_hmc_add_bp` on the VF's side without sending any command. Chunks still
// in use are not spared, so addresses handed out by `selkiw_vf_hmc_alloc_pble` must no longer be
// used once this is called.
void selkiw_vf_free_pbl_chunk_bp(selkiw_sc_dev* dev) {
    const char* fn = "selkiw_vf_free_pbl_chunk_bp";
    selkiw_hmc_info* hmc = dev != nullptr ? dev->hmc_info : nullptr;
    if (hmc == nullptr || hmc->hmc_obj == nullptr) {
        selkiw_debug_print(dev, 0, "%s: selkiw_vf_free_pbl_chunk_bp: bad hmc_info ptr = NULL\n", fn);
        return;
    }
    if (hmc->sd_table.sd_entry == nullptr) {
        selkiw_debug_print(dev, 0, "%s: selkiw_vf_free_pbl_chunk_bp: bad sd_entry ptr = NULL\n", fn);
        return;
    }
    uint32_t first = 0, last = 0;
    if (_pble_sds(hmc, &first, &last)) {
        for (uint32_t s = first; s <= last && s < hmc->sd_table.sd_cnt; ++s) {
            selkiw_hmc_sd_entry* sd = &hmc->sd_table.sd_entry[s];
            if (!sd->valid) {
                continue;
            }
            // The VF's own pages, all of them.
            selkiw_free_sd_pages(dev->hw, sd, s, true, false, 0);
            --hmc->sd_table.use_cnt;
        }
    }
    // The chunks those pages held back nothing now.
    for (uint32_t type = 0; dev->pble_rsrc != nullptr && type < SELKIW_PBLE_CHUNK_TYPES; ++type) {
        selkiw_pble_chunk_type& t = dev->pble_rsrc->type[type];
        for (uint32_t i = 0; t.chunks != nullptr && i < t.max_chunk_cnt; ++i) {
            // Clears the in-use and valid marks together, so an allocation reports a missing
            // backing page until pages are added again.
            t.chunks[i] = {};
        }
        t.last_added_chunk = SELKIW_PBLE_NONE;
        t.next_avail = 0;
    }
}

// The PF's side of a page: it knows the page only by physical address. A direct page is programmed
// as a segment of its own; a paged one becomes an entry in the segment's PD page, and the segment
// itself is programmed once, with its first page.
selkiw_status selkiw_pf_configure_vf_bp_for_pbles(selkiw_sc_dev* dev, uint8_t hmc_fn_id, uint32_t entry_type,
                                                  uint32_t index, uint64_t pa) {
    const char* fn = "selkiw_pf_configure_vf_bp_for_pbles";
    selkiw_hmc_info* hmc = nullptr;
    selkiw_status status = _pf_vf_hmc(dev, hmc_fn_id, fn, &hmc);
    if (status != SELKIW_SUCCESS) {
        return status;
    }
    if (hmc == nullptr || hmc->sd_table.sd_entry == nullptr) {
        selkiw_debug_print(dev, 0, "%s: selkiw_pf_configure_vf_bp_for_pbles: invalid hmc_info\n", fn);
        return SELKIW_ERR_INVALID_HMC_FN_ID;
    }
    // The page must lie in the function's PBLE range.
    uint32_t first = 0, last = 0;
    // For a paged entry `index` is a PD index over the whole function and is divided down to its
    // segment; otherwise it is taken as the SD index. The error for an index out of range follows
    // the same split.
    const uint32_t sd_index = entry_type == SELKIW_SD_TYPE_PAGED ? index / SELKIW_HMC_PD_PER_SD : index;
    if (!_pble_sds(hmc, &first, &last) || sd_index < first || sd_index > last || sd_index >= hmc->sd_table.sd_cnt) {
        return entry_type == SELKIW_SD_TYPE_PAGED ? SELKIW_ERR_INVALID_PD_INDEX : SELKIW_ERR_INVALID_SD_INDEX;
    }
    selkiw_hmc_sd_entry* sd = &hmc->sd_table.sd_entry[sd_index];
    if (entry_type == SELKIW_SD_TYPE_DIRECT) {
        if (sd->valid || sd->entry_type != 0) {
            selkiw_debug_print(dev, 0, "%s: selkiw_pf_configure_vf_bp_for_pbles: invalid sd index \n", fn);
            return SELKIW_ERR_INVALID_SD_INDEX;
        }
        // The null virtual address keeps `selkiw_free_sd_pages` from freeing a page that is the
        // VF's.
        sd->u.bp.bp = {nullptr, pa, (uint32_t)SELKIW_HMC_SD_BYTES};
        sd->u.bp.sd_index = sd_index;
        sd->u.bp.bp_ref_cnt = 1;
        sd->entry_type = SELKIW_SD_TYPE_DIRECT;
        sd->valid = true;
        ++hmc->sd_table.use_cnt;
        status = selkiw_set_sd_entry(dev, hmc_fn_id, pa, sd_index, SELKIW_SD_TYPE_DIRECT, true);
        if (status != SELKIW_SUCCESS) {
            selkiw_debug_print(dev, 0, "%s: CQP FAILURE\n", fn);
            // The segment was recorded before the command was sent, so a failure takes the record
            // and the count back and the segment can be configured again.
            sd->u.bp.bp = {};
            sd->entry_type = 0;
            sd->valid = false;
            --hmc->sd_table.use_cnt;
        }
        return status;
    }
    if (entry_type != SELKIW_SD_TYPE_PAGED) {
        return SELKIW_ERR_INVALID_SD_TYPE;
    }
    // Only the first page of a segment creates the PD page and programs the segment; later ones go
    // straight to the PD entry.
    const bool new_sd = !sd->valid;
    if (new_sd) {
        status = selkiw_add_sd_table_entry(dev->hw, hmc, sd_index, SELKIW_SD_TYPE_PAGED, 0);
        if (status != SELKIW_SUCCESS) {
            return status;
        }
        sd->valid = true;
        status = selkiw_set_sd_entry(dev, hmc_fn_id, sd->u.pd.pd_page.pa, sd_index, SELKIW_SD_TYPE_PAGED, true);
        if (status != SELKIW_SUCCESS) {
            selkiw_debug_print(dev, 0, "%s: CQP FAILURE\n", fn);
            // Takes back what the table entry allocated for the segment, its PD page and its PD
            // array, and returns the command's status.
            selkiw_prep_remove_pd_page(hmc, sd_index);
            selkiw_free_dma_mem(dev->hw, &sd->u.pd.pd_page);
            selkiw_free_virt_mem(dev->hw, &sd->u.pd.pd_entry_virt_mem);
            sd->u.pd.pd_entry = nullptr;
            sd->entry_type = 0;
            return status;
        }
    }
    // A segment already in use may be a direct one, which has no PDs to enter a page in.
    if (sd->entry_type != SELKIW_SD_TYPE_PAGED) {
        return SELKIW_ERR_INVALID_SD_TYPE;
    }
    selkiw_dma_mem page = {nullptr, pa, SELKIW_HMC_PAGE_BYTES};
    selkiw_hmc_pd_entry* pds = sd->u.pd.pd_entry;
    // A second page for the same PD is refused, so the entry in place is not overwritten.
    if (pds != nullptr && pds[index % SELKIW_HMC_PD_PER_SD].valid) {
        return SELKIW_ERR_INVALID_PD_INDEX;
    }
    // The VF's page: entered in the PD page, never freed here.
    return selkiw_add_pd_table_entry(dev->hw, hmc, index, &page);
}

// Takes down each valid segment of the function's PBLE range on the PF's side. A function with no
// PBLEs has nothing to undo, and that counts as success.
selkiw_status selkiw_pf_unconfigure_vf_pble_bp(selkiw_sc_dev* dev, uint8_t hmc_fn_id) {
    const char* fn = "selkiw_pf_unconfigure_vf_pble_bp";
    selkiw_hmc_info* hmc = nullptr;
    selkiw_status status = _pf_vf_hmc(dev, hmc_fn_id, fn, &hmc);
    if (status != SELKIW_SUCCESS) {
        return status;
    }
    if (hmc == nullptr) {
        selkiw_debug_print(dev, 0, "%s: selkiw_pf_unconfigure_vf_pble_bp: bad hmc_info ptr = NULL\n", fn);
        return SELKIW_ERR_BAD_PTR;
    }
    if (hmc->sd_table.sd_entry == nullptr) {
        selkiw_debug_print(dev, 0, "%s: selkiw_pf_unconfigure_vf_pble_bp: bad sd_entry ptr = NULL\n", fn);
        return SELKIW_ERR_BAD_PTR;
    }
    uint32_t first = 0, last = 0;
    if (!_pble_sds(hmc, &first, &last)) {
        return SELKIW_SUCCESS;
    }
    // One failing segment does not stop the others; the status returned is that of the last
    // failure.
    selkiw_status result = SELKIW_SUCCESS;
    for (uint32_t s = first; s <= last && s < hmc->sd_table.sd_cnt; ++s) {
        selkiw_hmc_sd_entry* sd = &hmc->sd_table.sd_entry[s];
        if (!sd->valid) {
            continue;
        }
        // The segment leaves the engine first (a paged one too: the engine would keep it).
        status = selkiw_set_sd_entry(dev, hmc_fn_id, 0, s, sd->entry_type, false);
        if (status != SELKIW_SUCCESS) {
            selkiw_debug_print(dev, 0, "%s: CQP FAILURE\n", fn);
            result = status;
            // The segment keeps its pages and its record, because the engine may still refer to
            // them. It stays valid, so another call tries it again, while the segments already
            // released are passed over.
            continue;
        }
        // The VF's pages stay the VF's; the PD page and a page the PF made itself go.
        selkiw_free_sd_pages(dev->hw, sd, s, false, true, hmc_fn_id);
        --hmc->sd_table.use_cnt;
    }
    return result;
}
