// The LAN host memory cache: sizing, the SD and PD tables, objects, the object address and the
// queue context tables (selk_hmc.h).
#include "selk_hmc.h"

#include <array>
#include <cstring>

#include "selk_osdep.h"
#include "selk_registers.h"

namespace {

constexpr uint32_t kDebugHmc = 0x40;
constexpr uint32_t kSizeMask = 0x3F;
constexpr uint32_t kBaseMask = 0x7FFF;
constexpr uint32_t kSdShift = 21;
constexpr uint32_t kPdShift = 12;

uint64_t _selk_round512(uint64_t value) {
    return (value + SELK_HMC_ALIGNMENT - 1) & ~(uint64_t)(SELK_HMC_ALIGNMENT - 1);
}

const char* _selk_name() { return "selk"; }

// The rows of a table as (bytes, width, lowest bit); the record offsets follow in row order.
template <size_t N>
constexpr std::array<selk_ctx_ele, N + 1> _selk_table(const uint16_t (&rows)[N][3]) {
    std::array<selk_ctx_ele, N + 1> table = {};
    uint16_t offset = 0;
    for (size_t i = 0; i < N; ++i) {
        table[i] = {offset, rows[i][0], rows[i][1], rows[i][2]};
        offset = (uint16_t)(offset + rows[i][0]);
    }
    return table;
}

constexpr uint16_t kTxRows[SELK_TX_CONTEXT_ROWS][3] = {
    {2, 13, 0},   {1, 1, 30},   {8, 57, 32},  {1, 1, 89},   {1, 1, 90},   {1, 1, 91},   {1, 1, 92},   {1, 8, 96},
    {2, 13, 128}, {1, 1, 160},  {2, 13, 161}, {1, 1, 174},  {1, 1, 175},  {1, 1, 176},  {8, 64, 192}, {4, 32, 896},
    {2, 10, 980}, {1, 1, 990},  {2, 13, 13},  {1, 1, 26},   {1, 1, 27},   {1, 1, 28},   {1, 1, 29},   {1, 7, 384},
    {1, 2, 391},  {1, 2, 393},  {1, 4, 395},  {2, 16, 399}, {2, 16, 415}, {1, 1, 453},  {1, 1, 454},  {1, 2, 456},
    {1, 1, 458},  {4, 18, 478}, {4, 14, 498}, {1, 1, 512},  {1, 1, 513},  {1, 1, 514},  {1, 1, 515},  {1, 1, 516},
    {1, 1, 517},  {2, 10, 518}, {4, 18, 528}, {1, 3, 546},  {1, 3, 549},  {2, 16, 552}, {2, 16, 568}, {1, 8, 584},
    {4, 22, 592}, {2, 16, 614}, {8, 64, 640}, {8, 64, 704}, {8, 64, 768}, {2, 10, 832}, {2, 10, 842}, {2, 10, 852},
    {8, 52, 928}};
constexpr uint16_t kRxRows[SELK_RX_CONTEXT_ROWS][3] = {
    {2, 13, 0},  {2, 8, 13},  {8, 57, 32}, {2, 13, 89}, {2, 7, 102},  {2, 5, 109},  {1, 2, 114},  {1, 1, 116},
    {1, 1, 117}, {1, 1, 118}, {1, 1, 119}, {1, 4, 120}, {1, 2, 124},  {1, 1, 127},  {4, 14, 174}, {1, 1, 193},
    {1, 1, 194}, {1, 1, 195}, {1, 1, 196}, {2, 3, 198}, {2, 16, 132}, {2, 16, 148}, {1, 4, 128},  {1, 1, 201}};

constexpr auto kTxTable = _selk_table(kTxRows);
constexpr auto kRxTable = _selk_table(kRxRows);
static_assert(kTxTable[SELK_TX_CONTEXT_ROWS - 1].offset + 8 <= SELK_CONTEXT_RECORD_BYTES, "the record holds every row");

// The object registers a kind's maximum count and size come from.
struct selk_hmc_object_registers {
    uint32_t max;
    uint32_t size;
    const char* name;
};
constexpr selk_hmc_object_registers kObjectRegisters[SELK_HMC_OBJECT_KINDS] = {
    {0, 0, ""},
    {SELK_HMC_LAN_MAX, SELK_HMC_TX_SIZE, "Tx context"},
    {SELK_HMC_LAN_MAX, SELK_HMC_RX_SIZE, "Rx context"},
    {SELK_HMC_FCOE_MAX, SELK_HMC_FCOE_SIZE, "FCoE context"},
    {SELK_REG_FILTER_SPACE, SELK_HMC_FILTER_SIZE, "FCoE filter"},
};

void _selk_write_slot(selk_hw* hw, selk_dma_mem* page, uint32_t slot, uint64_t value) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) {
        bytes[i] = (uint8_t)(value >> (8 * i));
    }
    selk_dma_copy(hw, static_cast<uint8_t*>(page->va) + 8 * slot, bytes, sizeof(bytes), SELK_NONDMA_TO_DMA);
}

