// The 40-gigabit family's adapter MAC types (module 5). Constants only: any layer that must
// tell the generations apart includes this header, never the module's others.
#pragma once

#include "kor_types.h"

constexpr KOR_MAC_TYPE KOR_MAC_TYPE_SELK = 0x50001;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_SELK_SQD = 0x50003;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_SELK_OTHER = 0x50064;
