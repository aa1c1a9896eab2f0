// The clock connectors of the timing hardware: the GPIO expander behind the board's GPIO
// controller that drives the two SMA connectors, its registers over I2C, and the SMA modes a
// board allows.
#pragma once

#include <cstdint>

#include "vexa_type.h"

constexpr uint8_t VEXA_EXPANDER_PART = 0x21;
constexpr uint8_t VEXA_EXPANDER_PIN_SELECTOR = 0x74;
constexpr uint8_t VEXA_EXPANDER_PIN_PARAM = 0x4A;
constexpr uint8_t VEXA_EXPANDER_I2C_CONTEXT = 0x40;
constexpr uint8_t VEXA_SMA_FIRST_PIN = 11;  // pins 11..15 carry pattern bits 3..7
constexpr uint8_t VEXA_SMA_LAST_PIN = 15;
constexpr uint8_t VEXA_SMA_PIN_OFFSET = 8;
constexpr uint8_t VEXA_EXPANDER_REG_INPUT = 0;  // bit 4 clear: a GNSS receiver is fitted
constexpr uint8_t VEXA_EXPANDER_REG_IO_MAP = 9;
constexpr uint8_t VEXA_EXPANDER_GNSS_ABSENT = 0x10;

// The expander's node handle (cached in the hardware record): 0, or -4 without one.
int vexa_get_expander_handle(vexa_hw* hw, uint16_t* handle);
bool vexa_has_expander(vexa_hw* hw);
// The SMA pattern: bit (pin - 8) is the inverted level of pin 11..15.
int vexa_read_sma_pins(vexa_hw* hw, uint8_t* pattern);
int vexa_write_sma_pins(vexa_hw* hw, uint8_t pattern);
int vexa_read_expander_reg(vexa_hw* hw, uint8_t reg, uint8_t* value);
int vexa_write_expander_reg(vexa_hw* hw, uint8_t reg, uint8_t value);
bool vexa_sma_mode_allowed(const vexa_hw* hw, uint32_t mode);
