// The protocol engine's device record and statistics (selkiw_device.h).
#include "shared/pe/selkiw_device.h"

#include "shared/pe/selkiw_ccq.h"
#include "shared/pe/selkiw_cqp.h"
#include "shared/pe/selkiw_event_queues.h"
#include "shared/pe/selkiw_hmc.h"
#include "shared/pe/selkiw_osdep.h"
#include "shared/pe/selkiw_pble.h"
#include "shared/pe/selkiw_user_queues.h"
#include "shared/pe/selkiw_vchnl.h"
#include "shared/selk_osdep.h"

namespace {

constexpr uint32_t DOORBELL_FIELD_SHIFT = 4;
constexpr uint32_t DOORBELL_FIELD_MASK = 0x3;

constexpr uint32_t kStats32Delta[SELKIW_STATS32] = {0, 0x100, 0x2800, 0xC00, 0xD00, 0x2900, 0x3000, 0x2C00, 0x2D00};
constexpr uint32_t kStats64Delta[SELKIW_STATS64] = {
    0,      0x200,  0x600, 0xA00,  0x1800, 0x1A00, 0x1C00, 0x2000, 0xC00,  0xE00,  0x1200, 0x1600, 0x2200,
    0x2400, 0x2600, 0,     0x2E00, 0x3200, 0x3C00, 0x3E00, 0x3A00, 0x4200, 0x4400, 0x4000, 0x4600, 0x4800};

// One counter's raw reading from the engine's registers.
uint32_t _selkiw_raw32(selkiw_dev_pestat* s, uint32_t i) { return selk_rd32(s->hw, s->reg32[i] & ~3u); }
uint64_t _selkiw_raw64(selkiw_dev_pestat* s, uint32_t j) {
    if (j == SELKIW_STATS64_NO_REGISTER) {
        return 0;
    }
    const uint32_t reg = s->reg64[j] & ~7u;
    return (uint64_t)selk_rd32(s->hw, reg + 4) << 32 | selk_rd32(s->hw, reg);
}

void _selkiw_stats_read_32(selkiw_dev_pestat* s, uint32_t i, uint32_t* value) {
    if (s == nullptr || s->hw == nullptr || i >= SELKIW_STATS32) {
        return;
    }
    const uint32_t raw = _selkiw_raw32(s, i);
    s->acc32[i] += raw < s->last32[i] ? raw : raw - s->last32[i];
    s->last32[i] = raw;
    if (value != nullptr) {
        *value = s->acc32[i];
    }
}

void _selkiw_stats_read_64(selkiw_dev_pestat* s, uint32_t j, uint64_t* value) {
    if (s == nullptr || s->hw == nullptr || j >= SELKIW_STATS64) {
        return;
    }
    const uint64_t raw = _selkiw_raw64(s, j);
    s->acc64[j] += raw < s->last64[j] ? raw : raw - s->last64[j];
    s->last64[j] = raw;
    if (value != nullptr) {
        *value = s->acc64[j];
    }
}

void _selkiw_stats_read_all(selkiw_dev_pestat* s, selkiw_stats_record* record) {
    if (s == nullptr || record == nullptr) {
        return;
    }
    *record = {};
    for (uint32_t i = 0; i < SELKIW_STATS32; ++i) {
        _selkiw_stats_read_32(s, i, &record->counter32[i]);
    }
    for (uint32_t j = 0; j < SELKIW_STATS64; ++j) {
        _selkiw_stats_read_64(s, j, &record->counter64[j]);
    }
}

void _selkiw_stats_refresh_all(selkiw_dev_pestat* s) {
    selkiw_stats_record scratch = {};
    _selkiw_stats_read_all(s, &scratch);
}

void _selkiw_stats_init(selkiw_dev_pestat* s, uint8_t fn_id, selk_hw* hw, bool is_pf) {
    if (s == nullptr) {
        return;
    }
    s->hw = hw;
    const uint32_t base32 = selkiw_reg_of(SELKIW_REG_STATS32_BASE, is_pf) + 4u * fn_id;
    const uint32_t base64 = selkiw_reg_of(SELKIW_REG_STATS64_BASE, is_pf) + 8u * fn_id;
    for (uint32_t i = 0; i < SELKIW_STATS32; ++i) {
        s->reg32[i] = base32 + kStats32Delta[i];
        s->acc32[i] = 0;
    }
    for (uint32_t j = 0; j < SELKIW_STATS64; ++j) {
        s->reg64[j] = j == SELKIW_STATS64_NO_REGISTER ? 0 : base64 + kStats64Delta[j];
        s->acc64[j] = 0;
    }
    if (hw == nullptr) {
        return;
    }
    // The first reading is where counting starts.
    for (uint32_t i = 0; i < SELKIW_STATS32; ++i) {
        s->last32[i] = _selkiw_raw32(s, i);
    }
    for (uint32_t j = 0; j < SELKIW_STATS64; ++j) {
        s->last64[j] = _selkiw_raw64(s, j);
    }
}

// Read-modify-write of one register: value & keep | set.
void _selkiw_rmw(selk_hw* hw, uint32_t reg, uint32_t keep, uint32_t set) {
    selk_wr32(hw, reg, (selk_rd32(hw, reg) & keep) | set);
}

}  // namespace

