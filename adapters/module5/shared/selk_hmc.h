// The LAN host memory cache of a 40-gigabit function: the region in host DMA memory that holds
// the transmit and receive queue contexts, addressed by the device through the segment (SD,
// 2 MB) and page (PD, 4 KB) descriptors the driver programs; its sizing from the function's
// object registers, object creation and deletion, the address of one object, and the queue
// context field tables with their packing.
#pragma once

#include <cstdint>

#include "selk_type.h"

enum selk_hmc_rsrc_type : uint32_t {
    SELK_HMC_LAN_FULL = 0,
    SELK_HMC_LAN_TX = 1,
    SELK_HMC_LAN_RX = 2,
    SELK_HMC_FCOE_CTX = 3,
    SELK_HMC_FCOE_FILT = 4,
};

enum selk_sd_entry_type : uint32_t {
    SELK_SD_TYPE_INVALID = 0,
    SELK_SD_TYPE_PAGED = 1,
    SELK_SD_TYPE_DIRECT = 2,
};

// selk_configure_lan_hmc models.
constexpr uint32_t SELK_HMC_MODEL_DIRECT_PREFERRED = 0;
constexpr uint32_t SELK_HMC_MODEL_DIRECT_ONLY = 1;
constexpr uint32_t SELK_HMC_MODEL_PAGED_ONLY = 2;

constexpr uint64_t SELK_HMC_SD_SIZE = 0x200000;
constexpr uint32_t SELK_HMC_PAGE_SIZE = 4096;
constexpr uint32_t SELK_HMC_PD_PER_SD = 512;
constexpr uint32_t SELK_HMC_ALIGNMENT = 512;
// The fixed object sizes the region is sized with.
constexpr uint32_t SELK_HMC_TX_CONTEXT_BYTES = 128;
constexpr uint32_t SELK_HMC_RX_CONTEXT_BYTES = 32;
constexpr uint32_t SELK_HMC_FCOE_BYTES = 64;
// SD data low: the valid bit, the type bit (1 direct) and bit 11.
constexpr uint32_t SELK_HMC_SD_VALID = 0x1;
constexpr uint32_t SELK_HMC_SD_DIRECT = 0x2;
constexpr uint32_t SELK_HMC_SD_PROGRAMMED = 0x800;
constexpr uint32_t SELK_HMC_SD_WRITE = 0x80000000;

struct selk_hmc_create_obj_info {
    selk_hmc_info* hmc_info;
    uint32_t rsrc_type;
    uint32_t start_idx;
    uint32_t count;
    uint32_t entry_type;
    uint64_t direct_mode_sz;
};

selk_status selk_init_lan_hmc(selk_hw* hw, uint32_t txq_num, uint32_t rxq_num, uint32_t fcoe_cntx_num,
                              uint32_t fcoe_filt_num);
selk_status selk_configure_lan_hmc(selk_hw* hw, uint32_t model);
selk_status selk_shutdown_lan_hmc(selk_hw* hw);
selk_status selk_create_lan_hmc_object(selk_hw* hw, selk_hmc_create_obj_info* info);
selk_status selk_delete_lan_hmc_object(selk_hw* hw, selk_hmc_create_obj_info* info);
selk_status selk_hmc_get_object_va(selk_hw* hw, uint8_t** object_base, uint32_t rsrc_type, uint32_t index);

selk_status selk_add_sd_table_entry(selk_hw* hw, selk_hmc_info* hmc, uint32_t sd_index, uint32_t type,
                                    uint64_t direct_mode_sz);
selk_status selk_add_pd_table_entry(selk_hw* hw, selk_hmc_info* hmc, uint32_t pd_index, selk_dma_mem* rsrc_pg);
selk_status selk_remove_pd_bp(selk_hw* hw, selk_hmc_info* hmc, uint32_t index);
selk_status selk_prep_remove_pd_page(selk_hmc_info* hmc, uint32_t index);
selk_status selk_remove_pd_page_new(selk_hw* hw, selk_hmc_info* hmc, uint32_t index, bool is_pf);
selk_status selk_prep_remove_sd_bp(selk_hmc_info* hmc, uint32_t index);
selk_status selk_remove_sd_bp_new(selk_hw* hw, selk_hmc_info* hmc, uint32_t index, bool is_pf);