void _selk_program_sd(selk_hw* hw, uint32_t index, uint64_t pa, uint32_t type) {
    selk_wr32(hw, SELK_HMC_SD_DATA_HIGH, (uint32_t)(pa >> 32));
    const uint32_t low = (uint32_t)pa | SELK_HMC_SD_PROGRAMMED | SELK_HMC_SD_VALID |
                         (type == SELK_SD_TYPE_DIRECT ? SELK_HMC_SD_DIRECT : 0);
    selk_wr32(hw, SELK_HMC_SD_DATA_LOW, low);
    selk_wr32(hw, SELK_HMC_SD_CMD, index | SELK_HMC_SD_WRITE);
}

void _selk_clear_sd(selk_hw* hw, uint32_t index, uint32_t type) {
    selk_wr32(hw, SELK_HMC_SD_DATA_HIGH, 0);
    selk_wr32(hw, SELK_HMC_SD_DATA_LOW,
              SELK_HMC_SD_PROGRAMMED | (type == SELK_SD_TYPE_DIRECT ? SELK_HMC_SD_DIRECT : 0));
    selk_wr32(hw, SELK_HMC_SD_CMD, index | SELK_HMC_SD_WRITE);
}

// The PD and SD ranges of `count` objects from `start`.
void _selk_ranges(const selk_hmc_obj_info& obj, uint32_t start, uint32_t count, uint32_t* sd_first, uint32_t* sd_limit,
                  uint32_t* pd_first, uint32_t* pd_limit) {
    const uint64_t first = start * obj.size + obj.base;
    const uint64_t last = first + count * obj.size - 1;
    *sd_first = (uint32_t)(first >> kSdShift);
    *sd_limit = (uint32_t)(last >> kSdShift) + 1;
    *pd_first = (uint32_t)(first >> kPdShift);
    *pd_limit = (uint32_t)(last >> kPdShift) + 1;
}

// Removes one segment of either kind once nothing uses it any more (a preparation that finds it
// still used leaves it); -47 for another kind.
selk_status _selk_remove_sd(selk_hw* hw, selk_hmc_info* hmc, uint32_t j) {
    switch (hmc->sd_table.sd_entry[j].entry_type) {
    case SELK_SD_TYPE_PAGED:
        return selk_prep_remove_pd_page(hmc, j) == SELK_SUCCESS ? selk_remove_pd_page_new(hw, hmc, j, true)
                                                                : SELK_SUCCESS;
    case SELK_SD_TYPE_DIRECT:
        return selk_prep_remove_sd_bp(hmc, j) == SELK_SUCCESS ? selk_remove_sd_bp_new(hw, hmc, j, true) : SELK_SUCCESS;
    default: return SELK_ERR_HMC_SEGMENT_TYPE;
    }
}

// Removes what a failed creation added, from the last SD handled back to the first.
selk_status _selk_unwind(selk_hw* hw, selk_hmc_info* hmc, uint32_t sd_first, uint32_t sd_done, uint32_t pd_first,
                         uint32_t pd_limit) {
    selk_status result = SELK_SUCCESS;
    for (uint32_t j = sd_done; j-- > sd_first;) {
        if (hmc->sd_table.sd_entry[j].entry_type == SELK_SD_TYPE_PAGED) {
            for (uint32_t i = pd_first; i < pd_limit; ++i) {
                if ((i >> 9) == j) {
                    selk_remove_pd_bp(hw, hmc, i);
                }
            }
        }
        if (_selk_remove_sd(hw, hmc, j) == SELK_ERR_HMC_SEGMENT_TYPE) {
            result = SELK_ERR_HMC_SEGMENT_TYPE;
        }
    }
    return result;
}

}  // namespace

const selk_ctx_ele* const selk_hmc_txq_ce_info = kTxTable.data();
const selk_ctx_ele* const selk_hmc_rxq_ce_info = kRxTable.data();

