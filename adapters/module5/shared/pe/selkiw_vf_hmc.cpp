// A VF's host memory cache as its PF lays it out (selkiw_vf_hmc.h).
#include "shared/pe/selkiw_vf_hmc.h"

#include "shared/pe/selkiw_cqp.h"
#include "shared/pe/selkiw_hmc.h"
#include "shared/pe/selkiw_osdep.h"
#include "shared/pe/selkiw_vchnl.h"

namespace {
// Aligning the block to the size of one buffer also aligns the commit buffer, which starts exactly
// one buffer size into it.
constexpr uint32_t FPM_BUF_ALIGN = SELKIW_FPM_BUF_BYTES;
}  // namespace

// Works on host memory and PD invalidation only: it does not clear the segment descriptor in the
// engine and does not touch the table's `use_cnt`. Callers see to both.
void selkiw_free_sd_pages(selk_hw* hw, selkiw_hmc_sd_entry* sd, uint32_t sd_index, bool free_supplied, bool invalidate,
                          uint8_t hmc_fn_id) {
    if (sd->entry_type == SELKIW_SD_TYPE_PAGED) {
        for (uint32_t j = 0; j < SELKIW_HMC_PD_PER_SD && sd->u.pd.pd_entry != nullptr; ++j) {
            selkiw_hmc_pd_entry* pd = &sd->u.pd.pd_entry[j];
            if (!pd->valid) {
                continue;
            }
            if (invalidate) {
                // PDs are numbered across the whole function, so entry j of segment 2 is 2 x
                // SELKIW_HMC_PD_PER_SD + j. The last argument is true for function ids below the
                // first VF id.
                selkiw_invalidate_pd(hw, hmc_fn_id, sd_index * SELKIW_HMC_PD_PER_SD + j,
                                     hmc_fn_id < SELKIW_HMC_FIRST_VF_FN_ID);
            }
            // `rsrc_pg` marks a page somebody else supplied; without `free_supplied` its entry is
            // dropped but the page stays with its owner.
            if (free_supplied || !pd->rsrc_pg) {
                selkiw_free_dma_mem(hw, &pd->bp);
            }
            pd->valid = false;
        }
        // The PD array goes after the loop because it holds the records of the pages freed there.
        if (sd->u.pd.pd_entry_virt_mem.va != nullptr) {
            selkiw_free_virt_mem(hw, &sd->u.pd.pd_entry_virt_mem);
        }
        sd->u.pd.pd_entry = nullptr;
        sd->u.pd.pd_use_cnt = 0;
        if (sd->u.pd.pd_page.va != nullptr) {
            selkiw_free_dma_mem(hw, &sd->u.pd.pd_page);
        }
    } else if (sd->entry_type == SELKIW_SD_TYPE_DIRECT && sd->u.bp.bp.va != nullptr) {
        // A direct page recorded by physical address alone has a null `va` and is skipped. That is
        // how the PF records a VF's page, so the PF does not free it.
        selkiw_free_dma_mem(hw, &sd->u.bp.bp);
    }
    sd->entry_type = 0;
    sd->valid = false;
}

uint8_t selkiw_vf_wait_mode(const selkiw_sc_dev* dev) {
    return dev->ccq != nullptr ? SELKIW_WAIT_CCQ : SELKIW_WAIT_POLL_REGISTERS;
}

