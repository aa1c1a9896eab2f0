// VSIs of the 100-gigabit embedded switch and the switch configuration (vexa_switch_vsi.h).
#include "vexa_switch_vsi.h"

#include <cstring>

#include "vexa_controlq.h"
#include "vexa_osdep.h"

namespace {

constexpr uint64_t VEXA_DBG_SW = 0x2000;
constexpr uint16_t VEXA_SW_ELEM_TYPE_SHIFT = 14;
constexpr uint16_t VEXA_SW_FUNC_MASK = 0x7FFF;
constexpr uint16_t VEXA_SW_FUNC_IS_VF = 0x8000;
constexpr uint8_t VEXA_NOT_PHYSICAL = 0xFF;

void _vexa_vsi_counts(vexa_vsi_ctx* ctx, const vexa_aq_desc* desc) {
    ctx->vsis_allocd = vexa_desc_get16(desc, 20);
    ctx->vsis_unallocated = vexa_desc_get16(desc, 22);
}

}  // namespace

int vexa_aq_add_vsi(vexa_hw* hw, vexa_vsi_ctx* ctx) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_ADD_VSI);
    if (ctx->alloc_from_pool == 0) {
        vexa_desc_put16(&desc, 16, (uint16_t)(ctx->vsi_num | VEXA_VSI_NUM_VALID));
    }
    vexa_desc_put16(&desc, 22, ctx->flags);
    desc.flags |= VEXA_AQ_FLAG_RD;
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, ctx->info, VEXA_VSI_PROPERTIES_SIZE, nullptr);
    if (status == VEXA_SUCCESS) {
        ctx->vsi_num = (uint16_t)(vexa_desc_get16(&desc, 16) & VEXA_VSI_NUM_MASK);
        _vexa_vsi_counts(ctx, &desc);
    }
    return status;
}

int vexa_aq_update_vsi(vexa_hw* hw, vexa_vsi_ctx* ctx) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_UPDATE_VSI);
    vexa_desc_put16(&desc, 16, (uint16_t)(ctx->vsi_num | VEXA_VSI_NUM_VALID));
    desc.flags |= VEXA_AQ_FLAG_RD;
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, ctx->info, VEXA_VSI_PROPERTIES_SIZE, nullptr);
    if (status == VEXA_SUCCESS) {
        _vexa_vsi_counts(ctx, &desc);
    }
    return status;
}

int vexa_aq_get_vsi_params(vexa_hw* hw, vexa_vsi_ctx* ctx) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_GET_VSI_PARAMS);
    vexa_desc_put16(&desc, 16, (uint16_t)(ctx->vsi_num | VEXA_VSI_NUM_VALID));
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, ctx->info, VEXA_VSI_PROPERTIES_SIZE, nullptr);
    if (status == VEXA_SUCCESS) {
        ctx->vsi_num = (uint16_t)(vexa_desc_get16(&desc, 16) & VEXA_VSI_NUM_MASK);
        _vexa_vsi_counts(ctx, &desc);
    }
    return status;
}

int vexa_aq_free_vsi(vexa_hw* hw, vexa_vsi_ctx* ctx, bool keep_alloc) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_FREE_VSI);
    vexa_desc_put16(&desc, 16, (uint16_t)(ctx->vsi_num | VEXA_VSI_NUM_VALID));
    if (keep_alloc) {
        vexa_desc_put16(&desc, 18, 1);
    }
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
    if (status == VEXA_SUCCESS) {
        _vexa_vsi_counts(ctx, &desc);
    }
    return status;
}

bool vexa_vsi_handle_valid(const vexa_hw* hw, uint16_t handle) {
    return handle < VEXA_MAX_VSI && hw->vsi_ctx[handle] != nullptr;
}

uint16_t vexa_vsi_number_of_handle(const vexa_hw* hw, uint16_t handle) { return hw->vsi_ctx[handle]->vsi_num; }

vexa_vsi_ctx* vexa_vsi_ctx_of_handle(const vexa_hw* hw, uint16_t handle) {
    return handle < VEXA_MAX_VSI ? hw->vsi_ctx[handle] : nullptr;
}

