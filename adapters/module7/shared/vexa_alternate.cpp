// Alternate structures, indexed values, I2C, GPIO and health-status commands.
#include "vexa_alternate.h"

#include <cstring>

#include "vexa_controlq.h"
#include "vexa_osdep.h"

namespace {

int _vexa_alt_send(vexa_hw* hw, vexa_aq_desc* desc, vexa_aq_desc* answer, void* buffer = nullptr, uint16_t size = 0) {
    *answer = *desc;
    return vexa_osdep_send_aq_cmd(hw, desc, buffer, size, answer);
}

void _vexa_put_i2c_address(vexa_aq_desc* desc, const vexa_i2c_topo_addr* topo, uint16_t bus_address, uint16_t reg,
                           uint8_t params) {
    if (topo != nullptr) {
        vexa_desc_put8(desc, 16, topo->lport);
        vexa_desc_put8(desc, 17, topo->lport_valid);
        vexa_desc_put8(desc, 18, topo->node_type_ctx);
        vexa_desc_put8(desc, 19, topo->node_index);
        vexa_desc_put16(desc, 20, topo->node_handle);
    }
    vexa_desc_put16(desc, 22, reg);
    vexa_desc_put8(desc, 24, params);
    vexa_desc_put16(desc, 26, bus_address);
}

int _vexa_health_list(vexa_hw* hw, uint16_t opcode, void* buffer, uint16_t length, uint16_t* count) {
    if (buffer == nullptr || length == 0) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc, answer;
    vexa_fill_default_direct_desc(&desc, opcode);
    const int status = _vexa_alt_send(hw, &desc, &answer, buffer, length);
    if (status == VEXA_SUCCESS && count != nullptr) {
        *count = vexa_desc_get16(&answer, 16);
    }
    return status;
}

}  // namespace

int vexa_aq_alternate_write(vexa_hw* hw, uint32_t address1, uint32_t value1, uint32_t address2, uint32_t value2) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_ALTERNATE_WRITE);
    vexa_desc_put32(&desc, 16, address1);
    vexa_desc_put32(&desc, 20, value1);
    vexa_desc_put32(&desc, 24, address2);
    vexa_desc_put32(&desc, 28, value2);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

int vexa_aq_alternate_read(vexa_hw* hw, uint32_t address1, uint32_t* value1, uint32_t address2, uint32_t* value2) {
    if (value1 == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc, answer;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_ALTERNATE_READ);
    vexa_desc_put32(&desc, 16, address1);
    vexa_desc_put32(&desc, 24, address2);
    const int status = _vexa_alt_send(hw, &desc, &answer);
    if (status == VEXA_SUCCESS) {
        *value1 = vexa_desc_get32(&answer, 20);
        if (value2 != nullptr)
            *value2 = vexa_desc_get32(&answer, 28);
    }
    return status;
}

int vexa_aq_alternate_query(vexa_hw* hw, uint8_t flags, bool* result) {
    if (result == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc, answer;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_ALTERNATE_QUERY);
    vexa_desc_put8(&desc, 16, flags);
    const int status = _vexa_alt_send(hw, &desc, &answer);
    if (status == VEXA_SUCCESS) {
        *result = (vexa_desc_get8(&answer, 16) & 0x2) != 0;
    }
    return status;
}

int vexa_aq_alternate_clear(vexa_hw* hw) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_ALTERNATE_CLEAR);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

int vexa_aq_read_i2c(vexa_hw* hw, const vexa_i2c_topo_addr* topo, uint16_t bus_address, uint16_t reg, uint8_t params,
                     uint8_t* data) {
    if (data == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc, answer;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_READ_I2C);
    _vexa_put_i2c_address(&desc, topo, bus_address, reg, params);
    const int status = _vexa_alt_send(hw, &desc, &answer);
    if (status == VEXA_SUCCESS) {
        memcpy(data, vexa_desc_bytes(&answer) + 16, params & 0xF);
    }
    return status;
}

int vexa_aq_write_i2c(vexa_hw* hw, const vexa_i2c_topo_addr* topo, uint16_t bus_address, uint16_t reg, uint8_t params,
                      const uint8_t* data) {
    const uint8_t length = params & 0xF;
    if (length > VEXA_I2C_WRITE_MAX || (length != 0 && data == nullptr)) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_WRITE_I2C);
    _vexa_put_i2c_address(&desc, topo, bus_address, reg, params);
    if (length != 0) {
        memcpy(vexa_desc_bytes(&desc) + 28, data, length);
    }
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

int vexa_aq_set_indexed_value(vexa_hw* hw, uint8_t index, uint32_t value) {
    if (index > VEXA_INDEXED_VALUE_MAX_INDEX) {
        return VEXA_ERR_OUT_OF_RANGE;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_INDEXED_VALUE);
    vexa_desc_put8(&desc, 16, 0);
    vexa_desc_put8(&desc, 17, index);
    vexa_desc_put32(&desc, 20, value);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

int vexa_aq_get_indexed_value(vexa_hw* hw, uint8_t index, uint32_t* value) {
    if (index > VEXA_INDEXED_VALUE_MAX_INDEX) {
        return VEXA_ERR_OUT_OF_RANGE;
    }
    if (value == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc, answer;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_INDEXED_VALUE);
    vexa_desc_put8(&desc, 16, 1);
    vexa_desc_put8(&desc, 17, index);
    const int status = _vexa_alt_send(hw, &desc, &answer);
    if (status == VEXA_SUCCESS) {
        *value = vexa_desc_get32(&answer, 20);
    }
    return status;
}

int vexa_aq_set_gpio(vexa_hw* hw, uint16_t node_handle, uint8_t pin, bool value) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_SET_GPIO);
    vexa_desc_put16(&desc, 16, node_handle);
    vexa_desc_put8(&desc, 18, pin);
    vexa_desc_put8(&desc, 19, value ? 1 : 0);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

int vexa_aq_get_gpio(vexa_hw* hw, uint16_t node_handle, uint8_t pin, bool* value) {
    if (value == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc, answer;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_GET_GPIO);
    vexa_desc_put16(&desc, 16, node_handle);
    vexa_desc_put8(&desc, 18, pin);
    const int status = _vexa_alt_send(hw, &desc, &answer);
    if (status == VEXA_SUCCESS) {
        *value = vexa_desc_get8(&answer, 19) != 0;
    }
    return status;
}

int vexa_aq_set_health_status_config(vexa_hw* hw, uint8_t flags) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_SET_HEALTH_STATUS_CONFIG);
    vexa_desc_put8(&desc, 16, flags);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

int vexa_aq_get_supported_health_codes(vexa_hw* hw, void* buffer, uint16_t length, uint16_t* count) {
    return _vexa_health_list(hw, VEXA_AQC_GET_SUPPORTED_HEALTH_CODES, buffer, length, count);
}

int vexa_aq_get_health_status(vexa_hw* hw, void* buffer, uint16_t length, uint16_t* count) {
    return _vexa_health_list(hw, VEXA_AQC_GET_HEALTH_STATUS, buffer, length, count);
}

int vexa_aq_clear_health_status(vexa_hw* hw) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_CLEAR_HEALTH_STATUS);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}