// ---- Queue contexts ---------------------------------------------------------------------------------
// One row of a context table: where the value sits in the caller's record (offset, bytes) and
// where the field sits in the context (width, lowest bit). A row of width 0 ends the table.
struct selk_ctx_ele {
    uint16_t offset;
    uint16_t size_of;
    uint16_t width;
    uint16_t lsb;
};

constexpr uint32_t SELK_TX_CONTEXT_ROWS = 57;
constexpr uint32_t SELK_RX_CONTEXT_ROWS = 24;
// The caller's record: one value per row, of the row's size, in row order.
constexpr uint32_t SELK_CONTEXT_RECORD_BYTES = 256;
struct selk_hmc_context_record {
    uint8_t bytes[SELK_CONTEXT_RECORD_BYTES];
};

// The tables, each ending with a row of width 0.
extern const selk_ctx_ele* const selk_hmc_txq_ce_info;
extern const selk_ctx_ele* const selk_hmc_rxq_ce_info;

// Named rows the module fills.
constexpr uint32_t SELK_TXQ_HEAD = 0;
constexpr uint32_t SELK_TXQ_NEW_CONTEXT = 1;
constexpr uint32_t SELK_TXQ_BASE = 2;
constexpr uint32_t SELK_TXQ_FC_ENABLE = 4;  // the bit at 90
constexpr uint32_t SELK_TXQ_HEAD_WB_ENABLE = 9;
constexpr uint32_t SELK_TXQ_QLEN = 10;
constexpr uint32_t SELK_TXQ_HEAD_WB_ADDRESS = 14;
constexpr uint32_t SELK_TXQ_READY_LIST = 16;
constexpr uint32_t SELK_TXQ_BIT_28 = 21;
constexpr uint32_t SELK_TXQ_BIT_29 = 22;
constexpr uint32_t SELK_RXQ_HEAD = 0;
constexpr uint32_t SELK_RXQ_BASE = 2;
constexpr uint32_t SELK_RXQ_QLEN = 3;
constexpr uint32_t SELK_RXQ_DATA_BUFFER = 4;
constexpr uint32_t SELK_RXQ_HEADER_BUFFER = 5;
constexpr uint32_t SELK_RXQ_DESCRIPTOR_TYPE = 6;
constexpr uint32_t SELK_RXQ_DESCRIPTOR_SIZE = 7;
constexpr uint32_t SELK_RXQ_CRC_STRIP = 8;
constexpr uint32_t SELK_RXQ_MAX_FRAME = 14;

// A value of the record by its row (writes the row's size bytes, little-endian).
void selk_hmc_record_set(selk_hmc_context_record* record, const selk_ctx_ele* table, uint32_t row, uint64_t value);
uint64_t selk_hmc_record_get(const selk_hmc_context_record* record, const selk_ctx_ele* table, uint32_t row);
// Packs every row of the record into the context bytes (and the reverse).
void selk_hmc_set_ctx(uint8_t* context, const selk_hmc_context_record* record, const selk_ctx_ele* table);
void selk_hmc_get_ctx(const uint8_t* context, selk_hmc_context_record* record, const selk_ctx_ele* table);

selk_status selk_clear_lan_tx_queue_context(selk_hw* hw, uint16_t queue);
selk_status selk_set_lan_tx_queue_context(selk_hw* hw, uint16_t queue, const selk_hmc_context_record* record);
selk_status selk_get_lan_tx_queue_context(selk_hw* hw, uint16_t queue, selk_hmc_context_record* record);
selk_status selk_clear_lan_rx_queue_context(selk_hw* hw, uint16_t queue);
selk_status selk_set_lan_rx_queue_context(selk_hw* hw, uint16_t queue, const selk_hmc_context_record* record);
selk_status selk_get_lan_rx_queue_context(selk_hw* hw, uint16_t queue, selk_hmc_context_record* record);
