// The OS-dependent layer of the gigabit shared code: traces, register access on the record's
// adapter handle (with the oldest generation's offset translation), the I/O-port window, PCI
// configuration words, the flash-controller register window, the chipset-hub software flag and
// the delays. Nothing else in the shared code reaches the access or OS layers.
#pragma once

#include <cstdint>

#include "gemlo_type.h"

// "Entering %s\n" at the entry class.
void gemlo_trace_entry(const char* function);
// A failure or progress message at class 0x40.
void gemlo_debug(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Register access convention: below MAC type 2 the offset is translated first.
uint32_t gemlo_read_reg(gemlo_hw* hw, uint32_t reg);
void gemlo_write_reg(gemlo_hw* hw, uint32_t reg, uint32_t value);
// Reads the device status register so that posted writes have taken effect.
void gemlo_write_flush(gemlo_hw* hw);
// Entry `index` of a register table: the base is translated, the index added afterwards.
uint32_t gemlo_read_reg_array(gemlo_hw* hw, uint32_t base, uint32_t index);
void gemlo_write_reg_array(gemlo_hw* hw, uint32_t base, uint32_t index, uint32_t value);

// The module's I/O-port register window; until the module installs it, a read yields 0 and a
// write has no effect, as on this platform.
typedef KOR_STATUS (*gemlo_port_io_read_fn)(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint32_t* value);
typedef KOR_STATUS (*gemlo_port_io_write_fn)(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint32_t value);
void gemlo_set_port_io_window(gemlo_port_io_read_fn read, gemlo_port_io_write_fn write);
uint32_t gemlo_read_reg_io(KOR_ADAPTER_HANDLE handle, uint32_t reg);
KOR_STATUS gemlo_write_reg_io(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint32_t value);
void gemlo_port_write32(void* context, uint16_t port, uint32_t value);
uint32_t gemlo_port_read32(void* context, uint16_t port);

// 16-bit words of the 256-byte PCI configuration header.
void gemlo_read_pci_config_word(gemlo_hw* hw, uint32_t offset, uint16_t* value);
void gemlo_write_pci_config_word(gemlo_hw* hw, uint32_t offset, const uint16_t* value);
void gemlo_enable_pci_mwi(gemlo_hw* hw);
void gemlo_disable_pci_mwi(gemlo_hw* hw);

// The flash-controller register window of the chipset-hub generations.
uint32_t gemlo_read_flash_reg32(KOR_ADAPTER_HANDLE handle, uint8_t* base, uint32_t offset);
uint16_t gemlo_read_flash_reg16(KOR_ADAPTER_HANDLE handle, uint8_t* base, uint32_t offset);
uint8_t gemlo_read_flash_reg8(KOR_ADAPTER_HANDLE handle, uint8_t* base, uint32_t offset);
void gemlo_write_flash_reg32(KOR_ADAPTER_HANDLE handle, uint8_t* base, uint32_t offset, uint32_t value);
void gemlo_write_flash_reg16(KOR_ADAPTER_HANDLE handle, uint8_t* base, uint32_t offset, uint16_t value);
void gemlo_write_flash_reg8(KOR_ADAPTER_HANDLE handle, uint8_t* base, uint32_t offset, uint8_t value);

// The software flag of the chipset-hub generations (their PHY acquire and release).
int32_t gemlo_acquire_swflag_gqy_zt(gemlo_hw* hw);
int32_t gemlo_release_swflag_gqy_zt(gemlo_hw* hw);

void gemlo_delay_us(uint32_t microseconds);
void gemlo_delay_ms(uint32_t milliseconds);
