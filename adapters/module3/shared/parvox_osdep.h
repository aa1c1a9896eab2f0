// The OS-dependent layer of the 10-gigabit shared code: traces, register and PCI
// configuration access on the record's adapter handle, and the delays. Nothing else in the
// shared code reaches the access or OS layers.
#pragma once

#include <cstdint>

#include "parvox_type.h"

// "Entering %s\n" at the entry class.
void parvox_trace_entry(const char* function);
// A failure or progress message at class 0x40.
void parvox_debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A message at another class, and whether class 0x40 is printed at all.
void parvox_debug_at(uint32_t debug_class, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool parvox_debug_enabled();

uint32_t parvox_read_reg(parvox_hw* hw, uint32_t reg);
void parvox_write_reg(parvox_hw* hw, uint32_t reg, uint32_t value);
// Reads the device status register so that earlier writes have taken effect.
void parvox_write_flush(parvox_hw* hw);
uint16_t parvox_read_pci_cfg_word(parvox_hw* hw, uint32_t offset);
void parvox_write_pci_cfg_word(parvox_hw* hw, uint32_t offset, uint16_t value);

void parvox_delay_us(uint32_t microseconds);
// Zero-filled memory through the OS layer (NULL when none is left), and its release.
void* parvox_alloc_at(uint32_t size, const char* file, int line);
void parvox_free_at(void* block, const char* file, int line);
#define parvox_alloc(size) parvox_alloc_at((size), __FILE__, __LINE__)
#define parvox_free(block) parvox_free_at((block), __FILE__, __LINE__)
void parvox_delay_ms(uint32_t milliseconds);

// The register of a map entry (the map must be set).
inline uint32_t parvox_map(const parvox_hw* hw, parvox_register_map_entry entry) { return hw->reg_map->entry[entry]; }
