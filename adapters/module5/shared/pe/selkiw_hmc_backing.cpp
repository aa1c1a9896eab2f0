// The backing store of the host memory cache: segment descriptors (direct 2 MB pages or paged
// through a page of 512 page descriptors), their programming, and the memory behind a range of
// objects (selkiw_hmc.h).
#include "shared/pe/selkiw_cqp.h"
#include "shared/pe/selkiw_hmc.h"
#include "shared/pe/selkiw_osdep.h"
#include "shared/pe/selkiw_vchnl.h"

namespace {

constexpr uint32_t SD_SHIFT = 21;
constexpr uint32_t PD_SHIFT = 12;
constexpr uint32_t PD_INDEX_SHIFT = 16;
constexpr uint64_t SD_UPDATE_MORE = 1ull << 63;

struct selkiw_obj_range {
    uint32_t sd_first;
    uint32_t sd_last;
    uint32_t pd_first;
    uint32_t pd_last;
};

selkiw_obj_range _selkiw_range_of(const selkiw_hmc_obj_info& obj, uint32_t start, uint32_t count) {
    const uint64_t first = obj.base + (uint64_t)start * obj.size;
    const uint64_t last = obj.base + (uint64_t)(start + count) * obj.size - 1;
    return {(uint32_t)(first >> SD_SHIFT), (uint32_t)(last >> SD_SHIFT), (uint32_t)(first >> PD_SHIFT),
            (uint32_t)(last >> PD_SHIFT)};
}

selkiw_status _selkiw_check_range(const selkiw_hmc_info* hmc, uint32_t type, uint32_t start, uint32_t count,
                                  const char* function) {
    const selkiw_hmc_obj_info& obj = hmc->hmc_obj[type];
    if (start >= obj.cnt) {
        selkiw_debug_print(nullptr, 0, "%s: error start_idx[%04d]  >= [type %04d].cnt[%04d]\n", function, (int)start,
                           (int)type, (int)obj.cnt);
        return SELKIW_ERR_INVALID_HMC_OBJ_INDEX;
    }
    if ((uint64_t)start + count > obj.cnt) {
        selkiw_debug_print(nullptr, 0, "%s: error type %u, start = %u, req cnt %u, cnt = %u\n", function,
                           (unsigned)type, (unsigned)start, (unsigned)count, (unsigned)obj.cnt);
        return SELKIW_ERR_INVALID_HMC_OBJ_COUNT;
    }
    return SELKIW_SUCCESS;
}

bool _selkiw_hmc_valid(const selkiw_hmc_info* hmc) {
    return hmc != nullptr && hmc->signature == SELKIW_TAG_HMC && hmc->hmc_obj != nullptr &&
           hmc->sd_table.sd_entry != nullptr;
}

// Frees what an SD holds (the PD page and PD array of a paged SD, the page of a direct one).
selkiw_status _selkiw_free_sd_memory(selk_hw* hw, selkiw_hmc_sd_entry* sd) {
    selkiw_status status = SELKIW_SUCCESS;
    if (sd->entry_type == SELKIW_SD_TYPE_PAGED) {
        status = selkiw_free_dma_mem(hw, &sd->u.pd.pd_page);
        if (sd->u.pd.pd_entry_virt_mem.va != nullptr) {
            const selkiw_status freed = selkiw_free_virt_mem(hw, &sd->u.pd.pd_entry_virt_mem);
            status = status != SELKIW_SUCCESS ? status : freed;
        }
        sd->u.pd.pd_entry = nullptr;
    } else if (sd->entry_type == SELKIW_SD_TYPE_DIRECT) {
        status = selkiw_free_dma_mem(hw, &sd->u.bp.bp);
    }
    return status;
}

// Removes the PDs [from, to] (in reverse) of a paged SD that this call added.
void _selkiw_remove_pds(selk_hw* hw, selkiw_hmc_info* hmc, uint32_t from, uint32_t to, bool is_pf) {
    for (uint32_t pd = to + 1; pd-- > from;) {
        selkiw_remove_pd_bp(hw, hmc, pd, is_pf);
    }
}

// Takes back an SD this call added: prepared for removal and its memory freed.
selkiw_status _selkiw_release_new_sd(selk_hw* hw, selkiw_hmc_info* hmc, uint32_t sd_index) {
    selkiw_hmc_sd_entry* sd = &hmc->sd_table.sd_entry[sd_index];
    selkiw_status status = SELKIW_ERR_INVALID_SD_TYPE;
    if (sd->entry_type == SELKIW_SD_TYPE_PAGED) {
        status = selkiw_prep_remove_pd_page(hmc, sd_index);
    } else if (sd->entry_type == SELKIW_SD_TYPE_DIRECT) {
        status = selkiw_prep_remove_sd_bp(hmc, sd_index);
    }
    if (status == SELKIW_SUCCESS) {
        status = _selkiw_free_sd_memory(hw, sd);
        sd->entry_type = 0;
    }
    return status;
}

bool _selkiw_listed(const selkiw_hmc_info* hmc, uint32_t listed, uint32_t sd_index) {
    for (uint32_t i = 0; i < listed; ++i) {
        if (hmc->sd_indexes[i] == sd_index) {
            return true;
        }
    }
    return false;
}

}  // namespace

