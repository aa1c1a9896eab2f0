// The FPM map of the host memory cache: the query and commit buffers, the sizing of the object
// counts and the HMC commands (selkiw_hmc.h).
#include "shared/pe/selkiw_cqp.h"
#include "shared/pe/selkiw_hmc.h"
#include "shared/pe/selkiw_osdep.h"
#include "shared/pe/selkiw_vchnl.h"
#include "shared/pe/selkiw_vf_hmc.h"

namespace {

constexpr uint64_t FIXED_TYPE5_SIZE = 8192;
constexpr uint64_t FIXED_TYPE8_SIZE = 4;
constexpr uint64_t FIXED_TYPE10_SIZE = 4;
constexpr uint64_t FIXED_PBLE_SIZE = 8;
constexpr uint32_t FPM_BASE_UNIT = 512;
constexpr uint32_t SD_SHIFT = 21;
constexpr uint32_t SIZING_SD_SLACK = 11;
constexpr uint32_t INITIAL_TYPE6 = 512;
constexpr uint32_t INITIAL_PBLE = 0x80000;
constexpr uint32_t TYPE6_STEP = 10;
constexpr uint32_t PBLE_STEP = 1000;
constexpr uint32_t TYPE11_UNIT = 512;

// Types whose size the buffer does not give (the size bits of words 8 and 10 are the low bits
// of their divisors).
bool _selkiw_fixed_size(uint32_t type) {
    return type == SELKIW_HMC_TYPE_FIXED || type == 8 || type == 10 || type == SELKIW_HMC_TYPE_PBLE;
}

// The query buffer's word of each type (type 5 is not read).
uint32_t _selkiw_query_word(uint32_t type) { return type < SELKIW_HMC_TYPE_FIXED ? type + 1 : type; }

uint64_t _selkiw_bytes_needed(const selkiw_hmc_obj_info* obj, const char* format) {
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < SELKIW_HMC_OBJ_TYPES; ++i) {
        bytes += (uint64_t)obj[i].cnt * obj[i].size;
        if (format != nullptr) {
            selkiw_debug_print(nullptr, 0, format, "selkiw_config_fpm_values", (int)i, (unsigned long long)bytes,
                               (unsigned)obj[i].cnt, (unsigned long long)obj[i].size);
        }
    }
    return bytes;
}

void _selkiw_fixed_sizes(selkiw_hmc_obj_info* obj) {
    obj[SELKIW_HMC_TYPE_FIXED].size = FIXED_TYPE5_SIZE;
    obj[SELKIW_HMC_TYPE_FIXED].max_cnt = 1;
    obj[8].size = FIXED_TYPE8_SIZE;
    obj[10].size = FIXED_TYPE10_SIZE;
    obj[SELKIW_HMC_TYPE_PBLE].size = FIXED_PBLE_SIZE;
}

// The end of a command that completes on the registers, on the CCQ or not at all: the dump,
// the tail check (an engine error refuses the post), the post and the wait.
selkiw_status _selkiw_post_and_wait(selkiw_sc_cqp* cqp, void* wqe, uint8_t opcode, const char* title, bool post_sq,
                                    uint8_t wait_mode, uint32_t polls) {
    selkiw_debug_dump(cqp->dev, 0, title, wqe, SELKIW_WQE_BYTES);
    uint32_t tail = 0;
    if (selkiw_cqp_read_tail(cqp, &tail) != SELKIW_SUCCESS) {
        return SELKIW_ERR_CQP_COMPL_ERROR;
    }
    if (!post_sq) {
        return SELKIW_SUCCESS;
    }
    selkiw_sc_cqp_post_sq(cqp);
    switch (wait_mode) {
    case SELKIW_WAIT_POLL_REGISTERS: return selkiw_cqp_poll_registers(cqp, tail, polls);
    case SELKIW_WAIT_CCQ: return selkiw_sc_poll_for_cqp_op_done(cqp, opcode, nullptr);
    default: return SELKIW_SUCCESS;
    }
}

// The 16 words of an FPM buffer the engine wrote.
void _selkiw_read_fpm_buf(selkiw_sc_dev* dev, const void* buf, uint64_t* words) {
    for (uint32_t i = 0; i < SELKIW_FPM_BUF_WORDS; ++i) {
        words[i] = selkiw_get64(dev->hw, buf, i);
    }
}

