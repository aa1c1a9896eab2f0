// Flash set-up of the register-access generations and the flash size slot it serves.
#pragma once

#include <cstdint>

#include "kor_operations.h"
#include "kor_types.h"

// The flash layout register (KOR_PARVOX_REG_FLASH_PRESENCE): bits 8:6 give the flash the
// device addresses as 64 KB << code; without bit 2 its top 256 KB are not the device's.
constexpr uint32_t KOR_PARVOX_FLASH_LAYOUT_UNIT = 0x10000;
constexpr uint32_t KOR_PARVOX_FLASH_LAYOUT_SHIFT = 6;
constexpr uint32_t KOR_PARVOX_FLASH_LAYOUT_FULL = 0x4;
constexpr uint32_t KOR_PARVOX_FLASH_LAYOUT_RESERVE = 0x40000;

// The flash size register of tqb and Tqd (KOR_PARVOX_REG_FLASH_PRESENCE_OLDER): 64 KB << bits
// 10:8; without bit 13 the registers take the first 128 KB. tqa keeps its size code in bits 10:8
// of the word 7 words into its PCI section. The flash opcode register of the MACs up to TQF_a.
constexpr uint32_t KOR_PARVOX_OLDER_SIZE_SHIFT = 8;
constexpr uint32_t KOR_PARVOX_OLDER_SIZE_FULL = 0x2000;
constexpr uint16_t KOR_PARVOX_PCI_FLASH_SIZE_WORD = 7;
constexpr uint32_t KOR_PARVOX_REG_FLASH_OPCODES = 0x1013C;

// The size the device may address by the flash layout register's value.
uint32_t _KorParvoxFlashLayoutSize(uint32_t layout);
// Identifies the part and decides the usable flash size: 0; 1 without a handle, 0xC86A2001
// for an invalid one, 0xC86A200D when the adapter was brought up without flash operations.
KOR_STATUS _KorParvoxInitializeFlash(KOR_ADAPTER_HANDLE handle);
// The usable flash size, after the set-up on the first call: 0, or 0xC86A200D for no flash.
KOR_STATUS _KorParvoxGetFlashSize(KOR_ADAPTER_HANDLE handle, uint32_t* size);
