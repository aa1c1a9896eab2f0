// The 40-gigabit NVM auto-load verification: the registers an auto-load module of the NVM
// names must hold the values it gives, after the reset that loads it.
#pragma once

#include <cstdint>

#include "brun.h"

constexpr KOR_STATUS BRUN_STATUS_NVM_AUTOLOAD_FAILED = 0xC86B8032;
// The reset types whose modules are checked and their pointer words.
constexpr uint32_t BRUN_SELK_AUTOLOAD_GLOBAL_RESET = 5;
constexpr uint32_t BRUN_SELK_AUTOLOAD_CORE_RESET = 6;
constexpr uint32_t BRUN_SELK_AUTOLOAD_GLOBAL_POINTER = 0x3B;
constexpr uint32_t BRUN_SELK_AUTOLOAD_CORE_POINTER = 0x3C;
// Registers that may differ before the check fails.
constexpr uint32_t BRUN_SELK_AUTOLOAD_TOLERATED = 24;

// Walks the module that `pointerWord` names: 0 when at most 24 registers differ from it,
// 0xC86B8032 for more or for a failed NVM read, 1 for an invalid handle.
KOR_STATUS _BrunSelkVerifyNvmAutoLoadModule(KOR_ADAPTER_HANDLE handle, uint32_t pointerWord);
// The module of reset type 5 (word 0x3B) or 6 (word 0x3C); 1 for any other type.
KOR_STATUS _BrunSelkVerifyNvmAutoLoad(KOR_ADAPTER_HANDLE handle, uint32_t resetType);
// A global reset, then its module checked: the reset's status or the check's.
KOR_STATUS _BrunSelkTestResetAndCheckNvmAutoLoad(BRUN_ADAPTER_NODE* node);