// ---- Sizing ------------------------------------------------------------------------------------------
selk_status selk_init_lan_hmc(selk_hw* hw, uint32_t txq_num, uint32_t rxq_num, uint32_t fcoe_cntx_num,
                              uint32_t fcoe_filt_num) {
    selk_hmc_info& hmc = hw->hmc;
    hmc.signature = SELK_HMC_INFO_SIGNATURE;
    hmc.hmc_fn_id = hw->pf_id;
    selk_status status =
        selk_allocate_virtual_memory(hw, &hmc.hmc_obj_virt_mem, sizeof(selk_hmc_obj_info) * SELK_HMC_OBJECT_KINDS);
    if (status != SELK_SUCCESS) {
        return status;
    }
    hmc.hmc_obj = static_cast<selk_hmc_obj_info*>(hmc.hmc_obj_virt_mem.va);
    selk_hmc_obj_info* obj = hmc.hmc_obj;
    const uint32_t asked[SELK_HMC_OBJECT_KINDS] = {0, txq_num, rxq_num, fcoe_cntx_num, fcoe_filt_num};
    for (uint32_t k = SELK_HMC_LAN_TX; k < SELK_HMC_OBJECT_KINDS; ++k) {
        obj[k].max_cnt = selk_rd32(hw, kObjectRegisters[k].max);
        if (k == SELK_HMC_FCOE_FILT) {
            obj[k].max_cnt &= 0xFFFF;  // the filter room shares the register
        }
        if (asked[k] > obj[k].max_cnt) {
            selk_debug(hw, kDebugHmc,
                       "%s: selk_init_lan_hmc: %s: asks for 0x%x but max allowed is 0x%x, returns error %d\n",
                       _selk_name(), kObjectRegisters[k].name, asked[k], obj[k].max_cnt, SELK_ERR_HMC_OBJECT_COUNT);
            selk_free_virtual_memory(hw, &hmc.hmc_obj_virt_mem);
            hmc.hmc_obj = nullptr;
            return SELK_ERR_HMC_OBJECT_COUNT;
        }
        obj[k].base = k == SELK_HMC_LAN_TX ? 0 : _selk_round512(obj[k - 1].base + obj[k - 1].cnt * obj[k - 1].size);
        obj[k].cnt = asked[k];
        obj[k].size = 1ull << (selk_rd32(hw, kObjectRegisters[k].size) & kSizeMask);
        obj[SELK_HMC_LAN_FULL].max_cnt += obj[k].max_cnt;
        obj[SELK_HMC_LAN_FULL].cnt += obj[k].cnt;
    }
    hmc.first_sd_index = 0;
    hmc.sd_table.ref_cnt = 0;
    uint64_t size = _selk_round512((uint64_t)txq_num * SELK_HMC_TX_CONTEXT_BYTES);
    size = _selk_round512(size + (uint64_t)rxq_num * SELK_HMC_RX_CONTEXT_BYTES);
    size = _selk_round512(size + (uint64_t)fcoe_cntx_num * SELK_HMC_FCOE_BYTES);
    size = _selk_round512(size + (uint64_t)fcoe_filt_num * SELK_HMC_FCOE_BYTES);
    if (hmc.sd_table.sd_entry == nullptr) {
        hmc.sd_table.sd_cnt = (uint32_t)((size + SELK_HMC_SD_SIZE - 1) >> kSdShift);
        status = selk_allocate_virtual_memory(hw, &hmc.sd_table.addr, sizeof(selk_hmc_sd_entry) * hmc.sd_table.sd_cnt);
        if (status != SELK_SUCCESS) {
            selk_free_virtual_memory(hw, &hmc.hmc_obj_virt_mem);
            hmc.hmc_obj = nullptr;
            hmc.sd_table.sd_cnt = 0;
            return status;
        }
        hmc.sd_table.sd_entry = static_cast<selk_hmc_sd_entry*>(hmc.sd_table.addr.va);
    }
    obj[SELK_HMC_LAN_FULL].size = size;
    return SELK_SUCCESS;
}

// ---- SD and PD entries --------------------------------------------------------------------------------
selk_status selk_add_sd_table_entry(selk_hw* hw, selk_hmc_info* hmc, uint32_t sd_index, uint32_t type,
                                    uint64_t direct_mode_sz) {
    if (hmc->sd_table.sd_entry == nullptr) {
        selk_debug(hw, kDebugHmc, "%s: selk_add_sd_table_entry: bad sd_entry\n", _selk_name());
        return SELK_ERR_BAD_PTR;
    }
    if (sd_index >= hmc->sd_table.sd_cnt) {
        selk_debug(hw, kDebugHmc, "%s: selk_add_sd_table_entry: bad sd_index\n", _selk_name());
        return SELK_ERR_HMC_SEGMENT_INDEX;
    }
    selk_hmc_sd_entry& sd = hmc->sd_table.sd_entry[sd_index];
    if (!sd.valid) {
        if (type == SELK_SD_TYPE_PAGED) {
            selk_status status = selk_allocate_dma_memory(hw, &sd.pd_page, 0, SELK_HMC_PAGE_SIZE, SELK_HMC_PAGE_SIZE);
            if (status != SELK_SUCCESS) {
                return status;
            }
            selk_dma_fill(hw, sd.pd_page.va, 0, SELK_HMC_PAGE_SIZE);
            status =
                selk_allocate_virtual_memory(hw, &sd.pd_entry_virt_mem, sizeof(selk_hmc_pd_entry) * SELK_HMC_PD_PER_SD);
            if (status != SELK_SUCCESS) {
                selk_free_dma_memory(hw, &sd.pd_page);
                return status;
            }
            sd.pd_entry = static_cast<selk_hmc_pd_entry*>(sd.pd_entry_virt_mem.va);
        } else {
            const selk_status status =
                selk_allocate_dma_memory(hw, &sd.bp, 0, (uint32_t)direct_mode_sz, SELK_HMC_PAGE_SIZE);
            if (status != SELK_SUCCESS) {
                return status;
            }
            selk_dma_fill(hw, sd.bp.va, 0, (uint32_t)direct_mode_sz);
            sd.bp_sd_index = sd_index;
        }
        sd.entry_type = type;
        hmc->sd_table.ref_cnt++;
    }
    if (sd.entry_type == SELK_SD_TYPE_DIRECT) {
        sd.bp_ref_cnt++;
    }
    return SELK_SUCCESS;
}

