// Security-state admin commands: the security revision (SREV) command and the fuse reads and
// programming.
#pragma once

#include <cstdint>

#include "vexa_type.h"

constexpr uint16_t VEXA_AQC_MANAGE_SREV = 0x0C93;
constexpr uint16_t VEXA_AQC_PROGRAM_FUSES = 0xDD00;
constexpr uint16_t VEXA_AQC_READ_FUSES = 0xDD01;

// SREV operations (bits 1:0 of the flags byte) and module selectors (bits 4:3).
constexpr uint8_t VEXA_SREV_OP_READ = 0;
constexpr uint8_t VEXA_SREV_OP_WRITE = 1;
constexpr uint8_t VEXA_SREV_OP_RAISE_TO_CURRENT = 3;
constexpr uint8_t VEXA_SREV_MODULE_NVM = 0x08;
constexpr uint8_t VEXA_SREV_MODULE_OROM = 0x10;
constexpr uint8_t VEXA_SREV_MODULE_NETLIST = 0x18;
// Bit 2 of the answer's flags byte: the minimal SREV is kept in the NVM (else in fuses).
constexpr uint8_t VEXA_SREV_KEPT_IN_NVM = 0x04;

// Sends the SREV command with `flags` (operation | module); the minimal value goes out only
// with the write operation. Each answer field is stored only when asked for.
int vexa_aq_manage_srev(vexa_hw* hw, uint8_t flags, uint8_t* location, uint32_t* minimal, uint32_t* current);
// Programs fuses at `address` from `buffer`; `eom` marks the end of manufacturing.
int vexa_aq_program_fuses(vexa_hw* hw, uint32_t address, bool eom, void* buffer, uint16_t length);
// Reads fuses at `address` into `buffer`; the two answer flags and the 16-bit value are stored
// only when asked for.
int vexa_aq_read_fuses(vexa_hw* hw, uint32_t address, uint8_t* flagA, uint8_t* flagB, uint16_t* value, void* buffer,
                       uint16_t length);
