// Generic NVM access of the gigabit shared code: the NVM table's defaults, the bit-banged SPI
// and Microwire EEPROM transports through the EEPROM control register, the EEPROM read
// register, and the reload of the NVM into the device.
#pragma once

#include <cstdint>

#include "gemlo_type.h"

void gemlo_init_nvm_ops_generic(gemlo_hw* hw);
int32_t gemlo_null_ops_generic(gemlo_hw* hw);
int32_t gemlo_null_read_nvm(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data);
int32_t gemlo_null_write_nvm(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data);
int32_t gemlo_null_led_default(gemlo_hw* hw, uint16_t* data);
void gemlo_null_nvm_generic(gemlo_hw* hw);
void gemlo_reload_nvm_generic(gemlo_hw* hw);

int32_t gemlo_acquire_nvm_generic(gemlo_hw* hw);
void gemlo_release_nvm_generic(gemlo_hw* hw);
void gemlo_stop_nvm(gemlo_hw* hw);
void gemlo_standby_nvm(gemlo_hw* hw);
int32_t gemlo_ready_nvm_eeprom(gemlo_hw* hw);
void gemlo_eeprom_clock_high(gemlo_hw* hw, uint32_t* eecd);
void gemlo_eeprom_clock_low(gemlo_hw* hw, uint32_t* eecd);
void gemlo_shift_out_eec_bits(gemlo_hw* hw, uint16_t data, uint16_t count);
uint16_t gemlo_shift_in_eec_bits(gemlo_hw* hw, uint16_t count);

int32_t gemlo_read_nvm_spi(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data);
int32_t gemlo_read_nvm_microwire(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data);
int32_t gemlo_read_nvm_eerd(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data);
int32_t gemlo_poll_eerd_eewr_done(gemlo_hw* hw, int selector);
int32_t gemlo_write_nvm_spi(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data);
int32_t gemlo_write_nvm_gqai(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data);
int32_t gemlo_write_nvm_microwire(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data);

// SPI and Microwire command values.
constexpr uint16_t GEMLO_SPI_READ = 0x03;
constexpr uint16_t GEMLO_SPI_WRITE = 0x02;
constexpr uint16_t GEMLO_SPI_A8 = 0x08;  // ninth address bit of 8-bit-address parts
constexpr uint16_t GEMLO_SPI_WREN = 0x06;
constexpr uint16_t GEMLO_SPI_RDSR = 0x05;
constexpr uint16_t GEMLO_SPI_STATUS_BUSY = 0x01;
constexpr uint16_t GEMLO_MICROWIRE_READ = 0x6;
constexpr uint16_t GEMLO_MICROWIRE_WRITE = 0x5;
constexpr uint16_t GEMLO_MICROWIRE_EWEN = 0x13;
constexpr uint16_t GEMLO_MICROWIRE_EWDS = 0x10;