selk_status selk_add_pd_table_entry(selk_hw* hw, selk_hmc_info* hmc, uint32_t pd_index, selk_dma_mem* rsrc_pg) {
    const uint32_t sd_index = pd_index >> 9;
    if (sd_index >= hmc->sd_table.sd_cnt) {
        selk_debug(hw, kDebugHmc, "%s: selk_add_pd_table_entry: bad pd_index\n", _selk_name());
        return SELK_ERR_HMC_PAGE_INDEX;
    }
    selk_hmc_sd_entry& sd = hmc->sd_table.sd_entry[sd_index];
    if (sd.entry_type != SELK_SD_TYPE_PAGED) {
        return SELK_SUCCESS;
    }
    selk_hmc_pd_entry& pd = sd.pd_entry[pd_index & (SELK_HMC_PD_PER_SD - 1)];
    if (!pd.valid) {
        if (rsrc_pg != nullptr) {
            pd.rsrc_pg = true;
            pd.bp = *rsrc_pg;
        } else {
            const selk_status status = selk_allocate_dma_memory(hw, &pd.bp, 0, SELK_HMC_PAGE_SIZE, SELK_HMC_PAGE_SIZE);
            if (status != SELK_SUCCESS) {
                return status;
            }
            selk_dma_fill(hw, pd.bp.va, 0, SELK_HMC_PAGE_SIZE);
            pd.rsrc_pg = false;
        }
        pd.entry_type = SELK_SD_TYPE_PAGED;
        pd.pd_index = pd_index;
        pd.sd_index = sd_index;
        _selk_write_slot(hw, &sd.pd_page, pd_index & (SELK_HMC_PD_PER_SD - 1), pd.bp.pa | 1);
        pd.valid = true;
        sd.pd_ref_cnt++;
    }
    pd.ref_cnt++;
    return SELK_SUCCESS;
}

selk_status selk_remove_pd_bp(selk_hw* hw, selk_hmc_info* hmc, uint32_t index) {
    const uint32_t sd_index = index >> 9;
    if (sd_index >= hmc->sd_table.sd_cnt) {
        selk_debug(hw, kDebugHmc, "%s: selk_remove_pd_bp: bad idx\n", _selk_name());
        return SELK_ERR_HMC_PAGE_INDEX;
    }
    selk_hmc_sd_entry& sd = hmc->sd_table.sd_entry[sd_index];
    if (sd.entry_type != SELK_SD_TYPE_PAGED) {
        selk_debug(hw, kDebugHmc, "%s: selk_remove_pd_bp: wrong sd_entry type\n", _selk_name());
        return SELK_ERR_HMC_SEGMENT_TYPE;
    }
    selk_hmc_pd_entry& pd = sd.pd_entry[index & (SELK_HMC_PD_PER_SD - 1)];
    if (pd.ref_cnt > 0) {
        pd.ref_cnt--;
    }
    if (pd.ref_cnt != 0) {
        return SELK_SUCCESS;
    }
    pd.valid = false;
    sd.pd_ref_cnt--;
    _selk_write_slot(hw, &sd.pd_page, index & (SELK_HMC_PD_PER_SD - 1), 0);
    selk_wr32(hw, SELK_HMC_PD_INVALIDATE, sd_index | (index << 16));
    if (!pd.rsrc_pg) {
        selk_free_dma_memory(hw, &pd.bp);
    }
    if (sd.pd_ref_cnt == 0) {
        selk_free_virtual_memory(hw, &sd.pd_entry_virt_mem);
        sd.pd_entry = nullptr;
    }
    return SELK_SUCCESS;
}

selk_status selk_prep_remove_pd_page(selk_hmc_info* hmc, uint32_t index) {
    selk_hmc_sd_entry& sd = hmc->sd_table.sd_entry[index];
    if (sd.pd_ref_cnt != 0) {
        return SELK_ERR_NOT_READY;
    }
    sd.valid = false;
    hmc->sd_table.ref_cnt--;
    return SELK_SUCCESS;
}

