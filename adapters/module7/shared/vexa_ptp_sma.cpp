// The GPIO expander of the SMA connectors and the SMA modes of the boards.
#include "vexa_ptp_sma.h"

#include "vexa_alternate.h"
#include "vexa_osdep.h"
#include "vexa_phy.h"

namespace {

constexpr uint16_t kDeviceQsfp = 0x1592;
constexpr uint16_t kDeviceSfp = 0x1593;
// Boards whose SMA connectors take only modes 1 and 5.
constexpr uint16_t kRestrictedQsfp[] = {0x0F, 0x10, 0x12};
constexpr uint16_t kRestrictedSfp[] = {0x0E, 0x0F, 0x10, 0x11, 0x02E9, 0x02EA};

template <size_t N>
bool _vexa_listed(const uint16_t (&list)[N], uint16_t value) {
    for (uint16_t v : list) {
        if (v == value) {
            return true;
        }
    }
    return false;
}

vexa_i2c_topo_addr _vexa_expander_addr(uint16_t handle) {
    vexa_i2c_topo_addr topo = {};
    topo.node_type_ctx = VEXA_EXPANDER_I2C_CONTEXT | VEXA_TOPO_NODE_EXPANDER;
    topo.node_handle = handle;
    return topo;
}

}  // namespace

int vexa_get_expander_handle(vexa_hw* hw, uint16_t* handle) {
    if (hw->ptp_expander_handle != 0) {
        *handle = hw->ptp_expander_handle;
        return VEXA_SUCCESS;
    }
    if (hw->device_id != kDeviceQsfp && hw->device_id != kDeviceSfp) {
        return VEXA_ERR_NOT_SUPPORTED;
    }
    uint16_t controller = 0;
    if (vexa_search_topo_node(hw, VEXA_TOPO_NODE_EXPANDER, VEXA_TOPO_PART_EXPANDER, &controller) != VEXA_SUCCESS) {
        return VEXA_ERR_NOT_SUPPORTED;
    }
    uint8_t pin[16] = {};
    pin[2] = VEXA_EXPANDER_PIN_PARAM;
    pin[4] = (uint8_t)controller;
    pin[5] = (uint8_t)(controller >> 8);
    pin[6] = VEXA_EXPANDER_PIN_SELECTOR;
    uint16_t expander = 0;
    if (vexa_aq_get_link_topo_pin(hw, pin, &expander) != VEXA_SUCCESS) {
        return VEXA_ERR_NOT_SUPPORTED;
    }
    uint8_t query[16] = {};
    query[2] = VEXA_TOPO_NODE_EXPANDER;
    query[3] = hw->device_id == kDeviceQsfp ? 1 : 2;
    query[4] = (uint8_t)expander;
    query[5] = (uint8_t)(expander >> 8);
    uint8_t part = 0;
    uint16_t found = 0;
    if (vexa_aq_query_topo_node(hw, query, &part, &found) != VEXA_SUCCESS || part != VEXA_EXPANDER_PART) {
        return VEXA_ERR_NOT_SUPPORTED;
    }
    hw->ptp_expander_handle = expander;
    *handle = expander;
    return VEXA_SUCCESS;
}

bool vexa_has_expander(vexa_hw* hw) {
    uint16_t handle = 0;
    return vexa_get_expander_handle(hw, &handle) == VEXA_SUCCESS;
}

int vexa_read_sma_pins(vexa_hw* hw, uint8_t* pattern) {
    if (hw == nullptr || pattern == nullptr) {
        return VEXA_ERR_PARAM;
    }
    uint16_t handle = 0;
    int status = vexa_get_expander_handle(hw, &handle);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    uint8_t bits = 0;
    for (uint8_t pin = VEXA_SMA_FIRST_PIN; pin <= VEXA_SMA_LAST_PIN; ++pin) {
        bool level = false;
        status = vexa_aq_get_gpio(hw, handle, pin, &level);
        if (status != VEXA_SUCCESS) {
            return status;
        }
        if (!level) {
            bits = (uint8_t)(bits | 1u << (pin - VEXA_SMA_PIN_OFFSET));
        }
    }
    *pattern = bits;
    return VEXA_SUCCESS;
}

int vexa_write_sma_pins(vexa_hw* hw, uint8_t pattern) {
    if (hw == nullptr) {
        return VEXA_ERR_PARAM;
    }
    uint16_t handle = 0;
    int status = vexa_get_expander_handle(hw, &handle);
    for (uint8_t pin = VEXA_SMA_FIRST_PIN; pin <= VEXA_SMA_LAST_PIN && status == VEXA_SUCCESS; ++pin) {
        const bool bit = (pattern >> (pin - VEXA_SMA_PIN_OFFSET) & 1) != 0;
        status = vexa_aq_set_gpio(hw, handle, pin, !bit);
    }
    return status;
}

int vexa_read_expander_reg(vexa_hw* hw, uint8_t reg, uint8_t* value) {
    if (hw == nullptr || value == nullptr) {
        return VEXA_ERR_PARAM;
    }
    uint16_t handle = 0;
    const int status = vexa_get_expander_handle(hw, &handle);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    const vexa_i2c_topo_addr topo = _vexa_expander_addr(handle);
    return vexa_aq_read_i2c(hw, &topo, 0, reg, 1, value);
}

int vexa_write_expander_reg(vexa_hw* hw, uint8_t reg, uint8_t value) {
    if (hw == nullptr) {
        return VEXA_ERR_PARAM;
    }
    uint16_t handle = 0;
    const int status = vexa_get_expander_handle(hw, &handle);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    const vexa_i2c_topo_addr topo = _vexa_expander_addr(handle);
    return vexa_aq_write_i2c(hw, &topo, 0, reg, 1, &value);
}

bool vexa_sma_mode_allowed(const vexa_hw* hw, uint32_t mode) {
    const bool restricted = (hw->device_id == kDeviceQsfp && _vexa_listed(kRestrictedQsfp, hw->subsystem_device_id)) ||
                            (hw->device_id == kDeviceSfp && _vexa_listed(kRestrictedSfp, hw->subsystem_device_id));
    return !restricted || mode == 1 || mode == 5;
}
