// The page-buffer-list entry pool of a PF: the layout of the PBLE object range in 4 KB and
// 256-byte chunks, the allocator that backs chunks with host memory on demand, and the release
// of that memory.
#pragma once

#include <cstdint>

#include "shared/pe/selkiw_type.h"

selkiw_status selkiw_sc_pf_hmc_init_pble(selkiw_sc_dev* dev);
selkiw_status selkiw_sc_pf_hmc_alloc_pble(selkiw_sc_dev* dev, uint32_t type, uint32_t* index);
selkiw_status selkiw_pf_hmc_add_bp_for_pble(selkiw_sc_dev* dev, uint8_t hmc_fn_id, uint32_t type);
// Enters the next `n` chunks of a type as backed from `start` on (kernel-side address).
void selkiw_pble_fill_chunks(selkiw_pble_chunk_type* t, uint64_t start, uint32_t n);
selkiw_status selkiw_sc_pfvf_hmc_free_pble(selkiw_sc_dev* dev, uint32_t type, uint32_t index);
selkiw_status selkiw_sc_pf_hmc_del_pble_objects(selkiw_sc_dev* dev, uint8_t hmc_fn_id);
selkiw_status selkiw_sc_pf_hmc_pble_get_va(selkiw_sc_dev* dev, uint32_t type, uint32_t index, uint64_t* va);
selkiw_status selkiw_sc_pf_hmc_pble_get_first_fpm_idx(selkiw_sc_dev* dev, uint32_t type, uint32_t index,
                                                      uint32_t* fpm_idx);