// QUERY_FPM and COMMIT_FPM_VALUES: HMC function id and buffer address, then the wait.
selkiw_status _selkiw_fpm_command(selkiw_sc_cqp* cqp, uint64_t scratch, uint8_t opcode, uint8_t hmc_fn_id,
                                  const selkiw_fpm_buf* buf, bool post_sq, uint8_t wait_mode, const char* title) {
    if (cqp == nullptr || cqp->dev == nullptr || buf == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    void* wqe = selkiw_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr) {
        return SELKIW_ERR_RING_FULL;
    }
    selk_hw* hw = cqp->dev->hw;
    selkiw_put64(hw, wqe, 2, hmc_fn_id);
    selkiw_put64(hw, wqe, 4, buf->pa);
    selkiw_cqp_write_header(cqp, wqe, selkiw_field(opcode, 37, 32));
    return _selkiw_post_and_wait(cqp, wqe, opcode, title, post_sq, wait_mode, SELKIW_POLL_FPM);
}

}  // namespace

uint32_t selkiw_pble_object_count(const selkiw_sc_dev* dev) {
    if (dev == nullptr || dev->hmc_info == nullptr || dev->hmc_info->hmc_obj == nullptr) {
        return 0;
    }
    return dev->hmc_info->hmc_obj[SELKIW_HMC_TYPE_PBLE].cnt;
}

