// The 100-gigabit family's adapter MAC types (module 7), as the module's PCI classification
// gives them. Constants only: any layer that must tell the device classes apart includes this
// header, never the module's others.
#pragma once

#include "kor_types.h"

// The module id of the 100-gigabit family: the access layer's registry keeps the family's
// module, services and tables under it, and its MAC types carry it in their upper half.
constexpr uint32_t KOR_VEXA_MODULE_ID = 7;

constexpr KOR_MAC_TYPE KOR_MAC_TYPE_VEXA = 0x70001;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_VEXA_VQA = 0x70002;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_VEXA_VQF = 0x70003;
