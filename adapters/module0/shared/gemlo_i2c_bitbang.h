// The I2C bus a gqm-class MAC drives by toggling its clock and data lines through the I2C
// parameter register: the byte read and write installed as the PHY table's I2C byte slots,
// the bit-level primitives below them and the bus clear used after an error.
#pragma once

#include <cstdint>

#include "gemlo_type.h"

// The I2C parameter register (the gqm class's register at the older parts' EEWR offset).
constexpr uint32_t GEMLO_I2CPARAMS = 0x0102C;
constexpr uint32_t GEMLO_I2CPARAMS_BB_EN = 0x00000100;      // bit-bang mode
constexpr uint32_t GEMLO_I2CPARAMS_CLK_OUT = 0x00000200;    // clock line driven high
constexpr uint32_t GEMLO_I2CPARAMS_DATA_OUT = 0x00000400;   // data line driven high
constexpr uint32_t GEMLO_I2CPARAMS_DATA_OE_N = 0x00000800;  // data output released
constexpr uint32_t GEMLO_I2CPARAMS_DATA_IN = 0x00001000;    // data line as read back
constexpr uint32_t GEMLO_I2CPARAMS_CLK_OE_N = 0x00002000;   // clock output released
constexpr uint32_t GEMLO_I2CPARAMS_CLK_IN = 0x00004000;     // clock line as read back

// Reads of the register waiting for a slave to release the clock before the acknowledge.
constexpr uint32_t GEMLO_I2C_CLOCK_STRETCH_POLLS = 10;
constexpr uint32_t GEMLO_I2C_READ_ATTEMPTS = 9;
constexpr uint32_t GEMLO_I2C_RETRY_DELAY_MS = 100;
constexpr uint32_t GEMLO_I2C_BUS_CLEAR_CLOCKS = 9;

int32_t gemlo_read_i2c_byte_generic(gemlo_hw* hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t* data);
int32_t gemlo_write_i2c_byte_generic(gemlo_hw* hw, uint8_t byte_offset, uint8_t dev_addr, uint8_t data);

// The primitives assume the caller holds the bus (SW/FW resource GEMLO_SWFW_PHY0_SM).
void gemlo_i2c_start(gemlo_hw* hw);
void gemlo_i2c_stop(gemlo_hw* hw);
void gemlo_i2c_bus_clear(gemlo_hw* hw);
int32_t gemlo_clock_out_i2c_byte(gemlo_hw* hw, uint8_t data);
void gemlo_clock_in_i2c_byte(gemlo_hw* hw, uint8_t* data);
int32_t gemlo_clock_out_i2c_bit(gemlo_hw* hw, bool bit);
void gemlo_clock_in_i2c_bit(gemlo_hw* hw, bool* bit);
int32_t gemlo_get_i2c_ack(gemlo_hw* hw);
void gemlo_raise_i2c_clk(gemlo_hw* hw, uint32_t* i2cctl);
void gemlo_lower_i2c_clk(gemlo_hw* hw, uint32_t* i2cctl);
int32_t gemlo_set_i2c_data(gemlo_hw* hw, uint32_t* i2cctl, bool data);
bool gemlo_get_i2c_data(const uint32_t* i2cctl);
// Turns the interface on and the register to bit-bang mode; nothing in this system calls it.
void gemlo_set_i2c_bb(gemlo_hw* hw);
