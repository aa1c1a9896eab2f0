// The I2C bus of the module cages and some PHYs, driven by toggling the clock and data bits
// of the MAC's I2C control register (the register and bits come from the register map):
// start and stop, bits and bytes, acknowledge, bus clear, byte reads and writes with and
// without the PHY's SW/FW semaphore, and the combined 16-bit transfers with a checksum.
#pragma once

#include <cstdint>

#include "parvox_type.h"

constexpr uint8_t PARVOX_I2C_EEPROM_ADDRESS = 0xA0;  // module identification EEPROM
constexpr uint8_t PARVOX_I2C_DIAG_ADDRESS = 0xA2;    // diagnostic page
constexpr uint32_t PARVOX_I2C_CLOCK_STRETCH_TRIES = 500;
constexpr uint32_t PARVOX_I2C_ACK_POLLS = 10;
constexpr uint32_t PARVOX_I2C_RETRIES_LATER = 3;  // MAC types from 6 on
constexpr uint32_t PARVOX_I2C_RETRIES_OLDER = 10;
constexpr uint32_t PARVOX_I2C_COMBINED_READ_ATTEMPTS = 4;
constexpr uint32_t PARVOX_I2C_COMBINED_WRITE_ATTEMPTS = 2;
constexpr uint32_t PARVOX_I2C_BYTE_WRITE_ATTEMPTS = 2;

int parvox_read_i2c_byte_generic_int(parvox_hw* hw, uint8_t offset, uint8_t address, uint8_t* value, bool lock);
int parvox_write_i2c_byte_generic_int(parvox_hw* hw, uint8_t offset, uint8_t address, uint8_t value, bool lock);
int parvox_read_i2c_byte_generic(parvox_hw* hw, uint8_t offset, uint8_t address, uint8_t* value);
int parvox_write_i2c_byte_generic(parvox_hw* hw, uint8_t offset, uint8_t address, uint8_t value);
int parvox_read_i2c_byte_generic_unlocked(parvox_hw* hw, uint8_t offset, uint8_t address, uint8_t* value);
int parvox_write_i2c_byte_generic_unlocked(parvox_hw* hw, uint8_t offset, uint8_t address, uint8_t value);
int parvox_read_i2c_eeprom_generic(parvox_hw* hw, uint8_t offset, uint8_t* value);
int parvox_write_i2c_eeprom_generic(parvox_hw* hw, uint8_t offset, uint8_t value);
int parvox_read_i2c_sff8472_generic(parvox_hw* hw, uint8_t offset, uint8_t* value);
int parvox_read_i2c_combined_generic_int(parvox_hw* hw, uint8_t address, uint16_t reg, uint16_t* value, bool lock);
int parvox_write_i2c_combined_generic_int(parvox_hw* hw, uint8_t address, uint16_t reg, uint16_t value, bool lock);
void parvox_i2c_bus_clear(parvox_hw* hw);
// The inverted one's-complement sum of the bytes (8-bit addition, carry added back).
uint8_t parvox_i2c_checksum(const uint8_t* bytes, uint32_t count);