selk_status selk_remove_pd_page_new(selk_hw* hw, selk_hmc_info* hmc, uint32_t index, bool is_pf) {
    if (!is_pf) {
        return SELK_ERR_NOT_SUPPORTED;
    }
    _selk_clear_sd(hw, index, SELK_SD_TYPE_PAGED);
    selk_hmc_sd_entry& sd = hmc->sd_table.sd_entry[index];
    if (sd.pd_entry != nullptr) {
        selk_free_virtual_memory(hw, &sd.pd_entry_virt_mem);
        sd.pd_entry = nullptr;
    }
    const selk_status status = selk_free_dma_memory(hw, &sd.pd_page);
    sd.entry_type = SELK_SD_TYPE_INVALID;
    return status;
}

selk_status selk_prep_remove_sd_bp(selk_hmc_info* hmc, uint32_t index) {
    selk_hmc_sd_entry& sd = hmc->sd_table.sd_entry[index];
    const uint32_t before = sd.bp_ref_cnt;
    if (sd.bp_ref_cnt > 0) {
        sd.bp_ref_cnt--;
    }
    if (before != 1) {
        return SELK_ERR_NOT_READY;
    }
    hmc->sd_table.ref_cnt--;
    sd.valid = false;
    return SELK_SUCCESS;
}

selk_status selk_remove_sd_bp_new(selk_hw* hw, selk_hmc_info* hmc, uint32_t index, bool is_pf) {
    if (!is_pf) {
        return SELK_ERR_NOT_SUPPORTED;
    }
    _selk_clear_sd(hw, index, SELK_SD_TYPE_DIRECT);
    selk_hmc_sd_entry& sd = hmc->sd_table.sd_entry[index];
    const selk_status status = selk_free_dma_memory(hw, &sd.bp);
    sd.entry_type = SELK_SD_TYPE_INVALID;
    return status;
}

// ---- Objects ------------------------------------------------------------------------------------------
selk_status selk_create_lan_hmc_object(selk_hw* hw, selk_hmc_create_obj_info* info) {
    if (info == nullptr) {
        selk_debug(hw, kDebugHmc, "%s: selk_create_lan_hmc_object: bad info ptr\n", _selk_name());
        return SELK_ERR_BAD_PTR;
    }
    selk_hmc_info* hmc = info->hmc_info;
    if (hmc == nullptr || hmc->hmc_obj == nullptr) {
        selk_debug(hw, kDebugHmc, "%s: selk_create_lan_hmc_object: bad hmc_info ptr\n", _selk_name());
        return SELK_ERR_BAD_PTR;
    }
    if (hmc->signature != SELK_HMC_INFO_SIGNATURE) {
        selk_debug(hw, kDebugHmc, "%s: selk_create_lan_hmc_object: bad signature\n", _selk_name());
        return SELK_ERR_BAD_PTR;
    }
    const selk_hmc_obj_info& obj = hmc->hmc_obj[info->rsrc_type];
    if (info->start_idx >= obj.max_cnt || info->start_idx + info->count > obj.max_cnt) {
        const selk_status status =
            info->start_idx >= obj.max_cnt ? SELK_ERR_HMC_OBJECT_INDEX : SELK_ERR_HMC_OBJECT_COUNT;
        selk_debug(hw, kDebugHmc, "%s: selk_create_lan_hmc_object: returns error %d\n", _selk_name(), status);
        return status;
    }
    uint32_t sd_first = 0, sd_limit = 0, pd_first = 0, pd_limit = 0;
    _selk_ranges(obj, info->start_idx, info->count, &sd_first, &sd_limit, &pd_first, &pd_limit);
    if (sd_limit > hmc->sd_table.sd_cnt) {
        return SELK_ERR_HMC_SEGMENT_INDEX;
    }
    if (info->entry_type != SELK_SD_TYPE_PAGED && info->entry_type != SELK_SD_TYPE_DIRECT) {
        return SELK_ERR_HMC_SEGMENT_TYPE;
    }
    for (uint32_t j = sd_first; j < sd_limit; ++j) {
        const uint64_t direct = info->direct_mode_sz != 0 ? info->direct_mode_sz : SELK_HMC_SD_SIZE;
        selk_status status = selk_add_sd_table_entry(hw, hmc, j, info->entry_type, direct);
        if (status != SELK_SUCCESS) {
            _selk_unwind(hw, hmc, sd_first, j, pd_first, pd_limit);
            return status;
        }
        selk_hmc_sd_entry& sd = hmc->sd_table.sd_entry[j];
        if (sd.entry_type == SELK_SD_TYPE_PAGED) {
            const uint32_t from = pd_first > j * SELK_HMC_PD_PER_SD ? pd_first : j * SELK_HMC_PD_PER_SD;
            const uint32_t to = pd_limit < (j + 1) * SELK_HMC_PD_PER_SD ? pd_limit : (j + 1) * SELK_HMC_PD_PER_SD;
            for (uint32_t i = from; i < to; ++i) {
                status = selk_add_pd_table_entry(hw, hmc, i, nullptr);
                if (status != SELK_SUCCESS) {
                    for (uint32_t r = i; r-- > from;) {
                        selk_remove_pd_bp(hw, hmc, r);
                    }
                    _selk_unwind(hw, hmc, sd_first, j + 1, pd_first, from);
                    return status;
                }
            }
        }
        if (!sd.valid) {
            sd.valid = true;
            _selk_program_sd(hw, j, sd.entry_type == SELK_SD_TYPE_PAGED ? sd.pd_page.pa : sd.bp.pa, sd.entry_type);
        }
    }
    return SELK_SUCCESS;
}

