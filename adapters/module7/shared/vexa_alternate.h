// Admin commands of the firmware's alternate structures (the alternate RAM words), the
// indexed values, module-cage I2C, GPIO pins and the health status.
#pragma once

#include <cstdint>

#include "vexa_type.h"

constexpr uint16_t VEXA_AQC_ALTERNATE_WRITE = 0x0900;
constexpr uint16_t VEXA_AQC_ALTERNATE_READ = 0x0902;
constexpr uint16_t VEXA_AQC_ALTERNATE_QUERY = 0x0904;
constexpr uint16_t VEXA_AQC_ALTERNATE_CLEAR = 0x0906;
constexpr uint16_t VEXA_AQC_READ_I2C = 0x06E2;
constexpr uint16_t VEXA_AQC_WRITE_I2C = 0x06E3;
constexpr uint16_t VEXA_AQC_INDEXED_VALUE = 0x0C90;
constexpr uint16_t VEXA_AQC_SET_GPIO = 0x06EC;
constexpr uint16_t VEXA_AQC_GET_GPIO = 0x06ED;
constexpr uint16_t VEXA_AQC_SET_HEALTH_STATUS_CONFIG = 0xFF20;
constexpr uint16_t VEXA_AQC_GET_SUPPORTED_HEALTH_CODES = 0xFF21;
constexpr uint16_t VEXA_AQC_GET_HEALTH_STATUS = 0xFF22;
constexpr uint16_t VEXA_AQC_CLEAR_HEALTH_STATUS = 0xFF23;

constexpr uint8_t VEXA_INDEXED_VALUE_MAX_INDEX = 15;
constexpr uint8_t VEXA_I2C_WRITE_MAX = 4;

// The topology address an I2C command carries (descriptor bytes 16-21).
struct vexa_i2c_topo_addr {
    uint8_t lport;
    uint8_t lport_valid;
    uint8_t node_type_ctx;
    uint8_t node_index;
    uint16_t node_handle;
};

int vexa_aq_alternate_write(vexa_hw* hw, uint32_t address1, uint32_t value1, uint32_t address2, uint32_t value2);
int vexa_aq_alternate_read(vexa_hw* hw, uint32_t address1, uint32_t* value1, uint32_t address2, uint32_t* value2);
int vexa_aq_alternate_query(vexa_hw* hw, uint8_t flags, bool* result);
int vexa_aq_alternate_clear(vexa_hw* hw);

int vexa_aq_read_i2c(vexa_hw* hw, const vexa_i2c_topo_addr* topo, uint16_t bus_address, uint16_t reg, uint8_t params,
                     uint8_t* data);
int vexa_aq_write_i2c(vexa_hw* hw, const vexa_i2c_topo_addr* topo, uint16_t bus_address, uint16_t reg, uint8_t params,
                      const uint8_t* data);

int vexa_aq_set_indexed_value(vexa_hw* hw, uint8_t index, uint32_t value);
int vexa_aq_get_indexed_value(vexa_hw* hw, uint8_t index, uint32_t* value);

int vexa_aq_set_gpio(vexa_hw* hw, uint16_t node_handle, uint8_t pin, bool value);
int vexa_aq_get_gpio(vexa_hw* hw, uint16_t node_handle, uint8_t pin, bool* value);

int vexa_aq_set_health_status_config(vexa_hw* hw, uint8_t flags);
int vexa_aq_get_supported_health_codes(vexa_hw* hw, void* buffer, uint16_t length, uint16_t* count);
int vexa_aq_get_health_status(vexa_hw* hw, void* buffer, uint16_t length, uint16_t* count);
int vexa_aq_clear_health_status(vexa_hw* hw);
