// The protocol engine's host memory cache: the FPM query and commit buffers and their parsing,
// the sizing of the object counts, the HMC commands (QUERY_FPM, COMMIT_FPM_VALUES,
// MANAGE_HMC_PM_FUNC_TABLE, SHMC_PAGES_ALLOCATED, the function configuration), and the backing
// store: segment and page descriptors, their programming through UPDATE_PE_SDS and the
// creation and deletion of the memory behind a range of objects.
#pragma once

#include <cstdint>

#include "shared/pe/selkiw_type.h"

// The PBLE object count of the device's HMC information (0 without one).
uint32_t selkiw_pble_object_count(const selkiw_sc_dev* dev);

// ---- FPM -------------------------------------------------------------------------------------------
selkiw_status selkiw_sc_parse_fpm_query_buf(const uint64_t* buf, selkiw_hmc_info* info, selkiw_hmc_fpm_misc* misc);
selkiw_status selkiw_sc_parse_fpm_commit_buf(const uint64_t* buf, selkiw_hmc_obj_info* obj);
selkiw_status selkiw_sc_init_iw_hmc(selkiw_sc_dev* dev, uint8_t hmc_fn_id);
selkiw_status selkiw_sc_configure_iw_fpm(selkiw_sc_dev* dev, uint8_t hmc_fn_id);
selkiw_status selkiw_config_fpm_values(selkiw_sc_dev* dev, uint32_t requested);

selkiw_status selkiw_sc_query_fpm_values(selkiw_sc_cqp* cqp, uint64_t scratch, uint8_t hmc_fn_id,
                                         const selkiw_fpm_buf* buf, bool post_sq, uint8_t wait_mode);
selkiw_status selkiw_sc_commit_fpm_values(selkiw_sc_cqp* cqp, uint64_t scratch, uint8_t hmc_fn_id,
                                          const selkiw_fpm_buf* buf, bool post_sq, uint8_t wait_mode);
selkiw_status selkiw_sc_manage_hmc_pm_func_table(selkiw_sc_cqp* cqp, uint64_t scratch, uint8_t vf_index, bool free,
                                                 bool post_sq);
selkiw_status selkiw_sc_static_hmc_pages_allocated(selkiw_sc_cqp* cqp, uint64_t scratch, uint8_t hmc_fn_id,
                                                   bool post_sq, bool poll);
selkiw_status selkiw_sc_set_hmc_fn_config(selkiw_sc_cqp* cqp, uint64_t scratch, uint8_t value3, uint8_t value6,
                                          bool post_sq, bool poll);

// ---- Backing store -----------------------------------------------------------------------------------
selkiw_status selkiw_sc_create_hmc_obj(selkiw_sc_dev* dev, selkiw_hmc_create_obj_info* info);
selkiw_status selkiw_sc_del_hmc_obj(selkiw_sc_dev* dev, selkiw_hmc_del_obj_info* info);
selkiw_status selkiw_add_sd_table_entry(selk_hw* hw, selkiw_hmc_info* hmc, uint32_t sd_index, uint32_t type,
                                        uint64_t direct_size);
selkiw_status selkiw_add_pd_table_entry(selk_hw* hw, selkiw_hmc_info* hmc, uint32_t pd_index,
                                        const selkiw_dma_mem* page);
selkiw_status selkiw_remove_pd_bp(selk_hw* hw, selkiw_hmc_info* hmc, uint32_t pd_index, bool is_pf);
selkiw_status selkiw_prep_remove_sd_bp(selkiw_hmc_info* hmc, uint32_t sd_index);
selkiw_status selkiw_prep_remove_pd_page(selkiw_hmc_info* hmc, uint32_t sd_index);
selkiw_status selkiw_hmc_sd_grp(selkiw_sc_dev* dev, selkiw_hmc_info* hmc, uint32_t first, uint32_t count, bool set);
selkiw_status selkiw_set_sd_entry(selkiw_sc_dev* dev, uint8_t hmc_fn_id, uint64_t address, uint32_t sd_index,
                                  uint32_t type, bool set);
// Writes the PD invalidate register for a PD of the function.
void selkiw_invalidate_pd(selk_hw* hw, uint8_t hmc_fn_id, uint32_t pd_index, bool is_pf);

// The CQP's ways of carrying out SD updates: polled (a posted UPDATE_PE_SDS awaited on the
// registers), awaited on the CCQ while the CCQ exists, and an empty hook that programs nothing.
selkiw_status selkiw_update_pe_sds_polled(selkiw_sc_dev* dev, selkiw_update_sds_info* info);
selkiw_status selkiw_update_pe_sds_ccq(selkiw_sc_dev* dev, selkiw_update_sds_info* info);
selkiw_status selkiw_cqp_sds_noop(selkiw_sc_dev* dev, selkiw_update_sds_info* info);
selkiw_status selkiw_sc_fill_update_pe_sds(selkiw_sc_cqp* cqp, const selkiw_update_sds_info* info, uint64_t scratch);
selkiw_status selkiw_sc_update_pe_sds(selkiw_sc_cqp* cqp, const selkiw_update_sds_info* info, uint64_t scratch);