selk_status selk_delete_lan_hmc_object(selk_hw* hw, selk_hmc_create_obj_info* info) {
    if (info == nullptr) {
        selk_debug(hw, kDebugHmc, "%s: selk_delete_hmc_object: bad info ptr\n", _selk_name());
        return SELK_ERR_BAD_PTR;
    }
    selk_hmc_info* hmc = info->hmc_info;
    const char* bad = hmc == nullptr                              ? "bad info->hmc_info ptr"
                      : hmc->signature != SELK_HMC_INFO_SIGNATURE ? "bad hmc_info->signature"
                      : hmc->sd_table.sd_entry == nullptr         ? "bad sd_entry"
                      : hmc->hmc_obj == nullptr                   ? "bad hmc_info->hmc_obj"
                                                                  : nullptr;
    if (bad != nullptr) {
        selk_debug(hw, kDebugHmc, "%s: selk_delete_hmc_object: %s\n", _selk_name(), bad);
        return SELK_ERR_BAD_PTR;
    }
    const selk_hmc_obj_info& obj = hmc->hmc_obj[info->rsrc_type];
    if (info->start_idx >= obj.cnt || info->start_idx + info->count > obj.cnt) {
        const selk_status status = info->start_idx >= obj.cnt ? SELK_ERR_HMC_OBJECT_INDEX : SELK_ERR_HMC_OBJECT_COUNT;
        selk_debug(hw, kDebugHmc, "%s: selk_delete_hmc_object: returns error %d\n", _selk_name(), status);
        return status;
    }
    uint32_t sd_first = 0, sd_limit = 0, pd_first = 0, pd_limit = 0;
    _selk_ranges(obj, info->start_idx, info->count, &sd_first, &sd_limit, &pd_first, &pd_limit);
    for (uint32_t i = pd_first; i < pd_limit; ++i) {
        const uint32_t j = i >> 9;
        if (j >= hmc->sd_table.sd_cnt) {
            break;
        }
        selk_hmc_sd_entry& sd = hmc->sd_table.sd_entry[j];
        if (sd.entry_type == SELK_SD_TYPE_PAGED && sd.pd_entry != nullptr &&
            sd.pd_entry[i & (SELK_HMC_PD_PER_SD - 1)].valid) {
            const selk_status status = selk_remove_pd_bp(hw, hmc, i);
            if (status != SELK_SUCCESS) {
                return status;
            }
        }
    }
    if (sd_limit > hmc->sd_table.sd_cnt) {
        return SELK_ERR_HMC_SEGMENT_INDEX;
    }
    for (uint32_t j = sd_first; j < sd_limit; ++j) {
        if (!hmc->sd_table.sd_entry[j].valid) {
            continue;
        }
        const selk_status status = _selk_remove_sd(hw, hmc, j);
        if (status != SELK_SUCCESS && status != SELK_ERR_HMC_SEGMENT_TYPE) {
            return status;
        }
    }
    return SELK_SUCCESS;
}