selkiw_status selkiw_vf_fpm_buf_alloc(selkiw_sc_dev* dev, selkiw_dma_mem* buf, uint32_t slot) {
    if (dev == nullptr || buf == nullptr || slot >= SELKIW_MAX_VFS) {
        return SELKIW_ERR_BAD_PTR;
    }
    const selkiw_status status = selkiw_allocate_dma_mem(dev->hw, buf, SELKIW_VF_FPM_BUF_BYTES, FPM_BUF_ALIGN);
    // The record is emptied on failure, because `selkiw_vf_fpm_buf_get` takes a non-null `va` to
    // mean that the slot has its block.
    if (status != SELKIW_SUCCESS) {
        *buf = {};
        return status;
    }
    selkiw_clear(dev->hw, buf->va, SELKIW_VF_FPM_BUF_BYTES);
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_vf_fpm_buf_get(selkiw_sc_dev* dev, selkiw_vfdev* vf) {
    if (dev == nullptr || vf == nullptr || vf->vf_idx >= SELKIW_MAX_VFS) {
        return SELKIW_ERR_BAD_PTR;
    }
    selkiw_dma_mem* entry = &dev->vf_fpm_buf[vf->vf_idx];
    if (entry->va == nullptr) {
        const selkiw_status status = selkiw_vf_fpm_buf_alloc(dev, entry, vf->vf_idx);
        if (status != SELKIW_SUCCESS) {
            return status;
        }
    }
    // The VF record gets a copy of the descriptor, not a second block. The device's entry remains
    // the owner, and the release frees through it.
    vf->fpm_buf = *entry;
    return SELKIW_SUCCESS;
}

selkiw_fpm_buf selkiw_vf_commit_buf(const selkiw_dma_mem* buf) {
    // The second half of the block: with 128-byte buffers, both the physical and the virtual
    // address move on by 128.
    return {buf->pa + SELKIW_FPM_BUF_BYTES, static_cast<uint8_t*>(buf->va) + SELKIW_FPM_BUF_BYTES};
}

selkiw_status selkiw_vf_query_fpm(selkiw_sc_dev* dev, const selkiw_dma_mem* buf, uint8_t hmc_fn_id) {
    if (dev == nullptr || dev->cqp == nullptr || dev->cqp_misc_ops == nullptr || buf == nullptr || buf->va == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    const selkiw_fpm_buf query = {buf->pa, buf->va};
    return dev->cqp_misc_ops->query_fpm_values(dev->cqp, 0, hmc_fn_id, &query, true, selkiw_vf_wait_mode(dev));
}

// Needs the VF's record to be findable by its function id and its `max_cnt` values to be filled in
// already, since they are what is committed.
selkiw_status selkiw_vf_commit_fpm(selkiw_sc_dev* dev, const selkiw_dma_mem* buf, uint8_t hmc_fn_id) {
    selkiw_hmc_info* hmc = selkiw_find_vf_hmc_info(dev, hmc_fn_id);
    if (hmc == nullptr || hmc->hmc_obj == nullptr || dev->cqp == nullptr || dev->cqp_misc_ops == nullptr ||
        buf == nullptr || buf->va == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    const selkiw_fpm_buf commit = selkiw_vf_commit_buf(buf);
    for (uint32_t i = 0; i < SELKIW_HMC_OBJ_TYPES; ++i) {
        // One value per object type, placed at the type's own index; the fixed type is written as
        // 0 instead of its maximum.
        selkiw_put64(dev->hw, commit.va, i, i == SELKIW_HMC_TYPE_FIXED ? 0 : hmc->hmc_obj[i].max_cnt);
    }
    return dev->cqp_misc_ops->commit_fpm_values(dev->cqp, 0, hmc_fn_id, &commit, true, selkiw_vf_wait_mode(dev));
}

void selkiw_vf_hmc_release(selkiw_sc_dev* dev, selkiw_vfdev* vf) {
    if (dev == nullptr || vf == nullptr) {
        return;
    }
    selkiw_hmc_info* hmc = &vf->hmc_info;
    for (uint32_t s = 0; hmc->sd_table.sd_entry != nullptr && s < hmc->sd_table.sd_cnt; ++s) {
        selkiw_hmc_sd_entry* sd = &hmc->sd_table.sd_entry[s];
        if (sd->entry_type == 0) {
            continue;
        }
        if (sd->valid && dev->cqp != nullptr && dev->cqp->process_cqp_sds != nullptr) {
            // The engine lets go of the segment before its memory is freed below. With no CQP, or
            // no way to process SDs on it, this step is skipped and the host memory is still
            // released.
            const selkiw_status status = selkiw_set_sd_entry(dev, hmc->hmc_fn_id, 0, s, sd->entry_type, false);
            if (status != SELKIW_SUCCESS) {
                selkiw_debug_print(dev, 0, "VF%u SD %u not cleared 0x%x\n", (unsigned)vf->vf_id, (unsigned)s,
                                   (unsigned)status);
            }
        }
        // Pages the VF supplied are left alone, and the PDs need no separate invalidation in this
        // path.
        selkiw_free_sd_pages(dev->hw, sd, s, false, false, 0);
    }
    // Set to 0 outright rather than counted down, as the whole table goes next.
    hmc->sd_table.use_cnt = 0;
    if (hmc->sd_table.addr.va != nullptr) {
        selkiw_free_virt_mem(dev->hw, &hmc->sd_table.addr);
    }
    hmc->sd_table.sd_entry = nullptr;
    if (vf->vf_idx < SELKIW_MAX_VFS && dev->vf_fpm_buf[vf->vf_idx].va != nullptr) {
        // Freed through the device's entry; the VF record's copy names the same block and is only
        // emptied, so the block is freed once.
        selkiw_free_dma_mem(dev->hw, &dev->vf_fpm_buf[vf->vf_idx]);
    }
    vf->fpm_buf = {};
    vf->hmc_initialized = false;
}
