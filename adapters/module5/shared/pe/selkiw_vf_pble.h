// The page-buffer-list entries of a VF: the VF's own pool (its chunks backed by pages the VF
// supplies, handed out from where the last one was taken), and the PF's side of those pages
// (the VF's backing pages entered in the VF function's segment and page descriptors, and taken
// out again).
#pragma once

#include <cstdint>

#include "shared/pe/selkiw_type.h"

// The next chunk of the type not in use, from where the last one was taken (wrapping): its
// PBLE index, kernel-side address and chunk index.
selkiw_status selkiw_vf_hmc_alloc_pble(selkiw_sc_dev* dev, uint32_t type, uint32_t* fpm_idx, uint64_t* va,
                                       uint32_t* index);
// Backs the next chunks of the type with the caller's page: a 2 MB page as a segment
// (entry type 2) or a 4 KB page as a page descriptor (entry type 1). `pd_sd_idx` receives the
// segment or page-descriptor index the PF must be told.
selkiw_status selkiw_vf_hmc_add_bp(selkiw_sc_dev* dev, const selkiw_dma_mem* page, uint32_t entry_type,
                                   uint32_t chunk_type, uint32_t* pd_sd_idx);
// Frees every page the VF's PBLE range holds, clears its segments and the chunks they backed.
void selkiw_vf_free_pbl_chunk_bp(selkiw_sc_dev* dev);

// On the PF: enters a VF's backing page (its physical address) as page descriptor `index`
// (entry type 1, the segment's PD page made and programmed when the segment is new) or as
// segment `index` (entry type 2, programmed).
selkiw_status selkiw_pf_configure_vf_bp_for_pbles(selkiw_sc_dev* dev, uint8_t hmc_fn_id, uint32_t entry_type,
                                                  uint32_t index, uint64_t pa);
// On the PF: takes every VF page out of the VF function's PBLE range and clears its segments.
selkiw_status selkiw_pf_unconfigure_vf_pble_bp(selkiw_sc_dev* dev, uint8_t hmc_fn_id);