selk_status selk_configure_lan_hmc(selk_hw* hw, uint32_t model) {
    if (model > SELK_HMC_MODEL_PAGED_ONLY) {
        selk_debug(hw, kDebugHmc, "%s: selk_configure_lan_hmc: Unknown SD type: %d\n", _selk_name(),
                   SELK_ERR_HMC_SEGMENT_TYPE);
        return SELK_ERR_HMC_SEGMENT_TYPE;
    }
    if (hw->hmc.hmc_obj == nullptr) {
        return SELK_ERR_BAD_PTR;
    }
    selk_hmc_create_obj_info info = {&hw->hmc, SELK_HMC_LAN_FULL,   0,
                                     1,        SELK_SD_TYPE_DIRECT, hw->hmc.hmc_obj[SELK_HMC_LAN_FULL].size};
    if (model == SELK_HMC_MODEL_PAGED_ONLY) {
        info.entry_type = SELK_SD_TYPE_PAGED;
    }
    selk_status status = selk_create_lan_hmc_object(hw, &info);
    if (status != SELK_SUCCESS && model == SELK_HMC_MODEL_DIRECT_PREFERRED) {
        info.entry_type = SELK_SD_TYPE_PAGED;
        status = selk_create_lan_hmc_object(hw, &info);
    }
    if (status != SELK_SUCCESS) {
        return status;
    }
    const uint32_t pf = hw->hmc.hmc_fn_id;
    for (uint32_t k = SELK_HMC_LAN_TX; k < SELK_HMC_OBJECT_KINDS; ++k) {
        const uint32_t at = 4 * pf + SELK_HMC_OBJECT_STRIDE * (k - 1);
        selk_wr32(hw, SELK_HMC_OBJECT_BASE + at, (uint32_t)(hw->hmc.hmc_obj[k].base >> 9) & kBaseMask);
        selk_wr32(hw, SELK_HMC_OBJECT_COUNT + at, hw->hmc.hmc_obj[k].cnt);
    }
    return SELK_SUCCESS;
}

selk_status selk_shutdown_lan_hmc(selk_hw* hw) {
    selk_hmc_create_obj_info info = {&hw->hmc, SELK_HMC_LAN_FULL, 0, 1, 0, 0};
    const selk_status status = selk_delete_lan_hmc_object(hw, &info);
    selk_free_virtual_memory(hw, &hw->hmc.sd_table.addr);
    hw->hmc.sd_table.sd_entry = nullptr;
    hw->hmc.sd_table.sd_cnt = 0;
    selk_free_virtual_memory(hw, &hw->hmc.hmc_obj_virt_mem);
    hw->hmc.hmc_obj = nullptr;
    hw->hmc.signature = 0;
    return status;
}

selk_status selk_hmc_get_object_va(selk_hw* hw, uint8_t** object_base, uint32_t rsrc_type, uint32_t index) {
    selk_hmc_info& hmc = hw->hmc;
    const char* bad = hmc.hmc_obj == nullptr                     ? "bad hmc_info->hmc_obj ptr"
                      : object_base == nullptr                   ? "bad object_base ptr"
                      : hmc.signature != SELK_HMC_INFO_SIGNATURE ? "bad hmc_info->signature"
                                                                 : nullptr;
    if (bad != nullptr) {
        selk_debug(hw, kDebugHmc, "%s: selk_hmc_get_object_va: %s\n", _selk_name(), bad);
        return SELK_ERR_BAD_PTR;
    }
    const selk_hmc_obj_info& obj = hmc.hmc_obj[rsrc_type];
    if (index >= obj.cnt) {
        selk_debug(hw, kDebugHmc, "%s: selk_hmc_get_object_va: returns error %d\n", _selk_name(),
                   SELK_ERR_HMC_OBJECT_INDEX);
        return SELK_ERR_HMC_OBJECT_INDEX;
    }
    const uint64_t offset = index * obj.size + obj.base;
    const uint32_t j = (uint32_t)(offset >> kSdShift);
    if (j >= hmc.sd_table.sd_cnt || !hmc.sd_table.sd_entry[j].valid) {
        return SELK_ERR_HMC_SEGMENT_INDEX;
    }
    selk_hmc_sd_entry& sd = hmc.sd_table.sd_entry[j];
    if (sd.entry_type == SELK_SD_TYPE_PAGED) {
        const selk_hmc_pd_entry& pd = sd.pd_entry[(offset >> kPdShift) & (SELK_HMC_PD_PER_SD - 1)];
        *object_base = static_cast<uint8_t*>(pd.bp.va) + (offset & (SELK_HMC_PAGE_SIZE - 1));
    } else {
        *object_base = static_cast<uint8_t*>(sd.bp.va) + (offset & (SELK_HMC_SD_SIZE - 1));
    }
    return SELK_SUCCESS;
}

// ---- Context packing -----------------------------------------------------------------------------------
void selk_hmc_record_set(selk_hmc_context_record* record, const selk_ctx_ele* table, uint32_t row, uint64_t value) {
    for (uint16_t i = 0; i < table[row].size_of; ++i) {
        record->bytes[table[row].offset + i] = (uint8_t)(value >> (8 * i));
    }
}

uint64_t selk_hmc_record_get(const selk_hmc_context_record* record, const selk_ctx_ele* table, uint32_t row) {
    uint64_t value = 0;
    for (uint16_t i = 0; i < table[row].size_of; ++i) {
        value |= (uint64_t)record->bytes[table[row].offset + i] << (8 * i);
    }
    return value;
}

