// The 100-gigabit family's adapter MAC types (module 7), as the module's PCI classification
// gives them. Constants only: any layer that must tell the device classes apart includes this
// header, never the module's others.
#pragma once

#include "kor_types.h"

constexpr KOR_MAC_TYPE KOR_MAC_TYPE_VEXA = 0x70001;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_VEXA_VQA = 0x70002;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_VEXA_VQF = 0x70003;