selkiw_status selkiw_sc_parse_fpm_query_buf(const uint64_t* buf, selkiw_hmc_info* info, selkiw_hmc_fpm_misc* misc) {
    if (buf == nullptr || info == nullptr || info->hmc_obj == nullptr || misc == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    // The answer comes from the device: sizes that would overflow the sizing, divisors of 0
    // and more segments than the work list holds are refused before anything is stored.
    const uint32_t max_sds = (uint32_t)selkiw_bits(buf[0], 45, 32);
    const uint32_t type8_divisor = (uint32_t)selkiw_bits(buf[8], 63, 32);
    const uint32_t type10_divisor = (uint32_t)selkiw_bits(buf[10], 63, 32);
    if (max_sds > SELKIW_HMC_SD_INDEXES || type8_divisor == 0 || type10_divisor == 0) {
        return SELKIW_ERR_INVALID_SIZE;
    }
    for (uint32_t type = 0; type < SELKIW_HMC_OBJ_TYPES; ++type) {
        if (!_selkiw_fixed_size(type) &&
            selkiw_bits(buf[_selkiw_query_word(type)], 37, 32) > SELKIW_FPM_MAX_SIZE_SHIFT) {
            return SELKIW_ERR_INVALID_SIZE;
        }
    }
    info->first_sd_index = (uint16_t)selkiw_bits(buf[0], 13, 0);
    info->sd_table.sd_cnt = max_sds + info->first_sd_index;
    misc->max_sds = max_sds;
    for (uint32_t type = 0; type < SELKIW_HMC_OBJ_TYPES; ++type) {
        if (type == SELKIW_HMC_TYPE_FIXED) {
            continue;
        }
        const uint64_t word = buf[_selkiw_query_word(type)];
        const uint32_t hi = type == 0 ? 18 : type == 1 ? 17 : 31;
        info->hmc_obj[type].max_cnt = (uint32_t)selkiw_bits(word, hi, 0);
        info->hmc_obj[type].size = 1ull << selkiw_bits(word, 37, 32);
    }
    misc->type8_divisor = type8_divisor;
    misc->type10_divisor = type10_divisor;
    misc->misc_word15_lo = (uint32_t)selkiw_bits(buf[15], 7, 0);
    misc->hte_mult = (uint32_t)selkiw_bits(buf[15], 19, 16);
    misc->type11_mult = (uint32_t)selkiw_bits(buf[15], 47, 32);
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_sc_parse_fpm_commit_buf(const uint64_t* buf, selkiw_hmc_obj_info* obj) {
    if (buf == nullptr || obj == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    // A count the device hands back may not exceed the type's maximum.
    for (uint32_t i = 0; i < SELKIW_HMC_OBJ_TYPES; ++i) {
        const uint32_t cnt = (uint32_t)selkiw_bits(buf[i], 31, 0);
        if (cnt != 0 && cnt > obj[i].max_cnt) {
            return SELKIW_ERR_INVALID_HMC_OBJ_COUNT;
        }
    }
    for (uint32_t i = 0; i < SELKIW_HMC_OBJ_TYPES; ++i) {
        obj[i].base = selkiw_bits(buf[i], 63, 32) * FPM_BASE_UNIT;
        const uint32_t cnt = (uint32_t)selkiw_bits(buf[i], 31, 0);
        if (cnt != 0) {
            obj[i].cnt = cnt;
        }
    }
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_sc_query_fpm_values(selkiw_sc_cqp* cqp, uint64_t scratch, uint8_t hmc_fn_id,
                                         const selkiw_fpm_buf* buf, bool post_sq, uint8_t wait_mode) {
    return _selkiw_fpm_command(cqp, scratch, SELKIW_OP_QUERY_FPM, hmc_fn_id, buf, post_sq, wait_mode, "QUERY_FPM WQE");
}

selkiw_status selkiw_sc_commit_fpm_values(selkiw_sc_cqp* cqp, uint64_t scratch, uint8_t hmc_fn_id,
                                          const selkiw_fpm_buf* buf, bool post_sq, uint8_t wait_mode) {
    return _selkiw_fpm_command(cqp, scratch, SELKIW_OP_COMMIT_FPM, hmc_fn_id, buf, post_sq, wait_mode,
                               "COMMIT_FPM_VALUES WQE");
}

selkiw_status selkiw_sc_manage_hmc_pm_func_table(selkiw_sc_cqp* cqp, uint64_t scratch, uint8_t vf_index, bool free,
                                                 bool post_sq) {
    if (vf_index > SELKIW_MAX_VF_INDEX) {
        return SELKIW_ERR_INVALID_VF_ID;
    }
    if (cqp == nullptr || cqp->dev == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    void* wqe = selkiw_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr) {
        return SELKIW_ERR_RING_FULL;
    }
    selkiw_cqp_write_header(cqp, wqe,
                            selkiw_field(vf_index, 7, 0) | selkiw_field(SELKIW_OP_MANAGE_HMC_PM_FUNC_TABLE, 37, 32) |
                                selkiw_field(free ? 1 : 0, 62, 62));
    return selkiw_cqp_finish(cqp, wqe, "MANAGE_HMC_PM_FUNC_TABLE WQE", post_sq);
}

selkiw_status selkiw_sc_static_hmc_pages_allocated(selkiw_sc_cqp* cqp, uint64_t scratch, uint8_t hmc_fn_id,
                                                   bool post_sq, bool poll) {
    if (cqp == nullptr || cqp->dev == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    void* wqe = selkiw_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr) {
        return SELKIW_ERR_RING_FULL;
    }
    selkiw_put64(cqp->dev->hw, wqe, 2, selkiw_field(hmc_fn_id, 5, 0));
    selkiw_cqp_write_header(cqp, wqe, selkiw_field(SELKIW_OP_SHMC_PAGES_ALLOCATED, 37, 32));
    return _selkiw_post_and_wait(cqp, wqe, SELKIW_OP_SHMC_PAGES_ALLOCATED, "SHMC_PAGES_ALLOCATED WQE", post_sq,
                                 poll ? SELKIW_WAIT_POLL_REGISTERS : SELKIW_WAIT_CCQ, SELKIW_POLL_SHORT);
}

selkiw_status selkiw_sc_set_hmc_fn_config(selkiw_sc_cqp* cqp, uint64_t scratch, uint8_t value3, uint8_t value6,
                                          bool post_sq, bool poll) {
    if (cqp == nullptr || cqp->dev == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    void* wqe = selkiw_sc_cqp_get_next_send_wqe(cqp, scratch);
    if (wqe == nullptr) {
        return SELKIW_ERR_RING_FULL;
    }
    selkiw_put64(cqp->dev->hw, wqe, 2, selkiw_field(value3, 2, 0) | selkiw_field(value6, 37, 32));
    selkiw_cqp_write_header(cqp, wqe, selkiw_field(SELKIW_OP_SET_HMC_FN_CONFIG, 37, 32));
    return _selkiw_post_and_wait(cqp, wqe, SELKIW_OP_SET_HMC_FN_CONFIG, "MANAGE_HMC_PM_FUNC_TABLE WQE", post_sq,
                                 poll ? SELKIW_WAIT_POLL_REGISTERS : SELKIW_WAIT_CCQ, SELKIW_POLL_FN_CONFIG);
}

selkiw_status selkiw_sc_init_iw_hmc(selkiw_sc_dev* dev, uint8_t hmc_fn_id) {
    if (dev == nullptr || dev->signature != SELKIW_TAG_DEVICE) {
        return SELKIW_ERR_BAD_PTR;
    }
    if (hmc_fn_id > SELKIW_HMC_MAX_FN_ID || (hmc_fn_id < SELKIW_HMC_FIRST_VF_FN_ID && hmc_fn_id != dev->hmc_fn_id)) {
        return SELKIW_ERR_INVALID_HMC_FN_ID;
    }
    selkiw_debug_print(dev, 0, "hmc_fn_id %u, dev->hmc_fn_id %u\n", (unsigned)hmc_fn_id, (unsigned)dev->hmc_fn_id);
    const bool own = hmc_fn_id == dev->hmc_fn_id;
    selkiw_vfdev* vf = own ? nullptr : selkiw_find_vf_dev(dev, hmc_fn_id);
    if (!own && vf == nullptr) {
        selkiw_debug_print(dev, 0, "selkiw_sc_init_iw_hmc: incorrect vf_dev\n");
        return SELKIW_ERR_BAD_PTR;
    }
    selkiw_hmc_info* info = own ? dev->hmc_info : &vf->hmc_info;
    if (info == nullptr || info->hmc_obj == nullptr || dev->cqp == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    selkiw_status status = SELKIW_SUCCESS;
    if (!own) {
        selkiw_debug_print(dev, 0, "vf_dev %p, hmc_info %p, hmc_obj %p\n", (void*)vf, (void*)info,
                           (void*)info->hmc_obj);
        // A VF's SD table is made once: a second set-up over segments in use is refused.
        if (info->sd_table.use_cnt != 0) {
            return SELKIW_ERR_NOT_READY;
        }
        status = selkiw_vf_fpm_buf_get(dev, vf);
        if (status != SELKIW_SUCCESS) {
            return status;
        }
    } else if (dev->fpm_query_buf == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    info->hmc_fn_id = hmc_fn_id;
    info->signature = SELKIW_TAG_HMC;
    const void* query = own ? dev->fpm_query_buf : vf->fpm_buf.va;
    if (own) {
        const selkiw_fpm_buf buf = {dev->fpm_query_buf_pa, dev->fpm_query_buf};
        status = selkiw_sc_query_fpm_values(dev->cqp, 0, hmc_fn_id, &buf, true, SELKIW_WAIT_POLL_REGISTERS);
    } else {
        status = selkiw_vf_query_fpm(dev, &vf->fpm_buf, hmc_fn_id);
    }
    if (status != SELKIW_SUCCESS) {
        return status;
    }
    uint64_t words[SELKIW_FPM_BUF_WORDS] = {};
    _selkiw_read_fpm_buf(dev, query, words);
    // A VF's answer describes the VF's function: the PF's own FPM miscellany stays as it is.
    selkiw_hmc_fpm_misc vf_misc = {};
    status = selkiw_sc_parse_fpm_query_buf(words, info, own ? &dev->hmc_fpm_misc : &vf_misc);
    if (status != SELKIW_SUCCESS) {
        return status;
    }
    selkiw_debug_dump(dev, 0, "QUERY FPM BUFFER", words, SELKIW_FPM_BUF_BYTES);
    // The fixed sizes (and type 5's single object) stand before a VF's commit is read back.
    _selkiw_fixed_sizes(info->hmc_obj);
    if (!own) {
        status = selkiw_vf_commit_fpm(dev, &vf->fpm_buf, hmc_fn_id);
        if (status != SELKIW_SUCCESS) {
            return status;
        }
        _selkiw_read_fpm_buf(dev, selkiw_vf_commit_buf(&vf->fpm_buf).va, words);
        status = selkiw_sc_parse_fpm_commit_buf(words, info->hmc_obj);
        if (status != SELKIW_SUCCESS) {
            return status;
        }
        if (info->sd_table.addr.va != nullptr) {
            selkiw_free_virt_mem(dev->hw, &info->sd_table.addr);
            info->sd_table.sd_entry = nullptr;
        }
        status = selkiw_allocate_virt_mem(dev->hw, &info->sd_table.addr,
                                          (info->first_sd_index + info->sd_table.sd_cnt) * SELKIW_SD_ENTRY_BYTES);
        if (status != SELKIW_SUCCESS) {
            return status;
        }
        info->sd_table.sd_entry = static_cast<selkiw_hmc_sd_entry*>(info->sd_table.addr.va);
    }
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_sc_configure_iw_fpm(selkiw_sc_dev* dev, uint8_t hmc_fn_id) {
    if (dev == nullptr || dev->signature != SELKIW_TAG_DEVICE) {
        return SELKIW_ERR_BAD_PTR;
    }
    if (hmc_fn_id > SELKIW_HMC_MAX_FN_ID || (hmc_fn_id != dev->hmc_fn_id && hmc_fn_id < SELKIW_HMC_FIRST_VF_FN_ID)) {
        return SELKIW_ERR_INVALID_HMC_FN_ID;
    }
    const bool own = hmc_fn_id == dev->hmc_fn_id;
    selkiw_vfdev* vf = own ? nullptr : selkiw_find_vf_dev(dev, hmc_fn_id);
    selkiw_hmc_info* info = own ? dev->hmc_info : vf != nullptr ? &vf->hmc_info : nullptr;
    const selkiw_fpm_buf buf = own ? selkiw_fpm_buf{dev->fpm_commit_buf_pa, dev->fpm_commit_buf}
                               : vf != nullptr && vf->fpm_buf.va != nullptr ? selkiw_vf_commit_buf(&vf->fpm_buf)
                                                                            : selkiw_fpm_buf{0, nullptr};
    if (info == nullptr || info->signature != SELKIW_TAG_HMC || info->hmc_obj == nullptr || buf.va == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    for (uint32_t i = 0; i < SELKIW_HMC_OBJ_TYPES; ++i) {
        selkiw_put64(dev->hw, buf.va, i, i == SELKIW_HMC_TYPE_FIXED ? 0 : info->hmc_obj[i].cnt);
    }
    selkiw_status status = selkiw_sc_commit_fpm_values(dev->cqp, 0, hmc_fn_id, &buf, true,
                                                       own ? SELKIW_WAIT_POLL_REGISTERS : selkiw_vf_wait_mode(dev));
    if (status != SELKIW_SUCCESS) {
        return status;
    }
    uint64_t words[SELKIW_FPM_BUF_WORDS] = {};
    _selkiw_read_fpm_buf(dev, buf.va, words);
    status = selkiw_sc_parse_fpm_commit_buf(words, info->hmc_obj);
    selkiw_debug_dump(dev, 0, "COMMIT FPM BUFFER", words, SELKIW_FPM_BUF_BYTES);
    return status;
}

selkiw_status selkiw_config_fpm_values(selkiw_sc_dev* dev, uint32_t requested) {
    if (dev == nullptr || dev->hmc_info == nullptr || dev->hmc_info->hmc_obj == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    selkiw_hmc_info* info = dev->hmc_info;
    selkiw_hmc_obj_info* obj = info->hmc_obj;
    selkiw_hmc_fpm_misc& misc = dev->hmc_fpm_misc;
    misc.signature = SELKIW_TAG_HMC;
    selkiw_status status = selkiw_sc_init_iw_hmc(dev, dev->hmc_fn_id);
    if (status != SELKIW_SUCCESS) {
        selkiw_debug_print(dev, 0, "selkiw_sc_init_iw_hmc returned error_code = %d\n", (int)status);
        return status;
    }
    selkiw_debug_print(dev, 0, "%s: FW initial max sd_count[%08lld] first_sd_index[%04d]\n", "selkiw_config_fpm_values",
                       (long long)((_selkiw_bytes_needed(obj, nullptr) >> SD_SHIFT) + 1), (int)info->first_sd_index);
    for (uint32_t i = 0; i < SELKIW_HMC_OBJ_TYPES; ++i) {
        obj[i].cnt = obj[i].max_cnt;
    }
    selkiw_debug_print(dev, 0, "%s: qxmarker var sd count %d where max sd is %d\n", "selkiw_config_fpm_values",
                       (int)info->sd_table.sd_cnt, (int)misc.max_sds);
    const uint32_t n = requested < obj[0].max_cnt ? requested : obj[0].max_cnt;
    uint32_t t6 = INITIAL_TYPE6;
    uint32_t t14 = INITIAL_PBLE;
    uint32_t p = 1;
    while (p < n) {
        p <<= 1;
    }
    for (;;) {
        obj[0].cnt = n;
        obj[1].cnt = 2 * n < obj[1].cnt ? 2 * n : obj[1].cnt;
        obj[2].cnt = 0;
        obj[3].cnt = p * misc.hte_mult;
        selkiw_debug_print(dev, 0, "%s: qxmarker  powerof2round[x%04X] hteactual[x%04X]\n", "selkiw_config_fpm_values",
                           p, n * misc.hte_mult);
        obj[4].cnt = obj[4].max_cnt;
        obj[5].cnt = 1;
        obj[6].cnt = t6;
        obj[7].cnt = 2 * n;
        obj[8].cnt = obj[7].cnt / misc.type8_divisor;
        obj[9].cnt = 32 * n;
        obj[10].cnt = obj[9].cnt / misc.type10_divisor;
        obj[11].cnt = misc.type11_mult * (n / TYPE11_UNIT + 1);
        obj[12].cnt = 0;
        obj[13].cnt = 0;
        obj[SELKIW_HMC_TYPE_PBLE].cnt = t14;
        const uint64_t bytes =
            _selkiw_bytes_needed(obj, "%s: i[%04d] bytes_needed[x%08llX] cnt[x%04X] size[x%08llX]\n");
        const uint64_t sd_count = (bytes >> SD_SHIFT) + SIZING_SD_SLACK;
        selkiw_debug_print(dev, 0, "%s: calculated sd_count[%08lld] first_sd_index[%04d]\n", "selkiw_config_fpm_values",
                           (long long)sd_count, (int)info->first_sd_index);
        if (misc.max_sds >= sd_count) {
            break;
        }
        const uint64_t step6 = (uint64_t)TYPE6_STEP * requested;
        const uint64_t step14 = (uint64_t)PBLE_STEP * requested;
        bool reduced = false;
        if (step6 < t6) {
            t6 -= (uint32_t)step6;
            reduced = true;
        }
        if (step14 < t14) {
            t14 -= (uint32_t)step14;
            reduced = true;
        }
        if (!reduced) {
            // Nothing more can be given up and the device's segments still do not suffice.
            return SELKIW_ERR_INVALID_SIZE;
        }
    }
    status = selkiw_sc_configure_iw_fpm(dev, dev->hmc_fn_id);
    if (status != SELKIW_SUCCESS) {
        selkiw_debug_print(dev, 0, "configure_iw_fpm returned error_cde[x%08X]\n",
                           selkiw_rd32(dev->hw, SELKIW_REG_CQP_ERROR_CODE.pf));
        return status;
    }
    const uint64_t bytes = _selkiw_bytes_needed(obj, "%s i[%04d] bytes_needed[x%08llX] cnt[x%04X] size[x%08llX]\n");
    info->sd_table.sd_cnt = (uint32_t)(bytes >> SD_SHIFT) + 1;
    status = selkiw_allocate_virt_mem(dev->hw, &info->sd_table.addr,
                                      (info->first_sd_index + info->sd_table.sd_cnt + 1) * SELKIW_SD_ENTRY_BYTES);
    if (status != SELKIW_SUCCESS) {
        selkiw_debug_print(dev, 0, "%s: failed to allocate memory for sd_entry buffer\n", "selkiw_config_fpm_values");
        return status;
    }
    info->sd_table.sd_entry = static_cast<selkiw_hmc_sd_entry*>(info->sd_table.addr.va);
    return SELKIW_SUCCESS;
}