namespace {

uint64_t _selk_mask(const selk_ctx_ele& e) { return e.width >= 64 ? ~0ull : (1ull << e.width) - 1; }

}  // namespace

void selk_hmc_set_ctx(uint8_t* context, const selk_hmc_context_record* record, const selk_ctx_ele* table) {
    for (uint32_t r = 0; table[r].width != 0; ++r) {
        const selk_ctx_ele& e = table[r];
        const uint32_t shift = e.lsb % 8;
        const uint64_t value = selk_hmc_record_get(record, table, r) & _selk_mask(e);
        // The field spans at most size + 1 bytes from its first one.
        const uint32_t span = (shift + e.width + 7) / 8;
        uint8_t* at = context + e.lsb / 8;
        for (uint32_t b = 0; b < span; ++b) {
            const int bit = (int)(8 * b) - (int)shift;
            const uint64_t mask = _selk_mask(e);
            const uint8_t m = (uint8_t)(bit >= 0 ? mask >> bit : mask << -bit);
            const uint8_t v = (uint8_t)(bit >= 0 ? value >> bit : value << -bit);
            at[b] = (uint8_t)((at[b] & ~m) | (v & m));
        }
    }
}

void selk_hmc_get_ctx(const uint8_t* context, selk_hmc_context_record* record, const selk_ctx_ele* table) {
    for (uint32_t r = 0; table[r].width != 0; ++r) {
        const selk_ctx_ele& e = table[r];
        const uint32_t shift = e.lsb % 8;
        const uint32_t span = (shift + e.width + 7) / 8;
        const uint8_t* at = context + e.lsb / 8;
        uint64_t value = 0;
        for (uint32_t b = 0; b < span; ++b) {
            const int bit = (int)(8 * b) - (int)shift;
            value |= bit >= 0 ? (uint64_t)at[b] << bit : (uint64_t)at[b] >> -bit;
        }
        selk_hmc_record_set(record, table, r, value & _selk_mask(e));
    }
}

namespace {

selk_status _selk_context(selk_hw* hw, uint32_t kind, uint16_t queue, const selk_ctx_ele* table,
                          const selk_hmc_context_record* in, selk_hmc_context_record* out) {
    uint8_t* va = nullptr;
    const selk_status status = selk_hmc_get_object_va(hw, &va, kind, queue);
    if (status != SELK_SUCCESS) {
        return status;
    }
    const uint32_t size = (uint32_t)hw->hmc.hmc_obj[kind].size;
    uint8_t bytes[SELK_HMC_TX_CONTEXT_BYTES] = {};
    const uint32_t length = size < sizeof(bytes) ? size : (uint32_t)sizeof(bytes);
    if (in == nullptr && out == nullptr) {
        selk_dma_copy(hw, va, bytes, length, SELK_NONDMA_TO_DMA);  // clear
        return SELK_SUCCESS;
    }
    selk_dma_copy(hw, bytes, va, length, SELK_DMA_TO_NONDMA);
    if (in != nullptr) {
        selk_hmc_set_ctx(bytes, in, table);
        selk_dma_copy(hw, va, bytes, length, SELK_NONDMA_TO_DMA);
    } else {
        selk_hmc_get_ctx(bytes, out, table);
    }
    return SELK_SUCCESS;
}

}  // namespace

selk_status selk_clear_lan_tx_queue_context(selk_hw* hw, uint16_t queue) {
    return _selk_context(hw, SELK_HMC_LAN_TX, queue, selk_hmc_txq_ce_info, nullptr, nullptr);
}
selk_status selk_set_lan_tx_queue_context(selk_hw* hw, uint16_t queue, const selk_hmc_context_record* record) {
    return _selk_context(hw, SELK_HMC_LAN_TX, queue, selk_hmc_txq_ce_info, record, nullptr);
}
selk_status selk_get_lan_tx_queue_context(selk_hw* hw, uint16_t queue, selk_hmc_context_record* record) {
    return _selk_context(hw, SELK_HMC_LAN_TX, queue, selk_hmc_txq_ce_info, nullptr, record);
}
selk_status selk_clear_lan_rx_queue_context(selk_hw* hw, uint16_t queue) {
    return _selk_context(hw, SELK_HMC_LAN_RX, queue, selk_hmc_rxq_ce_info, nullptr, nullptr);
}
selk_status selk_set_lan_rx_queue_context(selk_hw* hw, uint16_t queue, const selk_hmc_context_record* record) {
    return _selk_context(hw, SELK_HMC_LAN_RX, queue, selk_hmc_rxq_ce_info, record, nullptr);
}
selk_status selk_get_lan_rx_queue_context(selk_hw* hw, uint16_t queue, selk_hmc_context_record* record) {
    return _selk_context(hw, SELK_HMC_LAN_RX, queue, selk_hmc_rxq_ce_info, nullptr, record);
}
