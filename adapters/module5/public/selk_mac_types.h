// The 40-gigabit family's adapter MAC types (module 5). Constants only: any layer that must
// tell the generations apart includes this header, never the module's others.
#pragma once

#include "kor_types.h"

// The module id of the 40-gigabit family: the access layer's registry keeps the family's
// module, services and tables under it, and its MAC types carry it in their upper half.
constexpr uint32_t KOR_SELK_MODULE_ID = 5;

constexpr KOR_MAC_TYPE KOR_MAC_TYPE_SELK = 0x50001;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_SELK_SQD = 0x50003;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_SELK_OTHER = 0x50064;
