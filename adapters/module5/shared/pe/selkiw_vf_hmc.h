// A VF's host memory cache as its PF lays it out: the VF's FPM buffers (one DMA block per VF
// slot, the query buffer first and the commit buffer after it), the query and the commit of the
// VF's HMC function on the PF's CQP, and the release of everything the PF made for a VF (its
// segment descriptors cleared in the engine, their pages, its SD table and its FPM buffers).
#pragma once

#include <cstdint>

#include "shared/pe/selkiw_type.h"

struct selkiw_vfdev;

// The two 128-byte FPM buffers of a VF in one block.
constexpr uint32_t SELKIW_VF_FPM_BUF_BYTES = 2 * SELKIW_FPM_BUF_BYTES;

// The VF slot's FPM buffer block, allocated and cleared.
selkiw_status selkiw_vf_fpm_buf_alloc(selkiw_sc_dev* dev, selkiw_dma_mem* buf, uint32_t slot);
// The VF record's FPM buffers: the device's entry of its slot, obtained when still empty.
selkiw_status selkiw_vf_fpm_buf_get(selkiw_sc_dev* dev, selkiw_vfdev* vf);
// The commit buffer of a VF's block (kernel-side address and physical address).
selkiw_fpm_buf selkiw_vf_commit_buf(const selkiw_dma_mem* buf);
// QUERY_FPM for the VF's HMC function into the block's query buffer.
selkiw_status selkiw_vf_query_fpm(selkiw_sc_dev* dev, const selkiw_dma_mem* buf, uint8_t hmc_fn_id);
// COMMIT_FPM_VALUES for the VF's HMC function with the maxima its query gave (so that any count
// the VF is later given fits where the engine placed the types).
selkiw_status selkiw_vf_commit_fpm(selkiw_sc_dev* dev, const selkiw_dma_mem* buf, uint8_t hmc_fn_id);
// How a command the PF sends for a VF is awaited: on the CCQ when there is one, else on the
// CQP registers.
uint8_t selkiw_vf_wait_mode(const selkiw_sc_dev* dev);
// Clears every segment descriptor the PF programmed for the VF, frees their pages, the VF's SD
// table and its FPM buffers.
void selkiw_vf_hmc_release(selkiw_sc_dev* dev, selkiw_vfdev* vf);

// What one segment holds goes: the pages of its valid PDs (those a caller supplied only with
// `free_supplied`), its PD array and PD page (paged), its 2 MB page (direct), each when held.
// With `invalidate`, each valid PD is first invalidated for `hmc_fn_id`. The SD is left absent.
void selkiw_free_sd_pages(selk_hw* hw, selkiw_hmc_sd_entry* sd, uint32_t sd_index, bool free_supplied, bool invalidate,
                          uint8_t hmc_fn_id);