void selkiw_invalidate_pd(selk_hw* hw, uint8_t hmc_fn_id, uint32_t pd_index, bool is_pf) {
    const uint32_t value = (pd_index % SELKIW_HMC_PD_PER_SD) << PD_INDEX_SHIFT | (pd_index / SELKIW_HMC_PD_PER_SD);
    if (is_pf) {
        selkiw_wr32(hw, SELKIW_REG_PD_INVALIDATE_PF, value | SELKIW_PD_INVALIDATE_PF_BIT);
    } else {
        selkiw_wr32(hw, SELKIW_REG_PD_INVALIDATE_VF + 4 * hmc_fn_id, value);
    }
}

selkiw_status selkiw_add_sd_table_entry(selk_hw* hw, selkiw_hmc_info* hmc, uint32_t sd_index, uint32_t type,
                                        uint64_t direct_size) {
    if (hmc == nullptr || hmc->sd_table.sd_entry == nullptr || sd_index >= hmc->sd_table.sd_cnt) {
        return SELKIW_ERR_INVALID_SD_INDEX;
    }
    selkiw_hmc_sd_entry* sd = &hmc->sd_table.sd_entry[sd_index];
    if (!sd->valid && sd->entry_type == 0) {
        if (type == SELKIW_SD_TYPE_PAGED) {
            selkiw_status status =
                selkiw_allocate_dma_mem(hw, &sd->u.pd.pd_page, SELKIW_HMC_PAGE_BYTES, SELKIW_HMC_PAGE_BYTES);
            if (status != SELKIW_SUCCESS) {
                return status;
            }
            selkiw_clear(hw, sd->u.pd.pd_page.va, SELKIW_HMC_PAGE_BYTES);
            status = selkiw_allocate_virt_mem(hw, &sd->u.pd.pd_entry_virt_mem,
                                              SELKIW_HMC_PD_PER_SD * sizeof(selkiw_hmc_pd_entry));
            if (status != SELKIW_SUCCESS) {
                selkiw_free_dma_mem(hw, &sd->u.pd.pd_page);
                return status;
            }
            sd->u.pd.pd_entry = static_cast<selkiw_hmc_pd_entry*>(sd->u.pd.pd_entry_virt_mem.va);
            sd->u.pd.pd_use_cnt = 0;
        } else if (type == SELKIW_SD_TYPE_DIRECT) {
            const selkiw_status status =
                selkiw_allocate_dma_mem(hw, &sd->u.bp.bp, (uint32_t)direct_size, SELKIW_HMC_PAGE_BYTES);
            if (status != SELKIW_SUCCESS) {
                return status;
            }
            sd->u.bp.sd_index = sd_index;
            sd->u.bp.bp_ref_cnt = 0;
        } else {
            return SELKIW_ERR_INVALID_SD_TYPE;
        }
        sd->entry_type = type;
        ++hmc->sd_table.use_cnt;
    }
    if (sd->entry_type == SELKIW_SD_TYPE_DIRECT) {
        ++sd->u.bp.bp_ref_cnt;
    }
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_add_pd_table_entry(selk_hw* hw, selkiw_hmc_info* hmc, uint32_t pd_index,
                                        const selkiw_dma_mem* page) {
    const uint32_t sd_index = pd_index / SELKIW_HMC_PD_PER_SD;
    if (hmc == nullptr || hmc->sd_table.sd_entry == nullptr || sd_index >= hmc->sd_table.sd_cnt) {
        return SELKIW_ERR_INVALID_PD_INDEX;
    }
    selkiw_hmc_sd_entry* sd = &hmc->sd_table.sd_entry[sd_index];
    if (sd->entry_type == SELKIW_SD_TYPE_DIRECT) {
        return SELKIW_SUCCESS;
    }
    if (sd->entry_type != SELKIW_SD_TYPE_PAGED || sd->u.pd.pd_page.va == nullptr) {
        return SELKIW_ERR_INVALID_SD_TYPE;
    }
    if (sd->u.pd.pd_entry == nullptr) {
        // The PD array went with the SD's last PD; the SD is paged still, so it comes back.
        const selkiw_status status = selkiw_allocate_virt_mem(hw, &sd->u.pd.pd_entry_virt_mem,
                                                              SELKIW_HMC_PD_PER_SD * sizeof(selkiw_hmc_pd_entry));
        if (status != SELKIW_SUCCESS) {
            return status;
        }
        sd->u.pd.pd_entry = static_cast<selkiw_hmc_pd_entry*>(sd->u.pd.pd_entry_virt_mem.va);
    }
    selkiw_hmc_pd_entry* pd = &sd->u.pd.pd_entry[pd_index % SELKIW_HMC_PD_PER_SD];
    if (!pd->valid) {
        if (page != nullptr) {
            pd->bp = *page;
            pd->rsrc_pg = true;
        } else {
            const selkiw_status status =
                selkiw_allocate_dma_mem(hw, &pd->bp, SELKIW_HMC_PAGE_BYTES, SELKIW_HMC_PAGE_BYTES);
            if (status != SELKIW_SUCCESS) {
                return status;
            }
            selkiw_clear(hw, pd->bp.va, SELKIW_HMC_PAGE_BYTES);
            pd->rsrc_pg = false;
        }
        pd->entry_type = SELKIW_SD_TYPE_PAGED;
        pd->pd_index = pd_index;
        pd->sd_index = sd_index;
        pd->ref_cnt = 0;
        selkiw_put64(hw, sd->u.pd.pd_page.va, pd_index % SELKIW_HMC_PD_PER_SD, pd->bp.pa | SELKIW_SD_DATA_VALID);
        pd->valid = true;
        ++sd->u.pd.pd_use_cnt;
        const bool pf_function = hmc->hmc_fn_id < SELKIW_HMC_FIRST_VF_FN_ID;
        if (pf_function || hw == nullptr || hmc->hmc_fn_id != hw->pf_id) {
            selkiw_invalidate_pd(hw, hmc->hmc_fn_id, pd_index, pf_function);
        }
    }
    ++pd->ref_cnt;
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_remove_pd_bp(selk_hw* hw, selkiw_hmc_info* hmc, uint32_t pd_index, bool is_pf) {
    const uint32_t sd_index = pd_index / SELKIW_HMC_PD_PER_SD;
    if (hmc == nullptr || hmc->sd_table.sd_entry == nullptr || sd_index >= hmc->sd_table.sd_cnt) {
        return SELKIW_ERR_INVALID_PD_INDEX;
    }
    selkiw_hmc_sd_entry* sd = &hmc->sd_table.sd_entry[sd_index];
    if (sd->entry_type != SELKIW_SD_TYPE_PAGED) {
        return SELKIW_ERR_INVALID_SD_TYPE;
    }
    if (sd->u.pd.pd_entry == nullptr) {
        return SELKIW_ERR_INVALID_PD_INDEX;
    }
    selkiw_hmc_pd_entry* pd = &sd->u.pd.pd_entry[pd_index % SELKIW_HMC_PD_PER_SD];
    if (!pd->valid || pd->ref_cnt == 0) {
        return SELKIW_ERR_INVALID_PD_INDEX;
    }
    if (--pd->ref_cnt != 0) {
        return SELKIW_SUCCESS;
    }
    pd->valid = false;
    --sd->u.pd.pd_use_cnt;
    selkiw_put64(hw, sd->u.pd.pd_page.va, pd_index % SELKIW_HMC_PD_PER_SD, 0);
    selkiw_invalidate_pd(hw, hmc->hmc_fn_id, pd_index, is_pf);
    if (!pd->rsrc_pg) {
        const selkiw_status status = selkiw_free_dma_mem(hw, &pd->bp);
        if (status != SELKIW_SUCCESS) {
            return status;
        }
    }
    pd->bp = {};
    if (sd->u.pd.pd_use_cnt == 0) {
        sd->u.pd.pd_entry = nullptr;
        return selkiw_free_virt_mem(hw, &sd->u.pd.pd_entry_virt_mem);
    }
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_prep_remove_sd_bp(selkiw_hmc_info* hmc, uint32_t sd_index) {
    selkiw_hmc_sd_entry* sd = &hmc->sd_table.sd_entry[sd_index];
    if (sd->u.bp.bp_ref_cnt != 0) {
        --sd->u.bp.bp_ref_cnt;
    }
    if (sd->u.bp.bp_ref_cnt != 0) {
        return SELKIW_ERR_NOT_READY;
    }
    --hmc->sd_table.use_cnt;
    sd->valid = false;
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_prep_remove_pd_page(selkiw_hmc_info* hmc, uint32_t sd_index) {
    selkiw_hmc_sd_entry* sd = &hmc->sd_table.sd_entry[sd_index];
    if (sd->u.pd.pd_use_cnt != 0) {
        return SELKIW_ERR_NOT_READY;
    }
    sd->valid = false;
    --hmc->sd_table.use_cnt;
    return SELKIW_SUCCESS;
}

// ---- SD programming ----------------------------------------------------------------------------------
selkiw_status selkiw_cqp_sds_noop(selkiw_sc_dev*, selkiw_update_sds_info*) { return SELKIW_SUCCESS; }

selkiw_status selkiw_sc_fill_update_pe_sds(selkiw_sc_cqp* cqp, const selkiw_update_sds_info* info, uint64_t scratch) {
    if (cqp == nullptr || cqp->dev == nullptr || info == nullptr || info->cnt == 0 ||
        info->cnt > SELKIW_SD_UPDATE_MAX) {
        return SELKIW_ERR_BAD_PTR;
    }
    const uint32_t extra = info->cnt > SELKIW_SD_UPDATE_IN_WQE ? info->cnt - SELKIW_SD_UPDATE_IN_WQE : 0;
    if (extra != 0 && cqp->sdbuf.va == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    void* wqe = selkiw_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr) {
        return SELKIW_ERR_RING_FULL;
    }
    selk_hw* hw = cqp->dev->hw;
    selkiw_put64(hw, wqe, 0, info->entry[0].cmd & 0xFFFFFFFFull);
    selkiw_put64(hw, wqe, 1, info->entry[0].data);
    if (info->cnt > 1) {
        selkiw_put64(hw, wqe, 4, info->entry[1].cmd | SD_UPDATE_MORE);
        selkiw_put64(hw, wqe, 5, info->entry[1].data);
    }
    if (info->cnt > 2) {
        selkiw_put64(hw, wqe, 6, info->entry[2].cmd | SD_UPDATE_MORE);
        selkiw_put64(hw, wqe, 7, info->entry[2].data);
    }
    for (uint32_t i = 0; i < extra; ++i) {
        selkiw_put64(hw, cqp->sdbuf.va, 2 * i, info->entry[SELKIW_SD_UPDATE_IN_WQE + i].cmd);
        selkiw_put64(hw, cqp->sdbuf.va, 2 * i + 1, info->entry[SELKIW_SD_UPDATE_IN_WQE + i].data);
    }
    const uint64_t fn = selkiw_field(info->hmc_fn_id, 5, 0);
    selkiw_put64(hw, wqe, 2, extra != 0 ? cqp->sdbuf.pa | fn : fn);
    selkiw_cqp_write_header(cqp, wqe, selkiw_field(extra, 3, 0) | selkiw_field(SELKIW_OP_UPDATE_PE_SDS, 37, 32));
    selkiw_debug_dump(cqp->dev, 0, "UPDATE_PE_SDS WQE", wqe, SELKIW_WQE_BYTES);
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_sc_update_pe_sds(selkiw_sc_cqp* cqp, const selkiw_update_sds_info* info, uint64_t scratch) {
    const selkiw_status status = selkiw_sc_fill_update_pe_sds(cqp, info, scratch);
    return status != SELKIW_SUCCESS ? status : selkiw_sc_cqp_post_sq(cqp);
}

selkiw_status selkiw_update_pe_sds_polled(selkiw_sc_dev* dev, selkiw_update_sds_info* info) {
    if (dev == nullptr || dev->cqp == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    selkiw_sc_cqp* cqp = dev->cqp;
    selkiw_status status = selkiw_sc_fill_update_pe_sds(cqp, info, 0);
    if (status != SELKIW_SUCCESS) {
        return status;
    }
    uint32_t tail = 0;
    status = selkiw_cqp_read_tail(cqp, &tail);
    return status != SELKIW_SUCCESS ? status : selkiw_cqp_post_and_poll(cqp, true, SELKIW_POLL_SDS, tail);
}

selkiw_status selkiw_update_pe_sds_ccq(selkiw_sc_dev* dev, selkiw_update_sds_info* info) {
    if (dev == nullptr || dev->cqp == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    const selkiw_status status = selkiw_sc_update_pe_sds(dev->cqp, info, 0);
    return status != SELKIW_SUCCESS ? status
                                    : selkiw_sc_poll_for_cqp_op_done(dev->cqp, SELKIW_OP_UPDATE_PE_SDS, nullptr);
}

selkiw_status selkiw_hmc_sd_grp(selkiw_sc_dev* dev, selkiw_hmc_info* hmc, uint32_t first, uint32_t count, bool set) {
    if (dev == nullptr || dev->cqp == nullptr || dev->cqp->process_cqp_sds == nullptr || hmc == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    selkiw_update_sds_info info = {};
    info.hmc_fn_id = hmc->hmc_fn_id;
    for (uint32_t sd_index = first; sd_index < first + count && sd_index < hmc->sd_table.sd_cnt; ++sd_index) {
        const selkiw_hmc_sd_entry& sd = hmc->sd_table.sd_entry[sd_index];
        const uint64_t direct = sd.entry_type == SELKIW_SD_TYPE_DIRECT ? SELKIW_SD_DATA_DIRECT : 0;
        if (set && sd.valid) {
            info.entry[info.cnt++] = {sd_index | SELKIW_SD_CMD_BITS,
                                      sd.u.pd.pd_page.pa | SELKIW_SD_DATA_PROGRAMMED | direct | SELKIW_SD_DATA_VALID};
        } else if (!set && !sd.valid) {
            info.entry[info.cnt++] = {sd_index | SELKIW_SD_CMD_BITS, SELKIW_SD_DATA_PROGRAMMED | direct};
        }
        if (info.cnt == SELKIW_SD_UPDATE_MAX) {
            const selkiw_status status = dev->cqp->process_cqp_sds(dev, &info);
            if (status != SELKIW_SUCCESS) {
                selkiw_debug_print(dev, 0, "selkiw_hmc_sd_grp: sd_programming failed\n");
                return status;
            }
            info.cnt = 0;
        }
    }
    if (info.cnt != 0) {
        const selkiw_status status = dev->cqp->process_cqp_sds(dev, &info);
        if (status != SELKIW_SUCCESS) {
            selkiw_debug_print(dev, 0, "selkiw_hmc_sd_grp: sd_programming failed\n");
            return status;
        }
    }
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_set_sd_entry(selkiw_sc_dev* dev, uint8_t hmc_fn_id, uint64_t address, uint32_t sd_index,
                                  uint32_t type, bool set) {
    if (dev == nullptr || dev->cqp == nullptr || dev->cqp->process_cqp_sds == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    const uint64_t direct = type == SELKIW_SD_TYPE_DIRECT ? SELKIW_SD_DATA_DIRECT : 0;
    selkiw_update_sds_info info = {};
    info.cnt = 1;
    info.hmc_fn_id = hmc_fn_id;
    info.entry[0] = {sd_index | SELKIW_SD_CMD_BITS,
                     set ? address | SELKIW_SD_DATA_PROGRAMMED | direct | SELKIW_SD_DATA_VALID
                         : SELKIW_SD_DATA_PROGRAMMED | direct};
    return dev->cqp->process_cqp_sds(dev, &info);
}

// ---- Objects -----------------------------------------------------------------------------------------------
selkiw_status selkiw_sc_create_hmc_obj(selkiw_sc_dev* dev, selkiw_hmc_create_obj_info* info) {
    if (dev == nullptr || info == nullptr || !_selkiw_hmc_valid(info->hmc_info) ||
        info->rsrc_type >= SELKIW_HMC_OBJ_TYPES) {
        return SELKIW_ERR_BAD_PTR;
    }
    selkiw_hmc_info* hmc = info->hmc_info;
    selkiw_status status =
        _selkiw_check_range(hmc, info->rsrc_type, info->start_idx, info->count, "selkiw_sc_create_hmc_obj");
    if (status != SELKIW_SUCCESS) {
        return status;
    }
    if (!dev->is_pf) {
        // A VF's objects are made by its PF: asked over the channel, placed from index 0.
        return selkiw_vchnl_vf_add_hmc_objs(dev, info->rsrc_type, 0, info->count);
    }
    const selkiw_obj_range range = _selkiw_range_of(hmc->hmc_obj[info->rsrc_type], info->start_idx, info->count);
    if (range.sd_last >= hmc->sd_table.sd_cnt || range.sd_last - range.sd_first + 1 > SELKIW_HMC_SD_INDEXES) {
        return SELKIW_ERR_INVALID_SD_INDEX;
    }
    // The PF backs with pages the objects of its own function and those of its VFs.
    const bool with_pds = (hmc == dev->hmc_info || selkiw_find_vf_hmc_info(dev, hmc->hmc_fn_id) == hmc) &&
                          info->rsrc_type != SELKIW_HMC_TYPE_PBLE;
    selk_hw* hw = dev->hw;
    info->add_sd_cnt = 0;
    uint32_t handled = range.sd_first;  // SDs below it were handled by this call
    for (uint32_t sd_index = range.sd_first; sd_index <= range.sd_last && status == SELKIW_SUCCESS; ++sd_index) {
        selkiw_hmc_sd_entry* sd = &hmc->sd_table.sd_entry[sd_index];
        const bool was_valid = sd->valid;
        status = selkiw_add_sd_table_entry(hw, hmc, sd_index, info->entry_type, SELKIW_HMC_SD_BYTES);
        if (status != SELKIW_SUCCESS) {
            break;
        }
        if (!was_valid) {
            hmc->sd_indexes[info->add_sd_cnt++] = (uint16_t)sd_index;
            sd->valid = true;
        }
        handled = sd_index + 1;
        if (with_pds && sd->entry_type == SELKIW_SD_TYPE_PAGED) {
            const uint32_t from =
                range.pd_first > sd_index * SELKIW_HMC_PD_PER_SD ? range.pd_first : sd_index * SELKIW_HMC_PD_PER_SD;
            const uint32_t end = (sd_index + 1) * SELKIW_HMC_PD_PER_SD - 1;
            const uint32_t to = range.pd_last < end ? range.pd_last : end;
            for (uint32_t pd = from; pd <= to; ++pd) {
                status = selkiw_add_pd_table_entry(hw, hmc, pd, nullptr);
                if (status != SELKIW_SUCCESS) {
                    if (pd > from) {
                        _selkiw_remove_pds(hw, hmc, from, pd - 1, info->is_pf);
                    }
                    handled = sd_index;  // its PDs are back; the SD itself is taken back below
                    break;
                }
            }
        }
    }
    // Program the SDs this call added. A failed programming takes everything back as a failed
    // addition does (a segment left valid here would never be programmed by a later call).
    bool programming_failed = false;
    if (status == SELKIW_SUCCESS) {
        status = _selkiw_check_range(hmc, info->rsrc_type, info->start_idx, info->count, "selkiw_finish_add_sd_reg");
        if (status == SELKIW_SUCCESS && info->add_sd_cnt != 0) {
            status = selkiw_hmc_sd_grp(dev, hmc, hmc->sd_indexes[0], info->add_sd_cnt, true);
            programming_failed = status != SELKIW_SUCCESS;
        }
    }
    if (status != SELKIW_SUCCESS) {
        // Everything this call added goes back, newest first: the PDs of the SDs it handled
        // and the SDs it added (with their memory).
        for (uint32_t sd_index = handled; sd_index-- > range.sd_first;) {
            const selkiw_hmc_sd_entry* sd = &hmc->sd_table.sd_entry[sd_index];
            if (with_pds && sd->entry_type == SELKIW_SD_TYPE_PAGED) {
                const uint32_t from =
                    range.pd_first > sd_index * SELKIW_HMC_PD_PER_SD ? range.pd_first : sd_index * SELKIW_HMC_PD_PER_SD;
                const uint32_t end = (sd_index + 1) * SELKIW_HMC_PD_PER_SD - 1;
                _selkiw_remove_pds(hw, hmc, from, range.pd_last < end ? range.pd_last : end, info->is_pf);
            }
        }
        for (uint32_t i = info->add_sd_cnt; i-- > 0;) {
            _selkiw_release_new_sd(hw, hmc, hmc->sd_indexes[i]);
        }
        if (programming_failed) {
            // Those the engine took before the failure leave it again.
            selkiw_hmc_sd_grp(dev, hmc, hmc->sd_indexes[0], info->add_sd_cnt, false);
        }
        for (uint32_t sd_index = range.sd_first; sd_index <= range.sd_last; ++sd_index) {
            selkiw_hmc_sd_entry* sd = &hmc->sd_table.sd_entry[sd_index];
            if (sd->entry_type == SELKIW_SD_TYPE_DIRECT && !_selkiw_listed(hmc, info->add_sd_cnt, sd_index) &&
                sd_index < handled && sd->u.bp.bp_ref_cnt > 1) {
                --sd->u.bp.bp_ref_cnt;  // a direct SD that was there already: this call's reference
            }
        }
        info->add_sd_cnt = 0;
        return status;
    }
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_sc_del_hmc_obj(selkiw_sc_dev* dev, selkiw_hmc_del_obj_info* info) {
    if (dev == nullptr || info == nullptr || !_selkiw_hmc_valid(info->hmc_info) ||
        info->rsrc_type >= SELKIW_HMC_OBJ_TYPES) {
        return SELKIW_ERR_BAD_PTR;
    }
    selkiw_hmc_info* hmc = info->hmc_info;
    const selkiw_hmc_obj_info& obj = hmc->hmc_obj[info->rsrc_type];
    if (info->start_idx >= obj.cnt) {
        selkiw_debug_print(dev, 0, "%s: error start_idx[%04d]  >= [type %04d].cnt[%04d]\n", "selkiw_sc_del_hmc_obj",
                           (int)info->start_idx, (int)info->rsrc_type, (int)obj.cnt);
        return SELKIW_ERR_INVALID_HMC_OBJ_INDEX;
    }
    if ((uint64_t)info->start_idx + info->count > obj.cnt) {
        selkiw_debug_print(dev, 0, "%s: error start_idx[%04d] + count %04d  >= [type %04d].cnt[%04d]\n",
                           "selkiw_sc_del_hmc_obj", (int)info->start_idx, (int)info->count, (int)info->rsrc_type,
                           (int)obj.cnt);
        return SELKIW_ERR_INVALID_HMC_OBJ_COUNT;
    }
    if (!dev->is_pf) {
        // The PF deletes a VF's objects; the VF's own PBLE pages go here as well.
        const selkiw_status sent = selkiw_vchnl_vf_del_hmc_obj(dev, info->rsrc_type, 0, info->count);
        if (info->rsrc_type != SELKIW_HMC_TYPE_PBLE || sent != SELKIW_SUCCESS) {
            return sent;
        }
    }
    selk_hw* hw = dev->hw;
    const selkiw_obj_range range = _selkiw_range_of(obj, info->start_idx, info->count);
    if (range.sd_last >= hmc->sd_table.sd_cnt) {
        selkiw_debug_print(dev, 0, "%s: error invalid sd_idx\n", "selkiw_sc_del_hmc_obj");
        return SELKIW_ERR_INVALID_SD_INDEX;
    }
    for (uint32_t pd_index = range.pd_first; pd_index <= range.pd_last; ++pd_index) {
        const selkiw_hmc_sd_entry& sd = hmc->sd_table.sd_entry[pd_index / SELKIW_HMC_PD_PER_SD];
        if (sd.entry_type != SELKIW_SD_TYPE_PAGED || sd.u.pd.pd_entry == nullptr ||
            !sd.u.pd.pd_entry[pd_index % SELKIW_HMC_PD_PER_SD].valid) {
            continue;
        }
        const selkiw_status status = selkiw_remove_pd_bp(hw, hmc, pd_index, info->is_pf);
        if (status != SELKIW_SUCCESS) {
            selkiw_debug_print(dev, 0, "%s: error\n", "selkiw_sc_del_hmc_obj");
            return status;
        }
    }
    info->del_sd_cnt = 0;
    for (uint32_t sd_index = range.sd_first; sd_index <= range.sd_last; ++sd_index) {
        const selkiw_hmc_sd_entry& sd = hmc->sd_table.sd_entry[sd_index];
        if (!sd.valid) {
            continue;
        }
        const selkiw_status status = sd.entry_type == SELKIW_SD_TYPE_PAGED ? selkiw_prep_remove_pd_page(hmc, sd_index)
                                                                           : selkiw_prep_remove_sd_bp(hmc, sd_index);
        if (status == SELKIW_SUCCESS) {
            hmc->sd_indexes[info->del_sd_cnt++] = (uint16_t)sd_index;
        }
    }
    // Clear the listed SDs in the engine, then free their memory.
    selkiw_status result = SELKIW_SUCCESS;
    if (info->del_sd_cnt != 0) {
        result = selkiw_hmc_sd_grp(dev, hmc, hmc->sd_indexes[0], info->del_sd_cnt, false);
        if (result != SELKIW_SUCCESS) {
            selkiw_debug_print(dev, 0, "%s: error cqp sd sd_grp\n", "selkiw_finish_del_sd_reg");
        }
    }
    for (uint32_t i = 0; i < info->del_sd_cnt; ++i) {
        selkiw_hmc_sd_entry* sd = &hmc->sd_table.sd_entry[hmc->sd_indexes[i]];
        const selkiw_status freed = _selkiw_free_sd_memory(hw, sd);
        sd->entry_type = 0;
        if (freed != SELKIW_SUCCESS) {
            selkiw_debug_print(dev, 0, "%s: error cqp sd mem\n", "selkiw_finish_del_sd_reg");
            result = freed;
        }
    }
    return result;
}
