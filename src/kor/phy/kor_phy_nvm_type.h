// The PHY NVM medium of an adapter, as its module records it at bring-up.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

constexpr uint32_t KOR_PHY_NVM_NONE = 0;
constexpr uint32_t KOR_PHY_NVM_EEPROM = 1;
constexpr uint32_t KOR_PHY_NVM_FLASH = 2;

// 1 PHY EEPROM, 2 PHY flash, 0 (none) for no PHY NVM or an invalid handle.
uint32_t KorGetPhyNvmType(KOR_ADAPTER_HANDLE handle);