int vexa_vsi_store_ctx(vexa_hw* hw, uint16_t handle, const vexa_vsi_ctx* ctx) {
    if (handle >= VEXA_MAX_VSI) {
        return VEXA_ERR_PARAM;
    }
    if (hw->vsi_ctx[handle] != nullptr) {
        hw->vsi_ctx[handle]->vsi_num = ctx->vsi_num;
        return VEXA_SUCCESS;
    }
    auto* copy = static_cast<vexa_vsi_ctx*>(vexa_heap_alloc(hw, sizeof(vexa_vsi_ctx)));
    if (copy == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    memcpy(copy, ctx, sizeof(*copy));
    hw->vsi_ctx[handle] = copy;
    return VEXA_SUCCESS;
}

int vexa_vsi_add_handle(vexa_hw* hw, uint16_t handle, vexa_vsi_ctx* ctx) {
    if (handle >= VEXA_MAX_VSI) {
        return VEXA_ERR_PARAM;
    }
    int status = vexa_aq_add_vsi(hw, ctx);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    status = vexa_vsi_store_ctx(hw, handle, ctx);
    if (status != VEXA_SUCCESS) {
        (void)vexa_aq_free_vsi(hw, ctx, false);
    }
    return status;
}

int vexa_vsi_free_handle(vexa_hw* hw, uint16_t handle, vexa_vsi_ctx* ctx, bool keep_alloc) {
    if (!vexa_vsi_handle_valid(hw, handle)) {
        return VEXA_ERR_PARAM;
    }
    ctx->vsi_num = vexa_vsi_number_of_handle(hw, handle);
    const int status = vexa_aq_free_vsi(hw, ctx, keep_alloc);
    if (status == VEXA_SUCCESS) {
        vexa_drop_vsi_ctx(hw, handle);
    }
    return status;
}

int vexa_vsi_update_handle(vexa_hw* hw, uint16_t handle, vexa_vsi_ctx* ctx) {
    if (!vexa_vsi_handle_valid(hw, handle)) {
        return VEXA_ERR_PARAM;
    }
    ctx->vsi_num = vexa_vsi_number_of_handle(hw, handle);
    return vexa_aq_update_vsi(hw, ctx);
}

void vexa_free_vsi_queue_contexts(vexa_hw* hw, uint16_t handle) {
    vexa_vsi_ctx* ctx = vexa_vsi_ctx_of_handle(hw, handle);
    if (ctx == nullptr) {
        return;
    }
    for (uint32_t tc = 0; tc < VEXA_MAX_TRAFFIC_CLASS; ++tc) {
        if (ctx->lan_q_ctx[tc] != nullptr) {
            vexa_heap_free(hw, ctx->lan_q_ctx[tc]);
            ctx->lan_q_ctx[tc] = nullptr;
        }
    }
}

void vexa_drop_vsi_ctx(vexa_hw* hw, uint16_t handle) {
    if (vexa_vsi_ctx_of_handle(hw, handle) == nullptr) {
        return;
    }
    vexa_free_vsi_queue_contexts(hw, handle);
    vexa_heap_free(hw, hw->vsi_ctx[handle]);
    hw->vsi_ctx[handle] = nullptr;
}

void vexa_drop_all_vsi_ctx(vexa_hw* hw) {
    for (uint16_t handle = 0; handle < VEXA_MAX_VSI; ++handle) {
        vexa_drop_vsi_ctx(hw, handle);
    }
}

int vexa_aq_read_switch_config(vexa_hw* hw, uint8_t* buffer, uint16_t length, uint16_t* next, uint16_t* count) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_GET_SW_CFG);
    vexa_desc_put16(&desc, 18, *next);
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, buffer, length, nullptr);
    if (status == VEXA_SUCCESS) {
        *next = vexa_desc_get16(&desc, 18);
        *count = vexa_desc_get16(&desc, 20);
    }
    return status;
}

namespace {

// Takes one element of the configuration; the filled port count goes up for a port.
int _vexa_take_switch_element(vexa_hw* hw, const uint8_t* element, uint32_t* filled) {
    const uint16_t word = (uint16_t)(element[0] | element[1] << 8);
    const uint16_t number = (uint16_t)(word & VEXA_VSI_NUM_MASK);
    const uint16_t type = (uint16_t)(word >> VEXA_SW_ELEM_TYPE_SHIFT);
    const uint16_t sw_id = (uint16_t)(element[2] | element[3] << 8);
    const uint16_t func = (uint16_t)(element[4] | element[5] << 8);
    if (type == VEXA_SW_ELEM_VSI) {
        if (hw->fw_vsi_num != VEXA_NO_DEFAULT_VSI) {
            vexa_trace_masked(hw, VEXA_DBG_SW, "fw_vsi_num %d -> %d\n", (int)hw->fw_vsi_num, (int)number);
        }
        hw->fw_vsi_num = number;
        return VEXA_SUCCESS;
    }
    if (type != VEXA_SW_ELEM_PHY_PORT && type != VEXA_SW_ELEM_VIRT_PORT) {
        // A server port belongs to the several-ports layout this device does not report.
        vexa_trace_masked(hw, VEXA_DBG_SW, "incorrect VSI/port type received\n");
        return VEXA_SUCCESS;
    }
    if (*filled == 1 || hw->port_info == nullptr) {
        vexa_trace_masked(hw, VEXA_DBG_SW, "more ports than expected\n");
        return VEXA_ERR_CFG;
    }
    vexa_port_info* port = hw->port_info;
    port->lport = (uint8_t)number;
    port->sw_id = sw_id;
    port->pf_vf_num = (uint16_t)(func & VEXA_SW_FUNC_MASK);
    port->is_vf = (func & VEXA_SW_FUNC_IS_VF) != 0 ? 1 : 0;
    port->phys_lport = type == VEXA_SW_ELEM_PHY_PORT ? (uint8_t)number : VEXA_NOT_PHYSICAL;
    ++*filled;
    return VEXA_SUCCESS;
}

}  // namespace

int vexa_load_switch_config(vexa_hw* hw) {
    auto* buffer = static_cast<uint8_t*>(vexa_heap_alloc(hw, VEXA_SW_CFG_BUFFER));
    if (buffer == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    uint16_t next = 0;
    uint32_t filled = 0;
    int status = VEXA_SUCCESS;
    do {
        uint16_t count = 0;
        memset(buffer, 0, VEXA_SW_CFG_BUFFER);
        status = vexa_aq_read_switch_config(hw, buffer, VEXA_SW_CFG_BUFFER, &next, &count);
        for (uint16_t i = 0;
             status == VEXA_SUCCESS && i < count && (i + 1u) * VEXA_SW_CFG_ELEMENT <= VEXA_SW_CFG_BUFFER; ++i) {
            status = _vexa_take_switch_element(hw, buffer + i * VEXA_SW_CFG_ELEMENT, &filled);
        }
    } while (status == VEXA_SUCCESS && next != 0);
    vexa_heap_free(hw, buffer);
    if (status == VEXA_SUCCESS && hw->fw_vsi_num == VEXA_NO_DEFAULT_VSI) {
        vexa_trace_masked(hw, VEXA_DBG_SW, "physical port and/or default VSI not found\n");
        status = VEXA_ERR_CFG;
    }
    return status;
}
