// VSIs of the 100-gigabit embedded switch: the VSI context record, the add/update/get/free
// VSI admin commands (0x0210-0x0213), the table of VSI handles that maps a software handle
// to the firmware's VSI number, and the reading of the switch configuration (0x0200) that
// names the firmware's default VSI and fills the port record.
#pragma once

#include <cstdint>

#include "vexa_type.h"

constexpr uint16_t VEXA_AQC_GET_SW_CFG = 0x0200;
constexpr uint16_t VEXA_AQC_ADD_VSI = 0x0210;
constexpr uint16_t VEXA_AQC_UPDATE_VSI = 0x0211;
constexpr uint16_t VEXA_AQC_GET_VSI_PARAMS = 0x0212;
constexpr uint16_t VEXA_AQC_FREE_VSI = 0x0213;

constexpr uint16_t VEXA_VSI_NUM_MASK = 0x03FF;
constexpr uint16_t VEXA_VSI_NUM_VALID = 0x8000;
constexpr uint32_t VEXA_VSI_PROPERTIES_SIZE = 128;
constexpr uint16_t VEXA_NO_DEFAULT_VSI = 255;
constexpr uint32_t VEXA_SW_CFG_BUFFER = 2048;
constexpr uint32_t VEXA_SW_CFG_ELEMENT = 6;

// Offsets in the VSI properties block and the values the test VSI writes there.
constexpr uint32_t VEXA_VSI_PROP_VALID_SECTIONS = 0;
constexpr uint32_t VEXA_VSI_PROP_SW_ID = 2;
constexpr uint32_t VEXA_VSI_PROP_SW_FLAGS = 3;
constexpr uint32_t VEXA_VSI_PROP_SW_FLAGS2 = 4;
constexpr uint32_t VEXA_VSI_PROP_SEC_FLAGS = 6;
constexpr uint32_t VEXA_VSI_PROP_VLAN_FLAGS = 12;

// Element types of the switch configuration.
constexpr uint16_t VEXA_SW_ELEM_PHY_PORT = 0;
constexpr uint16_t VEXA_SW_ELEM_VIRT_PORT = 1;
constexpr uint16_t VEXA_SW_ELEM_VSI = 2;
constexpr uint16_t VEXA_SW_ELEM_SRV_PORT = 3;

struct vexa_vsi_ctx {
    uint16_t vsi_num;
    uint16_t vsis_allocd;
    uint16_t vsis_unallocated;
    uint16_t flags;
    uint8_t info[VEXA_VSI_PROPERTIES_SIZE];
    uint8_t alloc_from_pool;
    uint16_t num_lan_q_entries[VEXA_MAX_TRAFFIC_CLASS];
    void* lan_q_ctx[VEXA_MAX_TRAFFIC_CLASS];
    vexa_bw_info sched_bw[VEXA_MAX_TRAFFIC_CLASS];  // the VSI node's settings per class
};

int vexa_aq_add_vsi(vexa_hw* hw, vexa_vsi_ctx* ctx);
int vexa_aq_update_vsi(vexa_hw* hw, vexa_vsi_ctx* ctx);
int vexa_aq_get_vsi_params(vexa_hw* hw, vexa_vsi_ctx* ctx);
int vexa_aq_free_vsi(vexa_hw* hw, vexa_vsi_ctx* ctx, bool keep_alloc);

bool vexa_vsi_handle_valid(const vexa_hw* hw, uint16_t handle);
uint16_t vexa_vsi_number_of_handle(const vexa_hw* hw, uint16_t handle);
vexa_vsi_ctx* vexa_vsi_ctx_of_handle(const vexa_hw* hw, uint16_t handle);
// Stores a copy of the whole record under the handle (the table owns it); returns -11 when
// no copy can be made (the VSI is freed again).
int vexa_vsi_store_ctx(vexa_hw* hw, uint16_t handle, const vexa_vsi_ctx* ctx);
int vexa_vsi_add_handle(vexa_hw* hw, uint16_t handle, vexa_vsi_ctx* ctx);
int vexa_vsi_free_handle(vexa_hw* hw, uint16_t handle, vexa_vsi_ctx* ctx, bool keep_alloc);
int vexa_vsi_update_handle(vexa_hw* hw, uint16_t handle, vexa_vsi_ctx* ctx);
void vexa_free_vsi_queue_contexts(vexa_hw* hw, uint16_t handle);
void vexa_drop_vsi_ctx(vexa_hw* hw, uint16_t handle);
void vexa_drop_all_vsi_ctx(vexa_hw* hw);

int vexa_aq_read_switch_config(vexa_hw* hw, uint8_t* buffer, uint16_t length, uint16_t* next, uint16_t* count);
// Reads the whole switch configuration: the default VSI number and the port record.
int vexa_load_switch_config(vexa_hw* hw);