selkiw_status selkiw_device_init_pestat(selkiw_dev_pestat* stats) {
    if (stats == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    stats->signature = SELKIW_TAG_DEVICE;
    stats->ops = {_selkiw_stats_init, _selkiw_stats_read_32, _selkiw_stats_read_64, _selkiw_stats_read_all,
                  _selkiw_stats_refresh_all};
    return SELKIW_SUCCESS;
}

namespace {

// The channel's receive handler; a VF asks its PF for the channel version and its HMC function.
void _selkiw_vchnl_init(selkiw_sc_dev* dev) {
    for (selkiw_vfdev*& slot : dev->vf_dev) {
        slot = nullptr;
    }
    dev->vchnl_vf_msg.pending = nullptr;
    if (dev->is_pf) {
        dev->vchnl_recv = selkiw_vchnl_recv_pf;
        return;
    }
    dev->vchnl_recv = selkiw_vchnl_recv_vf;
    uint32_t version = 0;
    selkiw_status rc = selkiw_vchnl_vf_get_ver(dev, &version);
    selkiw_debug_print(dev, 0, "%s: Get Channel version rc = 0x%0x, version is %u\n", "selkiw_device_init",
                       (unsigned)rc, (unsigned)version);
    if (rc != SELKIW_SUCCESS) {
        return;
    }
    uint16_t fcn = 0;
    rc = selkiw_vchnl_vf_get_hmc_fcn(dev, &fcn);
    selkiw_debug_print(dev, 0, "%s Get HMC function rc = 0x%0x, hmc fcn is %u\n", "selkiw_device_init", (unsigned)rc,
                       (unsigned)fcn);
    if (rc == SELKIW_SUCCESS) {
        dev->hmc_fn_id = (uint8_t)fcn;
    }
}

}  // namespace

selkiw_status selkiw_device_init(selkiw_sc_dev* dev, const selkiw_device_init_info* info) {
    if (dev == nullptr || info == nullptr || info->hw == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    selk_init_lock(&dev->cqp_lock);
    dev->backlog_head = nullptr;
    dev->backlog_tail = nullptr;
    dev->signature = SELKIW_TAG_DEVICE;
    dev->cq_uk_init = selkiw_cq_uk_init;
    dev->qp_uk_init = selkiw_qp_uk_init;
    const selkiw_status status = selkiw_device_init_pestat(&dev->hw_stats);
    if (status != SELKIW_SUCCESS) {
        selkiw_debug_print(dev, 0, "%s: selkiw_device_init_pestat failed\n", "selkiw_device_init");
        return status;
    }
    dev->hmc_fn_id = info->hmc_fn_id;
    dev->tx_handle = info->tx_handle;
    dev->ctx_handle = info->ctx_handle;
    dev->is_pf = info->is_pf;
    dev->fpm_query_buf_pa = info->fpm_query_buf_pa;
    dev->fpm_commit_buf_pa = info->fpm_commit_buf_pa;
    dev->fpm_query_buf = info->fpm_query_buf;
    dev->fpm_commit_buf = info->fpm_commit_buf;
    dev->hw = info->hw;
    dev->hw->reg_base = info->reg_base;
    if (dev->is_pf) {
        dev->hw_stats.ops.init(&dev->hw_stats, dev->hmc_fn_id, dev->hw, true);
        selk_init_lock(&dev->hw_stats.lock);
        const uint32_t csr = selk_rd32(dev->hw, SELKIW_REG_PE_DOORBELL_CSR);
        const uint32_t field = (csr >> DOORBELL_FIELD_SHIFT) & DOORBELL_FIELD_MASK;
        if (field != 1 && field != 2) {
            selkiw_debug_print(dev, 0, "%s: PE doorbell is not enabled in CSR val 0x%x\n", "selkiw_device_init", csr);
            return SELKIW_ERR_DOORBELL_DISABLED;
        }
        dev->db_addr = info->reg_base != nullptr ? info->reg_base + SELKIW_DB_OFFSET_PF : nullptr;
    } else {
        dev->db_addr = info->reg_base != nullptr ? info->reg_base + SELKIW_DB_OFFSET_VF : nullptr;
    }
    dev->cqp_ops = &selkiw_cqp_ops_table;
    dev->ccq_ops = &selkiw_ccq_ops_table;
    dev->ceq_ops = &selkiw_ceq_ops_table;
    dev->aeq_ops = &selkiw_aeq_ops_table;
    dev->cqp_misc_ops = &selkiw_cqp_misc_ops_table;
    dev->hmc_ops = &selkiw_hmc_ops_table;
    dev->vchnl_send = info->vchnl_send;
    _selkiw_vchnl_init(dev);
    return SELKIW_SUCCESS;
}

void selkiw_set_pe_register_defaults(selkiw_sc_dev* dev) {
    if (dev == nullptr || dev->hw == nullptr) {
        return;
    }
    selk_hw* hw = dev->hw;
    const uint32_t r4640 = selk_rd32(hw, 0x1E4640);
    const uint32_t r2400 = selk_rd32(hw, 0x1E2400);
    selk_wr32(hw, 0x1E4640, r4640 | 0x8);
    selk_wr32(hw, 0x1E2400, (r2400 & ~0xFF4u) | 0xA);
    _selkiw_rmw(hw, 0x1E4580, 0xFFFFFFFF, 0xFFFF);
    _selkiw_rmw(hw, 0x1E4600, 0xFFFF0000, 0x7FFF);
    for (const uint32_t reg : {0xAC580u, 0xAC480u, 0xAC830u}) {
        _selkiw_rmw(hw, reg, 0xFFF00000, 0x800);
    }
    for (const uint32_t reg : {0xAC6A0u, 0xAC5A0u, 0xAC834u}) {
        _selkiw_rmw(hw, reg, 0xFFF00000, 0x200);
    }
    _selkiw_rmw(hw, 0x1C0980, 0xFFFFFFFF, 0xFF);
}

const selkiw_cqp_misc_ops selkiw_cqp_misc_ops_table = {
    selkiw_sc_manage_hmc_pm_func_table,   selkiw_sc_set_hmc_fn_config,
    selkiw_sc_commit_fpm_values,          selkiw_sc_query_fpm_values,
    selkiw_sc_static_hmc_pages_allocated, selkiw_sc_commit_fpm_values_done,
    selkiw_sc_query_fpm_values_done,      selkiw_sc_manage_hmc_pm_func_table_done,
};

const selkiw_hmc_ops selkiw_hmc_ops_table = {
    selkiw_sc_init_iw_hmc,        selkiw_sc_parse_fpm_query_buf,
    selkiw_sc_configure_iw_fpm,   selkiw_sc_parse_fpm_commit_buf,
    selkiw_sc_pf_hmc_init_pble,   selkiw_sc_pf_hmc_alloc_pble,
    selkiw_sc_pfvf_hmc_free_pble, selkiw_sc_pf_hmc_del_pble_objects,
    selkiw_sc_pf_hmc_pble_get_va, selkiw_sc_pf_hmc_pble_get_first_fpm_idx,
    selkiw_sc_create_hmc_obj,     selkiw_sc_del_hmc_obj,
};
